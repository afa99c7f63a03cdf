#pragma once
// Appends rows of Text and Memo values to a table of a file held in memory:
// rows go below the last rows of the table's last page or onto new pages,
// long memos onto LVAL pages; usage maps and the row count are brought up to
// date by finish().
#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "MutableFile.h"
#include "NewTable.h"
#include "TableDef.h"

namespace jet {

class TableAppender {
public:
    // Refuses tables with indexes or with columns other than Text and Memo.
    TableAppender(MutableFile& file, uint32_t tableDefPage);

    const TableDef& definition() const { return def_; }
    // Checks and stores one row; throws JetError naming the column at fault.
    void append(const NewRow& row);
    uint32_t appended() const { return appended_; }
    // Writes the table's maps, the row count and the file's global map.
    void finish();

private:
    Bytes encodeValue(const Column& column, const std::string& value) const;
    Bytes storeLongValue(size_t memoIndex, const Bytes& value);
    RowPointer placeLval(size_t memoIndex, const uint8_t* bytes, size_t length);
    void placeRow(const Bytes& row);

    MutableFile& file_;
    TableDef def_;
    uint16_t codePage_;
    std::vector<uint32_t> dataPages_;                 // owned, ascending
    std::vector<std::vector<uint32_t>> lvalPages_;    // per long-value map, owned
    std::map<uint16_t, size_t> memoIndexOfColumn_;
    std::vector<uint32_t> freeBefore_;                // free pages of the global map at start
    uint32_t appended_ = 0;
};

}  // namespace jet
