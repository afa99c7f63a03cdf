#pragma once
// Rewrites a usage map row in place (same length) for a new set of pages,
// switching to the reference form with bitmap pages when the pages do not
// fit the inline window.
#include <cstdint>
#include <vector>

#include "JetFormat.h"

namespace jet {

class MutableFile;

enum class MapMeaning {
    Owned,  // bit set = page belongs to the owner
    Free,   // global map: bit set = page is free; pages past the file end are free
};

// `pages`: for Owned, the owned pages; for Free, the pages in use (every
// other page below the file end is free). Bitmap pages the map needs are
// appended to the file, so a Free map should be written last.
void writeUsageMap(MutableFile& file, RowPointer where, std::vector<uint32_t> pages, MapMeaning meaning);

}  // namespace jet
