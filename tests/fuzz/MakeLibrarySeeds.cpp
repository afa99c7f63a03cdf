// Writes code libraries made by the program's own create, add, update and
// remove into a folder, as the writer fuzzer's starting corpus: both
// versions, empty, small, several data pages, memos outside the row, rows
// moved by growing updates, and slots left by removals.
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include <QFile>

#include "codedb/CodeLibrary.h"
#include "codedb/jet/JetFormat.h"

namespace {

using codedb::CodeLibrary;
using codedb::ProjectorRecord;

// Builds a record whose four command fields share one hex-digit string of commandLength
// characters, digit i being (i * 7 + model length) mod 16; for model "a" and length 2 that gives
// digits 1 and 8, so "18".
ProjectorRecord record(const QString& model, int commandLength) {
    ProjectorRecord r;
    r.model = model;
    r.baud = QStringLiteral("9600");
    r.parity = QStringLiteral("无");
    QString hex;
    for (int i = 0; i < commandLength; ++i) hex += QChar(u"0123456789ABCDEF"[(i * 7 + model.size()) % 16]);
    r.vga = r.video = r.powerOn = r.powerOff = hex;
    return r;
}

// Models are numbered from 0, so the n records get distinct names, all with the same command
// length.
std::vector<ProjectorRecord> records(int n, int commandLength) {
    std::vector<ProjectorRecord> out;
    for (int i = 0; i < n; ++i) out.push_back(record(QStringLiteral("投影机-%1").arg(i), commandLength));
    return out;
}

// One library to write: rows go to create, then after, if set, edits the reopened library; an
// empty after leaves the created file as it is.
struct Seed {
    const char* name;
    std::vector<ProjectorRecord> rows;
    std::function<void(CodeLibrary&)> after;  // changes made through the library
};

std::vector<Seed> seeds() {
    std::vector<Seed> out;
    out.push_back({"empty", {}, {}});
    out.push_back({"small", {record("EPSON-X1", 12), record("明基 MX", 8), record("a", 2)}, {}});
    out.push_back({"pages", records(150, 16), {}});
    out.push_back({"long-memos", records(6, 1200), {}});
    // Growing rows on a full page move them (header here, data elsewhere).
    out.push_back({"moved", records(40, 16), [](CodeLibrary& lib) {
                       std::vector<ProjectorRecord> all = lib.allRecords();
                       // Stepping by 5 over the 40 rows lengthens rows 0, 5, …, 35, eight in all;
                       // update gets the stored record to find and the longer one to write.
                       for (size_t i = 0; i < all.size(); i += 5) {
                           ProjectorRecord longer = all[i];
                           longer.vga = longer.video = QString(300, QChar('A'));
                           lib.update(all[i], longer);
                       }
                   }});
    out.push_back({"removed", records(30, 16), [](CodeLibrary& lib) {
                       std::vector<ProjectorRecord> all = lib.allRecords();
                       // Removes rows 0, 3, …, 27, ten of the 30, then adds one, so this seed
                       // reports 21 records.
                       for (size_t i = 0; i < all.size(); i += 3) lib.remove(all[i]);
                       lib.add(record("新增", 40));
                   }});
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT_FOLDER\n", argv[0]);
        return 2;
    }
    const QString dir = QString::fromLocal8Bit(argv[1]);
    try {
        // Six seeds in two versions give twelve files, named library-<seed>-jet3.mdb and
        // library-<seed>-jet4.mdb.
        for (const Seed& s : seeds()) {
            for (jet::Version v : {jet::Version::Jet3, jet::Version::Jet4}) {
                const QString path = dir + QStringLiteral("/library-%1-%2.mdb")
                                               .arg(QString::fromLatin1(s.name),
                                                    v == jet::Version::Jet3 ? QStringLiteral("jet3")
                                                                            : QStringLiteral("jet4"));
                // Deletes any file left at this path by an earlier run before create writes it.
                QFile::remove(path);
                CodeLibrary::create(path, v, s.rows);
                // The library is opened again from the file, so after edits what create stored,
                // and the printed count is what reads back once the edits are done.
                CodeLibrary lib(path);
                if (s.after) s.after(lib);
                std::printf("%s: %zu records\n", qPrintable(path), lib.allRecords().size());
            }
        }
    } catch (const std::exception& e) {
        // An exception from create, opening or an edit ends the run with exit code 1; files
        // written before it stay in the folder.
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
