#include "Input.h"

#include <QFile>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "ToolError.h"

namespace tools {

QByteArray readInputFile(const QString& path, const QString& what, qint64 limit) {
    const bool standardInput = path == QLatin1String("-");
    const QString shownPath = standardInput ? QStringLiteral("（标准输入）") : path;
    auto failure = [&](int err) {
        return ToolError(QStringLiteral("无法读取 %1 %2：%3").arg(what, shownPath, systemErrorText(err)));
    };
    const int fd = standardInput ? STDIN_FILENO : ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw failure(errno);
    struct stat st {};
    int err = ::fstat(fd, &st) != 0 ? errno : S_ISDIR(st.st_mode) ? EISDIR : 0;
    QByteArray bytes;
    char buffer[65536];
    while (!err) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) err = errno;
        if (n <= 0) break;
        if (bytes.size() + n > limit) {
            if (!standardInput) ::close(fd);
            throw ToolError(
                QStringLiteral("%1 %2 超过 %3 MB，不像是代码表").arg(what, shownPath).arg(limit / (1024 * 1024)));
        }
        bytes.append(buffer, n);
    }
    if (!standardInput) ::close(fd);
    if (err) throw failure(err);
    return bytes;
}

}  // namespace tools
