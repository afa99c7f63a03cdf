#include "TableEditor.h"

#include <algorithm>
#include <map>

#include "DataPage.h"
#include "Database.h"
#include "FieldText.h"
#include "IndexMaintenance.h"
#include "RowEncoder.h"
#include "TableAppender.h"
#include "UsageMap.h"
#include "UsageMapWriter.h"

namespace jet {
namespace {

std::string place(const RowLocation& at) {
    return "第 " + std::to_string(at.page) + " 页第 " + std::to_string(at.slot) + " 行";
}

// A data page rebuilt from its slots' contents: slot numbers and flags stay,
// rows are packed again from the page end, so freed bytes are reclaimed.
struct SlotContent {
    uint16_t flags = 0;
    Bytes bytes;
};

std::vector<SlotContent> slotsOf(const uint8_t* page, const JetFormat& f) {
    DataPage dp(ByteView(page, f.pageSize), f);
    std::vector<SlotContent> out(dp.slotCount());
    for (uint16_t s = 0; s < dp.slotCount(); ++s) {
        const Slot slot = dp.slot(s);
        out[s].flags = slot.raw & slot_flag::Deleted;
        if (!slot.deleted()) out[s].bytes = dp.row(slot).copy();
    }
    return out;
}

// Moved data lives on one of the table's own pages; a header that leads
// anywhere else would have another table's page changed with it.
void requireOwnedPage(uint32_t page, const std::vector<uint32_t>& owned) {
    if (!std::binary_search(owned.begin(), owned.end(), page))
        throw CorruptFileError("移动过的记录指向不属于本表的第 " + std::to_string(page) + " 页");
}

// An overflow header must lead to moved data; anything else (a live row of
// its own, a deleted slot) would be removed or overwritten with it.
void requireMovedData(RowPointer target, const std::vector<SlotContent>& slots) {
    if (target.slot >= slots.size() || slots[target.slot].flags != slot_flag::Moved)
        throw CorruptFileError("移动过的记录指向第 " + std::to_string(target.page) + " 页第 " +
                               std::to_string(target.slot) + " 行，那里不是它的数据，文件没有改变");
}

// Returns false (page untouched) when the rows do not fit.
bool rebuildPage(uint8_t* page, const JetFormat& f, const std::vector<SlotContent>& slots) {
    size_t total = f.dataOffsetTable + 2 * slots.size();
    for (const SlotContent& s : slots) total += s.bytes.size();
    if (total > f.pageSize || slots.size() > kMaxRowsPerPage) return false;
    Bytes fresh(f.pageSize, 0);
    std::copy(page, page + f.dataOffsetTable, fresh.begin());
    size_t end = f.pageSize;
    for (size_t i = 0; i < slots.size(); ++i) {
        end -= slots[i].bytes.size();
        std::copy(slots[i].bytes.begin(), slots[i].bytes.end(), fresh.begin() + long(end));
        put16(&fresh[f.dataOffsetTable + 2 * i], uint16_t(end | slots[i].flags));
    }
    put16(&fresh[f.dataRowCount], uint16_t(slots.size()));
    put16(&fresh[f.dataFreeSpace], uint16_t(end - (f.dataOffsetTable + 2 * slots.size())));
    std::copy(fresh.begin(), fresh.end(), page);
    return true;
}

bool pointsInto(const SlotContent& s, const std::map<uint32_t, std::vector<SlotContent>>& pages) {
    return s.flags == slot_flag::Overflow && s.bytes.size() >= 4 &&
           pages.count(RowPointer::decode(ByteView(s.bytes).u32(0)).page);
}

// Builds copies of `contents` (page -> slots, numbers kept) on new pages for
// one switch of the table's page map. Pages whose overflow headers point
// into a copied page are copied too, their headers aimed at the copy: a
// header must never point at a page that leaves the table. Returns each
// page's copy.
std::map<uint32_t, uint32_t> copyPages(MutableFile& mf, uint32_t owner, const std::vector<uint32_t>& owned,
                                       std::map<uint32_t, std::vector<SlotContent>> contents) {
    const JetFormat& f = mf.format();
    for (bool grew = true; grew;) {
        grew = false;
        for (uint32_t pg : owned) {
            if (contents.count(pg)) continue;
            std::vector<SlotContent> slots = slotsOf(mf.page(pg), f);
            if (std::any_of(slots.begin(), slots.end(), [&](const SlotContent& s) { return pointsInto(s, contents); })) {
                contents[pg] = std::move(slots);
                grew = true;
            }
        }
    }
    std::map<uint32_t, uint32_t> copyOf;
    for (const auto& entry : contents) copyOf[entry.first] = mf.appendPage(newDataPage(f, owner));
    for (auto& [pg, slots] : contents) {
        for (SlotContent& s : slots)
            if (pointsInto(s, contents)) {
                RowPointer to = RowPointer::decode(ByteView(s.bytes).u32(0));
                to.page = copyOf[to.page];
                put32(s.bytes.data(), to.encode());
            }
        if (!rebuildPage(mf.page(copyOf[pg]), f, slots)) throw JetError("内部错误：页面复制失败");
    }
    return copyOf;
}

// The table's pages once the copies replace their originals.
std::vector<uint32_t> withCopies(const std::vector<uint32_t>& owned, const std::map<uint32_t, uint32_t>& copyOf) {
    std::vector<uint32_t> pages;
    for (uint32_t pg : owned)
        if (!copyOf.count(pg)) pages.push_back(pg);
    for (const auto& [from, to] : copyOf) pages.push_back(to);
    std::sort(pages.begin(), pages.end());
    return pages;
}

// Live rows (plain or header) of copied pages, from old place to new.
void listMoved(MutableFile& mf, const std::map<uint32_t, uint32_t>& copyOf, const RowLocation& except,
               std::vector<MovedRow>* moved) {
    if (!moved) return;
    for (const auto& [from, to] : copyOf) {
        const std::vector<SlotContent> slots = slotsOf(mf.page(to), mf.format());
        for (uint16_t s = 0; s < slots.size(); ++s)
            if ((slots[s].flags == 0 || slots[s].flags == slot_flag::Overflow) && RowLocation{from, s} != except)
                moved->push_back({{from, s}, {to, s}});
    }
}

std::vector<RowPointer> mapsOf(const TableDef& def) {
    std::vector<RowPointer> maps{def.ownedPages, def.freePages};
    for (const LongValueMaps& m : def.longValueMaps) {
        maps.push_back(m.owned);
        maps.push_back(m.free);
    }
    return maps;
}

// A map row shared with another table (the catalog's, at worst) would be
// rewritten with this table's pages and take the other table's rows away.
void requireOwnMaps(const PageFile& file, const TableDef& def) {
    const std::vector<RowPointer> mine = mapsOf(def);
    std::vector<uint32_t> others{kCatalogPage};
    for (const TableEntry& t : Database::over(file).tables(true)) others.push_back(t.page);
    std::sort(others.begin(), others.end());
    others.erase(std::unique(others.begin(), others.end()), others.end());
    for (uint32_t page : others) {
        if (page == def.page) continue;
        TableDef other;
        try {
            other = readTableDef(file, page);
        } catch (const JetError&) {
            continue;  // a definition no reader can follow names no map anyone writes
        }
        for (const RowPointer& p : mapsOf(other))
            if (p != RowPointer{} && std::find(mine.begin(), mine.end(), p) != mine.end())
                throw CorruptFileError("表定义中的用量表指针指向另一个表的用量表，文件没有改变");
    }
}

}  // namespace

TableEditor::TableEditor(const std::string& path, const std::string& tableName, int lockWaitMs)
    : file_(path, lockWaitMs) {
    const TableEntry entry = Database::over(file_.content().view()).table(tableName);
    tablePage_ = entry.page;
    tableName_ = entry.name;
    reload();
    requireOwnMaps(file_.content().view(), def_);
    // Rows the count names but no page holds may sit on a damaged page; a
    // change would write the smaller count and bury them for good. More
    // rows than counted is a count left behind by a writer that stopped
    // half-way: the next change counts afresh.
    const uint32_t live = liveRowCount();
    if (live < def_.rowCount) throw MissingRowsError(def_.described(), def_.rowCount, live);
}

void TableEditor::reload() {
    def_ = readTableDef(file_.content().view(), tablePage_);
    def_.name = tableName_;
    checkWritable(def_, &file_.content().format());
}

std::vector<uint32_t> TableEditor::ownedDataPages() const { return tableDataPages(file_.content().view(), def_); }

std::optional<RowValues> TableEditor::read(const RowLocation& at) const {
    const PageFile snap = file_.content().view();
    const std::vector<uint32_t> pages = ownedDataPages();
    if (!std::binary_search(pages.begin(), pages.end(), at.page)) return std::nullopt;
    DataPage dp(snap, at.page);
    if (at.slot >= dp.slotCount()) return std::nullopt;
    const Slot slot = dp.slot(at.slot);
    if (slot.deleted() || slot.movedData()) return std::nullopt;
    ByteView row = dp.row(slot);
    if (slot.overflowHeader()) row = rowAt(snap, RowPointer::decode(row.u32(0)));
    const std::vector<RawField> fields = splitRow(row, def_, snap.format());
    RowValues values(fields.size());
    for (size_t i = 0; i < fields.size(); ++i) values[i] = fieldText(snap, def_.columns[i], fields[i]);
    return values;
}

std::vector<std::pair<RowLocation, RowValues>> TableEditor::rows() const {
    std::vector<std::pair<RowLocation, RowValues>> out;
    const Database db = Database::over(file_.content().view());
    db.forEachRow(def_, [&](const RowLocation& where, const RowValues& v) { out.emplace_back(where, v); });
    return out;
}

void TableEditor::requireLive(const RowLocation& at) const {
    const std::vector<uint32_t> pages = ownedDataPages();
    if (!std::binary_search(pages.begin(), pages.end(), at.page))
        throw JetError("要修改的记录（" + place(at) + "）已不存在，可能已被删除或移动");
    const MutableFile& mf = file_.content();
    DataPage dp(ByteView(mf.page(at.page), mf.format().pageSize), mf.format());
    if (at.slot >= dp.slotCount() || dp.slot(at.slot).deleted() || dp.slot(at.slot).movedData())
        throw JetError("要修改的记录（" + place(at) + "）已不存在，可能已被删除或移动");
}

// Pages whose write makes the table's page list change: the owned map's
// row and, for a reference map, its bitmap pages.
std::vector<uint32_t> TableEditor::ownedMapPages() {
    MutableFile& mf = file_.content();
    std::vector<uint32_t> pages;
    size_t length = 0;
    const uint8_t* row = mf.row(def_.ownedPages, &length);
    if (length > 0 && row[0] == usage_map::ReferenceType)
        for (size_t at = 1; at + 4 <= length; at += 4)
            if (const uint32_t bm = ByteView(row, length).u32(at)) pages.push_back(bm);
    pages.push_back(def_.ownedPages.page);
    return pages;
}

uint32_t TableEditor::liveRowCount() const {
    const MutableFile& mf = file_.content();
    const JetFormat& f = mf.format();
    uint32_t live = 0;
    for (uint32_t pg : ownedDataPages()) {
        DataPage dp(ByteView(mf.page(pg), f.pageSize), f);
        for (uint16_t s = 0; s < dp.slotCount(); ++s) {
            const uint16_t raw = ByteView(mf.page(pg), f.pageSize).u16(f.dataOffsetTable + 2 * size_t(s));
            const uint16_t flags = raw & slot_flag::Deleted;
            if (flags == 0 || flags == slot_flag::Overflow) ++live;
        }
    }
    return live;
}

void TableEditor::adjustRowCount() {
    // Counted from the pages' slots, so a count left behind by an
    // interrupted writer heals with the next change.
    MutableFile& mf = file_.content();
    put32(mf.page(tablePage_) + mf.format().tdefRowCount, liveRowCount());
}

void TableEditor::commitAndFree(const std::vector<uint32_t>& switchPages, const std::vector<uint32_t>& freedPages,
                                CountOrder countOrder) {
    try {
        updateIndexes(file_.content(), file_.baseline(), def_);
    } catch (...) {
        // A refused key (or an index that does not match the rows) leaves
        // the file as it was, on disk and here.
        file_.discardChanges();
        reload();
        throw;
    }
    if (def_.realIndexes.empty()) {
        // A count that grows goes last and one that shrinks goes first, so a
        // writer stopped between the two leaves more rows than counted, never
        // fewer (which would read as rows lost and stop further changes).
        std::vector<uint32_t> order = switchPages;
        if (countOrder == CountOrder::First)
            order.insert(order.begin(), tablePage_);
        else
            order.push_back(tablePage_);
        file_.commit(order, countOrder == CountOrder::First);
    } else {
        // Rows, index pages and the definition change together.
        file_.commitAtomically();
    }
    if (!freedPages.empty()) {
        // Pages leave use only once nothing points at them any more.
        std::vector<uint32_t> free = globalFreePages(file_.content().view());
        free.insert(free.end(), freedPages.begin(), freedPages.end());
        std::sort(free.begin(), free.end());
        writeGlobalMap(file_.content(), free);
        try {
            file_.commit({});
        } catch (const FileAccessError&) {
            // The change itself is on disk; the copied-away pages merely stay
            // marked as used, which costs room and nothing else. A global map
            // left half written is another matter: that is reported.
            if (file_.restoreFailed()) throw;
        }
    }
    reload();
}

RowLocation TableEditor::insert(const NewRow& values) {
    TableAppender appender(file_.content(), tablePage_, TableAppender::Placement::AnyPage, true);
    const RowPointer at = appender.append(values);
    appender.finish();
    adjustRowCount();
    // The row's page (changed in place, or new), then the map that lists it.
    std::vector<uint32_t> switchPages{at.page};
    for (uint32_t p : ownedMapPages()) switchPages.push_back(p);
    commitAndFree(switchPages, {});
    return {at.page, uint16_t(at.slot)};
}

std::vector<RowLocation> TableEditor::insertMany(const std::vector<NewRow>& rows) {
    TableAppender appender(file_.content(), tablePage_, TableAppender::Placement::NewPagesOnly, true);
    std::vector<RowLocation> out;
    for (const NewRow& r : rows) {
        const RowPointer at = appender.append(r);
        out.push_back({at.page, uint16_t(at.slot)});
    }
    appender.finish();
    adjustRowCount();
    commitAndFree(ownedMapPages(), {});
    return out;
}

void TableEditor::remove(const RowLocation& at, std::vector<MovedRow>* moved) {
    requireLive(at);
    MutableFile& mf = file_.content();
    const JetFormat& f = mf.format();
    std::vector<SlotContent> slots = slotsOf(mf.page(at.page), f);
    std::optional<RowPointer> target;
    if (slots[at.slot].flags == slot_flag::Overflow) target = RowPointer::decode(ByteView(slots[at.slot].bytes).u32(0));
    slots[at.slot] = {slot_flag::Deleted, {}};
    if (target && target->page == at.page) {
        requireMovedData(*target, slots);
        slots[target->slot] = {slot_flag::Deleted, {}};
        target.reset();
    }
    const std::vector<uint32_t> freeBefore = globalFreePages(mf.view());
    if (!target) {
        if (!rebuildPage(mf.page(at.page), f, slots)) throw JetError("内部错误：页面重建失败，文件没有改变");
        writeUsageMap(mf, def_.freePages, pagesWithRoom(mf, ownedDataPages()), MapMeaning::Owned);
        // The free map may have grown a bitmap page, which must be marked used
        // (an unchanged global map is not written again).
        writeGlobalMap(mf, freeBefore);
        adjustRowCount();
        commitAndFree({at.page}, {}, CountOrder::First);
        return;
    }
    // Header and moved data on two pages: readers that follow headers and
    // readers that list moved data as rows must lose the row at the same
    // instant, so both pages are replaced by copies in one map write.
    const std::vector<uint32_t> owned = ownedDataPages();
    requireOwnedPage(target->page, owned);
    std::vector<SlotContent> other = slotsOf(mf.page(target->page), f);
    requireMovedData(*target, other);
    other[target->slot] = {slot_flag::Deleted, {}};
    const auto copyOf = copyPages(mf, tablePage_, owned, {{at.page, slots}, {target->page, other}});
    writeTableMaps(mf, def_, withCopies(owned, copyOf));
    writeGlobalMap(mf, freeBefore);
    adjustRowCount();
    listMoved(mf, copyOf, at, moved);
    std::vector<uint32_t> freed;
    for (const auto& entry : copyOf) freed.push_back(entry.first);
    commitAndFree(ownedMapPages(), freed, CountOrder::First);
}

RowLocation TableEditor::update(const RowLocation& at, const NewRow& values, std::vector<MovedRow>* moved) {
    requireLive(at);
    MutableFile& mf = file_.content();
    const JetFormat& f = mf.format();
    const std::vector<uint32_t> freeBefore = globalFreePages(mf.view());
    std::vector<SlotContent> slots = slotsOf(mf.page(at.page), f);
    const bool header = slots[at.slot].flags == slot_flag::Overflow;
    RowPointer dataAt{at.page, at.slot};
    if (header) {
        dataAt = RowPointer::decode(ByteView(slots[at.slot].bytes).u32(0));
        requireOwnedPage(dataAt.page, ownedDataPages());
        requireMovedData(dataAt, dataAt.page == at.page ? slots : slotsOf(mf.page(dataAt.page), f));
    }

    // The row's other columns keep their bytes (copied: encoding may move
    // the file's buffer when it adds pages).
    const Bytes oldRow = rowAt(mf.view(), dataAt).copy();
    const std::vector<RawField> keep = splitRow(ByteView(oldRow), def_, f);
    RowEncoder encoder(mf, mf.view(), def_);
    const Bytes fresh = encoder.encode(values, &keep);

    // In place: the page that holds the data, rebuilt with the new row.
    std::vector<SlotContent> dataSlots = dataAt.page == at.page ? slots : slotsOf(mf.page(dataAt.page), f);
    dataSlots[dataAt.slot].bytes = fresh;
    if (rebuildPage(mf.page(dataAt.page), f, dataSlots)) {
        writeLongValueMaps(mf, def_, encoder.lvalPages());
        writeGlobalMap(mf, freeBefore);
        commitAndFree({dataAt.page}, {});
        return at;
    }

    // No room: the page is copied to a new page where the row becomes a
    // pointer to its data on another new page; one map write switches both.
    std::vector<SlotContent> copy = slots;
    if (header && dataAt.page == at.page) copy[dataAt.slot] = {slot_flag::Deleted, {}};
    const uint32_t dataPage = mf.appendPage(newDataPage(f, tablePage_));
    const auto dataSlot = addRowToPage(mf.page(dataPage), f, fresh.data(), fresh.size());
    if (!dataSlot) throw JetError("内部错误：记录放不进新页");
    put16(mf.page(dataPage) + f.dataOffsetTable + 2 * size_t(*dataSlot),
          uint16_t(slotStart(mf.page(dataPage), f, *dataSlot) | slot_flag::Moved));
    Bytes pointer(4);
    put32(pointer.data(), RowPointer{dataPage, *dataSlot}.encode());
    copy[at.slot] = {slot_flag::Overflow, pointer};
    std::map<uint32_t, std::vector<SlotContent>> contents{{at.page, copy}};
    if (header && dataAt.page != at.page) {
        // The old moved data is dropped with its page's copy.
        std::vector<SlotContent> other = slotsOf(mf.page(dataAt.page), f);
        other[dataAt.slot] = {slot_flag::Deleted, {}};
        contents[dataAt.page] = std::move(other);
    }
    const std::vector<uint32_t> owned = ownedDataPages();
    const auto copyOf = copyPages(mf, tablePage_, owned, std::move(contents));
    std::vector<uint32_t> pages = withCopies(owned, copyOf);
    pages.push_back(dataPage);
    std::sort(pages.begin(), pages.end());
    listMoved(mf, copyOf, at, moved);
    std::vector<uint32_t> freed;
    for (const auto& entry : copyOf) freed.push_back(entry.first);
    writeTableMaps(mf, def_, pages);
    writeLongValueMaps(mf, def_, encoder.lvalPages());
    writeGlobalMap(mf, freeBefore);
    commitAndFree(ownedMapPages(), freed);
    return {copyOf.at(at.page), at.slot};
}

}  // namespace jet
