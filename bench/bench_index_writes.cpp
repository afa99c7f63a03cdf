// Add, update, delete and a 10,000-record import through CodeLibrary on a
// 10,000-record library made the way Access shapes it (an "ID" AutoNumber
// primary key and an index on the model, by the index oracle), against the
// same library without any index, in the same run; medians of each.
#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdio>
#include <vector>

#include "BenchTiming.h"
#include "SampleRecords.h"
#include "codedb/CodeLibrary.h"

namespace {

constexpr int kRecords = 10000;
// Timed repetitions of add, update and remove in each library; each figure is a median.
constexpr int kOps = 30;
// Each import run starts from a fresh copy of the library.
constexpr int kImports = 3;

codedb::ProjectorRecord record(const QString& model, const char* vga = "534F555243452031310D") {
    return sampleRecord(model, vga);
}

// Runs the index oracle to make a V2003 library of kRecords generated records at `path`, with the
// indexes `variant` names; it waits without limit, and any nonzero exit ends the benchmark with
// the oracle's error output.
void make(const QString& path, const char* variant) {
    QProcess p;
    p.start(QStringLiteral(CODEWRITER_INDEX_ORACLE_DIR "/run.sh"),
            {"make", path, "V2003", variant, "--generate", QString::number(kRecords)});
    if (!p.waitForFinished(-1) || p.exitCode() != 0) {
        std::fprintf(stderr, "the index oracle could not make the library: %s\n", p.readAllStandardError().constData());
        std::exit(1);
    }
}

struct Figures {
    double add = 0, update = 0, remove = 0, import = 0;
};

// Records are read once before any change, so removals pick original records; the added and
// renamed records stay in the library and are part of what the imports copy.
Figures measure(const QString& path, const QString& scratch) {
    codedb::CodeLibrary library(path);
    const std::vector<codedb::ProjectorRecord> current = library.allRecords();
    std::vector<double> add, update, remove, import;
    for (int i = 0; i < kOps; ++i) {
        auto t = Clock::now();
        const codedb::ProjectorRecord added = library.add(record(QStringLiteral("新型号 %1").arg(i)));
        add.push_back(ms(t));
        t = Clock::now();
        // A new model name, so the model index moves the entry too.
        library.update(added, record(QStringLiteral("改名 %1").arg(i), i % 2 ? "0A" : "534F555243452031310D0D0D0D"));
        update.push_back(ms(t));
        t = Clock::now();
        // Indexes 0, 97, up to 2813 are distinct and below kRecords, so each removal targets a
        // record still present.
        library.remove(current[size_t(i) * 97]);
        remove.push_back(ms(t));
    }
    std::vector<codedb::ProjectorRecord> batch;
    for (int i = 0; i < kRecords; ++i) batch.push_back(record(QStringLiteral("导入 %1").arg(i)));
    for (int run = 0; run < kImports; ++run) {
        // QFile::copy does not overwrite, so the previous copy is removed first; each run then
        // imports into the same starting library.
        QFile::remove(scratch);
        QFile::copy(path, scratch);
        codedb::CodeLibrary copy(scratch);
        const auto t = Clock::now();
        // The batch is built once, outside the timed span.
        copy.appendNew(batch);
        import.push_back(ms(t));
    }
    return {median(add), median(update), median(remove), median(import)};
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    const QString indexed = dir.filePath("indexed.mdb"), plain = dir.filePath("plain.mdb");
    make(indexed, "pk+modelidx");
    make(plain, "plain");
    // Each library gets its own scratch path for the import copies.
    const Figures withIndexes = measure(indexed, dir.filePath("indexed-import.mdb"));
    const Figures without = measure(plain, dir.filePath("plain-import.mdb"));
    const char* names[] = {"add", "update", "delete", "import"};
    const double a[] = {withIndexes.add, withIndexes.update, withIndexes.remove, withIndexes.import};
    const double b[] = {without.add, without.update, without.remove, without.import};
    for (int k = 0; k < 4; ++k) std::printf("%s indexed_ms=%.2f unindexed_ms=%.2f\n", names[k], a[k], b[k]);
    // A ratio above 1 means the indexed library is slower; for example, 3.0 ms against 2.0 ms
    // gives 1.50.
    std::printf("records=%d add_ratio=%.2f update_ratio=%.2f delete_ratio=%.2f import_ratio=%.2f\n", kRecords, a[0] / b[0],
                a[1] / b[1], a[2] / b[2], a[3] / b[3]);
    return 0;
}
