// Add, update and delete on a 10,000-record code library through
// CodeLibrary, each durable when it returns, against the same operations on
// SQLite (seven text columns, one transaction per change, synchronous=FULL)
// measured in the same run.
#include <QCoreApplication>
#include <QFileInfo>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <sqlite3.h>
#include <string>
#include <vector>

#include "BenchTiming.h"
#include "SampleRecords.h"
#include "codedb/CodeLibrary.h"
#include "codedb/jet/JetFormat.h"

namespace {

constexpr int kRecords = 10000;
// Forty of each operation; the deletes take current[i * 97], whose highest index is 39 * 97 =
// 3783, well inside the 10,000 records.
constexpr int kOps = 40;

// Builds a record with a numbered model; callers pass a shorter or longer vga code to make an
// update shrink or grow the row.
codedb::ProjectorRecord record(int i, const char* vga = "534F555243452031310D") {
    return sampleRecord(QStringLiteral("型号 %1").arg(i), vga);
}

void check(int rc, sqlite3* db, const char* what) {
    // sqlite3_step reports success as SQLITE_DONE or SQLITE_ROW, so those pass too; any other code
    // prints SQLite's message and exits.
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
        std::fprintf(stderr, "sqlite %s: %s\n", what, sqlite3_errmsg(db));
        std::exit(1);
    }
}

void exec(sqlite3* db, const char* sql) { check(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), db, sql); }

// One statement in its own transaction, the way a single change is made.
void change(sqlite3* db, sqlite3_stmt* st) {
    // Explicit BEGIN and COMMIT make each change one transaction, which synchronous=FULL flushes
    // to disk before COMMIT returns.
    exec(db, "BEGIN");
    check(sqlite3_step(st), db, "step");
    // Reset lets the prepared statement be stepped again; its bindings stay until they are
    // rebound.
    sqlite3_reset(st);
    exec(db, "COMMIT");
}

// Binds the record's first seven fields to parameters first to first + 6, so the UPDATE's rowid
// goes at parameter 8; fields() must hold at least seven entries.
void bind(sqlite3_stmt* st, int first, const codedb::ProjectorRecord& r) {
    const QStringList f = r.fields();
    for (int k = 0; k < 7; ++k) {
        const QByteArray u = f[k].toUtf8();
        // SQLITE_TRANSIENT makes SQLite copy the text, since the byte array is destroyed at the
        // end of each iteration.
        sqlite3_bind_text(st, first + k, u.constData(), int(u.size()), SQLITE_TRANSIENT);
    }
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    const QString path = dir.filePath("data.mdb");
    std::vector<codedb::ProjectorRecord> records;
    for (int i = 0; i < kRecords; ++i) records.push_back(record(i));
    codedb::CodeLibrary::create(path, jet::Version::Jet4, records);
    // This one open library serves every timed add, update and delete.
    codedb::CodeLibrary library(path);

    sqlite3* db = nullptr;
    const std::string sqlitePath = dir.filePath("data.sqlite").toStdString();
    check(sqlite3_open(sqlitePath.c_str(), &db), db, "open");
    exec(db, "PRAGMA synchronous=FULL");
    exec(db, "CREATE TABLE data(model TEXT, baud TEXT, parity TEXT, vga TEXT, video TEXT, power_on TEXT, power_off TEXT)");
    {
        sqlite3_stmt* ins = nullptr;
        sqlite3_prepare_v2(db, "INSERT INTO data VALUES(?,?,?,?,?,?,?)", -1, &ins, nullptr);
        // The initial fill is one transaction and untimed, so setup stays quick; its rows get
        // rowids 1 to 10,000 in insertion order.
        exec(db, "BEGIN");
        for (const auto& r : records) {
            bind(ins, 1, r);
            check(sqlite3_step(ins), db, "fill");
            sqlite3_reset(ins);
        }
        exec(db, "COMMIT");
        sqlite3_finalize(ins);
    }
    // The three statements are prepared once, outside the timed sections.
    sqlite3_stmt* ins = nullptr;
    sqlite3_stmt* upd = nullptr;
    sqlite3_stmt* del = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO data VALUES(?,?,?,?,?,?,?)", -1, &ins, nullptr);
    sqlite3_prepare_v2(db,
                       "UPDATE data SET model=?,baud=?,parity=?,vga=?,video=?,power_on=?,power_off=? WHERE rowid=?",
                       -1, &upd, nullptr);
    sqlite3_prepare_v2(db, "DELETE FROM data WHERE rowid=?", -1, &del, nullptr);

    std::vector<double> ourAdd, ourUpdate, ourDelete, sqlAdd, sqlUpdate, sqlDelete;
    // A snapshot taken before any change, so the deletes only ever pick original records, never
    // the ones added in the loop.
    const std::vector<codedb::ProjectorRecord> current = library.allRecords();
    for (int i = 0; i < kOps; ++i) {
        auto t = Clock::now();
        // add returns the record as stored, which update then needs to find the row it changes.
        const codedb::ProjectorRecord added = library.add(record(kRecords + i));
        ourAdd.push_back(ms(t));

        t = Clock::now();
        // Alternate growing and shrinking the first command.
        library.update(added, record(kRecords + i, i % 2 ? "0A" : "534F555243452031310D0D0D0D"));
        ourUpdate.push_back(ms(t));

        t = Clock::now();
        library.remove(current[size_t(i) * 97]);
        ourDelete.push_back(ms(t));

        t = Clock::now();
        bind(ins, 1, record(kRecords + i));
        change(db, ins);
        sqlAdd.push_back(ms(t));
        // The rowid of the row just inserted identifies it for the UPDATE that follows.
        const sqlite3_int64 rowid = sqlite3_last_insert_rowid(db);

        t = Clock::now();
        bind(upd, 1, record(kRecords + i, i % 2 ? "0A" : "534F555243452031310D0D0D0D"));
        sqlite3_bind_int64(upd, 8, rowid);
        change(db, upd);
        sqlUpdate.push_back(ms(t));

        t = Clock::now();
        // Rowid i * 97 + 1 is the fill row for records[i * 97], matching the index of the record
        // removed on the Jet side.
        sqlite3_bind_int64(del, 1, i * 97 + 1);
        change(db, del);
        sqlDelete.push_back(ms(t));
    }
    sqlite3_finalize(ins);
    sqlite3_finalize(upd);
    sqlite3_finalize(del);
    sqlite3_close(db);

    // Each iteration adds one record and removes one, so the count must come back to kRecords; any
    // other count means a change was lost or doubled.
    const size_t left = library.allRecords().size();
    if (left != size_t(kRecords)) {
        std::fprintf(stderr, "expected %d records after the run, found %zu\n", kRecords, left);
        return 1;
    }
    std::printf("records=%d ops=%d file_kib=%lld\n", kRecords, kOps, (long long)QFileInfo(path).size() / 1024);
    std::printf("ours_add_ms=%.2f ours_update_ms=%.2f ours_delete_ms=%.2f\n", median(ourAdd), median(ourUpdate),
                median(ourDelete));
    std::printf("sqlite_add_ms=%.2f sqlite_update_ms=%.2f sqlite_delete_ms=%.2f\n", median(sqlAdd),
                median(sqlUpdate), median(sqlDelete));
    // Ratios above 1 mean the CodeLibrary operation is slower than the same SQLite transaction.
    std::printf("add_ratio=%.3f update_ratio=%.3f delete_ratio=%.3f\n", median(ourAdd) / median(sqlAdd),
                median(ourUpdate) / median(sqlUpdate), median(ourDelete) / median(sqlDelete));
    return 0;
}
