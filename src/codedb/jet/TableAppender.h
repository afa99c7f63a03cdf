#pragma once
// Appends rows to a table of a file held in memory: rows go onto the
// table's last page (when allowed) or onto new pages, long memos onto LVAL
// pages; finish() brings the usage maps, the row count and the global map
// up to date.
#include <cstdint>
#include <memory>
#include <vector>

#include "MutableFile.h"
#include "NewTable.h"
#include "PageFile.h"
#include "RowEncoder.h"
#include "TableDef.h"

namespace jet {

class TableAppender {
public:
    enum class Placement {
        AnyPage,       // fill the table's last page first
        NewPagesOnly,  // leave existing pages untouched (one atomic switch for many rows)
    };

    // Refuses tables with indexes (see checkWritable), unless the caller
    // keeps them in step afterwards.
    TableAppender(MutableFile& file, uint32_t tableDefPage, Placement placement = Placement::AnyPage,
                  bool indexesKeptByCaller = false);

    const TableDef& definition() const { return def_; }
    // Checks and stores one row; throws JetError naming the column at fault.
    RowPointer append(const NewRow& row);
    // A row copied from another table of the same columns: Text and Memo
    // from `row`, every other column (AutoNumbers too) as `keep` holds it.
    RowPointer append(const NewRow& row, const std::vector<RawField>& keep);
    uint32_t appended() const { return appended_; }
    // Writes the table's maps, the row count and the file's global map.
    void finish();

    // Data pages of the table as the appender knows them.
    const std::vector<uint32_t>& dataPages() const { return dataPages_; }

private:
    RowPointer placeRow(const Bytes& row);

    MutableFile& file_;
    TableDef def_;
    Placement placement_;
    std::unique_ptr<RowEncoder> encoder_;
    std::vector<uint32_t> dataPages_;   // owned, ascending
    uint32_t firstNewPage_;
    std::vector<uint32_t> freeBefore_;  // free pages of the global map at start
    uint32_t appended_ = 0;
};

// Pages among `pages` with room for another row, for a free-space map.
std::vector<uint32_t> pagesWithRoom(MutableFile& file, const std::vector<uint32_t>& pages);
// Rewrites the table's owned-pages map and its free-space map.
void writeTableMaps(MutableFile& file, const TableDef& def, const std::vector<uint32_t>& dataPages);
// Rewrites the two maps of each memo column from the LVAL pages it owns.
void writeLongValueMaps(MutableFile& file, const TableDef& def, const std::vector<std::vector<uint32_t>>& lvalPages);
// Rewrites the global map: every page below the file end is used except
// those in `stillFree`.
void writeGlobalMap(MutableFile& file, const std::vector<uint32_t>& stillFree);
// The global map's free pages as the file says now.
std::vector<uint32_t> globalFreePages(const PageFile& snapshot);

}  // namespace jet
