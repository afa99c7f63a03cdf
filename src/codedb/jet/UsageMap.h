#pragma once
// Usage maps: which pages a table, index or memo column owns, and which pages
// of the file are free. Stored as a row (inline bitmap or references to
// bitmap pages).
#include <cstdint>
#include <string>
#include <vector>

#include "Bytes.h"
#include "JetFormat.h"

namespace jet {

class PageFile;

namespace usage_map {
constexpr uint8_t InlineType = 0x00;
constexpr uint8_t ReferenceType = 0x01;
constexpr size_t InlineFirstPage = 1;  // u32, a multiple of 8
constexpr size_t InlineHeader = 5;    // type + first page
constexpr size_t BitmapPageHeader = 4;
}  // namespace usage_map

// The file's global map (which pages are in use): page 1, row 0.
constexpr RowPointer kGlobalMapRow{1, 0};

// Pages whose bit is set in the map at `where`, ascending, limited to pages
// that exist in the file.
std::vector<uint32_t> readUsageMap(const PageFile& file, RowPointer where);
// Same, for the bytes of a map row already fetched.
std::vector<uint32_t> decodeUsageMap(const PageFile& file, ByteView row);
// The pages a table owns (its data or a memo column's long values): each one
// must exist, so a page past the end means the file was cut short. Throws
// CorruptFileError naming `what` and the missing page.
std::vector<uint32_t> readOwnedPages(const PageFile& file, RowPointer where, const std::string& what);

// Pages each bitmap page of a reference map covers.
inline uint32_t pagesPerBitmapPage(const JetFormat& f) {
    return uint32_t((f.pageSize - usage_map::BitmapPageHeader) * 8);
}

}  // namespace jet
