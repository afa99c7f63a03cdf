// Importing the library CSV into a new library, as whole processes
// (codewriter-db create, then import), against the sqlite3 command importing
// the same CSV into one table with synchronous=FULL, measured in the same
// run. Growth is the 100,000-row time over ten times the 10,000-row time:
// 1.0 is linear.
#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "BenchTiming.h"

namespace {

constexpr int kRuns = 3;

// Varied models (some Chinese), the same few bauds and commands as real tables.
QByteArray csvOf(int rows) {
    static const char* const bauds[] = {"9600", "19200", "115200", "4800"};
    QByteArray text = "model,baud,parity,vga,video,power_on,power_off\n";
    for (int i = 0; i < rows; ++i) {
        const QString model = (i % 3 == 0 ? QStringLiteral("明基 MX%1") : QStringLiteral("Projector %1-A")).arg(i);
        text += model.toUtf8() + ',' + bauds[i % 4] + ',' + (i % 2 ? "奇" : "无") + ",2A56474131" +
                QByteArray::number(i % 100).rightJustified(2, '0') + ",0D,505752204F4E0D,505752204F46460D\n";
    }
    return text;
}

// Milliseconds the commands take one after the other; exits on a failure.
double timed(const std::vector<std::pair<QString, QStringList>>& commands, const QByteArray& input = {}) {
    const Clock::time_point start = Clock::now();
    for (const auto& [program, arguments] : commands) {
        QProcess p;
        p.start(program, arguments);
        if (!input.isEmpty()) {
            p.write(input);
            p.closeWriteChannel();
        }
        if (!p.waitForFinished(-1) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
            std::fprintf(stderr, "%s failed: %s\n", qPrintable(program), p.readAllStandardError().constData());
            std::exit(1);
        }
    }
    return ms(start);
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    const QString tool = QStringLiteral(CODEWRITER_DB_TOOL);
    double ours[2] = {}, sqlite[2] = {};
    const int sizes[] = {10000, 100000};
    for (int s = 0; s < 2; ++s) {
        const int rows = sizes[s];
        const QString csv = dir.filePath(QStringLiteral("codes-%1.csv").arg(rows));
        QFile out(csv);
        if (!out.open(QIODevice::WriteOnly) || out.write(csvOf(rows)) < 0) return 1;
        out.close();
        std::vector<double> oursRuns, sqliteRuns;
        for (int run = 0; run < kRuns; ++run) {
            const QString library = dir.filePath(QStringLiteral("data-%1-%2.mdb").arg(rows).arg(run));
            oursRuns.push_back(timed({{tool, {"create", library}}, {tool, {"import", library, csv}}}));
            const QString database = dir.filePath(QStringLiteral("peer-%1-%2.db").arg(rows).arg(run));
            const QByteArray script = "PRAGMA synchronous=FULL;\n"
                                      "CREATE TABLE data(model TEXT, baud TEXT, parity TEXT, vga TEXT, video TEXT,"
                                      " power_on TEXT, power_off TEXT);\n"
                                      ".import --csv --skip 1 " + csv.toUtf8() + " data\n";
            sqliteRuns.push_back(timed({{"sqlite3", {"-batch", database}}}, script));
            QFile::remove(library);
            QFile::remove(database);
        }
        ours[s] = median(oursRuns);
        sqlite[s] = median(sqliteRuns);
        std::printf("rows=%d ours_ms=%.0f sqlite_ms=%.0f ratio=%.2f\n", rows, ours[s], sqlite[s], ours[s] / sqlite[s]);
    }
    std::printf("rows=100000 ours_ms=%.0f sqlite_ms=%.0f ratio=%.2f growth=%.2f\n", ours[1], sqlite[1],
                ours[1] / sqlite[1], ours[1] / (10 * ours[0]));
    return 0;
}
