#pragma once
// Settings strings ("9600,n,8,1"): reading them into line settings, and the
// code check terminal's builder from its four selector indexes.
#include <QSerialPort>
#include <QString>
#include <optional>

namespace serial {

struct SerialSettings {
    qint32 baudRate = 9600;
    QSerialPort::Parity parity = QSerialPort::NoParity;
    QSerialPort::DataBits dataBits = QSerialPort::Data8;
    QSerialPort::StopBits stopBits = QSerialPort::OneStop;
    bool operator==(const SerialSettings&) const = default;
};

// Four comma-separated pieces, no blanks: a positive decimal baud rate, a
// parity letter (N, E, O, M, S in either case), 5 to 8 data bits and 1, 1.5
// or 2 stop bits. Anything else gives nothing.
std::optional<SerialSettings> parseSettingsString(const QString& text);

// The controller link always runs at this.
inline const QString kControllerLinkSettings = QStringLiteral("9600,n,8,1");

// Indexes of the baud, parity, data-bits and stop-bits lists (-1 = none);
// unknown indexes fall back to 9600,N,8,1 piece by piece. Parity index 1
// gives mark parity, as the controllers' projectors expect.
QString buildSettingsString(int baud, int parity, int dataBits, int stopBits);

}  // namespace serial
