#pragma once
// The reason behind a failed system call, in the user's language. Header
// only and without Qt, so the engine, the fuzzer and the tools share it;
// nothing of the C library's English text reaches the user.
#include <cerrno>
#include <string>
#include <sys/stat.h>

namespace jet {

inline std::string systemErrorText(int err) {
    switch (err) {
    case ENOENT: return "文件不存在";
    case EACCES:
    case EPERM: return "没有权限（文件或文件夹是只读的）";
    case EROFS: return "文件所在的磁盘或文件系统是只读的";
    case ENOSPC:
    case EDQUOT: return "磁盘空间不足";
    case EFBIG: return "文件太大，超过了允许的大小";
    case EISDIR: return "这是一个文件夹，不是文件";
    case ENOTDIR: return "路径中有一部分不是文件夹";
    case ELOOP: return "符号链接太多层或者绕成了圈";
    case ENAMETOOLONG: return "文件名太长";
    case EEXIST: return "文件已存在";
    case EMFILE:
    case ENFILE: return "打开的文件太多";
    case EIO: return "磁盘读写错误";
    case ENXIO:
    case ENODEV: return "设备不存在";
    case EBUSY:
    case ETXTBSY: return "文件正被其他程序使用";
    case EPIPE: return "接收输出的一方已经关闭";
    case ENOMEM: return "内存不足";
    case EINVAL: return "这个文件不支持这种操作";
    default: return "系统错误（错误号 " + std::to_string(err) + "）";
    }
}

// Why a file of this kind (st_mode) cannot stand where a regular file
// belongs: a folder, a named pipe, a device or a socket.
inline std::string notRegularFileText(mode_t mode) {
    if (S_ISDIR(mode)) return systemErrorText(EISDIR);
    if (S_ISFIFO(mode)) return "这是一个命名管道（FIFO），不是普通文件";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "这是一个设备，不是普通文件";
    if (S_ISSOCK(mode)) return "这是一个套接字，不是普通文件";
    return "这不是普通文件";
}

}  // namespace jet
