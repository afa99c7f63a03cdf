/*
 * Checks a record against the rules for storing it and returns the first broken rule as the
 * message for the user, or nothing when it passes. validateRecord checks model, baud and parity
 * for presence, then each command field for presence and even byte length, and only then all
 * commands for hex digits. validateRecordStrict runs those checks first and then adds that baud
 * and parity must be among the offered entries.
 */
#include "RecordValidation.h"

namespace codedb {
namespace {

bool isHexText(const QString& s) {
    for (QChar c : s) {
        const char16_t u = c.unicode();
        // Only ASCII hex digits pass, in either case; an empty string passes here, but
        // validateRecord has already refused empty commands.
        if (!((u >= '0' && u <= '9') || (u >= 'A' && u <= 'F') || (u >= 'a' && u <= 'f'))) return false;
    }
    return true;
}

// Lengths count bytes as the texts have them in code page 936: one per
// ASCII character, two for any other.
qsizetype codePage936Length(const QString& s) {
    qsizetype n = 0;
    // Example: "A1" counts 2; "中" counts 2; a character outside the BMP counts 2, because its high
    // surrogate adds 2 and its low surrogate adds 0.
    for (QChar c : s) n += c.unicode() < 0x80 ? 1 : (c.isLowSurrogate() ? 0 : 2);
    return n;
}

}  // namespace

const QStringList& baudRates() {
    static const QStringList list = {"2400", "4800", "9600", "19200", "38400", "57600", "115200"};
    return list;
}

const QStringList& parities() {
    static const QStringList list = {QStringLiteral("无"), QStringLiteral("奇"), QStringLiteral("偶")};
    return list;
}

std::optional<QString> validateRecord(const ProjectorRecord& r) {
    if (r.model.isEmpty()) return QStringLiteral("投影机型号不能为空，请输入！");
    if (r.baud.isEmpty()) return QStringLiteral("波特率不能为空，请选择！");
    if (r.parity.isEmpty()) return QStringLiteral("校验类型不能为空，请选择！");
    // The messages name each command as its column does.
    for (int k = kFirstCommandField; k < kRecordFieldCount; ++k) {
        const QString name = QString::fromUtf16(kRecordFields[k].column);
        if (r.field(k).isEmpty()) return name + QStringLiteral("不能为空，请输入偶数位数据！");
        if (codePage936Length(r.field(k)) % 2 != 0)
            return name + QStringLiteral("输入不正确，请检查") + name + QStringLiteral("位数！");
    }
    // A second loop, so every command's length is checked before any command's digits: an odd
    // length in the last command is reported ahead of a non-hex character in the first.
    for (int k = kFirstCommandField; k < kRecordFieldCount; ++k)
        if (!isHexText(r.field(k)))
            return QStringLiteral("请确保VIDEO/VGA/POWER ON/POWER OFF中都是16进制数，否则请点击ASCII码转16进制按钮！");
    return std::nullopt;
}

std::optional<QString> validateRecordStrict(const ProjectorRecord& r) {
    if (auto failure = validateRecord(r)) return failure;
    if (!baudRates().contains(r.baud))
        return QStringLiteral("波特率“%1”不是可选的值（%2）").arg(r.baud, baudRates().join(QStringLiteral("、")));
    if (!parities().contains(r.parity))
        return QStringLiteral("校验“%1”不是可选的值（无、奇、偶）").arg(r.parity);
    return std::nullopt;
}

}  // namespace codedb
