/*
 * Converts an index page to and from an IndexNode whose entries are whole byte strings. On the
 * page, a bitmap marks where each entry ends within the entry area. Every entry after the first
 * may leave out a prefix shared with the first; decoding puts that prefix back, and encoding
 * leaves it out only when the whole entries do not fit. Intermediate entries end in a four-byte
 * big-endian child page, which childOf reads, withoutChild strips and withChild appends.
 */
#include "IndexNode.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace jet {
namespace {

// Only the first and last entries are compared, relying on the entries being in key order so that
// every entry between them shares the prefix too.
size_t sharedPrefix(const std::vector<Bytes>& entries) {
    if (entries.size() < 2) return 0;
    const Bytes& a = entries.front();
    const Bytes& b = entries.back();
    size_t n = 0;
    // An entry keeps at least one byte of its own.
    const size_t limit = std::min({a.size() - 1, b.size() - 1, index_page::MaxSharedPrefix});
    while (n < limit && a[n] == b[n]) ++n;
    return n;
}

size_t entryArea(const JetFormat& f) { return f.pageSize - f.indexFirstEntry; }

// The first entry counts whole and each later one without the prefix: three 10-byte entries with
// prefix 4 take 10 + 6 + 6 = 22 bytes.
size_t sizeWithPrefix(const std::vector<Bytes>& entries, size_t prefix) {
    size_t total = 0;
    for (size_t i = 0; i < entries.size(); ++i) total += entries[i].size() - (i ? prefix : 0);
    return total;
}

CorruptFileError badPage(const std::string& why) { return CorruptFileError("索引页" + why); }

}  // namespace

IndexNode decodeIndexNode(ByteView page, const JetFormat& f) {
    const uint8_t type = page.u8(0);
    if (type != page_type::IndexLeaf && type != page_type::IndexNode) throw badPage("的类型不对");
    IndexNode node;
    node.leaf = type == page_type::IndexLeaf;
    node.prev = page.u32(f.indexPrev);
    node.next = page.u32(f.indexNext);
    node.tail = page.u32(f.indexTail);
    const size_t prefix = page.u8(f.indexPrefixLength);
    const size_t area = entryArea(f);
    Bytes first;
    size_t start = 0;
    // Bit n set means an entry ends n bytes into the entry area. Entries of 6 and 5 bytes set bits
    // 6 and 11; bit 11 is bit 3 of the bitmap's second byte.
    for (size_t bit = 1; bit <= area; ++bit) {
        if (!(page.u8(f.indexBitmapOffset + bit / 8) & (1u << (bit % 8)))) continue;
        const ByteView stored = page.sub(f.indexFirstEntry + start, bit - start);
        Bytes entry;
        if (node.entries.empty()) {
            entry = stored.copy();
            if (entry.size() < prefix) throw badPage("的公共前缀比第一个条目还长");
            first = entry;
        } else {
            // Each later entry gets its leading prefix bytes back from the first entry.
            entry.assign(first.begin(), first.begin() + long(prefix));
            entry.insert(entry.end(), stored.data(), stored.data() + stored.size());
        }
        // An entry must hold at least one key byte besides its row pointer or child page.
        if (entry.size() <= (node.leaf ? index_entry::RowPointerSize : index_entry::ChildPageSize))
            throw badPage("中有过短的条目");
        node.entries.push_back(std::move(entry));
        start = bit;
    }
    return node;
}

size_t storedSize(const std::vector<Bytes>& entries) { return sizeWithPrefix(entries, sharedPrefix(entries)); }

bool fitsOnPage(const std::vector<Bytes>& entries, const JetFormat& f) { return storedSize(entries) <= entryArea(f); }

void encodeIndexNode(const IndexNode& node, uint32_t owner, const JetFormat& f, uint8_t* page) {
    if (!fitsOnPage(node.entries, f)) throw JetError("内部错误：索引条目放不进一页");
    // As Access does: entries are stored whole unless only the shared prefix
    // lets them fit.
    const size_t prefix = sizeWithPrefix(node.entries, 0) <= entryArea(f) ? 0 : sharedPrefix(node.entries);
    const size_t used = sizeWithPrefix(node.entries, prefix);
    // Zeroing the whole page first means the bitmap ends up holding only the end bits set below.
    std::memset(page, 0, f.pageSize);
    page[0] = node.leaf ? page_type::IndexLeaf : page_type::IndexNode;
    page[kPageMarker] = kPageMarkerValue;
    put16(page + index_page::FreeSpace, uint16_t(entryArea(f) - used));
    put32(page + index_page::Owner, owner);
    put32(page + f.indexPrev, node.prev);
    put32(page + f.indexNext, node.next);
    put32(page + f.indexTail, node.leaf ? 0 : node.tail);
    page[f.indexPrefixLength] = uint8_t(prefix);
    if (!node.leaf) page[f.indexIntermediateMark] = index_page::IntermediateMarkValue;
    size_t at = 0;
    for (size_t i = 0; i < node.entries.size(); ++i) {
        const Bytes& e = node.entries[i];
        const size_t skip = i ? prefix : 0;
        std::memcpy(page + f.indexFirstEntry + at, e.data() + skip, e.size() - skip);
        at += e.size() - skip;
        page[f.indexBitmapOffset + at / 8] |= uint8_t(1u << (at % 8));
    }
}

uint32_t childOf(const Bytes& entry) {
    // The child page is the entry's last four bytes, big-endian: 00 00 01 23 gives page 0x123.
    const size_t at = entry.size() - index_entry::ChildPageSize;
    return (uint32_t(entry[at]) << 24) | (uint32_t(entry[at + 1]) << 16) | (uint32_t(entry[at + 2]) << 8) | entry[at + 3];
}

Bytes withoutChild(const Bytes& entry) { return Bytes(entry.begin(), entry.end() - long(index_entry::ChildPageSize)); }

Bytes withChild(const Bytes& separator, uint32_t child) {
    Bytes e = separator;
    for (int shift = 24; shift >= 0; shift -= 8) e.push_back(uint8_t(child >> shift));
    return e;
}

}  // namespace jet
