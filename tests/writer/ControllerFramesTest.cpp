/*
 * Tests the functions that turn a projector record's rate, parity and four hex command strings
 * into what the controller is sent: binary setting frames behind an eight-byte prefix, hex text
 * frames, the option, query and cable frames, and the refusal messages given before anything goes
 * out. The hex helpers under them are checked against C-style parsing edge cases.
 * writeCodesFromRecord maps record fields to commands, and kCommandOrder fixes the sending order
 * VIDEO, VGA, POWER ON, POWER OFF, numbered 1 to 4. Most tables pair a binary case with a text
 * case, because the two framings differ only in layout and length limit.
 */
#include "writer/ControllerFrames.h"
#include "writer/WriterMessages.h"
#include "codedb/ProjectorRecord.h"

#include "WriterTestSupport.h"

#include <gtest/gtest.h>

using namespace writer;
using writertest::bytes;
using writertest::hexRun;

namespace {

// Eight ASCII bytes that begin every setting and option frame; the query frame and cable token are
// other eight-byte strings without it.
const QByteArray kSetting = QByteArrayLiteral("TAVROKSZ");

// Arguments run baud, parity, VIDEO, then VGA, POWER ON and POWER OFF, with one-byte defaults so a
// case sets only the fields it tests.
WriteCodes codes(const QString& baud, const QString& parity, const QString& video, const QString& vga = "01",
                 const QString& on = "02", const QString& off = "03")
{
    return {baud, parity, video, vga, on, off};
}

// The documented example record: 9600, no parity, VIDEO AA55.
WriteCodes example(const QString& parity = QStringLiteral("无"))
{
    return codes("9600", parity, "AA55");
}

} // namespace

// ---- Codes ---------------------------------------------------------------

TEST(Codes, BaudCodeTable)
{
    // Each rate maps to one byte and its two-digit uppercase text. baudCode skips leading blanks
    // and a plus sign and ignores trailing letters, though writeRefusal still refuses " 9600" and
    // "9600bps"; zero, negative, unlisted and overflowing values give no code.
    struct Case { const char* baud; int code; const char* text; };
    const Case cases[] = {
        {"2400", 0xCF, "CF"}, // not D0: that one is 57600's
        {"4800", 0xE8, "E8"},   {"9600", 0xF4, "F4"},     {"19200", 0xFA, "FA"},
        {"38400", 0xFD, "FD"},  {"57600", 0xD0, "D0"},    {"115200", 0xFF, "FF"},
        // Read as a decimal integer, the C way.
        {" 9600", 0xF4, "F4"},  {"9600bps", 0xF4, "F4"},  {"+4800", 0xE8, "E8"},
    };
    for (const Case& c : cases) {
        const auto code = baudCode(QString::fromLatin1(c.baud));
        ASSERT_TRUE(code) << c.baud;
        EXPECT_EQ(code->byte, c.code) << c.baud;
        EXPECT_EQ(code->text, QString::fromLatin1(c.text)) << c.baud;
    }
    for (const char* none : {"", "1200", "0", "-9600", "96000", "abc", "99999999999999999999"})
        EXPECT_FALSE(baudCode(QString::fromLatin1(none))) << none;
}

TEST(Codes, ParityCodeTable)
{
    // Only the three exact strings are known; anything else, a trailing blank included, gives byte
    // 0 with empty text, so the byte alone cannot tell an unknown parity from 无.
    EXPECT_EQ(parityCode(u"无"), (Code{0x00, "00"}));
    EXPECT_EQ(parityCode(u"偶"), (Code{0x02, "02"}));
    EXPECT_EQ(parityCode(u"奇"), (Code{0x01, "01"}));
    for (const char16_t* other : {u"", u"N", u"none", u"无 ", u"奇偶"})
        EXPECT_EQ(parityCode(other), (Code{0x00, QString()})) << QString::fromUtf16(other).toStdString();
}

// ---- Hex helpers ---------------------------------------------------------

TEST(HexHelpers, HexDigitValue)
{
    // Both cases of each digit give 0..15; the ASCII neighbours of the digit ranges, NUL, a CJK
    // character and full-width Ａ all give kNotHexDigit.
    const QString digits = QStringLiteral("0123456789ABCDEF");
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(hexDigitValue(digits[i]), i);
        EXPECT_EQ(hexDigitValue(digits[i].toLower()), i);
    }
    for (char16_t c : {u'G', u'g', u' ', u'/', u':', u'@', u'`', u'x', u'\0', u'中', u'Ａ'})
        EXPECT_EQ(hexDigitValue(QChar(c)), kNotHexDigit) << int(c);
}

TEST(HexHelpers, HexPairToInt)
{
    // Parses at most two characters in base 16: leading whitespace and a sign are skipped and
    // reading stops at a non-digit; only the low byte is compared, so "-1" counts as 0xFF.
    struct Case { const char* pair; int lowByte; };
    const Case cases[] = {
        {"AA", 0xAA}, {"aa", 0xAA}, {"00", 0x00}, {"FF", 0xFF}, {"0A", 0x0A}, {"7f", 0x7F},
        {"5G", 0x05}, // reading stops at the first non-digit
        {"G5", 0x00}, // no leading digit
        {" 5", 0x05}, {"\t5", 0x05}, {"+5", 0x05},
        {"-1", 0xFF}, // a sign is accepted and wraps
        {"0x", 0x00}, {"", 0x00}, {"5", 0x05},
        {"ABC", 0xAB}, // a pair: the third character is not read
    };
    for (const Case& c : cases)
        EXPECT_EQ(hexPairToInt(QString::fromLatin1(c.pair)) & 0xFF, c.lowByte) << '"' << c.pair << '"';
}

TEST(HexHelpers, HexTextToBytes)
{
    // Text is read in pairs with blanks allowed between pairs, not inside them; a lone trailing
    // digit is dropped and the first pair holding a non-digit ends the result, e.g. "AAG1" gives
    // AA.
    struct Case { const char* text; QByteArray expected; };
    const Case cases[] = {
        {"AA 55", bytes({0xAA, 0x55})},
        {"A", {}},                      // a lone digit is dropped
        {"AAG1", bytes({0xAA})},        // stops at the first pair with a non-digit
        {"G1AA", {}},
        {"", {}},
        {"aa55", bytes({0xAA, 0x55})},
        {"  AA  55  ", bytes({0xAA, 0x55})},
        {"AA55F", bytes({0xAA, 0x55})},
        {"A 5", {}},                    // a blank inside a pair is not a digit
        {"F40103AA5500", bytes({0xF4, 0x01, 0x03, 0xAA, 0x55, 0x00})},
    };
    for (const Case& c : cases)
        EXPECT_EQ(hexTextToBytes(QString::fromLatin1(c.text)), c.expected) << '"' << c.text << '"';
    // A non-Latin-1 character also ends the result, keeping the bytes before it.
    EXPECT_EQ(hexTextToBytes(u"AA中55"), bytes({0xAA}));
}

TEST(HexHelpers, ByteToHexIsTwoUppercaseDigitsAndRoundTrips)
{
    EXPECT_EQ(byteToHex(0x0A), "0A");
    EXPECT_EQ(byteToHex(0xF4), "F4");
    EXPECT_EQ(byteToHex(0x00), "00");
    EXPECT_EQ(byteToHex(0xFF), "FF");
    // All 256 values give two uppercase digits that parse back to the same byte through both
    // hexTextToBytes and hexPairToInt.
    for (int b = 0; b < 256; ++b) {
        const QString text = byteToHex(quint8(b));
        ASSERT_EQ(text, text.toUpper());
        ASSERT_EQ(hexTextToBytes(text), bytes({b})) << b;
        ASSERT_EQ(hexPairToInt(text), b) << b;
    }
}

TEST(HexHelpers, SubText)
{
    // Takes count characters from start, clamped to the text: a start past the end or a count of
    // zero or less gives "", and a negative start reads from 0.
    struct Case { const char* text; qsizetype start; qsizetype count; const char* expected; };
    const Case cases[] = {
        {"F40103", 0, 2, "F4"}, {"F40103", 2, 2, "01"}, {"F40103", 4, 10, "03"}, // short input stops early
        {"F40103", 6, 2, ""},   {"F40103", 100, 2, ""}, {"F40103", 2, 0, ""},
        {"F40103", 2, -2, ""},  {"", 0, 2, ""},         {"F40103", -1, 2, "F4"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(subText(QString::fromLatin1(c.text), c.start, c.count), QString::fromLatin1(c.expected))
            << c.text << " " << c.start << " " << c.count;
}

// ---- Binary frames -------------------------------------------------------

TEST(SettingFrame, DocumentedExampleByteByByte)
{
    // VIDEO is command 1: prefix, number 01 twice, rate F4, number again, length 03 for two data
    // bytes plus parity, AA 55, parity 00, so 8 + 8 = 16 bytes.
    const auto frame = settingFrame(example(), CommandNumber::Video);
    ASSERT_TRUE(frame);
    EXPECT_EQ(*frame, kSetting + bytes({0x01, 0x01, 0xF4, 0x01, 0x03, 0xAA, 0x55, 0x00}));
    EXPECT_EQ(frame->size(), 16);
}

TEST(SettingFrame, ParityAndBaudBytes)
{
    struct Case { const char* baud; const char16_t* parity; int baudByte; int parityByte; };
    const Case cases[] = {
        {"9600", u"无", 0xF4, 0x00}, {"9600", u"偶", 0xF4, 0x02}, {"9600", u"奇", 0xF4, 0x01},
        {"2400", u"无", 0xCF, 0x00}, {"57600", u"偶", 0xD0, 0x02}, {"115200", u"奇", 0xFF, 0x01},
    };
    for (const Case& c : cases) {
        // Only the rate byte at index 10 and the final parity byte change between cases.
        const auto frame = settingFrame(codes(c.baud, QString::fromUtf16(c.parity), "AA55"), CommandNumber::Video);
        ASSERT_TRUE(frame) << c.baud;
        EXPECT_EQ(*frame, kSetting + bytes({0x01, 0x01, c.baudByte, 0x01, 0x03, 0xAA, 0x55, c.parityByte})) << c.baud;
    }
}

TEST(SettingFrame, FourFramesInCommandOrderEachWithItsNumberAndCommand)
{
    // Record fields run vga, video, power on, power off, so VIDEO's frame carries AA and VGA's BB;
    // 0xFA is 19200, the last byte 02 is even parity, and lengths are data + 1: 02, 02, 03, 04.
    const auto record = codedb::ProjectorRecord{{}, "X", "19200", QStringLiteral("偶"), "BB", "AA", "CCDD", "EEFF01"};
    const auto frames = settingFrames(writeCodesFromRecord(record));
    ASSERT_TRUE(frames);
    EXPECT_EQ((*frames)[0], kSetting + bytes({1, 1, 0xFA, 1, 0x02, 0xAA, 0x02}));             // VIDEO
    EXPECT_EQ((*frames)[1], kSetting + bytes({2, 2, 0xFA, 2, 0x02, 0xBB, 0x02}));             // VGA
    EXPECT_EQ((*frames)[2], kSetting + bytes({3, 3, 0xFA, 3, 0x03, 0xCC, 0xDD, 0x02}));       // POWER ON
    EXPECT_EQ((*frames)[3], kSetting + bytes({4, 4, 0xFA, 4, 0x04, 0xEE, 0xFF, 0x01, 0x02})); // POWER OFF
    // Indexing with int(k) - 1 relies on command numbers 1..4 matching the array's order.
    for (CommandNumber k : kCommandOrder)
        EXPECT_EQ(settingFrame(writeCodesFromRecord(record), k), (*frames)[int(k) - 1]);
}

TEST(SettingFrame, EmptyCommandLowercaseAndLongest)
{
    // An empty command still gets a frame, with length 01 and no data before the parity.
    EXPECT_EQ(settingFrame(codes("9600", QStringLiteral("偶"), ""), CommandNumber::Video),
              kSetting + bytes({0x01, 0x01, 0xF4, 0x01, 0x01, 0x02}));
    EXPECT_EQ(settingFrame(codes("9600", QStringLiteral("无"), "aa55"), CommandNumber::Video),
              settingFrame(example(), CommandNumber::Video));

    // 58 bytes is the longest binary command: 8 prefix + 5 header + 58 data + 1 parity = 72 bytes
    // with length byte 59; one byte more gives no frame.
    const QString longest = hexRun(58, 0x80);
    const auto frame = settingFrame(codes("9600", QStringLiteral("奇"), longest), CommandNumber::Video);
    ASSERT_TRUE(frame);
    ASSERT_EQ(frame->size(), 72);
    EXPECT_EQ(frame->left(13), kSetting + bytes({0x01, 0x01, 0xF4, 0x01, 59}));
    EXPECT_EQ(frame->mid(13, 58), QByteArray::fromHex(longest.toLatin1()));
    EXPECT_EQ(frame->back(), char(0x01));

    EXPECT_FALSE(settingFrame(codes("9600", QStringLiteral("奇"), hexRun(59)), CommandNumber::Video));
}

TEST(SettingFrame, NothingForCodesThatWouldBeRefused)
{
    const QString none = QStringLiteral("无");
    // Each entry fails both settingFrame and settingFrames: unlisted or empty rate, unknown
    // parity, odd length, a blank, non-digit or sign inside the hex, or 59 bytes.
    const WriteCodes refused[] = {
        codes("1200", none, "AA55"),          codes("", none, "AA55"),
        codes("9600", "N", "AA55"),           codes("9600", "", "AA55"),
        codes("9600", none, "AA5"),           codes("9600", none, "AA 55"),
        codes("9600", none, "5G"),            codes("9600", none, "-1"),
        codes("9600", none, hexRun(59)),
    };
    for (const WriteCodes& c : refused) {
        EXPECT_FALSE(settingFrame(c, CommandNumber::Video)) << c.baud.toStdString() << " " << c.video.toStdString();
        EXPECT_FALSE(settingFrames(c));
    }
    // A bad POWER OFF refuses the set, not the other commands' own frames.
    const WriteCodes badOff = codes("9600", none, "AA55", "01", "02", "XY");
    EXPECT_FALSE(settingFrames(badOff));
    EXPECT_FALSE(settingFrame(badOff, CommandNumber::PowerOff));
    EXPECT_TRUE(settingFrame(badOff, CommandNumber::Video));
}

TEST(OtherBinaryFrames, OptionQueryAndCableToken)
{
    // Option frame is the prefix, 05 twice, then 01 when on or 00 when off.
    EXPECT_EQ(optionFrame(true), kSetting + bytes({0x05, 0x05, 0x01}));
    EXPECT_EQ(optionFrame(false), kSetting + bytes({0x05, 0x05, 0x00}));
    EXPECT_EQ(queryFrame(), bytes({'T', 'A', 'V', 'R', 'O', 'K', 'C', 'X'}));
    EXPECT_EQ(cableToken(), bytes({'M', 'Z', 'N', 'Z', 'F', 'R', 'V', 'I'}));
}

// ---- Text frames ---------------------------------------------------------

TEST(TextFrame, DocumentedExampleAndItsBytes)
{
    // The text form drops the prefix and the two leading numbers of the binary body, keeping rate
    // F4, number 01, length 03, AA55 and parity 00 as hex text.
    const auto text = textFrame(example(), CommandNumber::Video);
    ASSERT_TRUE(text);
    EXPECT_EQ(*text, "F40103AA5500");
    EXPECT_EQ(hexTextToBytes(*text), bytes({0xF4, 0x01, 0x03, 0xAA, 0x55, 0x00}));

    EXPECT_EQ(textFrame(example(QStringLiteral("偶")), CommandNumber::Video), "F40103AA5502");
    EXPECT_EQ(textFrame(example(QStringLiteral("奇")), CommandNumber::Video), "F40103AA5501");
}

TEST(TextFrame, FourFramesInCommandOrder)
{
    const auto record = codedb::ProjectorRecord{{}, "X", "2400", QStringLiteral("无"), "BB", "AA", "", "eeff01"};
    const auto frames = textFrames(writeCodesFromRecord(record));
    ASSERT_TRUE(frames);
    // 2400 is CF; an empty POWER ON gives CF 03 01 00, and POWER OFF keeps its lowercase digits.
    EXPECT_EQ((*frames)[0], "CF0102AA00");
    EXPECT_EQ((*frames)[1], "CF0202BB00");
    EXPECT_EQ((*frames)[2], "CF030100");       // empty: code, number, "01", parity
    EXPECT_EQ((*frames)[3], "CF0404eeff0100"); // the command exactly as typed
    EXPECT_EQ(hexTextToBytes((*frames)[3]), bytes({0xCF, 0x04, 0x04, 0xEE, 0xFF, 0x01, 0x00}));
}

TEST(TextFrame, LengthIsLowercaseHexUpTo254Bytes)
{
    const QString none = QStringLiteral("无");
    // The length is data + 1 in lowercase hex, so 10 bytes give "0b", while the other fields stay
    // uppercase.
    EXPECT_EQ(textFrame(codes("9600", none, hexRun(10)), CommandNumber::Video), "F401" "0b" + hexRun(10) + "00");

    // 254 data bytes give length ff = 255, the most a byte holds, so 255 bytes are refused; text
    // has no 58-byte limit, so 59 bytes pass.
    const QString longest = hexRun(254);
    const auto text = textFrame(codes("4800", none, longest), CommandNumber::Video);
    ASSERT_TRUE(text);
    EXPECT_EQ(*text, "E801ff" + longest + "00");
    const QByteArray sent = hexTextToBytes(*text);
    ASSERT_EQ(sent.size(), 254 + 4);
    EXPECT_EQ(sent.left(3), bytes({0xE8, 0x01, 0xFF}));

    EXPECT_FALSE(textFrame(codes("4800", none, hexRun(255)), CommandNumber::Video));
    // Longer than a setting frame carries, still fine as text.
    EXPECT_TRUE(textFrame(codes("4800", none, hexRun(59)), CommandNumber::Video));
}

TEST(TextFrame, NothingForCodesThatWouldBeRefused)
{
    const QString none = QStringLiteral("无");
    // Text framing refuses the same rate, parity and hex faults as binary framing.
    const WriteCodes refused[] = {
        codes("1200", none, "AA55"), codes("9600", "x", "AA55"), codes("9600", none, "AA5"),
        codes("9600", none, "AA 55"), codes("9600", none, "AAG1"),
    };
    for (const WriteCodes& c : refused) {
        EXPECT_FALSE(textFrame(c, CommandNumber::Video)) << c.baud.toStdString() << " " << c.video.toStdString();
        EXPECT_FALSE(textFrames(c));
    }
}

// ---- Refusal before sending ----------------------------------------------

TEST(WriteRefusal, Table)
{
    // An empty optional means the codes may be written; otherwise it holds the message. Checks run
    // rate, parity, then commands in sending order, and the first failure wins: codes("1", "2",
    // "G") reports only the rate.
    const QString none = QStringLiteral("无");
    const QString odd = QStringLiteral("奇");
    const QString even = QStringLiteral("偶");
    const std::optional<QString> ok;
    struct Case {
        const char* why;
        WriteCodes codes;
        std::optional<QString> binary; // nothing: may be written
        std::optional<QString> text;
    };
    // writeRefusal is stricter than baudCode: " 9600" and "9600bps" have a code but are refused. A
    // lone "G" is both odd and non-hex and is reported as not hex.
    const Case cases[] = {
        {"2400 none", codes("2400", none, "AA55"), ok, ok},
        {"4800 odd, lowercase", codes("4800", odd, "aa55"), ok, ok},
        {"19200 even, empty VIDEO", codes("19200", even, ""), ok, ok},
        {"38400", codes("38400", none, "00"), ok, ok},
        {"57600", codes("57600", none, "00"), ok, ok},
        {"115200", codes("115200", none, "00"), ok, ok},
        {"9600", codes("9600", none, "00"), ok, ok},
        {"rate not offered", codes("1200", none, "AA55"), kMsgBadBaud.arg("1200"), kMsgBadBaud.arg("1200")},
        {"rate empty", codes("", none, "AA55"), kMsgBadBaud.arg(""), kMsgBadBaud.arg("")},
        {"rate with a blank", codes(" 9600", none, "AA55"), kMsgBadBaud.arg(" 9600"), kMsgBadBaud.arg(" 9600")},
        {"rate with a suffix", codes("9600bps", none, "AA55"), kMsgBadBaud.arg("9600bps"), kMsgBadBaud.arg("9600bps")},
        {"parity letter", codes("9600", "N", "AA55"), kMsgBadParity.arg("N"), kMsgBadParity.arg("N")},
        {"parity empty", codes("9600", "", "AA55"), kMsgBadParity.arg(""), kMsgBadParity.arg("")},
        {"VIDEO not hex", codes("9600", none, "AAG1"), kMsgCommandNotHex.arg("VIDEO"), kMsgCommandNotHex.arg("VIDEO")},
        {"VGA with a blank", codes("9600", none, "AA", "AA 55"), kMsgCommandNotHex.arg("VGA"),
         kMsgCommandNotHex.arg("VGA")},
        {"POWER ON with 0x", codes("9600", none, "AA", "01", "0x01"), kMsgCommandNotHex.arg("POWER ON"),
         kMsgCommandNotHex.arg("POWER ON")},
        {"POWER OFF full-width", codes("9600", none, "AA", "01", "02", QStringLiteral("ＡＡ")),
         kMsgCommandNotHex.arg("POWER OFF"), kMsgCommandNotHex.arg("POWER OFF")},
        {"VIDEO odd", codes("9600", none, "AA5"), kMsgCommandOddLength.arg("VIDEO"),
         kMsgCommandOddLength.arg("VIDEO")},
        {"POWER OFF odd", codes("9600", none, "AA", "01", "02", "0"), kMsgCommandOddLength.arg("POWER OFF"),
         kMsgCommandOddLength.arg("POWER OFF")},
        {"58 bytes fit both", codes("9600", none, hexRun(58)), ok, ok},
        {"59 bytes only as text", codes("9600", none, hexRun(59)), kMsgCommandTooLong.arg("VIDEO").arg(59).arg(58), ok},
        {"254 bytes only as text", codes("9600", none, "AA", "01", "02", hexRun(254)),
         kMsgCommandTooLong.arg("POWER OFF").arg(254).arg(58), ok},
        {"255 bytes fit neither", codes("9600", none, "AA", "01", hexRun(255)),
         kMsgCommandTooLong.arg("POWER ON").arg(255).arg(58), kMsgCommandTooLong.arg("POWER ON").arg(255).arg(254)},
        {"baud before parity", codes("1", "2", "G"), kMsgBadBaud.arg("1"), kMsgBadBaud.arg("1")},
        {"parity before commands", codes("9600", "2", "G"), kMsgBadParity.arg("2"), kMsgBadParity.arg("2")},
        {"VIDEO before VGA (sending order)", codes("9600", none, "A", "G"), kMsgCommandOddLength.arg("VIDEO"),
         kMsgCommandOddLength.arg("VIDEO")},
        {"VGA before POWER ON", codes("9600", none, "AA", "G", "A"), kMsgCommandNotHex.arg("VGA"),
         kMsgCommandNotHex.arg("VGA")},
    };
    // Too-long messages carry the command name, its byte count and the framing's limit: 255 bytes
    // in POWER ON give arg(255).arg(58) for binary and arg(255).arg(254) for text.
    for (const Case& c : cases) {
        EXPECT_EQ(writeRefusal(c.codes, Framing::Binary), c.binary) << c.why;
        EXPECT_EQ(writeRefusal(c.codes, Framing::Text), c.text) << c.why;
    }
}

TEST(WriteRefusal, MessagesNameTheFieldInChinese)
{
    const QString none = QStringLiteral("无");
    // Each message begins with the field's name, Chinese for rate and parity and the command name
    // for commands, and ends with a full-width exclamation mark.
    const struct { WriteCodes codes; const char16_t* names; } cases[] = {
        {codes("1200", none, "AA"), u"波特率"},
        {codes("9600", "n", "AA"), u"校验"},
        {codes("9600", none, "GG"), u"VIDEO"},
        {codes("9600", none, "AA", "A"), u"VGA"},
        {codes("9600", none, "AA", "01", hexRun(300)), u"POWER ON"},
        {codes("9600", none, "AA", "01", "02", "GG"), u"POWER OFF"},
    };
    for (const auto& c : cases) {
        const auto message = writeRefusal(c.codes, Framing::Text);
        ASSERT_TRUE(message);
        EXPECT_TRUE(message->startsWith(QString::fromUtf16(c.names))) << message->toStdString();
        EXPECT_TRUE(message->endsWith(u'！')) << message->toStdString();
    }
}

TEST(WriteCodes, RecordFieldsMapToTheirCommands)
{
    // Record order is vga then video, but command numbering puts VIDEO first, so "02" becomes
    // VIDEO and "01" VGA.
    const auto record = codedb::ProjectorRecord{{}, "X", "9600", QStringLiteral("无"), "01", "02", "03", "04"};
    const WriteCodes c = writeCodesFromRecord(record);
    EXPECT_EQ(c.command(CommandNumber::Video), "02");
    EXPECT_EQ(c.command(CommandNumber::Vga), "01");
    EXPECT_EQ(c.command(CommandNumber::PowerOn), "03");
    EXPECT_EQ(c.command(CommandNumber::PowerOff), "04");
    EXPECT_EQ(commandName(CommandNumber::Video), "VIDEO");
    EXPECT_EQ(commandName(CommandNumber::Vga), "VGA");
    EXPECT_EQ(commandName(CommandNumber::PowerOn), "POWER ON");
    EXPECT_EQ(commandName(CommandNumber::PowerOff), "POWER OFF");
}
