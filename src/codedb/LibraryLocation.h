#pragma once
// Where a code library lives: a Jet file path, or a PostgreSQL database
// named by a postgresql:// (or postgres://) URL.
#include <QString>

namespace codedb {

bool isServerLocation(const QString& location);

// The location as it may be shown or logged: a path as is, a URL without
// any password it carries (postgresql://user@host:port/db).
QString locationForDisplay(const QString& location);

}  // namespace codedb
