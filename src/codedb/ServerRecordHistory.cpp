#include "ServerRecordHistory.h"

#include <QDateTime>
#include <QSqlQuery>
#include <QVariant>

#include "CodeLibrary.h"
#include "server/ServerConnection.h"
#include "server/ServerSchema.h"

namespace codedb {

QString lastChangeText(const CodeLibrary& server, int64_t row) {
    if (!server.isServer()) return {};
    // Only a help to the message it goes into: a failure here leaves it out
    // rather than hiding the refusal the user needs to see.
    try {
        const server::ServerUrl url = server::ServerUrl::parse(server.path());
        server::Session& session = server::sessionFor(server.path(), url);
        QSqlError error;
        QSqlQuery* q = session.prepared(
            QStringLiteral("SELECT changed_by, changed_at FROM %1 WHERE id = ?").arg(QLatin1String(server::kCodesTable)),
            &error);
        if (!q) return {};
        q->bindValue(0, QVariant::fromValue(qlonglong(row)));
        QString text;
        if (q->exec() && q->next()) {
            const QString who = q->value(0).toString();
            const QDateTime when = q->value(1).toDateTime();
            text = QStringLiteral("%1 于 %2").arg(who, when.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm")));
        }
        q->finish();
        return text;
    } catch (const CodeLibraryError&) {
        return {};
    }
}

}  // namespace codedb
