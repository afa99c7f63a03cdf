#pragma once
// The library's tables on the server and their version. A library made by
// an older program is brought up to date when it is opened; one made by a
// newer program is refused rather than changed by rules this one does not
// know.
#include <QSqlDatabase>

#include "ServerUrl.h"

namespace codedb::server {

inline constexpr int kSchemaVersion = 3;
inline constexpr const char* kCodesTable = "projector_codes";
inline constexpr const char* kChangeChannel = "codewriter_library";

// Creates the tables up to `version` (older ones only for upgrade checks) in
// one transaction. Refuses when the database already holds a library.
// Throws CodeLibraryError.
void createSchema(QSqlDatabase& db, const ServerUrl& url, int version = kSchemaVersion);

// Checks that the database holds a library this program can use, upgrading
// an older one in place. Throws CodeLibraryError.
void checkSchema(QSqlDatabase& db, const ServerUrl& url);

// What an account the owner granted nothing is told.
QString noReadPermission(const ServerUrl& url, const QString& user);

}  // namespace codedb::server
