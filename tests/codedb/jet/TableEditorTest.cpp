// Changes through jet::TableEditor on real files and on files we create:
// after every change our engine, mdbtools and mdb-reader read exactly the
// rows we expect, mdb-count agrees, and no page of anything else changed.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>
#include <fstream>
#include <functional>
#include <map>

#include "CodeTables.h"
#include "WriteChecks.h"
#include "support/ChildProcess.h"
#include "codedb/jet/DataPage.h"
#include "codedb/jet/DatabaseCreator.h"
#include "codedb/jet/FieldText.h"
#include "codedb/jet/HeldFile.h"
#include "codedb/jet/MutableFile.h"
#include "codedb/jet/RowEncoder.h"
#include "codedb/jet/TableEditor.h"

namespace fs = std::filesystem;
using namespace jet;
using writecheck::readFile;
using namespace codetables;

namespace {

const fs::path kFixtures = CODEWRITER_FIXTURES_DIR;

// `chars` characters, Han and ASCII mixed unless `ascii`.
std::string textOf(size_t chars, const std::string& tag, bool ascii = false) {
    static const char* const han[] = {"投", "影", "机", "型", "号"};
    std::string s = tag;
    size_t n = tag.size();  // tags are ASCII
    for (size_t i = 0; n < chars; ++i, ++n) s += (!ascii && i % 3 == 0) ? han[i % 5] : std::string(1, char('a' + i % 26));
    return s;
}

std::string hexOf(size_t chars, unsigned seed) {
    static const char digits[] = "0123456789ABCDEF";
    std::string s;
    for (size_t i = 0; i < chars; ++i) s += digits[(i * 7 + seed) % 16];
    return s;
}

// A file we copy a table into and change, with the rows it should hold.
class EditSession {
public:
    EditSession(std::string path, std::string table) : path_(std::move(path)), table_(std::move(table)) {
        TableEditor editor(path_, table_);
        columns_ = columnNames(editor.definition());
        for (auto& [at, values] : editor.rows()) expected_[at] = values;
    }

    const std::map<RowLocation, NewRow>& expected() const { return expected_; }
    const std::string& path() const { return path_; }
    void checkOracles(bool on) { oracles_ = on; }

    RowLocation insert(const NewRow& row) {
        RowLocation at;
        change([&] {
            at = TableEditor(path_, table_).insert(row);
            EXPECT_FALSE(expected_.count(at)) << "insert reused a live place";
            expected_[at] = row;
        });
        return at;
    }
    std::vector<RowLocation> insertMany(const std::vector<NewRow>& rows) {
        std::vector<RowLocation> out;
        change([&] {
            out = TableEditor(path_, table_).insertMany(rows);
            EXPECT_EQ(out.size(), rows.size());
            for (size_t i = 0; i < out.size() && i < rows.size(); ++i) expected_[out[i]] = rows[i];
        });
        return out;
    }
    RowLocation update(const RowLocation& at, const NewRow& row, std::vector<MovedRow>* movedOut = nullptr) {
        RowLocation now;
        change([&] {
            std::vector<MovedRow> moved;
            now = TableEditor(path_, table_).update(at, row, &moved);
            expected_.erase(at);
            follow(moved);
            EXPECT_FALSE(expected_.count(now));
            expected_[now] = row;
            if (movedOut) *movedOut = moved;
        });
        return now;
    }
    void remove(const RowLocation& at, std::vector<MovedRow>* movedOut = nullptr) {
        change([&] {
            std::vector<MovedRow> moved;
            TableEditor(path_, table_).remove(at, &moved);
            expected_.erase(at);
            follow(moved);
            if (movedOut) *movedOut = moved;
        });
    }

    // Every reader sees exactly the expected rows; the engine in the
    // expected places; nothing outside the table changed since `before_`.
    void check(const std::string& what) {
        SCOPED_TRACE(what);
        std::map<RowLocation, NewRow> got;
        for (auto& [at, values] : TableEditor(path_, table_).rows()) {
            EXPECT_FALSE(got.count(at)) << "engine lists a place twice";
            got[at] = values;
        }
        EXPECT_TRUE(got == expected_) << "engine rows or places differ";
        std::vector<NewRow> rows;
        for (auto& [at, values] : expected_) rows.push_back(values);
        EXPECT_EQ(writecheck::readersDisagree(path_, table_, columns_, rows, oracles_), "");
        const PageFile after = PageFile::open(path_);
        EXPECT_EQ(writecheck::otherPagesChanged(*before_, after, table_), "");
        EXPECT_EQ(after.bytes().size() % after.format().pageSize, 0u);
    }

private:
    void follow(const std::vector<MovedRow>& moved) {
        std::vector<std::pair<RowLocation, NewRow>> carried;
        for (const MovedRow& m : moved) {
            EXPECT_TRUE(expected_.count(m.from)) << "moved a row that was not there";
            carried.emplace_back(m.to, expected_[m.from]);
            expected_.erase(m.from);
        }
        for (auto& [to, values] : carried) {
            EXPECT_FALSE(expected_.count(to)) << "moved onto a live row";
            expected_[to] = values;
        }
    }
    void change(const std::function<void()>& work) {
        before_ = std::make_unique<PageFile>(PageFile::open(path_));
        work();
    }

    std::string path_, table_;
    std::vector<std::string> columns_;
    std::map<RowLocation, NewRow> expected_;
    std::unique_ptr<PageFile> before_;
    bool oracles_ = true;
};

RowLocation followed(const std::vector<MovedRow>& moved, RowLocation at) {
    for (const MovedRow& m : moved)
        if (m.from == at) return m.to;
    return at;
}

std::string copyFixture(const QTemporaryDir& dir, const std::string& name) {
    const std::string to = dir.filePath(QString::fromStdString(name)).toStdString();
    fs::copy_file(kFixtures / name, to, fs::copy_options::overwrite_existing);
    fs::permissions(to, fs::perms::owner_read | fs::perms::owner_write);
    return to;
}

// ---- real files -------------------------------------------------------------

struct FixtureCase {
    const char* file;
    const char* table;
};

class FixtureEdit : public testing::TestWithParam<FixtureCase> {};

TEST_P(FixtureEdit, InsertUpdateDeleteReadBackEverywhereAndLeaveTheRestAlone) {
    const FixtureCase c = GetParam();
    if (!testsupport::requireFixture(kFixtures / c.file)) return;
    QTemporaryDir dir;
    EditSession s(copyFixture(dir, c.file), c.table);
    const size_t width = s.expected().begin()->second.size();
    const bool jet3 = writecheck::kindOf(s.path()).jet3;
    // Jet3 columns hold 50 bytes of code page 1252; Jet4 ones 50 characters.
    auto value = [&](size_t chars, const std::string& tag) { return textOf(chars, tag, jet3).substr(0, jet3 ? chars : std::string::npos); };
    auto rowOf = [&](size_t chars, const std::string& tag) {
        NewRow r(width);
        for (size_t i = 0; i < width; ++i)
            r[i] = i % 4 == 3 ? std::nullopt : std::optional<std::string>(i % 4 == 2 ? "" : value(chars, tag + std::to_string(i)));
        return r;
    };

    // Rows moved by Access keep a 0x4000 header slot; a plain row has none.
    std::vector<RowLocation> headers, plain;
    {
        const std::string raw = readFile(s.path());
        const MutableFile mf(Bytes(raw.begin(), raw.end()));
        for (auto& [at, v] : s.expected()) {
            DataPage dp(ByteView(mf.page(at.page), mf.format().pageSize), mf.format());
            (dp.slot(at.slot).overflowHeader() ? headers : plain).push_back(at);
        }
    }
    ASSERT_GE(plain.size(), 2u);

    RowLocation added = s.insert(rowOf(12, "new"));
    s.check("insert");
    RowLocation grown = s.update(plain[0], rowOf(50, "grow"));
    s.check("update that grows a row");
    grown = s.update(grown, rowOf(3, "s"));
    s.check("update that shrinks it");
    for (const RowLocation& h : headers) {
        const RowLocation at = s.update(h, rowOf(50, "hdr"));
        EXPECT_EQ(at, h) << "a moved row is changed where its data is, its header stays";
        s.check("update that grows a moved row");
        s.update(at, rowOf(1, ""));
        s.check("update that shrinks a moved row");
    }
    RowLocation other = plain[1];
    if (!headers.empty()) {
        std::vector<MovedRow> moved;
        s.remove(headers.back(), &moved);
        s.check("delete of a moved row");
        other = followed(moved, other);
        added = followed(moved, added);
    }
    s.remove(other);
    s.check("delete");
    s.remove(added);
    s.check("delete of the inserted row");
    s.insert(rowOf(20, "again"));
    s.check("insert after deletes");
}

INSTANTIATE_TEST_SUITE_P(RealFiles, FixtureEdit,
                         testing::Values(FixtureCase{"delTestV2000.mdb", "Table"},
                                         FixtureCase{"overflowTestV2000.mdb", "Table1"},
                                         FixtureCase{"overflowTestV1997.mdb", "Table1"}),
                         [](const auto& info) {
                             std::string n = info.param.file;
                             return n.substr(0, n.find('.'));
                         });

// Tables in relationships are not kept (the kept ones are tested with the
// index oracle).
TEST(FixtureRefusal, TablesWithIndexesAreRefusedBeforeTheFileIsTouched) {
    const FixtureCase cases[] = {{"indexTestV2000.mdb", "Table1"},
                                 {"indexTestV2000.mdb", "Table2"},
                                 {"indexTestV2000.mdb", "Table3"},
                                 {"indexTestV1997.mdb", "Table1"}};
    QTemporaryDir dir;
    for (const FixtureCase& c : cases) {
        if (!testsupport::requireFixture(kFixtures / c.file)) continue;
        const std::string path = copyFixture(dir, c.file);
        const std::string before = readFile(path);
        try {
            TableEditor editor(path, c.table);
            ADD_FAILURE() << c.file << " " << c.table << " was opened for writing";
        } catch (const UnsupportedError& e) {
            EXPECT_NE(std::string(e.what()).find("索引"), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find("文件没有改变"), std::string::npos) << e.what();
        }
        EXPECT_EQ(readFile(path), before) << c.file;
    }
}

// The encoder that builds an updated row, on test2V2000's one row of many
// column types: every column of another type keeps its bytes, new Text and
// Memo values read back.
TEST(FixtureRefusal, UpdatedRowOfManyTypesKeepsItsOtherColumns) {
    if (!testsupport::requireFixture(kFixtures / "test2V2000.mdb")) return;
    const std::string raw = readFile((kFixtures / "test2V2000.mdb").string());
    MutableFile mf(Bytes(raw.begin(), raw.end()));
    const PageFile snap = mf.snapshot();
    const Database db = Database::fromBytes(snap.bytes().copy());
    const TableDef def = db.tableDef("MSP_PROJECTS");
    std::vector<RawField> old;
    db.forEachRawRow(def, [&](const RowLocation&, const std::vector<RawField>& f) { old = f; });
    ASSERT_EQ(old.size(), def.columns.size());

    NewRow values(def.columns.size());
    size_t memo = 0, kept = 0;
    for (size_t i = 0; i < def.columns.size(); ++i) {
        const Column& col = def.columns[i];
        if (col.type == column_type::Text) values[i] = textOf(std::min<size_t>(col.length / 2, 30), "t");
        if (col.type == column_type::Memo) {
            // Inline, one LVAL row, a chain, and null in turn.
            const size_t sizes[] = {10, 3000, 10240, 0};
            if (memo % 4 != 3) values[i] = hexOf(sizes[memo % 4], unsigned(i));
            ++memo;
        }
        kept += col.type != column_type::Text && col.type != column_type::Memo && old[i].present;
    }
    ASSERT_GE(memo, 4u);
    ASSERT_GT(kept, 10u) << "the row should carry many values of other types";

    RowEncoder encoder(mf, snap, def);
    const Bytes row = encoder.encode(values, &old);
    const PageFile written = mf.snapshot();
    const std::vector<RawField> now = splitRow(ByteView(row), def, written.format());
    for (size_t i = 0; i < def.columns.size(); ++i) {
        const Column& col = def.columns[i];
        SCOPED_TRACE(col.name);
        if (col.type == column_type::Text || col.type == column_type::Memo) {
            EXPECT_EQ(fieldText(written, col, now[i]), values[i]);
        } else {
            EXPECT_EQ(now[i].present, old[i].present);
            if (col.type != column_type::Boolean) {
                EXPECT_EQ(now[i].bytes.copy(), old[i].bytes.copy());
            }
            EXPECT_EQ(fieldText(written, col, now[i]), fieldText(snap, col, old[i]));
        }
    }
}

// ---- files we create --------------------------------------------------------

class CreatedEdit : public testing::TestWithParam<Version> {
protected:
    bool jet3() const { return GetParam() == Version::Jet3; }
    std::string make(const std::vector<NewRow>& rows) {
        const std::string path = dir_.filePath("data.mdb").toStdString();
        CreateOptions options;
        options.version = GetParam();
        createDatabaseFile(path, jet3() ? kAsciiTable : kTable, rows, options);
        return path;
    }
    // Longest model text the column takes: 255 UTF-16 units, or 255 bytes
    // of code page 936 where a Han character takes two.
    size_t longModel() const { return jet3() ? 190 : 255; }
    NewRow record(const std::string& tag, size_t modelChars, size_t memoChars) const {
        return {textOf(modelChars, tag), "115200", "无", hexOf(memoChars, 1), hexOf(memoChars, 2),
                hexOf(memoChars, 3), hexOf(memoChars, 4)};
    }
    QTemporaryDir dir_;
};

uint8_t mapType(const std::string& path, RowPointer map) {
    return rowAt(PageFile::open(path), map).u8(0);
}

TEST_P(CreatedEdit, ManyInsertsFillPagesAndSwitchToReferenceMaps) {
    EditSession s(make({}), "DATA");
    // Rows of ~1 KB (Jet4) / ~650 bytes (Jet3): more pages than an inline
    // owned map can name, added in two all-or-nothing batches.
    const size_t perBatch = jet3() ? 1700 : 1201;
    for (int batch = 0; batch < 2; ++batch) {
        std::vector<NewRow> rows;
        for (size_t i = 0; i < perBatch; ++i)
            rows.push_back(record("b" + std::to_string(batch) + "-" + std::to_string(i), longModel(), 60));
        s.insertMany(rows);
        s.check("batch " + std::to_string(batch));
    }
    const TableDef def = Database::open(s.path()).tableDef("DATA");
    EXPECT_EQ(mapType(s.path(), def.ownedPages), usage_map::ReferenceType);
    EXPECT_EQ(mapType(s.path(), {1, 0}), usage_map::ReferenceType) << "global map";

    // Single inserts fill the last page before they take a new one.
    const std::vector<uint32_t> pagesBefore = readUsageMap(PageFile::open(s.path()), def.ownedPages);
    const uint32_t last = pagesBefore.back();
    const PageFile full = PageFile::open(s.path());
    ASSERT_GE(full.page(last).u16(full.format().dataFreeSpace), 400) << "the batches should leave room on the last page";
    std::vector<uint32_t> used;
    for (int i = 0; i < 12; ++i) used.push_back(s.insert(record("one-" + std::to_string(i), longModel(), 40)).page);
    EXPECT_EQ(used.front(), last) << "the last page had room";
    EXPECT_GT(used.back(), last) << "a new page was taken once the last was full";
    EXPECT_TRUE(std::is_sorted(used.begin(), used.end()));
    s.check("single inserts");
}

TEST_P(CreatedEdit, UpdatesGrowAndShrinkRowsAndMemos) {
    std::vector<NewRow> initial;
    for (int i = 0; i < 12; ++i) initial.push_back(record("r" + std::to_string(i), 8, 8));
    EditSession s(make(initial), "DATA");
    // Memo sizes by kind: inline (<= 64 bytes), one LVAL row, a 10 KB chain.
    const size_t inl = 40, single = jet3() ? 1500 : 3000, chain = 10240;
    const size_t none = SIZE_MAX, empty = 0;
    struct Step {
        const char* what;
        size_t model;
        size_t memos[4];
    } steps[] = {
        {"all memos inline, model grows", std::min<size_t>(200, longModel()), {inl, inl, inl, inl}},
        {"memos move to one LVAL row", 20, {single, single, single, none}},
        {"memos grow into chains", longModel(), {chain, chain, single, inl}},
        {"chains shrink", 5, {single, inl, chain, empty}},
        {"everything short", 1, {inl, empty, inl, single}},
        {"long again", longModel(), {chain, single, none, chain}},
    };
    // Two rows: one from each end of the table.
    RowLocation a = s.expected().begin()->first, b = s.expected().rbegin()->first;
    unsigned seed = 0;
    for (const Step& step : steps) {
        for (RowLocation* at : {&a, &b}) {
            NewRow r = record("u" + std::to_string(seed++), step.model, 0);
            for (int m = 0; m < 4; ++m)
                r[3 + m] = step.memos[m] == none ? std::nullopt : std::optional<std::string>(hexOf(step.memos[m], seed + m));
            std::vector<MovedRow> moved;
            *at = s.update(*at, r, &moved);
            // A copied page carries the other row along.
            for (const MovedRow& m : moved)
                for (RowLocation* x : {&a, &b})
                    if (*x == m.from) *x = m.to;
        }
        s.check(step.what);
    }
    s.remove(a);
    s.check("delete of a row with chains");
    s.insert(record("after", 30, chain));
    s.check("insert with chains after updates");
}

TEST_P(CreatedEdit, GrowingARowOnAFullPageCopiesThePageAndEveryRowStaysOnce) {
    // Rows of ~200 bytes: the first data page fills up.
    std::vector<NewRow> initial;
    for (int i = 0; i < 40; ++i) initial.push_back(record("p" + std::to_string(i), 30, jet3() ? 30 : 12));
    EditSession s(make(initial), "DATA");
    const PageFile file = PageFile::open(s.path());
    const RowLocation victim = std::next(s.expected().begin(), 3)->first;
    const uint32_t full = victim.page;
    const uint16_t freeBytes = file.page(full).u16(file.format().dataFreeSpace);
    size_t onPage = 0;
    for (auto& [at, v] : s.expected()) onPage += at.page == full;
    ASSERT_LT(freeBytes, 300) << "the page should be full";
    ASSERT_GT(onPage, 5u);

    std::vector<MovedRow> moved;
    const RowLocation grown = s.update(victim, record("grown", longModel(), 60), &moved);
    EXPECT_NE(grown.page, full);
    EXPECT_EQ(grown.slot, victim.slot);
    EXPECT_EQ(moved.size(), onPage - 1) << "every other row of the page moved with it";
    for (const MovedRow& m : moved) {
        EXPECT_EQ(m.from.page, full);
        EXPECT_EQ(m.to, (RowLocation{grown.page, m.from.slot}));
    }
    s.check("page copied");
    {
        const PageFile after = PageFile::open(s.path());
        const std::vector<uint32_t> freePages = readUsageMap(after, {1, 0});
        EXPECT_TRUE(std::binary_search(freePages.begin(), freePages.end(), full)) << "the old page is free";
        const std::vector<uint32_t> owned = readUsageMap(after, Database::open(s.path()).tableDef("DATA").ownedPages);
        EXPECT_FALSE(std::binary_search(owned.begin(), owned.end(), full));
    }

    // Filled up by inserts (the copy is the table's last page), the copy is
    // copied again when another row there grows, the first row's header too.
    for (int i = 0; i < 100; ++i)
        if (s.insert(record("fill" + std::to_string(i), 10, 10)).page != grown.page) break;
    s.check("inserts onto the copy");
    RowLocation other{};
    for (auto& [at, v] : s.expected())
        if (at.page == grown.page && at != grown && other.page == 0) other = at;
    ASSERT_NE(other.page, 0u);
    moved.clear();
    const RowLocation second = s.update(other, record("second", longModel(), 60), &moved);
    EXPECT_NE(second.page, grown.page);
    const RowLocation header{second.page, grown.slot};
    EXPECT_TRUE(std::any_of(moved.begin(), moved.end(), [&](const MovedRow& m) { return m.from == grown && m.to == header; }))
        << "the moved row's header moved too";
    s.check("page with a header copied");

    // The moved row changes where its data is; its header stays.
    EXPECT_EQ(s.update(header, record("header-shrinks", 3, 2)), header);
    s.check("moved row shrinks");
    EXPECT_EQ(s.update(header, record("header-grows", longModel(), 64)), header);
    s.check("moved row grows");
    // Its header and its data leave in one switch: both pages are copied,
    // the header page's other rows with it.
    moved.clear();
    s.remove(header, &moved);
    EXPECT_TRUE(std::any_of(moved.begin(), moved.end(), [&](const MovedRow& m) { return m.from == second; }));
    s.check("moved row deleted");
    s.remove(followed(moved, second));
    s.check("second moved row deleted");
    for (int i = 0; i < 5; ++i) s.insert(record("later" + std::to_string(i), 30, 200));
    s.check("inserts after moves");
}

// A file with a second table (a field copy's record of what it was pulled
// as): changes to either table leave the other's pages and rows alone, and
// every reader agrees after each change.
TEST_P(CreatedEdit, ChangesToOneOfSeveralTablesLeaveTheOthersAlone) {
    const NewTable base{"Base", {{"row", false, 20}, {"model", false, 255}, {"code", true}}};
    std::vector<NewRow> dataRows, baseRows;
    for (int i = 0; i < 30; ++i) {
        dataRows.push_back(record("d" + std::to_string(i), 12, i % 5 ? 20 : 3000));
        baseRows.push_back({std::to_string(i + 1), "d" + std::to_string(i), hexOf(i % 5 ? 20 : 3000, 9)});
    }
    const std::string path = dir_.filePath("field.mdb").toStdString();
    CreateOptions options;
    options.version = GetParam();
    createDatabaseFile(path, {{jet3() ? kAsciiTable : kTable, dataRows}, {base, baseRows}}, options);

    EditSession b(path, "Base");
    const RowLocation first = b.expected().begin()->first;
    const RowLocation last = std::prev(b.expected().end())->first;
    b.update(first, {"1", "d0", hexOf(5000, 3)});
    b.check("base row's memo grows into a chain");
    b.remove(last);
    b.check("base row removed");
    b.insert({"31", "new", hexOf(40, 4)});
    b.check("base row added");

    EditSession d(path, "DATA");
    d.update(d.expected().begin()->first, record("changed", 12, 4000));
    d.check("library row changed");
    d.insert(record("added", 12, 10));
    d.check("library row added");
    EXPECT_EQ(writecheck::readersDisagree(path, "Base", columnNames(base), [&] {
        std::vector<NewRow> rows;
        for (auto& [at, values] : b.expected()) rows.push_back(values);
        return rows;
    }()), "") << "the other table after changes to the library";
}

// Damaged data pages: a change either keeps clear of the damage or is
// refused with the file left as it was; it never writes through it.
TEST_P(CreatedEdit, DamagedRowsAreNeitherWrittenThroughNorDeletedWithAnother) {
    std::vector<NewRow> initial;
    for (int i = 0; i < 3; ++i) initial.push_back(record("r" + std::to_string(i), 10, 10));
    const std::string path = make(initial);
    const uint32_t page = TableEditor(path, "DATA").rows().front().first.page;
    const JetFormat& f = PageFile::open(path).format();
    auto damage = [&](const std::function<void(uint8_t*)>& edit) {
        std::string bytes = readFile(path);
        edit(reinterpret_cast<uint8_t*>(&bytes[size_t(page) * f.pageSize]));
        std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    };
    auto slotOffset = [&](uint8_t* p, uint16_t slot) { return p + f.dataOffsetTable + 2 * size_t(slot); };

    const std::string sound = readFile(path);
    {
        // The row count still names the row the damaged slot lost: a change
        // would write the smaller count and bury it.
        SCOPED_TRACE("a deleted last slot whose offset lies past the page");
        damage([&](uint8_t* p) {
            const uint16_t count = uint16_t(p[f.dataRowCount] | p[f.dataRowCount + 1] << 8);
            put16(slotOffset(p, uint16_t(count - 1)), uint16_t(slot_flag::Moved | slot_flag::Overflow | 0x1FF0));
        });
        const std::string before = readFile(path);
        EXPECT_THROW(TableEditor(path, "DATA").insert(record("new", 10, 10)), MissingRowsError);
        EXPECT_TRUE(readFile(path) == before) << "refused changes leave the file as it was";
        EXPECT_EQ(Database::open(path).readAll(Database::open(path).tableDef("DATA")).size(), 2u)
            << "the live rows still read";
    }
    std::ofstream(path, std::ios::binary | std::ios::trunc) << sound;
    {
        SCOPED_TRACE("an overflow header that leads to another live row");
        damage([&](uint8_t* p) {
            const uint16_t offset = uint16_t(p[f.dataOffsetTable] | p[f.dataOffsetTable + 1] << 8) & slot_flag::OffsetMask;
            put32(p + offset, page << 8 | 1);
            put16(slotOffset(p, 0), uint16_t(slot_flag::Overflow | offset));
        });
        const std::string before = readFile(path);
        const auto rows = TableEditor(path, "DATA").rows();
        const auto header = std::find_if(rows.begin(), rows.end(), [&](const auto& r) {
            return r.first == RowLocation{page, 0};
        });
        ASSERT_NE(header, rows.end());
        EXPECT_THROW(TableEditor(path, "DATA").remove(header->first), CorruptFileError);
        EXPECT_THROW(TableEditor(path, "DATA").update(header->first, record("x", 5, 5)), CorruptFileError);
        EXPECT_TRUE(readFile(path) == before) << "refused changes leave the file as it was";
    }
}

// A writer that waited for the lock while the file was replaced whole (a
// fresh pull renamed over it) writes into the file that is there now, not
// into the one that was replaced.
TEST_P(CreatedEdit, AWriterThatWaitedThroughAReplacementWritesIntoTheNewFile) {
    const std::string path = make({record("old", 10, 10)});
    CreateOptions options;
    options.version = GetParam();
    const Bytes fresh = buildDatabase(jet3() ? kAsciiTable : kTable, {record("fresh", 10, 10)}, options);
    std::optional<HeldFile> held(std::in_place, path, 1000);
    std::atomic<bool> written{false};
    std::thread writer([&] {
        TableEditor(path, "DATA", 10000).insert(record("waited", 10, 10));
        written = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(written) << "the writer should wait for the lock";
    held->replaceWith(fresh);
    held.reset();
    writer.join();
    std::vector<std::string> models;
    for (const auto& [at, values] : TableEditor(path, "DATA").rows()) models.push_back(*values[0]);
    EXPECT_EQ(models, (std::vector<std::string>{textOf(10, "fresh"), textOf(10, "waited")}));
}

// A table definition whose map pointers overlap, lead to a record or to
// another table's map, is refused before anything is written: the record or
// the other map would be overwritten with map bits.
TEST_P(CreatedEdit, MapPointersThatLeadElsewhereAreRefused) {
    const std::string path = make({record("a", 10, 10), record("b", 10, 10)});
    const TableDef def = Database::open(path).tableDef("DATA");
    const RowLocation first = TableEditor(path, "DATA").rows().front().first;
    const JetFormat& f = PageFile::open(path).format();
    const std::string sound = readFile(path);
    const TableDef catalog = readTableDef(PageFile::open(path), kCatalogPage);
    struct Case {
        const char* name;
        size_t field;
        RowPointer map;
    } const cases[] = {
        {"the free map is the owned map", f.tdefFreeMap, def.ownedPages},
        {"the free map is the file's global map", f.tdefFreeMap, RowPointer{1, 0}},
        {"the free map is a record", f.tdefFreeMap, RowPointer{first.page, first.slot}},
        {"the owned map is the catalog's", f.tdefOwnedMap, catalog.ownedPages},
        {"the free map is the catalog's", f.tdefFreeMap, catalog.freePages},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string bytes = sound;
        put32(reinterpret_cast<uint8_t*>(&bytes[size_t(def.page) * f.pageSize + c.field]), c.map.encode());
        std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
        EXPECT_THROW(TableEditor(path, "DATA").insert(record("c", 10, 10)), CorruptFileError);
        EXPECT_TRUE(readFile(path) == bytes) << "refused before the file was touched";
    }
}

// A value the row could not give back as written is refused with the file
// untouched: a Text or Memo column marked fixed-length (padded or emptied on
// reading), a code column of another type (the value would be dropped).
TEST_P(CreatedEdit, ValuesThatWouldNotReadBackAreRefused) {
    const std::string path = make({record("a", 10, 10), record("b", 10, 10)});
    const TableDef def = Database::open(path).tableDef("DATA");
    const RowLocation first = TableEditor(path, "DATA").rows().front().first;
    const JetFormat& f = PageFile::open(path).format();
    const std::string sound = readFile(path);
    struct Case {
        const char* name;
        uint16_t column;
        std::function<void(uint8_t* descriptor)> edit;
    } const cases[] = {
        {"fixed-length Text", 1, [&](uint8_t* d) { d[f.colFlags] |= column_flag::Fixed; }},
        {"fixed-length Memo", 3, [&](uint8_t* d) { d[f.colFlags] |= column_flag::Fixed; }},
        {"a Memo column turned Binary", 3, [&](uint8_t* d) { d[f.colType] = column_type::Binary; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string bytes = sound;
        uint8_t* tdef = reinterpret_cast<uint8_t*>(&bytes[size_t(def.page) * f.pageSize]);
        for (size_t i = 0; i < def.columns.size(); ++i) {
            uint8_t* d = tdef + f.tdefHeaderEnd + i * f.columnDescSize;
            if (ByteView(d, f.columnDescSize).u16(f.colNumber) == c.column) c.edit(d);
        }
        std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
        EXPECT_THROW(TableEditor(path, "DATA").insert(record("c", 10, 10)), UnsupportedError);
        EXPECT_THROW(TableEditor(path, "DATA").update(first, record("d", 10, 10)), UnsupportedError);
        EXPECT_TRUE(readFile(path) == bytes) << "refused before the file was touched";
    }
}

INSTANTIATE_TEST_SUITE_P(BothFormats, CreatedEdit, testing::Values(Version::Jet4, Version::Jet3),
                         [](const auto& info) { return info.param == Version::Jet4 ? "Jet4" : "Jet3"; });

// ---- failures ---------------------------------------------------------------

// In the child: tries an insert of new pages and reports the error text
// and whether the file kept its bytes.
std::string tryInsert(const std::string& path) {
    const std::string before = readFile(path);
    std::string error = "no error";
    try {
        TableEditor editor(path, "DATA");
        std::vector<NewRow> rows(200, NewRow{textOf(200, "x"), "9600", "无", "", "", "", ""});
        editor.insertMany(rows);
    } catch (const JetError& e) {
        error = e.what();
    }
    return error + (readFile(path) == before ? "\nunchanged" : "\nCHANGED");
}

// A private mount namespace, so nothing mounted here outlives the child.
std::string privateTmpfs(const std::string& where, const char* options) {
    if (::unshare(CLONE_NEWNS) != 0) return std::string("skip: cannot unshare the mount namespace: ") + std::strerror(errno);
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return std::string("skip: cannot make mounts private: ") + std::strerror(errno);
    if (::mount("tmpfs", where.c_str(), "tmpfs", 0, options) != 0)
        return std::string("skip: cannot mount a tmpfs: ") + std::strerror(errno);
    return {};
}

class WriteFailure : public testing::Test {
protected:
    std::string library(const std::string& name) {
        const std::string path = dir_.filePath(QString::fromStdString(name)).toStdString();
        createDatabaseFile(path, kTable, {{"A", "9600", "无", "00", "01", "02", "03"}});
        return path;
    }
    void expectOutcome(const std::string& outcome, const std::string& reason) {
        if (outcome.rfind("skip: ", 0) == 0) GTEST_SKIP() << outcome.substr(6);
        EXPECT_NE(outcome.find(reason), std::string::npos) << outcome;
        EXPECT_NE(outcome.find("无法"), std::string::npos) << outcome;
        EXPECT_NE(outcome.find("\nunchanged"), std::string::npos) << outcome;
    }
    QTemporaryDir dir_;
};

TEST_F(WriteFailure, MissingFileIsNamed) {
    const std::string path = dir_.filePath("absent.mdb").toStdString();
    try {
        TableEditor editor(path, "DATA");
        FAIL() << "opened a missing file";
    } catch (const FileAccessError& e) {
        EXPECT_NE(std::string(e.what()).find("文件不存在"), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << e.what();
    }
    EXPECT_FALSE(fs::exists(path)) << "nothing was created";
}

TEST_F(WriteFailure, ReadOnlyFileIsRefused) {
    const std::string path = library("readonly.mdb");
    ::chmod(path.c_str(), 0444);
    ::chmod(dir_.path().toLocal8Bit().constData(), 0755);
    // Root writes through permission bits; an ordinary user is what counts.
    const std::string outcome = testsupport::inChild([&]() -> std::string {
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0))
            return std::string("skip: running as root and cannot become an ordinary user: ") + std::strerror(errno);
        return tryInsert(path);
    });
    expectOutcome(outcome, "权限");
}

TEST_F(WriteFailure, ReadOnlyFileSystemIsRefused) {
    const std::string mountPoint = dir_.filePath("ro").toStdString();
    fs::create_directory(mountPoint);
    const std::string source = library("source.mdb");
    const std::string outcome = testsupport::inChild([&]() -> std::string {
        if (std::string skip = privateTmpfs(mountPoint, "size=4m"); !skip.empty()) return skip;
        const std::string path = mountPoint + "/data.mdb";
        fs::copy_file(source, path);
        if (::mount(nullptr, mountPoint.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) != 0)
            return std::string("skip: cannot remount read-only: ") + std::strerror(errno);
        return tryInsert(path);
    });
    expectOutcome(outcome, "文件系统是只读的");
}

TEST_F(WriteFailure, FullDiskLeavesTheFileAsItWas) {
    const std::string mountPoint = dir_.filePath("full").toStdString();
    fs::create_directory(mountPoint);
    const std::string source = library("source.mdb");
    const std::string outcome = testsupport::inChild([&]() -> std::string {
        if (std::string skip = privateTmpfs(mountPoint, "size=1m"); !skip.empty()) return skip;
        const std::string path = mountPoint + "/data.mdb";
        fs::copy_file(source, path);
        // Fill what is left of the 1 MiB.
        const int fd = ::open((mountPoint + "/filler").c_str(), O_WRONLY | O_CREAT, 0644);
        const std::string block(4096, 'x');
        while (::write(fd, block.data(), block.size()) > 0) {
        }
        while (::write(fd, block.data(), 1) > 0) {
        }
        ::close(fd);
        return tryInsert(path);
    });
    expectOutcome(outcome, "磁盘空间不足");
}

}  // namespace
