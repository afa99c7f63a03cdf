// Decoding the controller's 350-byte dump: what it holds, or why not.
#include "writer/ControllerDump.h"
#include "writer/WriterMessages.h"
#include "codedb/ProjectorRecord.h"

#include "WriterTestSupport.h"

#include <gtest/gtest.h>

using namespace writer;
using writertest::hexRun;

namespace {

// A dump laid out as the controller lays it out; fields not set stay zero.
struct Dump {
    // kDumpBytes zero bytes, so each field not set reads as zero, including the rate byte at
    // offset 0, which is why a default Dump has rate code 00 and no known rate.
    QByteArray bytes = QByteArray(kDumpBytes, 0);
    // Each slot gets its number and a length of 1 with no data, which decodeDump accepts as an
    // empty command; zero slot numbers would be SlotNumber faults.
    Dump() {
        for (int k = 1; k <= 4; ++k)
            slot(k, {}, 0);
    }
    Dump& baud(quint8 code) { bytes[0] = char(code); return *this; }
    Dump& oneKey(quint8 flag) { bytes[280] = char(flag); return *this; }
    // Number, length, data, parity.
    Dump& slot(int k, const QString& hex, quint8 parity) {
        const QByteArray data = QByteArray::fromHex(hex.toLatin1());
        // Slot k starts at 1, 71, 141 or 211; the length byte counts data plus parity, e.g. "A1B2"
        // in slot 2 gives 71=02, 72=03, 73..74=A1 B2, 75=parity.
        const int at = 1 + 70 * (k - 1);
        bytes[at] = char(k);
        bytes[at + 1] = char(data.size() + 1);
        bytes.replace(at + 2, data.size(), data);
        bytes[at + 2 + data.size()] = char(parity);
        return *this;
    }
    Dump& set(int offset, quint8 value) { bytes[offset] = char(value); return *this; }
    // Uppercase hex, two characters per byte, so a full dump is 700 characters, the form
    // decodeDump takes.
    QString text() const { return QString::fromLatin1(bytes.toHex().toUpper()); }
};

// Slot 1 holds VIDEO and slot 2 VGA; 0xF4 is 9600 in the rate table and parity 2 is even.
Dump written() {
    return Dump().baud(0xF4).oneKey(1).slot(1, "C3D4E5", 2).slot(2, "A1B2", 2).slot(3, "0102030405", 2).slot(4, "F00D", 2);
}

// Same rate and commands as written(), with vga and powerOff in lowercase, so the match must
// ignore letter case.
const codedb::ProjectorRecord kRecord{{}, "Test X1", "9600", QStringLiteral("偶"),
                                      "a1b2", "C3D4E5", "0102030405", "f00d"};

}  // namespace

TEST(ControllerDump, SoundDumpsGiveWhatTheControllerHolds) {
    const DumpReading r = decodeDump(written().text());
    ASSERT_TRUE(r.sound());
    const ControllerContents& c = *r.contents;
    EXPECT_EQ(c.baudCode, 0xF4);
    EXPECT_EQ(c.baudRate, 9600);
    EXPECT_EQ(c.oneKeyFlag, 1);
    EXPECT_EQ(c.command(CommandNumber::Video), "C3D4E5");
    EXPECT_EQ(c.command(CommandNumber::Vga), "A1B2");
    EXPECT_EQ(c.command(CommandNumber::PowerOn), "0102030405");
    EXPECT_EQ(c.command(CommandNumber::PowerOff), "F00D");
    EXPECT_EQ(c.parityCodes, (std::array<quint8, 4>{2, 2, 2, 2}));

    // A controller never written: no rate, four empty commands.
    const DumpReading fresh = decodeDump(Dump().text());
    ASSERT_TRUE(fresh.sound());
    EXPECT_EQ(fresh.contents->baudRate, std::nullopt);
    for (const QString& command : fresh.contents->commands)
        EXPECT_EQ(command, "");

    // Every data byte the slot has room for, each slot full to its end.
    Dump full = Dump().baud(0xFF);
    for (int k = 1; k <= 4; ++k)
        full.slot(k, hexRun(kDumpSlotDataRoom, k), 0x01);
    const DumpReading fullReading = decodeDump(full.text());
    ASSERT_TRUE(fullReading.sound());
    EXPECT_EQ(fullReading.contents->baudRate, 115200);
    EXPECT_EQ(fullReading.contents->command(CommandNumber::PowerOff), hexRun(kDumpSlotDataRoom, 4));

    // Bytes after the dump are not part of it; lowercase digits read alike.
    EXPECT_EQ(decodeDump(written().text() + "ABCD").contents->command(CommandNumber::Vga), "A1B2");
    EXPECT_EQ(decodeDump(written().text().toLower()).contents->command(CommandNumber::Vga), "A1B2");
}

TEST(ControllerDump, DamagedDumpsAreReportedNeverShown) {
    // 698 characters are 349 whole bytes (TooShort, found 349), while 699 leaves half a byte and
    // is NotHex. Prepending "00" shifts every byte by one, so slot 1's number position holds the
    // rate byte 0xF4. A length of kDumpSlotDataRoom + 2 is one more than data room plus parity
    // allow.
    const struct {
        const char* name;
        QString text;
        DumpFault fault;
        int slot;
        int found;
    } cases[] = {
        {"nothing", "", DumpFault::TooShort, 0, 0},
        {"one byte short", written().text().left(698), DumpFault::TooShort, 0, 349},
        {"half a byte short", written().text().left(699), DumpFault::NotHex, 0, 0},
        {"not digits", written().text().replace(10, 2, "ZZ"), DumpFault::NotHex, 0, 0},
        {"slot 1 number", written().set(1, 0x02).text(), DumpFault::SlotNumber, 1, 2},
        {"slot 3 number", written().set(141, 0x00).text(), DumpFault::SlotNumber, 3, 0},
        // A reply shifted by one byte puts the length where the number belongs.
        {"shifted", QString("00") + written().text().left(698), DumpFault::SlotNumber, 1, 0xF4},
        {"slot 2 zero length", written().set(72, 0).text(), DumpFault::SlotLength, 2, 0},
        {"slot 4 past its end", written().set(212, kDumpSlotDataRoom + 2).text(), DumpFault::SlotLength, 4,
         kDumpSlotDataRoom + 2},
        {"slot 1 far past its end", written().set(2, 0xFF).text(), DumpFault::SlotLength, 1, 0xFF},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const DumpReading r = decodeDump(c.text);
        EXPECT_EQ(r.fault, c.fault);
        EXPECT_EQ(r.slot, c.slot);
        EXPECT_EQ(r.found, c.found);
        EXPECT_FALSE(r.contents.has_value());
        EXPECT_FALSE(dumpFaultText(r).isEmpty());
    }
    // left(20) is 10 bytes, so the message is filled with 10; 0x50 at offset 212 is slot 4's
    // length, given in decimal as 80; a sound dump has no fault text.
    EXPECT_EQ(dumpFaultText(decodeDump(written().text().left(20))), kMsgDumpTooShort.arg(10));
    EXPECT_EQ(dumpFaultText(decodeDump(written().set(212, 0x50).text())), kMsgDumpSlotLength.arg(4).arg(80));
    EXPECT_EQ(dumpFaultText(decodeDump(written().text())), QString());
}

TEST(ControllerDump, ModelsMatchOnBaudAndTheFourCommands) {
    const ControllerContents held = *decodeDump(written().text()).contents;
    // Copies kRecord and applies one change, so each case differs from the held contents in one
    // field only.
    auto with = [](auto change) {
        codedb::ProjectorRecord r = kRecord;
        change(r);
        return r;
    };
    const struct {
        const char* name;
        codedb::ProjectorRecord record;
        bool matches;
    } cases[] = {
        {"same, other letter case", kRecord, true},
        // Parity is carried per command, not part of what a model is matched on.
        {"other parity", with([](auto& r) { r.parity = QStringLiteral("无"); }), true},
        {"other rate", with([](auto& r) { r.baud = "19200"; }), false},
        {"rate outside the table", with([](auto& r) { r.baud = "1200"; }), false},
        {"vga differs", with([](auto& r) { r.vga = "A1B3"; }), false},
        {"video a prefix", with([](auto& r) { r.video = "C3D4"; }), false},
        {"power on longer", with([](auto& r) { r.powerOn = "010203040506"; }), false},
        {"power off empty", with([](auto& r) { r.powerOff = ""; }), false},
        {"vga and video swapped", with([](auto& r) { std::swap(r.vga, r.video); }), false},
    };
    // Each case record is renamed after its case and added to one library; matchingModels must
    // return the matching names in library order.
    std::vector<codedb::ProjectorRecord> library;
    QStringList expected;
    for (const auto& c : cases) {
        EXPECT_EQ(recordMatches(c.record, held), c.matches) << c.name;
        codedb::ProjectorRecord r = c.record;
        r.model = QString::fromLatin1(c.name);
        library.push_back(r);
        if (c.matches)
            expected << r.model;
    }
    EXPECT_EQ(matchingModels(library, held), expected);

    // Empty commands match an empty controller slot.
    const ControllerContents sparse = *decodeDump(Dump().baud(0xE8).slot(2, "AA", 0).text()).contents;
    EXPECT_TRUE(recordMatches({{}, "Only VGA", "4800", QStringLiteral("无"), "aa", "", "", ""}, sparse));
}

TEST(ControllerDump, LinesNameTheRateTheOptionTheCommandsAndTheModels) {
    const ControllerContents held = *decodeDump(written().text()).contents;
    // Lines follow VGA-first order, not slot order, and the models line joins names with 、.
    EXPECT_EQ(contentsLines(held, {"Test X1", "Test X1 copy"}),
              (QStringList{QStringLiteral("波特率：9600"), QStringLiteral("一键开关机：开"), QStringLiteral("VGA：A1B2"),
                           QStringLiteral("VIDEO：C3D4E5"), QStringLiteral("POWER ON：0102030405"),
                           QStringLiteral("POWER OFF：F00D"), QStringLiteral("库中相同的型号：Test X1、Test X1 copy")}));
    // Rate code 00 is not in the table and one-key flag 7 is neither 0 nor 1, so both show as
    // unknown with their hex code; an empty model list gives kMsgNoMatchingModel.
    const ControllerContents fresh = *decodeDump(Dump().oneKey(7).text()).contents;
    EXPECT_EQ(contentsLines(fresh, {}),
              (QStringList{QStringLiteral("波特率：未知（代码 00）"), QStringLiteral("一键开关机：未知（07）"),
                           QStringLiteral("VGA：（空）"), QStringLiteral("VIDEO：（空）"), QStringLiteral("POWER ON：（空）"),
                           QStringLiteral("POWER OFF：（空）"), kMsgNoMatchingModel}));
}
