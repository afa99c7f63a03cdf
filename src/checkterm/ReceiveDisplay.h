#pragma once
// The receive area's content: received bytes, recognition lines and where
// each burst began. Arrivals are queued and shown together on a short
// timer, a bounded amount at a time, so a fast line never holds up the
// window; each showing appends at the end and costs what it adds. The area
// keeps the newest kMaxShownChars characters; once older text has gone, its
// first line says so.
#include <QByteArray>
#include <QDateTime>
#include <QObject>
#include <QString>
#include <deque>
#include <optional>
#include <vector>

#include "checkterm/ReceiveFormat.h"

class QPlainTextEdit;
class QTimer;

namespace checkterm {

inline const QString kDroppedTextNotice = QStringLiteral("（较早的接收内容已丢弃，只保留最新的 4 MB）");

// Where a burst began in the shown text, and when it arrived. A mark whose
// stamp is shown already begins the line that shows it.
struct BurstMark {
    qsizetype position = 0;
    QDateTime time;
    bool stampShown = false;
};

// The time written at the start of a burst's line: "[2026-01-02 03:04:05.006] ".
QString burstStamp(const QDateTime& time);

class ReceiveDisplay : public QObject {
    Q_OBJECT
public:
    explicit ReceiveDisplay(QPlainTextEdit* view, QObject* parent = nullptr);

    static constexpr qsizetype kMaxShownChars = 4 * 1024 * 1024;
    // Past the bound this much more goes at once, so trimming is rare.
    static constexpr qsizetype kTrimChars = 256 * 1024;
    static constexpr int kFlushMs = 20;
    // Bytes shown per turn of the event loop.
    static constexpr qsizetype kFlushChunkBytes = 32 * 1024;

    // Bytes as received; `mode` is the display mode at their arrival.
    void appendBytes(QByteArrayView bytes, DisplayMode mode);
    // A line of its own after what came before.
    void appendNote(const QString& line);
    // The next bytes begin a burst that arrived at `time`; with times shown,
    // on a line of its own that starts with the time.
    void markBurst(const QDateTime& time);
    void setShowTimes(bool show) { m_showTimes = show; }
    bool showTimes() const { return m_showTimes; }
    void clear();
    // Shows everything waiting now.
    void flush();

    // Received bytes waiting to be shown.
    qsizetype backlog() const { return m_pendingBytes; }
    // Received bytes shown since the display was made, trimmed ones included.
    qint64 bytesShown() const { return m_bytesShown; }
    bool olderTextDropped() const { return m_noticeChars > 0; }

    // Everything shown, as the area holds it (waiting bytes are shown first).
    QString shownText();
    // The bursts whose start is still shown, positions within shownText().
    std::vector<BurstMark> burstMarks() const;

signals:
    // `text` was added at the end of the area; `marks` are the bursts that
    // begin in it, positions within `text`.
    void appended(const QString& text, const std::vector<checkterm::BurstMark>& marks);
    // Some waiting bytes were shown.
    void flushed();

private:
    struct Pending {
        enum Kind { Bytes, Note, Mark } kind = Bytes;
        QByteArray bytes;
        qsizetype offset = 0;  // bytes already shown
        DisplayMode mode = DisplayMode::Hex;
        QString note;
        QDateTime time;
        bool stamped = false;
    };
    struct AbsoluteMark {
        qint64 position;  // counted from the last clearing, dropped text included
        QDateTime time;
        bool stampShown;
    };
    void scheduleFlush(int ms);
    void flushSome(qsizetype budget);
    void trimIfNeeded();

    QPlainTextEdit* m_view;
    QTimer* m_flushTimer;
    std::deque<Pending> m_pending;
    qsizetype m_pendingBytes = 0;
    qint64 m_bytesShown = 0;
    LineState m_line;
    // The mode of the last bytes shown: bytes in the other mode start a line.
    std::optional<DisplayMode> m_lineMode;
    bool m_showTimes = false;
    qint64 m_appendedChars = 0;  // since the last clearing
    qint64 m_droppedChars = 0;
    qsizetype m_noticeChars = 0;  // the notice line and its line end, once shown
    std::deque<AbsoluteMark> m_marks;
};

}  // namespace checkterm
