/*
 * Takes the query reply apart by fixed text offsets and compares it field by field with the codes
 * that were written. Short text gives short fields rather than failing, because subText cuts at
 * the end of the text. The check stops at the first field that differs and names it.
 */
#include "ReplyCheck.h"

#include "WriterMessages.h"

namespace writer {
namespace {

constexpr qsizetype kBaudOffset = 0;
constexpr qsizetype kFirstSlotOffset = 2;
// 140 characters, which is 70 bytes per command slot.
constexpr qsizetype kSlotStride = 140;
constexpr qsizetype kOneKeyOffset = 560;

ReplyField slotField(CommandNumber k) {
    switch (k) {
    case CommandNumber::Video: return ReplyField::Video;
    case CommandNumber::Vga: return ReplyField::Vga;
    case CommandNumber::PowerOn: return ReplyField::PowerOn;
    case CommandNumber::PowerOff: return ReplyField::PowerOff;
    }
    // Reached only for a value outside the enum.
    return ReplyField::None;
}

bool sameHex(const QString& a, const QString& b) {
    // Commands made by the ASCII conversion are lowercase, the reply is not.
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

}  // namespace

bool replyComplete(QStringView received) {
    return received.size() >= kReplyCompleteChars;
}

QueryReply readQueryReply(QStringView received) {
    QueryReply reply;
    reply.baudCode = subText(received, kBaudOffset, 2);
    for (std::size_t i = 0; i < reply.commands.size(); ++i) {
        const qsizetype s = kFirstSlotOffset + qsizetype(i) * kSlotStride;
        ReplySlot& slot = reply.commands[i];
        slot.number = subText(received, s, 2);
        // hexPairToInt gives 0 for a length pair that starts with no hex digit.
        slot.length = hexPairToInt(subText(received, s + 2, 2));
        // A length of 0x05 takes 8 characters, or 4 data bytes. A length of 0 asks for -2
        // characters, which gives "".
        slot.data = subText(received, s + 4, 2 * qsizetype(slot.length) - 2);
    }
    reply.oneKeyFlag = hexPairToInt(subText(received, kOneKeyOffset, 2));
    return reply;
}

ReplyCheckResult checkQueryReply(QStringView received, const WriteCodes& sent, bool oneKey) {
    if (!replyComplete(received))
        return {ReplyOutcome::TooShort, ReplyField::None};
    const QueryReply reply = readQueryReply(received);

    // A rate outside the table has no code and can never match.
    const std::optional<Code> baud = baudCode(sent.baud);
    if (!baud || !sameHex(reply.baudCode, baud->text))
        return {ReplyOutcome::Mismatch, ReplyField::BaudCode};

    for (std::size_t i = 0; i < kCommandOrder.size(); ++i) {
        const CommandNumber k = kCommandOrder[i];
        const ReplySlot& slot = reply.commands[i];
        // The slot number is compared exactly against the uppercase pair, for example "02" for
        // VGA.
        if (slot.number != byteToHex(quint8(k)) || !sameHex(slot.data, sent.command(k)))
            return {ReplyOutcome::Mismatch, slotField(k)};
    }

    // Only 1 or 0 can match; any other stored flag counts as a mismatch.
    if (reply.oneKeyFlag != (oneKey ? 1 : 0))
        return {ReplyOutcome::Mismatch, ReplyField::OneKey};
    return {ReplyOutcome::Verified, ReplyField::None};
}

const QString& outcomeMessage(ReplyOutcome outcome) {
    switch (outcome) {
    case ReplyOutcome::Verified: return kMsgVerified;
    case ReplyOutcome::Mismatch: return kMsgReplyMismatch;
    case ReplyOutcome::TooShort: return kMsgNoReply;
    }
    return kMsgReplyMismatch;
}

}  // namespace writer
