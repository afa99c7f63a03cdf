#pragma once
// A database file about to be replaced whole by another (a fresh pull over
// an old one): the regular file the path leads to, through symlinks, held
// under the write lock so that no other program's change goes into the old
// file while it is replaced, or claims to have been saved after it.
#include <string>

#include "Bytes.h"
#include "FileLock.h"

namespace jet {

class HeldFile {
public:
    // Refuses anything but a regular file (a device, a pipe, a folder) with
    // FileAccessError; waits at most `lockWaitMs` for another writer
    // (FileBusyError). Reads the content under the lock.
    HeldFile(const std::string& path, int lockWaitMs);
    ~HeldFile();
    HeldFile(const HeldFile&) = delete;
    HeldFile& operator=(const HeldFile&) = delete;

    // The regular file itself, after symlinks: what is replaced.
    const std::string& target() const { return target_; }
    const Bytes& content() const { return content_; }

    // Writes `bytes` beside the target and renames them over it, the lock
    // still held; a symlink stays a link to the new content.
    void replaceWith(const Bytes& bytes);

private:
    std::string target_;
    int fd_ = -1;
    Bytes content_;
};

}  // namespace jet
