/*
 * Runs the independent readers and the engine and reduces their output to the header's canonical
 * sorted lines, so tests can compare them with ==. runCommand underlies every external call: it
 * spawns without a shell, feeds stdin and drains stdout and stderr together through poll, then
 * reaps the child. Both readers run through node and dump-rows.mjs, while engineRows reads the
 * same columns with jet::Database and formats them with canonicalLine. reportMissing, reached from
 * every require function, records each test-and-reason pair once and skips the test, or fails it
 * under CI.
 */
#include "Oracle.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <set>
#include <spawn.h>
#include <stdexcept>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "codedb/jet/Database.h"

extern char** environ;

namespace testsupport {
namespace {

// O_CLOEXEC keeps these ends out of the spawned child; the dup2 onto 0, 1 and 2 still hands it
// working copies, since dup2 clears close-on-exec on the new descriptor. closeEnd may run twice,
// so early closes and the destructor do not clash.
struct Pipe {
    int fd[2] = {-1, -1};
    Pipe() {
        if (::pipe2(fd, O_CLOEXEC) != 0) throw std::runtime_error(std::string("pipe: ") + std::strerror(errno));
    }
    ~Pipe() {
        closeEnd(0);
        closeEnd(1);
    }
    void closeEnd(int i) {
        if (fd[i] >= 0) ::close(fd[i]);
        fd[i] = -1;
    }
};

// The name is everything before the first '='; an entry without one counts as a name in full.
std::string envName(const std::string& entry) { return entry.substr(0, entry.find('=')); }

// Inherited entries whose name appears in extra are dropped and extra is appended, so an extra
// LANG=C replaces the inherited LANG instead of sitting beside it.
std::vector<std::string> mergedEnvironment(const std::vector<std::string>& extra) {
    std::vector<std::string> env;
    for (char** e = environ; e && *e; ++e) {
        const std::string entry(*e);
        const bool overridden = std::any_of(extra.begin(), extra.end(),
                                            [&](const std::string& x) { return envName(x) == envName(entry); });
        if (!overridden) env.push_back(entry);
    }
    env.insert(env.end(), extra.begin(), extra.end());
    return env;
}

// The pointers point into strings, which must stay alive and unchanged until the spawn; the
// trailing nullptr ends the argv and envp arrays.
std::vector<char*> cStrings(std::vector<std::string>& strings) {
    std::vector<char*> out;
    for (std::string& s : strings) out.push_back(s.data());
    out.push_back(nullptr);
    return out;
}

bool isFile(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string dumpScript() { return sourceDir() + "/tests/oracle/dump-rows.mjs"; }

// Throws with the script's stderr on any nonzero exit, so callers only ever see output from a
// successful run.
std::vector<std::string> runDump(std::vector<std::string> args) {
    args.insert(args.begin(), {"node", dumpScript()});
    const CommandResult r = runCommand(args);
    if (r.exitCode != 0)
        throw std::runtime_error("dump-rows.mjs exited with " + std::to_string(r.exitCode) + ": " + r.err);
    return splitLines(r.out);
}

}  // namespace

const char* oracleName(Oracle which) { return which == Oracle::Mdbtools ? "mdbtools" : "mdb-reader"; }

std::string sourceDir() { return CODEWRITER_SOURCE_DIR; }

CommandResult runCommand(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnv,
                         const std::string& input) {
    if (argv.empty()) throw std::invalid_argument("runCommand: empty argv");
    Pipe in, out, err;

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in.fd[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out.fd[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err.fd[1], 2);

    // We ignore SIGPIPE below; the child must get the usual behaviour back.
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t defaults, empty;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    sigemptyset(&empty);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setsigmask(&attr, &empty);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

    std::vector<std::string> args = argv;
    std::vector<std::string> env = mergedEnvironment(extraEnv);
    std::vector<char*> cArgs = cStrings(args), cEnv = cStrings(env);
    pid_t pid = -1;
    const int spawnError = posix_spawnp(&pid, args[0].c_str(), &actions, &attr, cArgs.data(), cEnv.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    // posix_spawnp searches PATH for args[0]; a failure to start is reported as exit code 127 with
    // the reason in err.
    if (spawnError != 0) return {127, "", argv[0] + ": " + std::strerror(spawnError)};

    // The parent must close the child's ends: while it still holds a write end of out or err, read
    // never sees end of file and the loop below never finishes.
    in.closeEnd(0);
    out.closeEnd(1);
    err.closeEnd(1);
    // A child that exits without reading its input must not kill the test.
    std::signal(SIGPIPE, SIG_IGN);

    CommandResult result;
    size_t written = 0;
    // With no input the child sees end of file on stdin at once.
    if (input.empty()) in.closeEnd(1);
    else ::fcntl(in.fd[1], F_SETFL, O_NONBLOCK);  // a full pipe must not stall the reads below
    // Runs until both output pipes reach end of file; stdin is polled for writing only while input
    // remains.
    while (out.fd[0] >= 0 || err.fd[0] >= 0) {
        pollfd fds[3];
        int n = 0;
        if (out.fd[0] >= 0) fds[n++] = {out.fd[0], POLLIN, 0};
        if (err.fd[0] >= 0) fds[n++] = {err.fd[0], POLLIN, 0};
        if (in.fd[1] >= 0) fds[n++] = {in.fd[1], POLLOUT, 0};
        // poll waits with no timeout; an interrupted wait is retried, and any other error ends the
        // loop, with the child still reaped below.
        if (::poll(fds, nfds_t(n), -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        for (int i = 0; i < n; ++i) {
            if (!fds[i].revents) continue;
            if (fds[i].fd == in.fd[1]) {
                // Writes what the non-blocking pipe takes; a real error, such as the child having
                // closed its stdin, counts the rest as written, so the end is closed and no longer
                // polled.
                const ssize_t w = ::write(in.fd[1], input.data() + written, input.size() - written);
                if (w > 0) written += size_t(w);
                if (w < 0 && errno != EINTR && errno != EAGAIN) written = input.size();
                if (written == input.size()) in.closeEnd(1);
                continue;
            }
            char buf[65536];
            // A hang-up also wakes poll, and the read then returns 0, which closes that pipe end.
            const ssize_t r = ::read(fds[i].fd, buf, sizeof buf);
            if (r < 0 && errno == EINTR) continue;
            Pipe& p = fds[i].fd == out.fd[0] ? out : err;
            if (r <= 0) {
                p.closeEnd(0);
                continue;
            }
            (&p == &out ? result.out : result.err).append(buf, size_t(r));
        }
    }
    // Closes stdin in case the outputs ended before all input was written.
    in.closeEnd(1);

    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // A child killed by signal 9 thus reports 137; a status that is neither exited nor signalled
    // leaves -1.
    if (WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
    else if (WIFSIGNALED(status)) result.exitCode = 128 + WTERMSIG(status);
    return result;
}

// An empty PATH entry means the current directory, and start <= size lets a trailing colon yield
// one: for PATH=/bin: the loop checks /bin, then ., then stops at start 6.
bool onPath(const std::string& program) {
    const char* path = std::getenv("PATH");
    if (!path) return false;
    std::string dirs(path);
    size_t start = 0;
    while (start <= dirs.size()) {
        const size_t end = std::min(dirs.find(':', start), dirs.size());
        const std::string dir = end > start ? dirs.substr(start, end - start) : ".";
        const std::string candidate = dir + "/" + program;
        if (isFile(candidate) && ::access(candidate.c_str(), X_OK) == 0) return true;
        start = end + 1;
    }
    return false;
}

bool mdbtoolsAvailable() { return onPath("mdb-json") && onPath("mdb-tables") && onPath("mdb-export"); }

// Only the package's package.json is looked for; whether node can load the module is not tried.
bool mdbReaderAvailable() {
    return onPath("node") && isFile(sourceDir() + "/tests/oracle/node_modules/mdb-reader/package.json");
}

bool oracleAvailable(Oracle which) { return which == Oracle::Mdbtools ? mdbtoolsAvailable() : mdbReaderAvailable(); }

// Only the exact values true and 1 count; CI=yes or CI=TRUE do not.
bool underCi() {
    const char* ci = std::getenv("CI");
    return ci && (std::strcmp(ci, "true") == 0 || std::strcmp(ci, "1") == 0);
}

// The key joins the running test's suite and name with the reason, so a reason is reported once
// per test but again in the next test. GTEST_SKIP returns only from this function, so the calling
// test goes on with its other checks; ADD_FAILURE is likewise non-fatal.
void reportMissing(const std::string& reason) {
    static std::mutex lock;
    static std::set<std::string> reported;  // test name + reason
    const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
    const std::string key = (test ? std::string(test->test_suite_name()) + "." + test->name() : "") + "\n" + reason;
    {
        const std::lock_guard<std::mutex> hold(lock);
        if (!reported.insert(key).second) return;
    }
    if (underCi()) ADD_FAILURE() << reason << " (CI=true: every oracle and fixture must be present)";
    else GTEST_SKIP() << reason;
}

// For mdb-reader, a missing node and a missing module are told apart, so the reason points at what
// to install.
bool requireOracle(Oracle which) {
    if (oracleAvailable(which)) return true;
    if (which == Oracle::Mdbtools)
        reportMissing("mdbtools (mdb-json, mdb-tables, mdb-export) is not installed; run scripts/setup.sh");
    else if (!onPath("node"))
        reportMissing("node is not installed, so mdb-reader cannot run; run scripts/setup.sh");
    else
        reportMissing("mdb-reader is not in " + sourceDir() + "/tests/oracle/node_modules; run scripts/setup.sh");
    return false;
}

// The error_code form never throws; a path that cannot be examined counts as missing.
bool requireFixture(const std::filesystem::path& file) {
    std::error_code ec;
    if (std::filesystem::is_regular_file(file, ec)) return true;
    reportMissing("fixture " + file.string() + " is missing");
    return false;
}

std::vector<std::string> oracleRows(Oracle which, const std::string& file, const std::string& table,
                                    const std::vector<std::string>& columns) {
    std::vector<std::string> args = {oracleName(which), file, table};
    args.insert(args.end(), columns.begin(), columns.end());
    return runDump(args);
}

// The subcommand is tables, with --system, when asked for, placed before the reader's name.
std::vector<std::string> oracleTables(Oracle which, const std::string& file, bool includeSystem) {
    std::vector<std::string> args = {"tables"};
    if (includeSystem) args.push_back("--system");
    args.push_back(oracleName(which));
    args.push_back(file);
    return runDump(args);
}

// Columns are resolved to indexes first, so an unknown name throws before any row is read, and a
// repeated table column name matches its first occurrence. chosen is reused for every row, and the
// lines are sorted to give the header's sorted row list.
std::vector<std::string> engineRows(const std::string& file, const std::string& table,
                                    const std::vector<std::string>& columns) {
    const jet::Database db = jet::Database::open(file);
    const jet::TableDef def = db.tableDef(table);
    std::vector<size_t> picks;
    for (const std::string& name : columns) {
        const auto it = std::find_if(def.columns.begin(), def.columns.end(),
                                     [&](const jet::Column& c) { return c.name == name; });
        if (it == def.columns.end()) throw std::runtime_error("table " + table + " has no column " + name);
        picks.push_back(size_t(it - def.columns.begin()));
    }
    std::vector<std::string> lines;
    std::vector<std::optional<std::string>> chosen(picks.size());
    db.forEachRow(def, [&](const jet::RowLocation&, const jet::RowValues& values) {
        for (size_t i = 0; i < picks.size(); ++i) chosen[i] = values[picks[i]];
        lines.push_back(canonicalLine(chosen));
    });
    std::sort(lines.begin(), lines.end());
    return lines;
}

std::vector<std::string> engineTables(const std::string& file, bool includeSystem) {
    std::vector<std::string> names;
    for (const jet::TableEntry& e : jet::Database::open(file).tables(includeSystem)) names.push_back(e.name);
    std::sort(names.begin(), names.end());
    return names;
}

// Backslashes are doubled, so a stored \N comes out as \\N and never equals null; tabs and
// newlines become \t and \n, which keeps raw tabs free for separators and raw newlines free for
// line ends.
std::string canonicalValue(const std::optional<std::string>& value) {
    if (!value) return "\\N";
    std::string s;
    s.reserve(value->size());
    for (char c : *value) {
        switch (c) {
        case '\\': s += "\\\\"; break;
        case '\t': s += "\\t"; break;
        case '\n': s += "\\n"; break;
        case '\r': s += "\\r"; break;
        default: s += c;
        }
    }
    return s;
}

// An empty vector gives an empty line.
std::string canonicalLine(const std::vector<std::optional<std::string>>& values) {
    std::string line;
    for (size_t i = 0; i < values.size(); ++i) {
        if (i) line += '\t';
        line += canonicalValue(values[i]);
    }
    return line;
}

// A NUL starts skipping and the next tab ends it, and that tab is always a separator because
// canonicalValue escapes real tabs; so ab, NUL, cd, tab, ef becomes ab, tab, ef. Cutting can
// change the order, hence the new sort.
std::vector<std::string> cutAtNul(std::vector<std::string> rows) {
    for (std::string& row : rows) {
        std::string cut;
        bool skipping = false;
        for (char c : row) {
            if (c == '\t') skipping = false;
            else if (c == '\0') skipping = true;
            if (!skipping) cut += c;
        }
        row = std::move(cut);
    }
    std::sort(rows.begin(), rows.end());
    return rows;
}

// a\nb\n gives a and b, a blank line inside the text stays as an empty entry, and empty text gives
// no lines.
std::vector<std::string> splitLines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        const size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            lines.push_back(text.substr(start));
            break;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

}  // namespace testsupport
