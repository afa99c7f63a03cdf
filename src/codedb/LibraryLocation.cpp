#include "LibraryLocation.h"

#include "server/ServerUrl.h"

namespace codedb {

bool isServerLocation(const QString& location) {
    return location.startsWith(QLatin1String("postgresql://"), Qt::CaseInsensitive) ||
           location.startsWith(QLatin1String("postgres://"), Qt::CaseInsensitive);
}

QString locationForDisplay(const QString& location) {
    if (!isServerLocation(location)) return location;
    const server::ServerUrl url = server::ServerUrl::parse(location);
    if (!url.host.isEmpty() || !url.user.isEmpty() || !url.database.isEmpty()) return url.display();
    // Not a URL Qt takes apart, so its parts are guessed: whatever stands
    // between the first ':' after the scheme and the last '@' may be a
    // password (one may hold '/' or '@'), and is left out.
    const qsizetype start = location.indexOf(QLatin1String("://")) + 3;
    const qsizetype colon = location.indexOf(QLatin1Char(':'), start);
    const qsizetype at = location.lastIndexOf(QLatin1Char('@'));
    if (colon >= start && at > colon) return location.left(colon) + location.mid(at);
    return location;
}

}  // namespace codedb
