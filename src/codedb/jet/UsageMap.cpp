#include "UsageMap.h"

#include "DataPage.h"
#include "PageFile.h"

namespace jet {

std::vector<uint32_t> decodeUsageMap(const PageFile& file, ByteView row) {
    std::vector<uint32_t> pages;
    if (row.empty()) return pages;
    const uint32_t pageCount = file.pageCount();
    const uint8_t type = row.u8(0);
    if (type == usage_map::InlineType) {
        const uint32_t first = row.u32(1);
        const size_t bits = (row.size() - usage_map::InlineHeader) * 8;
        for (size_t k = 0; k < bits; ++k) {
            if (!(row.u8(usage_map::InlineHeader + k / 8) >> (k % 8) & 1)) continue;
            const uint64_t pg = uint64_t(first) + k;
            if (pg >= pageCount) break;
            pages.push_back(uint32_t(pg));
        }
    } else if (type == usage_map::ReferenceType) {
        const uint32_t perPage = pagesPerBitmapPage(file.format());
        const size_t refs = (row.size() - 1) / 4;
        for (size_t k = 0; k < refs; ++k) {
            const uint32_t bitmapPage = row.u32(1 + 4 * k);
            if (bitmapPage == 0) continue;
            const uint64_t base = uint64_t(k) * perPage;
            if (base >= pageCount) break;
            ByteView bm = file.pageOfType(bitmapPage, page_type::UsageBitmap, "用量位图页");
            for (size_t b = 0; b < perPage; ++b) {
                if (!(bm.u8(usage_map::BitmapPageHeader + b / 8) >> (b % 8) & 1)) continue;
                const uint64_t pg = base + b;
                if (pg >= pageCount) break;
                pages.push_back(uint32_t(pg));
            }
        }
    } else {
        throw CorruptFileError("用量表类型 " + std::to_string(type) + " 未知");
    }
    return pages;
}

std::vector<uint32_t> readUsageMap(const PageFile& file, RowPointer where) {
    return decodeUsageMap(file, rowAt(file, where));
}

}  // namespace jet
