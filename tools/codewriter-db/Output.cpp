#include "Output.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "FileIdentity.h"
#include "codedb/LocalPath.h"
#include "ToolError.h"

namespace tools {
namespace {

// errno of the first failed write, 0 when all went out.
int writeAll(int fd, const char* data, qsizetype size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size_t(size));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return errno;
        if (n == 0) return ENOSPC;
        data += n;
        size -= n;
    }
    return 0;
}

int closeChecked(int fd) {
    // After EINTR the descriptor is gone on Linux; retrying could close another.
    return ::close(fd) == 0 || errno == EINTR ? 0 : errno;
}

ToolError writeFailure(const QString& path, int err) {
    return ToolError(QStringLiteral("无法写入 %1：%2").arg(path, systemErrorText(err)));
}

void writeDirectly(const QString& path, const QByteArray& bytes) {
    const int fd = ::open(codedb::localBytes(path).constData(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) throw writeFailure(path, errno);
    int err = writeAll(fd, bytes.constData(), bytes.size());
    const int closeErr = closeChecked(fd);
    if (!err) err = closeErr;
    if (err) throw writeFailure(path, err);
}

// The file a symlink finally names, so the link stays a link.
QByteArray finalTarget(const QByteArray& path) {
    char resolved[PATH_MAX];
    if (::realpath(path.constData(), resolved)) return QByteArray(resolved);
    return path;
}

mode_t newFileMode() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

void replaceRegularFile(const QString& path, const QByteArray& bytes, std::optional<mode_t> existingMode) {
    const QByteArray target = finalTarget(codedb::localBytes(path));
    // Beside the target, so the rename stays on one file system.
    const qsizetype slash = target.lastIndexOf('/');
    const QByteArray folder = slash < 0 ? QByteArray(".") : target.left(slash + 1);
    QByteArray temporary = (slash < 0 ? QByteArray() : folder) + "." + target.mid(slash + 1) + ".XXXXXX";
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0) throw writeFailure(path, errno);
    int err = ::fchmod(fd, existingMode ? *existingMode : newFileMode()) == 0 ? 0 : errno;
    if (!err) err = writeAll(fd, bytes.constData(), bytes.size());
    if (!err && ::fsync(fd) != 0) err = errno;
    const int closeErr = closeChecked(fd);
    if (!err) err = closeErr;
    if (!err && ::rename(temporary.constData(), target.constData()) != 0) err = errno;
    if (err) {
        ::unlink(temporary.constData());
        throw writeFailure(path, err);
    }
}

}  // namespace

void writeStandardOutput(const QByteArray& bytes) {
    if (const int err = writeAll(STDOUT_FILENO, bytes.constData(), bytes.size()))
        throw ToolError(QStringLiteral("无法写入标准输出：%1").arg(systemErrorText(err)));
}

void closeStandardOutput() {
    if (const int err = closeChecked(STDOUT_FILENO))
        throw ToolError(QStringLiteral("无法写入标准输出：%1").arg(systemErrorText(err)));
}

void writeStandardError(const QString& line) {
    // Bytes of a file name that are not UTF-8 are shown as \xNN.
    const QString shown = codedb::shownText(line);
    const QByteArray bytes = (shown.endsWith(QLatin1Char('\n')) ? shown : shown + QLatin1Char('\n')).toUtf8();
    writeAll(STDERR_FILENO, bytes.constData(), bytes.size());
}

void writeOutputFile(const QString& path, const QByteArray& bytes) {
    if (path == QLatin1String("-")) return writeStandardOutput(bytes);
    struct stat st {};
    if (::stat(codedb::localBytes(path).constData(), &st) != 0) {
        if (errno != ENOENT) throw writeFailure(path, errno);
        return replaceRegularFile(path, bytes, std::nullopt);
    }
    if (S_ISDIR(st.st_mode)) throw writeFailure(path, EISDIR);
    // /dev/stdout and friends: the descriptor the shell set up, not a new file.
    if (identityOfDescriptor(STDOUT_FILENO) == FileIdentity{st.st_dev, st.st_ino}) return writeStandardOutput(bytes);
    if (!S_ISREG(st.st_mode)) return writeDirectly(path, bytes);
    // Replacing would succeed in a writable folder; a read-only file says no.
    if (::access(codedb::localBytes(path).constData(), W_OK) != 0) throw writeFailure(path, errno);
    replaceRegularFile(path, bytes, st.st_mode & 07777);
}

}  // namespace tools
