// Applies an add, an update and a remove through the code library to each
// input, written to a scratch file. Each change must be refused with the
// file byte for byte as it was, or done with the records reading back as
// before plus exactly that change. Anything else aborts, so libFuzzer keeps
// the input. Inputs that do not open as a library are the reader fuzzer's.
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "codedb/CodeLibrary.h"

namespace {

using codedb::CodeLibrary;
using codedb::CodeLibraryError;
using codedb::ProjectorRecord;

std::string scratchPath() {
    // tmpfs keeps the durable writes (fsync, rename) cheap.
    std::string dir = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : (getenv("TMPDIR") ? getenv("TMPDIR") : "/tmp");
    dir += "/jet-writer-fuzz-XXXXXX";
    if (!mkdtemp(dir.data())) {
        std::perror("mkdtemp");
        std::abort();
    }
    return dir + "/data.mdb";
}

const std::string& path() {
    static const std::string p = scratchPath();
    return p;
}

void writeFile(const uint8_t* data, size_t size) {
    std::ofstream out(path(), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
    if (!out.flush()) std::abort();
}

std::string readFile() {
    std::ifstream in(path(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// How often each step got as far as the engine, printed at exit: a run that
// only ever refuses would be fuzzing nothing.
struct Tally {
    unsigned long inputs = 0, libraries = 0, done[3] = {}, refused[3] = {};
    ~Tally() {
        std::fprintf(stderr, "writer tally: %lu inputs, %lu libraries; add %lu/%lu, update %lu/%lu, remove %lu/%lu (done/refused)\n",
                     inputs, libraries, done[0], refused[0], done[1], refused[1], done[2], refused[2]);
    }
} tally;

[[noreturn]] void finding(const char* step, const char* what) {
    std::fprintf(stderr, "FINDING (%s): %s\n", step, what);
    std::abort();
}

// A record's content as one comparable string (lengths keep fields apart).
std::string key(const ProjectorRecord& r) {
    std::string k;
    for (const QString& f : r.fields()) {
        const QByteArray u = f.toUtf8();
        k += std::to_string(u.size()) + ':' + u.toStdString();
    }
    return k;
}

std::vector<std::string> contents(const std::vector<ProjectorRecord>& records) {
    std::vector<std::string> out;
    for (const ProjectorRecord& r : records) out.push_back(key(r));
    std::sort(out.begin(), out.end());
    return out;
}

// Aborts unless the two record lists hold the same contents, printing the
// difference so a finding says which records went wrong.
void requireSame(const char* step, const std::vector<ProjectorRecord>& after,
                 const std::vector<ProjectorRecord>& expected) {
    const std::vector<std::string> a = contents(after), e = contents(expected);
    if (a == e) return;
    std::vector<std::string> extra, missing;
    std::set_difference(a.begin(), a.end(), e.begin(), e.end(), std::back_inserter(extra));
    std::set_difference(e.begin(), e.end(), a.begin(), a.end(), std::back_inserter(missing));
    for (const std::string& k : extra) std::fprintf(stderr, "  unexpected: %.200s\n", k.c_str());
    for (const std::string& k : missing) std::fprintf(stderr, "  missing:    %.200s\n", k.c_str());
    finding(step, "records other than the changed one differ");
}

std::vector<ProjectorRecord> readRecords(const char* step) {
    try {
        return CodeLibrary(QString::fromStdString(path())).allRecords();
    } catch (const CodeLibraryError& e) {
        std::fprintf(stderr, "%s\n", e.what());
        finding(step, "the library no longer reads after a change");
    }
}

// Small splitmix-style generator seeded from the input, so every input
// picks its own targets and values, reproducibly.
struct Picker {
    uint64_t state;
    uint64_t next() {
        uint64_t z = (state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
};

QString hex(Picker& pick) {
    // Mostly short commands; sometimes long enough for a memo outside the row.
    static const size_t lengths[] = {2, 8, 24, 120, 508, 2000};
    const size_t n = lengths[pick.next() % std::size(lengths)];
    QString s;
    for (size_t i = 0; i < n; ++i) s += QChar(u"0123456789ABCDEF"[pick.next() % 16]);
    return s;
}

ProjectorRecord newRecord(Picker& pick, const char* tag) {
    static const char* const models[] = {"FZ-", "投影机-", "", "Model X "};
    ProjectorRecord r;
    r.model = QString::fromUtf8(models[pick.next() % std::size(models)]) + QString::fromLatin1(tag) +
              QString::number(pick.next() % 1000);
    r.baud = QStringLiteral("9600");
    r.parity = pick.next() % 2 ? QStringLiteral("无") : QStringLiteral("偶");
    r.vga = hex(pick);
    r.video = hex(pick);
    r.powerOn = hex(pick);
    r.powerOff = hex(pick);
    return r;
}

// Whether `id` holds a record with the content of `r` after the change.
bool storedAt(const std::vector<ProjectorRecord>& records, const ProjectorRecord& r) {
    return std::any_of(records.begin(), records.end(),
                       [&](const ProjectorRecord& x) { return x.id == r.id && x.sameContent(r); });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ++tally.inputs;
    writeFile(data, size);
    std::vector<ProjectorRecord> before;
    try {
        before = CodeLibrary(QString::fromStdString(path())).allRecords();
    } catch (const CodeLibraryError&) {
        return 0;
    }
    ++tally.libraries;
    uint64_t h = 1469598103934665603ull;
    for (size_t i = 0; i < size; ++i) h = (h ^ data[i]) * 1099511628211ull;
    Picker pick{h};
    CodeLibrary lib(QString::fromStdString(path()));

    // Add.
    {
        const std::string bytes = readFile();
        const ProjectorRecord r = newRecord(pick, "A");
        try {
            const ProjectorRecord stored = lib.add(r);
            const std::vector<ProjectorRecord> after = readRecords("add");
            std::vector<ProjectorRecord> expected = before;
            expected.push_back(r);
            requireSame("add", after, expected);
            if (!storedAt(after, stored)) finding("add", "the added record is not where add said");
            // An insert moves nothing: every earlier record keeps its place.
            for (const ProjectorRecord& b : before)
                if (!storedAt(after, b)) finding("add", "an earlier record moved");
            before = after;
            ++tally.done[0];
        } catch (const CodeLibraryError&) {
            ++tally.refused[0];
            if (readFile() != bytes) finding("add", "refused but the file changed");
        }
    }
    if (before.empty()) return 0;

    // Update.
    {
        const std::string bytes = readFile();
        const ProjectorRecord current = before[pick.next() % before.size()];
        const ProjectorRecord replacement = newRecord(pick, "U");
        try {
            const ProjectorRecord stored = lib.update(current, replacement);
            const std::vector<ProjectorRecord> after = readRecords("update");
            std::vector<ProjectorRecord> expected = before;
            const auto gone = std::find_if(expected.begin(), expected.end(),
                                           [&](const ProjectorRecord& x) { return x.id == current.id; });
            *gone = replacement;
            requireSame("update", after, expected);
            if (!storedAt(after, stored)) finding("update", "the updated record is not where update said");
            before = after;
            ++tally.done[1];
        } catch (const CodeLibraryError&) {
            ++tally.refused[1];
            if (readFile() != bytes) finding("update", "refused but the file changed");
        }
    }
    if (before.empty()) return 0;

    // Remove.
    {
        const std::string bytes = readFile();
        const ProjectorRecord current = before[pick.next() % before.size()];
        try {
            lib.remove(current);
            const std::vector<ProjectorRecord> after = readRecords("remove");
            std::vector<ProjectorRecord> expected = before;
            expected.erase(std::find_if(expected.begin(), expected.end(),
                                        [&](const ProjectorRecord& x) { return x.id == current.id; }));
            requireSame("remove", after, expected);
            ++tally.done[2];
        } catch (const CodeLibraryError&) {
            ++tally.refused[2];
            if (readFile() != bytes) finding("remove", "refused but the file changed");
        }
    }
    return 0;
}
