/*
 * Reads a four-piece settings string into baud rate, parity, data bits and stop bits, refusing
 * anything outside the accepted forms, and builds such strings from four selector indexes through
 * fixed tables.
 */
#include "SerialSettings.h"

#include <QStringList>
#include <array>
#include <limits>

namespace serial {

std::optional<SerialSettings> parseSettingsString(const QString& text) {
    // Splitting keeps empty pieces, so an empty string gives one piece and a trailing comma gives
    // five; both are refused.
    const QStringList pieces = text.split(QLatin1Char(','));
    if (pieces.size() != 4)
        return std::nullopt;
    SerialSettings s;

    const QString& baud = pieces[0];
    // Only one to ten digits pass, so signs and blanks fail; ten digits always fit a qint64, and
    // the range check then keeps 1 to 2147483647. Leading zeros pass: "009600" reads as 9600.
    if (baud.isEmpty() || baud.size() > 10)
        return std::nullopt;
    for (QChar c : baud)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
    bool ok = false;
    const qint64 rate = baud.toLongLong(&ok);
    if (!ok || rate <= 0 || rate > std::numeric_limits<qint32>::max())
        return std::nullopt;
    s.baudRate = static_cast<qint32>(rate);

    // Upper-casing lets "n" and "N" both match, while the data and stop pieces must match exactly,
    // so "08" or " 1" fails.
    const QString parity = pieces[1].toUpper();
    if (parity == QLatin1String("N"))
        s.parity = QSerialPort::NoParity;
    else if (parity == QLatin1String("E"))
        s.parity = QSerialPort::EvenParity;
    else if (parity == QLatin1String("O"))
        s.parity = QSerialPort::OddParity;
    else if (parity == QLatin1String("M"))
        s.parity = QSerialPort::MarkParity;
    else if (parity == QLatin1String("S"))
        s.parity = QSerialPort::SpaceParity;
    else
        return std::nullopt;

    const QString& data = pieces[2];
    if (data == QLatin1String("5"))
        s.dataBits = QSerialPort::Data5;
    else if (data == QLatin1String("6"))
        s.dataBits = QSerialPort::Data6;
    else if (data == QLatin1String("7"))
        s.dataBits = QSerialPort::Data7;
    else if (data == QLatin1String("8"))
        s.dataBits = QSerialPort::Data8;
    else
        return std::nullopt;

    const QString& stop = pieces[3];
    if (stop == QLatin1String("1"))
        s.stopBits = QSerialPort::OneStop;
    else if (stop == QLatin1String("1.5"))
        s.stopBits = QSerialPort::OneAndHalfStop;
    else if (stop == QLatin1String("2"))
        s.stopBits = QSerialPort::TwoStop;
    else
        return std::nullopt;
    return s;
}

QString buildSettingsString(int baud, int parity, int dataBits, int stopBits) {
    static const std::array<const char*, 7> bauds{"2400,", "4800,", "9600,", "19200,", "38400,", "57600,", "115200,"};
    static const std::array<const char*, 7> parities{"N,", "M,", "E,", "N,", "N,", "N,", "N,"};
    static const std::array<const char*, 7> dataBitsPieces{"8,", "7,", "6,", "8,", "8,", "8,", "8,"};
    static const std::array<const char*, 7> stopBitsPieces{"1", "2", "1", "1", "1", "1", "1"};
    // Each index outside 0 to 6 falls back on its own piece alone. Example: (2, 1, 0, 0) gives
    // "9600," + "M," + "8," + "1" = "9600,M,8,1", and (-1, 9, 1, 1) gives "9600,N,7,2".
    auto pick = [](const std::array<const char*, 7>& table, int index, const char* fallback) {
        return QLatin1String(index >= 0 && index < 7 ? table[static_cast<size_t>(index)] : fallback);
    };
    return pick(bauds, baud, "9600,") + pick(parities, parity, "N,") + pick(dataBitsPieces, dataBits, "8,") +
           pick(stopBitsPieces, stopBits, "1");
}

}  // namespace serial
