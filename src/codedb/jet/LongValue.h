#pragma once
// Memo and OLE values: a 12-byte header in the row, the bytes inline or in
// LVAL rows (one, or a chain).
#include <cstdint>

#include "Bytes.h"
#include "JetFormat.h"

namespace jet {

class PageFile;

// The value bytes a long-value field refers to.
Bytes readLongValue(const PageFile& file, ByteView field);
// Same, without copying when the bytes lie in one place; `scratch` holds a
// chained value and must outlive the view.
ByteView viewLongValue(const PageFile& file, ByteView field, Bytes& scratch);

// Header of an inline value (the bytes follow it in the row).
Bytes inlineLongValue(const Bytes& value);
// Header of a value stored elsewhere.
Bytes longValueHeader(uint32_t length, uint8_t kind, RowPointer first);

}  // namespace jet
