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

// Pages the table's owned-pages map lists that really are its data pages;
// pages the map lists but that hold something else are not the table's.
std::vector<uint32_t> tableDataPages(const PageFile& file, const TableDef& def);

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
    TableDef tableDef(const std::string& name) const { return readTableDef(file_, table(name).page); }

    // Calls `visit` with the raw fields of every live row, in page order.
    void forEachRawRow(const TableDef& def,
                       const std::function<void(const RowLocation&, const std::vector<RawField>&)>& visit) const;
    // Every live row with each column as text (see FieldText.h).
    void forEachRow(const TableDef& def,
                    const std::function<void(const RowLocation&, const RowValues&)>& visit) const;
    std::vector<RowValues> readAll(const TableDef& def) const;

private:
    explicit Database(PageFile file) : file_(std::move(file)) {}
    PageFile file_;
};

}  // namespace jet
