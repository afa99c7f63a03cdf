#pragma once
// The bytes sent to the central controller: setting, option and query frames
// for the verified controller type, text frames for the two others, the cable
// token, and the hex conversions that build and read them. No state.
#include <QByteArray>
#include <QString>
#include <QStringView>
#include <array>
#include <optional>

namespace codedb {
struct ProjectorRecord;
}

namespace writer {

// A command's number in every frame and reply; not the table's column order.
enum class CommandNumber : quint8 { Video = 1, Vga = 2, PowerOn = 3, PowerOff = 4 };
inline constexpr std::array<CommandNumber, 4> kCommandOrder = {CommandNumber::Video, CommandNumber::Vga,
                                                               CommandNumber::PowerOn, CommandNumber::PowerOff};
// "VIDEO", "VGA", "POWER ON", "POWER OFF".
QString commandName(CommandNumber k);

// Binary frames ("L200(2010版)", verified) or text frames ("L200(09版)", "L600").
enum class Framing { Binary, Text };

// The record's fields that travel to the controller, as typed.
struct WriteCodes {
    QString baud;
    QString parity;
    QString video;
    QString vga;
    QString powerOn;
    QString powerOff;
    const QString& command(CommandNumber k) const;
};
WriteCodes writeCodesFromRecord(const codedb::ProjectorRecord& record);

// A code as a byte and as two uppercase hex digits.
struct Code {
    quint8 byte = 0;
    QString text;
    bool operator==(const Code&) const = default;
};

// The rate text read as a decimal integer; none for a rate outside the table.
std::optional<Code> baudCode(QStringView baud);
// "无" 00, "偶" 02, "奇" 01, compared exactly; anything else 0x00 with empty text.
Code parityCode(QStringView parity);

inline constexpr int kNotHexDigit = -1;
// 0..15 for 0-9, A-F, a-f; kNotHexDigit for anything else.
int hexDigitValue(QChar c);
// The first two characters read as an unsigned hex number: leading blanks, a
// sign and 0x are accepted, reading stops at the first non-digit, no leading
// digit gives 0 ("5G" 5, "G5" 0). Callers keep the low eight bits.
int hexPairToInt(QStringView pair);
// Digit pairs to bytes; blanks (0x20) between pairs are skipped, a lone last
// digit is dropped, and the first pair holding a non-digit ends the bytes.
QByteArray hexTextToBytes(QStringView text);
// Two uppercase digits: 0x0A gives "0A".
QString byteToHex(quint8 byte);
// Characters start .. start + count - 1, cut at the text's end; a count of
// zero or less gives "".
QString subText(QStringView text, qsizetype start, qsizetype count);

// The most data bytes one command may have: a setting frame is built in 72
// bytes, a text frame's length n + 1 has two hex digits.
inline constexpr qsizetype kMaxBinaryCommandBytes = 58;
inline constexpr qsizetype kMaxTextCommandBytes = 254;
qsizetype maxCommandBytes(Framing framing);

// Why these codes must not be written with this framing, as the message shown
// to the user (it names the field); nothing when they may be written.
// Checks baud and parity against the selectors' entries, then each command in
// the order VIDEO, VGA, POWER ON, POWER OFF: hex digits only, even length,
// not longer than the framing carries. An empty command is allowed.
std::optional<QString> writeRefusal(const WriteCodes& codes, Framing framing);

// "TAVROKSZ", k, k, baud code, k, n + 1, n data bytes, parity code: n + 14
// bytes. Nothing for codes that writeRefusal refuses for this command.
std::optional<QByteArray> settingFrame(const WriteCodes& codes, CommandNumber k);
// "TAVROKSZ" 05 05 and 01 for the one-key option, else 00.
QByteArray optionFrame(bool oneKey);
// "TAVROKCX": asks the controller for everything it stores.
QByteArray queryFrame();
// "MZNZFRVI": sent by the cable check, answered with the same eight letters.
QByteArray cableToken();
// Baud code text, "0k", n + 1 in lowercase hex, the command as typed, parity
// code text; sent through hexTextToBytes. Nothing for refused codes.
std::optional<QString> textFrame(const WriteCodes& codes, CommandNumber k);

// The four frames in sending order (VIDEO, VGA, POWER ON, POWER OFF); nothing
// when writeRefusal refuses the codes for that framing.
std::optional<std::array<QByteArray, 4>> settingFrames(const WriteCodes& codes);
std::optional<std::array<QString, 4>> textFrames(const WriteCodes& codes);

}  // namespace writer
