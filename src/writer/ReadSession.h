#pragma once
// Reading a controller back: the query frame alone (nothing is stored by
// it), then the verification's checks of the reply, 2, 4 and 6 s after.
// Timers only, so the event loop keeps running.
#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>

#include "ControllerDump.h"
#include "WriteSession.h"

namespace serial {
class SerialLink;
}

namespace writer {

class ReceiveLog;

// The verification's checks, so a reply that verifies a write can be read.
struct ReadTiming {
    int checkIntervalMs = WriteTiming{}.verifyIntervalMs;
    int checks = WriteTiming{}.verifyTicks;
    ReadTiming scaled(double factor) const;
};

enum class ReadOutcome {
    Read,        // a complete, sound dump: reading().contents
    Damaged,     // a complete dump that cannot be trusted
    ShortReply,  // part of a dump by the last check
    NoReply,     // nothing at all by the last check
    PortBusy,    // nothing sent: the port would not close
    PortError,   // the serial control refused or the device went away
};

class ReadSession : public QObject {
    Q_OBJECT
public:
    ReadSession(serial::SerialLink& link, ReceiveLog& received, ReadTiming timing = {}, QObject* parent = nullptr);

    // Opens `port` (a listed name or a device path) and sends the query.
    // False when it did not start; finished has then been emitted.
    bool start(const QString& port);
    bool running() const { return m_running; }
    // Stops without a result (window closing); the port is left as it is.
    void abort();

    const ReadTiming& timing() const { return m_timing; }
    // The last session's dump, sound or not; empty before a complete reply.
    const DumpReading& reading() const { return m_reading; }

signals:
    void querySent();
    // A check found the reply incomplete and will look again.
    void replyPending(int check);
    // `text` says what went wrong; empty for ReadOutcome::Read. The port
    // stays open afterwards, as after a write.
    void finished(writer::ReadOutcome outcome, const QString& text);

private:
    void onTick();
    void scheduleCheck();
    void onPortLost(const QString& text);
    void finish(ReadOutcome outcome, const QString& text);

    serial::SerialLink& m_link;
    ReceiveLog& m_received;
    ReadTiming m_timing;
    QTimer m_timer;
    QElapsedTimer m_clock;  // since the query went out
    int m_checksDone = 0;
    bool m_running = false;
    DumpReading m_reading;
};

}  // namespace writer

Q_DECLARE_METATYPE(writer::ReadOutcome)
