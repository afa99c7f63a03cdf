#pragma once
// Creates a new database file: the system catalog and tables a freshly
// created file has, plus user tables of Text and Memo columns, each filled
// with rows in bulk.
#include <string>
#include <vector>

#include "Bytes.h"
#include "JetFormat.h"
#include "NewTable.h"

namespace jet {

struct CreateOptions {
    Version version = Version::Jet4;
    double creationDate = 0;     // OLE date; 0 = now
    uint16_t jet3CodePage = 936; // code page of all text in a Jet3 file
};

// A user table of a new file and the rows it starts with.
struct NewTableContent {
    NewTable table;
    std::vector<NewRow> rows;
};

// The catalog page of a new file holds the system objects and at most this
// many user tables.
inline constexpr size_t kMaxNewTables = 8;

// The complete file as bytes, the tables in the given order. Throws
// JetError on invalid names or values.
Bytes buildDatabase(const std::vector<NewTableContent>& tables, const CreateOptions& options = {});
Bytes buildDatabase(const NewTable& table, const std::vector<NewRow>& rows, const CreateOptions& options = {});

enum class ExistingFile { Refuse, Replace };

// Builds and writes a new file, whole or not at all (a temporary file
// renamed into place); refuses to overwrite an existing one unless told to.
void createDatabaseFile(const std::string& path, const std::vector<NewTableContent>& tables,
                        const CreateOptions& options = {}, ExistingFile existing = ExistingFile::Refuse);
void createDatabaseFile(const std::string& path, const NewTable& table, const std::vector<NewRow>& rows,
                        const CreateOptions& options = {});

}  // namespace jet
