// Reads record MODEL, waits until START (milliseconds since the epoch), then
// changes its VGA command: one side of the test of two programs changing one
// record at once. Prints "saved" or "stale".
//
//   codedb_edit_record LOCATION MODEL VGA START
#include <QDateTime>
#include <QString>
#include <QThread>
#include <cstdio>
#include <cstdlib>

#include "codedb/CodeLibrary.h"

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: codedb_edit_record LOCATION MODEL VGA START\n");
        return 2;
    }
    try {
        codedb::CodeLibrary library(QString::fromUtf8(argv[1]));
        const auto found = library.findByModel(QString::fromUtf8(argv[2]));
        if (found.size() != 1) throw std::runtime_error("no single record of that model");
        codedb::ProjectorRecord changed = found.front();
        changed.vga = QString::fromUtf8(argv[3]);
        const qint64 wait = std::atoll(argv[4]) - QDateTime::currentMSecsSinceEpoch();
        if (wait > 0) QThread::msleep(ulong(wait));
        try {
            library.update(found.front(), changed);
            std::printf("saved\n");
        } catch (const codedb::StaleRecordError&) {
            std::printf("stale\n");
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
