#pragma once
// Writing one record's commands into the central controller: the binary
// session (frames 2 s apart, then up to three checks of the query reply) and
// the text session (one text frame every 3 s). Timers only, so the event
// loop keeps running; the dialog shows what the signals say.
#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>
#include <array>

#include "ControllerFrames.h"
#include "ReplyCheck.h"

namespace serial {
class SerialLink;
}

namespace writer {

class ReceiveLog;

// Intervals of a session; the defaults are what the controllers expect. Tests and
// the command line shorten them.
struct WriteTiming {
    int frameIntervalMs = 2000;   // between binary frames: 0, 2, 4, 6, 8, 10 s
    int verifyIntervalMs = 2000;  // checks 2, 4, 6 s after the query
    int verifyTicks = 3;
    int textIntervalMs = 3000;    // frames at 3, 6, 9, 12 s, end at 15 s
    // Every interval multiplied by `factor` (at least 1 ms).
    WriteTiming scaled(double factor) const;
};

struct WriteRequest {
    QString port;   // a port name as listed, or a device path
    QString model;  // only checked for being chosen
    WriteCodes codes;
    Framing framing = Framing::Binary;
    bool oneKey = false;  // sent in the option frame (binary only)
};

enum class WriteOutcome {
    Verified,         // binary: the reply matches what was sent
    Mismatch,         // binary: a field of the reply differs
    NoReply,          // binary: no complete reply by the last check
    SendingComplete,  // text: all four frames went out
    Refused,          // nothing sent: no model or codes the frames cannot carry
    PortBusy,         // nothing sent: the port would not close
    PortError,        // the serial control refused or the device went away
};
// True for the outcomes that mean the codes were written.
bool writeSucceeded(WriteOutcome outcome);

class WriteSession : public QObject {
    Q_OBJECT
public:
    WriteSession(serial::SerialLink& link, ReceiveLog& received, WriteTiming timing = {}, QObject* parent = nullptr);
    ~WriteSession() override;

    // Starts a session, or refuses at once (finished is emitted before
    // returning, and the port is left alone when the request is malformed).
    // False when it did not start. Ignored while a session runs.
    bool start(const WriteRequest& request);
    bool running() const { return m_phase != Phase::Idle; }

    // The one-key state the verification compares with; the dialog passes
    // every change, since the check uses the state at its moment.
    void setOneKey(bool on) { m_oneKey = on; }
    bool oneKey() const { return m_oneKey; }

    // Stops a running session without a message (dialog closing); the port
    // is left as it is.
    void abort();

    const WriteTiming& timing() const { return m_timing; }
    // The check of the last binary session that had a complete reply.
    const ReplyCheckResult& lastCheck() const { return m_lastCheck; }

signals:
    // A frame has been handed to the port: `index` 0.. of `count` frames.
    void frameSent(int index, int count, const QByteArray& bytes);
    // Sending done (binary: the query went out); verifying from now on.
    void verifying();
    // A check found the reply incomplete and will look again.
    void replyPending(int check);
    // The text to show the user (exactly one per session, at its end).
    void message(const QString& text);
    void finished(writer::WriteOutcome outcome, const QString& text);

private:
    enum class Phase { Idle, SendingBinary, Verifying, SendingText };

    void onTick();
    // Arms the timer for the phase's next instant.
    void scheduleTick();
    void sendBinaryStep();
    void verify();
    void sendTextStep();
    bool send(const QByteArray& bytes, int threshold);
    void finish(WriteOutcome outcome, const QString& text);
    void onPortLost(const QString& text);

    serial::SerialLink& m_link;
    ReceiveLog& m_received;
    WriteTiming m_timing;
    QTimer m_timer;
    QElapsedTimer m_clock;  // since the session started
    qint64 m_nextTickMs = 0;
    quint64 m_generation = 0;  // counts sessions started
    Phase m_phase = Phase::Idle;
    WriteCodes m_codes;
    bool m_oneKey = false;
    std::array<QByteArray, 6> m_binaryFrames;
    std::array<QByteArray, 4> m_textFrames;
    int m_step = 0;         // next frame to send
    int m_verifyWaits = 0;  // checks that found the reply incomplete
    ReplyCheckResult m_lastCheck;
};

}  // namespace writer

Q_DECLARE_METATYPE(writer::WriteOutcome)
