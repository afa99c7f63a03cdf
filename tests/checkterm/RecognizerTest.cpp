// Which library commands a burst is made of, and the line that names them.
#include <gtest/gtest.h>

#include "checkterm/CommandRecognizer.h"
#include "support/QtPrinting.h"

using checkterm::CommandOwner;
using checkterm::CommandRecognizer;
using checkterm::commandBytes;
using checkterm::recognitionLine;

namespace {

// Builds a record with only the model and the four command hex texts set, everything else default;
// the arguments go in the order VGA, video, power on, power off, so a row's columns must follow
// that order.
codedb::ProjectorRecord rec(const QString& model, const QString& vga, const QString& video, const QString& on,
                            const QString& off) {
    codedb::ProjectorRecord r;
    r.model = model;
    r.vga = vga;
    r.video = video;
    r.powerOn = on;
    r.powerOff = off;
    return r;
}

// PWR ON\r and PWR OFF\r shared by two models; a short code that is also
// the start of a longer one; an invalid and an empty command that name nothing.
std::vector<codedb::ProjectorRecord> library() {
    // The Broken row's VGA and video texts are not whole hex, so the bytes 01 23 name nothing
    // below, while its power-on text ABCD is valid and is the one command of that row the
    // recognizer can name.
    return {
        rec("Epson EB-X04", "534F555243452031310D", "534F555243452034310D", "505752204F4E0D", "505752204F46460D"),
        rec("Epson EB-X05", "534F555243452031310D", "", "505752204F4E0D", "505752204F46460D"),
        rec("NEC V260", "0220", "022003", "02000000000002", "02010000000003"),
        rec("Broken", "GG00", "123", "ABCD", ""),
    };
}

// Feeds every read in order as one burst, then asks for the verdict; finishBurst gives the
// commands the burst splits into, or nothing when the bytes are not whole commands end to end.
std::vector<QByteArray> judge(CommandRecognizer& r, const QList<QByteArray>& reads) {
    for (const QByteArray& read : reads)
        r.feed(read);
    return r.finishBurst();
}

}  // namespace

TEST(CommandBytes, OnlyWholeHexTextGivesBytes) {
    EXPECT_EQ(commandBytes("505752204F4E0D"), QByteArray("PWR ON\r"));
    EXPECT_EQ(commandBytes("4f 4b"), QByteArray("OK")) << "lower case and blanks between pairs";
    // Empty and blank-only text, an odd digit count, a non-hex digit, a blank inside a pair and a
    // 0x prefix all give no bytes.
    for (const char* bad : {"", "   ", "ABC", "GG00", "4 F", "0x4F"})
        EXPECT_FALSE(commandBytes(bad).has_value()) << bad;
}

TEST(CommandRecognizer, NamesABurstOnlyWhenItIsWholeCommandsBackToBack) {
    // One recognizer serves every case, so each case depends on finishBurst leaving no bytes
    // behind for the next.
    CommandRecognizer r(library());
    const QByteArray on("PWR ON\r"), off("PWR OFF\r"), nec1 = QByteArray::fromHex("0220"),
                     nec2 = QByteArray::fromHex("022003");
    const struct {
        const char* what;
        QList<QByteArray> reads;
        std::vector<QByteArray> commands;
    } cases[] = {
        {"one command", {on}, {on}},
        {"split over reads", {"PWR", " O", "N\r"}, {on}},
        {"back to back", {on + off + on}, {on, off, on}},
        {"a short command that starts a longer one", {nec2}, {nec2}},
        {"the short one twice, then the longer", {nec1 + nec1 + nec2}, {nec1, nec1, nec2}},
        {"a byte more", {on + "X"}, {}},
        {"a byte less", {on.chopped(1)}, {}},
        {"garbage first", {"X" + on}, {}},
        {"invalid command text names nothing", {QByteArray::fromHex("0123")}, {}},
        {"but the record's valid command does", {QByteArray::fromHex("ABCD")}, {QByteArray::fromHex("ABCD")}},
    };
    // The case 0220 0220 022003 shows that the split is not always the shortest match: at the last
    // 02 20 03, taking 0220 would leave 03 over, so only the longer command makes the burst whole.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(judge(r, c.reads), c.commands);
    }
    // Each burst starts afresh, whatever the last one was.
    r.feed("garbage that can never be a command");
    r.finishBurst();
    EXPECT_EQ(judge(r, {off}), std::vector<QByteArray>{off});
    r.feed(on);
    // resetBurst drops the bytes fed so far, so the next finishBurst has no burst to judge and
    // returns nothing.
    r.resetBurst();
    EXPECT_TRUE(r.finishBurst().empty()) << "a forgotten burst is not judged";
}

TEST(CommandRecognizer, ABurstPastTheBoundIsNotTrackedAndNamesNothing) {
    CommandRecognizer r(library());
    const QByteArray on("PWR ON\r");
    QByteArray many;
    // Grows past the bound by whole commands until it is at least one byte over, e.g. with a bound
    // of 100 and a 7-byte command the loop stops at 15 copies, 105 bytes.
    while (many.size() <= CommandRecognizer::kMaxBurstBytes)
        many += on;
    EXPECT_TRUE(judge(r, {many}).empty());
    EXPECT_EQ(judge(r, {on}), std::vector<QByteArray>{on}) << "the next burst is judged again";
}

TEST(CommandRecognizer, AnEmptyLibraryNamesNothing) {
    // A recognizer built with no records has nothing to match, for a burst or for ownersOf.
    CommandRecognizer r;
    EXPECT_TRUE(judge(r, {"PWR ON\r"}).empty());
    EXPECT_TRUE(r.ownersOf("PWR ON\r").empty());
}

TEST(RecognitionLine, NamesTheChosenModelFirstThenEveryModelWithTheCode) {
    CommandRecognizer r(library());
    // Two owners: EB-X04 and EB-X05 share the same power-on text, and NEC's differs.
    const auto& owners = r.ownersOf("PWR ON\r");
    ASSERT_EQ(owners.size(), 2u);
    EXPECT_EQ(recognitionLine(owners, "Epson EB-X05"), QStringLiteral("  ← POWER ON · Epson EB-X05、Epson EB-X04"));
    // When the chosen model is not an owner, the owners keep their library order.
    EXPECT_EQ(recognitionLine(owners, "NEC V260"), QStringLiteral("  ← POWER ON · Epson EB-X04、Epson EB-X05"));

    // The same bytes under two names: the chosen model's name leads.
    const std::vector<CommandOwner> shared{{"VGA", "A"}, {"VIDEO", "B"}, {"VGA", "C"}};
    // Owners are grouped by command name; the chosen model's group comes first, then the others,
    // with the models of one group joined.
    EXPECT_EQ(recognitionLine(shared, "B"), QStringLiteral("  ← VIDEO · B / VGA · A、C"));
}

TEST(RecognitionLine, AManyModelCodeNamesSomeAndCountsAll) {
    std::vector<CommandOwner> owners;
    for (int i = 0; i < 100; ++i)
        owners.push_back({"POWER ON", QStringLiteral("M%1").arg(i)});
    // The third argument caps the named models at three: the chosen M50 first, then M0 and M1 in
    // order, followed by the count of all 100.
    const QString line = recognitionLine(owners, "M50", 3);
    EXPECT_EQ(line, QStringLiteral("  ← POWER ON · M50、M0、M1 等，共 100 个型号"));
}
