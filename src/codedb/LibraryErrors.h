#pragma once
// The code library's failures, each with a Chinese text saying what failed.
// Kept apart from CodeLibrary.h so that the stores, the engine's translation
// and the tools can name them without the library's whole interface.
#include <QString>
#include <stdexcept>

namespace codedb {

// A server's untranslated words follow the Chinese sentence of a failure on
// a line of their own, headed so: the command line prints them as they
// are, the window's message keeps them behind 详细信息.
inline constexpr char16_t kServerDetailHeading[] = u"\n服务器说明：";

// A failure of the code library; the text is Chinese and says what failed.
class CodeLibraryError : public std::runtime_error {
public:
    explicit CodeLibraryError(const QString& message)
        : std::runtime_error(message.toStdString()), message_(message) {}
    const QString& message() const { return message_; }

private:
    QString message_;
};

// Adding a model the library already holds (the exact name, letter case
// counting). `index` is the refused record's place in the records handed in.
class DuplicateModelError : public CodeLibraryError {
public:
    DuplicateModelError(const QString& model, size_t index)
        : CodeLibraryError(QStringLiteral("数据库中已经存在该型号投影机，新增失败！")), model_(model), index_(index) {}
    const QString& model() const { return model_; }
    size_t index() const { return index_; }

private:
    QString model_;
    size_t index_;
};

// The record to change or remove is no longer in the file as it was read
// (another program changed, moved or removed it).
class StaleRecordError : public CodeLibraryError {
public:
    using CodeLibraryError::CodeLibraryError;
};

// The library server wants a password that neither ~/.pgpass, PGPASSFILE
// nor one typed in this program gives, or refused the one it was given.
class PasswordRequiredError : public CodeLibraryError {
public:
    PasswordRequiredError(const QString& message, bool wrongPassword)
        : CodeLibraryError(message), wrongPassword_(wrongPassword) {}
    bool wrongPassword() const { return wrongPassword_; }

private:
    bool wrongPassword_;
};

// Why a change to a record read earlier was refused.
inline QString staleRecordMessage(const QString& model) {
    return QStringLiteral("记录“%1”已被修改、移动或删除，请重新载入后再操作，没有写入任何数据").arg(model);
}

}  // namespace codedb
