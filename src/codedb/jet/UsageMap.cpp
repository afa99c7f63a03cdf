/*
 * Turns a stored usage-map row into the ascending list of pages whose bit is set, reading either
 * an inline bitmap in the row itself or bitmap pages that the row references. decodeUsageMap and
 * readUsageMap silently drop pages beyond the file's end, while readOwnedPages has decode record
 * the first such page and then throws CorruptFileError naming it.
 */
#include "UsageMap.h"

#include <optional>

#include "DataPage.h"
#include "JetError.h"
#include "PageFile.h"

namespace jet {
namespace {

// Lists the pages whose bit is set. Pages past the end are dropped, or
// reported through `pastEnd` (the first one) when it is given.
std::vector<uint32_t> decode(const PageFile& file, ByteView row, std::optional<uint64_t>* pastEnd) {
    std::vector<uint32_t> pages;
    if (row.empty()) return pages;
    const uint32_t pageCount = file.pageCount();
    const uint8_t type = row.u8(0);
    if (type == usage_map::InlineType) {
        const uint32_t first = row.u32(1);
        // Bit k stands for page first + k, counting bytes from the five-byte header on.
        const size_t bits = (row.size() - usage_map::InlineHeader) * 8;
        for (size_t k = 0; k < bits; ++k) {
            const uint8_t byte = row.u8(usage_map::InlineHeader + k / 8);
            if (byte == 0) {
                // With k = 3 in a zero byte, k |= 7 gives 7 and the loop's ++k moves on to 8, the
                // first bit of the next byte.
                k |= 7;  // no page in this byte: on to the next
                continue;
            }
            if (!(byte >> (k % 8) & 1)) continue;
            const uint64_t pg = uint64_t(first) + k;
            // Bits are read in ascending page order, so once one page is past the end every later
            // one is too.
            if (pg >= pageCount) {
                if (pastEnd) *pastEnd = pg;
                break;
            }
            pages.push_back(uint32_t(pg));
        }
    } else if (type == usage_map::ReferenceType) {
        // Reference k covers the pages from k * perPage onward; with 4096-byte pages perPage is
        // 32736, so reference 1 starts at page 32736.
        const uint32_t perPage = pagesPerBitmapPage(file.format());
        const size_t refs = (row.size() - 1) / 4;
        for (size_t k = 0; k < refs; ++k) {
            const uint32_t bitmapPage = row.u32(1 + 4 * k);
            // A zero reference means that slice has no bitmap page.
            if (bitmapPage == 0) continue;
            const uint64_t base = uint64_t(k) * perPage;
            // The bitmap page is read only to find a page to report; later references are not
            // examined.
            if (base >= pageCount) {
                // A bitmap page for pages that do not exist; only a set bit is a missing page.
                if (pastEnd) {
                    ByteView bm = file.pageOfType(bitmapPage, page_type::UsageBitmap, "用量位图页");
                    for (size_t b = 0; b < perPage && !*pastEnd; ++b)
                        if (bm.u8(usage_map::BitmapPageHeader + b / 8) >> (b % 8) & 1) *pastEnd = base + b;
                }
                break;
            }
            ByteView bm = file.pageOfType(bitmapPage, page_type::UsageBitmap, "用量位图页");
            for (size_t b = 0; b < perPage; ++b) {
                const uint8_t byte = bm.u8(usage_map::BitmapPageHeader + b / 8);
                if (byte == 0) {
                    b |= 7;
                    continue;
                }
                if (!(byte >> (b % 8) & 1)) continue;
                const uint64_t pg = base + b;
                if (pg >= pageCount) {
                    if (pastEnd) *pastEnd = pg;
                    break;
                }
                pages.push_back(uint32_t(pg));
            }
        }
    } else {
        throw CorruptFileError("用量表类型 " + std::to_string(type) + " 未知");
    }
    return pages;
}

}  // namespace

std::vector<uint32_t> decodeUsageMap(const PageFile& file, ByteView row) { return decode(file, row, nullptr); }

std::vector<uint32_t> readUsageMap(const PageFile& file, RowPointer where) {
    return decodeUsageMap(file, rowAt(file, where));
}

std::vector<uint32_t> readOwnedPages(const PageFile& file, RowPointer where, const std::string& what) {
    std::optional<uint64_t> pastEnd;
    std::vector<uint32_t> pages = decode(file, rowAt(file, where), &pastEnd);
    if (pastEnd)
        throw CorruptFileError(what + "的第 " + std::to_string(*pastEnd) + " 页在文件末尾之后（文件只有 " +
                               std::to_string(file.pageCount()) + " 页），文件不完整");
    return pages;
}

}  // namespace jet
