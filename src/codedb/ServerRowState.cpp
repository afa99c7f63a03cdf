#include "ServerRowState.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include "CodeLibrary.h"
#include "server/ServerConnection.h"
#include "server/ServerSchema.h"

namespace codedb {

QString ServerRowState::changeText() const {
    return QStringLiteral("%1 于 %2")
        .arg(changedBy, changedAt.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm")));
}

std::optional<ServerRowState> serverRowState(const CodeLibrary& server, int64_t row) {
    const server::ServerUrl url = server::ServerUrl::parse(server.path());
    if (!server.isServer() || url.problem)
        throw CodeLibraryError(QStringLiteral("%1 不是团队代码库").arg(server.path()));
    server::Session& session = server::sessionFor(server.path(), url);
    QSqlError error;
    QSqlQuery* q =
        session.prepared(QStringLiteral("SELECT version, model, baud, parity, vga, video, power_on, power_off,"
                                        " changed_by, changed_at FROM %1 WHERE id = ?")
                             .arg(QLatin1String(server::kCodesTable)),
                         &error);
    if (q) {
        q->bindValue(0, QVariant::fromValue(qlonglong(row)));
        if (!q->exec()) error = q->lastError();
    }
    if (error.isValid())
        throw CodeLibraryError(QStringLiteral("无法读取代码库 %1：%2").arg(url.display(), error.text()));
    std::optional<ServerRowState> state;
    if (q->next()) {
        ProjectorRecord& r = state.emplace().record;
        r.id.row = row;
        r.id.version = q->value(0).toLongLong();
        QString* fields[] = {&r.model, &r.baud, &r.parity, &r.vga, &r.video, &r.powerOn, &r.powerOff};
        for (int i = 0; i < 7; ++i) *fields[i] = q->value(1 + i).toString();
        state->changedBy = q->value(8).toString();
        state->changedAt = q->value(9).toDateTime();
    }
    q->finish();
    return state;
}

}  // namespace codedb
