// Start-up time: a fresh CodeWriter process on a 10,000- and a 100,000-record
// data.mdb until its main window's first paint has returned, against a bare
// Qt Widgets program (same fonts, one empty dialog of the same size) in the
// same run. Runs alternate, each figure is a median; offscreen platform,
// page cache warm (one unmeasured run of each first), system serial ports
// left out (the emulator-free machine has only its console).
#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "BenchTiming.h"
#include "SampleRecords.h"
#include "codedb/CodeLibrary.h"
#include "codedb/jet/JetFormat.h"

extern char** environ;

namespace {

constexpr int kRuns = 11;

// Milliseconds from spawning `program` in `folder` until it prints its first
// line (after its first paint); then waits for it to end.
double timeToFirstPaint(const std::string& program, const std::string& folder, const std::vector<std::string>& args) {
    int out[2];
    if (pipe(out) != 0) {
        std::perror("pipe");
        std::exit(1);
    }
    std::vector<std::string> argv{program};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> cargs;
    for (std::string& a : argv) cargs.push_back(a.data());
    cargs.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", 01 /*O_WRONLY*/, 0);
    const std::string oldDir = QDir::currentPath().toStdString();
    if (chdir(folder.c_str()) != 0) {
        std::perror("chdir");
        std::exit(1);
    }
    const auto start = std::chrono::steady_clock::now();
    pid_t pid;
    const int spawned = posix_spawn(&pid, cargs[0], &actions, nullptr, cargs.data(), environ);
    if (chdir(oldDir.c_str()) != 0) std::perror("chdir back");
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    if (spawned != 0) {
        std::fprintf(stderr, "cannot start %s\n", program.c_str());
        std::exit(1);
    }
    std::string line;
    char c;
    while (read(out[0], &c, 1) == 1 && c != '\n') line += c;
    const double elapsedMs = ms(start);
    close(out[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (line != "first_paint" || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "%s did not reach its first paint (said \"%s\")\n", program.c_str(), line.c_str());
        std::exit(1);
    }
    return elapsedMs;
}

}  // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    setenv("CODEWRITER_SYSTEM_PORTS", "0", 1);
    unsetenv("CODEWRITER_EXTRA_PORTS");
    std::printf("start-up until the first paint has returned; offscreen, page cache warm, %d alternating runs, medians\n",
                kRuns);
    for (int records : {10000, 100000}) {
        QTemporaryDir folder;
        codedb::CodeLibrary::create(folder.filePath("data.mdb"), jet::Version::Jet4, sampleRecords(records));
        const std::string where = folder.path().toStdString();
        timeToFirstPaint(CODEWRITER_APP, where, {"--exit-after-first-paint"});
        timeToFirstPaint(BARE_QT_DIALOG, where, {});
        std::vector<double> ours, bare;
        for (int run = 0; run < kRuns; ++run) {
            ours.push_back(timeToFirstPaint(CODEWRITER_APP, where, {"--exit-after-first-paint"}));
            bare.push_back(timeToFirstPaint(BARE_QT_DIALOG, where, {}));
        }
        const double oursMs = median(ours), bareMs = median(bare);
        char buffer[200];
        std::snprintf(buffer, sizeof buffer, "records=%d ours_ms=%.1f bare_qt_ms=%.1f ratio=%.2f", records, oursMs, bareMs,
                      oursMs / bareMs);
        std::printf("%s\n", buffer);
    }
    std::fflush(stdout);
    return 0;
}
