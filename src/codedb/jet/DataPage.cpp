#include "DataPage.h"

#include "PageFile.h"

#include <algorithm>
#include <cstring>

namespace jet {

DataPage::DataPage(ByteView page, const JetFormat& format) : page_(page), format_(&format) {
    slotCount_ = page_.u16(format.dataRowCount);
    if (format.dataOffsetTable + size_t(slotCount_) * 2 > format.pageSize)
        throw CorruptFileError("数据页的行数 " + std::to_string(slotCount_) + " 超出页面容量");
}

DataPage::DataPage(const PageFile& file, uint32_t number)
    : DataPage(file.pageOfType(number, page_type::Data, "数据页"), file.format()) {
    number_ = number;
}

Slot DataPage::slot(uint16_t index) const {
    if (index >= slotCount_)
        throw CorruptFileError("第 " + std::to_string(number_) + " 页没有第 " + std::to_string(index) + " 行");
    Slot s;
    s.raw = page_.u16(format_->dataOffsetTable + 2 * size_t(index));
    s.start = s.raw & slot_flag::OffsetMask;
    s.end = index == 0 ? uint16_t(format_->pageSize)
                       : uint16_t(page_.u16(format_->dataOffsetTable + 2 * size_t(index - 1)) & slot_flag::OffsetMask);
    const size_t tableEnd = format_->dataOffsetTable + 2 * size_t(slotCount_);
    if (s.deleted()) {
        // Deleted rows are never read; their bounds need not make sense.
        if (s.start > s.end) s.start = s.end;
        return s;
    }
    if (s.start > s.end || s.start < tableEnd || s.end > format_->pageSize)
        throw CorruptFileError("第 " + std::to_string(number_) + " 页第 " + std::to_string(index) +
                               " 行的位置不合理（" + std::to_string(s.start) + "–" + std::to_string(s.end) + "）");
    return s;
}

ByteView rowAt(const PageFile& file, RowPointer where, Slot* slotOut) {
    DataPage page(file, where.page);
    if (where.slot >= page.slotCount())
        throw CorruptFileError("行指针指向第 " + std::to_string(where.page) + " 页不存在的第 " +
                               std::to_string(where.slot) + " 行");
    Slot s = page.slot(uint16_t(where.slot));
    if (s.deleted())
        throw CorruptFileError("行指针指向第 " + std::to_string(where.page) + " 页已删除的第 " +
                               std::to_string(where.slot) + " 行");
    if (slotOut) *slotOut = s;
    return page.row(s);
}

}  // namespace jet

namespace jet {

Bytes newDataPage(const JetFormat& f, uint32_t owner) {
    Bytes p(f.pageSize, 0);
    p[0] = page_type::Data;
    p[1] = 0x01;
    put16(&p[f.dataFreeSpace], uint16_t(f.emptyDataFree()));
    put32(&p[f.dataOwner], owner);
    return p;
}

std::optional<uint16_t> addRowToPage(uint8_t* page, const JetFormat& f, const uint8_t* row, size_t length) {
    const uint16_t slots = uint16_t(page[f.dataRowCount] | (page[f.dataRowCount + 1] << 8));
    if (slots >= kMaxRowsPerPage) return std::nullopt;
    const size_t tableEnd = f.dataOffsetTable + 2 * size_t(slots + 1);
    if (tableEnd > f.pageSize) return std::nullopt;
    // The lowest row start over every slot, deleted ones too (their bytes
    // stay where they were). An offset past the page means the page is
    // damaged: it is left alone and the row goes elsewhere.
    size_t lowest = f.pageSize;
    for (uint16_t i = 0; i < slots; ++i) {
        const size_t start = slotStart(page, f, i);
        if (start > f.pageSize) return std::nullopt;
        lowest = std::min(lowest, start);
    }
    // A reader takes the new row's end from the previous slot's start, so
    // that slot must be the lowest one, as in every sound page.
    if (slots > 0 && slotStart(page, f, uint16_t(slots - 1)) != lowest) return std::nullopt;
    if (lowest < tableEnd || lowest - tableEnd < length) return std::nullopt;
    const size_t start = lowest - length;
    if (length) std::memcpy(page + start, row, length);
    put16(page + f.dataOffsetTable + 2 * size_t(slots), uint16_t(start));
    put16(page + f.dataRowCount, uint16_t(slots + 1));
    put16(page + f.dataFreeSpace, uint16_t(start - tableEnd));
    return slots;
}

}  // namespace jet
