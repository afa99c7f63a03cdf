#pragma once
// What a central controller does with the bytes it receives: splitting them
// into frames, storing what the frames carry, and the replies. Pure functions
// over bytes; the emulator's main loop only moves bytes and keeps time.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace emu {

using Bytes = std::vector<std::uint8_t>;

enum class ControllerType { L200_2010, L200_09, L600 };

// "L200(2010版)", "L200(09版)", "L600", or the ASCII spellings L200-2010, L200-09.
std::optional<ControllerType> controllerTypeFromName(std::string_view name);
std::string controllerTypeName(ControllerType type);
// Binary frames with a header, verified by a query; the others take text frames.
bool takesBinaryFrames(ControllerType type);

inline constexpr std::string_view kSettingHeader = "TAVROKSZ";
inline constexpr std::string_view kQueryFrame = "TAVROKCX";
inline constexpr std::string_view kCableToken = "MZNZFRVI";
inline constexpr std::size_t kReplySize = 350;
inline constexpr std::size_t kSlotStride = 70;
inline constexpr std::size_t kOneKeyOffset = 280;
inline constexpr int kOptionNumber = 5;

enum class FrameKind { Setting, Option, Query, CableToken, Text, Unknown };
std::string_view frameKindName(FrameKind kind);

struct Frame {
    FrameKind kind = FrameKind::Unknown;
    Bytes bytes;
    bool operator==(const Frame&) const = default;
};

// Takes the complete binary frames from the front of `pending` and leaves a
// frame still arriving there. Bytes that start no frame come out together
// as one Unknown frame.
std::vector<Frame> takeBinaryFrames(Bytes& pending);

// A text controller's frame is what arrived in one burst.
Frame textBurst(Bytes burst);

struct Slot {
    Bytes data;
    std::uint8_t parity = 0;
    bool operator==(const Slot&) const = default;
};

struct ControllerMemory {
    std::uint8_t baudCode = 0;
    std::array<Slot, 4> slots;  // index = command number - 1
    std::uint8_t oneKey = 0;
    bool operator==(const ControllerMemory&) const = default;
};

// Stores a setting frame (command 1 to 4, its number repeated at bytes 9 and
// 11) or an option frame. False, and nothing stored, for anything else.
bool storeBinaryFrame(ControllerMemory& memory, const Bytes& frame);
// Stores a text frame: baud code, number 1 to 4, n + 1, n data bytes, parity.
bool storeTextFrame(ControllerMemory& memory, const Bytes& frame);

// The 350-byte dump: baud code at 0; slot k at 1 + 70(k - 1) as number,
// length m + 1, data, parity; the one-key flag at 280; zeros elsewhere.
Bytes buildQueryReply(const ControllerMemory& memory);

enum class ReplyKind { QueryReply, TokenAnswer, Echo };
std::string_view replyKindName(ReplyKind kind);

struct Reply {
    ReplyKind kind = ReplyKind::Echo;
    Bytes bytes;
    bool operator==(const Reply&) const = default;
};

// Stores what the frame carries and gives the answer, if any: the dump for a
// query, the token for the token (binary type); text types echo every frame.
std::optional<Reply> handleFrame(ControllerType type, ControllerMemory& memory, const Frame& frame);

// Faults a test can ask for.
struct Faults {
    bool silent = false;                       // never answers
    std::optional<std::size_t> shortReply;     // the dump cut to this many bytes
    std::optional<std::size_t> wrongByteAt;    // the dump with this byte changed
    std::optional<std::uint8_t> wrongByteValue;  // to this (default: inverted)
    std::optional<std::size_t> splitTokenAt;   // token answer in two writes
    int splitDelayMs = 50;                     // between the two writes
    int tokenDelayMs = 0;                      // token answer late by this
    int replyDelayMs = 0;                      // dump and echoes late by this
    std::optional<int> closeAfterFrames;       // port closed after this many frames
};

struct TimedWrite {
    int delayMs = 0;  // from the frame's arrival
    Bytes bytes;
    ReplyKind kind = ReplyKind::Echo;
    bool operator==(const TimedWrite&) const = default;
};

// The writes that carry `reply`, with the faults applied.
std::vector<TimedWrite> planWrites(const Reply& reply, const Faults& faults);

std::string hexText(const Bytes& bytes);
Bytes bytesOf(std::string_view text);

// One log line (JSON, no newline): wall-clock and monotonic milliseconds
// (for "rx", when the frame's first byte arrived), direction ("rx", "tx",
// "info"), kind and bytes.
std::string logLine(double wallMs, double monoMs, std::string_view dir, std::string_view kind, const Bytes& bytes);

}  // namespace emu
