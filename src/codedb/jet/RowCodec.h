#pragma once
// Row layout: column count, fixed area, variable data, variable offsets
// (with the Jet3 jump table) and the null mask, located from the row's end.
#include <cstdint>
#include <optional>
#include <vector>

#include "Bytes.h"
#include "JetFormat.h"
#include "TableDef.h"

namespace jet {

// One column's bytes inside a row; `present` is the null-mask bit (for a
// Yes/No column, the value itself).
struct RawField {
    bool present = false;
    ByteView bytes;
};

// Splits a row into one field per column of `table.columns`, same order.
std::vector<RawField> splitRow(ByteView row, const TableDef& table, const JetFormat& format);
// Same, into buffers the caller reuses across rows.
void splitRow(ByteView row, const TableDef& table, const JetFormat& format, std::vector<RawField>& fields,
              std::vector<uint16_t>& offsets);

// Builds a row for a table without fixed columns other than what is given:
// `values[i]` belongs to `table.columns[i]`; nullopt is null.
Bytes packRow(const TableDef& table, const std::vector<std::optional<Bytes>>& values, const JetFormat& format);

}  // namespace jet
