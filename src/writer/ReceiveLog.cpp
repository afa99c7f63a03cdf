#include "ReceiveLog.h"

#include "ControllerFrames.h"
#include "serial/CMSComm.h"
#include "serial/SerialError.h"

namespace writer {

ReceiveLog::ReceiveLog(CMSComm& comm, QObject* parent) : QObject(parent), m_comm(comm) {
    connect(&comm, &CMSComm::OnComm, this, &ReceiveLog::onComm);
}

void ReceiveLog::onComm() {
    if (m_comm.GetCommEvent() == CMSComm::comEvReceive)
        take();
}

void ReceiveLog::drain() {
    if (m_comm.GetPortOpen() && m_comm.GetInBufferCount() > 0)
        take();
}

void ReceiveLog::take() {
    QByteArray bytes;
    try {
        bytes = m_comm.GetInput();
    } catch (const serial::SerialError&) {
        return;  // the port closed under us; nothing to read
    }
    if (bytes.isEmpty())
        return;
    m_text.reserve(m_text.size() + 2 * bytes.size());
    for (char b : bytes)
        m_text += ByteToHex(static_cast<quint8>(b));
    emit received(bytes);
}

}  // namespace writer
