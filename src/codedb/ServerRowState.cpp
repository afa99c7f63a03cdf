#include "ServerRowState.h"

#include "CodeLibrary.h"
#include "server/ServerStore.h"

namespace codedb {

QString ServerRowState::changeText() const {
    return QStringLiteral("%1 于 %2")
        .arg(changedBy, changedAt.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm")));
}

std::optional<ServerRowState> serverRowState(const CodeLibrary& server, int64_t row) {
    if (!server.isServer()) throw CodeLibraryError(QStringLiteral("%1 不是团队代码库").arg(server.path()));
    return server::ServerStore(server.path(), server.lockWaitMs()).rowState(row);
}

}  // namespace codedb
