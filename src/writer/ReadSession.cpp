/*
 * Reads a controller's stored contents back without writing anything. start closes and reopens the
 * link, empties the receive log, starts the clock and sends the query frame. Then one single-shot
 * timer fires onTick at fixed instants from the query, up to `checks` times. Each tick drains the
 * log and tests for a complete reply. finish stops the timer, clears the log and emits finished
 * exactly once per started session. abort stops the session with no signal.
 */
#include "ReadSession.h"

#include <algorithm>

#include "ReceiveLog.h"
#include "ReplyCheck.h"
#include "WriterMessages.h"
#include "serial/PortNames.h"
#include "serial/SerialError.h"
#include "serial/SerialLink.h"

namespace writer {

namespace {
// Receive threshold while waiting for the dump, as the verification uses.
constexpr int kReplyThreshold = 5;
}  // namespace

ReadTiming ReadTiming::scaled(double factor) const {
    ReadTiming t = *this;
    // Only the check interval scales; the number of checks stays. The value is rounded to the
    // nearest millisecond, with a floor of 1: 2000 * 0.25 gives 500, and 1 * 0.1 gives 0.6, which
    // truncates to 0 and is raised to 1.
    t.checkIntervalMs = std::max(1, static_cast<int>(checkIntervalMs * factor + 0.5));
    return t;
}

ReadSession::ReadSession(serial::SerialLink& link, ReceiveLog& received, ReadTiming timing, QObject* parent)
    : QObject(parent), m_link(link), m_received(received), m_timing(timing) {
    qRegisterMetaType<writer::ReadOutcome>();
    m_timer.setSingleShot(true);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &ReadSession::onTick);
    connect(&link, &serial::SerialLink::portLost, this, &ReadSession::onPortLost);
}

bool ReadSession::start(const QString& port) {
    if (m_running)
        return false;
    m_reading = {};
    m_checksDone = 0;
    try {
        m_link.close();
        // A port that is still open after close is reported as busy, and nothing is sent.
        if (m_link.isOpen()) {
            finish(ReadOutcome::PortBusy, kMsgPortBusy);
            return false;
        }
        m_link.openControllerLink(serial::portNameFromItem(port), kReplyThreshold);
        // The dump is read by position: nothing from before may precede it.
        m_received.drain();
        m_received.clear();
        m_running = true;
        // The clock starts just before the query so that every check instant counts from it.
        m_clock.start();
        m_link.send(queryFrame());
    } catch (const serial::SerialError& e) {
        finish(ReadOutcome::PortError, e.text());
        return false;
    }
    emit querySent();
    // A slot connected to querySent may already have ended the session, so the check is armed only
    // if it is still running.
    if (m_running)
        scheduleCheck();
    return m_running;
}

void ReadSession::abort() {
    m_timer.stop();
    m_running = false;
}

void ReadSession::scheduleCheck() {
    // Each check aimed at its instant from the query, so a late one shifts
    // none after it.
    const qint64 due = qint64(m_checksDone + 1) * m_timing.checkIntervalMs;
    // With a 2000 ms interval, one check done and 4100 ms elapsed, the next check is due at 4000
    // ms, and the negative wait is clamped to 0.
    m_timer.start(int(std::max<qint64>(0, due - m_clock.elapsed())));
}

void ReadSession::onTick() {
    if (!m_running)
        return;
    m_received.drain();
    const QString& reply = m_received.text();
    if (!replyComplete(reply)) {
        // With checks = 3, the first two incomplete ticks schedule another check and the third one
        // decides.
        if (++m_checksDone < m_timing.checks) {
            emit replyPending(m_checksDone);
            if (m_running)
                scheduleCheck();
            return;
        }
        // An empty log means the controller never answered; partial text is still decoded so the
        // fault text can describe it.
        if (reply.isEmpty()) {
            finish(ReadOutcome::NoReply, kMsgReadNoReply);
        } else {
            m_reading = decodeDump(reply);
            finish(ReadOutcome::ShortReply, dumpFaultText(m_reading));
        }
        return;
    }
    m_reading = decodeDump(reply);
    if (m_reading.sound())
        finish(ReadOutcome::Read, QString());
    else
        finish(ReadOutcome::Damaged, dumpFaultText(m_reading));
}

void ReadSession::onPortLost(const QString& text) {
    if (m_running)
        finish(ReadOutcome::PortError, text);
}

void ReadSession::finish(ReadOutcome outcome, const QString& text) {
    // State first: a message box shown from this signal runs a nested loop.
    m_timer.stop();
    m_running = false;
    m_received.clear();
    emit finished(outcome, text);
}

}  // namespace writer
