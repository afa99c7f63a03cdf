// The emulator's frame handling, fed bytes directly.
#include <gtest/gtest.h>

#include "ControllerProtocol.h"

using namespace emu;

namespace {

// Reads two hex digits per byte, so "AA55" gives {0xAA, 0x55}; a lone trailing digit is dropped
// because the loop needs both characters of a pair.
Bytes hex(std::string_view text) {
    Bytes out;
    for (std::size_t i = 0; i + 1 < text.size(); i += 2)
        out.push_back(static_cast<std::uint8_t>(std::stoi(std::string(text.substr(i, 2)), nullptr, 16)));
    return out;
}

// Takes the left side by value and appends to that copy, so chained sums like a + b + c leave
// their operands unchanged.
Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Lays out the header, then the slot number k twice, the baud code, k again, a length byte
// counting the data plus the parity byte, the data, and the parity. The size assertions below
// imply an 8-byte header: two data bytes give 8 + 5 + 2 + 1 = 16 bytes, and 58 give 72.
Bytes settingFrame(int k, const Bytes& data, std::uint8_t baud = 0xF4, std::uint8_t parity = 0) {
    Bytes f = bytesOf(kSettingHeader);
    f.insert(f.end(), {std::uint8_t(k), std::uint8_t(k), baud, std::uint8_t(k), std::uint8_t(data.size() + 1)});
    return f + data + Bytes{parity};
}

// Sets slot 5 to 1; the query reply carries this at byte 280, and {5, 5, 0} clears it again.
const Bytes kOptionOn = bytesOf(kSettingHeader) + Bytes{5, 5, 1};

// Bytes that start no frame may come out in pieces when they trickle in.
std::vector<Frame> mergeUnknown(std::vector<Frame> frames) {
    std::vector<Frame> out;
    for (Frame& f : frames) {
        // Only neighbours are joined, so Unknown runs separated by a real frame stay apart, as the
        // expected list needs.
        if (f.kind == FrameKind::Unknown && !out.empty() && out.back().kind == FrameKind::Unknown)
            out.back().bytes = out.back().bytes + f.bytes;
        else
            out.push_back(std::move(f));
    }
    return out;
}

}  // namespace

namespace emu {
// Sits in namespace emu so GoogleTest finds it by argument-dependent lookup and prints a failing
// frame as its kind and hex instead of raw bytes.
void PrintTo(const Frame& f, std::ostream* os) {
    *os << frameKindName(f.kind) << ':' << hexText(f.bytes);
}
}  // namespace emu

TEST(ControllerProtocol, SplitsTheBinaryStreamHoweverItArrives) {
    const Bytes garbage{0x00, 'T', 'A', 0xFF};
    const std::vector<Frame> expected{
        {FrameKind::Setting, settingFrame(1, hex("AA55"))},
        {FrameKind::Unknown, garbage},
        {FrameKind::Setting, settingFrame(2, {})},  // empty command: 14 bytes
        {FrameKind::Option, kOptionOn},
        {FrameKind::CableToken, bytesOf(kCableToken)},
        {FrameKind::Setting, settingFrame(4, Bytes(58, 'T'))},  // data that looks like a header
        {FrameKind::Query, bytesOf(kQueryFrame)},
    };
    Bytes stream;
    for (const Frame& f : expected)
        stream = stream + f.bytes;
    ASSERT_EQ(expected[0].bytes.size(), 16u);
    ASSERT_EQ(expected[5].bytes.size(), 72u);

    // Feeding the whole stream at once, then 1, 3 and 7 bytes at a time, cuts frames at different
    // offsets; pending keeps the unfinished tail between calls and must be empty once the stream
    // ends.
    for (std::size_t chunk : {stream.size(), std::size_t(1), std::size_t(3), std::size_t(7)}) {
        Bytes pending;
        std::vector<Frame> got;
        for (std::size_t i = 0; i < stream.size(); i += chunk) {
            // std::min stops the last chunk at the end of the stream when chunk does not divide
            // its length.
            pending.insert(pending.end(), stream.begin() + i, stream.begin() + std::min(stream.size(), i + chunk));
            for (Frame& f : takeBinaryFrames(pending))
                got.push_back(std::move(f));
        }
        EXPECT_EQ(mergeUnknown(got), expected) << "chunk " << chunk;
        EXPECT_TRUE(pending.empty());
    }

    // A frame still arriving stays pending.
    Bytes partial = bytesOf("TAVRO");
    EXPECT_TRUE(takeBinaryFrames(partial).empty());
    EXPECT_EQ(partial, bytesOf("TAVRO"));
    // Without its parity byte the frame is one byte short of what its length byte promises, so
    // nothing is taken.
    partial = settingFrame(3, hex("0102030405"));
    partial.pop_back();
    EXPECT_TRUE(takeBinaryFrames(partial).empty());
}

TEST(ControllerProtocol, QueryReplyHoldsWhatTheFramesStored) {
    ControllerMemory memory;
    // Even empty memory answers with a reply of full size.
    ASSERT_EQ(buildQueryReply(memory).size(), kReplySize);
    const Bytes video = hex("AA55");
    const Bytes longest(58, 0x5A);
    ASSERT_TRUE(storeBinaryFrame(memory, settingFrame(1, video, 0xCF, 0x02)));
    ASSERT_TRUE(storeBinaryFrame(memory, settingFrame(2, {}, 0xCF)));
    ASSERT_TRUE(storeBinaryFrame(memory, settingFrame(3, hex("0D0A"), 0xCF, 0x01)));
    ASSERT_TRUE(storeBinaryFrame(memory, settingFrame(4, longest, 0xFA)));
    ASSERT_TRUE(storeBinaryFrame(memory, kOptionOn));

    // Refused: numbers that disagree, a length that does not match, no header.
    Bytes mismatched = settingFrame(2, hex("FFFF"));
    // Byte 11 is the third copy of the slot number (8-byte header, then k, k, baud, k), and byte
    // 12 is the length byte.
    mismatched[11] = 3;
    Bytes badLength = settingFrame(2, hex("FFFF"));
    badLength[12] = 9;
    for (const Bytes& bad : {mismatched, badLength, hex("F40103AA5500"), bytesOf(kQueryFrame)})
        EXPECT_FALSE(storeBinaryFrame(memory, bad));

    const Bytes reply = buildQueryReply(memory);
    ASSERT_EQ(reply.size(), 350u);
    EXPECT_EQ(reply[0], 0xFA);  // the last frame's baud code
    // Slot n's record starts at 1 + 70 × (n − 1) and holds number, length, data and parity, so
    // slot 1 reads 01 03 AA 55 02 and slot 2, which has no data, reads 02 01 00.
    EXPECT_EQ(Bytes(reply.begin() + 1, reply.begin() + 6), hex("0103AA5502"));
    EXPECT_EQ(Bytes(reply.begin() + 71, reply.begin() + 74), hex("020100"));
    EXPECT_EQ(Bytes(reply.begin() + 141, reply.begin() + 146), hex("03030D0A01"));
    EXPECT_EQ(reply[211], 4);
    EXPECT_EQ(reply[212], 59);
    // The 58 data bytes end at index 270, short of the option byte at 280.
    EXPECT_EQ(Bytes(reply.begin() + 213, reply.begin() + 271), longest);
    EXPECT_EQ(reply[280], 1);  // not overwritten by slot 4
    EXPECT_EQ(reply[349], 0);

    ASSERT_TRUE(storeBinaryFrame(memory, bytesOf(kSettingHeader) + Bytes{5, 5, 0}));
    EXPECT_EQ(buildQueryReply(memory)[280], 0);
}

TEST(ControllerProtocol, EachTypeAnswersItsOwnWay) {
    const Frame query{FrameKind::Query, bytesOf(kQueryFrame)};
    const Frame token{FrameKind::CableToken, bytesOf(kCableToken)};
    const Frame setting{FrameKind::Setting, settingFrame(1, hex("AA55"))};

    ControllerMemory memory;
    // This type stores a setting without replying, answers a query with the memory dump and a
    // token with the token itself, and ignores text bursts.
    EXPECT_EQ(handleFrame(ControllerType::L200_2010, memory, setting), std::nullopt);
    EXPECT_EQ(memory.slots[0].data, hex("AA55"));
    const auto dump = handleFrame(ControllerType::L200_2010, memory, query);
    ASSERT_TRUE(dump);
    EXPECT_EQ(dump->kind, ReplyKind::QueryReply);
    EXPECT_EQ(dump->bytes, buildQueryReply(memory));
    EXPECT_EQ(handleFrame(ControllerType::L200_2010, memory, token), (Reply{ReplyKind::TokenAnswer, bytesOf(kCableToken)}));
    EXPECT_EQ(handleFrame(ControllerType::L200_2010, memory, textBurst(hex("F40103AA5500"))), std::nullopt);

    // Text types store the frame and echo it; a token is echoed too.
    for (ControllerType type : {ControllerType::L200_09, ControllerType::L600}) {
        ControllerMemory text;
        // Baud F4, slot 2 (stored in slots[1], since slot numbers count from 1), length 3, data
        // AA55, parity 2. The next burst has no byte after its data, so its parity stays 0, and
        // its baud CF is the last one stored.
        const Frame withParity = textBurst(hex("F40203AA5502"));
        const Frame noParity = textBurst(hex("CF0403BEEF"));  // a parity without code
        EXPECT_EQ(withParity.kind, FrameKind::Text);
        for (const Frame& f : {withParity, noParity, textBurst(bytesOf(kCableToken))})
            EXPECT_EQ(handleFrame(type, text, f), (Reply{ReplyKind::Echo, f.bytes}));
        EXPECT_EQ(text.slots[1], (Slot{hex("AA55"), 2}));
        EXPECT_EQ(text.slots[3], (Slot{hex("BEEF"), 0}));
        EXPECT_EQ(text.baudCode, 0xCF);
    }
    // A token sent as a text burst is still recognized as a token.
    EXPECT_EQ(textBurst(bytesOf(kCableToken)).kind, FrameKind::CableToken);
}

TEST(ControllerProtocol, FaultsShapeTheWrites) {
    const Reply dump{ReplyKind::QueryReply, buildQueryReply(ControllerMemory{})};
    const Reply token{ReplyKind::TokenAnswer, bytesOf(kCableToken)};

    Faults silent;
    silent.silent = true;
    // Silence drops every write, whatever the reply kind.
    EXPECT_TRUE(planWrites(dump, silent).empty());
    EXPECT_TRUE(planWrites(token, silent).empty());

    Faults shortAndWrong;
    shortAndWrong.shortReply = 300;
    shortAndWrong.wrongByteAt = 280;
    shortAndWrong.replyDelayMs = 2500;
    auto writes = planWrites(dump, shortAndWrong);
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0].delayMs, 2500);
    ASSERT_EQ(writes[0].bytes.size(), 300u);
    // Byte 280 of an empty memory's reply is 0, so inverting it gives 0xFF; the 280 bytes before
    // it pass through unchanged.
    EXPECT_EQ(writes[0].bytes[280], 0xFF);  // inverted
    EXPECT_EQ(Bytes(writes[0].bytes.begin(), writes[0].bytes.begin() + 280),
              Bytes(dump.bytes.begin(), dump.bytes.begin() + 280));

    Faults wrongTo;
    wrongTo.wrongByteAt = 0;
    wrongTo.wrongByteValue = 0xE8;
    EXPECT_EQ(planWrites(dump, wrongTo)[0].bytes[0], 0xE8);
    wrongTo.wrongByteAt = 400;  // past the end: the reply is unchanged
    EXPECT_EQ(planWrites(dump, wrongTo)[0].bytes, dump.bytes);

    Faults split;
    split.splitTokenAt = 5;
    split.splitDelayMs = 40;
    split.tokenDelayMs = 1200;
    // The token goes out as its first 5 bytes after 1200 ms and the rest after 1200 + 40 = 1240
    // ms.
    EXPECT_EQ(planWrites(token, split),
              (std::vector<TimedWrite>{{1200, bytesOf("MZNZF"), ReplyKind::TokenAnswer},
                                       {1240, bytesOf("RVI"), ReplyKind::TokenAnswer}}));
    // The token's faults leave the dump alone, and the reverse.
    EXPECT_EQ(planWrites(dump, split), (std::vector<TimedWrite>{{0, dump.bytes, ReplyKind::QueryReply}}));
    EXPECT_EQ(planWrites(token, shortAndWrong), (std::vector<TimedWrite>{{0, token.bytes, ReplyKind::TokenAnswer}}));
}

TEST(ControllerProtocol, NamesAndLogLines) {
    EXPECT_EQ(controllerTypeFromName("L200(2010版)"), ControllerType::L200_2010);
    EXPECT_EQ(controllerTypeFromName("L200-09"), ControllerType::L200_09);
    EXPECT_EQ(controllerTypeFromName("L600"), ControllerType::L600);
    // A bare "L200" matches no type, so only the full names are accepted.
    EXPECT_EQ(controllerTypeFromName("L200"), std::nullopt);
    for (ControllerType t : {ControllerType::L200_2010, ControllerType::L200_09, ControllerType::L600})
        EXPECT_EQ(controllerTypeFromName(controllerTypeName(t)), t);

    // Wall time is rounded to three decimals (…123.4567 becomes …123.457), mono is padded to three
    // decimals, and len counts the bytes that hex spells in uppercase.
    EXPECT_EQ(logLine(1700000000123.4567, 42.5, "rx", "token", bytesOf("MZ\x0A")),
              R"({"t":1700000000123.457,"mono":42.500,"dir":"rx","kind":"token","len":3,"hex":"4D5A0A"})");
}
