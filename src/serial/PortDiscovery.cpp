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
    const QStringList names = qEnvironmentVariable(kExtraPortsVariable).split(QLatin1Char(':'), Qt::SkipEmptyParts);
    for (const QString& name : names) {
        // A name the selector item cannot carry could never be opened from it.
        if (!IsValidPortName(name))
            continue;
        ports.append({DevicePathForName(name), name, QString(), QString()});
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

void EnumerateSerialPorts(SerialPortList& ports, bool probe) {
    ports.clear();
    SerialPortList found;
    appendSystemPorts(found);
    appendExtraPorts(found);
    for (SerialPortEntry& entry : found) {
        const bool seen = std::any_of(ports.cbegin(), ports.cend(),
                                      [&](const SerialPortEntry& e) { return e.devicePath == entry.devicePath; });
        if (seen || (probe && !ProbePort(entry.devicePath)))
            continue;
        tidy(entry);
        ports.append(entry);
    }
}

QString PortItemText(const SerialPortEntry& entry) {
    return entry.portName + QLatin1Char('(') + entry.description + QLatin1Char(')');
}

QStringList PortItems(const SerialPortList& ports) {
    QStringList items;
    for (const SerialPortEntry& entry : ports)
        items << PortItemText(entry);
    return items;
}

QStringList ListSerialCommPorts() {
    SerialPortList ports;
    EnumerateSerialPorts(ports, false);
    QStringList names;
    for (const SerialPortEntry& entry : ports)
        names << entry.portName;
    return names;
}

}  // namespace serial
