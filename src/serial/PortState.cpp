/*
 * Holds the dialog's port caption and lamp, and drives the CMSComm for the toggle, selection and
 * search actions. The caption comes only from PortOpenChanged, so every open or close updates it,
 * whether done here, by a session or by a lost device. The lamp is set directly by the actions and
 * turned off by OnPortLost. Both emit only on a change.
 */
#include "PortState.h"

#include "CMSComm.h"
#include "PortDiscovery.h"
#include "PortNames.h"
#include "SerialSettings.h"

namespace serial {

SearchFollowUp DecideSearchFollowUp(int portCount) {
    if (portCount > 0)
        return {QString(), true, true};
    return {kNoPortFoundMessage, false, false};
}

void ConfigureForControllerLink(CMSComm& comm) {
    // The port is closed first because the control refuses to change buffer sizes, settings or
    // input mode while open.
    if (comm.GetPortOpen())
        comm.SetPortOpen(false);
    comm.SetInBufferSize(1024);
    comm.SetOutBufferSize(1024);
    comm.SetSettings(kControllerLinkSettings);
    comm.SetInputMode(CMSComm::comInputModeBinary);
}

void PrepareToReceive(CMSComm& comm, int threshold) {
    // GetInput throws on a closed port, so this must follow an open; the later SetInBufferCount(0)
    // drops whatever is still waiting.
    comm.GetInput();
    comm.SetInputLen(0);
    comm.SetRThreshold(threshold);
    comm.SetInBufferCount(0);
    comm.SetInputLen(0);
}

PortState::PortState(CMSComm& comm, QObject* parent) : QObject(parent), m_comm(comm) {
    m_caption = comm.GetPortOpen() ? kClosePortCaption : kOpenPortCaption;
    connect(&comm, &CMSComm::PortOpenChanged, this, &PortState::followPort);
    // The device went away: the port is no longer there to use.
    connect(&comm, &CMSComm::OnPortLost, this, [this] { setLamp(false); });
}

void PortState::followPort(bool open) {
    // An opened port is a working one again, whoever opened it (a session
    // opens it directly), even after the lamp went out for a lost device.
    if (open)
        setLamp(true);
    const QString caption = open ? kClosePortCaption : kOpenPortCaption;
    if (caption == m_caption)
        return;
    m_caption = caption;
    emit captionChanged(m_caption);
}

void PortState::setLamp(bool lit) {
    if (lit == m_lampLit)
        return;
    m_lampLit = lit;
    emit lampChanged(lit);
}

PortAction PortState::TogglePort(const QString& selectedItem) {
    if (m_comm.GetPortOpen()) {
        ClosePort();
        return PortAction::Closed;
    }
    return OpenSelected(selectedItem);
}

PortAction PortState::OpenSelected(const QString& selectedItem) {
    const QString name = PortNameFromItem(selectedItem);
    if (name.isEmpty())
        return PortAction::NoPort;
    // The control refuses a new CommPort while open, so the current port is closed first.
    if (m_comm.GetPortOpen())
        m_comm.SetPortOpen(false);
    m_comm.SetCommPort(name);
    if (m_comm.GetPortOpen())
        return PortAction::StillOpen;
    m_comm.SetPortOpen(true);
    setLamp(true);
    return PortAction::Opened;
}

void PortState::ClosePort() {
    if (m_comm.GetPortOpen())
        m_comm.SetPortOpen(false);
    setLamp(true);
}

void PortState::OnSelChangePort() {
    ClosePort();
}

QStringList PortState::SearchPorts() {
    if (m_comm.GetPortOpen())
        m_comm.SetPortOpen(false);
    SerialPortList ports;
    EnumerateSerialPorts(ports, true);
    return PortItems(ports);
}

SearchFollowUp PortState::OnSearchFollowUp(int portCount) {
    // A port count of 0 gives the no-port message, disabled port buttons and an unlit lamp; any
    // positive count gives no message, enabled buttons and a lit lamp.
    const SearchFollowUp decision = DecideSearchFollowUp(portCount);
    if (m_comm.GetPortOpen())
        m_comm.SetPortOpen(false);
    setLamp(decision.lampLit);
    return decision;
}

}  // namespace serial
