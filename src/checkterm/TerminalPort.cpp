/*
 * Opens the terminal's serial link, and builds the port list and the selection the selector
 * offers. openTerminalPort closes the link first, so an empty name only closes the port. Serial
 * errors become outcomes instead of escaping, with a busy port told apart from other refusals.
 */
#include "checkterm/TerminalPort.h"

#include "serial/SerialError.h"
#include "serial/SerialLink.h"

namespace checkterm {

PortOpening openTerminalPort(serial::SerialLink& link, const QString& portName, const QString& settings) {
    link.close();
    if (portName.isEmpty())
        return {OpenOutcome::NoPort, {}};
    try {
        link.setPortName(portName);
        // Name, buffers and settings are all applied before open(); a SerialError from any of
        // these steps returns before input is discarded.
        link.setBufferSizes(kTerminalBufferBytes, kTerminalBufferBytes);
        link.setSettings(settings);
        link.open();
    } catch (const serial::SerialError& e) {
        if (e.fault() == serial::SerialFault::PortBusy)
            return {OpenOutcome::Busy, kPortOccupiedMessage};
        return {OpenOutcome::Refused, e.text()};
    }
    link.discardInput();
    link.setReceiveThreshold(1);
    return {OpenOutcome::Opened, {}};
}

QStringList terminalPortItems(const serial::SerialPortList& ports, const QString& openPort) {
    QStringList items;
    // A name the discovered list repeats is offered once, at its first position.
    for (const serial::SerialPortEntry& entry : ports)
        if (!items.contains(entry.portName))
            items << entry.portName;
    // The open port goes last when discovery no longer sees it: ports COM1 and COM3 with COM4 open
    // give COM1, COM3, COM4.
    if (!openPort.isEmpty() && !items.contains(openPort))
        items << openPort;
    return items;
}

int selectionAfterRefresh(const QStringList& items, const QString& selectedBefore) {
    // An empty previous selection matches nothing, even if an item is empty.
    const qsizetype kept = selectedBefore.isEmpty() ? -1 : items.indexOf(selectedBefore);
    if (kept >= 0)
        return int(kept);
    return items.isEmpty() ? -1 : 0;
}

}  // namespace checkterm
