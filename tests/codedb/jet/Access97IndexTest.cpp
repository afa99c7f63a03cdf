// Access 97 tables changed through the engine: after every change each
// index holds exactly the entries its table's rows give, in Access 97's key
// bytes, with the right count of distinct keys; the index oracle's walk and
// page order pass (its Jet 3 lookups are only notes), and the engine,
// mdbtools and mdb-reader all show the rows we expect.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>

#include "CodeTables.h"
#include "IndexWalk.h"
#include "WriteChecks.h"
#include "codedb/jet/FileHeader.h"
#include "codedb/jet/IndexMaintenance.h"
#include "codedb/jet/RowKeys.h"
#include "codedb/jet/TableEditor.h"
#include "codedb/jet/UsageMap.h"
#include "support/IndexOracle.h"

namespace fs = std::filesystem;
using namespace jet;
using writecheck::readFile;

namespace {

const fs::path kFixtures = CODEWRITER_FIXTURES_DIR;

void writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// The logical-index definitions of a one-page table definition, as offsets
// into the file.
std::vector<size_t> logicalIndexOffsets(const std::string& bytes, const std::string& table) {
    const Database db = Database::fromBytes(Bytes(bytes.begin(), bytes.end()));
    const JetFormat& f = db.file().format();
    const uint32_t tdefPage = db.table(table).page;
    const ByteView page = db.file().page(tdefPage);
    if (page.u32(tdef::NextPage) != 0) throw std::runtime_error("definition longer than a page");
    const size_t numCols = page.u16(f.tdefNumCols), numIdx = page.u32(f.tdefNumIdx), numReal = page.u32(f.tdefNumRealIdx);
    size_t pos = f.tdefHeaderEnd + numReal * f.realIdxCounterSize + numCols * f.columnDescSize;
    for (size_t i = 0; i < numCols; ++i)
        pos += f.nameLengthSize + (f.nameLengthSize == 1 ? page.u8(pos) : page.u16(pos));
    pos += numReal * f.realIdxDefSize;
    std::vector<size_t> out;
    for (size_t i = 0; i < numIdx; ++i) out.push_back(size_t(tdefPage) * f.pageSize + pos + i * f.logicalIdxDefSize);
    return out;
}

// indexTestV1997's tables are in relationships, which the engine refuses
// to change; a copy without them keeps every index Access wrote.
void dropRelationships(const std::string& path, const std::string& table) {
    std::string bytes = readFile(path);
    const JetFormat& f = Database::fromBytes(Bytes(bytes.begin(), bytes.end())).file().format();
    for (size_t at : logicalIndexOffsets(bytes, table)) {
        auto* p = reinterpret_cast<uint8_t*>(bytes.data()) + at;
        p[f.logIdxType] = index_type::Plain;
        p[f.logIdxRelatedType] = 0;
        put32(p + f.logIdxRelatedIndex, 0xFFFFFFFFu);
        put32(p + f.logIdxRelatedTable, 0);
    }
    writeFile(path, bytes);
}

// What differs between each index and the entries the table's rows give,
// and between its count of distinct keys and theirs.
std::string indexProblems(const std::string& path, const std::string& table) {
    const Database db = Database::open(path);
    const TableDef def = db.tableDef(table);
    std::vector<std::vector<Bytes>> want(def.realIndexes.size());
    db.forEachRawRow(def, [&](const RowLocation& at, const std::vector<RawField>& fields) {
        for (size_t i = 0; i < def.realIndexes.size(); ++i)
            if (auto e = indexEntryOf(def, i, fields, {at.page, at.slot})) want[i].push_back(e->entry);
    });
    std::string out;
    for (size_t i = 0; i < def.realIndexes.size(); ++i) {
        std::sort(want[i].begin(), want[i].end());
        const std::vector<Bytes> got = indexwalk::leafEntries(db.file(), def.realIndexes[i].rootPage);
        if (got != want[i])
            out += indexNames(def, i) + ": " + std::to_string(got.size()) + " entries, the rows give " +
                   std::to_string(want[i].size()) + " others\n";
        std::set<Bytes> keys;
        for (const Bytes& e : want[i]) keys.insert(Bytes(e.begin(), e.end() - long(index_entry::RowPointerSize)));
        if (def.realIndexes[i].distinctKeys != keys.size())
            out += indexNames(def, i) + ": counts " + std::to_string(def.realIndexes[i].distinctKeys) +
                   " distinct keys, holds " + std::to_string(keys.size()) + "\n";
    }
    return out;
}

struct IndexShape {
    uint8_t rootType = 0;
    size_t pages = 0;
};

IndexShape shapeOf(const std::string& path, const std::string& table, size_t index) {
    const Database db = Database::open(path);
    const TableDef def = db.tableDef(table);
    const RealIndex& r = def.realIndexes.at(index);
    return {db.file().page(r.rootPage).u8(0), readUsageMap(db.file(), r.usageMap).size()};
}

// A copy of an Access 97 table, changed through the editor one change at a
// time (the engine writes text; other columns are kept or left null), with
// its rows read again after each.
class Access97Table {
public:
    Access97Table(const QTemporaryDir& dir, const std::string& fixture, const std::string& table)
        : path_(dir.filePath(QString::fromStdString(table) + ".mdb").toStdString()), table_(table) {
        fs::copy_file(kFixtures / fixture, path_, fs::copy_options::overwrite_existing);
        reread();
    }

    const std::string& path() const { return path_; }
    size_t rowCount() const { return rows_.size(); }
    size_t column(const std::string& name) const { return codetables::columnIndex(columns_, name); }
    // A row with these text values, null elsewhere.
    NewRow row(const std::map<std::string, std::string>& texts) const { return codetables::rowOf(columns_, texts); }
    std::vector<std::string> values(const std::string& name) const {
        std::vector<std::string> out;
        for (const RowValues& r : rows_) out.push_back(r[column(name)].value_or(""));
        return out;
    }

    void insertMany(const std::vector<NewRow>& rows) {
        TableEditor(path_, table_).insertMany(rows);
        reread();
    }
    void insert(const NewRow& row) { insertMany({row}); }
    // Sets text column `name` of the row whose `key` column reads `value`.
    void update(const std::string& key, const std::string& value, const std::string& name, const std::string& text) {
        {
            TableEditor editor(path_, table_);
            const auto [at, old] = find(editor, key, value);
            NewRow to(columns_.size());
            for (size_t i = 0; i < columns_.size(); ++i)
                if (editor.definition().columns[i].isText()) to[i] = old[i];
            to[column(name)] = text;
            editor.update(at, to);
        }
        reread();
    }
    void remove(const std::string& key, const std::string& value) {
        {
            TableEditor editor(path_, table_);
            editor.remove(find(editor, key, value).first);
        }
        reread();
    }

    std::string problems() const {
        std::string out = indexProblems(path_, table_);
        if (testsupport::requireIndexOracle()) {
            const testsupport::CommandResult check = testsupport::indexOracleCheck(path_, table_);
            if (check.exitCode != 0) out += "index check: " + check.out + check.err + "\n";
        }
        return out + writecheck::readersDisagree(path_, table_, columns_, rows_);
    }

private:
    void reread() {
        const Database db = Database::open(path_);
        const TableDef def = db.tableDef(table_);
        columns_ = codetables::columnNames(def);
        rows_.clear();
        db.forEachRow(def, [&](const RowLocation&, const RowValues& v) { rows_.push_back(v); });
    }
    std::pair<RowLocation, RowValues> find(const TableEditor& editor, const std::string& key, const std::string& value) const {
        for (const auto& [at, v] : editor.rows())
            if (v[column(key)] == value) return {at, v};
        throw std::runtime_error("no row with " + key + " " + value);
    }

    std::string path_, table_;
    std::vector<std::string> columns_;
    std::vector<NewRow> rows_;
};

bool haveFixture(const std::string& name) { return testsupport::requireFixture(kFixtures / name); }

// Primary keys, a plain index on the same column and the (former) foreign
// keys, all Long, in the three tables Access 97 wrote: rows rewritten with
// other text keep their entries, deleted rows take theirs out (a shared
// foreign-key value stays counted once), and a row without an id is
// refused by the primary key. (The engine writes no Long values, so new
// Long keys come from AutoNumbers, in the next test.)
TEST(Access97Indexes, TablesOneToThreeFollowUpdatesAndDeletes) {
    if (!haveFixture("indexTestV1997.mdb")) return;
    for (const std::string table : {"Table1", "Table2", "Table3"}) {
        SCOPED_TRACE(table);
        QTemporaryDir dir;
        Access97Table t(dir, "indexTestV1997.mdb", table);
        dropRelationships(t.path(), table);
        EXPECT_EQ(t.problems(), "") << "before any change";
        const std::vector<std::string> ids = t.values("id");
        ASSERT_GE(ids.size(), 3u);
        for (const std::string& id : ids) t.update("id", id, "data", std::string(50, 'x'));
        EXPECT_EQ(t.problems(), "");
        t.update("id", ids[1], "data", "short again");
        t.remove("id", ids[0]);
        EXPECT_EQ(t.problems(), "");

        const std::string before = readFile(t.path());
        EXPECT_THROW(TableEditor(t.path(), table).insert(t.row({{"data", "no id"}})), NullKeyError);
        EXPECT_EQ(readFile(t.path()), before);
    }
}

// Access 97's descending Long index over several pages (512 rows): rows
// rewritten keep their entries, and deleting most rows, out of order, merges
// the leaves and frees pages.
TEST(Access97Indexes, DescendingLongIndexFollowsUpdatesAndMergesOnDeletes) {
    if (!haveFixture("compIndexTestV1997.mdb")) return;
    QTemporaryDir dir;
    Access97Table t(dir, "compIndexTestV1997.mdb", "Table1");
    const IndexShape before = shapeOf(t.path(), "Table1", 0);
    EXPECT_EQ(before.rootType, page_type::IndexNode);
    // Two of the rows have no id; they stay, with their null keys.
    std::vector<std::string> ids = t.values("CD_AGENTE");
    std::erase(ids, "");
    ASSERT_EQ(ids.size(), 510u);
    for (size_t i = 0; i < ids.size(); i += 16) t.update("CD_AGENTE", ids[i], "RS_AGENTE", "changed " + ids[i]);
    EXPECT_EQ(t.problems(), "");
    constexpr size_t kKept = 12;
    // 7 and 510 share no factor: i * 7 % 510 visits the rows out of order.
    for (size_t i = 0; i < ids.size() - kKept; ++i) t.remove("CD_AGENTE", ids[i * 7 % ids.size()]);
    EXPECT_EQ(t.rowCount(), kKept + 2);
    EXPECT_LT(shapeOf(t.path(), "Table1", 0).pages, before.pages);
    EXPECT_EQ(t.problems(), "");
}

// Long AutoNumber keys and General 97 text keys (accents included) over many
// pages: an import splits leaves and grows the root; deleting the rows
// again, out of order, merges leaves and frees them.
TEST(Access97Indexes, ImportsSplitPagesAndDeletesMergeThemBack) {
    struct Case {
        std::string fixture, table, key;
        size_t index;  // the one whose pages are counted
        std::function<std::map<std::string, std::string>(int)> values;
    };
    const std::vector<Case> cases = {
        {"testV1997.mdb", "Table3", "b", 1, [](int i) { return std::map<std::string, std::string>{{"b", "row " + std::to_string(i)}}; }},
        {"index-codes/testIndexCodesV1997.mdb", "Table15", "name", 0,
         [](int i) {
             return std::map<std::string, std::string>{{"name", "new " + std::to_string(i)},
                                                       {"data", "EB-X05 \u00C4 " + std::to_string(i % 37)}};
         }},
    };
    constexpr int kRows = 600;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.table);
        if (!haveFixture(c.fixture)) continue;
        QTemporaryDir dir;
        Access97Table t(dir, c.fixture, c.table);
        const size_t start = t.rowCount();
        const IndexShape before = shapeOf(t.path(), c.table, c.index);
        std::vector<NewRow> rows;
        for (int i = 0; i < kRows; ++i) rows.push_back(t.row(c.values(i)));
        t.insertMany(rows);
        const IndexShape grown = shapeOf(t.path(), c.table, c.index);
        EXPECT_EQ(grown.rootType, page_type::IndexNode);
        EXPECT_GE(grown.pages, before.pages + 3);
        EXPECT_EQ(t.problems(), "");
        for (int i = 0; i < kRows; ++i) {
            t.remove(c.key, c.values(i * 7 % kRows).at(c.key));
            if (i == kRows / 2) {
                EXPECT_EQ(indexProblems(t.path(), c.table), "");
            }
        }
        EXPECT_EQ(t.rowCount(), start);
        // Leaves merge only while they fit half a page together, so a leaf
        // or two more than at the start may stay.
        const IndexShape shrunk = shapeOf(t.path(), c.table, c.index);
        EXPECT_LE(shrunk.pages, before.pages + 2);
        EXPECT_LT(shrunk.pages * 3, grown.pages);
        EXPECT_EQ(t.problems(), "");
    }
}

// The text table of the codes file whose rows the engine can write again
// (accents, punctuation, case), emptied and filled again with its own rows:
// the keys the engine writes are the bytes Access 97 wrote for the same values.
TEST(Access97Indexes, RowsInsertedAgainGiveTheKeysAccessWrote) {
    const std::string fixture = "index-codes/testIndexCodesV1997.mdb";
    if (!haveFixture(fixture)) return;
    QTemporaryDir dir;
    const std::string path = dir.filePath("codes.mdb").toStdString();
    fs::copy_file(kFixtures / fixture, path);
    size_t tables = 0, keys = 0;
    for (const TableEntry& entry : Database::open(path).tables()) {
        const Database db = Database::open(path);
        const TableDef def = db.tableDef(entry);
        if (def.realIndexes.empty() || indexRefusal(def, db.file().format())) continue;
        SCOPED_TRACE(entry.name);
        // The engine writes text only; and bytes the code page leaves
        // undefined read as U+FFFD, which has no key.
        std::vector<NewRow> again;
        db.forEachRow(def, [&](const RowLocation&, const RowValues& v) { again.push_back(v); });
        const bool writable = std::all_of(def.columns.begin(), def.columns.end(), [](const Column& c) { return c.isText(); }) &&
                              std::none_of(again.begin(), again.end(), [](const NewRow& r) {
                                  return std::any_of(r.begin(), r.end(), [](const auto& x) {
                                      return x && x->find("\uFFFD") != std::string::npos;
                                  });
                              });
        if (!writable) continue;
        std::vector<std::multiset<Bytes>> accessKeys(def.realIndexes.size());
        for (size_t i = 0; i < def.realIndexes.size(); ++i)
            for (const Bytes& e : indexwalk::leafEntries(db.file(), def.realIndexes[i].rootPage))
                accessKeys[i].insert(Bytes(e.begin(), e.end() - long(index_entry::RowPointerSize)));
        // One change at a time: a delete may move the rows that share its page.
        for (;;) {
            TableEditor editor(path, entry.name);
            const auto rows = editor.rows();
            if (rows.empty()) break;
            editor.remove(rows.front().first);
        }
        TableEditor(path, entry.name).insertMany(again);
        const Database after = Database::open(path);
        const TableDef now = after.tableDef(entry);
        for (size_t i = 0; i < now.realIndexes.size(); ++i) {
            std::multiset<Bytes> ours;
            for (const Bytes& e : indexwalk::leafEntries(after.file(), now.realIndexes[i].rootPage))
                ours.insert(Bytes(e.begin(), e.end() - long(index_entry::RowPointerSize)));
            EXPECT_TRUE(ours == accessKeys[i]) << indexNames(now, i);
            keys += ours.size();
        }
        EXPECT_EQ(indexProblems(path, entry.name), "");
        ++tables;
    }
    EXPECT_GE(tables, 1u);
    std::cout << "[ note ] " << tables << " tables, " << keys << " keys written as Access 97 wrote them\n";
}

// A text the Access 97 files give no key for is refused naming the index and
// the character, before the file is touched: a character outside the table,
// a value ending in a space, and the Chinese of a code page 936 library.
TEST(Access97Indexes, TextWithoutKnownCodesIsRefusedNamingTheIndex) {
    const std::string fixture = "index-codes/testIndexCodesV1997.mdb";
    if (!haveFixture(fixture)) return;
    QTemporaryDir dir;
    Access97Table t(dir, fixture, "Table2");  // a text primary key over ASCII names
    auto refused = [&](const std::string& name, const std::string& named) {
        const std::string before = readFile(t.path());
        try {
            TableEditor(t.path(), "Table2").insert(t.row({{"name", name}}));
            ADD_FAILURE() << name << " was written";
        } catch (const UnsupportedError& e) {
            EXPECT_NE(std::string(e.what()).find("PrimaryKey"), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find(named), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find("文件没有改变"), std::string::npos) << e.what();
        }
        EXPECT_EQ(readFile(t.path()), before);
    };
    refused("EB\x1A", "U+001A");
    refused("EB-X05 ", "空格");

    // The same file as a code page 936 library: ASCII keys as before, Chinese refused.
    std::string bytes = readFile(t.path());
    {
        const Database db = Database::fromBytes(Bytes(bytes.begin(), bytes.end()));
        const JetFormat& f = db.file().format();
        const TableDef def = db.tableDef("Table2");
        const Bytes definition = readTableDefBytes(db.file(), def.page);
        size_t at = f.tdefHeaderEnd + def.realIndexes.size() * f.realIdxCounterSize;
        for (size_t i = 0; i < def.columns.size(); ++i, at += f.columnDescSize)
            if (ByteView(definition).u8(at + f.colType) == column_type::Text)
                put16(reinterpret_cast<uint8_t*>(bytes.data()) + size_t(def.page) * f.pageSize + at + f.colCodePage, 936);
        auto* header = reinterpret_cast<uint8_t*>(bytes.data());
        constexpr size_t kHeaderCodePage = 0x3C;  // inside the masked part of page 0
        applyHeaderMask(header, Version::Jet3);
        put16(header + kHeaderCodePage, 936);
        applyHeaderMask(header, Version::Jet3);
        writeFile(t.path(), bytes);
    }
    ASSERT_EQ(Database::open(t.path()).file().header().codePage, 936);
    refused("爱普生 EB-X05", "U+7231");
    t.insert(t.row({{"name", "EB-X05"}}));
    EXPECT_EQ(indexProblems(t.path(), "Table2"), "");
}

}  // namespace
