#pragma once
// The index entries of a row: for each real index of a table, the key made
// from the row's values and the row's place. Which indexes the engine can
// keep in step is decided here too.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Bytes.h"
#include "RowCodec.h"
#include "TableDef.h"

namespace jet {

struct IndexEntry {
    Bytes entry;          // key + row pointer
    size_t keyLength = 0;
    bool anyNull = false;
    bool operator<(const IndexEntry& o) const { return entry < o.entry; }
    bool operator==(const IndexEntry& o) const { return entry == o.entry; }
    Bytes key() const { return Bytes(entry.begin(), entry.begin() + long(keyLength)); }
};

// A refusal to change an indexed table: `why`, that nothing was written,
// and the command that makes a changeable copy.
std::string indexRefusalText(const std::string& why);
// Why a table's indexes stop a change, when no single index is to blame.
inline constexpr char kUnkeptIndexes[] = "这个表带有索引，本程序不能在不破坏索引的情况下修改它";
// Whether text column `c` is in the "General" order whose keys the engine
// makes: General 97 in a Jet 3 file, General legacy in a Jet 4 file.
bool inGeneralOrder(const Column& c, const JetFormat& f);
// Appends the key of text column `c`'s value `text` in its General order
// (General 97 for a Jet 3 column, which carries a code page). Returns the
// first character without a code (key unchanged), or nothing.
std::optional<char16_t> appendGeneralTextKey(Bytes& key, const Column& c, std::u16string_view text);

// Why the engine cannot keep this table's indexes in step, or nothing when
// it can (or the table has none).
std::optional<std::string> indexRefusal(const TableDef& def, const JetFormat& format);

// The entry of the row at `at` in real index `index`, or nothing when the
// index leaves such rows out (all key columns null with "ignore nulls").
std::optional<IndexEntry> indexEntryOf(const TableDef& def, size_t index, const std::vector<RawField>& fields,
                                       RowPointer at);

// The names of the logical indexes a real index serves, for messages.
std::string indexNames(const TableDef& def, size_t index);

}  // namespace jet
