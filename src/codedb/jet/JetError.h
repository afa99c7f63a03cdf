#pragma once
// Errors raised by the Jet engine. Texts are Chinese because they reach the
// user unchanged through the code library and the command-line tools.
#include <stdexcept>
#include <string>

namespace jet {

class JetError : public std::runtime_error {
public:
    explicit JetError(const std::string& message) : std::runtime_error(message) {}
};

// The file's bytes contradict the format: damaged, truncated or hostile.
class CorruptFileError : public JetError {
public:
    explicit CorruptFileError(const std::string& detail)
        : JetError("数据库文件已损坏：" + detail) {}
};

// The file is a valid database of a kind this engine does not handle.
class UnsupportedError : public JetError {
public:
    explicit UnsupportedError(const std::string& detail)
        : JetError("不支持的数据库：" + detail) {}
};

// Operating-system level failures (open, read, write).
class FileAccessError : public JetError {
public:
    explicit FileAccessError(const std::string& message) : JetError(message) {}
};

}  // namespace jet
