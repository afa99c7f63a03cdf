#pragma once
// Creates a new database file: the system catalog and tables a freshly
// created file has, plus one user table of Text and Memo columns, filled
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

// The complete file as bytes. Throws JetError on invalid names or values.
Bytes buildDatabase(const NewTable& table, const std::vector<NewRow>& rows, const CreateOptions& options = {});

// Builds and writes a new file; refuses to overwrite an existing one.
void createDatabaseFile(const std::string& path, const NewTable& table, const std::vector<NewRow>& rows,
                        const CreateOptions& options = {});

}  // namespace jet
