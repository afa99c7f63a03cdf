#include "TableDefBuilder.h"

#include <algorithm>

#include "TextCodec.h"

namespace jet {
namespace {

constexpr uint32_t kJet4Magic = 1625;        // in the header, columns and logical indexes
constexpr uint32_t kJet4RealIndexMagic = 1923;
constexpr uint16_t kCollationGeneral = 0x0409;
constexpr uint8_t kTableTypeUser = 0x4E;
constexpr uint8_t kTableTypeSystem = 0x53;
constexpr uint8_t kJet4IndexFlag = 0x80;     // set on every index of a Jet4 file
constexpr uint8_t kCascadeDefault = 0x04;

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

}  // namespace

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
        c.collation = kCollationGeneral;
        if (c.type == column_type::Text || c.type == column_type::Memo) c.codePage = spec.textCodePage;
        const uint16_t size = fixedSize(cs.type);
        if (size > 0) {
            c.flags |= column_flag::Fixed;
            c.length = size;
            c.fixedOffset = fixedOffset;
            if (cs.type != column_type::Boolean) fixedOffset = uint16_t(fixedOffset + size);
        } else {
            c.flags &= uint8_t(~column_flag::Fixed);
            c.length = cs.type == column_type::Memo || cs.type == column_type::Ole ? 0 : cs.length;
            c.varIndex = varIndex++;
        }
        def.columns.push_back(c);
    }
    def.maxCols = uint16_t(def.columns.size());
    def.numVarCols = varIndex;

    Bytes b(f.tdefHeaderEnd, 0);
    b[0] = page_type::TableDef;
    b[1] = 0x01;
    if (!jet4) {
        b[2] = 'V';
        b[3] = 'C';
    }
    put32(&b[f.tdefRowCount], def.rowCount);
    if (jet4) {
        put32(&b[12], kJet4Magic);
        b[24] = 0x01;
    }
    b[f.tdefTableType] = def.tableType;
    put16(&b[f.tdefMaxCols], def.maxCols);
    put16(&b[f.tdefNumVarCols], def.numVarCols);
    put16(&b[f.tdefNumCols], uint16_t(def.columns.size()));
    put32(&b[f.tdefNumIdx], uint32_t(spec.indexes.size()));
    put32(&b[f.tdefNumRealIdx], uint32_t(spec.indexes.size()));
    put32(&b[f.tdefOwnedMap], def.ownedPages.encode());
    put32(&b[f.tdefFreeMap], def.freePages.encode());

    for (const IndexSpec& ix : spec.indexes) {
        pad(b, 4);
        append32(b, ix.distinctKeys);
        if (jet4) pad(b, 4);
    }

    for (const Column& c : def.columns) {
        const size_t at = b.size();
        pad(b, f.columnDescSize);
        uint8_t* d = &b[at];
        d[f.colType] = c.type;
        if (jet4) put32(d + 1, kJet4Magic);
        put16(d + f.colNumber, c.number);
        put16(d + f.colVarIndex, c.varIndex);
        put16(d + f.colRowNumber, spec.system ? 0 : c.number);
        if (!jet4) put16(d + 7, 0x0001);
        put16(d + f.colCollation, c.collation);
        if (!jet4 && (c.type == column_type::Text || c.type == column_type::Memo)) put16(d + f.colCodePage, c.codePage);
        d[f.colFlags] = c.flags;
        if (jet4) d[f.colExtraFlags] = c.extraFlags;
        put16(d + f.colFixedOffset, c.fixed() ? c.fixedOffset : 0);
        put16(d + f.colLength, c.length);
    }
    for (const Column& c : def.columns) appendName(b, c.name, f, spec.textCodePage);

    for (const IndexSpec& ix : spec.indexes) {
        if (jet4) append32(b, kJet4RealIndexMagic);
        for (size_t k = 0; k < 10; ++k) {
            if (k < ix.columns.size()) {
                append16(b, ix.columns[k]);
                b.push_back(0x01);
            } else {
                append16(b, 0xFFFF);
                b.push_back(0x00);
            }
        }
        append32(b, ix.usageMap.encode());
        append32(b, ix.rootPage);
        if (jet4) pad(b, 4);
        b.push_back(jet4 ? uint8_t(ix.flags | kJet4IndexFlag) : ix.flags);
        if (jet4) pad(b, 5);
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
    std::sort(order.begin(), order.end(),
              [&](size_t a, size_t c) { return spec.indexes[a].name < spec.indexes[c].name; });
    for (size_t i : order) {
        const IndexSpec& ix = spec.indexes[i];
        if (jet4) append32(b, kJet4Magic);
        append32(b, uint32_t(i));
        append32(b, uint32_t(i));
        b.push_back(0);
        append32(b, 0xFFFFFFFF);
        append32(b, 0);
        b.push_back(kCascadeDefault);
        b.push_back(kCascadeDefault);
        b.push_back(ix.type);
        if (jet4) pad(b, 4);
        def.logicalIndexes.push_back({ix.name, uint32_t(i), uint32_t(i), ix.type});
    }
    for (size_t i : order) appendName(b, spec.indexes[i].name, f, spec.textCodePage);

    size_t lv = 0;
    for (const Column& c : def.columns) {
        if (!c.isLongValue()) continue;
        if (lv >= spec.longValueMaps.size()) throw JetError("内部错误：备注列缺少用量表");
        const LongValueMapSpec& m = spec.longValueMaps[lv++];
        append16(b, c.number);
        append32(b, m.owned.encode());
        append32(b, m.free.encode());
        def.longValueMaps.push_back({c.number, m.owned, m.free});
    }
    append16(b, 0xFFFF);

    if (b.size() + 8 > f.pageSize) throw JetError("表定义太大，超过一页（列太多或列名太长）");
    put32(&b[f.tdefLength], uint32_t(b.size()));
    if (jet4) put16(&b[2], uint16_t(f.pageSize - b.size() - 8));
    b.resize(f.pageSize, 0);
    out.page = std::move(b);
    return out;
}

}  // namespace jet
