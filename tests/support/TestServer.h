#pragma once
// The PostgreSQL server the team-library tests run against: the throwaway
// cluster of scripts/test-postgres.sh, whose variables scripts/test.sh
// exports. Without it a test is skipped with the reason, or failed under CI.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <atomic>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include "codedb/CodeLibrary.h"

namespace testsupport {

inline QString testServerUrl() { return qEnvironmentVariable("CODEWRITER_TEST_PG_URL"); }

inline bool testServerUnderCi() {
    const char* ci = std::getenv("CI");
    return ci && std::string(ci) == "true";
}

// `url` with its database replaced by `database`.
inline QString withDatabase(const QString& url, const QString& database) {
    QUrl u(url);
    u.setPath(QLatin1Char('/') + database);
    return u.toString();
}

// Runs statements on `database` of the test server as its superuser, on a
// connection of its own. Throws std::runtime_error with the server's reason.
inline void runOnTestServer(const QString& database, const QStringList& statements) {
    static std::atomic<int> counter{0};
    const QString name = QStringLiteral("test-server-admin-%1").arg(++counter);
    QString failure;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
        const QUrl u(testServerUrl());
        db.setHostName(u.host());
        db.setPort(u.port(5432));
        db.setUserName(u.userName());
        db.setDatabaseName(database);
        if (!db.open()) failure = db.lastError().text();
        QSqlQuery q(db);
        for (const QString& s : statements)
            if (failure.isEmpty() && !q.exec(s)) failure = s + QStringLiteral(": ") + q.lastError().text();
        q = QSqlQuery();
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    if (!failure.isEmpty()) throw std::runtime_error(failure.toStdString());
}

// A name as an SQL identifier.
inline QString sqlIdentifier(QString name) {
    return QLatin1Char('"') + name.replace(QLatin1Char('"'), QLatin1String("\"\"")) + QLatin1Char('"');
}

// An empty database `name` (dropped first if it is there); its URL. The
// password role may use what the superuser creates in it later.
inline QString freshServerDatabase(const QString& name) {
    const QString database = sqlIdentifier(name);
    runOnTestServer(QStringLiteral("postgres"), {QStringLiteral("SET client_min_messages = warning"),
                                                 QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(database),
                                                 QStringLiteral("CREATE DATABASE %1").arg(database)});
    const QString passwordUser = QUrl(qEnvironmentVariable("CODEWRITER_TEST_PG_PASSWORD_URL")).userName();
    if (!passwordUser.isEmpty()) {
        const QString role = sqlIdentifier(passwordUser);
        runOnTestServer(name, {QStringLiteral("GRANT ALL ON DATABASE %1 TO %2").arg(database, role),
                               QStringLiteral("ALTER DEFAULT PRIVILEGES GRANT ALL ON TABLES TO %1").arg(role),
                               QStringLiteral("ALTER DEFAULT PRIVILEGES GRANT ALL ON SEQUENCES TO %1").arg(role)});
    }
    return withDatabase(testServerUrl(), name);
}

// The same with an empty library in it.
inline QString freshServerLibrary(const QString& name) {
    const QString url = freshServerDatabase(name);
    codedb::CodeLibrary::createServerLibrary(url);
    return url;
}

// Login accounts of colleagues on the test server, made once, each with a
// password of its own kept in one pgpass file (testAccountsPgpass()).
inline QString testAccountPassword(const QString& account) { return account + QStringLiteral("-Pw7"); }

inline QString testAccountsPgpass() {
    const QUrl u(testServerUrl());
    return QDir::temp().filePath(QStringLiteral("codewriter-test-accounts-%1.pgpass").arg(u.port()));
}

// `url` as the login account `account` (made if it is not there yet, with
// no rights on any library), its password added to testAccountsPgpass().
inline QString asTestAccount(const QString& url, const QString& account) {
    runOnTestServer(QStringLiteral("postgres"),
                    {QStringLiteral("DO $$ BEGIN CREATE ROLE %1 LOGIN; EXCEPTION WHEN duplicate_object THEN NULL; END $$")
                         .arg(sqlIdentifier(account)),
                     QStringLiteral("ALTER ROLE %1 PASSWORD '%2'").arg(sqlIdentifier(account), testAccountPassword(account))});
    const QUrl server(testServerUrl());
    QFile file(testAccountsPgpass());
    const QByteArray line =
        QStringLiteral("%1:%2:*:%3:%4\n").arg(server.host()).arg(server.port()).arg(account, testAccountPassword(account)).toUtf8();
    QByteArray known;
    if (file.open(QIODevice::ReadOnly)) known = file.readAll();
    file.close();
    if (!known.contains(line)) {
        file.open(QIODevice::Append);
        file.write(line);
        file.close();
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    }
    QUrl u(url);
    u.setUserName(account);
    return u.toString();
}

}  // namespace testsupport

// Skips the running test (fails it under CI=true) when no test server is set.
#define requireTestServer()                                                                                  \
    do {                                                                                                     \
        if (testsupport::testServerUrl().isEmpty()) {                                                        \
            const char* why = "CODEWRITER_TEST_PG_URL is not set: start a server with "                       \
                              "scripts/test-postgres.sh start and source its env file, or run scripts/test.sh"; \
            if (testsupport::testServerUnderCi()) FAIL() << why;                                             \
            GTEST_SKIP() << why;                                                                             \
        }                                                                                                    \
    } while (0)
