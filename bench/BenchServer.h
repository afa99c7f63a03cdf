#pragma once
// The PostgreSQL server the team-library benchmarks run against: the one in
// CODEWRITER_TEST_PG_URL (a superuser URL), or else a throwaway one started
// with scripts/test-postgres.sh for the run and stopped after it.
#include <QFile>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QUrl>

#include <stdexcept>

class BenchServer {
public:
    // Throws std::runtime_error when no server can be had.
    BenchServer() {
        if (!qEnvironmentVariableIsEmpty("CODEWRITER_TEST_PG_URL")) return;
        script_ = QStringLiteral(CODEWRITER_SOURCE_DIR "/scripts/test-postgres.sh");
        qputenv("CODEWRITER_TEST_PG_STATE", state_.path().toUtf8());
        if (QProcess::execute(script_, {"start"}) != 0)
            throw std::runtime_error(
                "no server: scripts/test-postgres.sh start failed; start one and set CODEWRITER_TEST_PG_URL");
        started_ = true;
        QFile env(state_.filePath("env"));
        if (!env.open(QIODevice::ReadOnly)) throw std::runtime_error("scripts/test-postgres.sh wrote no variables");
        for (const QByteArray& line : env.readAll().split('\n')) {
            const QByteArray assignment = line.startsWith("export ") ? line.mid(7) : line;
            const qsizetype eq = assignment.indexOf('=');
            if (eq > 0) qputenv(assignment.left(eq).constData(), assignment.mid(eq + 1));
        }
    }
    ~BenchServer() {
        if (started_) QProcess::execute(script_, {"stop"});
    }
    BenchServer(const BenchServer&) = delete;
    BenchServer& operator=(const BenchServer&) = delete;

    // An empty database `name` (a plain identifier), dropped first if it is
    // there; its URL. Throws std::runtime_error.
    static QString freshDatabase(const QString& name) {
        const QUrl admin(qEnvironmentVariable("CODEWRITER_TEST_PG_URL"));
        QString failure;
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), "bench-admin");
            db.setHostName(admin.host());
            db.setPort(admin.port(5432));
            db.setUserName(admin.userName());
            db.setDatabaseName(admin.path().mid(1));
            if (!db.open()) failure = db.lastError().text();
            QSqlQuery q(db);
            for (const QString& s : {QStringLiteral("SET client_min_messages = warning"),
                                     QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(name),
                                     QStringLiteral("CREATE DATABASE %1").arg(name)})
                if (failure.isEmpty() && !q.exec(s)) failure = q.lastError().text();
        }
        QSqlDatabase::removeDatabase("bench-admin");
        if (!failure.isEmpty()) throw std::runtime_error(failure.toStdString());
        QUrl url(admin);
        url.setPath(QLatin1Char('/') + name);
        return url.toString();
    }

private:
    QTemporaryDir state_;
    QString script_;
    bool started_ = false;
};
