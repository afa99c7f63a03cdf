// Changes to libraries shaped the way Access leaves them (an "ID"
// AutoNumber, a primary key, a model index), made by the index oracle: after
// every change the oracle's index check passes and every reader shows the
// rows we expect, ID included.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>

#include "CodeTables.h"
#include "WriteChecks.h"
#include "codedb/jet/DatabaseCreator.h"
#include "codedb/jet/IndexMaintenance.h"
#include "codedb/jet/TableAppender.h"
#include "codedb/jet/TableEditor.h"
#include "codedb/jet/UsageMap.h"
#include "support/IndexOracle.h"

using namespace jet;
using writecheck::readFile;

namespace {

// The library's seven values for a model; the ID column is left to the engine.
std::vector<std::string> fieldsOf(const std::string& model) {
    return {model, "9600", "无", "0201", "0202", "0203", "0204"};
}

// A library made by the oracle, changed through the editor, with the rows
// (ID as text) it must hold.
class OracleLibrary {
public:
    OracleLibrary(const QTemporaryDir& dir, const std::string& variant, const std::vector<std::string>& models,
                  int generate = 0)
        : path_(dir.filePath(QString::fromStdString(variant) + ".mdb").toStdString()) {
        std::vector<std::vector<std::string>> rows;
        for (const std::string& m : models) rows.push_back(fieldsOf(m));
        testsupport::indexOracleMake(path_, variant, rows, generate);
        reread();
    }
    // A library that exists already (a copy made by the tool).
    explicit OracleLibrary(std::string path) : path_(std::move(path)) { reread(); }
    // The rows as the file holds them now (after a change made elsewhere).
    void reread() {
        const Database db = Database::open(path_);
        const TableDef def = db.tableDef("DATA");
        columns_ = codetables::columnNames(def);
        expected_.clear();
        db.forEachRow(def, [&](const RowLocation& at, const RowValues& v) { expected_[at] = v; });
    }

    const std::string& path() const { return path_; }
    const std::vector<std::string>& columns() const { return columns_; }
    size_t column(const std::string& name) const {
        return size_t(std::find(columns_.begin(), columns_.end(), name) - columns_.begin());
    }
    std::optional<std::string> idAt(const RowLocation& at) const {
        const size_t id = column("ID");
        return id < columns_.size() ? expected_.at(at)[id] : std::nullopt;
    }

    NewRow rowFor(const std::string& model) const {
        NewRow row(columns_.size());
        const std::vector<std::string> f = fieldsOf(model);
        for (size_t k = 0; k < 7; ++k) row[column(codetables::kTable.columns[k].name)] = f[k];
        return row;
    }
    // The models in page order.
    std::vector<std::string> expectedModels() const {
        std::vector<std::string> out;
        for (const auto& [at, values] : expected_) out.push_back(values[column(codetables::kTable.columns[0].name)].value_or(""));
        return out;
    }
    // Where the row whose model is `model` lives now.
    RowLocation find(const std::string& model) const {
        for (const auto& [at, values] : expected_)
            if (values[column(codetables::kTable.columns[0].name)] == model) return at;
        throw std::runtime_error("no row " + model);
    }

    // Each change in an editor of its own, then the rows read afresh.
    void insert(const std::string& model) {
        TableEditor(path_, "DATA").insert(rowFor(model));
        reread();
    }
    void insertMany(const std::vector<std::string>& models) {
        std::vector<NewRow> rows;
        for (const std::string& m : models) rows.push_back(rowFor(m));
        TableEditor(path_, "DATA").insertMany(rows);
        reread();
    }
    void update(const std::string& model, const std::string& to) {
        TableEditor(path_, "DATA").update(find(model), rowFor(to));
        reread();
    }
    void remove(const std::string& model) {
        TableEditor(path_, "DATA").remove(find(model));
        reread();
    }

    // What is wrong now: the oracle's check, the readers' rows, the IDs.
    std::string problems(const std::map<std::string, std::string>& idOfModel = {}) const {
        std::string out;
        const testsupport::CommandResult check = testsupport::indexOracleCheck(path_);
        if (check.exitCode != 0) out += "index check: " + check.out + check.err + "\n";
        std::vector<NewRow> rows;
        for (const auto& [at, values] : expected_) rows.push_back(values);
        out += writecheck::readersDisagree(path_, "DATA", columns_, rows);
        for (const auto& [model, id] : idOfModel)
            if (idAt(find(model)) != id) out += model + " has ID " + idAt(find(model)).value_or("null") + ", not " + id + "\n";
        return out;
    }

private:
    std::string path_;
    std::vector<std::string> columns_;
    std::map<RowLocation, RowValues> expected_;
};

// The oracle gives every ID column a primary key; a table with an
// AutoNumber and no index is made from its file by taking the index
// definitions out of the (one-page) table definition.
void dropIndexDefinitions(const std::string& path) {
    std::string bytes = readFile(path);
    const Database db = Database::fromBytes(Bytes(bytes.begin(), bytes.end()));
    const JetFormat& f = db.file().format();
    const uint32_t tdefPage = db.table("DATA").page;
    ByteView page(reinterpret_cast<const uint8_t*>(bytes.data()) + size_t(tdefPage) * f.pageSize, f.pageSize);
    ASSERT_EQ(page.u32(tdef::NextPage), 0u);
    const uint32_t numCols = page.u16(f.tdefNumCols), numIdx = page.u32(f.tdefNumIdx), numReal = page.u32(f.tdefNumRealIdx);
    const size_t length = page.u32(f.tdefLength);
    size_t pos = f.tdefHeaderEnd;
    const size_t countersEnd = pos + numReal * f.realIdxCounterSize;
    pos = countersEnd + numCols * f.columnDescSize;
    for (uint32_t i = 0; i < numCols; ++i) pos += 2 + page.u16(pos);
    const size_t columnsEnd = pos;
    pos += numReal * f.realIdxDefSize + numIdx * f.logicalIdxDefSize;
    for (uint32_t i = 0; i < numIdx; ++i) pos += 2 + page.u16(pos);
    std::string def = bytes.substr(size_t(tdefPage) * f.pageSize, length);
    std::string shorter = def.substr(0, f.tdefHeaderEnd) + def.substr(countersEnd, columnsEnd - countersEnd) + def.substr(pos);
    auto* p = reinterpret_cast<uint8_t*>(shorter.data());
    put32(p + f.tdefLength, uint32_t(shorter.size()));
    put32(p + f.tdefNumIdx, 0);
    put32(p + f.tdefNumRealIdx, 0);
    put16(p + tdef::Jet4FreeSpace, uint16_t(f.pageSize - shorter.size() - 8));
    shorter.resize(f.pageSize, '\0');
    bytes.replace(size_t(tdefPage) * f.pageSize, f.pageSize, shorter);
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

uint32_t autoNumberCounter(const std::string& path) {
    const Database db = Database::open(path);
    return db.tableDef("DATA").autoNumber;
}

TEST(AutoNumber, NewRowsContinueAboveTheCounterAndUpdatesKeepTheirs) {
    if (!testsupport::requireIndexOracle()) return;
    QTemporaryDir dir;
    OracleLibrary lib(dir, "autono", {"A-1", "B-2", "C-3"});
    dropIndexDefinitions(lib.path());
    lib.reread();
    ASSERT_TRUE(Database::open(lib.path()).tableDef("DATA").realIndexes.empty());
    ASSERT_EQ(autoNumberCounter(lib.path()), 3u);
    lib.insert("D-4");
    lib.insertMany({"E-5", "F-6"});
    lib.update("B-2", "B-2 changed");
    EXPECT_EQ(lib.problems({{"D-4", "4"}, {"E-5", "5"}, {"F-6", "6"}, {"B-2 changed", "2"}}), "");
    EXPECT_EQ(autoNumberCounter(lib.path()), 6u);
    // The counter, not the highest stored value: a deleted top ID is not handed out again.
    lib.remove("F-6");
    lib.insert("G-7");
    EXPECT_EQ(lib.problems({{"G-7", "7"}}), "");
}

// The shape of an index as the file says: root page type, pages in its map.
struct IndexShape {
    uint8_t rootType = 0;
    size_t pages = 0;
    uint32_t distinctKeys = 0;
};

IndexShape shapeOf(const std::string& path, size_t index = 0) {
    const Database db = Database::open(path);
    const TableDef def = db.tableDef("DATA");
    const RealIndex& r = def.realIndexes.at(index);
    return {db.file().page(r.rootPage).u8(0), readUsageMap(db.file(), r.usageMap).size(), r.distinctKeys};
}

std::vector<std::string> models(const std::string& tag, int count) {
    std::vector<std::string> out;
    for (int i = 0; i < count; ++i) out.push_back(tag + " " + std::to_string(i));
    return out;
}

TEST(PrimaryKey, SmallIndexFollowsInsertsUpdatesAndDeletes) {
    if (!testsupport::requireIndexOracle()) return;
    QTemporaryDir dir;
    OracleLibrary lib(dir, "pk", {"A-1", "B-2", "C-3"});
    lib.insert("D-4");
    EXPECT_EQ(lib.problems({{"D-4", "4"}}), "");
    lib.insertMany({"E-5", "F-6"});
    EXPECT_EQ(lib.problems({{"E-5", "5"}, {"F-6", "6"}}), "");
    // A longer row that no longer fits its page moves, and its entry with it.
    lib.update("B-2", codetables::repeat("长", 200));
    EXPECT_EQ(lib.problems({{codetables::repeat("长", 200), "2"}}), "");
    lib.remove("A-1");
    lib.remove("F-6");
    EXPECT_EQ(lib.problems(), "");
    EXPECT_EQ(shapeOf(lib.path()).distinctKeys, 4u);
    EXPECT_EQ(autoNumberCounter(lib.path()), 6u);
}

TEST(PrimaryKey, ManyPagesSplitGrowAndShrinkBack) {
    if (!testsupport::requireIndexOracle()) return;
    QTemporaryDir dir;
    OracleLibrary lib(dir, "pk", {}, 700);
    const IndexShape start = shapeOf(lib.path());
    ASSERT_EQ(start.rootType, page_type::IndexNode) << "700 keys should need more than one leaf";
    // One import: the rightmost leaf splits at least twice.
    lib.insertMany(models("NEW", 1000));
    const IndexShape grown = shapeOf(lib.path());
    EXPECT_GE(grown.pages, start.pages + 2);
    EXPECT_EQ(grown.distinctKeys, 1700u);
    EXPECT_EQ(lib.problems({{"NEW 999", "1700"}}), "");
    // A row that outgrows its full page: the page is copied, every row on it moves.
    const std::string id = *lib.idAt(lib.find("MODEL 000001"));
    lib.update("MODEL 000001", codetables::repeat("长", 250));
    EXPECT_EQ(lib.problems({{codetables::repeat("长", 250), id}}), "");
    // Back down to a few rows: the leaves are freed and the root is a leaf again.
    const std::vector<uint32_t> freeBefore = globalFreePages(PageFile::open(lib.path()));
    for (int i = 0; i < 1690; ++i) {
        TableEditor editor(lib.path(), "DATA");
        // The new rows in the order they came, then the old ones from the front.
        const auto rows = editor.rows();
        const size_t model = lib.column(codetables::kTable.columns[0].name);
        auto it = std::find_if(rows.begin(), rows.end(), [&](const auto& r) {
            return r.second[model] == "NEW " + std::to_string(i);
        });
        editor.remove(it != rows.end() ? it->first : rows.front().first);
    }
    lib.reread();
    const IndexShape shrunk = shapeOf(lib.path());
    EXPECT_EQ(shrunk.rootType, page_type::IndexLeaf);
    EXPECT_EQ(shrunk.pages, 1u);
    EXPECT_EQ(shrunk.distinctKeys, 10u);
    EXPECT_GT(globalFreePages(PageFile::open(lib.path())).size(), freeBefore.size() + grown.pages - 2);
    EXPECT_EQ(lib.problems(), "");
    lib.insert("AFTER");
    EXPECT_EQ(lib.problems({{"AFTER", "1701"}}), "");
}

// A counter left behind the stored IDs (by another program) would hand out
// an ID that is taken: the primary key refuses it and the file stays as it was.
TEST(PrimaryKey, DuplicateKeyIsRefusedNamingTheIndex) {
    if (!testsupport::requireIndexOracle()) return;
    QTemporaryDir dir;
    OracleLibrary lib(dir, "pk", {"A-1", "B-2", "C-3"});
    {
        std::string bytes = readFile(lib.path());
        const Database db = Database::fromBytes(Bytes(bytes.begin(), bytes.end()));
        const size_t at = size_t(db.table("DATA").page) * db.file().format().pageSize + db.file().format().tdefAutoNumber;
        put32(reinterpret_cast<uint8_t*>(bytes.data()) + at, 1);
        std::ofstream(lib.path(), std::ios::binary | std::ios::trunc) << bytes;
    }
    const std::string before = readFile(lib.path());
    for (bool many : {false, true}) {
        try {
            TableEditor editor(lib.path(), "DATA");
            if (many) editor.insertMany({lib.rowFor("X"), lib.rowFor("Y")});
            else editor.insert(lib.rowFor("X"));
            ADD_FAILURE() << "a second ID 2 was stored";
        } catch (const UniqueKeyError& e) {
            EXPECT_NE(std::string(e.what()).find("PrimaryKey"), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find("文件没有改变"), std::string::npos) << e.what();
            EXPECT_EQ(std::string(e.what()).find("不分大小写"), std::string::npos) << e.what();
        }
        EXPECT_EQ(readFile(lib.path()), before);
    }
}

// ---- text keys --------------------------------------------------------------

class ModelIndex : public testing::TestWithParam<std::string> {};

TEST_P(ModelIndex, EditsKeepTheModelIndexInStep) {
    if (!testsupport::requireIndexOracle()) return;
    QTemporaryDir dir;
    OracleLibrary lib(dir, GetParam(), {"EPSON EB-X05", "爱普生 CB-X06", "NEC NP-V302X"});
    lib.insert("ＡＢＣ １２３");
    lib.insertMany({"松下 PT-X301C", "O'Brien-2", "x"});
    EXPECT_EQ(lib.problems(), "");
    lib.update("NEC NP-V302X", "NEC NP-V302X（新）");
    lib.update("x", codetables::repeat("长", 200));  // moves the row
    EXPECT_EQ(lib.problems(), "");
    lib.remove("EPSON EB-X05");
    lib.remove("O'Brien-2");
    EXPECT_EQ(lib.problems(), "");
    EXPECT_EQ(shapeOf(lib.path(), GetParam() == "pk+modelidx" ? 1 : 0).distinctKeys, 5u);
}

INSTANTIATE_TEST_SUITE_P(Variants, ModelIndex, testing::Values("modelidx", "modelunique", "pk+modelidx"),
                         [](const auto& info) {
                             std::string n = info.param;
                             std::replace(n.begin(), n.end(), '+', '_');
                             return n;
                         });

TEST(ModelIndexPages, ImportSplitsLeavesAndDeletesFreeThem) {
    if (!testsupport::requireIndexOracle()) return;
    QTemporaryDir dir;
    OracleLibrary lib(dir, "pk+modelidx", {}, 600);
    const IndexShape start = shapeOf(lib.path(), 1);
    ASSERT_EQ(start.rootType, page_type::IndexNode);
    lib.insertMany(models("导入 EB", 600));
    const IndexShape grown = shapeOf(lib.path(), 1);
    EXPECT_GE(grown.pages, start.pages + 2);
    EXPECT_EQ(grown.distinctKeys, 1200u);
    EXPECT_EQ(lib.problems(), "");
    for (int i = 0; i < 1195; ++i) {
        TableEditor editor(lib.path(), "DATA");
        editor.remove(editor.rows().back().first);
    }
    lib.reread();
    const IndexShape shrunk = shapeOf(lib.path(), 1);
    EXPECT_EQ(shrunk.rootType, page_type::IndexLeaf);
    EXPECT_EQ(shrunk.pages, 1u);
    EXPECT_EQ(lib.problems(), "");
}

TEST(ModelIndexRefusal, SameModelInAnotherCaseMeetsTheUniqueIndex) {
    if (!testsupport::requireIndexOracle()) return;
    QTemporaryDir dir;
    OracleLibrary lib(dir, "modelunique", {"EPSON EB-X05"});
    const std::string before = readFile(lib.path());
    // The library's own rule counts letter case; the index does not.
    for (const std::string m : {"epson eb-x05", "ＥＰＳＯＮ ＥＢ-Ｘ05", "EPSON EB-X05  "}) {
        try {
            TableEditor(lib.path(), "DATA").insert(lib.rowFor(m));
            ADD_FAILURE() << m << " was stored";
        } catch (const UniqueKeyError& e) {
            EXPECT_NE(std::string(e.what()).find("ModelIndex"), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find("不分大小写"), std::string::npos) << e.what();
        }
        EXPECT_EQ(readFile(lib.path()), before);
    }
}

// What every refusal of an indexed table offers instead.
const std::string kWayOut = "codewriter-db unindex";

// The model column in another sort order (2052: as a Chinese Access makes it).
void setModelSortOrder(const std::string& path, uint16_t order) {
    std::string bytes = readFile(path);
    const Database db = Database::fromBytes(Bytes(bytes.begin(), bytes.end()));
    const JetFormat& f = db.file().format();
    const uint32_t page = db.table("DATA").page;
    const Bytes def = readTableDefBytes(db.file(), page);
    const std::string model = codetables::kTable.columns[0].name;
    const TableDef parsed = db.tableDef("DATA");
    // Descriptors follow the index counters, in stored order; find the model's by its number.
    size_t at = f.tdefHeaderEnd + parsed.realIndexes.size() * f.realIdxCounterSize;
    while (ByteView(def).u16(at + f.colNumber) != parsed.column(model)->number) at += f.columnDescSize;
    put16(reinterpret_cast<uint8_t*>(bytes.data()) + size_t(page) * f.pageSize + at + f.colCollation, order);
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

TEST(ModelIndexRefusal, UnmeasuredCharacterAndOtherSortOrderAreRefusedNamingTheIndex) {
    if (!testsupport::requireIndexOracle()) return;
    QTemporaryDir dir;
    OracleLibrary lib(dir, "pk+modelidx", {"A-1"});
    std::string before = readFile(lib.path());
    try {
        TableEditor(lib.path(), "DATA").insert(lib.rowFor("Café 投影机"));
        ADD_FAILURE() << "a key without measured codes was written";
    } catch (const UnsupportedError& e) {
        EXPECT_NE(std::string(e.what()).find("ModelIndex"), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find("U+00E9"), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find(kWayOut), std::string::npos) << e.what();
    }
    EXPECT_EQ(readFile(lib.path()), before);

    setModelSortOrder(lib.path(), 2052);
    before = readFile(lib.path());
    try {
        TableEditor editor(lib.path(), "DATA");
        ADD_FAILURE() << "a table with a Chinese-ordered text index was opened for writing";
    } catch (const UnsupportedError& e) {
        EXPECT_NE(std::string(e.what()).find("ModelIndex"), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find("2052"), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find(kWayOut), std::string::npos) << e.what();
    }
    EXPECT_EQ(readFile(lib.path()), before);
}

// An Access-written table: a primary key and a text index over CJK values.
TEST(AccessFixture, UnicodeTableKeepsItsIndexes) {
    const std::string fixture = std::string(CODEWRITER_FIXTURES_DIR) + "/testUnicodeCompV2003.mdb";
    if (!testsupport::requireFixture(fixture) || !testsupport::requireIndexOracle()) return;
    QTemporaryDir dir;
    const std::string path = dir.filePath("u.mdb").toStdString();
    std::filesystem::copy_file(fixture, path);
    const TableDef def = Database::open(path).tableDef("Table");
    auto textRow = [&](const std::string& value) {
        NewRow row(def.columns.size());
        for (size_t i = 0; i < def.columns.size(); ++i)
            if (def.columns[i].isText()) row[i] = value;
        return row;
    };
    RowLocation added;
    {
        TableEditor editor(path, "Table");
        added = editor.insert(textRow("中文索引值"));
    }
    EXPECT_EQ(testsupport::indexOracleCheck(path, "Table").exitCode, 0) << testsupport::indexOracleCheck(path, "Table").out;
    TableEditor(path, "Table").update(added, textRow("ＣＪＫ 值"));
    EXPECT_EQ(testsupport::indexOracleCheck(path, "Table").exitCode, 0) << testsupport::indexOracleCheck(path, "Table").out;
    TableEditor(path, "Table").remove(added);
    const testsupport::CommandResult check = testsupport::indexOracleCheck(path, "Table");
    EXPECT_EQ(check.exitCode, 0) << check.out;
}

// ---- the changeable copy ----------------------------------------------------

testsupport::CommandResult unindex(const std::string& from, const std::string& to) {
    return testsupport::runCommand({CODEWRITER_DB_TOOL, "unindex", from, to});
}

// The model index marked as one side of an enforced relationship.
void putModelIndexInARelationship(const std::string& path) {
    std::string bytes = readFile(path);
    const Database db = Database::fromBytes(Bytes(bytes.begin(), bytes.end()));
    const JetFormat& f = db.file().format();
    const uint32_t page = db.table("DATA").page;
    const Bytes def = readTableDefBytes(db.file(), page);
    const TableDef parsed = db.tableDef("DATA");
    size_t at = f.tdefHeaderEnd + parsed.realIndexes.size() * f.realIdxCounterSize +
                parsed.columns.size() * f.columnDescSize;
    for (size_t i = 0; i < parsed.columns.size(); ++i) at += 2 + ByteView(def).u16(at);
    at += parsed.realIndexes.size() * f.realIdxDefSize;
    while (ByteView(def).u8(at + f.logIdxType) != index_type::Plain) at += f.logicalIdxDefSize;
    bytes[size_t(page) * f.pageSize + at + f.logIdxType] = 2;
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// A library whose model index the engine cannot keep: editing it is
// refused naming the copy command, and the copy holds every row and ID,
// keeps the primary key, and takes changes that Access will read.
TEST(ChangeableCopy, RefusedLibraryCopiesEveryRowKeepsThePrimaryKeyAndCanBeEdited) {
    if (!testsupport::requireIndexOracle()) return;
    QTemporaryDir dir;
    OracleLibrary source(dir, "pk+modelidx", {}, 600);
    source.remove(source.expectedModels().front());  // IDs with a gap: the copy keeps them as they are
    setModelSortOrder(source.path(), 2052);
    const std::string before = readFile(source.path());
    try {
        source.insert("NEW");
        ADD_FAILURE() << "the Chinese-ordered index was changed";
    } catch (const UnsupportedError& e) {
        EXPECT_NE(std::string(e.what()).find(kWayOut), std::string::npos) << e.what();
    }

    const std::string copyPath = dir.filePath("copy.mdb").toStdString();
    const testsupport::CommandResult made = unindex(source.path(), copyPath);
    ASSERT_EQ(made.exitCode, 0) << made.err;
    EXPECT_NE(made.err.find("599 条记录"), std::string::npos) << made.err;
    EXPECT_NE(made.err.find("保留了索引：PrimaryKey"), std::string::npos) << made.err;
    EXPECT_NE(made.err.find("ModelIndex"), std::string::npos) << made.err;
    EXPECT_NE(made.err.find("2052"), std::string::npos) << made.err;
    EXPECT_EQ(readFile(source.path()), before);

    EXPECT_EQ(testsupport::indexOracleDump(copyPath), testsupport::indexOracleDump(source.path()));
    OracleLibrary copy(copyPath);
    EXPECT_EQ(copy.problems(), "");
    const TableDef def = Database::open(copyPath).tableDef("DATA");
    ASSERT_EQ(def.realIndexes.size(), 1u);
    EXPECT_EQ(def.column(codetables::kTable.columns[0].name)->collation, 2052);
    const std::vector<std::string> copied = copy.expectedModels();
    copy.insert("NEW");
    copy.update(copied.back(), "CHANGED");
    copy.remove(copied.front());
    EXPECT_EQ(copy.problems({{"NEW", "601"}}), "");

    // Never over an existing file, the copy itself included.
    const std::string existing = readFile(copyPath);
    const testsupport::CommandResult again = unindex(source.path(), copyPath);
    EXPECT_EQ(again.exitCode, 1);
    EXPECT_NE(again.err.find("已经存在"), std::string::npos) << again.err;
    EXPECT_EQ(readFile(copyPath), existing);
}

// What the copy leaves out is listed, and the rest still checks.
TEST(ChangeableCopy, IndexesItCannotKeepAndOtherTablesAreListed) {
    if (!testsupport::requireIndexOracle()) return;
    QTemporaryDir dir;
    struct Case {
        std::string name;
        std::function<std::string()> make;  // the source's path
        std::string listed;
        size_t keptIndexes;
    };
    const std::vector<Case> cases = {
        {"a key without measured codes",
         [&] {
             OracleLibrary lib(dir, "modelidx", {"Café 投影机", "EPSON"});
             return lib.path();
         },
         "“é”", 0},
        {"an enforced relationship",
         [&] {
             OracleLibrary lib(dir, "pk+modelidx", {"A-1", "B-2"});
             putModelIndexInARelationship(lib.path());
             try {
                 TableEditor(lib.path(), "DATA");
                 ADD_FAILURE() << "a table in a relationship was opened for writing";
             } catch (const UnsupportedError& e) {
                 EXPECT_NE(std::string(e.what()).find("关系"), std::string::npos) << e.what();
                 EXPECT_NE(std::string(e.what()).find(kWayOut), std::string::npos) << e.what();
             }
             return lib.path();
         },
         "关系", 1},
        {"another table",
         [&] {
             const std::string path = dir.filePath("two.mdb").toStdString();
             createDatabaseFile(path, {{codetables::kTable, {{"A-1", "9600", "无", "01", "02", "03", "04"}}},
                                       {{"OTHER", {{"NOTE"}}}, {{"x"}}}});
             return path;
         },
         "表“OTHER”", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string source = c.make();
        const std::string copyPath = source + ".copy";
        const testsupport::CommandResult made = unindex(source, copyPath);
        ASSERT_EQ(made.exitCode, 0) << made.err;
        EXPECT_NE(made.err.find(c.listed), std::string::npos) << made.err;
        const Database copy = Database::open(copyPath);
        EXPECT_EQ(copy.tables().size(), 1u);
        EXPECT_EQ(copy.tableDef("DATA").realIndexes.size(), c.keptIndexes);
        EXPECT_EQ(copy.readAll(copy.tableDef("DATA")), Database::open(source).readAll(Database::open(source).tableDef("DATA")));
        EXPECT_EQ(testsupport::indexOracleCheck(copyPath).exitCode, 0) << testsupport::indexOracleCheck(copyPath).out;
    }
}

}  // namespace
