#pragma once
// "记录到文件…": every received byte written to a file as it arrives, raw or
// as the shown text with each burst's time. The file is written through at
// once, so what was logged is there even if the program stops. The log goes
// on until it is stopped or a write fails, whatever the port does.
#include <QByteArrayView>
#include <QFile>
#include <QString>
#include <optional>
#include <vector>

#include "checkterm/ReceiveDisplay.h"

namespace checkterm {

enum class LogContent { RawBytes, StampedText };

struct LogRequest {
    QString path;
    LogContent content = LogContent::RawBytes;
    bool append = true;  // false: an existing file is replaced
};

class LiveLog {
public:
    // Opens the file; why it could not, naming it, in Chinese.
    std::optional<QString> start(const LogRequest& request);
    void stop();
    bool active() const { return m_file.isOpen(); }
    const LogRequest& request() const { return m_request; }

    // Write what arrived, in the form the log takes; the other form is
    // ignored. A failed write stops the log and returns why, naming the file.
    std::optional<QString> writeReceived(QByteArrayView bytes);
    std::optional<QString> writeShown(const QString& text, const std::vector<BurstMark>& marks);

private:
    std::optional<QString> write(QByteArrayView bytes);

    QFile m_file;
    LogRequest m_request;
    bool m_atLineStart = true;
};

}  // namespace checkterm
