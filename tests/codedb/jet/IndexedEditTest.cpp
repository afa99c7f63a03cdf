// Changes to libraries shaped the way Access leaves them (an "ID"
// AutoNumber, a primary key, a model index), made by the index oracle: after
// every change the oracle's index check passes and every reader shows the
// rows we expect, ID included.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <fstream>
#include <map>

#include "CodeTables.h"
#include "WriteChecks.h"
#include "codedb/jet/TableEditor.h"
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

}  // namespace
