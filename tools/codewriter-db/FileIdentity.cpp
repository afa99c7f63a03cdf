/*
 * Error texts and file-identity checks. A file's identity is its device and inode, taken from stat
 * or fstat, so a path can be compared with the process's own standard output and standard error.
 * This stops output from landing on the library being read. requireDatabaseFile rejects a path
 * that is missing or not a regular file.
 */
#include "FileIdentity.h"

#include <QFile>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "ToolError.h"
#include "codedb/LocalPath.h"
#include "codedb/jet/SystemErrorText.h"

namespace tools {

QString systemErrorText(int err) { return QString::fromStdString(jet::systemErrorText(err)); }

QString outOfMemoryText() { return QStringLiteral("内存不足，命令没有完成"); }

QString unexpectedFailureText(const std::exception& e) {
    return QStringLiteral("意外的内部错误，命令没有完成：%1").arg(QString::fromLocal8Bit(e.what()));
}

// stat follows symlinks, so a link and its target have the same identity.
std::optional<FileIdentity> identityOfPath(const QString& path) {
    struct stat st {};
    if (::stat(codedb::localBytes(path).constData(), &st) != 0) return std::nullopt;
    return FileIdentity{st.st_dev, st.st_ino};
}

std::optional<FileIdentity> identityOfDescriptor(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) return std::nullopt;
    return FileIdentity{st.st_dev, st.st_ino};
}

void requireDatabaseFile(const QString& path) {
    struct stat st {};
    QString cause;
    if (::stat(codedb::localBytes(path).constData(), &st) != 0)
        cause = systemErrorText(errno);
    else if (!S_ISREG(st.st_mode))
        cause = QString::fromStdString(jet::notRegularFileText(st.st_mode));
    if (!cause.isEmpty()) throw ToolError(QStringLiteral("无法打开数据库文件 %1：%2").arg(path, cause));
}

// If the library path cannot be stat'ed, there is nothing to compare and it returns. Standard
// error is checked first and is pointed at /dev/null before the throw, so the error message itself
// is not written into the library.
void refuseOutputOntoLibrary(const QString& library, const std::optional<QString>& output) {
    const std::optional<FileIdentity> libraryFile = identityOfPath(library);
    if (!libraryFile) return;
    if (identityOfDescriptor(STDERR_FILENO) == libraryFile) {
        const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (null >= 0) {
            ::dup2(null, STDERR_FILENO);
            ::close(null);
        }
        throw ToolError(QStringLiteral("标准错误输出指向代码库 %1").arg(library));
    }
    // "-" stands for standard output, which the descriptor check below covers.
    if (output && *output != QLatin1String("-") && identityOfPath(*output) == libraryFile)
        throw ToolError(
            QStringLiteral("输出文件 %1 就是正在读取的代码库 %2：不能写在代码库上，代码库没有改变").arg(*output, library));
    if (identityOfDescriptor(STDOUT_FILENO) == libraryFile) {
        // ">>" opens for appending and leaves the file as it was; ">" has
        // emptied it before this program started, which it cannot undo.
        const int flags = ::fcntl(STDOUT_FILENO, F_GETFL);
        // With O_APPEND the library is still intact. Without it, the error warns that ">" may
        // already have emptied the library.
        if (flags >= 0 && (flags & O_APPEND))
            throw ToolError(
                QStringLiteral("标准输出指向正在读取的代码库 %1：不能写在代码库上，代码库没有改变").arg(library));
        throw ToolError(QStringLiteral("标准输出就是代码库 %1：输出不能写在代码库上，本命令没有写入任何内容。"
                                       "但 shell 在命令运行之前可能已经把代码库清空了（“>”会先清空目标文件）："
                                       "请检查它，必要时用备份恢复")
                            .arg(library));
    }
}

}  // namespace tools
