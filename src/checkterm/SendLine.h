#pragma once
// What the send line puts on the wire: typed text in code page 936 with the
// chosen line ending, or hex digits ("AA 55", "aa55"). Text that cannot be
// sent is refused whole, with the reason, and nothing goes out.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <variant>

#include "checkterm/ReceiveFormat.h"

namespace checkterm {

enum class LineEnding { None, Cr, Lf, CrLf };
// The selector's entries, in LineEnding's order; CR is the first choice.
QStringList lineEndingNames();
inline constexpr LineEnding kFirstLineEnding = LineEnding::Cr;

enum class SendMode { Text, Hex };

// The bytes to send, or why nothing is sent (in Chinese).
using SendBytes = std::variant<QByteArray, QString>;
SendBytes bytesToSend(const QString& typed, SendMode mode, LineEnding ending);

// The area's note for bytes sent from the send line, each byte as the
// receive area shows it in `mode`.
QString sentNote(QByteArrayView bytes, DisplayMode mode);

}  // namespace checkterm
