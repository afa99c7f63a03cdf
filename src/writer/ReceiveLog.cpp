/*
 * Collects every byte from the serial link as uppercase hex pairs. take runs on each dataReceived
 * and also from drain, which picks up bytes waiting below the receive threshold. The text is
 * trimmed to whole pairs when it passes the limit.
 */
#include "ReceiveLog.h"

#include <algorithm>

#include "ControllerFrames.h"
#include "serial/SerialLink.h"
#include "serial/SerialError.h"

namespace writer {

ReceiveLog::ReceiveLog(serial::SerialLink& link, QObject* parent, qsizetype maxChars)
    : QObject(parent), m_link(link), m_maxChars(std::max<qsizetype>(2, maxChars & ~qsizetype(1))) {
    connect(&link, &serial::SerialLink::dataReceived, this, &ReceiveLog::take);
}

void ReceiveLog::drain() {
    if (m_link.isOpen() && m_link.bytesWaiting() > 0)
        take();
}

void ReceiveLog::take() {
    QByteArray bytes;
    try {
        bytes = m_link.readAll();
    } catch (const serial::SerialError&) {
        return;  // the port closed under us; nothing to read
    }
    if (bytes.isEmpty())
        return;
    m_text.reserve(m_text.size() + 2 * bytes.size());
    for (char b : bytes)
        m_text += byteToHex(static_cast<quint8>(b));
    if (m_text.size() > m_maxChars)
        m_text.remove(0, (m_text.size() - m_maxChars / 2) & ~qsizetype(1));  // whole pairs only
    emit received(bytes);
}

}  // namespace writer
