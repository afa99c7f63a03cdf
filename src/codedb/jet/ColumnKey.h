#pragma once
// Index key bytes of numeric, currency, date and Yes/No values, and the
// descending form of any column's key part. The same bytes serve Jet 3 and
// Jet 4 files.
#include <cstddef>
#include <cstdint>
#include <optional>

#include "Bytes.h"
#include "JetFormat.h"

namespace jet::index_key {

// Bytes a stored value of a column of this type takes in the row, for the
// types whose keys are made here (Byte, Integer, Long, Currency, Single,
// Double, Date/Time); nothing for the others.
std::optional<size_t> storedValueSize(uint8_t columnType);

// 7F + the value's key bytes, from the value as the row stores it
// (little-endian, storedValueSize bytes). The type must have a stored size.
void appendStoredValue(Bytes& key, uint8_t columnType, ByteView stored);

// 7F + the Yes/No code. A Yes/No column is never null.
void appendYesNo(Bytes& key, bool value);

// Turns the key part that starts at `from` (flag byte included) into its
// form for a descending column: every byte inverted.
void makeDescending(Bytes& key, size_t from);
// The same for a text part in the General legacy order, which keeps an
// end byte after the inverted ones.
void makeDescendingGeneralLegacyText(Bytes& key, size_t from);

}  // namespace jet::index_key
