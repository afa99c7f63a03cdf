#pragma once
// Finding the serial ports of this computer: the system's own (through
// QSerialPortInfo) and the device paths listed in CODEWRITER_EXTRA_PORTS,
// which is how virtual ports such as the controller emulator's come in.
#include <QList>
#include <QString>
#include <QStringList>

namespace serial {

// Colon-separated device paths (or names under /dev), each optionally
// followed by "=" and its description, listed before the system's ports.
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

// The ports in discovery order: the extra ports first, then the system's; a
// device seen twice is listed once. With `probe`, only ports that open right
// now stay (a plain open and close that never reconfigures the device; a
// port held by another program is left out).
SerialPortList enumerateSerialPorts(bool probe);

// The selector item: the port name, "(", the description, ")".
QString portItemText(const SerialPortEntry& entry);
QStringList portItems(const SerialPortList& ports);

// The code check terminal's list: every port's name, without probing, so a
// port held by another program is listed too.
QStringList listPortNames();

}  // namespace serial
