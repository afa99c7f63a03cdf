#pragma once
// An input file ("-" is standard input) read a piece at a time, with the
// cause of a failure in Chinese.
#include <QByteArray>
#include <QString>

namespace tools {

class InputStream {
public:
    // `what` names the input in messages ("CSV 文件"). More than `limit`
    // bytes in all is refused (/dev/zero would never end). When nothing
    // comes for a second (a FIFO without a writer yet, a terminal, a pipe
    // with nothing in it yet), `waiting` is said once on standard error, so
    // the user knows what the command waits for. Throws ToolError.
    InputStream(const QString& path, const QString& what, qint64 limit, const QString& waiting);
    ~InputStream();
    InputStream(const InputStream&) = delete;
    InputStream& operator=(const InputStream&) = delete;

    // Appends what came next to `chunk`; false at the end. Throws ToolError.
    bool read(QByteArray& chunk);

private:
    QString shownPath_;
    QString what_;
    qint64 limit_;
    QString waiting_;
    int fd_ = -1;
    bool standardInput_;
    bool told_ = false;
    qint64 total_ = 0;
};

}  // namespace tools
