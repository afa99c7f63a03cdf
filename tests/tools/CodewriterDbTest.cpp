// The codewriter-db binary as a user runs it: exit codes, messages, files
// left behind, and the CSV it writes compared with what was imported and
// with an independent reader.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "codedb/CodeLibrary.h"
#include "codedb/jet/Database.h"
#include "support/Oracle.h"
#include "tools/ToolProcess.h"

namespace fs = std::filesystem;
using namespace testsupport;
using namespace tooltest;

namespace {

// Folder of sample databases, fixed at build time through CODEWRITER_FIXTURES_DIR.
const fs::path kFixtures = CODEWRITER_FIXTURES_DIR;

using CsvRow = std::vector<std::optional<std::string>>;

// Reads the tool's CSV independently of its own parser: quoted fields may
// hold commas, doubled quotes and line breaks; an unquoted empty field is null.
std::vector<CsvRow> parseCsv(const std::string& text) {
    std::vector<CsvRow> rows;
    CsvRow row;
    std::string field;
    // quoted records that the field began with a quote, so "" ends up as an empty string, not
    // null; inQuotes is true only between the opening quote and the closing quote.
    bool quoted = false, inQuotes = false;
    const auto endField = [&] {
        // For the text a,,"" this gives "a", null and "".
        row.push_back(quoted || !field.empty() ? std::optional<std::string>(field) : std::nullopt);
        field.clear();
        quoted = false;
    };
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inQuotes) {
            // Inside quotes, line breaks and commas belong to the field, a doubled quote adds one
            // quote and skips its partner, and a single quote ends quoting, so "Say ""Hi""" reads
            // as Say "Hi".
            if (c != '"') field += c;
            else if (i + 1 < text.size() && text[i + 1] == '"') field += text[++i];
            else inQuotes = false;
        } else if (c == '"' && field.empty() && !quoted) {
            // A quote opens quoting only as the first character of a field not yet quoted;
            // anywhere else it is kept as an ordinary character.
            inQuotes = quoted = true;
        } else if (c == ',') {
            endField();
        } else if (c == '\n') {
            // A line break outside quotes ends both the field and the row, so a blank line gives a
            // row with a single null field.
            endField();
            rows.push_back(std::move(row));
            row.clear();
        } else {
            field += c;
        }
    }
    // A last line with no trailing line break still becomes a row; text that ends in a line break
    // adds no empty row, because field and row are both empty at that point.
    if (!field.empty() || quoted || !row.empty()) {
        endField();
        rows.push_back(std::move(row));
    }
    return rows;
}

// Each test gets its own temporary folder, removed when the fixture is destroyed.
class CodewriterDb : public testing::Test {
protected:
    std::string path(const std::string& name) const { return dir_.filePath(QString::fromStdString(name)).toStdString(); }
    QTemporaryDir dir_;
};

// ---- create ---------------------------------------------------------------

TEST_F(CodewriterDb, CreateMakesAnEmptyLibraryAndNeverOverwrites) {
    struct Case {
        std::vector<std::string> flags;
        jet::Version version;
    };
    // No flag must give Jet 4, the same as --jet4.
    const Case cases[] = {{{}, jet::Version::Jet4}, {{"--jet4"}, jet::Version::Jet4}, {{"--jet3"}, jet::Version::Jet3}};
    int n = 0;
    for (const Case& c : cases) {
        // One file per case (lib0.mdb, lib1.mdb, lib2.mdb), since create refuses a name that
        // already exists.
        const std::string file = path("lib" + std::to_string(n++) + ".mdb");
        std::vector<std::string> args = {"create", file};
        args.insert(args.end(), c.flags.begin(), c.flags.end());
        const CommandResult created = tool(args);
        ASSERT_EQ(created.exitCode, 0) << describe(created);
        // The format is checked with the engine's own reader, not with the tool.
        EXPECT_EQ(jet::Database::open(file).version(), c.version) << file;
        EXPECT_TRUE(codedb::CodeLibrary(QString::fromStdString(file)).allRecords().empty());
        EXPECT_EQ(tool({"tables", file}).out, "DATA\n");
        // mdbtools is asked only when requireOracle finds it; otherwise only the tool's own checks
        // run.
        if (requireOracle(Oracle::Mdbtools)) {
            EXPECT_EQ(oracleTables(Oracle::Mdbtools, file), std::vector<std::string>{"DATA"});
        }

        const std::string before = readFile(file);
        // The second create asks for another format, so the refusal cannot come from the file
        // already matching; it must exit with 1, name the file and leave its bytes alone.
        const CommandResult again = tool({"create", file, "--jet3"});
        EXPECT_EQ(again.exitCode, 1) << describe(again);
        EXPECT_NE(again.err.find(file), std::string::npos) << again.err;
        EXPECT_EQ(readFile(file), before);
    }
    // Any existing file, not only a library.
    const std::string notes = path("notes.txt");
    writeFile(notes, "keep me");
    EXPECT_EQ(tool({"create", notes}).exitCode, 1);
    EXPECT_EQ(readFile(notes), "keep me");
}

// ---- import, export, list -------------------------------------------------

// Header in other case, a byte-order mark, quoted fields with commas and
// quotes, a blank line, parity in English (any case, short forms) and Chinese,
// commands padded with spaces.
const std::string kImportCsv =
    "\xEF\xBB\xBF"
    "Model,Baud,Parity,VGA,Video,Power_On,Power_Off\n"
    "\"Epson, EB-X04\",9600,none,0A0B,0C0D,0E0F,1011\n"
    "\"Say \"\"Hi\"\"\",19200,odd,AA,BB,CC,DD\n"
    "\"Two Lines\",4800,even,00,11,22,33\n"
    "明基 W6000,115200,无,AB,CD,EF,01\n"
    "\n"
    "爱普生 EB-S04,2400,奇,aa,bb,cc,dd\n"
    "3M X64,38400,偶,12,34,56,78\n"
    "NEC VT695,57600,E, 0A ,0B ,0C,0D\n"
    "Optoma HD20,9600,N,01,02,03,04\n";

// The same records in model order, as the export writes them.
const std::string kExportCsv =
    "model,baud,parity,vga,video,power_on,power_off\n"
    "3M X64,38400,偶,12,34,56,78\n"
    "\"Epson, EB-X04\",9600,无,0A0B,0C0D,0E0F,1011\n"
    "NEC VT695,57600,偶,0A,0B,0C,0D\n"
    "Optoma HD20,9600,无,01,02,03,04\n"
    "\"Say \"\"Hi\"\"\",19200,奇,AA,BB,CC,DD\n"
    "Two Lines,4800,偶,00,11,22,33\n"
    "爱普生 EB-S04,2400,奇,aa,bb,cc,dd\n"
    "明基 W6000,115200,无,AB,CD,EF,01\n";

TEST_F(CodewriterDb, ImportThenExportGivesTheRecordsInModelOrder) {
    const std::string csv = path("in.csv");
    writeFile(csv, kImportCsv);
    // Both formats run the same steps, each in files whose names carry the flag, such as
    // lib--jet4.mdb.
    for (const std::string flag : {"--jet4", "--jet3"}) {
        const std::string file = path("lib" + flag + ".mdb");
        ASSERT_EQ(tool({"create", file, flag}).exitCode, 0);
        const CommandResult imported = tool({"import", file, csv});
        ASSERT_EQ(imported.exitCode, 0) << describe(imported);
        // The import CSV has nine lines after the header, one of them blank; the blank line is
        // skipped, which leaves 8 records.
        EXPECT_NE(imported.err.find("已导入 8 条记录"), std::string::npos) << imported.err;

        // Standard output and a named file must receive the same text.
        const CommandResult toStdout = tool({"export", file});
        ASSERT_EQ(toStdout.exitCode, 0) << describe(toStdout);
        EXPECT_EQ(toStdout.out, kExportCsv) << flag;
        const std::string exported = path("out" + flag + ".csv");
        ASSERT_EQ(tool({"export", file, exported}).exitCode, 0);
        EXPECT_EQ(readFile(exported), kExportCsv) << flag;

        // An independent reader sees the normalised values.
        if (requireOracle(Oracle::Mdbtools)) {
            ::setenv("MDB_JET3_CHARSET", "CP936", 1);
            // The expected rows come from kExportCsv in the canonical form, with the header
            // dropped and the rows sorted, matching the order oracleRows is compared in;
            // MDB_JET3_CHARSET, set just above, tells mdbtools that Jet 3 text is in CP936.
            std::vector<std::string> expected;
            for (const CsvRow& row : parseCsv(kExportCsv)) expected.push_back(canonicalLine(row));
            expected.erase(expected.begin());  // header
            std::sort(expected.begin(), expected.end());
            std::vector<std::string> columns;
            // codeColumnNames gives the library's columns in the CSV's order.
            for (const QString& c : codedb::codeColumnNames()) columns.push_back(c.toStdString());
            EXPECT_EQ(oracleRows(Oracle::Mdbtools, file, "DATA", columns), expected) << flag;
        }

        // `list`: one tab-separated line per record, same order.
        std::string listed;
        const std::vector<CsvRow> records = parseCsv(kExportCsv);
        // k starts at 1 to skip the header row.
        for (size_t k = 1; k < records.size(); ++k) {
            // Fields are joined by tabs and a null prints as empty; "Epson, EB-X04" appears
            // without quotes here, because a comma needs no quoting in tab-separated lines.
            for (size_t i = 0; i < records[k].size(); ++i) listed += (i ? "\t" : "") + records[k][i].value_or("");
            listed += "\n";
        }
        const CommandResult list = tool({"list", file});
        EXPECT_EQ(list.exitCode, 0);
        EXPECT_EQ(list.out, listed) << flag;

        // The export imports again into a new library unchanged.
        const std::string copy = path("copy" + flag + ".mdb");
        ASSERT_EQ(tool({"create", copy}).exitCode, 0);
        // The file written by export is imported into a fresh library, and exporting that library
        // must give kExportCsv again.
        ASSERT_EQ(tool({"import", copy, exported}).exitCode, 0);
        EXPECT_EQ(tool({"export", copy}).out, kExportCsv) << flag;
    }
}

TEST_F(CodewriterDb, ExportedTableMatchesMdbtools) {
    // Without mdbtools the test returns before it opens any fixture.
    if (!requireOracle(Oracle::Mdbtools)) return;
    const std::pair<const char*, const char*> tables[] = {{"testUnicodeCompV2003.mdb", "Table"},
                                                          {"testV1997.mdb", "Table1"}};
    for (const auto& [name, table] : tables) {
        const std::string file = (kFixtures / name).string();
        if (!requireFixture(file)) continue;
        const jet::Database db = jet::Database::open(file);
        // Jet 3 text is read in the file's own code page, which is taken from the header; for
        // example, 936 becomes CP936 for mdbtools.
        if (db.version() == jet::Version::Jet3)
            ::setenv("MDB_JET3_CHARSET", ("CP" + std::to_string(db.file().header().codePage)).c_str(), 1);
        const jet::TableDef def = db.tableDef(table);

        // --table exports a table other than the library's DATA.
        const CommandResult r = tool({"export", file, "--table", table});
        ASSERT_EQ(r.exitCode, 0) << describe(r);
        std::vector<CsvRow> rows = parseCsv(r.out);
        ASSERT_FALSE(rows.empty());
        CsvRow header;
        // The header row must be the table's column names in definition order.
        for (const jet::Column& c : def.columns) header.push_back(c.name);
        EXPECT_EQ(rows[0], header) << name;
        rows.erase(rows.begin());

        std::vector<std::string> textColumns;
        std::vector<size_t> at;
        // at keeps the position of each text or memo column, so the same fields are picked from
        // every row; the table must have at least one such column.
        for (size_t i = 0; i < def.columns.size(); ++i)
            if (def.columns[i].isText() || def.columns[i].type == jet::column_type::Memo) {
                textColumns.push_back(def.columns[i].name);
                at.push_back(i);
            }
        ASSERT_FALSE(textColumns.empty()) << name;
        std::vector<std::string> exported;
        for (const CsvRow& row : rows) {
            // Every row must have one field per column before fields are picked by position.
            ASSERT_EQ(row.size(), def.columns.size()) << name;
            CsvRow picked;
            for (size_t i : at) picked.push_back(row[i]);
            exported.push_back(canonicalLine(picked));
        }
        std::sort(exported.begin(), exported.end());
        // cutAtNul cuts each tab-separated field at its first NUL byte and sorts again, as
        // OracleTest shows with {"b\0x\tc", "a\0"} becoming {"a", "b\tc"}; only the engine's side
        // is cut before the comparison.
        EXPECT_EQ(cutAtNul(exported), oracleRows(Oracle::Mdbtools, file, table, textColumns)) << name;
    }
}

// ---- refusals -------------------------------------------------------------

TEST_F(CodewriterDb, BadCsvLineIsNamedAndNothingIsImported) {
    const std::string file = path("lib.mdb");
    const std::string seed = path("seed.csv");
    writeFile(seed, "model,baud,parity,vga,video,power_on,power_off\nExisting Model,9600,none,00,00,00,00\n");
    ASSERT_EQ(tool({"create", file}).exitCode, 0);
    // The seeded record makes the case of a model already in the library possible.
    ASSERT_EQ(tool({"import", file, seed}).exitCode, 0);
    // Every refusal below is checked against these bytes.
    const std::string before = readFile(file);

    // A blank line 2 and a good line 3, so the bad record is on physical
    // line 4; a good line follows it.
    const std::string head =
        "model,baud,parity,vga,video,power_on,power_off\n"
        "\n"
        "\"Good, Model\",9600,none,00,00,00,00\n";
    // A good line follows the bad one, so the refusal must cover the whole file and not only what
    // comes before the bad line.
    const std::string tail = "Fine Model,9600,none,00,00,00,00\n";
    // 256 characters, which the case list treats as longer than the model column.
    const std::string longModel(256, 'M');
    struct Case {
        const char* what;
        std::string line;
        const char* column;  // as the header spells it; null for the whole line
    };
    const Case cases[] = {
        {"too few fields", "Bad,9600,none,00,00,00\n", nullptr},
        {"too many fields", "Bad,9600,none,00,00,00,00,00\n", nullptr},
        {"unclosed quote", "\"Bad,9600,none,00,00,00,00\n", nullptr},
        {"odd-length command", "Bad,9600,none,00,ABC,00,00\n", "video"},
        {"spaces between the bytes", "Bad,9600,none,AA BB,00,00,00\n", "vga"},
        {"not hex", "Bad,9600,none,00,00,ZZ,00\n", "power_on"},
        {"baud not offered", "Bad,1200,none,00,00,00,00\n", "baud"},
        {"parity not offered", "Bad,9600,mark,00,00,00,00\n", "parity"},
        {"tab in the model", "Bad\tModel,9600,none,00,00,00,00\n", "model"},
        {"line break in the model", "\"Bad\nModel\",9600,none,00,00,00,00\n", "model"},
        {"NUL in the model", std::string("Bad\0Model,9600,none,00,00,00,00\n", 32), "model"},
        {"model longer than its column", longModel + ",9600,none,00,00,00,00\n", "model"},
        {"duplicate model", "\"Good, Model\",4800,odd,11,11,11,11\n", "model"},
        {"model already in the library", "Existing Model,4800,odd,11,11,11,11\n", "model"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string csv = path("bad.csv");
        // bad.csv is rewritten for every case, with the same head and tail around the case's line.
        writeFile(csv, head + c.line + tail);
        const CommandResult r = tool({"import", file, csv});
        EXPECT_EQ(r.exitCode, 1) << describe(r);
        EXPECT_NE(r.err.find("第 4 行"), std::string::npos) << r.err;
        if (c.column) {
            // The column must be named as the header spells it, inside Chinese quotation marks and
            // followed by 列, as in “video”列.
            EXPECT_NE(r.err.find(std::string("“") + c.column + "”列"), std::string::npos) << r.err;
        }
        // The command line has no window buttons to point to.
        EXPECT_EQ(r.err.find("按钮"), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find("位数"), std::string::npos) << r.err;
        // Each refusal leaves the library byte for byte as it was.
        EXPECT_EQ(readFile(file), before);
    }
    // Only the seeded record remains, with none stored as 无.
    EXPECT_EQ(tool({"list", file}).out, "Existing Model\t9600\t无\t00\t00\t00\t00\n");
}

// A Jet 3 library counts its text columns in bytes of the code page: 128
// Chinese characters are 256 bytes, one too many for the model column.
TEST_F(CodewriterDb, TypedRecordsAreRefusedNamingTheArgumentOrLine) {
    const std::string file = path("lib.mdb");
    ASSERT_EQ(tool({"create", file, "--jet3"}).exitCode, 0);
    const std::string before = readFile(file);
    std::string wideModel;
    // Each 投 is three bytes in UTF-8, so wideModel.substr(3) further down drops exactly one
    // character, leaving 127 characters, which is 254 bytes in the code page.
    for (int i = 0; i < 128; ++i) wideModel += "投";
    // Builds an add command in which only the model and the VGA code vary.
    const auto add = [&](const std::string& model, const std::string& vga) {
        return std::vector<std::string>{"add", file, model, "9600", "none", vga, "00", "00", "00"};
    };
    const struct {
        std::vector<std::string> args;
        const char* named;
    } cases[] = {
        {add("Tab\tModel", "00"), "命令行参数 MODEL"},
        {add(wideModel, "00"), "命令行参数 MODEL"},
        {add("Fine", "AA BB"), "命令行参数 VGA"},
        {add("Fine", "0G"), "命令行参数 VGA"},
    };
    for (const auto& c : cases) {
        const CommandResult r = tool(c.args);
        EXPECT_EQ(r.exitCode, 1) << c.named << describe(r);
        // The message must name the argument that was refused.
        EXPECT_NE(r.err.find(c.named), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find("按钮"), std::string::npos) << r.err;
    }
    const std::string csv = path("wide.csv");
    writeFile(csv, "model,baud,parity,vga,video,power_on,power_off\n" + wideModel + ",9600,none,00,00,00,00\n");
    const CommandResult imported = tool({"import", file, csv});
    EXPECT_EQ(imported.exitCode, 1) << describe(imported);
    // When the same model comes through import, it is named by line and column instead.
    EXPECT_NE(imported.err.find("第 2 行“model”列"), std::string::npos) << imported.err;
    // The refused import leaves the library's bytes unchanged.
    EXPECT_EQ(readFile(file), before);
    // One character less fits.
    EXPECT_EQ(tool(add(wideModel.substr(3), "00")).exitCode, 0);
}

TEST_F(CodewriterDb, HelpAndVersionGoToStandardOutput) {
    // The long and the short form must both print usage to standard output, exit with 0 and leave
    // standard error empty.
    for (const std::string flag : {"--help", "-h"}) {
        const CommandResult r = tool({flag});
        EXPECT_EQ(r.exitCode, 0) << flag << describe(r);
        EXPECT_NE(r.out.find("用法"), std::string::npos) << flag;
        EXPECT_NE(r.out.find("codewriter-db export FILE [CSV]"), std::string::npos) << flag;
        EXPECT_EQ(r.err, "") << flag;
    }
    const CommandResult version = tool({"--version"});
    EXPECT_EQ(version.exitCode, 0) << describe(version);
    // CODEWRITER_VERSION comes from the build, so the version line is compared exactly.
    EXPECT_EQ(version.out, "codewriter-db " CODEWRITER_VERSION "\n");
}

// A library cut short is named as damaged by every command, and neither an
// add nor an import writes into it.
TEST_F(CodewriterDb, LibraryCutShortIsRefusedAndNotWritten) {
    const std::string whole = path("whole.mdb");
    ASSERT_EQ(tool({"create", whole}).exitCode, 0);
    ASSERT_EQ(tool({"add", whole, "M1", "9600", "none", "00", "01", "02", "03"}).exitCode, 0);
    const std::string bytes = readFile(whole);
    const std::string csv = path("new.csv");
    writeFile(csv, "model,baud,parity,vga,video,power_on,power_off\nM2,9600,none,00,01,02,03\n");
    const struct {
        const char* what;
        std::string content;
        const char* reason;
    } cuts[] = {
        {"one byte short", bytes.substr(0, bytes.size() - 1), "不是页大小"},
        {"only the first pages", bytes.substr(0, 10 * 4096), "MSysObjects"},
    };
    for (const auto& cut : cuts) {
        SCOPED_TRACE(cut.what);
        const std::string file = path("cut.mdb");
        // Both cuts are written to the same name, cut.mdb.
        writeFile(file, cut.content);
        // The commands cover reading (list, export) and writing (add, import).
        const std::vector<std::vector<std::string>> commands = {
            {"list", file}, {"export", file}, {"export", file, "--table", "DATA"},
            {"add", file, "M2", "9600", "none", "00", "01", "02", "03"}, {"import", file, csv}};
        for (const std::vector<std::string>& args : commands) {
            const CommandResult r = tool(args);
            // Any nonzero exit is accepted; only the reason text is pinned.
            EXPECT_NE(r.exitCode, 0) << args[0] << "\n" << describe(r);
            EXPECT_NE(r.err.find(cut.reason), std::string::npos) << args[0] << "\n" << describe(r);
        }
        // Compared with == inside EXPECT_TRUE, so a failure prints the short note instead of two
        // whole files.
        EXPECT_TRUE(readFile(file) == cut.content) << "the damaged library was written";
    }
}

TEST_F(CodewriterDb, UsageErrorsExitTwoWithAChineseReason) {
    const std::string file = path("lib.mdb");
    ASSERT_EQ(tool({"create", file}).exitCode, 0);
    const std::string fresh = path("fresh.mdb");
    // Covers missing, extra and unknown arguments, conflicting or malformed format flags, and an
    // option with no value.
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"frobnicate", file},
        {"--frobnicate"},
        {"create"},
        {"create", fresh, "--jet5"},
        {"create", fresh, "--jet3", "--jet4"},
        {"create", fresh, "--jet3=yes"},
        {"import", file},
        {"import", file, "a.csv", "b.csv"},
        {"export"},
        {"export", file, "--table"},
        {"export", file, "a.csv", "b.csv"},
        {"list"},
        {"list", file, file},
        {"list", file, "--jet3"},
        {"tables"},
        {"delete", file, "-X1"},  // a model like an option needs "--" before it
    };
    for (const auto& args : cases) {
        const CommandResult r = tool(args);
        std::string shown;
        for (const std::string& a : args) shown += a + " ";
        EXPECT_EQ(r.exitCode, 2) << shown << describe(r);
        EXPECT_EQ(r.out, "") << shown;
        EXPECT_NE(r.err.find("用法"), std::string::npos) << shown;
        // Only the first line is the reason; the usage text after it holds command syntax such as
        // "codewriter-db export FILE [CSV]", so it is not checked for English.
        const std::string reason = r.err.substr(0, r.err.find('\n'));
        EXPECT_FALSE(hasEnglishPhrase(reason)) << shown << reason;
        // The reason starts with the program name followed by a full-width colon.
        EXPECT_NE(reason.find("codewriter-db："), std::string::npos) << shown << reason;
    }
    // None of the malformed create commands made the file.
    EXPECT_FALSE(fs::exists(fresh));
    // After "--", a model may start with a dash and is added as given.
    const CommandResult dashed = tool({"add", file, "--", "-X1", "9600", "none", "00", "00", "00", "00"});
    EXPECT_EQ(dashed.exitCode, 0) << describe(dashed);
    EXPECT_EQ(tool({"list", file}).out, "-X1\t9600\t无\t00\t00\t00\t00\n");
}

// ---- add, update, delete --------------------------------------------------

std::vector<std::string> libraryColumns() {
    // The library's column names as std::string, in the order codeColumnNames gives them.
    std::vector<std::string> columns;
    for (const QString& c : codedb::codeColumnNames()) columns.push_back(c.toStdString());
    return columns;
}

TEST_F(CodewriterDb, AddUpdateDeleteChangeWhatMdbtoolsReads) {
    if (!requireOracle(Oracle::Mdbtools)) return;
    ::setenv("MDB_JET3_CHARSET", "CP936", 1);
    const std::string longCommand(600, 'A');  // beyond a row: stored on an LVAL page
    for (const std::string flag : {"--jet4", "--jet3"}) {
        SCOPED_TRACE(flag);
        const std::string file = path("lib" + flag + ".mdb");
        ASSERT_EQ(tool({"create", file, flag}).exitCode, 0);
        // The steps give parity in full, in Chinese and in a one-letter form, rename a record
        // through update, keep the model in another update, and delete one record.
        const std::vector<std::vector<std::string>> steps = {
            {"add", file, "Epson EB-X04", "9600", "none", "0A0B", "0C0D", "0E0F", "1011"},
            {"add", file, "明基 W6000", "115200", "偶", "AB", "CD", "EF", "01"},
            {"add", file, "3M X64", "38400", "o", "12", "34", "56", "78"},
            {"update", file, "Epson EB-X04", "Epson EB-X05", "19200", "odd", longCommand, "0C", "0E", "10"},
            {"update", file, "3M X64", "3M X64", "2400", "none", " 99 ", "88", "77", "66"},
            {"delete", file, "明基 W6000"},
        };
        for (const auto& step : steps) {
            const CommandResult r = tool(step);
            // ASSERT ends the test at the first failing step, since each step relies on the ones
            // before it.
            ASSERT_EQ(r.exitCode, 0) << step[0] << " " << step[2] << ": " << describe(r);
        }
        // The rows are in sorted order; parity is stored as 无 or 奇 whatever form was typed, and "
        // 99 " is stored trimmed to 99.
        const std::vector<std::string> expected = {
            "3M X64\t2400\t无\t99\t88\t77\t66",
            "Epson EB-X05\t19200\t奇\t" + longCommand + "\t0C\t0E\t10",
        };
        EXPECT_EQ(oracleRows(Oracle::Mdbtools, file, "DATA", libraryColumns()), expected);
        // mdb-count must see exactly two rows, so the deleted record is no longer counted.
        EXPECT_EQ(runCommand({"mdb-count", file, "DATA"}).out, "2\n");
        EXPECT_EQ(tool({"list", file}).out, expected[0] + "\n" + expected[1] + "\n");
    }
}

TEST_F(CodewriterDb, ChangesNamingNoOrSeveralRecordsAreRefusedAndChangeNothing) {
    const std::string file = path("lib.mdb");
    // Every record has the same fields except the model.
    auto record = [](const char* model) {
        codedb::ProjectorRecord r;
        r.model = QString::fromUtf8(model);
        r.baud = "9600";
        r.parity = "无";
        r.vga = r.video = r.powerOn = r.powerOff = "00";
        return r;
    };
    // Older libraries can hold a model twice; bulk creation does not check.
    codedb::CodeLibrary::create(QString::fromStdString(file), jet::Version::Jet4,
                                {record("Twice"), record("Twice"), record("Once"), record("Other")});
    const std::string before = readFile(file);
    const std::vector<std::string> fields = {"9600", "none", "11", "22", "33", "44"};
    // with puts the file after the command and appends the six fields, so with({"update",
    // "Absent", "Absent"}) becomes update FILE Absent Absent 9600 none 11 22 33 44.
    auto with = [&](std::vector<std::string> args) {
        args.insert(args.begin() + 1, file);
        args.insert(args.end(), fields.begin(), fields.end());
        return args;
    };
    struct Case {
        const char* what;
        std::vector<std::string> args;
        const char* named;
    };
    // Model matching is exact: "once" must not match "Once".
    const Case cases[] = {
        {"update of an absent model", with({"update", "Absent", "Absent"}), "Absent"},
        {"delete of an absent model", {"delete", file, "Absent"}, "Absent"},
        {"model matched only ignoring case", {"delete", file, "once"}, "once"},
        {"update of a model held twice", with({"update", "Twice", "Twice"}), "Twice"},
        {"delete of a model held twice", {"delete", file, "Twice"}, "Twice"},
        {"add of a model already there", with({"add", "Once"}), "Once"},
        {"update onto another record's model", with({"update", "Once", "Other"}), "Other"},
    };
    for (const Case& c : cases) {
        const CommandResult r = tool(c.args);
        EXPECT_EQ(r.exitCode, 1) << c.what << ": " << describe(r);
        EXPECT_NE(r.err.find(c.named), std::string::npos) << c.what << ": " << r.err;
        EXPECT_EQ(readFile(file), before) << c.what;
    }
    // Wrong argument counts are usage errors with exit 2, not refusals with exit 1.
    for (const auto& args : std::vector<std::vector<std::string>>{
             {"add", file, "Short", "9600", "none", "00", "00", "00"},
             {"update", file, "Once", "Once", "9600", "none", "00", "00", "00"},
             {"delete", file},
             {"delete", file, "Once", "Other"}}) {
        EXPECT_EQ(tool(args).exitCode, 2) << args[0] << " with " << args.size() << " arguments";
    }
    EXPECT_EQ(readFile(file), before);
}

}  // namespace

// Another program holding the library: every command waits as long as
// --wait says, then says why and leaves the file alone.
TEST_F(CodewriterDb, ALibraryHeldByAnotherProgramIsWaitedForThenRefused) {
    const std::string file = path("lib.mdb");
    // add on a missing file fails with 1, so add never makes a library.
    ASSERT_EQ(tool({"add", file, "M1", "9600", "none", "00", "01", "02", "03"}).exitCode, 1) << "no library yet";
    ASSERT_EQ(tool({"create", file}).exitCode, 0);
    ASSERT_EQ(tool({"add", file, "M1", "9600", "none", "00", "01", "02", "03"}).exitCode, 0);
    const std::string before = readFile(file);
    // This process opens the library and takes an exclusive flock on it, which every command must
    // treat as another program's hold.
    const int holder = ::open(file.c_str(), O_RDWR);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(::flock(holder, LOCK_EX), 0);
    // Reading and writing commands are both refused, and a wait of 0 is refused as well.
    const std::vector<std::vector<std::string>> commands = {
        {"list", file, "--wait", "0.2"},
        {"export", file, "--wait", "0.2"},
        {"add", file, "M2", "9600", "none", "00", "01", "02", "03", "--wait", "0.2"},
        {"delete", file, "M1", "--wait", "0"},
    };
    for (const std::vector<std::string>& args : commands) {
        const CommandResult r = tool(args);
        EXPECT_EQ(r.exitCode, 1) << args[0] << "\n" << describe(r);
        EXPECT_NE(r.err.find("正被另一个程序使用"), std::string::npos) << args[0] << "\n" << describe(r);
    }
    // The refused commands left the library's bytes unchanged.
    EXPECT_EQ(readFile(file), before);
    ::close(holder);
    // Closing the descriptor releases the flock, and the same command then succeeds.
    EXPECT_EQ(tool({"list", file, "--wait", "0.2"}).exitCode, 0);
    // Plain text, nan and the well-formed 1e9 are all usage errors that name the option.
    for (const char* bad : {"abc", "nan", "1e9"}) {
        const CommandResult r = tool({"list", file, "--wait", bad});
        EXPECT_EQ(r.exitCode, 2) << bad << "\n" << describe(r);
        EXPECT_NE(r.err.find("--wait"), std::string::npos) << describe(r);
    }
}
