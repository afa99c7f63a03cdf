#pragma once
// A table definition: the tdef page chain parsed into columns, indexes and
// the row pointers of the table's usage maps.
#include <cstdint>
#include <string>
#include <vector>

#include "Bytes.h"
#include "JetFormat.h"

namespace jet {

class PageFile;

struct Column {
    std::string name;
    uint8_t type = 0;
    uint16_t number = 0;      // bit in the null mask
    uint16_t varIndex = 0;    // entry in the row's variable offsets
    uint16_t fixedOffset = 0; // inside the fixed area
    uint16_t length = 0;      // bytes
    uint8_t flags = 0;
    uint8_t extraFlags = 0;
    uint16_t collation = 0;
    uint8_t collationVersion = 0;  // Jet4 text columns
    uint16_t codePage = 0;    // Jet3 text columns
    bool fixed() const { return flags & column_flag::Fixed; }
    bool isText() const { return type == column_type::Text; }
    bool isLongValue() const { return type == column_type::Memo || type == column_type::Ole; }
    // A Long AutoNumber: the engine hands out its values from the table's counter.
    bool isAutoNumber() const { return type == column_type::Long && (flags & column_flag::AutoLong); }
};

struct RealIndex {
    std::vector<uint16_t> columns;  // column numbers
    std::vector<uint8_t> orders;    // per column: tdef::IndexAscending or IndexDescending
    uint32_t distinctKeys = 0;
    RowPointer usageMap;
    uint32_t rootPage = 0;
    uint8_t flags = 0;
};

struct LogicalIndex {
    std::string name;
    uint32_t number = 0;
    uint32_t realIndex = 0;
    uint8_t type = 0;  // 1 primary key, 2 foreign key
    uint32_t relatedTable = 0;  // tdef page of the other table of a relationship, 0 if none
};

struct LongValueMaps {
    uint16_t column = 0;
    RowPointer owned;
    RowPointer free;
};

struct TableDef {
    uint32_t page = 0;
    std::string name;  // from the catalog when known, for messages
    uint32_t rowCount = 0;  // as the definition keeps it; may be stale (see rowTally)
    uint32_t autoNumber = 0;  // the last AutoNumber handed out
    uint8_t tableType = 0;
    uint16_t maxCols = 0;
    uint16_t numVarCols = 0;
    RowPointer ownedPages;
    RowPointer freePages;
    std::vector<Column> columns;  // sorted by column number
    std::vector<RealIndex> realIndexes;
    std::vector<LogicalIndex> logicalIndexes;
    std::vector<LongValueMaps> longValueMaps;

    const Column* column(const std::string& name) const;
    // "表“DATA”", or the definition's page when the name is not known.
    std::string described() const;
};

// Reads the definition whose first page is `page`.
TableDef readTableDef(const PageFile& file, uint32_t page);

// The definition's bytes with continuation pages appended (from offset 8).
Bytes readTableDefBytes(const PageFile& file, uint32_t page);

}  // namespace jet
