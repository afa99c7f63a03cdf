/*
 * Builds synthetic controller replies and checks how they are parsed and compared with the codes
 * that were sent. replyBytes lays a 350-byte answer out at fixed offsets: the baud byte, four
 * command slots each holding a number, a length and data, and the one-key flag. asReceived turns
 * it into the 700 uppercase hex characters the receive side stores. The tests then flip single
 * bytes, cut the text short or put bytes ahead of it. They expect readQueryReply, replyComplete
 * and checkQueryReply to report the first differing field, or TooShort below 700 characters.
 */
#include "writer/ReplyCheck.h"
#include "writer/WriterMessages.h"
#include "codedb/ProjectorRecord.h"

#include "WriterTestSupport.h"

#include <gtest/gtest.h>

using namespace writer;
using writertest::hexRun;

namespace {

// Where the controller puts things in its 350-byte answer.
constexpr int kReplyBytes = 350;
constexpr int kBaudByte = 0;
constexpr int kSlotByte[4] = {1, 71, 141, 211}; // number, length, data
constexpr int kOneKeyByte = 280;
// Every byte replyBytes does not write keeps this value, so BytesNotListedAreNotRead can tell
// whether the check looks at the gaps.
constexpr char kFiller = char(0x5A); // bytes not listed, never read

// Its commands land in the slots as the QueryReply test expects: C3D4E5 in slot 1 with length 4,
// A1B2 in slot 2 with length 3.
const codedb::ProjectorRecord kRecord{{}, "Test X1", "9600", QStringLiteral("偶"),
                                      "A1B2", "C3D4E5", "0102030405", "F0"};

// The reply a controller holding these codes sends back, as the receive
// handling stores it: uppercase digit pairs.
QByteArray replyBytes(const WriteCodes& codes, quint8 baudByte, bool oneKey)
{
    // Starts as all filler, so unwritten gaps and the tail past byte 280 stay at 0x5A.
    QByteArray reply(kReplyBytes, kFiller);
    reply[kBaudByte] = char(baudByte);
    const QString commands[4] = {codes.video, codes.vga, codes.powerOn, codes.powerOff};
    for (int i = 0; i < 4; ++i) {
        const QByteArray data = QByteArray::fromHex(commands[i].toLatin1());
        reply[kSlotByte[i]] = char(i + 1);
        // The length byte counts the data plus one: C3D4E5 is 3 bytes, stored as 4, and an empty
        // command is stored as 01.
        reply[kSlotByte[i] + 1] = char(data.size() + 1);
        // Overwrites in place, so the size stays 350. A 58-byte command in slot 4 ends at 211 + 2
        // + 58 = 271, short of the flag at 280.
        reply.replace(kSlotByte[i] + 2, data.size(), data);
    }
    reply[kOneKeyByte] = char(oneKey ? 1 : 0);
    return reply;
}

QString asReceived(const QByteArray& bytes)
{
    // Each byte becomes two uppercase hex digits, so 350 bytes give 700 characters.
    return QString::fromLatin1(bytes.toHex().toUpper());
}

// 0xF4 is the baud byte that verifies against the 9600 rate of kRecord.
QString replyFor(const WriteCodes& codes, quint8 baudByte = 0xF4, bool oneKey = false)
{
    return asReceived(replyBytes(codes, baudByte, oneKey));
}

const ReplyCheckResult kVerified{ReplyOutcome::Verified, ReplyField::None};

ReplyCheckResult mismatchAt(ReplyField f)
{
    return {ReplyOutcome::Mismatch, f};
}

} // namespace

TEST(QueryReply, ReadsEveryFieldAtItsOffset)
{
    const WriteCodes codes = writeCodesFromRecord(kRecord);
    const QString received = replyFor(codes, 0xF4, true);
    // 350 bytes times two hex digits each.
    ASSERT_EQ(received.size(), 700);
    ASSERT_TRUE(replyComplete(received));

    const QueryReply reply = readQueryReply(received);
    EXPECT_EQ(reply.baudCode, "F4");
    const struct { const char* number; int length; const char* data; } expected[4] = {
        {"01", 4, "C3D4E5"}, {"02", 3, "A1B2"}, {"03", 6, "0102030405"}, {"04", 2, "F0"}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(reply.commands[i].number, expected[i].number) << i;
        EXPECT_EQ(reply.commands[i].length, expected[i].length) << i;
        EXPECT_EQ(reply.commands[i].data, expected[i].data) << i;
    }
    EXPECT_EQ(reply.oneKeyFlag, 1);
}

TEST(QueryReply, ShortOrEmptyTextReadsWithoutFailing)
{
    // 562 characters would reach the end of the one-key flag at byte 280. Every cut here is
    // shorter than 700, so none is complete, and the partial fields must still parse.
    for (qsizetype cut : {0, 1, 2, 5, 141, 143, 300, 561, 699}) {
        const QString received = replyFor(writeCodesFromRecord(kRecord)).left(cut);
        const QueryReply reply = readQueryReply(received);
        EXPECT_LE(reply.baudCode.size(), 2);
        EXPECT_FALSE(replyComplete(received)) << cut;
    }
    // An empty text yields empty fields instead of failing.
    EXPECT_EQ(readQueryReply(u"").commands[3].data, "");
}

TEST(ReplyCheck, WrittenCodesVerify)
{
    const WriteCodes codes = writeCodesFromRecord(kRecord);
    EXPECT_EQ(checkQueryReply(replyFor(codes, 0xF4, false), codes, false), kVerified);
    EXPECT_EQ(checkQueryReply(replyFor(codes, 0xF4, true), codes, true), kVerified);

    // Every rate, and the longest command a setting frame carries in every slot.
    const struct { const char* baud; quint8 code; } rates[] = {
        {"2400", 0xCF}, {"4800", 0xE8}, {"19200", 0xFA}, {"38400", 0xFD}, {"57600", 0xD0}, {"115200", 0xFF}};
    for (const auto& r : rates) {
        const WriteCodes longest{r.baud, QStringLiteral("无"), hexRun(58, 1), hexRun(58, 2), hexRun(58, 3),
                                 hexRun(58, 4)};
        // Each rate is paired with the byte the controller stores for it. A wrong pairing fails on
        // the baud field.
        EXPECT_EQ(checkQueryReply(replyFor(longest, r.code), longest, false), kVerified) << r.baud;
    }
    // Empty commands are stored with length 01 and no data.
    const WriteCodes empty{"9600", QStringLiteral("无"), "", "", "", ""};
    EXPECT_EQ(checkQueryReply(replyFor(empty), empty, false), kVerified);
}

TEST(ReplyCheck, LowercaseCommandsVerifyAgainstTheUppercaseReply)
{
    // As the ASCII conversion writes them.
    const WriteCodes lower{"9600", QStringLiteral("奇"), "6162ab", "0d0a", "ff", "cafe"};
    const QString received = replyFor(lower);
    // The reply is uppercase while the sent codes are lowercase, so the comparison must ignore
    // case.
    ASSERT_EQ(received, received.toUpper());
    EXPECT_EQ(checkQueryReply(received, lower, false), kVerified);
    // A lowercase reply too.
    EXPECT_EQ(checkQueryReply(received.toLower(), lower, false), kVerified);
}

TEST(ReplyCheck, AWrongByteInEachComparedField)
{
    const WriteCodes codes = writeCodesFromRecord(kRecord);
    const QByteArray good = replyBytes(codes, 0xF4, true);
    // Length cases move the stored length away from the real one. VIDEO holds 3 bytes, so 4 is
    // right and both 5 and 3 must fail.
    const struct { const char* what; int offset; int value; ReplyField field; } cases[] = {
        {"baud code", kBaudByte, 0xF5, ReplyField::BaudCode},
        {"baud code of 2400", kBaudByte, 0xCF, ReplyField::BaudCode},
        {"VIDEO number", kSlotByte[0], 0x02, ReplyField::Video},
        {"VIDEO length longer", kSlotByte[0] + 1, 5, ReplyField::Video},
        {"VIDEO length shorter", kSlotByte[0] + 1, 3, ReplyField::Video},
        {"VIDEO first data byte", kSlotByte[0] + 2, 0xC4, ReplyField::Video},
        {"VIDEO last data byte", kSlotByte[0] + 4, 0xE4, ReplyField::Video},
        {"VGA number", kSlotByte[1], 0x00, ReplyField::Vga},
        {"VGA length", kSlotByte[1] + 1, 2, ReplyField::Vga},
        {"VGA data", kSlotByte[1] + 3, 0xB3, ReplyField::Vga},
        {"POWER ON number", kSlotByte[2], 0x04, ReplyField::PowerOn},
        {"POWER ON length", kSlotByte[2] + 1, 0, ReplyField::PowerOn},
        {"POWER ON data", kSlotByte[2] + 6, 0x06, ReplyField::PowerOn},
        {"POWER OFF number", kSlotByte[3], 0x03, ReplyField::PowerOff},
        {"POWER OFF length", kSlotByte[3] + 1, 0xFF, ReplyField::PowerOff},
        {"POWER OFF data", kSlotByte[3] + 2, 0x0F, ReplyField::PowerOff},
        {"one-key flag cleared", kOneKeyByte, 0x00, ReplyField::OneKey},
        {"one-key flag other value", kOneKeyByte, 0x11, ReplyField::OneKey},
    };
    ASSERT_EQ(checkQueryReply(asReceived(good), codes, true), kVerified);
    for (const auto& c : cases) {
        QByteArray bad = good;
        // One byte changes per case, starting from a copy of the good reply, so each case fails on
        // its own field alone.
        bad[c.offset] = char(c.value);
        EXPECT_EQ(checkQueryReply(asReceived(bad), codes, true), mismatchAt(c.field)) << c.what;
    }
}

TEST(ReplyCheck, FirstDifferenceIsTheOneReported)
{
    const WriteCodes codes = writeCodesFromRecord(kRecord);
    QByteArray bad = replyBytes(codes, 0xF4, false);
    // POWER ON and the flag both differ. The flag is checked later, so POWER ON is reported.
    bad[kSlotByte[2] + 2] = 0x77; // POWER ON
    bad[kOneKeyByte] = 0x01;
    EXPECT_EQ(checkQueryReply(asReceived(bad), codes, false), mismatchAt(ReplyField::PowerOn));
    // Now VGA differs too, and it comes before POWER ON in the checking order.
    bad[kSlotByte[1] + 2] = 0x77; // VGA, earlier
    EXPECT_EQ(checkQueryReply(asReceived(bad), codes, false), mismatchAt(ReplyField::Vga));
    // The baud byte is compared first of all.
    bad[kBaudByte] = 0x00;
    EXPECT_EQ(checkQueryReply(asReceived(bad), codes, false), mismatchAt(ReplyField::BaudCode));
}

// Verification compares the reply with the codes and one-key flag passed in, not with the fields
// of any record.
TEST(ReplyCheck, WhatWasSentDecides)
{
    const WriteCodes codes = writeCodesFromRecord(kRecord);
    const QString received = replyFor(codes, 0xF4, false);

    // The one-key option as it stands at verification time.
    EXPECT_EQ(checkQueryReply(received, codes, true), mismatchAt(ReplyField::OneKey));

    // The reply holds kRecord's codes, so each case sends something that differs in exactly one
    // field.
    const struct { const char* what; WriteCodes sent; ReplyField field; } cases[] = {
        {"rate outside the table never matches", {"1200", "", "C3D4E5", "A1B2", "0102030405", "F0"},
         ReplyField::BaudCode},
        {"other rate", {"4800", "", "C3D4E5", "A1B2", "0102030405", "F0"}, ReplyField::BaudCode},
        {"VIDEO and VGA swapped", {"9600", "", "A1B2", "C3D4E5", "0102030405", "F0"}, ReplyField::Video},
        {"POWER ON a prefix of the stored one", {"9600", "", "C3D4E5", "A1B2", "01020304", "F0"},
         ReplyField::PowerOn},
        {"POWER OFF longer than stored", {"9600", "", "C3D4E5", "A1B2", "0102030405", "F05A"}, ReplyField::PowerOff},
        {"POWER OFF empty", {"9600", "", "C3D4E5", "A1B2", "0102030405", ""}, ReplyField::PowerOff},
    };
    for (const auto& c : cases)
        EXPECT_EQ(checkQueryReply(received, c.sent, false), mismatchAt(c.field)) << c.what;
}

TEST(ReplyCheck, BytesNotListedAreNotRead)
{
    const WriteCodes codes = writeCodesFromRecord(kRecord);
    const QByteArray good = replyBytes(codes, 0xF4, true);
    // Behind each slot's data, the gaps, and everything past the flag.
    for (int offset : {kSlotByte[0] + 5, 70, kSlotByte[1] + 4, kSlotByte[2] + 7, kSlotByte[3] + 3, 279, 281, 349}) {
        QByteArray other = good;
        other[offset] = char(0xA5);
        EXPECT_EQ(checkQueryReply(asReceived(other), codes, true), kVerified) << offset;
    }
    // More than the 350 bytes is still a reply.
    EXPECT_EQ(checkQueryReply(asReceived(good + QByteArray(10, 'X')), codes, true), kVerified);
}

TEST(ReplyCheck, TooShortUntil700Characters)
{
    const WriteCodes codes = writeCodesFromRecord(kRecord);
    const QString received = replyFor(codes);
    const ReplyCheckResult tooShort{ReplyOutcome::TooShort, ReplyField::None};
    EXPECT_EQ(checkQueryReply(u"", codes, false), tooShort);
    EXPECT_EQ(checkQueryReply(received.left(2), codes, false), tooShort);
    // 562 characters hold every compared field, yet the result is still TooShort. Completeness
    // depends only on reaching 700 characters.
    EXPECT_EQ(checkQueryReply(received.left(562), codes, false), tooShort); // every compared field present
    EXPECT_EQ(checkQueryReply(received.left(699), codes, false), tooShort);
    EXPECT_EQ(checkQueryReply(received.left(700), codes, false), kVerified);
}

TEST(ReplyCheck, BytesAheadOfTheReplyShiftItAndFail)
{
    // An earlier cable-check answer still at the head of what was received.
    const WriteCodes codes = writeCodesFromRecord(kRecord);
    // The 8 bytes become 16 characters ahead of the reply, so every field is read 8 bytes too
    // early. The text is long enough, so the outcome is Mismatch rather than TooShort.
    const QString received = asReceived(QByteArrayLiteral("MZNZFRVI")) + replyFor(codes);
    EXPECT_EQ(checkQueryReply(received, codes, false).outcome, ReplyOutcome::Mismatch);
}

TEST(ReplyCheck, OutcomeMessages)
{
    EXPECT_EQ(outcomeMessage(ReplyOutcome::Verified), QStringLiteral("通过自动验证，投影机码已成功写入！"));
    EXPECT_EQ(outcomeMessage(ReplyOutcome::Mismatch),
              QStringLiteral("由于网络原因，发送错误，请等待几分钟之后，重新写码！"));
    EXPECT_EQ(outcomeMessage(ReplyOutcome::TooShort),
              QStringLiteral("由于网络原因，发送错误，请先检查串口线是否连接正确再等待几分钟之后，重新写码！"));
}
