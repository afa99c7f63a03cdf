/*
 * Turns what the user typed into the bytes to send, or into a refusal text, and builds the area's
 * note for bytes that were sent. bytesToSend picks hex parsing or code page 936 encoding, then
 * refuses an empty result in either mode. The text path appends the chosen line ending only after
 * the whole text has encoded. sentNote formats the bytes with appendPieces in the given display
 * mode.
 */
#include "checkterm/SendLine.h"

#include "codedb/AsciiToHex.h"
#include "writer/ControllerFrames.h"

namespace checkterm {

namespace {

QByteArray endingBytes(LineEnding ending) {
    switch (ending) {
    case LineEnding::None:
        return {};
    case LineEnding::Cr:
        return "\r";
    case LineEnding::Lf:
        return "\n";
    case LineEnding::CrLf:
        return "\r\n";
    }
    // Reached only for a value outside the enum; no ending is sent.
    return {};
}

SendBytes hexBytes(const QString& typed) {
    QByteArray bytes;
    // high holds the first digit of a pair, or -1 while none is pending; digits counts every digit
    // for the odd-count message.
    int high = -1;
    int digits = 0;
    for (QChar c : typed) {
        if (c.isSpace())
            continue;
        const int digit = writer::hexDigitValue(c);
        if (digit == writer::kNotHexDigit)
            return QStringLiteral("“%1”不是16进制数字，没有发送。").arg(c);
        ++digits;
        if (high < 0) {
            high = digit;
        } else {
            // 'A' then 'a' gives 10*16+10 = 0xAA. White space is skipped even between the two
            // digits of a pair, so "A A" pairs the same way.
            bytes.append(char(high * 16 + digit));
            high = -1;
        }
    }
    // An odd digit count refuses the whole input, so none of the complete pairs before it are
    // sent.
    if (high >= 0)
        return QStringLiteral("16进制数字的个数是奇数（%1 个），每个字节要两位，没有发送。").arg(digits);
    return bytes;
}

SendBytes textBytes(const QString& typed, LineEnding ending) {
    for (QChar c : typed) {
        // Each character is tried alone first so the refusal can name the first one that fails.
        // Surrogates are skipped because half a pair cannot encode on its own; the whole-text
        // conversion below checks the pair.
        if (!codedb::asciiToHex(QString(c)) && !c.isSurrogate())
            return QStringLiteral("“%1”在代码页 936 中没有对应的字节，没有发送。").arg(c);
    }
    const std::optional<QString> hex = codedb::asciiToHex(typed);
    if (!hex)
        return QStringLiteral("文本中有代码页 936 无法表示的字符，没有发送。");
    // asciiToHex spells the bytes as hex digits, and fromHex turns them back into the code page
    // bytes.
    return QByteArray::fromHex(hex->toLatin1()) + endingBytes(ending);
}

}  // namespace

QStringList lineEndingNames() {
    return {QStringLiteral("无结尾"), QStringLiteral("CR"), QStringLiteral("LF"), QStringLiteral("CR LF")};
}

SendBytes bytesToSend(const QString& typed, SendMode mode, LineEnding ending) {
    SendBytes result = mode == SendMode::Hex ? hexBytes(typed) : textBytes(typed, ending);
    // One check covers both modes: hex input that is blank or only spaces, and text that yields no
    // bytes at all.
    if (const auto* bytes = std::get_if<QByteArray>(&result); bytes && bytes->isEmpty())
        return QStringLiteral("没有要发送的内容。");
    return result;
}

QString sentNote(QByteArrayView bytes, DisplayMode mode) {
    QString pieces;
    LineState line;
    // A local LineState, so building the note starts from a fresh line state.
    appendPieces(pieces, bytes, mode, line);
    // One line however long: the area's line breaks are for received bytes.
    pieces.remove(QLatin1Char('\n'));
    // Drops a single trailing space left after the last piece.
    if (pieces.endsWith(QLatin1Char(' ')))
        pieces.chop(1);
    return QStringLiteral("  → 已发送 %1（%2 字节）").arg(pieces).arg(bytes.size());
}

}  // namespace checkterm
