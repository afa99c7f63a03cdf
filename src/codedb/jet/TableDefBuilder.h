#pragma once
// Builds the bytes of a table definition for a new table.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Bytes.h"
#include "JetFormat.h"
#include "TableDef.h"

namespace jet {

struct ColumnSpec {
    std::string name;
    uint8_t type = column_type::Text;
    uint16_t length = 0;  // bytes for Text/Binary; fixed types take their own size
    uint8_t flags = column_flag::Updatable;
    uint8_t extraFlags = 0;
    // The descriptor's sort-order field (a Numeric's precision and scale);
    // nothing for the General sort order a new column gets.
    std::optional<uint16_t> collation;
    uint8_t collationVersion = 0;  // Jet4
};

// One index, stored as a real index and a logical index of the same number.
struct IndexSpec {
    std::string name;
    std::vector<uint16_t> columns;  // column numbers, ascending order
    uint8_t flags = 0;              // unique 0x01, ignore nulls 0x02, required 0x08
    uint8_t type = 0;               // 1 primary key
    uint32_t distinctKeys = 0;
    RowPointer usageMap;
    uint32_t rootPage = 0;
};

struct LongValueMapSpec {
    RowPointer owned;
    RowPointer free;
};

struct TableSpec {
    bool system = false;
    std::vector<ColumnSpec> columns;  // in column-number order
    std::vector<IndexSpec> indexes;
    uint32_t rowCount = 0;
    RowPointer ownedPages;
    RowPointer freePages;
    std::vector<LongValueMapSpec> longValueMaps;  // one per Memo/OLE column, in column order
    uint16_t textCodePage = 1252;                 // Jet3 text columns
};

struct BuiltTableDef {
    Bytes page;   // the whole first page (definitions here fit one page)
    TableDef def; // the same definition as the reader would see it
};

// Throws JetError if the definition does not fit one page.
BuiltTableDef buildTableDef(const JetFormat& format, const TableSpec& spec, uint32_t page);

// Size in bytes of a fixed-length column type (0 for variable ones).
uint16_t fixedSize(uint8_t type);

}  // namespace jet
