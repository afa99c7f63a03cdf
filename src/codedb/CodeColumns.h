#pragma once
// Where the library's seven fields sit among the columns of table DATA,
// and the columns a new library gets.
#include <QString>
#include <vector>

#include "jet/NewTable.h"

namespace jet {
struct TableDef;
}

namespace codedb {

// Positions in ProjectorRecord::fields() order. Jet treats column names
// without regard to letter case, so libraries that spell them `Video` or
// `Power On` are read as Access reads them; an exact spelling wins.
// Throws CodeLibraryError naming the first column that is missing.
std::vector<size_t> codeColumnPositions(const jet::TableDef& def, const QString& path);

// The seven columns a new library's table gets, named `tableName`.
jet::NewTable newCodeTable(const char* tableName);

}  // namespace codedb
