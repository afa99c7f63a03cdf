// Reads every real sample file and compares our rows with two independent
// readers. Text and Memo must match exactly; everything else must at least
// decode, since the readers format numbers and dates each their own way.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>

#include "codedb/jet/Database.h"
#include "support/Oracle.h"

namespace fs = std::filesystem;
using namespace testsupport;

namespace {

// Folder fixed at build time through CODEWRITER_FIXTURES_DIR; every fixture name below, including
// the README's, is resolved against it.
const fs::path kFixtures = CODEWRITER_FIXTURES_DIR;

// Expected row counts listed in the fixtures' README (mdb-count).
const std::map<std::pair<std::string, std::string>, size_t> kReadmeRowCounts = {
    {{"delTestV2000.mdb", "Table"}, 2},        {{"overflowTestV2000.mdb", "Table1"}, 7},
    {{"overflowTestV1997.mdb", "Table1"}, 7},  {{"testUnicodeCompV2003.mdb", "Table"}, 8},
    {{"test2V2000.mdb", "MSP_PROJECTS"}, 1},   {{"testV1997.mdb", "Table1"}, 2},
    {{"indexTestV2000.mdb", "Table1"}, 4},     {{"indexTestV2000.mdb", "Table2"}, 3},
    {{"indexTestV2000.mdb", "Table3"}, 4},
};

// The files in the folder and those the README lists, so a missing one
// shows up as a skip (a failure under CI) instead of a test less.
std::vector<std::string> fixtureFiles() {
    // A set merges the README's names with the folder's, so a file both listed and present yields
    // one test, and the tests come out in sorted order.
    std::set<std::string> names;
    for (const auto& [fileAndTable, count] : kReadmeRowCounts) names.insert(fileAndTable.first);
    // The error_code overload does not throw: if the folder cannot be read the loop yields nothing
    // and only the README names remain, whose tests then skip through requireFixture.
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(kFixtures, ec))
        if (e.path().extension() == ".mdb") names.insert(e.path().filename().string());
    return {names.begin(), names.end()};
}

// gtest parameter names may hold only letters, digits and underscores, so every other byte becomes
// '_', e.g. "delTestV2000.mdb" becomes "delTestV2000_mdb".
std::string paramName(const testing::TestParamInfo<std::string>& info) {
    std::string n = info.param;
    for (char& c : n)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    return n;
}

struct ReadOutcome {
    std::vector<std::string> rows;
    std::string error;  // empty when the read worked
};

// Turns a std::exception from a reader into data, so the caller can report it and go on to the
// next table instead of ending the test.
ReadOutcome attempt(const std::function<std::vector<std::string>()>& read) {
    try {
        return {read(), {}};
    } catch (const std::exception& e) {
        return {{}, e.what()};
    }
}

class FixtureRead : public testing::TestWithParam<std::string> {};

TEST_P(FixtureRead, EveryTableMatchesTheIndependentReaders) {
    if (!requireFixture(kFixtures / GetParam()) || !requireOracle(Oracle::Mdbtools)) return;
    const std::string file = (kFixtures / GetParam()).string();
    // mdb-reader is optional: without it only the mdbtools comparisons run.
    const bool withMdbReader = requireOracle(Oracle::MdbReader);

    // Opened before the setenv below, which takes the Jet3 check and the code page from this
    // file's header, e.g. 1252 gives "CP1252".
    const jet::Database db = jet::Database::open(file);
    // mdbtools decodes Jet3 text with a fixed charset; give it the file's own
    // unless the caller chose one.
    if (db.version() == jet::Version::Jet3)
        ::setenv("MDB_JET3_CHARSET", ("CP" + std::to_string(db.file().header().codePage)).c_str(), 0);

    EXPECT_EQ(engineTables(file), oracleTables(Oracle::Mdbtools, file));
    // mdbtools' list from the flagged call is the one the per-table loop walks, after our flagged
    // list is checked against it.
    const std::vector<std::string> tables = oracleTables(Oracle::Mdbtools, file, true);
    EXPECT_EQ(engineTables(file, true), tables);
    if (withMdbReader) {
        // Checks the two readers agree with each other, so a difference can be told apart from one
        // of ours.
        EXPECT_EQ(oracleTables(Oracle::MdbReader, file), oracleTables(Oracle::Mdbtools, file));
    }

    for (const std::string& table : tables) {
        SCOPED_TRACE("table " + table);
        jet::TableDef def;
        // A definition that fails to parse is counted as a failure and skipped, so one bad table
        // does not hide the results of the others.
        try {
            def = db.tableDef(table);
        } catch (const std::exception& e) {
            ADD_FAILURE() << "definition unreadable: " << e.what();
            continue;
        }
        // all feeds the decode-everything read; text holds only Text and Memo columns, the only
        // ones compared by value.
        std::vector<std::string> all, text;
        for (const jet::Column& c : def.columns) {
            all.push_back(c.name);
            if (c.type == jet::column_type::Text || c.type == jet::column_type::Memo) text.push_back(c.name);
        }

        // Every column of every row decodes, whatever its type.
        const ReadOutcome everything = attempt([&] { return engineRows(file, table, all); });
        // With no rows decoded there is nothing to count or compare, so the table is skipped after
        // the failure.
        if (!everything.error.empty()) {
            ADD_FAILURE() << "engine failed reading all columns: " << everything.error;
            continue;
        }
        // Keyed by fixture and table; tables the README does not list get only the reader
        // comparisons.
        const auto readme = kReadmeRowCounts.find({GetParam(), table});
        if (readme != kReadmeRowCounts.end()) {
            EXPECT_EQ(everything.rows.size(), readme->second);
        }

        // Without text columns, any one column still checks the row count.
        const std::vector<std::string> compared = text.empty() ? std::vector<std::string>{all.front()} : text;
        const ReadOutcome ours = attempt([&] { return engineRows(file, table, compared); });
        // Unlike the per-table failures above, an error here ends the whole test for this fixture.
        ASSERT_EQ(ours.error, "");

        const ReadOutcome mdbtools = attempt([&] { return oracleRows(Oracle::Mdbtools, file, table, compared); });
        // A reader that cannot export a table prints a note rather than failing, since the
        // engine's own read already passed.
        if (mdbtools.error.empty()) {
            // With no text column the one compared column may be any type, whose formatting
            // differs between readers, so only row counts are compared.
            if (text.empty()) EXPECT_EQ(ours.rows.size(), mdbtools.rows.size()) << "row count against mdbtools";
            // mdb-reader, below, still sees stored NULs.
            else EXPECT_EQ(cutAtNul(ours.rows), mdbtools.rows) << "Text/Memo against mdbtools";
        } else {
            std::cout << "[ note ] mdbtools cannot export " << GetParam() << " " << table << ": " << mdbtools.error;
        }

        if (!withMdbReader) continue;
        const ReadOutcome reader = attempt([&] { return oracleRows(Oracle::MdbReader, file, table, compared); });
        if (reader.error.empty()) {
            if (text.empty()) EXPECT_EQ(ours.rows.size(), reader.rows.size()) << "row count against mdb-reader";
            else EXPECT_EQ(ours.rows, reader.rows) << "Text/Memo against mdb-reader";
        } else {
            std::cout << "[ note ] mdb-reader cannot read " << GetParam() << " " << table << ": " << reader.error;
        }
    }
}

// One test per name from fixtureFiles, each named by paramName.
INSTANTIATE_TEST_SUITE_P(Fixtures, FixtureRead, testing::ValuesIn(fixtureFiles()), paramName);

// Damaged files must end in a CorruptFileError, never a crash or a hang.

void readEverything(const std::string& path) {
    // Lists the tables with the flag set and reads every row of each definition; any exception
    // escapes to the caller.
    const jet::Database db = jet::Database::open(path);
    for (const jet::TableEntry& t : db.tables(true)) db.readAll(db.tableDef(t.name));
}

jet::Bytes slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return jet::Bytes(std::istreambuf_iterator<char>(in), {});
}

void spit(const fs::path& p, const jet::Bytes& b) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
}

uint32_t u32At(const jet::Bytes& b, size_t at) { return jet::ByteView(b).u32(at); }

struct Damage {
    const char* name;
    const char* fixture;
    // Gets the file's bytes, its page size and an engine over the intact copy.
    std::function<void(jet::Bytes&, size_t, const jet::Database&)> apply;
};

TEST(DamagedFixture, ReadingGivesCorruptFileError) {
    // Each case rewrites a copy at page-size offsets. For "cut inside the catalog's page" with
    // 2048-byte pages, 2*2048+1024+1 = 5121 bytes remain: pages 0 and 1 whole, page 2 just over
    // half. "Continues on itself" writes 2 at byte 4 of page 2, linking that definition page to
    // itself.
    const Damage cases[] = {
        {"last page torn", "delTestV2000.mdb", [](jet::Bytes& b, size_t, const jet::Database&) { b.pop_back(); }},
        {"cut inside the catalog's page", "testV1997.mdb",
         [](jet::Bytes& b, size_t ps, const jet::Database&) { b.resize(2 * ps + ps / 2 + 1); }},
        {"cut inside the header page", "delTestV2000.mdb",
         [](jet::Bytes& b, size_t ps, const jet::Database&) { b.resize(ps - 7); }},
        {"catalog page typed as data", "overflowTestV2000.mdb",
         [](jet::Bytes& b, size_t ps, const jet::Database&) { b[2 * ps] = jet::page_type::Data; }},
        {"catalog definition continues on itself", "testV1997.mdb",
         [](jet::Bytes& b, size_t ps, const jet::Database&) { jet::put32(&b[2 * ps + 4], 2); }},
        {"two-page definition loops back to its first page", "test2V2000.mdb",
         [](jet::Bytes& b, size_t ps, const jet::Database& db) {
             // The first page's link at byte 4 names the second page; writing the first page's
             // number into the second page's link makes the two pages a loop.
             const uint32_t first = db.table("MSP_PROJECTS").page;
             const uint32_t next = u32At(b, first * ps + 4);
             ASSERT_NE(next, 0u) << "MSP_PROJECTS was expected to span two pages";
             jet::put32(&b[next * ps + 4], first);
         }},
    };
    // The process id keeps concurrent runs from writing into the same folder.
    const fs::path dir = fs::path(testing::TempDir()) / ("jet-damaged-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    for (const Damage& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path source = kFixtures / c.fixture;
        if (!requireFixture(source)) continue;
        // The intact database is opened before damaging so the lambdas can look up table pages and
        // the page size in an undamaged file.
        const jet::Database intact = jet::Database::open(source.string());
        // Proves the undamaged fixture reads cleanly, so the throw expected below comes from the
        // damage alone.
        ASSERT_NO_THROW(readEverything(source.string()));
        jet::Bytes bytes = slurp(source);
        c.apply(bytes, intact.file().format().pageSize, intact);
        const fs::path damaged = dir / c.fixture;
        // spit truncates, so a fixture damaged by two cases holds only the later case's bytes when
        // it is read.
        spit(damaged, bytes);
        EXPECT_THROW(readEverything(damaged.string()), jet::CorruptFileError);
    }
    fs::remove_all(dir);
}

}  // namespace
