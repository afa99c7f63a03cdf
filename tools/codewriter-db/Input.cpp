/*
 * Reads a named file, or standard input as it already is, one read of up to 64 KiB at a time. The
 * constructor refuses a path that cannot be opened or is a directory. Each read waits in poll()
 * with a one-second timeout. A running byte total enforces the limit across all reads. The
 * destructor closes only a descriptor the constructor opened.
 */
#include "Input.h"

#include <QFile>
#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include "Output.h"
#include "ToolError.h"
#include "codedb/LocalPath.h"

namespace tools {
namespace {

constexpr int kQuietMs = 1000;  // how long no input goes unremarked
constexpr size_t kChunkBytes = 65536;

}  // namespace

InputStream::InputStream(const QString& path, const QString& what, qint64 limit, const QString& waiting)
    : shownPath_(path == QLatin1String("-") ? QStringLiteral("（标准输入）") : path),
      what_(what),
      limit_(limit),
      waiting_(waiting),
      standardInput_(path == QLatin1String("-")) {
    // O_NONBLOCK: a FIFO opens at once even before a writer does; the reads
    // below wait in poll() instead, where the wait can be said.
    fd_ = standardInput_ ? STDIN_FILENO : ::open(codedb::localBytes(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    // errno is captured at once, because fstat and close below could overwrite it before the
    // message is built.
    int err = fd_ < 0 ? errno : 0;
    struct stat st {};
    if (!err && ::fstat(fd_, &st) != 0) err = errno;
    if (!err && S_ISDIR(st.st_mode)) err = EISDIR;
    if (err) {
        // Standard input is left open, here and in the destructor; only a descriptor opened above
        // is ever closed.
        if (fd_ >= 0 && !standardInput_) ::close(fd_);
        fd_ = -1;
        throw ToolError(QStringLiteral("无法读取 %1 %2：%3").arg(what_, shownPath_, systemErrorText(err)));
    }
}

InputStream::~InputStream() {
    if (fd_ >= 0 && !standardInput_) ::close(fd_);
}

bool InputStream::read(QByteArray& chunk) {
    char buffer[kChunkBytes];
    for (;;) {
        pollfd p{fd_, POLLIN, 0};
        // A timeout only marks the silence and the loop keeps polling, so input that starts late,
        // such as a FIFO whose writer opens it later, is still read.
        const int ready = ::poll(&p, 1, kQuietMs);
        if (ready < 0 && errno == EINTR) continue;
        if (ready == 0) {
            if (!told_) writeStandardError(waiting_);
            told_ = true;
            continue;
        }
        // A poll failure other than EINTR skips the read and reaches the throw below with poll's
        // errno.
        const ssize_t n = ready < 0 ? -1 : ::read(fd_, buffer, sizeof buffer);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (n < 0)
            throw ToolError(QStringLiteral("无法读取 %1 %2：%3").arg(what_, shownPath_, systemErrorText(errno)));
        if (n == 0) return false;
        total_ += n;
        // The total is checked before appending, so the chunk that crosses the limit is never
        // added. With a limit of 64 MiB, the integer division makes the message say 64 MB.
        if (total_ > limit_)
            throw ToolError(
                QStringLiteral("%1 %2 超过 %3 MB，不像是代码表").arg(what_, shownPath_).arg(limit_ / (1024 * 1024)));
        chunk.append(buffer, n);
        return true;
    }
}

}  // namespace tools
