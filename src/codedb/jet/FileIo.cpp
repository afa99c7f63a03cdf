#include "FileIo.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace jet {

std::string describeSystemError(int err) {
    switch (err) {
    case ENOENT: return "文件不存在";
    case EACCES:
    case EPERM: return "没有权限（文件或文件夹是只读的）";
    case EROFS: return "文件所在的磁盘或文件系统是只读的";
    case ENOSPC:
    case EDQUOT: return "磁盘空间不足";
    case EISDIR: return "这是一个文件夹，不是文件";
    case EEXIST: return "文件已存在";
    case EMFILE:
    case ENFILE: return "打开的文件太多";
    case EIO: return "磁盘读写错误";
    default: return std::string("系统错误：") + std::strerror(err);
    }
}

std::string notRegularFile(mode_t mode) {
    if (S_ISDIR(mode)) return describeSystemError(EISDIR);
    if (S_ISFIFO(mode)) return "这是一个命名管道（FIFO），不是普通文件";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "这是一个设备，不是普通文件";
    if (S_ISSOCK(mode)) return "这是一个套接字，不是普通文件";
    return "这不是普通文件";
}

int openRegularFile(const std::string& path, int flags, const std::string& failure) {
    // O_NONBLOCK: opening a named pipe for reading would otherwise wait for a writer.
    const int fd = ::open(path.c_str(), flags | O_NONBLOCK | O_CLOEXEC);
    struct stat st {};
    if (fd < 0) {
        // A socket cannot be opened at all; say what it is rather than why open failed.
        const int err = errno;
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
    Bytes bytes(size_t(st.st_size));
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::pread(fd, bytes.data() + done, bytes.size() - done, off_t(done));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) throw FileAccessError("读取数据库文件 " + path + " 失败：" + describeSystemError(errno));
        if (n == 0) break;  // shorter than it was a moment ago
        done += size_t(n);
    }
    bytes.resize(done);
    return bytes;
}

}  // namespace jet
