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

// The table definition counts more rows than its pages hold: rows may have
// been lost to a damaged page, so the table is not changed (a change would
// write the smaller count and make the loss look sound).
class MissingRowsError : public JetError {
public:
    MissingRowsError(const std::string& table, unsigned long counted, unsigned long found)
        : JetError(table + "记有 " + std::to_string(counted) + " 条记录，其数据页中只找到 " + std::to_string(found) +
                   " 条"),
          counted_(counted),
          found_(found) {}
    unsigned long counted() const { return counted_; }
    unsigned long found() const { return found_; }

private:
    unsigned long counted_;
    unsigned long found_;
};

// The file is a valid database of a kind this engine does not handle.
class UnsupportedError : public JetError {
public:
    explicit UnsupportedError(const std::string& detail)
        : JetError("不支持的数据库：" + detail) {}
};

// A change refused for an index the engine cannot keep in step; the text
// names the changeable copy as the way out.
class IndexRefusalError : public UnsupportedError {
public:
    using UnsupportedError::UnsupportedError;
};

// Operating-system level failures (open, read, write).
class FileAccessError : public JetError {
public:
    explicit FileAccessError(const std::string& message) : JetError(message) {}
};

}  // namespace jet
