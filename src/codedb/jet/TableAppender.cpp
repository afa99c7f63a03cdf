/*
 * Appends encoded rows to a table's data pages and, in finish, rewrites the table's usage maps and
 * LVAL maps, its row count and AutoNumber, and then the global map. The constructor reads the
 * definition from a snapshot, refuses unwritable tables, and records the existing data pages and
 * the free pages of the global map. append passes each row through RowEncoder and then placeRow.
 * finish must follow the appends for the new pages and counts to be recorded.
 */
#include "TableAppender.h"

#include <algorithm>

#include "DataPage.h"
#include "Database.h"
#include "UsageMap.h"
#include "UsageMapWriter.h"

namespace jet {
namespace {

constexpr size_t kFreeMapThreshold = 64;  // pages with less room are left off the free map

}  // namespace

// Reads each page's free-space field; pages below the threshold are left out.
std::vector<uint32_t> pagesWithRoom(MutableFile& file, const std::vector<uint32_t>& pages) {
    const JetFormat& f = file.format();
    std::vector<uint32_t> out;
    for (uint32_t pg : pages)
        if (ByteView(file.page(pg), f.pageSize).u16(f.dataFreeSpace) >= kFreeMapThreshold) out.push_back(pg);
    return out;
}

std::vector<uint32_t> globalFreePages(const PageFile& snapshot) { return readUsageMap(snapshot, kGlobalMapRow); }

// `stillFree` must be sorted ascending for this merge walk. Every page not in it, including pages
// appended since the snapshot, is recorded as used; e.g. stillFree {3,5} with 7 pages gives used
// {0,1,2,4,6}.
void writeGlobalMap(MutableFile& file, const std::vector<uint32_t>& stillFree) {
    std::vector<uint32_t> used;
    size_t k = 0;
    for (uint32_t pg = 0; pg < file.pageCount(); ++pg) {
        while (k < stillFree.size() && stillFree[k] < pg) ++k;
        if (k < stillFree.size() && stillFree[k] == pg) continue;
        used.push_back(pg);
    }
    writeUsageMap(file, kGlobalMapRow, used, MapMeaning::Free);
}

TableAppender::TableAppender(MutableFile& file, uint32_t tableDefPage, Placement placement, bool indexesKeptByCaller)
    : file_(file), placement_(placement), firstNewPage_(file.pageCount()) {
    const PageFile snapshot_ = file.view();
    def_ = readTableDef(snapshot_, tableDefPage);
    // The refusal comes before the encoder exists and before any page is written, so a refused
    // table leaves the file unchanged.
    checkWritable(def_, indexesKeptByCaller ? &file.format() : nullptr);
    dataPages_ = tableDataPages(snapshot_, def_);
    encoder_ = std::make_unique<RowEncoder>(file_, snapshot_, def_);
    freeBefore_ = globalFreePages(snapshot_);
}

RowPointer TableAppender::append(const NewRow& row) {
    const RowPointer at = placeRow(encoder_->encode(row));
    ++appended_;
    return at;
}

RowPointer TableAppender::append(const NewRow& row, const std::vector<RawField>& keep) {
    const RowPointer at = placeRow(encoder_->encode(row, &keep));
    ++appended_;
    return at;
}

RowPointer TableAppender::placeRow(const Bytes& row) {
    const JetFormat& f = file_.format();
    // Only the last data page is tried. Unless placement is AnyPage, that page is reused only if
    // this appender created it, so older pages never receive rows.
    if (!dataPages_.empty() && (placement_ == Placement::AnyPage || dataPages_.back() >= firstNewPage_))
        if (auto slot = addRowToPage(file_.page(dataPages_.back()), f, row.data(), row.size()))
            return {dataPages_.back(), *slot};
    const uint32_t pg = file_.appendPage(newDataPage(f, def_.page));
    dataPages_.push_back(pg);
    const auto slot = addRowToPage(file_.page(pg), f, row.data(), row.size());
    if (!slot) throw JetError("内部错误：记录放不进新页");
    return {pg, *slot};
}

void writeTableMaps(MutableFile& file, const TableDef& def, const std::vector<uint32_t>& dataPages) {
    writeUsageMap(file, def.ownedPages, dataPages, MapMeaning::Owned);
    // The free map lists the data pages that still have at least the threshold free.
    writeUsageMap(file, def.freePages, pagesWithRoom(file, dataPages), MapMeaning::Owned);
}

void writeLongValueMaps(MutableFile& file, const TableDef& def, const std::vector<std::vector<uint32_t>>& lvalPages) {
    for (size_t i = 0; i < def.longValueMaps.size(); ++i) {
        writeUsageMap(file, def.longValueMaps[i].owned, lvalPages[i], MapMeaning::Owned);
        writeUsageMap(file, def.longValueMaps[i].free, pagesWithRoom(file, lvalPages[i]), MapMeaning::Owned);
    }
}

void TableAppender::finish() {
    const JetFormat& f = file_.format();
    writeTableMaps(file_, def_, dataPages_);
    writeLongValueMaps(file_, def_, encoder_->lvalPages());
    uint8_t* tdef = file_.page(def_.page);
    // Adds this run's rows to the stored count; resetting appended_ below keeps a second finish
    // from adding them twice.
    const uint32_t count = ByteView(tdef, f.pageSize).u32(f.tdefRowCount) + appended_;
    put32(tdef + f.tdefRowCount, count);
    put32(tdef + f.tdefAutoNumber, encoder_->autoNumber());
    def_.rowCount = count;
    def_.autoNumber = encoder_->autoNumber();
    appended_ = 0;
    // Global map last: it must also account for bitmap pages added above.
    writeGlobalMap(file_, freeBefore_);
}

}  // namespace jet
