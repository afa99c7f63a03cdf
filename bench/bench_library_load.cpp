// Loading a 10,000-record code library through CodeLibrary, against
// mdb-export of the same table, measured in the same run. Also the peak
// memory of a load, in a fresh process.
#include <QCoreApplication>
#include <QFileInfo>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "BenchTiming.h"
#include "SampleRecords.h"
#include "codedb/CodeLibrary.h"
#include "codedb/jet/JetFormat.h"

// Declared here so posix_spawnp can hand the child process this process's environment.
extern char** environ;

namespace {

// Every load is checked against this count: the timed loop returns 1 on a mismatch, and so do the
// --load and --repeat child modes.
constexpr int kRecords = 10000;
// Each run times one CodeLibrary load and one mdb-export, so both figures are medians of this many
// samples taken side by side.
constexpr int kRuns = 15;

// Runs a program with stdout to /dev/null; returns wall ms and peak RSS in KiB.
std::pair<double, long> runChild(const std::vector<std::string>& argv) {
    // posix_spawnp takes non-const char pointers, so these point into the caller's strings, which
    // stay alive for the whole call; the list must end with a null pointer.
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Only stdout is sent to /dev/null, so the export's output costs no terminal time; stderr
    // still shows its errors.
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    // The clock starts before the spawn, so the figure includes the child's process start-up as
    // well as its work.
    const auto start = std::chrono::steady_clock::now();
    pid_t pid;
    if (posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ) != 0) {
        std::fprintf(stderr, "cannot start %s\n", args[0]);
        std::exit(1);
    }
    int status = 0;
    struct rusage usage {};
    // wait4 reaps the child and fills in its resource usage; on Linux ru_maxrss is in KiB.
    wait4(pid, &status, 0, &usage);
    const double elapsedMs = ms(start);
    posix_spawn_file_actions_destroy(&actions);
    // A child killed by a signal or exiting non-zero ends the whole benchmark rather than giving a
    // misleading time.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "%s failed\n", args[0]);
        std::exit(1);
    }
    return {elapsedMs, usage.ru_maxrss};
}

// This process's own peak resident size (a spawned child's rusage would
// include the spawning process's pages).
long peakRssKib() {
    // VmHWM is the process's resident-memory high-water mark; -1 comes back if the file cannot be
    // read or has no such line.
    FILE* f = std::fopen("/proc/self/status", "r");
    char line[256];
    long kb = -1;
    while (f && std::fgets(line, sizeof line, f))
        if (std::sscanf(line, "VmHWM: %ld kB", &kb) == 1) break;
    if (f) std::fclose(f);
    return kb;
}

// Output of a child run, first line as a number.
long childNumber(const std::vector<std::string>& argv) {
    std::string cmd;
    // Each argument is single-quoted for the shell that popen runs, so a path with spaces stays
    // one word.
    for (const std::string& a : argv) cmd += "'" + a + "' ";
    FILE* p = popen(cmd.c_str(), "r");
    long v = -1;
    // -1 means the child could not be started or its first output was not a number.
    if (!p || std::fscanf(p, "%ld", &v) != 1) v = -1;
    if (p) pclose(p);
    return v;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // Child mode: it loads the file once and prints its own peak RSS for childNumber; the exit
    // status reports whether the record count matched.
    if (argc == 3 && std::string(argv[1]) == "--load") {
        codedb::CodeLibrary library(QString::fromLocal8Bit(argv[2]));
        const bool ok = library.allRecords().size() == kRecords;
        std::printf("%ld\n", peakRssKib());
        return ok ? 0 : 1;
    }
    if (argc == 4 && std::string(argv[1]) == "--repeat") {
        // For profilers: the load alone, many times.
        for (int i = 0; i < std::atoi(argv[3]); ++i)
            if (codedb::CodeLibrary(QString::fromLocal8Bit(argv[2])).allRecords().size() != kRecords) return 1;
        return 0;
    }
    // Baseline child: the same program with the Qt application but no load, so load_increment_kib
    // is the load's own memory.
    if (argc == 2 && std::string(argv[1]) == "--idle") {
        std::printf("%ld\n", peakRssKib());
        return 0;
    }

    // The temporary directory, and the library file in it, are removed when main returns.
    QTemporaryDir dir;
    const QString path = dir.filePath("data.mdb");
    codedb::CodeLibrary::create(path, jet::Version::Jet4, sampleRecords(kRecords));

    std::vector<double> ours, theirs;
    for (int i = 0; i < kRuns; ++i) {
        const auto start = std::chrono::steady_clock::now();
        codedb::CodeLibrary library(path);
        const auto records = library.allRecords();
        ours.push_back(ms(start));
        // The count is checked after the time is taken, so the check is not measured.
        if (records.size() != kRecords) return 1;
        theirs.push_back(runChild({"mdb-export", path.toStdString(), "DATA"}).first);
    }
    const std::string self = QCoreApplication::applicationFilePath().toStdString();
    // Both memory figures come from fresh processes, since this process's high-water mark already
    // includes all the timed loads.
    const long idleKb = childNumber({self, "--idle"});
    const long loadKb = childNumber({self, "--load", path.toStdString()});

    // A ratio above 1 means the CodeLibrary load is slower than mdb-export.
    const double oursMs = median(ours), theirsMs = median(theirs);
    std::printf("records=%d file_kib=%lld runs=%d\n", kRecords,
                (long long)QFileInfo(path).size() / 1024, kRuns);
    std::printf("peak_rss_load_kib=%ld peak_rss_idle_kib=%ld load_increment_kib=%ld\n", loadKb, idleKb,
                loadKb - idleKb);
    std::printf("ours_ms=%.2f mdb_export_ms=%.2f ratio=%.3f\n", oursMs, theirsMs, oursMs / theirsMs);
    return 0;
}
