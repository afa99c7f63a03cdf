/*
 * Builds a new table's definition as one page and also returns the TableDef a reader would parse
 * from it. Columns are numbered in spec order: fixed-size types get running offsets in the fixed
 * area, and every other type gets the next variable index. Bytes are then written in reading
 * order: header, index counters, column descriptors and names, real index entries, logical index
 * entries sorted by name with their names, long-value map entries and the ListEnd terminator. Last
 * come the total length and, for Jet4, the free space, and the page is zero-padded. JetError is
 * thrown when the definition outgrows one page or a long-value column lacks its map spec.
 */
#include "TableDefBuilder.h"

#include <algorithm>

#include "TextCodec.h"

namespace jet {
namespace {

constexpr uint16_t kCollationGeneral = 0x0409;
constexpr uint8_t kTableTypeUser = 0x4E;
constexpr uint8_t kTableTypeSystem = 0x53;
constexpr uint8_t kCascadeDefault = 0x04;  // what Access writes on an index that is no relation
constexpr uint32_t kNoRelatedIndex = 0xFFFFFFFF;

// Jet4 names get a two-byte length prefix; Jet3 names get a one-byte prefix, so more than 255
// encoded bytes throws.
void appendName(Bytes& b, const std::string& name, const JetFormat& f, uint16_t codePage) {
    if (f.version == Version::Jet4) {
        const Bytes u = text::encodeJet4(name, false);
        append16(b, uint16_t(u.size()));
        b.insert(b.end(), u.begin(), u.end());
    } else {
        const Bytes c = text::encodeCodePage(name, codePage);
        if (c.size() > 255) throw JetError("名称太长：" + name);
        b.push_back(uint8_t(c.size()));
        b.insert(b.end(), c.begin(), c.end());
    }
}

void pad(Bytes& b, size_t n) { b.insert(b.end(), n, 0); }

// Appends a zeroed entry of `size` bytes and returns where it starts.
uint8_t* appendEntry(Bytes& b, size_t size) {
    const size_t at = b.size();
    pad(b, size);
    return &b[at];
}

}  // namespace

// Any type not listed here, such as Text or Memo, returns 0 and becomes a variable-length column.
uint16_t fixedSize(uint8_t type) {
    switch (type) {
    case column_type::Boolean: return 1;
    case column_type::Byte: return 1;
    case column_type::Int: return 2;
    case column_type::Long:
    case column_type::Float: return 4;
    case column_type::Money:
    case column_type::Double:
    case column_type::DateTime: return 8;
    case column_type::Guid: return 16;
    case column_type::Numeric: return 17;
    default: return 0;
    }
}

BuiltTableDef buildTableDef(const JetFormat& f, const TableSpec& spec, uint32_t pageNumber) {
    const bool jet4 = f.version == Version::Jet4;
    BuiltTableDef out;
    TableDef& def = out.def;
    def.page = pageNumber;
    def.rowCount = spec.rowCount;
    def.tableType = spec.system ? kTableTypeSystem : kTableTypeUser;
    def.ownedPages = spec.ownedPages;
    def.freePages = spec.freePages;

    uint16_t fixedOffset = 0, varIndex = 0;
    for (size_t i = 0; i < spec.columns.size(); ++i) {
        const ColumnSpec& cs = spec.columns[i];
        Column c;
        c.name = cs.name;
        c.type = cs.type;
        c.number = uint16_t(i);
        c.flags = cs.flags;
        c.extraFlags = cs.extraFlags;
        c.collation = cs.collation.value_or(kCollationGeneral);
        c.collationVersion = cs.collationVersion;
        if (c.type == column_type::Text || c.type == column_type::Memo) c.codePage = spec.textCodePage;
        const uint16_t size = fixedSize(cs.type);
        if (size > 0) {
            c.flags |= column_flag::Fixed;
            c.length = size;
            c.fixedOffset = fixedOffset;
            // A Boolean takes an offset but does not advance it: for Long, Boolean, Int the
            // offsets are 0, 4 and 4, and the fixed area ends at 6.
            if (cs.type != column_type::Boolean) fixedOffset = uint16_t(fixedOffset + size);
        } else {
            c.flags &= uint8_t(~column_flag::Fixed);
            // Memo and OLE columns record length 0; other variable types keep the spec's length.
            c.length = cs.type == column_type::Memo || cs.type == column_type::Ole ? 0 : cs.length;
            c.varIndex = varIndex++;
        }
        def.columns.push_back(c);
    }
    def.maxCols = uint16_t(def.columns.size());
    def.numVarCols = varIndex;

    // The header starts zero-filled, so every field not set below stays 0.
    Bytes b(f.tdefHeaderEnd, 0);
    b[0] = page_type::TableDef;
    b[kPageMarker] = kPageMarkerValue;
    if (!jet4) {
        b[tdef::Jet3Signature] = 'V';
        b[tdef::Jet3Signature + 1] = 'C';
    }
    put32(&b[f.tdefRowCount], def.rowCount);
    if (jet4) {
        put32(&b[tdef::Jet4Magic], tdef::Jet4Constant);
        b[tdef::Jet4AutoNumberFlag] = 0x01;
    }
    b[f.tdefTableType] = def.tableType;
    put16(&b[f.tdefMaxCols], def.maxCols);
    put16(&b[f.tdefNumVarCols], def.numVarCols);
    put16(&b[f.tdefNumCols], uint16_t(def.columns.size()));
    // Each IndexSpec produces exactly one real entry and one logical entry, so both counts are the
    // same.
    put32(&b[f.tdefNumIdx], uint32_t(spec.indexes.size()));
    put32(&b[f.tdefNumRealIdx], uint32_t(spec.indexes.size()));
    put32(&b[f.tdefOwnedMap], def.ownedPages.encode());
    put32(&b[f.tdefFreeMap], def.freePages.encode());

    for (const IndexSpec& ix : spec.indexes)
        put32(appendEntry(b, f.realIdxCounterSize) + tdef::IndexCounterDistinctKeys, ix.distinctKeys);

    for (const Column& c : def.columns) {
        uint8_t* d = appendEntry(b, f.columnDescSize);
        d[f.colType] = c.type;
        if (jet4) put32(d + tdef::ColumnJet4Magic, tdef::Jet4Constant);
        put16(d + f.colNumber, c.number);
        put16(d + f.colVarIndex, c.varIndex);
        // System tables write 0 here; other tables write the column number.
        put16(d + f.colRowNumber, spec.system ? 0 : c.number);
        if (!jet4) put16(d + tdef::ColumnJet3Constant, tdef::ColumnJet3ConstantValue);
        put16(d + f.colCollation, c.collation);
        if (jet4) d[f.colCollationVersion] = c.collationVersion;
        if (!jet4 && (c.type == column_type::Text || c.type == column_type::Memo)) put16(d + f.colCodePage, c.codePage);
        d[f.colFlags] = c.flags;
        if (jet4) d[f.colExtraFlags] = c.extraFlags;
        // Variable columns write 0 for the fixed offset.
        put16(d + f.colFixedOffset, c.fixed() ? c.fixedOffset : 0);
        put16(d + f.colLength, c.length);
    }
    for (const Column& c : def.columns) appendName(b, c.name, f, spec.textCodePage);

    for (const IndexSpec& ix : spec.indexes) {
        uint8_t* d = appendEntry(b, f.realIdxDefSize);
        if (jet4) put32(d, tdef::Jet4RealIndexConstant);
        for (size_t k = 0; k < tdef::IndexColumnSlots; ++k) {
            uint8_t* slot = d + f.realIdxColumns + k * tdef::IndexColumnSlotSize;
            // Slots past the index's columns get ListEnd and order 0, which the reader skips.
            put16(slot, k < ix.columns.size() ? ix.columns[k] : tdef::ListEnd);
            slot[tdef::IndexColumnOrder] = k < ix.columns.size() ? tdef::IndexAscending : 0;
        }
        put32(d + f.realIdxUsageMap, ix.usageMap.encode());
        put32(d + f.realIdxRootPage, ix.rootPage);
        d[f.realIdxFlags] = jet4 ? uint8_t(ix.flags | index_flag::Jet4) : ix.flags;
        RealIndex r;
        r.columns = ix.columns;
        r.usageMap = ix.usageMap;
        r.rootPage = ix.rootPage;
        r.flags = ix.flags;
        def.realIndexes.push_back(r);
    }
    // Logical entries are stored in name order, each pointing at its real index.
    std::vector<size_t> order(spec.indexes.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    // Only the written order follows the name; number and real index stay the spec position. For
    // specs PK (0) and Code (1), the entries are written as Code pointing at 1, then PK pointing
    // at 0.
    std::sort(order.begin(), order.end(),
              [&](size_t a, size_t c) { return spec.indexes[a].name < spec.indexes[c].name; });
    for (size_t i : order) {
        const IndexSpec& ix = spec.indexes[i];
        uint8_t* d = appendEntry(b, f.logicalIdxDefSize);
        if (jet4) put32(d, tdef::Jet4Constant);
        put32(d + f.logIdxNumber, uint32_t(i));
        put32(d + f.logIdxRealIndex, uint32_t(i));
        put32(d + f.logIdxRelatedIndex, kNoRelatedIndex);
        d[f.logIdxCascadeUpdates] = kCascadeDefault;
        d[f.logIdxCascadeDeletes] = kCascadeDefault;
        d[f.logIdxType] = ix.type;
        // The returned definition lists logical indexes in the same name order, as a reader would
        // find them.
        def.logicalIndexes.push_back({ix.name, uint32_t(i), uint32_t(i), ix.type});
    }
    for (size_t i : order) appendName(b, spec.indexes[i].name, f, spec.textCodePage);

    // Long-value columns consume longValueMaps in column order; fewer specs than such columns
    // throws, and extra specs go unused.
    size_t lv = 0;
    for (const Column& c : def.columns) {
        if (!c.isLongValue()) continue;
        if (lv >= spec.longValueMaps.size()) throw JetError("内部错误：备注列缺少用量表");
        const LongValueMapSpec& m = spec.longValueMaps[lv++];
        uint8_t* d = appendEntry(b, tdef::LongValueMapEntrySize);
        put16(d, c.number);
        put32(d + tdef::LongValueMapOwned, m.owned.encode());
        put32(d + tdef::LongValueMapFree, m.free.encode());
        def.longValueMaps.push_back({c.number, m.owned, m.free});
    }
    // The terminator is always written, so the reader's map list stops here.
    append16(b, tdef::ListEnd);

    // Jet4 counts the free space of a definition page less its 8 header bytes.
    if (b.size() + tdef::ContinuationHeader > f.pageSize) throw JetError("表定义太大，超过一页（列太多或列名太长）");
    // The length counts the bytes before padding: with 1000 bytes and a 4096-byte page, 1000 is
    // stored, and Jet4 free space is 4096 − 1000 − 8 = 3088.
    put32(&b[f.tdefLength], uint32_t(b.size()));
    if (jet4) put16(&b[tdef::Jet4FreeSpace], uint16_t(f.pageSize - b.size() - tdef::ContinuationHeader));
    b.resize(f.pageSize, 0);
    out.page = std::move(b);
    return out;
}

}  // namespace jet
