#pragma once
// A data page: header, row-offset table and the rows packed from its end.
#include <cstdint>
#include <optional>

#include "Bytes.h"
#include "JetFormat.h"

namespace jet {

class PageFile;

struct Slot {
    uint16_t raw = 0;     // offset entry as stored, flags included
    uint16_t start = 0;   // first byte of the row inside the page
    uint16_t end = 0;     // one past its last byte
    bool deleted() const { return (raw & slot_flag::Deleted) == slot_flag::Deleted; }
    bool overflowHeader() const { return (raw & slot_flag::Deleted) == slot_flag::Overflow; }
    bool movedData() const { return (raw & slot_flag::Deleted) == slot_flag::Moved; }
    uint16_t length() const { return uint16_t(end - start); }
};

class DataPage {
public:
    DataPage(ByteView page, const JetFormat& format);
    // Reads page `number` of the file, which must be a data page.
    DataPage(const PageFile& file, uint32_t number);

    uint32_t owner() const { return page_.u32(format_->dataOwner); }
    uint16_t slotCount() const { return slotCount_; }
    // Offsets and lengths are checked; a slot whose bounds are impossible throws.
    Slot slot(uint16_t index) const;
    ByteView row(const Slot& s) const { return page_.sub(s.start, s.length()); }
    ByteView bytes() const { return page_; }

private:
    ByteView page_;
    const JetFormat* format_;
    uint16_t slotCount_;
    uint32_t number_ = 0;
};

// Bytes of one row addressed by a row pointer (usage maps, long values).
ByteView rowAt(const PageFile& file, RowPointer where, Slot* slotOut = nullptr);

}  // namespace jet

namespace jet {
// An empty data page belonging to `owner` (a table's definition page, or
// the LVAL marker).
Bytes newDataPage(const JetFormat& format, uint32_t owner);
// Places a row below the lowest row of a data page (existing or new) and
// returns its slot, or nothing when the page lacks room.
std::optional<uint16_t> addRowToPage(uint8_t* page, const JetFormat& format, const uint8_t* row, size_t length);
// Start offset of a slot's row.
inline size_t slotStart(const uint8_t* page, const JetFormat& f, uint16_t slot) {
    return (page[f.dataOffsetTable + 2 * size_t(slot)] | (size_t(page[f.dataOffsetTable + 2 * size_t(slot) + 1]) << 8)) &
           slot_flag::OffsetMask;
}
constexpr uint16_t kMaxRowsPerPage = 255;  // row pointers carry one byte of slot
}  // namespace jet
