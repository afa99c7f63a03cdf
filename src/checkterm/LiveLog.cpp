/*
 * Keeps one log file open at a time and writes received data to it in the form chosen when it was
 * started. Raw bytes pass straight through writeReceived. writeShown stamps the shown text with
 * burst times through stampBursts and tracks whether the file ends part-way through a line. Every
 * write goes through write, which closes the file on a short write so that active() turns false.
 */
#include "checkterm/LiveLog.h"

#include <QDir>

#include "checkterm/ReceiveSaving.h"

namespace checkterm {

std::optional<QString> LiveLog::start(const LogRequest& request) {
    // A log that is already running is closed first, so start also switches to another file or
    // form.
    stop();
    m_file.setFileName(request.path);
    const QIODevice::OpenMode mode =
        QIODevice::WriteOnly | QIODevice::Unbuffered | (request.append ? QIODevice::Append : QIODevice::Truncate);
    if (!m_file.open(mode))
        return QStringLiteral("无法打开记录文件 %1（%2），没有开始记录。")
            .arg(QDir::toNativeSeparators(request.path), m_file.errorString());
    m_request = request;
    // Text appended to a file whose last line is unfinished starts a line of its own.
    m_atLineStart = m_file.size() == 0;
    return std::nullopt;
}

void LiveLog::stop() {
    if (m_file.isOpen())
        m_file.close();
}

std::optional<QString> LiveLog::writeReceived(QByteArrayView bytes) {
    if (!active() || m_request.content != LogContent::RawBytes)
        return std::nullopt;
    return write(bytes);
}

std::optional<QString> LiveLog::writeShown(const QString& text, const std::vector<BurstMark>& marks) {
    if (!active() || m_request.content != LogContent::StampedText || text.isEmpty())
        return std::nullopt;
    const QString stamped = stampBursts(text, marks, m_atLineStart);
    // Kept for the next call, so that stampBursts knows whether the next stamp needs a line break
    // in front of it.
    m_atLineStart = stamped.endsWith(QLatin1Char('\n'));
    return write(stamped.toUtf8());
}

std::optional<QString> LiveLog::write(QByteArrayView bytes) {
    if (m_file.write(bytes.data(), bytes.size()) == bytes.size())
        return std::nullopt;
    // The message is built before stop(), while the file still holds the name and error of this
    // write.
    const QString failure = QStringLiteral("写入记录文件 %1 失败（%2），记录已停止。")
                                .arg(QDir::toNativeSeparators(m_file.fileName()), m_file.errorString());
    stop();
    return failure;
}

}  // namespace checkterm
