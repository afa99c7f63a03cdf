// Adds COUNT records named TAG-0 .. TAG-(COUNT-1) to a code library, one
// CodeLibrary::add each, as fast as it can: one side of the concurrency test.
// With --count-refused, a model already stored is counted rather than fatal,
// and the number of records this process added is printed.
//
//   codedb_add_loop FILE TAG COUNT [--count-refused]
#include <QString>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "codedb/CodeLibrary.h"

int main(int argc, char** argv) {
    if (argc != 4 && !(argc == 5 && std::strcmp(argv[4], "--count-refused") == 0)) {
        std::fprintf(stderr, "usage: codedb_add_loop FILE TAG COUNT [--count-refused]\n");
        return 2;
    }
    const QString tag = QString::fromUtf8(argv[2]);
    const int count = std::atoi(argv[3]);
    const bool countRefused = argc == 5;
    int added = 0;
    try {
        codedb::CodeLibrary library(QString::fromUtf8(argv[1]));
        for (int i = 0; i < count; ++i) {
            codedb::ProjectorRecord r;
            r.model = QStringLiteral("%1-%2 投影机").arg(tag).arg(i);
            r.baud = QStringLiteral("9600");
            r.parity = QStringLiteral("无");
            r.vga = QStringLiteral("0A%1").arg(i % 256, 2, 16, QChar('0')).toUpper();
            r.video = QString(i % 7 == 0 ? 600 : 8, QChar('B'));  // now and then a memo in an LVAL row
            r.powerOn = QStringLiteral("0D0A");
            r.powerOff = QStringLiteral("0D0B");
            try {
                library.add(r);
                ++added;
            } catch (const codedb::DuplicateModelError&) {
                if (!countRefused) throw;
            }
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    if (countRefused) std::printf("%d\n", added);
    return 0;
}
