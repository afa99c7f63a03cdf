#pragma once
// Reading the controller's answer to the query frame, as received: every byte
// as two uppercase hex digits. The verification compares it with what was
// sent and says which outcome applies; the session picks the message.
#include <QString>
#include <QStringView>
#include <array>

#include "ControllerFrames.h"

namespace writer {

// The reply counts as complete from 700 characters (350 bytes) on.
inline constexpr qsizetype kReplyCompleteChars = 700;
bool replyComplete(QStringView received);

// One command slot: text offsets 2, 142, 282, 422 (70 bytes apart).
struct ReplySlot {
    QString number;  // two digits, "01".."04" when the reply is sound
    int length = 0;  // the stored length byte, data bytes + 1
    QString data;    // 2 * length - 2 characters from the data offset
};
struct QueryReply {
    QString baudCode;                   // text offset 0
    std::array<ReplySlot, 4> commands;  // in CommandNumber order
    int oneKeyFlag = 0;                 // text offset 560
};
// Reads the fields at their offsets; short text gives short or empty fields.
QueryReply readQueryReply(QStringView received);

enum class ReplyOutcome { Verified, Mismatch, TooShort };
// The first field that differed, in the order they are compared.
enum class ReplyField { None, BaudCode, Video, Vga, PowerOn, PowerOff, OneKey };
struct ReplyCheckResult {
    ReplyOutcome outcome = ReplyOutcome::TooShort;
    ReplyField field = ReplyField::None;
    bool operator==(const ReplyCheckResult&) const = default;
};

// TooShort below 700 characters (the session waits up to three ticks).
// Otherwise compares the baud code, then slots 1 to 4, then the one-key flag
// (the option's state now), stopping at the first difference. Hex digits are
// compared without regard to letter case; a slot whose number is not its own
// is a difference, since its data cannot be trusted.
ReplyCheckResult checkQueryReply(QStringView received, const WriteCodes& sent, bool oneKey);

// kMsgVerified, kMsgReplyMismatch, or for TooShort the message shown when the
// last tick still finds the reply incomplete.
const QString& outcomeMessage(ReplyOutcome outcome);

}  // namespace writer
