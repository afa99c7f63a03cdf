// New files made by the engine must read back exactly, in our engine and in
// both independent readers.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <algorithm>

#include "codedb/jet/Database.h"
#include "codedb/jet/DatabaseCreator.h"
#include "codedb/jet/TextCodec.h"
#include "codedb/jet/UsageMap.h"
#include "support/Oracle.h"
#include "CodeTables.h"

using namespace jet;
using testsupport::Oracle;
using namespace codetables;

namespace {

// Values that have tripped up writers: quotes, wildcards, CJK, empty vs
// null, memos inline, in one LVAL row and in a chain.
std::vector<NewRow> awkwardRows(bool asciiOnly) {
    const std::string cjk = asciiOnly ? "CJK" : "爱普生 投影机";
    return {
        {"Epson EMP-54", "9600", asciiOnly ? "N" : "无", "534F555243452031310D", "534F", "505752204F4E0D", "50"},
        {"O'Brien \"quoted\" 50% off_x", "19200", asciiOnly ? "E" : "偶", "", std::nullopt, "00", std::nullopt},
        {cjk + " EB-X04", "115200", asciiOnly ? "O" : "奇", repeat("0123456789ABCDEF", 256), "AB", "CD", "EF"},
        {"tab\tand\nnewline", "2400", "", repeat("A5", 2100), repeat(asciiOnly ? "Z" : "中", 3000), "x", "y"},
        {std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt},
        {"ab", "1", "x", "ab", "a", "", "é"},
    };
}

class CreatedFile : public ::testing::TestWithParam<Version> {
protected:
    // Jet3 callers pass kAsciiTable here so mdb-reader, which decodes Jet3 names as Windows-1252,
    // can find the columns.
    std::string make(const std::vector<NewRow>& rows, const NewTable& table = kTable) {
        const std::string path = dir_.filePath("data.mdb").toStdString();
        CreateOptions options;
        options.version = GetParam();
        createDatabaseFile(path, table, rows, options);
        return path;
    }
    QTemporaryDir dir_;
};

// mdbtools reports an empty value as null; everything else must match exactly.
std::vector<std::string> asMdbtoolsSeesIt(std::vector<NewRow> rows) {
    // Rows are sorted only after the change, so their order here does not matter. Nulls stay null
    // and only empty strings change.
    for (NewRow& r : rows)
        for (auto& v : r)
            if (v && v->empty()) v.reset();
    return sortedLines(rows);
}

// mdb-reader decodes Jet3 text as Windows-1252 whatever the file's code
// page: the bytes we stored must come back under that decoding.
std::vector<std::string> asMdbReaderSeesJet3(std::vector<NewRow> rows) {
    // ASCII is the same in both code pages, so "9600" comes back unchanged. Only non-ASCII text
    // turns into the Windows-1252 reading of its code page 936 bytes.
    for (NewRow& r : rows)
        for (auto& v : r)
            if (v) v = text::decodeCodePage(ByteView(text::encodeCodePage(*v, 936)), 1252);
    return sortedLines(rows);
}

// The engine is always checked. mdbtools and mdb-reader are checked only when requireOracle finds
// them. Jet3 files are read through the ASCII column names.
void expectOraclesRead(const std::string& path, const std::vector<NewRow>& rows, bool jet3) {
    const auto expected = sortedLines(rows);
    const auto cols = columnNames(jet3 ? kAsciiTable : kTable);
    EXPECT_EQ(testsupport::engineRows(path, "DATA", cols), expected);
    if (testsupport::requireOracle(Oracle::Mdbtools)) {
        // setenv with overwrite 1 changes the variable for the whole process, so later tests in
        // this run also see CP936.
        if (jet3) setenv("MDB_JET3_CHARSET", "CP936", 1);
        EXPECT_EQ(testsupport::oracleRows(Oracle::Mdbtools, path, "DATA", cols), asMdbtoolsSeesIt(rows)) << "mdbtools";
        // The count includes the row of all nulls: awkwardRows gives 6 rows, and mdb-count must
        // print "6\n".
        const auto count = testsupport::runCommand({"mdb-count", path, "DATA"});
        EXPECT_EQ(count.out, std::to_string(rows.size()) + "\n");
        const auto schema = testsupport::runCommand({"mdb-schema", path});
        EXPECT_EQ(schema.exitCode, 0) << schema.err;
        // The column name with a space must appear bracketed in the schema mdb-schema prints.
        EXPECT_NE(schema.out.find("[POWER OFF]"), std::string::npos);
    }
    if (testsupport::requireOracle(Oracle::MdbReader)) {
        EXPECT_EQ(testsupport::oracleRows(Oracle::MdbReader, path, "DATA", cols),
                  jet3 ? asMdbReaderSeesJet3(rows) : expected)
            << "mdb-reader";
    }
}

}  // namespace

TEST_P(CreatedFile, AwkwardValuesReadBackExactlyEverywhere) {
    // The column names are ASCII on Jet3, but the values stay Chinese (awkwardRows(false)), so
    // mdb-reader is compared through asMdbReaderSeesJet3.
    const bool jet3 = GetParam() == Version::Jet3;
    const auto rows = awkwardRows(false);
    const std::string path = make(rows, jet3 ? kAsciiTable : kTable);
    expectOraclesRead(path, rows, jet3);
    EXPECT_EQ(testsupport::engineTables(path), std::vector<std::string>{"DATA"});
}

TEST_P(CreatedFile, ChineseTextReadsBackInMdbtools) {
    // kTable keeps its Chinese column names even on Jet3, which is why only mdbtools reads this
    // file.
    if (!testsupport::requireOracle(Oracle::Mdbtools)) return;
    const auto rows = awkwardRows(false);
    const std::string path = make(rows);
    if (GetParam() == Version::Jet3) setenv("MDB_JET3_CHARSET", "CP936", 1);
    EXPECT_EQ(testsupport::oracleRows(Oracle::Mdbtools, path, "DATA", columnNames(kTable)), asMdbtoolsSeesIt(rows));
}

TEST_P(CreatedFile, TenThousandRowsSpanEnoughPagesForReferenceMaps) {
    std::vector<NewRow> rows;
    for (int i = 0; i < 10000; ++i) {
        const std::string n = std::to_string(i);
        // Inline commands make rows of ~300 bytes: more pages than an inline map covers.
        rows.push_back({"型号-" + n, "9600", "无", repeat("02030000020101", 4) + n + (n.size() % 2 ? "0" : ""),
                        i % 10 == 0 ? repeat("AB", 300) : repeat("4330350D", 7), repeat("4330300D", 7),
                        i % 3 ? std::optional<std::string>(repeat("5A", 30)) : std::nullopt});
    }
    const std::string path = make(rows, GetParam() == Version::Jet3 ? kAsciiTable : kTable);
    const Database db = Database::open(path);
    // Jet3 pages are half the size of Jet4 pages (2 KB against 4 KB), so the same rows need about
    // twice as many pages there.
    EXPECT_GT(db.file().pageCount(), db.version() == Version::Jet4 ? 512u : 1024u);
    const TableDef def = db.tableDef("DATA");
    EXPECT_EQ(def.rowCount, 10000u);
    // Every page the table's map lists is a data page of this table.
    for (uint32_t pg : readUsageMap(db.file(), def.ownedPages)) {
        EXPECT_EQ(db.file().page(pg).u8(0), page_type::Data);
        EXPECT_EQ(db.file().page(pg).u32(db.file().format().dataOwner), def.page);
    }
    expectOraclesRead(path, rows, GetParam() == Version::Jet3);
}

// A library with tables beside DATA (what a copy taken from a team library
// carries): every table reads back in full in every reader, memos of each
// table on their own pages.
TEST_P(CreatedFile, SeveralTablesReadBackEverywhere) {
    const bool jet3 = GetParam() == Version::Jet3;
    const NewTable source{"Source", {{"server", false, 255}, {"pulled", false, 40}}};
    const NewTable base{"Base", {{"row", false, 20}, {"model", false, 255}, {"code", true}, {"note", true}}};
    // DATA keeps ASCII values on Jet3 (awkwardRows(jet3)), and Source and Base hold only ASCII.
    // This is why the loop below compares mdb-reader with plain sortedLines.
    std::vector<NewTableContent> tables = {
        {jet3 ? kAsciiTable : kTable, awkwardRows(jet3)},
        {source, {{"postgresql://team@127.0.0.1:5432/codes", "2026-12-13T05:00:00Z"}}},
        {base, {}},
    };
    // Base rows get ids 1..300 and codes of 6 to 240 hex characters. Their 4000-character notes
    // are null on every seventh row, starting with i=0.
    for (int i = 0; i < 300; ++i)
        tables[2].rows.push_back({std::to_string(i + 1), "M-" + std::to_string(i), repeat("4F4E0D", 1 + i % 40),
                                  i % 7 ? std::optional<std::string>(repeat("AB", 2000)) : std::nullopt});
    CreateOptions options;
    options.version = GetParam();
    const std::string path = dir_.filePath("field.mdb").toStdString();
    createDatabaseFile(path, tables, options);

    // Every reader must list the three tables in exactly this order.
    const std::vector<std::string> names = {"Base", "DATA", "Source"};
    EXPECT_EQ(testsupport::engineTables(path), names);
    expectOraclesRead(path, tables[0].rows, jet3);
    for (Oracle o : {Oracle::Mdbtools, Oracle::MdbReader}) {
        if (!testsupport::requireOracle(o)) continue;
        EXPECT_EQ(testsupport::oracleTables(o, path), names) << testsupport::oracleName(o);
        // Index 0, DATA, was already checked by expectOraclesRead with its Jet3 decoding.
        for (size_t t = 1; t < tables.size(); ++t) {
            const auto& [table, rows] = tables[t];
            const auto expected = o == Oracle::Mdbtools ? asMdbtoolsSeesIt(rows) : sortedLines(rows);
            EXPECT_EQ(testsupport::oracleRows(o, path, table.name, columnNames(table)), expected)
                << testsupport::oracleName(o) << " " << table.name;
        }
    }
    for (size_t t = 1; t < tables.size(); ++t)
        EXPECT_EQ(testsupport::engineRows(path, tables[t].table.name, columnNames(tables[t].table)),
                  sortedLines(tables[t].rows));
    if (testsupport::requireOracle(Oracle::Mdbtools)) {
        const auto count = testsupport::runCommand({"mdb-count", path, "Base"});
        EXPECT_EQ(count.out, "300\n");
    }
}

// buildDatabase builds the file in memory, so each refusal is checked without touching disk.
TEST_P(CreatedFile, RefusesWhatCannotBeStored) {
    struct Case {
        const char* what;
        NewTable table;
        std::vector<NewRow> rows;
    } cases[] = {
        {"text longer than its column", kTable, {{repeat("x", 256), "", "", "", "", "", ""}}},
        {"too few values", kTable, {{"a", "b"}}},
        {"invalid UTF-8", kTable, {{"\xC3", "", "", "", "", "", ""}}},
        {"table name the catalog index cannot hold", NewTable{"数据", {{"a", false, 10}}}, {}},
        {"duplicate column", NewTable{"T", {{"a", false, 10}, {"A", true}}}, {}},
        {"no columns", NewTable{"T", {}}, {}},
    };
    for (const Case& c : cases) {
        CreateOptions options;
        options.version = GetParam();
        EXPECT_THROW(buildDatabase(c.table, c.rows, options), JetError) << c.what;
    }
    const NewTable small{"T", {{"a", false, 10}}};
    std::vector<NewTableContent> tooMany;
    // The count runs to i <= kMaxNewTables, which makes one table more than the limit allows.
    for (size_t i = 0; i <= kMaxNewTables; ++i) tooMany.push_back({NewTable{"T" + std::to_string(i), small.columns}, {}});
    const struct {
        const char* what;
        std::vector<NewTableContent> tables;
    } fileCases[] = {
        {"no table at all", {}},
        {"two tables whose names differ in letter case only", {{small, {}}, {NewTable{"t", {{"b", true}}}, {}}}},
        {"a table named like a system table", {{NewTable{"MSysObjects", {{"a", false, 10}}}, {}}}},
        {"more tables than the catalog page holds", tooMany},
    };
    for (const auto& c : fileCases) {
        CreateOptions options;
        options.version = GetParam();
        EXPECT_THROW(buildDatabase(c.tables, options), JetError) << c.what;
    }
    // Exactly kMaxNewTables tables, each with one row, must still be accepted.
    std::vector<NewTableContent> most;
    for (size_t i = 0; i < kMaxNewTables; ++i)
        most.push_back({NewTable{"Table" + std::to_string(i), {{"a", false, 10}, {"b", true}}}, {{"x", "y"}}});
    CreateOptions options;
    options.version = GetParam();
    EXPECT_EQ(Database::fromBytes(buildDatabase(most, options)).tables().size(), kMaxNewTables);

    // make with no rows leaves an empty DATA table at path. The second call aims at the same path
    // and must throw.
    const std::string path = make({});
    EXPECT_THROW(make({}), JetError) << "an existing file is never overwritten";
    // This reuses the options from the kMaxNewTables check, so it builds in the same version.
    createDatabaseFile(path, {{kTable, {{"A", "1", "2", "3", "4", "5", "6"}}}}, options, ExistingFile::Replace);
    EXPECT_EQ(testsupport::engineRows(path, "DATA", columnNames(kTable)).size(), 1u) << "replaced when asked";
}

// The names "Jet4" and "Jet3" become the test-name suffixes in place of parameter indexes.
INSTANTIATE_TEST_SUITE_P(BothFormats, CreatedFile, ::testing::Values(Version::Jet4, Version::Jet3),
                         [](const auto& info) { return info.param == Version::Jet4 ? "Jet4" : "Jet3"; });
