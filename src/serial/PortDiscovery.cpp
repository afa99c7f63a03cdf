/*
 * Builds the port list from two sources, the extra-ports variable and QSerialPortInfo. It drops
 * repeated device paths, optionally probes each port, and fills in missing friendly names and
 * descriptions. The selector text for an entry is "name(description)", which is read back by
 * taking the text before the first parenthesis.
 */
#include "PortDiscovery.h"

#include <QSerialPortInfo>

#include <algorithm>

#include "PortAccess.h"
#include "PortNames.h"

namespace serial {
namespace {

void appendSystemPorts(SerialPortList& ports) {
    if (qEnvironmentVariable(kSystemPortsVariable) == QLatin1String("0"))
        return;
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts()) {
        SerialPortEntry entry;
        entry.devicePath = info.systemLocation();
        entry.portName = info.portName();
        entry.description = info.description();
        if (!entry.description.isEmpty())
            entry.friendlyName = entry.description + QStringLiteral(" (") + entry.portName + QLatin1Char(')');
        ports.append(entry);
    }
}

void appendExtraPorts(SerialPortList& ports) {
    // Example: ttyV0=Emulator:/tmp/vport gives /dev/ttyV0 described as Emulator, and /tmp/vport
    // with no description; empty segments between colons are skipped.
    const QStringList entries = qEnvironmentVariable(kExtraPortsVariable).split(QLatin1Char(':'), Qt::SkipEmptyParts);
    for (const QString& entry : entries) {
        const qsizetype equals = entry.indexOf(QLatin1Char('='));
        const QString name = equals < 0 ? entry : entry.left(equals);
        const QString description = equals < 0 ? QString() : entry.mid(equals + 1).trimmed();
        // A name or description the selector item cannot carry could never
        // be opened from it.
        if (!isValidPortName(name) || description.contains(QLatin1Char('(')) || description.contains(QLatin1Char(')')))
            continue;
        // The fields are in declaration order: device path, port name, an empty friendly name,
        // then the description.
        ports.append({devicePathForName(name), name, QString(), description});
    }
}

// Friendly name and description filled in where the system gave none:
// "Communications Port (COM1)" gives "Communications Port".
void tidy(SerialPortEntry& entry) {
    if (entry.friendlyName.isEmpty())
        entry.friendlyName = entry.portName;
    if (entry.description.isEmpty()) {
        entry.description = entry.friendlyName;
        const qsizetype open = entry.description.indexOf(QStringLiteral(" ("));
        const qsizetype close = entry.description.indexOf(QLatin1Char(')'));
        if (open > 0 && close == entry.description.size() - 1)
            entry.description.truncate(open);
    }
}

}  // namespace

SerialPortList enumerateSerialPorts(bool probe) {
    SerialPortList ports;
    SerialPortList found;
    // The ports named for this run come first: they are what the user set up.
    appendExtraPorts(found);
    appendSystemPorts(found);
    // A device path that was already kept is skipped, so an extra port shadows the system's entry
    // for the same device; a port dropped by the probe blocks nothing.
    for (SerialPortEntry& entry : found) {
        const bool seen = std::any_of(ports.cbegin(), ports.cend(),
                                      [&](const SerialPortEntry& e) { return e.devicePath == entry.devicePath; });
        if (seen || (probe && !probePort(entry.devicePath)))
            continue;
        tidy(entry);
        ports.append(entry);
    }
    return ports;
}

QString portItemText(const SerialPortEntry& entry) {
    return entry.portName + QLatin1Char('(') + entry.description + QLatin1Char(')');
}

QStringList portItems(const SerialPortList& ports) {
    QStringList items;
    for (const SerialPortEntry& entry : ports)
        items << portItemText(entry);
    return items;
}

QStringList listPortNames() {
    QStringList names;
    for (const SerialPortEntry& entry : enumerateSerialPorts(false))
        names << entry.portName;
    return names;
}

}  // namespace serial
