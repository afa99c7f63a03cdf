#include "RowEncoder.h"

#include <algorithm>
#include <cstdint>

#include "DataPage.h"
#include "LongValue.h"
#include "RowKeys.h"
#include "TextCodec.h"
#include "UsageMap.h"

namespace jet {
namespace {

constexpr size_t kInlineMemoLimit = 64;
constexpr size_t kMemoByteLimit = (1u << 24) - 1;  // the length field has 24 bits readers trust

}  // namespace

void checkWritable(const TableDef& def, const JetFormat* maintainedIn) {
    // An index left stale makes Access return wrong results; refuse first.
    if (!maintainedIn && (!def.realIndexes.empty() || !def.logicalIndexes.empty()))
        throw IndexRefusalError(indexRefusalText(kUnkeptIndexes));
    if (maintainedIn)
        if (const auto why = indexRefusal(def, *maintainedIn)) throw IndexRefusalError(*why);
    // Every map of the table is written on its own: two pointers to one row,
    // or one to the file's global map, would have one map overwrite another.
    std::vector<RowPointer> maps{def.ownedPages, def.freePages};
    for (const LongValueMaps& m : def.longValueMaps) {
        maps.push_back(m.owned);
        maps.push_back(m.free);
    }
    for (size_t i = 0; i < maps.size(); ++i) {
        // An unset pointer is no map at all (old engines leave some so);
        // writing through it fails on its own.
        if (maps[i] == RowPointer{}) continue;
        const auto later = maps.begin() + std::ptrdiff_t(i) + 1;
        if (maps[i] == kGlobalMapRow || std::find(later, maps.end(), maps[i]) != maps.end())
            throw CorruptFileError("表定义中的用量表指针重复或指向全局用量表，文件没有改变");
    }
    // Readers tolerate a definition whose column numbers or variable slots
    // do not add up; a row packed from it would land outside its own null
    // mask or drop a value, so such a table is not written.
    std::vector<bool> slotTaken(def.numVarCols, false);
    for (const Column& c : def.columns) {
        const bool badSlot = !c.fixed() && (c.varIndex >= def.numVarCols || slotTaken[c.varIndex]);
        if (c.number >= def.maxCols || badSlot)
            throw CorruptFileError("表定义中列“" + c.name + "”的编号或位置不合理，文件没有改变");
        if (!c.fixed()) slotTaken[c.varIndex] = true;
        // Values written to a fixed area come back padded to its length
        // (or, for a memo, cut to nothing): the record would not read as stored.
        if (c.fixed() && (c.type == column_type::Text || c.type == column_type::Memo))
            throw UnsupportedError("表中列“" + c.name + "”是定长的文本或备注列，本程序不能按原样写入它，文件没有改变");
    }
}

RowEncoder::RowEncoder(MutableFile& file, const PageFile& snap, const TableDef& def)
    : file_(file), def_(def), codePage_(snap.header().codePage), autoNumber_(def.autoNumber) {
    for (size_t i = 0; i < def_.longValueMaps.size(); ++i) {
        memoIndexOfColumn_[def_.longValueMaps[i].column] = i;
        lvalPages_.push_back(readOwnedPages(snap, def_.longValueMaps[i].owned, "备注列的长值页表"));
    }
}

size_t RowEncoder::memoMapOf(const Column& c) const {
    const auto it = memoIndexOfColumn_.find(c.number);
    if (it == memoIndexOfColumn_.end())
        throw CorruptFileError("表定义中没有列“" + c.name + "”的长值页表，不能存放这么长的内容，文件没有改变");
    return it->second;
}

size_t RowEncoder::maxRowLength() const { return file_.format().version == Version::Jet4 ? 4060 : 2012; }

Bytes RowEncoder::encodeValue(const Column& c, const std::string& value) const {
    const JetFormat& f = file_.format();
    const bool compress = c.extraFlags & column_flag::CompressedUnicode;
    if (c.type == column_type::Text) {
        const size_t limit = f.version == Version::Jet4 ? c.length / 2u : c.length;
        if (f.version == Version::Jet4) {
            if (text::utf16Length(value) > limit)
                throw JetError("列“" + c.name + "”的内容超过 " + std::to_string(limit) + " 个字符");
            return text::encodeJet4(value, compress);
        }
        Bytes b = text::encodeCodePage(value, codePage_);
        if (b.size() > limit) throw JetError("列“" + c.name + "”的内容超过 " + std::to_string(limit) + " 字节");
        return b;
    }
    Bytes b = f.version == Version::Jet4 ? text::encodeJet4(value, compress) : text::encodeCodePage(value, codePage_);
    if (b.size() > kMemoByteLimit) throw JetError("列“" + c.name + "”的内容太长");
    return b;
}

RowPointer RowEncoder::placeLval(size_t memoIndex, const uint8_t* bytes, size_t length) {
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

Bytes RowEncoder::storeLongValue(size_t memoIndex, const Bytes& value) {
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

Bytes RowEncoder::encode(const NewRow& row, const std::vector<RawField>* keep) {
    const JetFormat& f = file_.format();
    if (row.size() != def_.columns.size())
        throw JetError("一行应有 " + std::to_string(def_.columns.size()) + " 个值，实际有 " + std::to_string(row.size()));
    std::vector<std::optional<Bytes>> encoded(row.size());
    std::vector<size_t> inlineMemos;
    for (size_t i = 0; i < row.size(); ++i) {
        const Column& c = def_.columns[i];
        if (c.type != column_type::Text && c.type != column_type::Memo) {
            // Dropping the value would report a write that did not happen.
            if (row[i]) throw UnsupportedError("列“" + c.name + "”不是文本或备注列，本程序不能向它写入文字，文件没有改变");
            if (!keep && c.isAutoNumber()) {
                // Access never leaves an AutoNumber empty; it continues above the counter.
                if (autoNumber_ >= uint32_t(INT32_MAX))
                    throw JetError("列“" + c.name + "”的自动编号已用完，文件没有改变");
                encoded[i] = Bytes(4);
                put32(encoded[i]->data(), ++autoNumber_);
                continue;
            }
            // Columns of other types keep what the row held (null for a new row).
            if (keep && (*keep)[i].present)
                encoded[i] = c.type == column_type::Boolean ? Bytes{1} : (*keep)[i].bytes.copy();
            continue;
        }
        if (!row[i]) continue;
        Bytes b = encodeValue(c, *row[i]);
        if (c.type == column_type::Memo) {
            if (b.size() <= kInlineMemoLimit) {
                encoded[i] = inlineLongValue(b);
                inlineMemos.push_back(i);
                continue;
            }
            encoded[i] = storeLongValue(memoMapOf(c), b);
        } else {
            encoded[i] = std::move(b);
        }
    }
    Bytes packed = packRow(def_, encoded, f);
    // Too long with inline memos: move them out, longest first.
    std::sort(inlineMemos.begin(), inlineMemos.end(),
              [&](size_t a, size_t b) { return encoded[a]->size() > encoded[b]->size(); });
    for (size_t i : inlineMemos) {
        if (packed.size() <= maxRowLength()) break;
        const Bytes value(encoded[i]->begin() + memo_kind::HeaderSize, encoded[i]->end());
        const RowPointer at = placeLval(memoMapOf(def_.columns[i]), value.data(), value.size());
        encoded[i] = longValueHeader(uint32_t(value.size()), memo_kind::SingleLval, at);
        packed = packRow(def_, encoded, f);
    }
    if (packed.size() > maxRowLength())
        throw JetError("记录太长（" + std::to_string(packed.size()) + " 字节），超过一行的上限");
    return packed;
}

}  // namespace jet
