#pragma once
// Fills a new data page: rows packed downwards from the page end, the
// offset table growing upwards, the free-space field kept exact.
#include <cstdint>
#include <optional>

#include "Bytes.h"
#include "JetFormat.h"

namespace jet {

class DataPageBuilder {
public:
    DataPageBuilder(const JetFormat& format, uint32_t owner);

    size_t freeSpace() const { return lowestRow_ - tableEnd(); }
    bool fits(size_t rowLength) const { return slots_ < 255 && rowLength + 2 <= freeSpace(); }
    // Adds a row and returns its slot, or nothing when it does not fit.
    std::optional<uint16_t> add(const uint8_t* row, size_t length);
    std::optional<uint16_t> add(const Bytes& row) { return add(row.data(), row.size()); }
    uint16_t slotCount() const { return slots_; }
    // Bytes of a row already added (to patch pointers written later).
    uint8_t* rowData(uint16_t slot);
    const Bytes& bytes() const { return page_; }
    Bytes take() { return std::move(page_); }

private:
    size_t tableEnd() const { return format_->dataOffsetTable + 2 * size_t(slots_); }
    const JetFormat* format_;
    Bytes page_;
    uint16_t slots_ = 0;
    size_t lowestRow_;
};

}  // namespace jet
