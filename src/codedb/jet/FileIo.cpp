/*
 * POSIX helpers the database code uses: opening only regular files with readable error text,
 * reading a whole file by descriptor, and writing a buffer in full at an offset. Failures throw
 * FileAccessError, carrying the caller's failure text and a description of errno. writeAllAt is
 * the exception: it returns false and leaves the reason in errno.
 */
#include "FileIo.h"

#include "SystemErrorText.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace jet {

std::string describeSystemError(int err) { return systemErrorText(err); }

std::string notRegularFile(mode_t mode) { return notRegularFileText(mode); }

int openRegularFile(const std::string& path, int flags, const std::string& failure) {
    // O_NONBLOCK: opening a named pipe for reading would otherwise wait for a writer.
    const int fd = ::open(path.c_str(), flags | O_NONBLOCK | O_CLOEXEC);
    struct stat st {};
    if (fd < 0) {
        // A socket cannot be opened at all; say what it is rather than why open failed.
        const int err = errno;
        // stat only improves the message. The errno from open was saved first because stat may
        // overwrite it.
        if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
            throw FileAccessError(failure + "：" + notRegularFile(st.st_mode));
        throw FileAccessError(failure + "：" + describeSystemError(err));
    }
    if (::fstat(fd, &st) != 0) {
        const int err = errno;
        ::close(fd);
        throw FileAccessError(failure + "：" + describeSystemError(err));
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        throw FileAccessError(failure + "：" + notRegularFile(st.st_mode));
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

Bytes readWholeFile(int fd, const std::string& path) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) throw FileAccessError("读取数据库文件 " + path + " 失败：" + describeSystemError(errno));
    // The buffer is sized by fstat at call time. A file that grows meanwhile is read only up to
    // that size, and one that shrinks is cut to what was read.
    Bytes bytes(size_t(st.st_size));
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::pread(fd, bytes.data() + done, bytes.size() - done, off_t(done));
        // Interrupted reads are retried; any other error throws.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) throw FileAccessError("读取数据库文件 " + path + " 失败：" + describeSystemError(errno));
        if (n == 0) break;  // shorter than it was a moment ago
        done += size_t(n);
    }
    bytes.resize(done);
    return bytes;
}

// pwrite may write fewer bytes than asked, so this loops until all are written. A zero-byte write
// sets errno to ENOSPC, so callers always have a reason to report.
bool writeAllAt(int fd, const uint8_t* data, size_t size, off_t at) {
    for (size_t done = 0; done < size;) {
        const ssize_t n = ::pwrite(fd, data + done, size - done, at + off_t(done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n == 0) errno = ENOSPC;
            return false;
        }
        done += size_t(n);
    }
    return true;
}

}  // namespace jet
