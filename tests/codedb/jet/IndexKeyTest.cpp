// Key bytes: every leaf entry of the Access-written fixtures' indexes and of
// the oracle's, recomputed from the row it points at, must come out byte
// for byte (numbers, currency, dates, Yes/No, text with ASCII, full-width
// and CJK, null, several columns, both orders). Entries with a character
// outside the measured table are counted apart; the engine refuses to
// write such keys.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <algorithm>
#include <filesystem>
#include <map>

#include "codedb/jet/DataPage.h"
#include "codedb/jet/Database.h"
#include "codedb/jet/IndexKey.h"
#include "codedb/jet/IndexNode.h"
#include "codedb/jet/JetError.h"
#include "codedb/jet/RowKeys.h"
#include "IndexWalk.h"
#include "support/IndexOracle.h"

namespace fs = std::filesystem;
using namespace jet;

namespace {

const fs::path kFixtures = CODEWRITER_FIXTURES_DIR;

struct Tally {
    size_t matched = 0, unmeasured = 0;
    std::string mismatches;
};

std::string hex(const Bytes& b) {
    std::string s;
    char buf[4];
    for (uint8_t x : b) {
        std::snprintf(buf, sizeof buf, "%02x ", x);
        s += buf;
    }
    return s;
}

// Every entry of every index of `table` the engine keeps.
void compareTable(const std::string& path, const std::string& table, Tally& tally) {
    const Database db = Database::open(path);
    const TableDef def = db.tableDef(table);
    std::map<std::pair<uint32_t, uint32_t>, std::vector<RawField>> rows;
    db.forEachRawRow(def, [&](const RowLocation& at, const std::vector<RawField>& f) { rows[{at.page, at.slot}] = f; });
    for (size_t i = 0; i < def.realIndexes.size(); ++i) {
        TableDef one = def;
        one.realIndexes = {def.realIndexes[i]};
        one.logicalIndexes.clear();
        if (indexRefusal(one, db.file().format())) continue;
        for (const Bytes& e : indexwalk::leafEntries(db.file(), def.realIndexes[i].rootPage)) {
            const size_t k = e.size() - index_entry::RowPointerSize;
            const RowPointer at{(uint32_t(e[k]) << 16) | (uint32_t(e[k + 1]) << 8) | e[k + 2], e[k + 3]};
            const auto row = rows.find({at.page, at.slot});
            ASSERT_NE(row, rows.end()) << path << " " << table << ": an entry points at no row";
            try {
                const auto mine = indexEntryOf(def, i, row->second, at);
                if (mine && mine->entry == e) {
                    ++tally.matched;
                    continue;
                }
                tally.mismatches += table + " index " + std::to_string(i) + ": file " + hex(e) + "\n   ours " +
                                    (mine ? hex(mine->entry) : "(none)") + "\n";
            } catch (const UnsupportedError&) {
                ++tally.unmeasured;
            }
        }
    }
}

TEST(IndexKeys, AccessFixturesKeysAreRecomputedByteForByte) {
    const std::vector<std::pair<std::string, std::vector<std::string>>> files = {
        {"indexTestV2000.mdb", {"Table1", "Table2", "Table3"}},
        {"testUnicodeCompV2003.mdb", {"Table"}},
        {"compIndexTestV2000.mdb", {"Table1"}},  // descending, over several pages
        // Access 97: Long and General 97 text keys (every table of the codes file).
        {"indexTestV1997.mdb", {"Table1", "Table2", "Table3"}},
        {"index-codes/testIndexCodesV1997.mdb", {}},
        {"testV1997.mdb", {}},
    };
    for (const auto& [file, listed] : files) {
        if (!testsupport::requireFixture(kFixtures / file)) continue;
        std::vector<std::string> tables = listed;
        if (tables.empty())
            for (const TableEntry& t : Database::open((kFixtures / file).string()).tables()) tables.push_back(t.name);
        Tally tally;
        for (const std::string& t : tables) compareTable((kFixtures / file).string(), t, tally);
        EXPECT_EQ(tally.mismatches, "") << file;
        EXPECT_GT(tally.matched, 0u) << file;
        std::cout << "[ note ] " << file << ": " << tally.matched << " entries matched, " << tally.unmeasured
                  << " with unmeasured characters\n";
    }
}

// One table per type and order, written by Access 97: nulls, zero, signs,
// extremes, fractions, dates before and after 1899-12-30, Yes and No.
TEST(IndexKeys, NumberDateAndYesNoKeysOfEitherOrderMatchAccess) {
    const fs::path file = kFixtures / "index-codes" / "testIndexCodesV1997.mdb";
    if (!testsupport::requireFixture(file)) return;
    const std::vector<std::pair<std::string, size_t>> tables = {
        {"Table9", 11},  {"Table9_desc", 11},  // Byte
        {"Table3", 11},  {"Table3_desc", 11},  // Integer
        {"Table2", 9},   {"Table2_desc", 9},   // Long Integer
        {"Table8", 20},  {"Table8_desc", 20},  // Currency
        {"Table5", 20},  {"Table5_desc", 20},  // Single
        {"Table4", 20},  {"Table4_desc", 20},  // Double
        {"Table6", 23},  {"Table6_desc", 23},  // Date/Time
        {"Table10", 5},  {"Table10_desc", 5},  // Yes/No
    };
    for (const auto& [table, rows] : tables) {
        Tally tally;
        compareTable(file.string(), table, tally);
        EXPECT_EQ(tally.mismatches, "") << table;
        // Each table indexes its value and, beside it, a text column.
        EXPECT_EQ(tally.matched, 2 * rows) << table;
    }
}

TEST(IndexKeys, OracleKeysForAsciiFullWidthCjkAndMarksAreRecomputed) {
    if (!testsupport::requireIndexOracle()) return;
    QTemporaryDir dir;
    const std::string path = dir.filePath("keys.mdb").toStdString();
    std::vector<std::vector<std::string>> rows;
    for (const char* m : {"EB-X05", "eb-x05", "A'B-C", "--A", "中文投影机", "ＡＢＣ１２３", "（中）。", "A B  ", "", " ",
                          "1.5/2,3_4", "爱普生 EB-C760X", "x-" })
        rows.push_back({m, "9600", "无", "1", "2", "3", "4"});
    // Ignorable marks far into the text: the position takes two bytes.
    rows.push_back({std::string(70, 'A') + "-B", "9600", "无", "1", "2", "3", "4"});
    for (const std::string variant : {"modelidx", "pk+modelidx"}) {
        const std::string file = dir.filePath(QString::fromStdString(variant) + ".mdb").toStdString();
        testsupport::indexOracleMake(file, variant, rows);
        Tally tally;
        compareTable(file, "DATA", tally);
        EXPECT_EQ(tally.mismatches, "") << variant;
        EXPECT_EQ(tally.unmeasured, 0u) << variant;
        EXPECT_EQ(tally.matched, rows.size() * (variant == "modelidx" ? 1 : 2)) << variant;
    }
}

TEST(IndexKeys, UnmeasuredCharactersAreNamed) {
    Bytes key;
    EXPECT_EQ(index_key::appendGeneralLegacyText(key, u"caf\u00e9"), u'\u00e9');
    EXPECT_TRUE(key.empty());
    EXPECT_EQ(index_key::appendGeneralLegacyText(key, u"\U0001F600"), u'\xD83D');
    EXPECT_FALSE(index_key::appendGeneralLegacyText(key, u"A-B"));
    EXPECT_EQ(key, (Bytes{0x7F, 0x4A, 0x4C, 0x01, 0x01, 0x01, 0x01, 0x80, 0x0B, 0x06, 0x82, 0x00}));

    // General 97: what Access 97 files never show is refused the same way.
    key.clear();
    EXPECT_EQ(index_key::appendGeneral97Text(key, u"EB-投影"), u'投');
    EXPECT_EQ(index_key::appendGeneral97Text(key, u"A"), u'');
    EXPECT_EQ(index_key::appendGeneral97Text(key, u"A "), u' ');
    EXPECT_EQ(index_key::appendGeneral97Text(key, u""), u' ');
    EXPECT_TRUE(key.empty());
    // Case leaves no trace; accents leave weights, an odd count padded.
    EXPECT_FALSE(index_key::appendGeneral97Text(key, u"aB-É"));
    EXPECT_EQ(key, (Bytes{0x7F, 0x60, 0x61, 0x1E, 0x66, 0x02, 0x24, 0x00}));
}

}  // namespace
