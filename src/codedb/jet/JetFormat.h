#pragma once
// Byte layout of the two supported Jet versions, in one place. Offsets are
// positions inside a page, a table definition or a row, as the format uses them.
#include <cstddef>
#include <cstdint>

namespace jet {

enum class Version { Jet3, Jet4 };

namespace page_type {
constexpr uint8_t Header = 0x00;
constexpr uint8_t Data = 0x01;
constexpr uint8_t TableDef = 0x02;
constexpr uint8_t IndexNode = 0x03;
constexpr uint8_t IndexLeaf = 0x04;
constexpr uint8_t UsageBitmap = 0x05;
}  // namespace page_type

namespace column_type {
constexpr uint8_t Boolean = 0x01;
constexpr uint8_t Byte = 0x02;
constexpr uint8_t Int = 0x03;
constexpr uint8_t Long = 0x04;
constexpr uint8_t Money = 0x05;
constexpr uint8_t Float = 0x06;
constexpr uint8_t Double = 0x07;
constexpr uint8_t DateTime = 0x08;
constexpr uint8_t Binary = 0x09;
constexpr uint8_t Text = 0x0A;
constexpr uint8_t Ole = 0x0B;
constexpr uint8_t Memo = 0x0C;
constexpr uint8_t Guid = 0x0F;
constexpr uint8_t Numeric = 0x10;
constexpr uint8_t Complex = 0x12;
}  // namespace column_type

namespace column_flag {
constexpr uint8_t Fixed = 0x01;
constexpr uint8_t Updatable = 0x02;
constexpr uint8_t AutoLong = 0x04;
constexpr uint8_t System = 0x10;
constexpr uint8_t Sid = 0x20;
constexpr uint8_t CompressedUnicode = 0x01;  // in the extra-flags byte (Jet4)
}  // namespace column_flag

// Row-slot flags in a data page's offset table.
namespace slot_flag {
constexpr uint16_t OffsetMask = 0x1FFF;
constexpr uint16_t Overflow = 0x4000;  // live row whose data moved; first 4 bytes point to it
constexpr uint16_t Moved = 0x8000;     // moved data, reached only through its overflow header
constexpr uint16_t Deleted = 0xC000;
}  // namespace slot_flag

namespace memo_kind {
constexpr uint8_t Inline = 0x80;
constexpr uint8_t SingleLval = 0x40;
constexpr uint8_t LvalChain = 0x00;
constexpr size_t HeaderSize = 12;
}  // namespace memo_kind

constexpr uint32_t kLvalOwner = 0x4C41564C;  // "LVAL"
constexpr uint32_t kCatalogPage = 2;           // MSysObjects' definition, in every file

struct JetFormat {
    Version version;
    size_t pageSize;

    // data page header
    size_t dataFreeSpace;   // u16
    size_t dataOwner;       // u32
    size_t dataRowCount;    // u16
    size_t dataOffsetTable;

    // table definition
    size_t tdefLength;       // u32, total definition length
    size_t tdefRowCount;     // u32
    size_t tdefAutoNumber;   // u32
    size_t tdefTableType;    // u8
    size_t tdefMaxCols;      // u16
    size_t tdefNumVarCols;   // u16
    size_t tdefNumCols;      // u16
    size_t tdefNumIdx;       // u32
    size_t tdefNumRealIdx;   // u32
    size_t tdefOwnedMap;     // u32 row pointer
    size_t tdefFreeMap;      // u32 row pointer
    size_t tdefHeaderEnd;
    size_t realIdxCounterSize;
    size_t columnDescSize;
    size_t realIdxDefSize;
    size_t logicalIdxDefSize;
    size_t nameLengthSize;   // 1 (bytes, code page) or 2 (bytes, UCS-2)

    // column descriptor
    size_t colType, colNumber, colVarIndex, colRowNumber, colCollation, colCodePage, colFlags,
        colExtraFlags, colFixedOffset, colLength;

    // rows
    size_t rowCountSize;  // ncols and var-count field width: 1 (Jet3) or 2 (Jet4)

    // usage map rows as the engine writes them
    size_t usageMapRowSize;

    // long values
    size_t maxSingleLval;   // bytes of a value held in one LVAL row
    size_t maxLvalChunk;    // bytes of value per chained LVAL row

    // index pages
    size_t indexFirstEntry;
    size_t indexBitmapOffset;
    size_t indexPrefixLength;
    size_t indexPrev, indexNext, indexTail;

    size_t headerMaskLength;  // RC4-masked bytes of page 0 from 0x18

    size_t emptyDataFree() const { return pageSize - dataOffsetTable; }

    static const JetFormat& of(Version v);
};

inline const JetFormat kJet3{
    Version::Jet3, 2048,
    0x02, 0x04, 0x08, 0x0A,
    8, 12, 16, 20, 21, 23, 25, 27, 31, 35, 39, 43,
    8, 18, 39, 20, 1,
    0, 1, 3, 5, 9, 11, 13, SIZE_MAX, 14, 16,
    1,
    133,
    2032, 2028,
    0xF8, 0x16, 0x14, 0x08, 0x0C, 0x10,
    126,
};

inline const JetFormat kJet4{
    Version::Jet4, 4096,
    0x02, 0x04, 0x0C, 0x0E,
    8, 16, 20, 40, 41, 43, 45, 47, 51, 55, 59, 63,
    12, 25, 52, 28, 2,
    0, 5, 7, 9, 11, SIZE_MAX, 15, 16, 21, 23,
    2,
    69,
    4076, 4072,
    0x1E0, 0x1B, 0x18, 0x0C, 0x10, 0x14,
    128,
};

inline const JetFormat& JetFormat::of(Version v) { return v == Version::Jet3 ? kJet3 : kJet4; }

// A row pointer as stored everywhere: (page << 8) | slot.
struct RowPointer {
    uint32_t page = 0;
    uint32_t slot = 0;
    static RowPointer decode(uint32_t raw) { return {raw >> 8, raw & 0xFF}; }
    uint32_t encode() const { return (page << 8) | (slot & 0xFF); }
    bool operator==(const RowPointer&) const = default;
};

}  // namespace jet
