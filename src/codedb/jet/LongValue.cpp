/*
 * Reads and builds the 12-byte header of memo and OLE fields: a 24-bit length, a kind byte and a
 * row pointer. viewLongValue chooses by kind among three places for the bytes: right after the
 * header, in one row reached through the pointer, or in a chain of rows. In a chain, each row
 * starts with a 4-byte pointer to the next, and the pieces are gathered into the caller's scratch
 * buffer. readLongValue wraps it to return owned bytes.
 */
#include "LongValue.h"

#include <unordered_set>

#include "DataPage.h"
#include "PageFile.h"

namespace jet {

Bytes readLongValue(const PageFile& file, ByteView field) {
    Bytes scratch;
    ByteView v = viewLongValue(file, field, scratch);
    // A view into scratch comes from a chain and is moved out; any other view points into the file
    // and is copied.
    return v.data() == scratch.data() ? std::move(scratch) : v.copy();
}

ByteView viewLongValue(const PageFile& file, ByteView field, Bytes& scratch) {
    if (field.size() < memo_kind::HeaderSize)
        throw CorruptFileError("备注字段的头部不足 12 字节");
    const uint32_t length = field.u24(0);
    const uint8_t kind = field.u8(3);
    const RowPointer first = RowPointer::decode(field.u32(4));
    if (kind == memo_kind::Inline) {
        // Subtracting from the field size cannot wrap, since the check above keeps the size at
        // least HeaderSize.
        if (length > field.size() - memo_kind::HeaderSize)
            throw CorruptFileError("备注字段的长度 " + std::to_string(length) + " 超出行内数据");
        return field.sub(memo_kind::HeaderSize, length);
    }
    if (kind == memo_kind::SingleLval) {
        ByteView row = rowAt(file, first);
        if (length > row.size())
            throw CorruptFileError("备注数据行比记录的长度短（第 " + std::to_string(first.page) + " 页）");
        return row.sub(0, length);
    }
    if (kind == memo_kind::LvalChain) {
        Bytes& out = scratch;
        out.clear();
        // Never trust the stated length for the allocation: the file bounds it.
        out.reserve(std::min<size_t>(length, file.bytes().size()));
        std::unordered_set<uint32_t> seen;
        RowPointer at = first;
        while (out.size() < length) {
            if (at.page == 0) throw CorruptFileError("备注数据链在读完之前结束");
            if (!seen.insert(at.encode()).second) throw CorruptFileError("备注数据链出现循环");
            ByteView row = rowAt(file, at);
            // Every link must carry data, or a short memo could walk a chain of any length.
            if (row.size() <= 4) throw CorruptFileError("备注数据链中的行没有数据");
            // Each row gives its bytes after the 4-byte next pointer, but no more than remains of
            // length: with length 10 and rows of 8 data bytes each, 8 are taken and then 2.
            const size_t take = std::min<size_t>(row.size() - 4, length - out.size());
            out.insert(out.end(), row.data() + 4, row.data() + 4 + take);
            // A next pointer on page 0 ends the chain, and the loop treats that as corruption if
            // fewer than length bytes have been gathered.
            at = RowPointer::decode(row.u32(0));
        }
        return ByteView(out);
    }
    throw CorruptFileError("备注字段的存放方式未知（" + std::to_string(kind) + "）");
}

Bytes longValueHeader(uint32_t length, uint8_t kind, RowPointer first) {
    Bytes h(memo_kind::HeaderSize, 0);
    put24(h.data(), length);
    h[3] = kind;
    put32(h.data() + 4, first.encode());
    return h;
}

Bytes inlineLongValue(const Bytes& value) {
    Bytes h = longValueHeader(uint32_t(value.size()), memo_kind::Inline, {});
    h.insert(h.end(), value.begin(), value.end());
    return h;
}

}  // namespace jet
