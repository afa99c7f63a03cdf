#pragma once
// The receiving side of the controller link: every byte the serial link
// hands over, kept as two uppercase hex digits, in arrival order. The write
// session reads the query reply from it; the cable check listens to it.
#include <QByteArray>
#include <QObject>
#include <QString>

namespace serial {
class SerialLink;
}

namespace writer {

class ReceiveLog : public QObject {
    Q_OBJECT
public:
    // Enough for minutes of a controller talking on its own at 9600 baud,
    // far more than a reply; a session clears it before its query.
    static constexpr qsizetype kDefaultMaxChars = 1 << 16;

    // `maxChars`: past it, the older half is dropped, so a controller that
    // keeps talking while the port stays open cannot grow the log without end.
    explicit ReceiveLog(serial::SerialLink& link, QObject* parent = nullptr, qsizetype maxChars = kDefaultMaxChars);

    // What was received since the last clear (its newest part, see above),
    // as hex digit pairs.
    const QString& text() const { return m_text; }
    void clear() { m_text.clear(); }

    // Takes bytes still waiting below the receive threshold, so a check
    // never misses the tail of a reply.
    void drain();

signals:
    // One receive event's bytes, after they were appended to text().
    void received(const QByteArray& bytes);

private:
    void take();

    serial::SerialLink& m_link;
    qsizetype m_maxChars;
    QString m_text;
};

}  // namespace writer
