/*
 * Builds a table of 256 display strings, one per byte value, on the first call and hands out views
 * into it. Bytes 0x00 to 0x1F take their bracketed names from kControlNames, 0x7F takes <DEL>,
 * 0x20 to 0x7E show as the character itself, and 0x80 to 0xFF show as the replacement character.
 */
#include "checkterm/ByteNotation.h"

#include <QString>
#include <array>

namespace checkterm {

namespace {

// The names of the control bytes 0x00 to 0x1F.
constexpr const char* kControlNames[32] = {
    "NUL", "SOH", "STX", "ETX", "EOT", "ENQ", "ACK", "BEL", "BS",  "HT",  "LF",  "VT",  "FF", "CR", "SO", "SI",
    "DLE", "DC1", "DC2", "DC3", "DC4", "NAK", "SYN", "ETB", "CAN", "EM",  "SUB", "ESC", "FS", "GS", "RS", "US",
};

QString bracketed(const char* name) { return QLatin1Char('<') + QLatin1String(name) + QLatin1Char('>'); }

std::array<QString, 256> makePieces() {
    std::array<QString, 256> pieces;
    for (int byte = 0; byte < 256; ++byte) {
        if (byte < 0x20)
            pieces[byte] = bracketed(kControlNames[byte]);
        else if (byte == 0x7F)
            pieces[byte] = bracketed("DEL");
        else if (byte < 0x7F)
            pieces[byte] = QString(QLatin1Char(char(byte)));
        else
            pieces[byte] = QString(QChar::ReplacementCharacter);
    }
    return pieces;
}

}  // namespace

QStringView pieceForByte(uchar byte) {
    // A function-local static, so the table is built once and lives until the program ends, which
    // keeps every returned view valid.
    static const std::array<QString, 256> pieces = makePieces();
    return pieces[byte];
}

}  // namespace checkterm
