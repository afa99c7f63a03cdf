/*
 * Turns a WriteCodes set into what is sent to the controller: binary setting frames for the four
 * commands, the one-key option frame, the query frame and the cable token, or the settings as hex
 * text frames. Every frame builder first runs the checks writeRefusal reports. A rate or parity
 * outside the selector lists, or a command that is not whole hex pairs within the framing's length
 * limit, therefore yields no frame rather than a partial one. The parsing helpers read numbers the
 * way the C library does, skipping blanks and taking a sign.
 */
#include "ControllerFrames.h"

#include "WriterMessages.h"
#include "codedb/ProjectorRecord.h"

#include <QStringList>
#include <algorithm>
#include <limits>

namespace writer {
namespace {

// All three constants are used without their terminating zero; kHeaderSize copies exactly eight
// bytes.
const char kSettingHeader[] = "TAVROKSZ";
const char kQueryFrame[] = "TAVROKCX";
const char kCableToken[] = "MZNZFRVI";
constexpr qsizetype kHeaderSize = 8;

// The blanks the C library skips before a number.
bool isCBlank(QChar c) {
    const char16_t u = c.unicode();
    return u == ' ' || (u >= '\t' && u <= '\r');
}

// The baud rate as a decimal integer read the C way (blanks, sign, digits).
long long decimalPrefix(QStringView text) {
    // Stops at the first non-digit, so " 9600 bps" gives 9600 and "abc" gives 0, which matches no
    // table row.
    qsizetype p = 0;
    while (p < text.size() && isCBlank(text[p]))
        ++p;
    bool negative = false;
    if (p < text.size() && (text[p] == u'+' || text[p] == u'-'))
        negative = text[p++] == u'-';
    long long value = 0;
    for (; p < text.size() && text[p] >= u'0' && text[p] <= u'9'; ++p) {
        value = value * 10 + (text[p].unicode() - u'0');
        // Stopping here keeps value from overflowing long long on a long run of digits.
        if (value > std::numeric_limits<int>::max())
            return -1;  // no rate in the table is anywhere near this
    }
    return negative ? -value : value;
}

bool isHexText(QStringView text) {
    // An empty text passes, so an empty command is accepted and framed with length 1 and no data
    // bytes.
    for (QChar c : text)
        if (hexDigitValue(c) == kNotHexDigit)
            return false;
    return true;
}

std::optional<QString> baudParityRefusal(const WriteCodes& codes) {
    // Exact selector entries only: the controller reads these bytes as its
    // projector line settings, so a near miss must not reach it.
    static const QStringList rates = {"2400", "4800", "9600", "19200", "38400", "57600", "115200"};
    // Whole-string match, so "09600" or " 9600" is refused here even though baudCode would read
    // both as 9600.
    if (!rates.contains(codes.baud))
        return kMsgBadBaud.arg(codes.baud);
    static const QStringList parities = {QStringLiteral("无"), QStringLiteral("奇"), QStringLiteral("偶")};
    if (!parities.contains(codes.parity))
        return kMsgBadParity.arg(codes.parity);
    return std::nullopt;
}

std::optional<QString> commandRefusal(const WriteCodes& codes, CommandNumber k, Framing framing) {
    const QString& text = codes.command(k);
    const QString name = commandName(k);
    // The checks run in this order, so "ABC" reports an odd length while "AB C" reports not hex,
    // since the blank is no hex digit.
    if (!isHexText(text))
        return kMsgCommandNotHex.arg(name);
    if (text.size() % 2 != 0)
        return kMsgCommandOddLength.arg(name);
    const qsizetype bytes = text.size() / 2;
    if (bytes > maxCommandBytes(framing))
        return kMsgCommandTooLong.arg(name).arg(bytes).arg(maxCommandBytes(framing));
    return std::nullopt;
}

bool frameAllowed(const WriteCodes& codes, CommandNumber k, Framing framing) {
    return !baudParityRefusal(codes) && !commandRefusal(codes, k, framing);
}

}  // namespace

QString commandName(CommandNumber k) {
    switch (k) {
    case CommandNumber::Video: return QStringLiteral("VIDEO");
    case CommandNumber::Vga: return QStringLiteral("VGA");
    case CommandNumber::PowerOn: return QStringLiteral("POWER ON");
    case CommandNumber::PowerOff: return QStringLiteral("POWER OFF");
    }
    return {};
}

const QString& WriteCodes::command(CommandNumber k) const {
    switch (k) {
    case CommandNumber::Video: return video;
    case CommandNumber::Vga: return vga;
    case CommandNumber::PowerOn: return powerOn;
    case CommandNumber::PowerOff: return powerOff;
    }
    // Reached only for a value outside the enumerators; returning a member keeps the reference
    // valid, which a temporary would not.
    return video;
}

WriteCodes writeCodesFromRecord(const codedb::ProjectorRecord& r) {
    // The braces fill WriteCodes' fields by position, so reordering its members would swap
    // commands without a compile error.
    return {r.baud, r.parity, r.video, r.vga, r.powerOn, r.powerOff};
}

std::optional<Code> baudCode(QStringView baud) {
    // 2400 is CF, not D0: D0 belongs to 57600.
    static const struct {
        long long rate;
        quint8 code;
    } table[] = {{2400, 0xCF}, {4800, 0xE8}, {9600, 0xF4}, {19200, 0xFA}, {38400, 0xFD}, {57600, 0xD0}, {115200, 0xFF}};
    const long long rate = decimalPrefix(baud);
    for (const auto& row : table)
        if (row.rate == rate)
            return Code{row.code, byteToHex(row.code)};
    return std::nullopt;
}

Code parityCode(QStringView parity) {
    if (parity == u"无")
        return {0x00, QStringLiteral("00")};
    if (parity == u"偶")
        return {0x02, QStringLiteral("02")};
    if (parity == u"奇")
        return {0x01, QStringLiteral("01")};
    // Any other text gives byte 0 with empty text. The frame builders never get here, since the
    // refusal checks allow only the three texts above.
    return {0x00, QString()};
}

int hexDigitValue(QChar c) {
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    if (u >= 'a' && u <= 'f')
        return u - 'a' + 10;
    return kNotHexDigit;
}

int hexPairToInt(QStringView pair) {
    // The C library's unsigned hex reading, over at most two characters.
    const QStringView t = pair.left(2);
    qsizetype p = 0;
    while (p < t.size() && isCBlank(t[p]))
        ++p;
    bool negative = false;
    if (p < t.size() && (t[p] == u'+' || t[p] == u'-'))
        negative = t[p++] == u'-';
    if (p + 2 < t.size() && t[p] == u'0' && (t[p + 1] == u'x' || t[p + 1] == u'X') && hexDigitValue(t[p + 2]) >= 0)
        p += 2;
    // Each digit shifts the value one hex place, e.g. "7E" gives 7 × 16 + 14 = 126.
    unsigned value = 0;
    for (; p < t.size() && hexDigitValue(t[p]) >= 0; ++p)
        value = value * 16 + unsigned(hexDigitValue(t[p]));
    // A leading minus wraps: "-F" gives 0u - 15, read back as -15. settingFrame masks with 0xFF,
    // and its hex check keeps signs out.
    return static_cast<int>(negative ? 0u - value : value);
}

QByteArray hexTextToBytes(QStringView text) {
    QByteArray bytes;
    bytes.reserve(text.size() / 2);
    qsizetype p = 0;
    // Blanks between pairs are skipped but not inside one. "AB CD" gives two bytes and "A B" gives
    // none. A trailing lone digit is dropped, as is everything from the first non-hex pair on.
    while (p < text.size()) {
        if (text[p] == u' ') {
            ++p;
            continue;
        }
        const int high = hexDigitValue(text[p++]);
        if (p == text.size())
            break;
        const int low = hexDigitValue(text[p++]);
        if (high == kNotHexDigit || low == kNotHexDigit)
            break;
        bytes.append(char(high * 16 + low));
    }
    return bytes;
}

QString byteToHex(quint8 byte) {
    static const char digits[] = "0123456789ABCDEF";
    const char pair[2] = {digits[byte >> 4], digits[byte & 0x0F]};
    return QString::fromLatin1(pair, 2);
}

QString subText(QStringView text, qsizetype start, qsizetype count) {
    if (count <= 0)
        return {};
    // ("ABCDEF", 4, 10) gives "EF"; a negative start reads from 0, and a zero or negative count
    // gives empty.
    start = std::max<qsizetype>(start, 0);
    if (start >= text.size())
        return {};
    return text.mid(start, std::min(count, text.size() - start)).toString();
}

qsizetype maxCommandBytes(Framing framing) {
    return framing == Framing::Binary ? kMaxBinaryCommandBytes : kMaxTextCommandBytes;
}

std::optional<QString> writeRefusal(const WriteCodes& codes, Framing framing) {
    if (auto refusal = baudParityRefusal(codes))
        return refusal;
    // Reports only the first refusal: baud, then parity, then the commands in kCommandOrder.
    for (CommandNumber k : kCommandOrder)
        if (auto refusal = commandRefusal(codes, k, framing))
            return refusal;
    return std::nullopt;
}

std::optional<QByteArray> settingFrame(const WriteCodes& codes, CommandNumber k) {
    if (!frameAllowed(codes, k, Framing::Binary))
        return std::nullopt;
    const QString& command = codes.command(k);
    const qsizetype n = command.size() / 2;
    const quint8 number = quint8(k);
    // For the 2-byte command "AB12" numbered 1 the frame is eight header bytes, 01, 01, the baud
    // byte, 01, length 03, AB, 12 and the parity byte: 16 bytes in all.
    QByteArray frame(kSettingHeader, kHeaderSize);
    frame.append(char(number));
    frame.append(char(number));
    frame.append(char(baudCode(codes.baud)->byte));
    frame.append(char(number));
    frame.append(char(n + 1));
    for (qsizetype i = 0; i < n; ++i)
        frame.append(char(hexPairToInt(QStringView(command).mid(2 * i, 2)) & 0xFF));
    frame.append(char(parityCode(codes.parity).byte));
    return frame;
}

// Eight header bytes, 05 twice, then 01 for on or 00 for off: 11 bytes.
QByteArray optionFrame(bool oneKey) {
    QByteArray frame(kSettingHeader, kHeaderSize);
    frame.append(char(0x05));
    frame.append(char(0x05));
    frame.append(char(oneKey ? 0x01 : 0x00));
    return frame;
}

QByteArray queryFrame() {
    return QByteArray(kQueryFrame, kHeaderSize);
}

QByteArray cableToken() {
    return QByteArray(kCableToken, kHeaderSize);
}

std::optional<QString> textFrame(const WriteCodes& codes, CommandNumber k) {
    if (!frameAllowed(codes, k, Framing::Text))
        return std::nullopt;
    const QString& command = codes.command(k);
    const qsizetype n = command.size() / 2;
    // The length goes out in lowercase ("%02x"); the bytes are the same.
    return baudCode(codes.baud)->text + byteToHex(quint8(k)) + QString::number(n + 1, 16).rightJustified(2, u'0') +
           command + parityCode(codes.parity).text;
}

std::optional<std::array<QByteArray, 4>> settingFrames(const WriteCodes& codes) {
    if (writeRefusal(codes, Framing::Binary))
        return std::nullopt;
    std::array<QByteArray, 4> frames;
    // Each settingFrame call repeats checks that writeRefusal has just passed, so each yields a
    // frame; frames[i] follows kCommandOrder.
    for (std::size_t i = 0; i < kCommandOrder.size(); ++i)
        frames[i] = *settingFrame(codes, kCommandOrder[i]);
    return frames;
}

std::optional<std::array<QString, 4>> textFrames(const WriteCodes& codes) {
    if (writeRefusal(codes, Framing::Text))
        return std::nullopt;
    std::array<QString, 4> frames;
    for (std::size_t i = 0; i < kCommandOrder.size(); ++i)
        frames[i] = *textFrame(codes, kCommandOrder[i]);
    return frames;
}

}  // namespace writer
