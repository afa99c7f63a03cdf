#include "IndexMaintenance.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <map>
#include <set>

#include "DataPage.h"
#include "Database.h"
#include "IndexTree.h"
#include "RowKeys.h"
#include "TableAppender.h"
#include "UsageMap.h"
#include "UsageMapWriter.h"

namespace jet {
namespace {

using EntryLists = std::vector<std::vector<IndexEntry>>;  // per real index

bool samePage(const PageFile& a, const PageFile& b, uint32_t page) {
    if (page >= a.pageCount() || page >= b.pageCount()) return false;
    return std::memcmp(a.page(page).data(), b.page(page).data(), a.format().pageSize) == 0;
}

// Whether the map row's page and its bitmap pages are as they were.
bool mapUnchanged(const PageFile& before, const PageFile& after, RowPointer map) {
    if (!samePage(before, after, map.page)) return false;
    const ByteView row = rowAt(before, map);
    if (row.size() > 0 && row.u8(0) == usage_map::ReferenceType)
        for (size_t at = 1; at + 4 <= row.size(); at += 4)
            if (const uint32_t bitmap = row.u32(at); bitmap && !samePage(before, after, bitmap)) return false;
    return true;
}

bool holdsMovedData(const PageFile& file, const std::vector<uint32_t>& owned, const std::set<uint32_t>& pages) {
    for (uint32_t pg : pages) {
        if (!std::binary_search(owned.begin(), owned.end(), pg)) continue;
        const DataPage dp(file.page(pg), file.format());
        for (uint16_t s = 0; s < dp.slotCount(); ++s)
            if (dp.slot(s).movedData()) return true;
    }
    return false;
}

// Pages among `owned` whose overflow headers lead into `pages`.
void addHeadersInto(const PageFile& file, const std::vector<uint32_t>& owned, std::set<uint32_t>& pages) {
    // Headers lead only to moved data: without any among `pages`, no page need be read.
    if (!holdsMovedData(file, owned, pages)) return;
    std::vector<uint32_t> more;
    for (uint32_t pg : owned) {
        if (pages.count(pg)) continue;
        const DataPage dp(file.page(pg), file.format());
        for (uint16_t s = 0; s < dp.slotCount(); ++s) {
            const Slot slot = dp.slot(s);
            if (slot.overflowHeader() && slot.length() >= 4 &&
                pages.count(RowPointer::decode(dp.row(slot).u32(0)).page)) {
                more.push_back(pg);
                break;
            }
        }
    }
    pages.insert(more.begin(), more.end());
}

// The live rows of `pages` that belong to the table, by place, with their bytes.
std::map<std::pair<uint32_t, uint32_t>, ByteView> rowsOn(const PageFile& file, const std::vector<uint32_t>& owned,
                                                         const std::set<uint32_t>& pages) {
    std::map<std::pair<uint32_t, uint32_t>, ByteView> rows;
    for (uint32_t pg : pages) {
        if (!std::binary_search(owned.begin(), owned.end(), pg)) continue;
        const DataPage dp(file.page(pg), file.format());
        for (uint16_t s = 0; s < dp.slotCount(); ++s) {
            const Slot slot = dp.slot(s);
            if (slot.deleted() || slot.movedData()) continue;
            ByteView row = dp.row(slot);
            if (slot.overflowHeader()) row = rowAt(file, RowPointer::decode(row.u32(0)));
            rows[{pg, s}] = row;
        }
    }
    return rows;
}

bool sameBytes(ByteView a, ByteView b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size()) == 0;
}

void addEntries(const TableDef& def, const JetFormat& f, std::pair<uint32_t, uint32_t> at, ByteView row,
                EntryLists& out) {
    std::vector<RawField> fields;
    std::vector<uint16_t> offsets;
    splitRow(row, def, f, fields, offsets);
    for (size_t i = 0; i < def.realIndexes.size(); ++i)
        if (auto e = indexEntryOf(def, i, fields, {at.first, at.second})) out[i].push_back(std::move(*e));
}

// Entries of the rows that differ between the two states (a row that kept
// its place and bytes keeps its entries, so its key is never computed).
void changedEntries(const PageFile& before, const PageFile& after, const TableDef& def,
                    const std::vector<uint32_t>& ownedBefore, const std::vector<uint32_t>& ownedAfter,
                    const std::set<uint32_t>& pages, EntryLists& old, EntryLists& now) {
    const auto was = rowsOn(before, ownedBefore, pages);
    const auto is = rowsOn(after, ownedAfter, pages);
    for (const auto& [at, row] : was) {
        const auto it = is.find(at);
        if (it != is.end() && sameBytes(it->second, row)) continue;
        addEntries(def, before.format(), at, row, old);
    }
    for (const auto& [at, row] : is) {
        const auto it = was.find(at);
        if (it != was.end() && sameBytes(it->second, row)) continue;
        addEntries(def, after.format(), at, row, now);
    }
    for (auto& list : old) std::sort(list.begin(), list.end());
    for (auto& list : now) std::sort(list.begin(), list.end());
}

// Access lets neither a primary key nor a "required" index hold a null.
bool refusesNulls(const TableDef& def, size_t index) {
    if (def.realIndexes[index].flags & index_flag::Required) return true;
    return std::any_of(def.logicalIndexes.begin(), def.logicalIndexes.end(), [&](const LogicalIndex& l) {
        return l.realIndex == index && l.type == index_type::PrimaryKey;
    });
}

void writeDistinctKeys(MutableFile& file, uint32_t tdefPage, size_t index, uint32_t count) {
    const JetFormat& f = file.format();
    const size_t at = f.tdefHeaderEnd + index * f.realIdxCounterSize + tdef::IndexCounterDistinctKeys;
    if (at + 4 > f.pageSize) throw UnsupportedError("表定义太长，索引计数不在第一页上，文件没有改变");
    put32(file.page(tdefPage) + at, count);
}

// A key met twice. Text keys compare as Access compares them, so a value
// that differs from a stored one only in letter case or width is the same
// key; the message says so, since the library's own rule tells them apart.
std::string duplicateKeyText(const TableDef& def, size_t index) {
    std::string text = "索引“" + indexNames(def, index) + "”不允许重复的值，而要写入的记录与已有的记录重复";
    const RealIndex& r = def.realIndexes[index];
    const bool textKey = std::any_of(r.columns.begin(), r.columns.end(), [&](uint16_t number) {
        const auto c = std::find_if(def.columns.begin(), def.columns.end(), [&](const Column& col) { return col.number == number; });
        return c != def.columns.end() && c->isText();
    });
    if (textKey)
        text += "（Access 比较这个索引中的文字时不分大小写，也不分全角和半角，例如“epson eb-x05”与“ＥＰＳＯＮ ＥＢ-Ｘ05”"
                "都和“EPSON EB-X05”算作同一个值）";
    return text + "，文件没有改变";
}

}  // namespace

void updateIndexes(MutableFile& file, const PageFile& before, const TableDef& def) {
    if (def.realIndexes.empty()) return;
    const PageFile after = file.view();
    const std::vector<uint32_t> ownedBefore = tableDataPages(before, def);
    const std::vector<uint32_t> ownedAfter = mapUnchanged(before, after, def.ownedPages) ? ownedBefore : tableDataPages(after, def);
    // Pages that changed, and pages that joined or left the table (a page
    // copied away keeps its bytes, but its rows now live on the copy).
    // Each page once, though it usually is in both lists.
    std::vector<uint32_t> owned;
    std::set_union(ownedBefore.begin(), ownedBefore.end(), ownedAfter.begin(), ownedAfter.end(), std::back_inserter(owned));
    std::set<uint32_t> changed;
    for (uint32_t pg : owned)
        if (!samePage(before, after, pg) || !std::binary_search(ownedBefore.begin(), ownedBefore.end(), pg) ||
            !std::binary_search(ownedAfter.begin(), ownedAfter.end(), pg))
            changed.insert(pg);
    if (changed.empty()) return;
    std::set<uint32_t> before_ = changed, after_ = changed;
    addHeadersInto(before, ownedBefore, before_);
    addHeadersInto(after, ownedAfter, after_);
    before_.insert(after_.begin(), after_.end());

    EntryLists old(def.realIndexes.size()), now(def.realIndexes.size());
    changedEntries(before, after, def, ownedBefore, ownedAfter, before_, old, now);

    PageAllocator allocator(file, globalFreePages(after));
    for (size_t i = 0; i < def.realIndexes.size(); ++i) {
        std::vector<IndexEntry> gone, added;
        std::set_difference(old[i].begin(), old[i].end(), now[i].begin(), now[i].end(), std::back_inserter(gone));
        std::set_difference(now[i].begin(), now[i].end(), old[i].begin(), old[i].end(), std::back_inserter(added));
        if (gone.empty() && added.empty()) continue;
        if (refusesNulls(def, i))
            for (const IndexEntry& e : added)
                if (e.anyNull)
                    throw NullKeyError("索引“" + indexNames(def, i) +
                                       "”的列不允许为空，而要写入的记录在其中没有值，文件没有改变");
        const RealIndex& r = def.realIndexes[i];
        IndexPager pager(file, def.page, allocator, readUsageMap(before, r.usageMap));
        IndexTree tree(pager, r.rootPage, file.format());
        int64_t distinct = r.distinctKeys;
        for (const IndexEntry& e : gone)
            if (!tree.remove(e.entry, e.keyLength)) --distinct;
        // New entries in key order, merged into the index in one pass.
        std::vector<Bytes> entries;
        std::vector<size_t> keyLengths;
        for (const IndexEntry& e : added) {
            entries.push_back(e.entry);
            keyLengths.push_back(e.keyLength);
        }
        tree.insertSorted(entries, keyLengths, [&](size_t k, bool present) {
            if (present && (r.flags & index_flag::Unique) && !added[k].anyNull)
                throw UniqueKeyError(duplicateKeyText(def, i));
            if (!present) ++distinct;
        });
        if (pager.flush()) writeUsageMap(file, r.usageMap, pager.ownPages(), MapMeaning::Owned);
        writeDistinctKeys(file, def.page, i, uint32_t(std::max<int64_t>(distinct, 0)));
    }
    if (allocator.changed()) {
        const std::vector<uint32_t> free(allocator.freePages().begin(), allocator.freePages().end());
        writeGlobalMap(file, free);
    }
}

}  // namespace jet
