#pragma once
// How received bytes read in the receive area: each byte as two upper-case
// hex digits, or as its piece of text (ByteNotation.h), followed by one
// space; a line holds a fixed number of bytes so that a fast line never
// grows one endless line.
#include <QByteArrayView>
#include <QString>

#include "checkterm/ByteNotation.h"

namespace checkterm {

enum class DisplayMode { Hex, Characters };

inline constexpr int kHexBytesPerLine = 16;
inline constexpr int kCharacterBytesPerLine = 32;

// Where the receive area's last line stands.
struct LineState {
    bool lineOpen = false;  // the last line holds something
    int bytesOnLine = 0;    // received bytes on it; a full line takes no more
};

// Appends the pieces for `bytes` to `out`, breaking lines as `line` says
// and updating it. In character mode a line also ends after LF.
void appendPieces(QString& out, QByteArrayView bytes, DisplayMode mode, LineState& line);

}  // namespace checkterm
