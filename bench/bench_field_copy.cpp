// Field copies against their peers, in the same run, over loopback: pulling
// a 10,000-record team library into a file against exporting the same
// library as CSV, and pushing 1,000 changed and 500 removed records back
// (with the file's base kept in step) against making the same changes on
// the server directly, one transaction each. Then a second push, which
// must find nothing to do.
//
// Uses the server in CODEWRITER_TEST_PG_URL (a superuser URL; see
// scripts/test-postgres.sh).
#include <QCoreApplication>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QUrl>

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "CodeLibrary.h"
#include "SampleRecords.h"

namespace {

constexpr int kRecords = 10000;
constexpr int kChanged = 1000;
constexpr int kRemoved = 500;
constexpr int kRuns = 3;

using Clock = std::chrono::steady_clock;

double ms(Clock::time_point since) { return std::chrono::duration<double, std::milli>(Clock::now() - since).count(); }

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

[[noreturn]] void die(const QString& why) {
    std::fprintf(stderr, "bench_field_copy: %s\n", qPrintable(why));
    std::exit(1);
}

// A library of kRecords sample records in a new database `name`; its URL.
QString freshLibrary(const QString& name) {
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
    if (!failure.isEmpty()) die(failure);
    QUrl url(admin);
    url.setPath(QLatin1Char('/') + name);
    codedb::CodeLibrary::createServerLibrary(url.toString());
    codedb::CodeLibrary(url.toString()).appendNew(sampleRecords(kRecords));
    return url.toString();
}

// Runs codewriter-db; its time in milliseconds.
double tool(const QStringList& args) {
    QProcess p;
    p.setStandardOutputFile(QProcess::nullDevice());
    const auto t = Clock::now();
    p.start(QStringLiteral(CODEWRITER_DB_TOOL), args);
    if (!p.waitForFinished(600000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        die(QStringLiteral("codewriter-db %1 failed: %2").arg(args.join(' '), QString::fromUtf8(p.readAllStandardError())));
    return ms(t);
}

// The changes a site makes: every tenth record changed, every twentieth
// removed (none both).
template <typename Change, typename Remove>
void siteChanges(const std::vector<codedb::ProjectorRecord>& records, Change change, Remove remove) {
    int changed = 0, removed = 0;
    for (size_t i = 0; i < records.size(); ++i) {
        if (i % 10 == 1 && changed < kChanged) {
            codedb::ProjectorRecord r = records[i];
            r.vga = QStringLiteral("AABBCCDD%1").arg(i % 100, 2, 10, QLatin1Char('0'));
            change(records[i], r);
            ++changed;
        } else if (i % 20 == 3 && removed < kRemoved) {
            remove(records[i]);
            ++removed;
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (qEnvironmentVariableIsEmpty("CODEWRITER_TEST_PG_URL"))
        die(QStringLiteral("CODEWRITER_TEST_PG_URL is not set: scripts/test-postgres.sh start, then source its env file"));
    QTemporaryDir dir;
    std::vector<double> pull, exportCsv, push, direct, second;
    for (int run = 0; run < kRuns; ++run) {
        // A database of its own each run: a dropped one ends this process's connections to it.
        const QString url = freshLibrary(QStringLiteral("bench_field_copy_%1").arg(run));
        const QString file = dir.filePath(QStringLiteral("site%1.mdb").arg(run));
        pull.push_back(tool({"pull", url, file}));
        exportCsv.push_back(tool({"export", url, dir.filePath("peer.csv")}));

        codedb::CodeLibrary site(file);
        siteChanges(
            site.allRecords(),
            [&](const codedb::ProjectorRecord& was, const codedb::ProjectorRecord& now) {
                // Looked up afresh: a change can move other rows of its page.
                site.update(site.findByModel(was.model).at(0), now);
            },
            [&](const codedb::ProjectorRecord& was) { site.remove(site.findByModel(was.model).at(0)); });
        push.push_back(tool({"push", file, url}));
        second.push_back(tool({"push", file, url}));

        const QString peerUrl = freshLibrary(QStringLiteral("bench_field_copy_peer_%1").arg(run));
        codedb::CodeLibrary team(peerUrl);
        const auto t = Clock::now();
        siteChanges(
            team.allRecords(),
            [&](const codedb::ProjectorRecord& was, const codedb::ProjectorRecord& now) { team.update(was, now); },
            [&](const codedb::ProjectorRecord& was) { team.remove(was); });
        direct.push_back(ms(t));
    }
    std::printf("records=%d pull_ms=%.0f export_csv_ms=%.0f pull_ratio=%.2f\n", kRecords, median(pull),
                median(exportCsv), median(pull) / median(exportCsv));
    std::printf("changed=%d removed=%d push_ms=%.0f direct_ms=%.0f push_ratio=%.2f second_push_ms=%.0f\n", kChanged,
                kRemoved, median(push), median(direct), median(push) / median(direct), median(second));
    return 0;
}
