/*
 * Rewrites an existing map row in place from a list of pages, choosing the inline bitmap when the
 * pages fit in the row's window and otherwise a reference row that points to bitmap pages. With
 * MapMeaning::Owned the listed pages get set bits; with Free the list holds pages in use and the
 * bits mark every other page, including ones past the current end. Bitmap pages already referenced
 * are reused, others are appended, and the row itself is written last.
 */
#include "UsageMapWriter.h"

#include <algorithm>
#include <cstring>

#include "MutableFile.h"
#include "UsageMap.h"

namespace jet {
namespace {

void setBit(uint8_t* bits, uint32_t k) { bits[k / 8] |= uint8_t(1u << (k % 8)); }

}  // namespace

void writeUsageMap(MutableFile& file, RowPointer where, std::vector<uint32_t> pages, MapMeaning meaning) {
    const JetFormat& f = file.format();
    std::sort(pages.begin(), pages.end());
    // After this the list is strictly ascending, so its front and back give the span.
    pages.erase(std::unique(pages.begin(), pages.end()), pages.end());
    size_t rowLength = 0;
    const uint8_t* current = file.row(where, &rowLength);
    if (rowLength < usage_map::InlineHeader + 1)
        throw CorruptFileError("用量表行太短（第 " + std::to_string(where.page) + " 页）");
    // A pointer that leads to some other row (a record, a catalog entry)
    // must not have that row overwritten with map bits.
    if (current[0] != usage_map::InlineType && current[0] != usage_map::ReferenceType)
        throw CorruptFileError("第 " + std::to_string(where.page) + " 页第 " + std::to_string(where.slot) +
                               " 行不是用量表，文件没有改变");
    // A 69-byte row has 64 bitmap bytes, so its window is 512 pages.
    const uint32_t windowPages = uint32_t((rowLength - usage_map::InlineHeader) * 8);

    // Inline form when it fits: an owned map windows its pages; the free map
    // starts at page 0 and must cover the whole file.
    bool fitsInline;
    uint32_t first = 0;
    if (meaning == MapMeaning::Owned) {
        // The window starts at the lowest page rounded down to a multiple of 8: pages {1003, 1300}
        // give first = 1000 and a span of 300, which fits a 512-page window.
        if (!pages.empty()) first = pages.front() / 8 * 8;
        fitsInline = pages.empty() || pages.back() - first < windowPages;
    } else {
        // The free map always starts at page 0, so it is inline only while the whole file fits the
        // window.
        fitsInline = file.pageCount() <= windowPages;
    }
    if (fitsInline) {
        uint8_t* row = file.row(where, &rowLength);
        std::memset(row, 0, rowLength);
        row[0] = usage_map::InlineType;
        put32(row + 1, first);
        uint8_t* bits = row + usage_map::InlineHeader;
        if (meaning == MapMeaning::Owned) {
            for (uint32_t pg : pages) setBit(bits, pg - first);
        } else {
            std::vector<bool> used(windowPages, false);
            for (uint32_t pg : pages)
                if (pg < windowPages) used[pg] = true;
            for (uint32_t pg = 0; pg < windowPages; ++pg)
                if (!used[pg]) setBit(bits, pg);
        }
        return;
    }

    // Reference form: one bitmap page per slice of pages that has bits.
    const uint32_t perPage = pagesPerBitmapPage(f);
    const size_t maxRefs = (rowLength - 1) / 4;
    uint8_t* row = file.row(where, &rowLength);
    std::vector<uint32_t> existing(maxRefs, 0);
    if (row[0] == usage_map::ReferenceType)
        for (size_t k = 0; k < maxRefs; ++k) existing[k] = ByteView(row, rowLength).u32(1 + 4 * k);

    // Slices needed: for Owned, those holding pages; for Free, all slices up
    // to the file end (which grows as bitmap pages are added).
    std::vector<uint32_t> bitmapPageOf(maxRefs, 0);
    auto ensureSlice = [&](size_t k) {
        if (k >= maxRefs) throw JetError("数据库文件太大，用量表放不下");
        if (bitmapPageOf[k]) return;
        // An old bitmap page is kept only if it exists and still has the usage-bitmap type;
        // otherwise a new page is appended.
        if (existing[k] && existing[k] < file.pageCount() && file.page(existing[k])[0] == page_type::UsageBitmap) {
            bitmapPageOf[k] = existing[k];
            return;
        }
        Bytes bm(f.pageSize, 0);
        bm[0] = page_type::UsageBitmap;
        bm[1] = 0x01;
        bitmapPageOf[k] = file.appendPage(bm);
        // A new bitmap page is itself in use, so the free map records it as used.
        if (meaning == MapMeaning::Free) pages.push_back(bitmapPageOf[k]);
    };
    if (meaning == MapMeaning::Owned) {
        for (uint32_t pg : pages) ensureSlice(pg / perPage);
    } else {
        // pageCount is read on every pass, so slices added for new bitmap pages extend the loop to
        // cover them.
        for (size_t k = 0; k * perPage < file.pageCount(); ++k) ensureSlice(k);
        std::sort(pages.begin(), pages.end());
    }
    // Each chosen bitmap page is cleared first, so bits left over from its earlier contents do not
    // survive.
    for (size_t k = 0; k < maxRefs; ++k) {
        if (!bitmapPageOf[k]) continue;
        uint8_t* bm = file.page(bitmapPageOf[k]);
        std::memset(bm + usage_map::BitmapPageHeader, 0, f.pageSize - usage_map::BitmapPageHeader);
    }
    if (meaning == MapMeaning::Owned) {
        // Page pg sets bit pg % perPage in slice pg / perPage; with perPage 32736, page 40000 is
        // slice 1, bit 7264.
        for (uint32_t pg : pages) setBit(file.page(bitmapPageOf[pg / perPage]) + usage_map::BitmapPageHeader, pg % perPage);
    } else {
        std::vector<bool> used(file.pageCount(), false);
        for (uint32_t pg : pages)
            if (pg < used.size()) used[pg] = true;
        for (size_t k = 0; k < maxRefs; ++k) {
            if (!bitmapPageOf[k]) continue;
            uint8_t* bits = file.page(bitmapPageOf[k]) + usage_map::BitmapPageHeader;
            for (uint32_t b = 0; b < perPage; ++b) {
                const uint64_t pg = uint64_t(k) * perPage + b;
                if (pg >= used.size() || !used[pg]) setBit(bits, b);
            }
        }
    }
    row = file.row(where, &rowLength);
    std::memset(row, 0, rowLength);
    row[0] = usage_map::ReferenceType;
    for (size_t k = 0; k < maxRefs; ++k) put32(row + 1 + 4 * k, bitmapPageOf[k]);
}

}  // namespace jet
