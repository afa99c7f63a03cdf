#pragma once
// How a single received byte reads as text: one piece per byte, drawn with
// plain ASCII so that any font shows it. One place for the terminal's
// character view and whatever else shows single bytes.
#include <QStringView>

namespace checkterm {

// Printable ASCII as itself, in its own letter case; a control byte as its
// ASCII name in angle brackets (CR as <CR>, LF as <LF>, NUL as <NUL>, DEL
// as <DEL>), so that no byte breaks the line or vanishes and none reads
// like a printable one; bytes from 0x80 on as the replacement character �,
// since a lone byte of a multi-byte character is not one.
QStringView pieceForByte(uchar byte);

// Whether the byte shows as itself.
constexpr bool isPrintableByte(uchar byte) { return byte >= 0x20 && byte < 0x7F; }

}  // namespace checkterm
