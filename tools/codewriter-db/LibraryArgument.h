#pragma once
// A library named on the command line: a Jet file or a postgresql:// URL.
// A password never goes on a command line (other users see it in the
// process list and it stays in shell histories), so a URL carrying one is
// refused before anything is opened.
#include <QString>
#include <optional>

#include "codedb/CodeLibrary.h"

namespace tools {

// Why the URL cannot be taken (it carries a password), or nothing.
std::optional<QString> passwordRefusal(const QString& location);

// Throws ToolError with passwordRefusal()'s text.
void refusePasswordInLocation(const QString& location);

// A team library's URL a command (`command`, for the message) needs, checked
// before anything is opened: a UsageError for anything else, a ToolError
// for a URL that carries a password.
QString teamLibraryArgument(const QString& location, const QString& command);

// Opens the library a command names: a URL once its password check passed,
// a file once it is known to be a regular file that nothing this run
// prints (`output`) can land on. Throws ToolError or CodeLibraryError.
codedb::CodeLibrary openLibraryArgument(const QString& location, int lockWaitMs,
                                        const std::optional<QString>& output = std::nullopt);

}  // namespace tools
