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

// Byte 1 of data, definition and index pages.
constexpr size_t kPageMarker = 1;
constexpr uint8_t kPageMarkerValue = 0x01;

// Table definition pages and the parts of a definition that are the same
// in both versions or exist in one only.
namespace tdef {
constexpr size_t Jet3Signature = 2;       // "VC"
constexpr size_t Jet4FreeSpace = 2;       // u16: free bytes of the page - 8
constexpr size_t NextPage = 4;            // u32: continuation page, 0 = last
constexpr size_t ContinuationHeader = 8;  // bytes of a continuation page before its part
constexpr size_t Jet4Magic = 12;          // u32 Jet4Constant
constexpr size_t Jet4AutoNumberFlag = 24; // 0x01
constexpr uint32_t Jet4Constant = 1625;   // in the header, column descriptors and logical indexes
constexpr uint32_t Jet4RealIndexConstant = 1923;
constexpr size_t ColumnJet4Magic = 1;     // u32 Jet4Constant in a column descriptor
constexpr size_t ColumnJet3Constant = 7;  // u16 0x0001 in a Jet3 column descriptor
constexpr uint16_t ColumnJet3ConstantValue = 0x0001;
constexpr size_t IndexCounterDistinctKeys = 4;  // u32 in a real-index counter
constexpr size_t IndexColumnSlots = 10;   // per real index: u16 column (0xFFFF unused), u8 order
constexpr size_t IndexColumnSlotSize = 3;
constexpr size_t IndexColumnOrder = 2;
constexpr uint8_t IndexAscending = 0x01;
constexpr uint8_t IndexDescending = 0x00;
constexpr size_t LongValueMapEntrySize = 10;  // u16 column, u32 owned map, u32 free map
constexpr size_t LongValueMapOwned = 2;
constexpr size_t LongValueMapFree = 6;
constexpr uint16_t ListEnd = 0xFFFF;      // unused index column slot, end of the long-value map list
}  // namespace tdef

namespace index_flag {
constexpr uint8_t Unique = 0x01;
constexpr uint8_t IgnoreNulls = 0x02;
constexpr uint8_t Required = 0x08;
constexpr uint8_t Jet4 = 0x80;  // on every index of a Jet4 file
}  // namespace index_flag

namespace index_type {
constexpr uint8_t Plain = 0x00;
constexpr uint8_t PrimaryKey = 0x01;
}  // namespace index_type

// Index pages (leaf and intermediate) share the data page's first fields.
namespace index_page {
constexpr size_t FreeSpace = 0x02;  // u16
constexpr size_t Owner = 0x04;      // u32: tdef page of the table
constexpr size_t MaxSharedPrefix = 0xFF;  // the prefix length field is one byte
constexpr uint8_t IntermediateMarkValue = 0x01;
}  // namespace index_page

// Entries of index pages: the key, then where it leads, big-endian.
namespace index_entry {
constexpr size_t RowPointerSize = 4;   // leaf: 3-byte data page + 1-byte slot
constexpr size_t ChildPageSize = 4;    // intermediate: the child page after the child's last entry
}  // namespace index_entry

// Key bytes: a flag byte per column, then the column's value bytes.
namespace key_flag {
constexpr uint8_t AscendingValue = 0x7F;
constexpr uint8_t AscendingNull = 0x00;
constexpr uint8_t DescendingValue = 0x80;
constexpr uint8_t DescendingNull = 0xFF;
}  // namespace key_flag

// Value bytes of numeric, date and Yes/No keys (ascending; a descending
// column stores its flag and value bytes inverted). Numbers are big-endian:
// integers and currency with the sign bit flipped, floating-point values
// (dates included) likewise when positive and wholly inverted when negative.
// Yes/No columns are never null.
namespace value_key {
constexpr uint8_t SignBit = 0x80;  // in the first big-endian byte
constexpr uint8_t YesNoTrue = 0x00;
constexpr uint8_t YesNoFalse = 0xFF;
}  // namespace value_key

// Text keys in the General legacy sort order (Jet 4, sort order 1033,
// version 0): 7F, each character's codes, SectionEnd; then, if the text has
// ignorable characters (hyphen, apostrophe), ExtraSections more SectionEnds
// and per such character a mark (u16 BE MarkBase + MarkStep × characters
// before it, MarkSeparator, its own code); then KeyEnd. Trailing spaces
// are not part of the key. In a descending column all of that is inverted
// and a KeyEnd follows, not inverted.
namespace general_legacy {
constexpr uint16_t SortOrder = 1033;
constexpr uint8_t SortVersion = 0;
constexpr uint8_t SectionEnd = 0x01;
constexpr size_t ExtraSections = 3;
constexpr uint16_t MarkBase = 0x8007;
constexpr uint16_t MarkStep = 4;
constexpr uint8_t MarkSeparator = 0x06;
constexpr uint8_t KeyEnd = 0x00;
}  // namespace general_legacy

// Text keys in the General 97 sort order (Jet 3, sort order 1033): 7F, each
// character's codes (letter case leaves no trace), then a 4-bit weight for
// each letter and digit (its accent; trailing PlainWeight ones left out)
// between a WeightsStart and a WeightsEnd nibble, padded with 0 to a whole
// byte. Every code is at least LowestCode, so the weights' first byte ends
// the codes.
namespace general_97 {
constexpr uint16_t SortOrder = 1033;
constexpr uint8_t LowestCode = 0x10;
constexpr uint8_t PlainWeight = 2;
constexpr uint8_t WeightsStart = 0x0;
constexpr uint8_t WeightsEnd = 0x0;
}  // namespace general_97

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
    size_t colType, colNumber, colVarIndex, colRowNumber, colCollation, colCollationVersion, colCodePage, colFlags,
        colExtraFlags, colFixedOffset, colLength;

    // real-index definition: column slots, u32 map row pointer, u32 root page, u8 flags
    size_t realIdxColumns, realIdxUsageMap, realIdxRootPage, realIdxFlags;
    // logical-index definition: u32 number, u32 real index, u8 related table type,
    // u32 related index (-1 none), u32 related table, u8 cascades, u8 type
    size_t logIdxNumber, logIdxRealIndex, logIdxRelatedType, logIdxRelatedIndex, logIdxRelatedTable,
        logIdxCascadeUpdates, logIdxCascadeDeletes, logIdxType;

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
    size_t indexPrefixLength;       // u8: bytes every entry after the first leaves out
    size_t indexIntermediateMark;   // u8: 1 on intermediate pages, 0 on leaves
    size_t indexPrev, indexNext, indexTail;

    size_t headerMaskLength;  // RC4-masked bytes of page 0 from 0x18

    size_t emptyDataFree() const { return pageSize - dataOffsetTable; }

    static const JetFormat& of(Version v);
};

inline const JetFormat kJet3{
    .version = Version::Jet3,
    .pageSize = 2048,
    .dataFreeSpace = 0x02,
    .dataOwner = 0x04,
    .dataRowCount = 0x08,
    .dataOffsetTable = 0x0A,
    .tdefLength = 8,
    .tdefRowCount = 12,
    .tdefAutoNumber = 16,
    .tdefTableType = 20,
    .tdefMaxCols = 21,
    .tdefNumVarCols = 23,
    .tdefNumCols = 25,
    .tdefNumIdx = 27,
    .tdefNumRealIdx = 31,
    .tdefOwnedMap = 35,
    .tdefFreeMap = 39,
    .tdefHeaderEnd = 43,
    .realIdxCounterSize = 8,
    .columnDescSize = 18,
    .realIdxDefSize = 39,
    .logicalIdxDefSize = 20,
    .nameLengthSize = 1,
    .colType = 0,
    .colNumber = 1,
    .colVarIndex = 3,
    .colRowNumber = 5,
    .colCollation = 9,
    .colCollationVersion = SIZE_MAX,
    .colCodePage = 11,
    .colFlags = 13,
    .colExtraFlags = SIZE_MAX,
    .colFixedOffset = 14,
    .colLength = 16,
    .realIdxColumns = 0,
    .realIdxUsageMap = 30,
    .realIdxRootPage = 34,
    .realIdxFlags = 38,
    .logIdxNumber = 0,
    .logIdxRealIndex = 4,
    .logIdxRelatedType = 8,
    .logIdxRelatedIndex = 9,
    .logIdxRelatedTable = 13,
    .logIdxCascadeUpdates = 17,
    .logIdxCascadeDeletes = 18,
    .logIdxType = 19,
    .rowCountSize = 1,
    .usageMapRowSize = 133,
    .maxSingleLval = 2032,
    .maxLvalChunk = 2028,
    .indexFirstEntry = 0xF8,
    .indexBitmapOffset = 0x16,
    .indexPrefixLength = 0x14,
    .indexIntermediateMark = 0x15,
    .indexPrev = 0x08,
    .indexNext = 0x0C,
    .indexTail = 0x10,
    .headerMaskLength = 126,
};

inline const JetFormat kJet4{
    .version = Version::Jet4,
    .pageSize = 4096,
    .dataFreeSpace = 0x02,
    .dataOwner = 0x04,
    .dataRowCount = 0x0C,
    .dataOffsetTable = 0x0E,
    .tdefLength = 8,
    .tdefRowCount = 16,
    .tdefAutoNumber = 20,
    .tdefTableType = 40,
    .tdefMaxCols = 41,
    .tdefNumVarCols = 43,
    .tdefNumCols = 45,
    .tdefNumIdx = 47,
    .tdefNumRealIdx = 51,
    .tdefOwnedMap = 55,
    .tdefFreeMap = 59,
    .tdefHeaderEnd = 63,
    .realIdxCounterSize = 12,
    .columnDescSize = 25,
    .realIdxDefSize = 52,
    .logicalIdxDefSize = 28,
    .nameLengthSize = 2,
    .colType = 0,
    .colNumber = 5,
    .colVarIndex = 7,
    .colRowNumber = 9,
    .colCollation = 11,
    .colCollationVersion = 14,
    .colCodePage = SIZE_MAX,
    .colFlags = 15,
    .colExtraFlags = 16,
    .colFixedOffset = 21,
    .colLength = 23,
    .realIdxColumns = 4,
    .realIdxUsageMap = 34,
    .realIdxRootPage = 38,
    .realIdxFlags = 46,
    .logIdxNumber = 4,
    .logIdxRealIndex = 8,
    .logIdxRelatedType = 12,
    .logIdxRelatedIndex = 13,
    .logIdxRelatedTable = 17,
    .logIdxCascadeUpdates = 21,
    .logIdxCascadeDeletes = 22,
    .logIdxType = 23,
    .rowCountSize = 2,
    .usageMapRowSize = 69,
    .maxSingleLval = 4076,
    .maxLvalChunk = 4072,
    .indexFirstEntry = 0x1E0,
    .indexBitmapOffset = 0x1B,
    .indexPrefixLength = 0x18,
    .indexIntermediateMark = 0x1A,
    .indexPrev = 0x0C,
    .indexNext = 0x10,
    .indexTail = 0x14,
    .headerMaskLength = 128,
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
