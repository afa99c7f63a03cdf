#pragma once
// Read access to a Jet 3 / Jet 4 file: the catalog, table definitions and rows.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "PageFile.h"
#include "RowCodec.h"
#include "TableDef.h"

namespace jet {

struct TableEntry {
    std::string name;
    uint32_t page = 0;  // first page of its definition
    bool system = false;
};

// Where a row lives: the slot that names it (for a moved row, its header slot).
struct RowLocation {
    uint32_t page = 0;
    uint16_t slot = 0;
    bool operator==(const RowLocation&) const = default;
    bool operator<(const RowLocation& o) const { return page != o.page ? page < o.page : slot < o.slot; }
};

using RowValues = std::vector<std::optional<std::string>>;

// The pages the table's owned-pages map lists, each of which must be a data
// page of this table: a page there that is anything else (zeroed, another
// table's, another kind) is damage, and the rows it held would silently go
// missing, so it throws CorruptFileError naming the page and the table.
std::vector<uint32_t> tableDataPages(const PageFile& file, const TableDef& def);

// The live rows a scan found against the count the table definition keeps.
// The count can be stale after a writer stopped half-way, so a difference
// is reported, not fatal; fewer rows than counted may mean lost rows.
struct RowTally {
    uint32_t counted = 0;
    size_t found = 0;
    bool agrees() const { return found == counted; }
    bool rowsMissing() const { return found < counted; }
};

class Database {
public:
    // Waits at most `lockWaitMs` for a writer of another program.
    static Database open(const std::string& path, int lockWaitMs = kDefaultLockWaitMs);
    static Database fromBytes(Bytes bytes);
    static Database over(PageFile file) { return Database(std::move(file)); }

    const PageFile& file() const { return file_; }
    Version version() const { return file_.format().version; }

    // Tables of the catalog, in catalog order. User tables only unless asked.
    std::vector<TableEntry> tables(bool includeSystem = false) const;
    // Finds a table by name (exact, then ignoring ASCII case); throws if absent.
    TableEntry table(const std::string& name) const;
    TableDef tableDef(const std::string& name) const { return tableDef(table(name)); }
    TableDef tableDef(const TableEntry& entry) const;

    // Calls `visit` with the raw fields of every live row, in page order;
    // returns the rows found against the definition's count.
    RowTally forEachRawRow(const TableDef& def,
                       const std::function<void(const RowLocation&, const std::vector<RawField>&)>& visit) const;
    // Every live row with each column as text (see FieldText.h).
    RowTally forEachRow(const TableDef& def,
                        const std::function<void(const RowLocation&, const RowValues&)>& visit) const;
    std::vector<RowValues> readAll(const TableDef& def) const;

private:
    explicit Database(PageFile file) : file_(std::move(file)) {}
    PageFile file_;
};

}  // namespace jet
