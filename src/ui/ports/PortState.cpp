#include "ui/ports/PortState.h"

#include "serial/PortDiscovery.h"
#include "serial/PortNames.h"
#include "serial/SerialLink.h"

namespace ui {

SearchFollowUp decideSearchFollowUp(int portCount) {
    if (portCount > 0)
        return {QString(), true, true};
    return {kNoPortFoundMessage, false, false};
}

PortState::PortState(serial::SerialLink& link, QObject* parent) : QObject(parent), m_link(link) {
    m_caption = link.isOpen() ? kClosePortCaption : kOpenPortCaption;
    connect(&link, &serial::SerialLink::openChanged, this, &PortState::followPort);
    // The device went away: the port is no longer there to use.
    connect(&link, &serial::SerialLink::portLost, this, [this] { setLamp(false); });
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

PortAction PortState::toggle(const QString& selectedItem) {
    if (m_link.isOpen()) {
        closePort();
        return PortAction::Closed;
    }
    return openSelected(selectedItem);
}

PortAction PortState::openSelected(const QString& selectedItem) {
    const QString name = serial::portNameFromItem(selectedItem);
    if (name.isEmpty())
        return PortAction::NoPort;
    m_link.close();
    m_link.setPortName(name);
    if (m_link.isOpen())
        return PortAction::StillOpen;
    m_link.open();
    setLamp(true);
    return PortAction::Opened;
}

void PortState::closePort() {
    m_link.close();
    setLamp(true);
}

QStringList PortState::searchPorts() {
    m_link.close();
    return serial::portItems(serial::enumerateSerialPorts(true));
}

SearchFollowUp PortState::followUpSearch(int portCount) {
    const SearchFollowUp decision = decideSearchFollowUp(portCount);
    m_link.close();
    setLamp(decision.lampLit);
    return decision;
}

}  // namespace ui
