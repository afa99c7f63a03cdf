/*
 * Formats received bytes as display text one byte at a time. LineState is carried between calls,
 * so a line built across several calls still breaks at kHexBytesPerLine or kCharacterBytesPerLine
 * bytes.
 */
#include "checkterm/ReceiveFormat.h"

namespace checkterm {

void appendPieces(QString& out, QByteArrayView bytes, DisplayMode mode, LineState& line) {
    static const char digits[] = "0123456789ABCDEF";
    const bool hex = mode == DisplayMode::Hex;
    const int perLine = hex ? kHexBytesPerLine : kCharacterBytesPerLine;
    // Reserves three characters per byte in hex and at least two in character mode, where pieces
    // may be longer, plus one break per line.
    out.reserve(out.size() + bytes.size() * (hex ? 3 : 2) + bytes.size() / perLine + 2);
    for (char c : bytes) {
        const auto byte = uchar(c);
        // The break goes before a byte rather than after the last one, so a full line stays open
        // until more bytes arrive.
        if (line.lineOpen && line.bytesOnLine >= perLine) {
            out += QLatin1Char('\n');
            line.bytesOnLine = 0;
        }
        if (hex) {
            out += QLatin1Char(digits[byte >> 4]);
            out += QLatin1Char(digits[byte & 0x0F]);
        } else {
            out += pieceForByte(byte);
        }
        out += QLatin1Char(' ');
        line.lineOpen = true;
        ++line.bytesOnLine;
        // Marking the line as full makes the next byte start a new line, so LF ends a line without
        // leaving an empty one after it.
        if (!hex && byte == '\n')
            line.bytesOnLine = perLine;
    }
}

}  // namespace checkterm
