#pragma once
// Connections to a library on a PostgreSQL server. Qt's connections belong
// to the thread that opened them, so each thread keeps its own, by name, for
// each library it uses; a forked child never touches its parent's.
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>

#include <utility>
#include <vector>

#include "ServerUrl.h"

namespace codedb::server {

// Opens `db` (a QPSQL connection not yet open) on `url`, with a password the
// user typed in this process if there is one. Failures become the library's
// errors: the server unreachable, a password wanted or refused, the database
// missing. Throws CodeLibraryError.
void openConnection(QSqlDatabase& db, const ServerUrl& url);

// A QPSQL connection registered under `name`, not yet open.
QSqlDatabase addConnection(const QString& name);
// A name no other connection of this process uses.
QString uniqueConnectionName(const QString& purpose);

// The account the connection logged in as (libpq's default filled in).
QString connectedUser(const QSqlDatabase& db);

// Whether the connection's socket is gone (the server stopped, the backend
// was ended, the network broke). Looks only at the client's state.
bool connectionBroken(const QSqlDatabase& db);

// One thread's connection to one library, with its prepared statements.
class Session {
public:
    explicit Session(QString name) : name_(std::move(name)) {}
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    QSqlDatabase database() const { return QSqlDatabase::database(name_, false); }
    // The statement prepared once on this connection; nothing, with the
    // reason in `error`, when the server refuses it.
    QSqlQuery* prepared(const QString& sql, QSqlError* error);
    bool schemaChecked = false;
    int lockTimeoutMs = -1;  // as last set on the server; -1: its default

private:
    QString name_;
    std::vector<std::pair<QString, QSqlQuery>> prepared_;
};

// The calling thread's open connection to the library at `location`,
// opened (again, after a loss) when needed. Throws CodeLibraryError.
Session& sessionFor(const QString& location, const ServerUrl& url);
// Forgets the calling thread's connection to `location` (after it broke),
// so that the next use opens a new one.
void dropSession(const QString& location);

// Passwords typed by the user, kept in this process's memory only.
void rememberPassword(const ServerUrl& url, const QString& password);

}  // namespace codedb::server
