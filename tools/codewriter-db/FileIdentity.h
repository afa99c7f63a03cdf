#pragma once
// Which file a path or a descriptor reaches, so that two names (a symlink,
// a hard link, /dev/stdout) are compared by what they lead to.
#include <QString>
#include <optional>
#include <sys/types.h>

namespace tools {

struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    bool operator==(const FileIdentity&) const = default;
};

// Follows symlinks; nothing when the path leads nowhere.
std::optional<FileIdentity> identityOfPath(const QString& path);
std::optional<FileIdentity> identityOfDescriptor(int fd);

// Checks that `path` is a regular file the engine can read; throws ToolError
// naming the path and the cause otherwise.
void requireDatabaseFile(const QString& path);

// Throws ToolError when `output` (if given), standard output or standard
// error is the library file itself. Standard error is then silenced first,
// as a message would land in the library too.
void refuseOutputOntoLibrary(const QString& library, const std::optional<QString>& output = std::nullopt);

}  // namespace tools
