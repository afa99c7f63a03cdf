// The team library on a PostgreSQL server over loopback against the Jet
// file, in the same run: listing, adding, updating and deleting on 10,000
// records; then 8 writers, each on its own connection, adding 1,000 records
// each at once, all of which must land.
//
// Uses the server in CODEWRITER_TEST_PG_URL (a superuser URL); without one it
// starts a throwaway server with scripts/test-postgres.sh and stops it after.
#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QUrl>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <optional>
#include <thread>
#include <vector>

#include "BenchServer.h"
#include "BenchTiming.h"
#include "SampleRecords.h"
#include "codedb/CodeLibrary.h"
#include "codedb/jet/JetFormat.h"

namespace {

constexpr int kRecords = 10000;
// The number of full listings timed; the last one is also the list the deletes pick from.
constexpr int kLoads = 7;
constexpr int kOps = 40;
// Eight writer threads add 1,000 records each, so 8,000 records must land in the writers'
// database.
constexpr int kWriters = 8;
constexpr int kPerWriter = 1000;

// Prints the reason and exits with status 1; used for setup failures and wrong record counts.
[[noreturn]] void die(const QString& why) {
    std::fprintf(stderr, "bench_team_library: %s\n", qPrintable(why));
    std::exit(1);
}

// One median per operation, in milliseconds; the report loop picks each field through a member
// pointer.
struct Figures {
    double listMs, addMs, updateMs, deleteMs;
};

// The same run on either store: the library holds kRecords records.
Figures measure(codedb::CodeLibrary& library) {
    std::vector<double> list, add, update, remove;
    std::vector<codedb::ProjectorRecord> current;
    for (int i = 0; i < kLoads; ++i) {
        const auto t = Clock::now();
        current = library.allRecords();
        list.push_back(ms(t));
    }
    // A store that does not hold exactly kRecords records stops the benchmark before any add or
    // delete.
    if (current.size() != size_t(kRecords)) die(QStringLiteral("expected %1 records, found %2").arg(kRecords).arg(current.size()));
    // Only entries from position kRecords on are used; they are added as new records, past the
    // kRecords the stores were filled with.
    const std::vector<codedb::ProjectorRecord> extra = sampleRecords(kRecords + kOps);
    for (int i = 0; i < kOps; ++i) {
        auto t = Clock::now();
        const codedb::ProjectorRecord added = library.add(extra[size_t(kRecords + i)]);
        add.push_back(ms(t));

        // The copy keeps the stored record unchanged for update to locate, while the changed one
        // gets a shorter or longer vga code.
        codedb::ProjectorRecord changed = added;
        changed.vga = i % 2 ? "0A" : "534F555243452031310D0D0D0D";  // growing and shrinking
        t = Clock::now();
        library.update(added, changed);
        update.push_back(ms(t));

        t = Clock::now();
        // Deletes take indexes 0, 97, up to 3783 of the last listing, a different record on each
        // iteration.
        library.remove(current[size_t(i) * 97]);
        remove.push_back(ms(t));
    }
    return {median(list), median(add), median(update), median(remove)};
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // Line buffering keeps this program's lines in order with the lines printed by the server
    // script.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);  // in order with the server script's lines
    // The optional lets the server be built inside the try, so a start-up failure ends in die
    // rather than an uncaught exception.
    std::optional<BenchServer> server;
    QString url, writersUrl;
    try {
        server.emplace();
        url = BenchServer::freshDatabase(QStringLiteral("codewriter_bench"));
        // A separate database, so the writers start from an empty library and their count can be
        // read back exactly.
        writersUrl = BenchServer::freshDatabase(QStringLiteral("codewriter_bench_writers"));
    } catch (const std::exception& e) {
        die(QString::fromStdString(e.what()));
    }
    const std::vector<codedb::ProjectorRecord> records = sampleRecords(kRecords);

    QTemporaryDir dir;
    const QString file = dir.filePath("data.mdb");
    codedb::CodeLibrary::create(file, jet::Version::Jet4, records);
    codedb::CodeLibrary jetLibrary(file);

    Figures jet{}, pg{};
    try {
        // The server library gets its schema, then the same records in bulk, so both stores start
        // with identical contents.
        codedb::CodeLibrary::createServerLibrary(url);
        codedb::CodeLibrary serverLibrary(url);
        serverLibrary.append(records);
        jet = measure(jetLibrary);
        pg = measure(serverLibrary);
    } catch (const codedb::CodeLibraryError& e) {
        die(e.message());
    }
    std::printf("records=%d loads=%d ops=%d (medians in ms)\n", kRecords, kLoads, kOps);
    const std::pair<const char*, double Figures::*> rows[] = {
        {"list", &Figures::listMs}, {"add", &Figures::addMs}, {"update", &Figures::updateMs}, {"delete", &Figures::deleteMs}};
    // A ratio above 1 means the server is slower than the Jet file for that operation.
    for (const auto& [name, field] : rows)
        std::printf("%-6s jet_ms=%8.2f server_ms=%8.2f ratio=%.3f\n", name, jet.*field, pg.*field, pg.*field / jet.*field);

    // Writers, each a thread with its own connection, adding distinct models.
    codedb::CodeLibrary::createServerLibrary(writersUrl);
    // Atomic because every writer thread increments it.
    std::atomic<int> refused{0};
    std::vector<std::thread> writers;
    const auto t = Clock::now();
    for (int w = 0; w < kWriters; ++w)
        writers.emplace_back([&, w] {
            try {
                // Each thread opens its own CodeLibrary, and so its own connection to the server.
                codedb::CodeLibrary library(writersUrl);
                for (codedb::ProjectorRecord r : sampleRecords(kPerWriter)) {
                    // Every writer adds the same sample set, so the W<n> prefix keeps models
                    // distinct across writers.
                    r.model = QStringLiteral("W%1 %2").arg(w).arg(r.model);
                    try {
                        library.add(r);
                    } catch (const codedb::CodeLibraryError& e) {
                        std::fprintf(stderr, "writer %d: %s\n", w, qPrintable(e.message()));
                        // A refused add counts as one record, and the writer carries on with the
                        // next.
                        ++refused;
                    }
                }
            } catch (const codedb::CodeLibraryError& e) {
                std::fprintf(stderr, "writer %d: %s\n", w, qPrintable(e.message()));
                // If the library cannot be opened at all, all of this writer's records count as
                // refused.
                refused += kPerWriter;
            }
        });
    for (std::thread& w : writers) w.join();
    const double writersMs = ms(t);
    // The count is read on a fresh connection after every thread has joined.
    const int added = int(codedb::CodeLibrary(writersUrl).recordCount());
    // Lost covers refused adds as well as any that were accepted but did not land.
    const int lost = kWriters * kPerWriter - added;
    std::printf("writers=%d each=%d total_ms=%.0f adds_per_s=%.0f refused=%d\n", kWriters, kPerWriter, writersMs,
                added / (writersMs / 1000.0), refused.load());
    std::printf("load_ratio=%.3f add_ratio=%.3f writers=%d added=%d lost=%d\n", pg.listMs / jet.listMs,
                pg.addMs / jet.addMs, kWriters, added, lost);
    // Exits 1 when any of the 8,000 records is missing.
    return lost == 0 ? 0 : 1;
}
