#pragma once
// A postgresql:// URL taken apart into what a connection needs. Passwords
// never travel in the URL: they come from ~/.pgpass, PGPASSFILE or what the
// user typed into the program, so a URL that carries one is refused.
#include <QList>
#include <QPair>
#include <QString>
#include <optional>

namespace codedb::server {

struct ServerUrl {
    QString host;      // empty: libpq's default (the local socket)
    int port = 0;      // 0: libpq's default
    QString user;      // empty: libpq's default (the login name)
    QString database;  // empty: libpq's default (the user's name)
    // The query's parameters (sslmode, connect_timeout, …), passed on to libpq.
    QList<QPair<QString, QString>> options;
    // Why the URL cannot be used, as a message for the user.
    std::optional<QString> problem;

    static ServerUrl parse(const QString& location);

    // postgresql://user@host:port/db, never a password.
    QString display() const;
    // host:port for messages; libpq's defaults filled in.
    QString hostPort() const;
    // The options as libpq keyword=value pairs, values quoted, joined by ';'
    // as Qt's driver takes them (a default connect timeout added).
    QString connectOptions() const;
    // How long one connection attempt waits for the server, in seconds.
    int connectTimeoutSeconds() const;
    // The whole connection as one libpq conninfo string, for the checks
    // that look at a refused connection more closely.
    QString conninfo(const QString& password) const;
};

}  // namespace codedb::server
