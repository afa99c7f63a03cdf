/*
 * Resolves a path through symlinks, opens the real file, takes the exclusive lock and reads the
 * content, keeping the descriptor open so the lock lasts until destruction. replaceWith saves over
 * the resolved path while that lock is still held.
 */
#include "HeldFile.h"

#include <climits>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

#include "FileIo.h"
#include "JetError.h"
#include "MutableFile.h"

namespace jet {

HeldFile::HeldFile(const std::string& path, int lockWaitMs) {
    char resolved[PATH_MAX];
    if (!::realpath(path.c_str(), resolved))
        throw FileAccessError("无法替换 " + path + "：" + describeSystemError(errno));
    target_ = resolved;
    fd_ = openRegularFile(target_, O_RDONLY, "无法替换 " + path);
    // A throwing constructor never runs the destructor, so the descriptor is closed here before
    // rethrowing.
    try {
        lockFile(fd_, LockKind::Exclusive, lockWaitMs, path);
        content_ = readWholeFile(fd_, path);
    } catch (...) {
        ::close(fd_);
        throw;
    }
}

HeldFile::~HeldFile() {
    if (fd_ >= 0) ::close(fd_);  // closing drops the lock
}

void HeldFile::replaceWith(const Bytes& bytes) { saveAtomically(target_, bytes, false); }

}  // namespace jet
