#pragma once
// The reason behind a failed system call, in the user's language. Header
// only and without Qt, so the engine, the fuzzer and the tools share it;
// nothing of the C library's English text reaches the user.
#include <cerrno>
#include <string>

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

// For a path that names a device, a pipe or a socket where a file belongs.
inline std::string notRegularFileText() { return "不是普通文件（是设备、管道或套接字）"; }

}  // namespace jet
