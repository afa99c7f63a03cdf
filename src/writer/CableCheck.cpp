#include "CableCheck.h"

#include "ControllerFrames.h"
#include "ReceiveLog.h"
#include "WriterMessages.h"
#include "serial/PortNames.h"
#include "serial/SerialError.h"
#include "serial/SerialLink.h"

namespace writer {

CableCheck::CableCheck(serial::SerialLink& link, ReceiveLog& received, CableCheckTiming timing, QObject* parent)
    : QObject(parent), m_link(link), m_timing(timing) {
    qRegisterMetaType<writer::CableOutcome>();
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &CableCheck::onTick);
    connect(&received, &ReceiveLog::received, this, &CableCheck::onReceived);
    connect(&link, &serial::SerialLink::portLost, this, &CableCheck::onPortLost);
    connect(&link, &serial::SerialLink::openChanged, this, &CableCheck::onPortOpenChanged);
}

void CableCheck::onPortOpenChanged(bool open) {
    // Closed or reopened by someone else (a write session): the tick must
    // not close a port that is no longer ours.
    if (m_running && !open)
        m_ownsPort = false;
}

bool CableCheck::start(const QString& port) {
    if (m_running)
        return false;
    m_answer.clear();
    m_ok = false;
    try {
        m_link.close();
        if (m_link.isOpen()) {
            finish(CableOutcome::PortBusy, kMsgPortBusy, false, true);
            return false;
        }
        // Every byte raises an event, so an answer split over several
        // writes is still seen whole.
        m_link.openControllerLink(serial::portNameFromItem(port), 1);
        m_ownsPort = true;
        m_running = true;
        m_timer.start(m_timing.answerWaitMs);
        m_link.send(cableToken());
    } catch (const serial::SerialError& e) {
        finish(CableOutcome::PortError, e.text(), true, true);
        return false;
    }
    return true;
}

void CableCheck::onReceived(const QByteArray& bytes) {
    // A late answer belongs to no check: it must not make the next one pass.
    if (!m_running || m_ok)
        return;
    m_answer += bytes;
    if (m_answer == cableToken()) {
        m_ok = true;
        emit message(kMsgCableOk, CableOutcome::Healthy);
    }
}

void CableCheck::onTick() {
    if (!m_running)
        return;
    if (m_ok)
        finish(CableOutcome::Healthy, kMsgCableOk, true, false);
    else
        finish(CableOutcome::NoAnswer, kMsgCableCheckFailed, true, true);
}

void CableCheck::onPortLost(const QString& text) {
    if (!m_running)
        return;
    finish(CableOutcome::PortError, text, false, true);
}

void CableCheck::finish(CableOutcome outcome, const QString& text, bool closePort, bool announce) {
    // State first: a message box shown from these signals runs a nested loop.
    m_timer.stop();
    m_running = false;
    m_ok = false;
    if (closePort && m_ownsPort) {
        m_link.close();
    }
    m_ownsPort = false;
    if (announce)
        emit message(text, outcome);
    emit finished(outcome, text);
}

}  // namespace writer
