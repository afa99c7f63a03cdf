#pragma once
// Turns values into a packed row of a table, storing long memo values on
// the columns' LVAL pages on the way (new LVAL rows are unreferenced until
// the row that points at them is written).
#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "MutableFile.h"
#include "NewTable.h"
#include "RowCodec.h"
#include "TableDef.h"

namespace jet {

class RowEncoder {
public:
    // `file` and `table` must outlive the encoder; reads the LVAL maps.
    RowEncoder(MutableFile& file, const PageFile& snapshot, const TableDef& table);

    // Values for the Text and Memo columns (null elsewhere, or kept from
    // `keep`, the raw fields of the row being replaced). A new row (no
    // `keep`) gets the next AutoNumber; a replaced row keeps its own.
    // Throws JetError naming the column whose value cannot be stored.
    Bytes encode(const NewRow& values, const std::vector<RawField>* keep = nullptr);

    // LVAL pages each memo column owns now (for its usage map).
    const std::vector<std::vector<uint32_t>>& lvalPages() const { return lvalPages_; }
    size_t maxRowLength() const;
    // The table's AutoNumber counter after the rows encoded so far.
    uint32_t autoNumber() const { return autoNumber_; }
    // The long-value map slot of a memo column; refuses when the table has none.
    size_t memoMapOf(const Column& c) const;

private:
    Bytes encodeValue(const Column& column, const std::string& value) const;
    Bytes storeLongValue(size_t memoIndex, const Bytes& value);
    RowPointer placeLval(size_t memoIndex, const uint8_t* bytes, size_t length);

    MutableFile& file_;
    const TableDef& def_;
    uint16_t codePage_;
    uint32_t autoNumber_;
    std::vector<std::vector<uint32_t>> lvalPages_;
    std::map<uint16_t, size_t> memoIndexOfColumn_;
};

// Refuses tables the writer cannot keep valid: indexes, unless the caller
// keeps them in step (`maintainedIn`: the file's format, where the indexes
// the engine knows how to keep are allowed); damaged definitions.
void checkWritable(const TableDef& table, const JetFormat* maintainedIn = nullptr);

}  // namespace jet
