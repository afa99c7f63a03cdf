#include "LibraryLocation.h"

#include "server/ServerUrl.h"

namespace codedb {

bool isServerLocation(const QString& location) {
    return location.startsWith(QLatin1String("postgresql://"), Qt::CaseInsensitive) ||
           location.startsWith(QLatin1String("postgres://"), Qt::CaseInsensitive);
}

QString locationForDisplay(const QString& location) {
    if (!isServerLocation(location)) return location;
    return server::ServerUrl::parse(location).display();
}

}  // namespace codedb
