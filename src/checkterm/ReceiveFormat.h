#pragma once
// How received bytes read in the receive area: each byte as two upper-case
// hex digits, or as its character, followed by one space; a line holds a
// fixed number of bytes so that a fast line never grows one endless line.
#include <QByteArrayView>
#include <QChar>
#include <QString>

namespace checkterm {

enum class DisplayMode { Hex, Characters };

inline constexpr int kHexBytesPerLine = 16;
inline constexpr int kCharacterBytesPerLine = 32;

// Where the receive area's last line stands.
struct LineState {
    bool lineOpen = false;  // the last line holds something
    int bytesOnLine = 0;    // received bytes on it; a full line takes no more
};

// The character a byte shows as: printable ASCII as itself, in its own
// letter case; control bytes as their control picture (CR as ␍, LF as ␊,
// NUL as ␀), so that no byte breaks the line or vanishes; bytes from 0x80
// on as the replacement character, since a lone byte of a multi-byte
// character is not one.
QChar characterForByte(uchar byte);

// Appends the pieces for `bytes` to `out`, breaking lines as `line` says
// and updating it. In character mode a line also ends after LF.
void appendPieces(QString& out, QByteArrayView bytes, DisplayMode mode, LineState& line);

}  // namespace checkterm
