#pragma once
// A failure the command-line tools report to the user and exit 1 for.
#include <QString>
#include <stdexcept>

namespace tools {

class ToolError : public std::runtime_error {
public:
    explicit ToolError(const QString& message) : std::runtime_error(message.toStdString()), message_(message) {}
    const QString& message() const { return message_; }

private:
    QString message_;
};

// The Chinese reason for an errno value.
QString systemErrorText(int err);

// For main(): no failure may end a tool with the runtime's English words.
QString outOfMemoryText();
QString unexpectedFailureText(const std::exception& e);

}  // namespace tools
