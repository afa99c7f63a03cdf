// Edits on tables whose indexes Access made: a descending Long index over
// several pages (compIndexTestV2000), an empty table filled until its text
// index splits (bigIndexTestV2000), and descending text and AutoNumber
// indexes. After each step the index oracle's check passes and every reader
// shows the rows we expect.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <filesystem>
#include <fstream>
#include <map>

#include "CodeTables.h"
#include "WriteChecks.h"
#include "codedb/jet/TableEditor.h"
#include "codedb/jet/UsageMap.h"
#include "support/IndexOracle.h"

namespace fs = std::filesystem;
using namespace jet;
using writecheck::readFile;

namespace {

const fs::path kFixtures = CODEWRITER_FIXTURES_DIR;

// A table changed through the editor, one change per editor, with the rows
// it must hold kept apart from what the engine reads back.
class EditedTable {
public:
    EditedTable(std::string path, std::string table) : path_(std::move(path)), table_(std::move(table)) {
        const Database db = Database::open(path_);
        def_ = db.tableDef(table_);
        columns_ = codetables::columnNames(def_);
        db.forEachRow(def_, [&](const RowLocation&, const RowValues& v) { expected_.push_back(v); });
    }

    const std::string& path() const { return path_; }
    size_t rowCount() const { return expected_.size(); }
    size_t column(const std::string& name) const { return codetables::columnIndex(columns_, name); }
    // A row with these text values, null elsewhere.
    NewRow row(const std::map<std::string, std::string>& texts) const { return codetables::rowOf(columns_, texts); }

    // New rows hold what we gave in text columns and what the engine chose
    // (an AutoNumber) elsewhere.
    void insertMany(const std::vector<NewRow>& rows) {
        TableEditor editor(path_, table_);
        const std::vector<RowLocation> at = editor.insertMany(rows);
        for (size_t i = 0; i < rows.size(); ++i) expected_.push_back(withOtherColumnsOf(rows[i], editor.read(at[i]).value()));
    }
    // Changes the given text columns; the row keeps the rest.
    void update(const RowLocation& at, const std::map<std::string, std::string>& texts) {
        TableEditor editor(path_, table_);
        const RowValues before = editor.read(at).value();
        NewRow to = withOtherColumnsOf(row({}), before);
        for (const auto& [name, value] : texts) to[column(name)] = value;
        editor.update(at, textsOnly(to));
        *expectedRow(before) = to;
    }
    void remove(const RowLocation& at) {
        TableEditor editor(path_, table_);
        const RowValues before = editor.read(at).value();
        editor.remove(at);
        expected_.erase(expectedRow(before));
    }
    std::vector<std::pair<RowLocation, RowValues>> rows() const { return TableEditor(path_, table_).rows(); }

    // What is wrong now: the oracle's check and the readers' rows.
    std::string problems() const {
        std::string out;
        const testsupport::CommandResult check = testsupport::indexOracleCheck(path_, table_);
        if (check.exitCode != 0) out += "index check: " + check.out + check.err + "\n";
        return out + writecheck::readersDisagree(path_, table_, columns_, expected_);
    }

    // Pages of real index `index` and the type of its root page.
    std::pair<size_t, uint8_t> indexShape(size_t index = 0) const {
        const Database db = Database::open(path_);
        const TableDef def = db.tableDef(table_);
        const RealIndex& r = def.realIndexes.at(index);
        return {readUsageMap(db.file(), r.usageMap).size(), db.file().page(r.rootPage).u8(0)};
    }

private:
    bool text(size_t i) const {
        return def_.columns[i].type == column_type::Text || def_.columns[i].type == column_type::Memo;
    }
    NewRow withOtherColumnsOf(NewRow r, const RowValues& stored) const {
        for (size_t i = 0; i < r.size(); ++i)
            if (!text(i)) r[i] = stored[i];
        return r;
    }
    std::vector<NewRow>::iterator expectedRow(const RowValues& stored) {
        const auto it = std::find(expected_.begin(), expected_.end(), stored);
        if (it == expected_.end()) throw std::runtime_error("the table holds a row it should not");
        return it;
    }
    NewRow textsOnly(NewRow r) const {
        for (size_t i = 0; i < r.size(); ++i)
            if (!text(i)) r[i].reset();
        return r;
    }

    std::string path_, table_;
    TableDef def_;
    std::vector<std::string> columns_;
    std::vector<NewRow> expected_;
};

std::string copyFixture(const QTemporaryDir& dir, const std::string& name) {
    const std::string to = dir.filePath(QString::fromStdString(name)).toStdString();
    fs::copy_file(kFixtures / name, to, fs::copy_options::overwrite_existing);
    fs::permissions(to, fs::perms::owner_read | fs::perms::owner_write);
    return to;
}

bool requireAll(const std::string& fixture) {
    return testsupport::requireFixture(kFixtures / fixture) && testsupport::requireIndexOracle();
}

// Access's descending Long index of 512 rows: rows that move keep their
// keys, null keys of new rows sort last, and deleting most rows merges the
// leaves back.
TEST(AccessIndexEdits, DescendingLongIndexOverSeveralPages) {
    if (!requireAll("compIndexTestV2000.mdb")) return;
    QTemporaryDir dir;
    EditedTable t(copyFixture(dir, "compIndexTestV2000.mdb"), "Table1");
    const auto [startPages, startRoot] = t.indexShape();
    ASSERT_EQ(startRoot, page_type::IndexNode) << "the fixture's index should span several leaves";

    t.insertMany({t.row({{"RS_AGENTE", "new"}, {"DC_AGENTE", "one"}}), t.row({{"RS_AGENTE", "new"}})});
    EXPECT_EQ(t.problems(), "");

    // Longer texts: rows outgrow their pages and move with their keys.
    for (size_t i = 0; i < t.rowCount(); i += 40) t.update(t.rows().at(i).first, {{"RS_AGENTE", std::string(55, 'x')}});
    EXPECT_EQ(t.problems(), "");

    // Down to a handful, deleting from the first and the last data pages.
    for (bool front = true; t.rowCount() > 8; front = !front) {
        const auto now = t.rows();
        t.remove(front ? now.front().first : now.back().first);
    }
    const auto [endPages, endRoot] = t.indexShape();
    EXPECT_LT(endPages, startPages);
    EXPECT_EQ(endRoot, page_type::IndexLeaf);
    EXPECT_EQ(t.problems(), "");
}

// Access's empty table with a text index: filled in one import until the
// leaves split, then emptied again.
TEST(AccessIndexEdits, EmptyTableFilledUntilItsIndexSplitsAndEmptiedAgain) {
    if (!requireAll("bigIndexTestV2000.mdb")) return;
    QTemporaryDir dir;
    EditedTable t(copyFixture(dir, "bigIndexTestV2000.mdb"), "Table1");
    std::vector<NewRow> rows;
    for (int i = 0; i < 300; ++i) {
        const std::string n = std::to_string((i * 97) % 300);  // not in key order
        rows.push_back(t.row({{"col1", "KEY " + std::string(3 - n.size(), '0') + n + std::string(90, 'k')}, {"col2", "v"}}));
    }
    t.insertMany(rows);
    EXPECT_EQ(t.indexShape().second, page_type::IndexNode);
    EXPECT_EQ(t.problems(), "");
    for (const auto& [at, values] : t.rows()) t.remove(at);
    EXPECT_EQ(t.indexShape(), (std::pair<size_t, uint8_t>{1, page_type::IndexLeaf}));
    EXPECT_EQ(t.problems(), "");
}

// Turns every column of every index of `table` descending. Only sound while
// the table is empty: the keys stored so far are left as they are.
void makeIndexesDescending(const std::string& path, const std::string& table) {
    std::string bytes = readFile(path);
    const Database db = Database::fromBytes(Bytes(bytes.begin(), bytes.end()));
    const JetFormat& f = db.file().format();
    const TableDef def = db.tableDef(table);
    ASSERT_EQ(def.rowCount, 0u);
    auto* page = reinterpret_cast<uint8_t*>(bytes.data()) + size_t(db.table(table).page) * f.pageSize;
    ASSERT_EQ(ByteView(page, f.pageSize).u32(tdef::NextPage), 0u);
    size_t pos = f.tdefHeaderEnd + def.realIndexes.size() * f.realIdxCounterSize + def.columns.size() * f.columnDescSize;
    for (size_t i = 0; i < def.columns.size(); ++i) pos += f.nameLengthSize + ByteView(page, f.pageSize).u16(pos);
    for (size_t i = 0; i < def.realIndexes.size(); ++i)
        for (size_t k = 0; k < def.realIndexes[i].columns.size(); ++k)
            page[pos + i * f.realIdxDefSize + f.realIdxColumns + k * tdef::IndexColumnSlotSize + tdef::IndexColumnOrder] =
                tdef::IndexDescending;
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// Descending AutoNumber and text (with ignorable marks and CJK) keys, in a
// library whose indexes were made descending while it was empty: the
// oracle's lookups use its own descending keys.
TEST(AccessIndexEdits, DescendingTextAndAutoNumberKeys) {
    if (!testsupport::requireIndexOracle()) return;
    QTemporaryDir dir;
    const std::string path = dir.filePath("desc.mdb").toStdString();
    testsupport::indexOracleMake(path, "pk+modelidx", {});
    makeIndexesDescending(path, "DATA");
    ASSERT_EQ(Database::open(path).tableDef("DATA").realIndexes.size(), 2u);
    EditedTable t(path, "DATA");
    const std::string model = codetables::kTable.columns[0].name;
    std::vector<NewRow> rows;
    for (const std::string m : {"EB-X05", "A'B-C", "中文投影机", "", "A", "AB", "ＡＢＣ１２３"})
        rows.push_back(t.row({{model, m}}));
    for (int i = 0; i < 200; ++i) rows.push_back(t.row({{model, "MODEL " + std::to_string(i * 37 % 200)}}));
    t.insertMany(rows);
    EXPECT_EQ(t.problems(), "");
    const auto stored = t.rows();
    for (size_t i = 0; i < stored.size(); i += 3) t.remove(stored[i].first);
    t.update(t.rows().front().first, {{model, "AB-"}});
    t.update(t.rows().back().first, {{model, "A"}});
    EXPECT_EQ(t.problems(), "");
}

}  // namespace
