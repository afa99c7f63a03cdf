/*
 * Reads a team library's row as the server holds it now, through a ServerStore opened on the
 * library's path and lock wait, and formats who changed it and when, with fixed words standing for
 * an unknown changer or time.
 */
#include "ServerRowState.h"

#include "CodeLibrary.h"
#include "server/ServerStore.h"

namespace codedb {

QString ServerRowState::changeText() const {
    // Rows from before the library kept its changers have neither.
    return QStringLiteral("%1 于 %2")
        .arg(changedBy.isEmpty() ? QStringLiteral("未知") : changedBy,
             changedAt.isValid() ? changedAt.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm"))
                                 : QStringLiteral("未知时间"));
}

std::optional<ServerRowState> serverRowState(const CodeLibrary& server, int64_t row) {
    // A file library is refused before any server is contacted.
    if (!server.isServer()) throw CodeLibraryError(QStringLiteral("%1 不是团队代码库").arg(server.path()));
    return server::ServerStore(server.path(), server.lockWaitMs()).rowState(row);
}

}  // namespace codedb
