/*
 * Splits bytes from the line into frames, stores what setting, option and text frames carry in a
 * ControllerMemory, and builds the controller's answers. For the binary type, takeBinaryFrames
 * cuts frames off the front of a pending buffer; for text types a whole burst becomes one frame
 * through textBurst. handleFrame routes each frame by kind and controller type to storeBinaryFrame
 * or storeTextFrame, and answers a query with the buildQueryReply dump. planWrites turns a reply
 * into delayed writes with the test faults applied, and hexText and logLine format the JSON log.
 */
#include "ControllerProtocol.h"

#include <algorithm>
#include <cstdio>

namespace emu {
namespace {

// Checked by couldStartFrame; any of the three matching is enough, so their order does not matter.
constexpr std::array<std::string_view, 3> kFrameStarts{kSettingHeader, kQueryFrame, kCableToken};
// Room for data and parity in a slot: number and length come first, and
// slot 4 ends where the one-key flag begins.
constexpr std::size_t kSlotDataRoom = 66;

// False when fewer than head.size() bytes are there, so a header that has only partly arrived
// never counts as present.
bool startsWith(const std::uint8_t* p, std::size_t n, std::string_view head) {
    return n >= head.size() && std::equal(head.begin(), head.end(), p);
}

// The bytes could be the beginning of a frame still arriving.
bool couldStartFrame(const std::uint8_t* p, std::size_t n) {
    // Compares only as many bytes as are present: two bytes matching a header's first two count.
    // With n of at least the header size this is a full match. With n = 0 the empty range matches,
    // though the callers never pass zero.
    for (std::string_view head : kFrameStarts) {
        const std::size_t m = std::min(n, head.size());
        if (std::equal(p, p + m, head.begin()))
            return true;
    }
    return false;
}

// Numbers 1 to 4 index memory.slots as k - 1.
bool isCommandNumber(std::uint8_t k) {
    return k >= 1 && k <= 4;
}

}  // namespace

// Exact, case-sensitive match; anything else gives nullopt, which makes parseOptions refuse the
// argument.
std::optional<ControllerType> controllerTypeFromName(std::string_view name) {
    if (name == "L200(2010版)" || name == "L200-2010")
        return ControllerType::L200_2010;
    if (name == "L200(09版)" || name == "L200-09")
        return ControllerType::L200_09;
    if (name == "L600")
        return ControllerType::L600;
    return std::nullopt;
}

// Gives the non-ASCII spelling, which controllerTypeFromName accepts back.
std::string controllerTypeName(ControllerType type) {
    switch (type) {
    case ControllerType::L200_2010:
        return "L200(2010版)";
    case ControllerType::L200_09:
        return "L200(09版)";
    case ControllerType::L600:
        return "L600";
    }
    // Reached only for a value outside the enumerators.
    return {};
}

// Only L200_2010; the other two types get their frames from quiet gaps via textBurst.
bool takesBinaryFrames(ControllerType type) {
    return type == ControllerType::L200_2010;
}

// These names fill the "kind" field of rx log lines.
std::string_view frameKindName(FrameKind kind) {
    switch (kind) {
    case FrameKind::Setting:
        return "setting";
    case FrameKind::Option:
        return "option";
    case FrameKind::Query:
        return "query";
    case FrameKind::CableToken:
        return "token";
    case FrameKind::Text:
        return "text";
    case FrameKind::Unknown:
        return "unknown";
    }
    return "unknown";
}

// These names fill the "kind" field of tx log lines.
std::string_view replyKindName(ReplyKind kind) {
    switch (kind) {
    case ReplyKind::QueryReply:
        return "reply";
    case ReplyKind::TokenAnswer:
        return "token";
    case ReplyKind::Echo:
        return "echo";
    }
    return "echo";
}

// pos walks pending, emit copies a frame and moves pos past it, and the consumed prefix is erased
// once at the end. Each break leaves an incomplete frame in place for the next read.
std::vector<Frame> takeBinaryFrames(Bytes& pending) {
    std::vector<Frame> frames;
    std::size_t pos = 0;
    auto emit = [&](FrameKind kind, std::size_t length) {
        frames.push_back({kind, Bytes(pending.begin() + static_cast<std::ptrdiff_t>(pos),
                                      pending.begin() + static_cast<std::ptrdiff_t>(pos + length))});
        pos += length;
    };
    while (pos < pending.size()) {
        const std::uint8_t* p = pending.data() + pos;
        const std::size_t n = pending.size() - pos;
        if (startsWith(p, n, kSettingHeader)) {
            if (n < 9)
                break;
            // Byte 8 chooses the layout: the option number gives an 11-byte Option frame; 1 to 4
            // gives 13 bytes plus the length at byte 12 (length 3 means 16 bytes: two data bytes
            // and a parity); any other value consumes just the 9 bytes as Unknown.
            const std::uint8_t k = p[8];
            std::size_t total = 9;
            FrameKind kind = FrameKind::Unknown;
            if (k == kOptionNumber) {
                total = 11;
                kind = FrameKind::Option;
            } else if (isCommandNumber(k)) {
                if (n < 13)
                    break;
                const std::size_t length = p[12];  // data bytes + 1
                total = 13 + length;
                // A zero length makes a 13-byte Unknown frame, since storeBinaryFrame needs at
                // least the parity byte.
                kind = length == 0 ? FrameKind::Unknown : FrameKind::Setting;
            }
            if (n < total)
                break;
            emit(kind, total);
        } else if (startsWith(p, n, kQueryFrame)) {
            emit(FrameKind::Query, kQueryFrame.size());
        } else if (startsWith(p, n, kCableToken)) {
            emit(FrameKind::CableToken, kCableToken.size());
        } else if (couldStartFrame(p, n)) {
            // Only reached with fewer bytes than a header, because with a full header's worth of
            // bytes couldStartFrame matches only where startsWith already did.
            break;  // a header still arriving
        } else {
            // The byte at p starts no frame, so the scan begins at 1 and stops at the first offset
            // where a header, or the start of one, begins. The whole run of stray bytes becomes
            // one Unknown frame.
            std::size_t skip = 1;
            while (skip < n && !couldStartFrame(p + skip, n - skip))
                ++skip;
            emit(FrameKind::Unknown, skip);
        }
    }
    pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(pos));
    return frames;
}

Frame textBurst(Bytes burst) {
    // Only a burst that is exactly the token is a CableToken; a token with other bytes around it
    // stays Text.
    const bool token = burst.size() == kCableToken.size() && startsWith(burst.data(), burst.size(), kCableToken);
    return {token ? FrameKind::CableToken : FrameKind::Text, std::move(burst)};
}

bool storeBinaryFrame(ControllerMemory& memory, const Bytes& frame) {
    if (!startsWith(frame.data(), frame.size(), kSettingHeader))
        return false;
    // An Option frame from takeBinaryFrames whose byte 9 differs falls through and is refused
    // below, because 11 bytes is under 14.
    if (frame.size() == 11 && frame[8] == kOptionNumber && frame[9] == kOptionNumber) {
        memory.oneKey = frame[10];
        return true;
    }
    // 14 is the smallest setting frame: length 1, so no data and only a parity byte.
    if (frame.size() < 14)
        return false;
    const std::uint8_t k = frame[8];
    const std::size_t length = frame[12];
    // Every check comes before any write, so a refused frame leaves memory untouched.
    if (!isCommandNumber(k) || frame[9] != k || frame[11] != k || length == 0 || frame.size() != 13 + length)
        return false;
    memory.baudCode = frame[10];
    Slot& slot = memory.slots[k - 1];
    // Data runs from byte 13 up to the last byte, which is the parity; with length 3 that is bytes
    // 13 and 14, and the parity is byte 15.
    slot.data.assign(frame.begin() + 13, frame.end() - 1);
    slot.parity = frame.back();
    return true;
}

bool storeTextFrame(ControllerMemory& memory, const Bytes& frame) {
    if (frame.size() < 3 || !isCommandNumber(frame[1]) || frame[2] == 0)
        return false;
    // frame[2] is at least 1 here, so n does not wrap. frame[2] = 3 gives n = 2, so a 6-byte frame
    // carries a parity and a 5-byte one does not.
    const std::size_t n = frame[2] - 1u;
    // With a parity code, or without one (a parity the tool has no code for).
    const bool withParity = frame.size() == n + 4;
    if (!withParity && frame.size() != n + 3)
        return false;
    memory.baudCode = frame[0];
    Slot& slot = memory.slots[frame[1] - 1];
    slot.data.assign(frame.begin() + 3, frame.begin() + 3 + static_cast<std::ptrdiff_t>(n));
    // Without a parity byte the slot's parity is cleared to 0.
    slot.parity = withParity ? frame.back() : 0;
    return true;
}

Bytes buildQueryReply(const ControllerMemory& memory) {
    Bytes reply(kReplySize, 0);
    reply[0] = memory.baudCode;
    // Slots start at 1, 71, 141 and 211. Data longer than kSlotDataRoom is cut, and the length
    // byte reports the cut size. An empty slot still gives its number, length 1 and its parity.
    for (std::size_t k = 1; k <= 4; ++k) {
        const Slot& slot = memory.slots[k - 1];
        const std::size_t at = 1 + kSlotStride * (k - 1);
        const std::size_t m = std::min(slot.data.size(), kSlotDataRoom);
        reply[at] = static_cast<std::uint8_t>(k);
        reply[at + 1] = static_cast<std::uint8_t>(m + 1);
        std::copy_n(slot.data.begin(), m, reply.begin() + static_cast<std::ptrdiff_t>(at + 2));
        reply[at + 2 + m] = slot.parity;
    }
    reply[kOneKeyOffset] = memory.oneKey;
    return reply;
}

std::optional<Reply> handleFrame(ControllerType type, ControllerMemory& memory, const Frame& frame) {
    // Text types store only Text frames, so a token burst is never stored, but they echo every
    // frame, Unknown ones included.
    if (!takesBinaryFrames(type)) {
        if (frame.kind == FrameKind::Text)
            storeTextFrame(memory, frame.bytes);
        return Reply{ReplyKind::Echo, frame.bytes};
    }
    switch (frame.kind) {
    case FrameKind::Setting:
    case FrameKind::Option:
        // No answer for settings or options, even when storeBinaryFrame refuses the bytes.
        storeBinaryFrame(memory, frame.bytes);
        return std::nullopt;
    case FrameKind::Query:
        return Reply{ReplyKind::QueryReply, buildQueryReply(memory)};
    case FrameKind::CableToken:
        return Reply{ReplyKind::TokenAnswer, bytesOf(kCableToken)};
    case FrameKind::Text:
    case FrameKind::Unknown:
        break;
    }
    return std::nullopt;
}

std::vector<TimedWrite> planWrites(const Reply& reply, const Faults& faults) {
    if (faults.silent)
        return {};
    Bytes bytes = reply.bytes;
    switch (reply.kind) {
    case ReplyKind::QueryReply:
        // The byte is changed before the cut, so an offset past shortReply is changed and then cut
        // away. Offsets past the end are ignored; with no value given, 0x00 becomes 0xFF.
        if (faults.wrongByteAt && *faults.wrongByteAt < bytes.size()) {
            std::uint8_t& b = bytes[*faults.wrongByteAt];
            b = faults.wrongByteValue ? *faults.wrongByteValue : static_cast<std::uint8_t>(~b);
        }
        if (faults.shortReply && *faults.shortReply < bytes.size())
            bytes.resize(*faults.shortReply);
        return {{faults.replyDelayMs, bytes, reply.kind}};
    case ReplyKind::TokenAnswer:
        // A split at 0 or at the token length or beyond is ignored. With split 3, tokenDelayMs 0
        // and splitDelayMs 50, three bytes go at 0 ms and the other five at 50 ms.
        if (faults.splitTokenAt && *faults.splitTokenAt > 0 && *faults.splitTokenAt < bytes.size()) {
            const auto cut = bytes.begin() + static_cast<std::ptrdiff_t>(*faults.splitTokenAt);
            return {{faults.tokenDelayMs, Bytes(bytes.begin(), cut), reply.kind},
                    {faults.tokenDelayMs + faults.splitDelayMs, Bytes(cut, bytes.end()), reply.kind}};
        }
        return {{faults.tokenDelayMs, bytes, reply.kind}};
    case ReplyKind::Echo:
        break;
    }
    // Echoes are delayed by replyDelayMs, like the dump.
    return {{faults.replyDelayMs, bytes, reply.kind}};
}

std::string hexText(const Bytes& bytes) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(bytes.size() * 2);
    // Upper-case, high nibble first: 0x3A gives "3A".
    for (std::uint8_t b : bytes) {
        out += digits[b >> 4];
        out += digits[b & 0x0F];
    }
    return out;
}

Bytes bytesOf(std::string_view text) {
    return Bytes(text.begin(), text.end());
}

std::string logLine(double wallMs, double monoMs, std::string_view dir, std::string_view kind, const Bytes& bytes) {
    char head[160];
    // %.*s takes the string_view's length, so dir and kind need no terminating null.
    std::snprintf(head, sizeof head, "{\"t\":%.3f,\"mono\":%.3f,\"dir\":\"%.*s\",\"kind\":\"%.*s\",\"len\":%zu,\"hex\":\"",
                  wallMs, monoMs, static_cast<int>(dir.size()), dir.data(), static_cast<int>(kind.size()), kind.data(),
                  bytes.size());
    // The hex text goes after the fixed fields and closes the object; the caller adds the newline.
    return head + hexText(bytes) + "\"}";
}

}  // namespace emu
