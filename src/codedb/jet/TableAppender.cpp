#include "TableAppender.h"

#include <algorithm>

#include "DataPage.h"
#include "LongValue.h"
#include "RowCodec.h"
#include "TextCodec.h"
#include "UsageMap.h"
#include "UsageMapWriter.h"

namespace jet {
namespace {

constexpr RowPointer kGlobalMap{1, 0};
constexpr size_t kInlineMemoLimit = 64;
constexpr size_t kMemoByteLimit = (1u << 24) - 1;  // the length field has 24 bits readers trust
constexpr size_t kFreeMapThreshold = 64;           // pages with less room are left off the free map

size_t maxRowLength(const JetFormat& f) { return f.version == Version::Jet4 ? 4060 : 2012; }

Bytes newDataPage(const JetFormat& f, uint32_t owner) {
    Bytes p(f.pageSize, 0);
    p[0] = page_type::Data;
    p[1] = 0x01;
    put16(&p[f.dataFreeSpace], uint16_t(f.emptyDataFree()));
    put32(&p[f.dataOwner], owner);
    return p;
}

}  // namespace

TableAppender::TableAppender(MutableFile& file, uint32_t tableDefPage) : file_(file) {
    const PageFile snap = file.snapshot();
    codePage_ = snap.header().codePage;
    def_ = readTableDef(snap, tableDefPage);
    if (!def_.realIndexes.empty() || !def_.logicalIndexes.empty())
        throw UnsupportedError("这个表带有索引，暂不支持写入");
    for (const Column& c : def_.columns)
        if (c.type != column_type::Text && c.type != column_type::Memo)
            throw UnsupportedError("列“" + c.name + "”不是文本或备注类型，暂不支持写入");
    for (uint32_t pg : readUsageMap(snap, def_.ownedPages)) {
        ByteView p = snap.page(pg);
        if (p.u8(0) == page_type::Data && p.u32(snap.format().dataOwner) == tableDefPage) dataPages_.push_back(pg);
    }
    for (size_t i = 0; i < def_.longValueMaps.size(); ++i) {
        memoIndexOfColumn_[def_.longValueMaps[i].column] = i;
        lvalPages_.push_back(readUsageMap(snap, def_.longValueMaps[i].owned));
    }
    freeBefore_ = readUsageMap(snap, kGlobalMap);
}

Bytes TableAppender::encodeValue(const Column& c, const std::string& value) const {
    const JetFormat& f = file_.format();
    if (c.type == column_type::Text) {
        const size_t limit = f.version == Version::Jet4 ? c.length / 2u : c.length;
        if (f.version == Version::Jet4) {
            if (text::utf16Length(value) > limit)
                throw JetError("列“" + c.name + "”的内容超过 " + std::to_string(limit) + " 个字符");
            return text::encodeJet4(value, c.extraFlags & column_flag::CompressedUnicode);
        }
        Bytes b = text::encodeCodePage(value, codePage_);
        if (b.size() > limit) throw JetError("列“" + c.name + "”的内容超过 " + std::to_string(limit) + " 字节");
        return b;
    }
    Bytes b = f.version == Version::Jet4 ? text::encodeJet4(value, c.extraFlags & column_flag::CompressedUnicode)
                                         : text::encodeCodePage(value, codePage_);
    if (b.size() > kMemoByteLimit) throw JetError("列“" + c.name + "”的内容太长");
    return b;
}

RowPointer TableAppender::placeLval(size_t memoIndex, const uint8_t* bytes, size_t length) {
    const JetFormat& f = file_.format();
    std::vector<uint32_t>& pages = lvalPages_[memoIndex];
    if (!pages.empty()) {
        const uint32_t last = pages.back();
        uint8_t* p = file_.page(last);
        if (p[0] == page_type::Data && ByteView(p, f.pageSize).u32(f.dataOwner) == kLvalOwner)
            if (auto slot = addRowToPage(p, f, bytes, length)) return {last, *slot};
    }
    const uint32_t pg = file_.appendPage(newDataPage(f, kLvalOwner));
    pages.push_back(pg);
    const auto slot = addRowToPage(file_.page(pg), f, bytes, length);
    if (!slot) throw JetError("内部错误：备注数据放不进新页");
    return {pg, *slot};
}

Bytes TableAppender::storeLongValue(size_t memoIndex, const Bytes& value) {
    const JetFormat& f = file_.format();
    if (value.size() <= f.maxSingleLval) {
        const RowPointer at = placeLval(memoIndex, value.data(), value.size());
        return longValueHeader(uint32_t(value.size()), memo_kind::SingleLval, at);
    }
    // A chain: each row is [next pointer][chunk]; the last row is sized exactly.
    std::vector<RowPointer> rows;
    for (size_t off = 0; off < value.size(); off += f.maxLvalChunk) {
        const size_t n = std::min(f.maxLvalChunk, value.size() - off);
        Bytes row(4, 0);
        row.insert(row.end(), value.begin() + long(off), value.begin() + long(off + n));
        rows.push_back(placeLval(memoIndex, row.data(), row.size()));
    }
    for (size_t i = 0; i + 1 < rows.size(); ++i) {
        uint8_t* page = file_.page(rows[i].page);
        put32(page + slotStart(page, f, uint16_t(rows[i].slot)), rows[i + 1].encode());
    }
    return longValueHeader(uint32_t(value.size()), memo_kind::LvalChain, rows.front());
}

void TableAppender::append(const NewRow& row) {
    const JetFormat& f = file_.format();
    if (row.size() != def_.columns.size())
        throw JetError("一行应有 " + std::to_string(def_.columns.size()) + " 个值，实际有 " + std::to_string(row.size()));
    std::vector<std::optional<Bytes>> encoded(row.size());
    std::vector<size_t> memoColumns;
    for (size_t i = 0; i < row.size(); ++i) {
        if (!row[i]) continue;
        const Column& c = def_.columns[i];
        Bytes b = encodeValue(c, *row[i]);
        if (c.type == column_type::Memo) {
            if (b.size() <= kInlineMemoLimit) {
                encoded[i] = inlineLongValue(b);
                memoColumns.push_back(i);
                continue;
            }
            encoded[i] = storeLongValue(memoIndexOfColumn_.at(c.number), b);
        } else {
            encoded[i] = std::move(b);
        }
    }
    Bytes packed = packRow(def_, encoded, f);
    // Too long with inline memos: move them out, longest first.
    std::sort(memoColumns.begin(), memoColumns.end(),
              [&](size_t a, size_t b) { return encoded[a]->size() > encoded[b]->size(); });
    for (size_t i : memoColumns) {
        if (packed.size() <= maxRowLength(f)) break;
        const Bytes value(encoded[i]->begin() + memo_kind::HeaderSize, encoded[i]->end());
        const RowPointer at = placeLval(memoIndexOfColumn_.at(def_.columns[i].number), value.data(), value.size());
        encoded[i] = longValueHeader(uint32_t(value.size()), memo_kind::SingleLval, at);
        packed = packRow(def_, encoded, f);
    }
    if (packed.size() > maxRowLength(f))
        throw JetError("记录太长（" + std::to_string(packed.size()) + " 字节），超过一行的上限");
    placeRow(packed);
    ++appended_;
}

void TableAppender::placeRow(const Bytes& row) {
    const JetFormat& f = file_.format();
    if (!dataPages_.empty())
        if (addRowToPage(file_.page(dataPages_.back()), f, row.data(), row.size())) return;
    const uint32_t pg = file_.appendPage(newDataPage(f, def_.page));
    dataPages_.push_back(pg);
    if (!addRowToPage(file_.page(pg), f, row.data(), row.size())) throw JetError("内部错误：记录放不进新页");
}

void TableAppender::finish() {
    const JetFormat& f = file_.format();
    auto withRoom = [&](const std::vector<uint32_t>& pages) {
        std::vector<uint32_t> out;
        for (uint32_t pg : pages)
            if (ByteView(file_.page(pg), f.pageSize).u16(f.dataFreeSpace) >= kFreeMapThreshold) out.push_back(pg);
        return out;
    };
    writeUsageMap(file_, def_.ownedPages, dataPages_, MapMeaning::Owned);
    writeUsageMap(file_, def_.freePages, withRoom(dataPages_), MapMeaning::Owned);
    for (size_t i = 0; i < def_.longValueMaps.size(); ++i) {
        writeUsageMap(file_, def_.longValueMaps[i].owned, lvalPages_[i], MapMeaning::Owned);
        writeUsageMap(file_, def_.longValueMaps[i].free, withRoom(lvalPages_[i]), MapMeaning::Owned);
    }
    uint8_t* tdef = file_.page(def_.page);
    const uint32_t count = ByteView(tdef, f.pageSize).u32(f.tdefRowCount) + appended_;
    put32(tdef + f.tdefRowCount, count);
    def_.rowCount = count;
    appended_ = 0;

    // Global map last: it must also account for bitmap pages added above.
    std::vector<uint32_t> used;
    size_t k = 0;
    for (uint32_t pg = 0; pg < file_.pageCount(); ++pg) {
        while (k < freeBefore_.size() && freeBefore_[k] < pg) ++k;
        if (k < freeBefore_.size() && freeBefore_[k] == pg) continue;
        used.push_back(pg);
    }
    writeUsageMap(file_, kGlobalMap, used, MapMeaning::Free);
}

}  // namespace jet
