#include "WriteSession.h"

#include <algorithm>

#include "ReceiveLog.h"
#include "WriterMessages.h"
#include "serial/SerialLink.h"
#include "serial/PortNames.h"
#include "serial/SerialError.h"

namespace writer {

namespace {
// Receive threshold while waiting for the query reply.
constexpr int kReplyThreshold = 5;

int scaleMs(int ms, double factor) {
    return std::max(1, static_cast<int>(ms * factor + 0.5));
}
}  // namespace

WriteTiming WriteTiming::scaled(double factor) const {
    WriteTiming t = *this;
    t.frameIntervalMs = scaleMs(frameIntervalMs, factor);
    t.verifyIntervalMs = scaleMs(verifyIntervalMs, factor);
    t.textIntervalMs = scaleMs(textIntervalMs, factor);
    return t;
}

bool writeSucceeded(WriteOutcome outcome) {
    return outcome == WriteOutcome::Verified || outcome == WriteOutcome::SendingComplete;
}

WriteSession::WriteSession(serial::SerialLink& link, ReceiveLog& received, WriteTiming timing, QObject* parent)
    : QObject(parent), m_link(link), m_received(received), m_timing(timing) {
    qRegisterMetaType<writer::WriteOutcome>();
    // One tick at a time, each aimed at its instant from the session's
    // start: opening the port and late ticks then shift nothing after them.
    m_timer.setSingleShot(true);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &WriteSession::onTick);
    connect(&link, &serial::SerialLink::portLost, this, &WriteSession::onPortLost);
}

WriteSession::~WriteSession() = default;

bool WriteSession::start(const WriteRequest& request) {
    if (running())
        return false;
    m_codes = request.codes;
    m_oneKey = request.oneKey;
    m_step = 0;
    m_verifyWaits = 0;
    m_lastCheck = {};
    // The frames' instants count from the click, before the port opens, so
    // the time opening takes shifts none of them.
    m_clock.start();
    m_nextTickMs = 0;
    ++m_generation;

    // Everything that can be refused is refused before the port is touched.
    if (request.model.trimmed().isEmpty()) {
        finish(WriteOutcome::Refused, kMsgChooseModel);
        return false;
    }
    if (const auto refusal = writeRefusal(request.codes, request.framing)) {
        finish(WriteOutcome::Refused, *refusal);
        return false;
    }
    if (request.framing == Framing::Binary) {
        const auto settings = settingFrames(request.codes);
        for (std::size_t i = 0; i < settings->size(); ++i)
            m_binaryFrames[i] = (*settings)[i];
        m_binaryFrames[4] = optionFrame(request.oneKey);
        m_binaryFrames[5] = queryFrame();
    } else {
        const auto texts = textFrames(request.codes);
        for (std::size_t i = 0; i < texts->size(); ++i)
            m_textFrames[i] = hexTextToBytes((*texts)[i]);
    }

    try {
        m_link.close();
        if (m_link.isOpen()) {
            finish(WriteOutcome::PortBusy, kMsgPortBusy);
            return false;
        }
        // The line always runs at 9600,n,8,1, whatever was set before.
        m_link.openControllerLink(serial::portNameFromItem(request.port), kReplyThreshold);
    } catch (const serial::SerialError& e) {
        finish(WriteOutcome::PortError, e.text());
        return false;
    }
    // Bytes left from an earlier check or session would otherwise sit at the
    // head of the reply and fail this verification.
    m_received.clear();

    const quint64 generation = m_generation;
    if (request.framing == Framing::Binary) {
        m_phase = Phase::SendingBinary;
        sendBinaryStep();
    } else {
        m_phase = Phase::SendingText;
    }
    // The first frame may have failed, and a slot of that end may have
    // started the next session, which has armed its own tick.
    if (generation != m_generation)
        return false;
    scheduleTick();
    return running();
}

void WriteSession::abort() {
    m_timer.stop();
    m_phase = Phase::Idle;
}

void WriteSession::scheduleTick() {
    int interval = 0;
    switch (m_phase) {
    case Phase::SendingBinary:
        interval = m_timing.frameIntervalMs;
        break;
    case Phase::Verifying:
        interval = m_timing.verifyIntervalMs;
        break;
    case Phase::SendingText:
        interval = m_timing.textIntervalMs;
        break;
    case Phase::Idle:
        return;
    }
    const qint64 now = m_clock.elapsed();
    // After a stall longer than an interval the next frame would be due at
    // once; it still gets half an interval of quiet, so no two frames run
    // together on the line (the controller tells text frames apart by it).
    m_nextTickMs = std::max(m_nextTickMs + interval, now + interval / 2);
    m_timer.start(static_cast<int>(m_nextTickMs - now));
}

void WriteSession::onTick() {
    // A slot of this tick's signals may end this session and start another,
    // which has armed its own first tick.
    const quint64 generation = m_generation;
    switch (m_phase) {
    case Phase::SendingBinary:
        sendBinaryStep();
        break;
    case Phase::Verifying:
        verify();
        break;
    case Phase::SendingText:
        sendTextStep();
        break;
    case Phase::Idle:
        return;
    }
    if (generation == m_generation)
        scheduleTick();
}

void WriteSession::sendBinaryStep() {
    const int count = static_cast<int>(m_binaryFrames.size());
    const int index = m_step++;
    if (index == count - 1) {
        // The reply is read by position: stray bytes that came in while the
        // settings went out would shift every field of it.
        m_received.drain();
        m_received.clear();
    }
    if (!send(m_binaryFrames[index], kReplyThreshold))
        return;
    emit frameSent(index, count, m_binaryFrames[index]);
    if (m_step == count && m_phase == Phase::SendingBinary) {
        m_phase = Phase::Verifying;
        emit verifying();
    }
}

void WriteSession::verify() {
    m_received.drain();
    const QString& reply = m_received.text();
    if (!replyComplete(reply)) {
        if (++m_verifyWaits < m_timing.verifyTicks) {
            emit replyPending(m_verifyWaits);
            return;
        }
        m_received.clear();
        finish(WriteOutcome::NoReply, outcomeMessage(ReplyOutcome::TooShort));
        return;
    }
    m_lastCheck = checkQueryReply(reply, m_codes, m_oneKey);
    m_received.clear();
    if (m_lastCheck.outcome == ReplyOutcome::Verified)
        finish(WriteOutcome::Verified, outcomeMessage(ReplyOutcome::Verified));
    else
        finish(WriteOutcome::Mismatch, outcomeMessage(ReplyOutcome::Mismatch));
}

void WriteSession::sendTextStep() {
    const int count = static_cast<int>(m_textFrames.size());
    if (m_step < count) {
        const int index = m_step++;
        // The receive event fires once as many bytes came back as went out.
        if (send(m_textFrames[index], std::max<int>(1, m_textFrames[index].size())))
            emit frameSent(index, count, m_textFrames[index]);
        return;
    }
    // Text controllers echo what they take. Silence is no verdict (the
    // outcome stays complete), but an installer with an unplugged cable
    // should hear of it.
    m_received.drain();
    const bool echoed = !m_received.text().isEmpty();
    m_link.close();
    finish(WriteOutcome::SendingComplete,
           echoed ? kMsgSendingComplete : kMsgSendingComplete + QLatin1Char('\n') + kMsgNoEcho);
}

bool WriteSession::send(const QByteArray& bytes, int threshold) {
    try {
        m_link.setReceiveThreshold(threshold);
        m_link.send(bytes);
        return true;
    } catch (const serial::SerialError& e) {
        finish(WriteOutcome::PortError, e.text());
        return false;
    }
}

void WriteSession::onPortLost(const QString& text) {
    if (running())
        finish(WriteOutcome::PortError, text);
}

void WriteSession::finish(WriteOutcome outcome, const QString& text) {
    // State first: a message box shown from these signals runs a nested loop.
    m_timer.stop();
    m_phase = Phase::Idle;
    m_step = 0;
    m_verifyWaits = 0;
    emit message(text);
    emit finished(outcome, text);
}

}  // namespace writer
