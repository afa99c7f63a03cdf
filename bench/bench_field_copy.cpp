// Field copies against their peers, in the same run, over loopback: pulling
// a 10,000-record team library into a file against exporting the same
// library as CSV, and pushing 1,000 changed and 500 removed records back
// (with the file's base kept in step) against making the same changes on
// the server directly, one transaction each. Then a second push, which
// must find nothing to do.
//
// Uses the server in CODEWRITER_TEST_PG_URL (a superuser URL); without one it
// starts a throwaway server with scripts/test-postgres.sh and stops it after.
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
#include <optional>

#include "BenchServer.h"
#include "BenchTiming.h"
#include "SampleRecords.h"
#include "codedb/CodeLibrary.h"

namespace {

constexpr int kRecords = 10000;
constexpr int kChanged = 1000;
constexpr int kRemoved = 500;
constexpr int kRuns = 3;

[[noreturn]] void die(const QString& why) {
    std::fprintf(stderr, "bench_field_copy: %s\n", qPrintable(why));
    std::exit(1);
}

// A library of kRecords sample records in a new database `name`; its URL.
QString freshLibrary(const QString& name) {
    QString url;
    try {
        url = BenchServer::freshDatabase(name);
    } catch (const std::exception& e) {
        die(QString::fromStdString(e.what()));
    }
    codedb::CodeLibrary::createServerLibrary(url);
    codedb::CodeLibrary(url).appendNew(sampleRecords(kRecords));
    return url;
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
    std::optional<BenchServer> server;
    try {
        server.emplace();
    } catch (const std::exception& e) {
        die(QString::fromStdString(e.what()));
    }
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
