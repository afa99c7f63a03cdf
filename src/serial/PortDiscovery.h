#pragma once
// Finding the serial ports of this computer: the system's own (through
// QSerialPortInfo) and the device paths listed in CODEWRITER_EXTRA_PORTS,
// which is how virtual ports such as the controller emulator's come in.
#include <QList>
#include <QString>
#include <QStringList>

namespace serial {

// Colon-separated device paths (or names under /dev) added to the system's ports.
inline constexpr char kExtraPortsVariable[] = "CODEWRITER_EXTRA_PORTS";
// "0" leaves the system's own ports out (tests must never touch them).
inline constexpr char kSystemPortsVariable[] = "CODEWRITER_SYSTEM_PORTS";

struct SerialPortEntry {
    QString devicePath;    // what opens it, e.g. /dev/ttyUSB0
    QString portName;      // the name the serial control takes, e.g. ttyUSB0
    QString friendlyName;  // e.g. "USB-Serial Controller (ttyUSB0)"
    QString description;   // e.g. "USB-Serial Controller"
    bool operator==(const SerialPortEntry&) const = default;
};
using SerialPortList = QList<SerialPortEntry>;

// Empties `ports` and fills it in discovery order: system ports first, then
// the extra paths; a device seen twice is listed once. With `probe`, only
// ports that open right now stay (a plain open and close that never
// reconfigures the device; a port held by another program is left out).
void EnumerateSerialPorts(SerialPortList& ports, bool probe);

// The selector item: the port name, "(", the description, ")".
QString PortItemText(const SerialPortEntry& entry);
QStringList PortItems(const SerialPortList& ports);

// The code check terminal's list: every port's name, without probing, so a
// port held by another program is listed too.
QStringList ListSerialCommPorts();

}  // namespace serial
