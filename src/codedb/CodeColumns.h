#pragma once
// Where the library's seven fields sit among the columns of table DATA,
// and the columns a new library gets.
#include <QString>
#include <QStringList>
#include <vector>

#include "jet/NewTable.h"

namespace jet {
struct TableDef;
}

namespace codedb {

struct ProjectorRecord;

// Positions of the columns `names` in `def` (table `table` of `where`, as in
// "代码库 data.mdb"), in the order asked. Jet treats column names without
// regard to letter case; an exact spelling wins. Throws CodeLibraryError
// naming the first column that is missing.
std::vector<size_t> columnPositions(const jet::TableDef& def, const QStringList& names, const QString& where,
                                    const QString& table);

// Positions in ProjectorRecord::fields() order. Jet treats column names
// without regard to letter case, so libraries that spell them `Video` or
// `Power On` are read as Access reads them; an exact spelling wins.
// Throws CodeLibraryError naming the first column that is missing.
std::vector<size_t> codeColumnPositions(const jet::TableDef& def, const QString& path);

// The seven columns a new library's table gets, named `tableName`.
jet::NewTable newCodeTable(const char* tableName);
// A record's seven texts as a row of such a table.
jet::NewRow newCodeRow(const ProjectorRecord& record);

}  // namespace codedb
