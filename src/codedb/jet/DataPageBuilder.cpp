/*
 * Keeps a page started by newDataPage and fills it through addRowToPage, mirroring the slot count
 * and lowest row start after each successful add, so freeSpace and fits never reread the page.
 */
#include "DataPageBuilder.h"

#include <cstring>

#include "DataPage.h"

namespace jet {

DataPageBuilder::DataPageBuilder(const JetFormat& format, uint32_t owner)
    : format_(&format), page_(newDataPage(format, owner)), lowestRow_(format.pageSize) {}

std::optional<uint16_t> DataPageBuilder::add(const uint8_t* row, size_t length) {
    const auto slot = addRowToPage(page_.data(), *format_, row, length);
    if (slot) {
        slots_ = uint16_t(*slot + 1);
        lowestRow_ = slotStart(page_.data(), *format_, *slot);
    }
    return slot;
}

uint8_t* DataPageBuilder::rowData(uint16_t slot) { return &page_[slotStart(page_.data(), *format_, slot)]; }

}  // namespace jet
