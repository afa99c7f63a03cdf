/*
 * Turns a table definition back into a TableDef. The first tdef page and its continuation pages
 * are joined into one buffer, which is then read in the order the format lays it out: header
 * counts and map pointers, one counter block per real index, column descriptors, column names,
 * real index entries, logical index entries and their names, and finally the long-value map list.
 * The column and index counts are checked against the buffer size before any loop runs. Columns
 * are sorted by number only once every name has been attached.
 */
#include "TableDef.h"

#include <algorithm>
#include <unordered_set>

#include "PageFile.h"
#include "TextCodec.h"

namespace jet {
namespace {

constexpr uint16_t kMaxColumns = 255;

// Reads a length-prefixed name at pos and moves pos past both the prefix and the bytes; for
// example, a two-byte prefix of 6 at pos 100 covers bytes 102 to 107 and leaves pos at 108. Jet3
// names are decoded with the file's code page.
std::string readName(ByteView buf, size_t& pos, const JetFormat& f, uint16_t codePage) {
    size_t len;
    if (f.nameLengthSize == 1) {
        len = buf.u8(pos);
        pos += 1;
    } else {
        len = buf.u16(pos);
        pos += 2;
    }
    ByteView raw = buf.sub(pos, len);
    pos += len;
    return f.version == Version::Jet3 ? text::decodeCodePage(raw, codePage) : text::decodeJet4(raw);
}

}  // namespace

// A linear search by exact string equality that returns the first match, or nullptr when no column
// has that name.
const Column* TableDef::column(const std::string& name) const {
    for (const Column& c : columns)
        if (c.name == name) return &c;
    return nullptr;
}

// The catalog name comes first, then the catalog page itself, and last the bare page number.
std::string TableDef::described() const {
    if (!name.empty()) return "表“" + name + "”";
    if (page == kCatalogPage) return "系统表 MSysObjects";
    return "第 " + std::to_string(page) + " 页定义的表";
}

// Continuation pages add only the bytes after tdef::ContinuationHeader, so offsets in the joined
// buffer run on as if the definition filled a single page; the chain ends at a next pointer of 0.
Bytes readTableDefBytes(const PageFile& file, uint32_t page) {
    ByteView first = file.pageOfType(page, page_type::TableDef, "表定义页");
    Bytes buf = first.copy();
    std::unordered_set<uint32_t> seen{page};
    uint32_t next = first.u32(tdef::NextPage);
    while (next != 0) {
        // A page number seen before stops the walk with an error instead of looping forever.
        if (!seen.insert(next).second)
            throw CorruptFileError("表定义页链出现循环（第 " + std::to_string(next) + " 页）");
        ByteView p = file.pageOfType(next, page_type::TableDef, "表定义续页");
        buf.insert(buf.end(), p.data() + tdef::ContinuationHeader, p.data() + p.size());
        next = p.u32(tdef::NextPage);
    }
    return buf;
}

TableDef readTableDef(const PageFile& file, uint32_t page) {
    const JetFormat& f = file.format();
    const Bytes raw = readTableDefBytes(file, page);
    ByteView buf(raw);
    TableDef t;
    t.page = page;
    t.rowCount = buf.u32(f.tdefRowCount);
    t.autoNumber = buf.u32(f.tdefAutoNumber);
    t.tableType = buf.u8(f.tdefTableType);
    t.maxCols = buf.u16(f.tdefMaxCols);
    t.numVarCols = buf.u16(f.tdefNumVarCols);
    const uint16_t numCols = buf.u16(f.tdefNumCols);
    const uint32_t numIdx = buf.u32(f.tdefNumIdx);
    const uint32_t numRealIdx = buf.u32(f.tdefNumRealIdx);
    t.ownedPages = RowPointer::decode(buf.u32(f.tdefOwnedMap));
    t.freePages = RowPointer::decode(buf.u32(f.tdefFreeMap));
    // Jet allows 255 columns; more would only make every row cost more to read.
    if (numCols > kMaxColumns || t.maxCols > kMaxColumns)
        throw CorruptFileError("第 " + std::to_string(page) + " 页的表定义有 " + std::to_string(numCols) + " 列，超过 255 列");
    // Counts that cannot fit in the definition are rejected before any loop.
    if (size_t(numCols) * f.columnDescSize > raw.size() || size_t(numRealIdx) * f.realIdxDefSize > raw.size() ||
        size_t(numIdx) * f.logicalIdxDefSize > raw.size())
        throw CorruptFileError("第 " + std::to_string(page) + " 页的表定义中列数或索引数不合理");

    const uint16_t codePage = file.header().codePage;
    // Column descriptors begin after the header and one counter block per real index; with 2 real
    // indexes, 2 × realIdxCounterSize bytes are skipped.
    size_t pos = f.tdefHeaderEnd + size_t(numRealIdx) * f.realIdxCounterSize;
    t.columns.resize(numCols);
    for (Column& c : t.columns) {
        ByteView d = buf.sub(pos, f.columnDescSize);
        c.type = d.u8(f.colType);
        c.number = d.u16(f.colNumber);
        c.varIndex = d.u16(f.colVarIndex);
        c.collation = d.u16(f.colCollation);
        // Fields that only one version stores keep their default of 0 in the other.
        if (f.version == Version::Jet3) c.codePage = d.u16(f.colCodePage);
        c.flags = d.u8(f.colFlags);
        if (f.version == Version::Jet4) {
            c.extraFlags = d.u8(f.colExtraFlags);
            c.collationVersion = d.u8(f.colCollationVersion);
        }
        c.fixedOffset = d.u16(f.colFixedOffset);
        c.length = d.u16(f.colLength);
        pos += f.columnDescSize;
    }
    // Names follow all the descriptors and match them by position, so they must be attached before
    // the sort below.
    for (Column& c : t.columns) c.name = readName(buf, pos, f, codePage);

    t.realIndexes.resize(numRealIdx);
    for (size_t i = 0; i < numRealIdx; ++i)
        t.realIndexes[i].distinctKeys =
            buf.u32(f.tdefHeaderEnd + i * f.realIdxCounterSize + tdef::IndexCounterDistinctKeys);
    for (RealIndex& r : t.realIndexes) {
        for (size_t k = 0; k < tdef::IndexColumnSlots; ++k) {
            const uint16_t col = buf.u16(pos + f.realIdxColumns + k * tdef::IndexColumnSlotSize);
            // Unused slots are skipped, so columns and orders stay paired and hold only the slots
            // in use.
            if (col == tdef::ListEnd) continue;
            r.columns.push_back(col);
            r.orders.push_back(buf.u8(pos + f.realIdxColumns + k * tdef::IndexColumnSlotSize + tdef::IndexColumnOrder));
        }
        r.usageMap = RowPointer::decode(buf.u32(pos + f.realIdxUsageMap));
        r.rootPage = buf.u32(pos + f.realIdxRootPage);
        r.flags = buf.u8(pos + f.realIdxFlags);
        pos += f.realIdxDefSize;
    }
    t.logicalIndexes.resize(numIdx);
    for (LogicalIndex& l : t.logicalIndexes) {
        l.number = buf.u32(pos + f.logIdxNumber);
        l.realIndex = buf.u32(pos + f.logIdxRealIndex);
        l.type = buf.u8(pos + f.logIdxType);
        l.relatedTable = buf.u32(pos + f.logIdxRelatedTable);
        pos += f.logicalIdxDefSize;
    }
    for (LogicalIndex& l : t.logicalIndexes) l.name = readName(buf, pos, f, codePage);

    // Long-value map list, up to the FF FF terminator. Files written by old
    // engines may end the definition without it; that is not an error.
    while (pos + 2 <= raw.size()) {
        const uint16_t col = buf.u16(pos);
        if (col == tdef::ListEnd) break;
        // A truncated entry ends the list rather than reading past the buffer.
        if (pos + tdef::LongValueMapEntrySize > raw.size()) break;
        t.longValueMaps.push_back({col, RowPointer::decode(buf.u32(pos + tdef::LongValueMapOwned)),
                                   RowPointer::decode(buf.u32(pos + tdef::LongValueMapFree))});
        pos += tdef::LongValueMapEntrySize;
    }

    std::stable_sort(t.columns.begin(), t.columns.end(),
                     [](const Column& a, const Column& b) { return a.number < b.number; });
    return t;
}

}  // namespace jet
