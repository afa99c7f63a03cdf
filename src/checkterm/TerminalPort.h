#pragma once
// The terminal's port: opening it by name with the chosen line settings,
// ready to hear every byte, and the port list it offers.
#include <QString>
#include <QStringList>

#include "serial/PortDiscovery.h"

namespace serial {
class SerialLink;
}

namespace checkterm {

inline const QString kPortOccupiedMessage = QStringLiteral("端口被占用,请关闭其他程序，释放端口！");
inline constexpr int kTerminalBufferBytes = 1024;

enum class OpenOutcome {
    Opened,
    NoPort,   // nothing selected: the port stays closed and nobody is told
    Busy,     // another program holds it: kPortOccupiedMessage, the terminal ends
    Refused,  // missing, not allowed, not a serial device: `text` says why
};

struct PortOpening {
    OpenOutcome outcome = OpenOutcome::NoPort;
    QString text;
};

// Closes the link, applies the port name, the settings and the buffers,
// opens it, drops what waited and lets every byte be heard.
PortOpening openTerminalPort(serial::SerialLink& link, const QString& portName, const QString& settings);

// The port names the selector offers for these ports, in order. A port the
// terminal has open stays offered while it is open, even when the list no
// longer has it.
QStringList terminalPortItems(const serial::SerialPortList& ports, const QString& openPort);

// Which item to select after the list changed: the one selected before
// when it is still there, else the first, else none (-1).
int selectionAfterRefresh(const QStringList& items, const QString& selectedBefore);

}  // namespace checkterm
