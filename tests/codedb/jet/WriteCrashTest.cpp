// A writer killed at any instant leaves the table as it was before or after
// the change in flight, for our engine and for both independent readers,
// and the next writer carries on with the same file.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ptrace.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/user.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <thread>

#include "CodeTables.h"
#include "WriteChecks.h"
#include "codedb/jet/DataPage.h"
#include "codedb/jet/Database.h"
#include "codedb/jet/DatabaseCreator.h"
#include "codedb/jet/DatabaseFile.h"
#include "codedb/jet/RollbackJournal.h"
#include "codedb/jet/TableEditor.h"
#include "support/IndexOracle.h"

namespace fs = std::filesystem;
using namespace jet;
using namespace codetables;

namespace {

std::vector<std::string> fileLines(const std::string& path) {
    if (!fs::exists(path)) return {};
    return testsupport::splitLines(writecheck::readFile(path));
}

void publish(const std::string& path, const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& l : lines) text += l + "\n";
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

pid_t startWriter(const std::string& file, const std::string& dir, unsigned seed, const std::string& table) {
    std::vector<std::string> args = {JET_WRITE_LOOP, file, dir, std::to_string(seed), table};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
    return pid;
}

ino_t inodeOf(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

// Waits until `ready` holds; false if the writer exited first.
bool waitFor(pid_t writer, const std::function<bool()>& ready) {
    while (!ready()) {
        int status = 0;
        if (::waitpid(writer, &status, WNOHANG) == writer) {
            ADD_FAILURE() << "the writer stopped by itself, status " << status;
            return false;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
    return true;
}

void stopWriter(pid_t pid) {
    ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
}

// Median time from a writer announcing its first change to confirming it,
// as this test sees it. Kills are aimed from it, so a slow build (sanitizers,
// a busy machine) still lands them inside changes.
std::chrono::duration<double> measuredChange(const std::string& file, const std::string& table, const std::string& state,
                                             const std::vector<std::string>& columns, unsigned seedBase) {
    const std::string confirmedPath = state + "/confirmed", nextPath = state + "/next";
    std::vector<std::chrono::duration<double>> lengths;
    for (unsigned run = 0; run < 7; ++run) {
        const ino_t confirmedBefore = inodeOf(confirmedPath);
        const pid_t pid = startWriter(file, state, seedBase + run, table);
        if (pid <= 0) break;
        if (!waitFor(pid, [&] { return fs::exists(nextPath); })) break;
        const auto announced = std::chrono::steady_clock::now();
        if (!waitFor(pid, [&] { return inodeOf(confirmedPath) != confirmedBefore; })) break;
        lengths.push_back(std::chrono::steady_clock::now() - announced);
        stopWriter(pid);
        // The next writer starts from what is on disk.
        publish(confirmedPath, testsupport::engineRows(file, table, columns));
        fs::remove(nextPath);
    }
    if (lengths.empty()) return {};
    std::sort(lengths.begin(), lengths.end());
    return lengths[lengths.size() / 2];
}

// Kills writers of `table` at random instants, `kills` times; `seedBase`
// keeps runs apart. With `indexed`, the table's indexes are checked by the
// index oracle too.
void killWritersRepeatedly(const std::string& file, const std::string& state, const std::vector<std::string>& columns,
                           const std::vector<std::string>& initialLines, unsigned seedBase, int kills, bool indexed,
                           const std::string& table = "DATA") {
    const std::string confirmedPath = state + "/confirmed", nextPath = state + "/next";
    publish(confirmedPath, initialLines);

    // Each kill comes a random part of a measured change after the writer
    // announced its first one: most land inside it, some after its last
    // write or in the next change. The oracles, slower, read every tenth state.
    const auto change = measuredChange(file, table, state, columns, seedBase + 5000);
    ASSERT_GT(change.count(), 0) << "no change could be measured";
    std::mt19937 rng(seedBase);
    std::uniform_real_distribution<double> partOfChange(0, 1.25);
    int midChange = 0, landedAfter = 0;
    // The row count is written after the rows, so a kill between the two
    // leaves it one change behind until the next completed change rewrites it.
    uint32_t countOnDisk = Database::open(file).tableDef(table).rowCount;
    for (int k = 0; k < kills; ++k) {
        SCOPED_TRACE("kill " + std::to_string(k));
        const pid_t pid = startWriter(file, state, unsigned(k) + seedBase, table);
        ASSERT_GT(pid, 0);
        ASSERT_TRUE(waitFor(pid, [&] { return fs::exists(nextPath); }));
        std::this_thread::sleep_for(partOfChange(rng) * change);
        ::kill(pid, SIGKILL);
        int status = 0;
        ::waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the writer stopped by itself, status " << status;

        const std::vector<std::string> confirmed = fileLines(confirmedPath);
        const std::vector<std::string> next = fs::exists(nextPath) ? fileLines(nextPath) : confirmed;
        std::vector<std::string> now;
        try {
            // Our engine first: opening rolls back what an indexed change left half done.
            now = testsupport::engineRows(file, table, columns);
        } catch (const std::exception& e) {
            FAIL() << "the engine cannot read the file: " << e.what();
        }
        const bool before = now == confirmed, after = now == next;
        ASSERT_TRUE(before || after) << "rows are neither the state before nor after the change: " << now.size()
                                     << " rows, before " << confirmed.size() << ", after " << next.size();
        midChange += next != confirmed;
        landedAfter += after && !before;

        if (k % 10 == 9 || (after && !before && landedAfter <= 3)) {
            std::vector<NewRow> rows;
            for (const std::string& l : now) rows.push_back(writecheck::parseLine(l));
            // The row count in the definition is written last: it may still
            // be the one from before.
            EXPECT_EQ(writecheck::readersDisagree(file, table, columns, rows, true, false), "");
            if (testsupport::requireOracle(testsupport::Oracle::Mdbtools)) {
                const std::string count = writecheck::mdbCount(file, table);
                EXPECT_TRUE(count == std::to_string(confirmed.size()) + "\n" || count == std::to_string(next.size()) + "\n" ||
                            count == std::to_string(countOnDisk) + "\n")
                    << count;
            }
            if (indexed) {
                const testsupport::CommandResult check = testsupport::indexOracleCheck(file, table);
                EXPECT_EQ(check.exitCode, 0) << check.out << check.err;
            }
        }
        const uint32_t countNow = Database::open(file).tableDef(table).rowCount;
        EXPECT_TRUE(countNow == confirmed.size() || countNow == next.size() || countNow == countOnDisk) << countNow;
        countOnDisk = countNow;
        // The state on disk is where the next writer starts.
        publish(confirmedPath, now);
        fs::remove(nextPath);
    }
    std::cout << "[ note ] " << midChange << " of " << kills << " kills fell inside a change, " << landedAfter
              << " after its last write; a change took " << change.count() * 1000 << " ms\n";
    EXPECT_GE(midChange, kills / 8) << "too few kills hit a change: the test would prove little";
}

class WriteCrash : public testing::TestWithParam<Version> {};

TEST_P(WriteCrash, KilledWriterLeavesTheRowsBeforeOrAfterItsChange) {
    const bool jet3 = GetParam() == Version::Jet3;
    QTemporaryDir dir;
    const std::string file = dir.filePath("data.mdb").toStdString();
    const std::string state = dir.path().toStdString();
    const NewTable& table = jet3 ? kAsciiTable : kTable;
    std::vector<NewRow> initial;
    for (int i = 0; i < 20; ++i)
        initial.push_back({"start " + std::to_string(i), "9600", "N", "0A", std::nullopt, "", std::string(3000, 'C')});
    CreateOptions options;
    options.version = GetParam();
    createDatabaseFile(file, table, initial, options);
    std::vector<std::string> columns;
    for (const NewColumn& c : table.columns) columns.push_back(c.name);
    killWritersRepeatedly(file, state, columns, writecheck::sortedLines(initial), jet3 ? 1000 : 0, 150, false);

    // One more change through a fresh editor heals the row count.
    std::vector<NewRow> rows;
    for (const std::string& l : fileLines(state + "/confirmed")) rows.push_back(writecheck::parseLine(l));
    const NewRow last{"final", "9600", "N", "00", "11", "22", "33"};
    TableEditor(file, "DATA").insert(last);
    rows.push_back(last);
    EXPECT_EQ(writecheck::readersDisagree(file, "DATA", columns, rows, true), "");
}

// The same on a library with an ID primary key and a model index, as the
// index oracle makes it: the journal keeps rows and indexes together.
TEST(IndexedWriteCrash, KilledWriterLeavesRowsAndIndexesBeforeOrAfterItsChange) {
    if (!testsupport::requireIndexOracle()) return;
    QTemporaryDir dir;
    const std::string file = dir.filePath("data.mdb").toStdString();
    const std::string state = dir.path().toStdString();
    testsupport::indexOracleMake(file, "pk+modelidx", {}, 20);
    const std::vector<std::string> columns = columnNames(kTable);
    killWritersRepeatedly(file, state, columns, testsupport::engineRows(file, "DATA", columns), 2000, 60, true);
    const testsupport::CommandResult check = testsupport::indexOracleCheck(file);
    EXPECT_EQ(check.exitCode, 0) << check.out;
}

// An Access 97 table with two text indexes (General 97), one a primary key.
TEST(IndexedWriteCrash, KilledWriterLeavesAnAccess97TableAndItsIndexesBeforeOrAfterItsChange) {
    const fs::path fixture = fs::path(CODEWRITER_FIXTURES_DIR) / "index-codes/testIndexCodesV1997.mdb";
    if (!testsupport::requireFixture(fixture) || !testsupport::requireIndexOracle()) return;
    QTemporaryDir dir;
    const std::string file = dir.filePath("data.mdb").toStdString();
    const std::string state = dir.path().toStdString();
    fs::copy_file(fixture, file);
    const std::string table = "Table15";
    const std::vector<std::string> columns = columnNames(Database::open(file).tableDef(table));
    killWritersRepeatedly(file, state, columns, testsupport::engineRows(file, table, columns), 3000, 60, true, table);
    const testsupport::CommandResult check = testsupport::indexOracleCheck(file, table);
    EXPECT_EQ(check.exitCode, 0) << check.out;
}

INSTANTIATE_TEST_SUITE_P(BothFormats, WriteCrash, testing::Values(Version::Jet4, Version::Jet3),
                         [](const auto& info) { return info.param == Version::Jet4 ? "Jet4" : "Jet3"; });

// ---- every write of one change as a crash point -----------------------------

enum class Stop { Killed, Finished, Unsupported };

// Runs `change` in a child process traced by this one and kills it on entry
// to its `n`-th page write (1-based), so the file holds exactly the writes
// before it. Finished when the change made fewer writes.
Stop killBeforeWrite(const std::function<void()>& change, int n) {
#if defined(__x86_64__)
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) ::_exit(77);
        ::raise(SIGSTOP);
        try {
            change();
        } catch (...) {
            ::_exit(1);
        }
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (!WIFSTOPPED(status) || ::ptrace(PTRACE_SETOPTIONS, pid, nullptr, PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL) != 0) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
        return Stop::Unsupported;
    }
    int writes = 0, signal = 0;
    bool entering = true;
    for (;;) {
        ::ptrace(PTRACE_SYSCALL, pid, nullptr, signal);
        signal = 0;
        ::waitpid(pid, &status, 0);
        if (WIFEXITED(status) || WIFSIGNALED(status)) {
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the change failed in the child";
            return Stop::Finished;
        }
        if (WSTOPSIG(status) != (SIGTRAP | 0x80)) {
            signal = WSTOPSIG(status);
            continue;
        }
        if (entering) {
            user_regs_struct regs{};
            ::ptrace(PTRACE_GETREGS, pid, nullptr, &regs);
            if (regs.orig_rax == SYS_pwrite64 && ++writes == n) {
                ::kill(pid, SIGKILL);
                ::waitpid(pid, &status, 0);
                return Stop::Killed;
            }
        }
        entering = !entering;
    }
#else
    (void)change;
    (void)n;
    return Stop::Unsupported;
#endif
}

// What every reader shows now, or the first failure.
std::vector<std::vector<std::string>> allReaders(const std::string& file, const std::vector<std::string>& columns) {
    const writecheck::FileKind kind = writecheck::kindOf(file);
    std::vector<std::vector<std::string>> out;
    for (writecheck::Reader r : writecheck::readers(true)) {
        try {
            out.push_back(writecheck::readLines(r, file, "DATA", columns, kind));
        } catch (const std::exception& e) {
            out.push_back({std::string("failed: ") + e.what()});
        }
    }
    return out;
}

std::vector<std::vector<std::string>> asReadersSee(const std::vector<NewRow>& rows, const std::string& file) {
    const writecheck::FileKind kind = writecheck::kindOf(file);
    std::vector<std::vector<std::string>> out;
    for (writecheck::Reader r : writecheck::readers(true)) out.push_back(writecheck::expectedLines(r, rows, kind));
    return out;
}

std::vector<NewRow> tableRows(const std::string& file) {
    std::vector<NewRow> rows;
    for (auto& [at, v] : TableEditor(file, "DATA").rows()) rows.push_back(v);
    return rows;
}

class CrashPoints : public testing::TestWithParam<Version> {};

TEST_P(CrashPoints, EveryWriteOfAChangeLeavesAllReadersBeforeOrAfterIt) {
    const bool jet3 = GetParam() == Version::Jet3;
    QTemporaryDir dir;
    const std::string base = dir.filePath("base.mdb").toStdString();
    const std::string work = dir.filePath("work.mdb").toStdString();
    const NewTable& table = jet3 ? kAsciiTable : kTable;
    std::vector<std::string> columns;
    for (const NewColumn& c : table.columns) columns.push_back(c.name);
    auto row = [](const std::string& model, size_t memo) {
        return NewRow{model, "9600", "N", std::string(memo, 'A'), std::string(memo, 'B'), std::nullopt, ""};
    };
    // A full first page, then a row grown on it: its page is copied and the
    // row gets an overflow header with its data on another page.
    std::vector<NewRow> initial;
    for (int i = 0; i < 60; ++i) initial.push_back(row("row " + std::to_string(i), 30));
    CreateOptions options;
    options.version = GetParam();
    createDatabaseFile(base, table, initial, options);
    RowLocation header, plain, last;
    {
        TableEditor editor(base, "DATA");
        const RowLocation first = editor.rows().front().first;
        header = editor.update(first, row(std::string(255, 'h'), 64));
        ASSERT_NE(header.page, first.page) << "the first page should have been full";
    }
    // Rows added until the copy is full (it is the table's last page).
    for (int i = 0; i < 100; ++i)
        if (TableEditor(base, "DATA").insert(row("fill " + std::to_string(i), 2)).page != header.page) break;
    {
        TableEditor editor(base, "DATA");
        for (auto& [at, v] : editor.rows())
            if (at.page == header.page && at != header) plain = at;
        last = editor.rows().back().first;
    }
    ASSERT_NE(plain.page, 0u);
    RowLocation copiedTo;

    struct Scenario {
        const char* what;
        std::function<void(TableEditor&)> change;
    };
    const std::vector<Scenario> scenarios = {
        {"insert onto a page with room", [&](TableEditor& e) { e.insert(row("new", 10)); }},
        {"insert with a memo chain", [&](TableEditor& e) { e.insert(row("chain", 9000)); }},
        {"insert of many rows", [&](TableEditor& e) { e.insertMany(std::vector<NewRow>(40, row("many", 60))); }},
        {"update in place", [&](TableEditor& e) { e.update(last, row("grown in place", 64)); }},
        {"update that copies the page", [&](TableEditor& e) { copiedTo = e.update(plain, row(std::string(255, 'g'), 64)); }},
        {"update of a moved row", [&](TableEditor& e) { e.update(header, row("moved row shrinks", 5)); }},
        {"delete", [&](TableEditor& e) { e.remove(plain); }},
        {"delete of a moved row", [&](TableEditor& e) { e.remove(header); }},
    };
    for (const Scenario& sc : scenarios) {
        SCOPED_TRACE(sc.what);
        fs::copy_file(base, work, fs::copy_options::overwrite_existing);
        const auto before = asReadersSee(tableRows(work), work);
        {
            TableEditor editor(work, "DATA");
            sc.change(editor);
        }
        const auto after = asReadersSee(tableRows(work), work);
        ASSERT_NE(before, after);
        if (copiedTo.page) {
            EXPECT_NE(copiedTo.page, plain.page) << "the page should have been copied";
            copiedTo = {};
        }
        int points = 0;
        for (int n = 1;; ++n) {
            fs::copy_file(base, work, fs::copy_options::overwrite_existing);
            const Stop stop = killBeforeWrite([&] {
                TableEditor editor(work, "DATA");
                sc.change(editor);
            }, n);
            if (stop == Stop::Unsupported) GTEST_SKIP() << "cannot trace a child process here";
            if (stop == Stop::Finished) break;
            ++points;
            const auto now = allReaders(work, columns);
            EXPECT_TRUE(now == before || now == after) << "killed before write " << n << ": the readers show "
                                                       << (now[0] == before[0] ? "the state before" : now[0] == after[0] ? "the state after" : "neither state")
                                                       << " in our engine, and not the same state in every reader";
            // The next change starts from whatever the crash left.
            EXPECT_NO_THROW(TableEditor(work, "DATA").insert(row("next", 3))) << "after write " << n;
        }
        EXPECT_GE(points, 1);
    }
}

INSTANTIATE_TEST_SUITE_P(BothFormats, CrashPoints, testing::Values(Version::Jet4, Version::Jet3),
                         [](const auto& info) { return info.param == Version::Jet4 ? "Jet4" : "Jet3"; });

// A journal found on opening after a power cut: the emptying that follows
// a change is not waited for, so a journal may come back although its change
// reached every page; one may also outlive its file when another file was
// renamed over the path. Only a change cut short is rolled back.
TEST(RollbackJournalRecovery, OnlyAChangeCutShortIsRolledBack) {
    QTemporaryDir dir;
    const std::string path = dir.filePath("lib.mdb").toStdString();
    createDatabaseFile(path, kTable, {{"A-1", "9600", "无", "01", "02", "03", "04"}});
    const std::string oldText = writecheck::readFile(path);
    const Bytes old(oldText.begin(), oldText.end());
    const size_t ps = JetFormat::of(Version::Jet4).pageSize;
    // A change of two pages that also adds one.
    Bytes now = old;
    now[3 * ps + 100] ^= 0xFF;
    now[5 * ps + 200] ^= 0xFF;
    now.insert(now.end(), ps, 0x5A);
    auto halfDone = [&] {
        Bytes b = old;
        std::copy(now.begin() + long(3 * ps), now.begin() + long(4 * ps), b.begin() + long(3 * ps));
        b.insert(b.end(), ps, 0x5A);
        return b;
    };
    auto put = [](const std::string& file, const Bytes& bytes) {
        std::ofstream(file, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(bytes.data()), long(bytes.size()));
    };
    const std::vector<std::pair<std::string, std::pair<Bytes, Bytes>>> cases = {
        // what the disk holds, and what opening must leave
        {"complete, its journal not yet emptied", {now, now}},
        {"cut short after one page", {halfDone(), old}},
        {"another file renamed over the path", {halfDone(), halfDone()}},
    };
    for (const auto& [what, states] : cases) {
        SCOPED_TRACE(what);
        put(path, old);
        {
            const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
            ASSERT_GE(fd, 0);
            writeJournal(path, fd, old, now, ps, {3, 5});
            ::close(fd);
        }
        if (what == "another file renamed over the path") {
            put(path + ".new", states.first);
            fs::rename(path + ".new", path);
        } else {
            put(path, states.first);
        }
        ASSERT_TRUE(journalExists(path));
        { DatabaseFile opened(path); }
        const std::string after = writecheck::readFile(path);
        EXPECT_TRUE(Bytes(after.begin(), after.end()) == states.second);
        EXPECT_FALSE(journalExists(path));
    }
}

// An indexed change writes rows, index pages and the definition together:
// killed before any of its writes (the journal's included), the file opens
// as before or after in our engine, which rolls back what was half done,
// and then in both readers and in the index oracle's check.
TEST(IndexedCrashPoints, EveryWriteOfAnIndexedChangeLeavesTheFileBeforeOrAfterIt) {
    if (!testsupport::requireIndexOracle()) return;
    QTemporaryDir dir;
    const std::string base = dir.filePath("base.mdb").toStdString();
    const std::string work = dir.filePath("work.mdb").toStdString();
    // Two leaves under a root: an import splits the last one.
    testsupport::indexOracleMake(base, "pk", {}, 900);
    std::vector<std::string> columns;
    for (const Column& c : Database::open(base).tableDef("DATA").columns) columns.push_back(c.name);
    auto row = [](const std::string& model) {
        return NewRow{std::nullopt, model, "9600", "N", "0A", "0B", std::nullopt, "0C"};
    };
    RowLocation first, last;
    {
        TableEditor editor(base, "DATA");
        first = editor.rows().front().first;
        last = editor.rows().back().first;
    }
    const std::vector<std::pair<const char*, std::function<void(TableEditor&)>>> scenarios = {
        {"insert", [&](TableEditor& e) { e.insert(row("new")); }},
        {"import that splits a leaf", [&](TableEditor& e) { e.insertMany(std::vector<NewRow>(400, row("many"))); }},
        {"update that moves the row", [&](TableEditor& e) { e.update(first, row(std::string(255, 'g'))); }},
        {"delete", [&](TableEditor& e) { e.remove(last); }},
    };
    for (const auto& [what, change] : scenarios) {
        SCOPED_TRACE(what);
        fs::copy_file(base, work, fs::copy_options::overwrite_existing);
        const auto before = asReadersSee(tableRows(work), work);
        {
            TableEditor editor(work, "DATA");
            change(editor);
        }
        const auto after = asReadersSee(tableRows(work), work);
        ASSERT_NE(before, after);
        int points = 0, rolledBack = 0;
        for (int n = 1;; ++n) {
            fs::copy_file(base, work, fs::copy_options::overwrite_existing);
            fs::remove(work + "-journal");
            const Stop stop = killBeforeWrite([&] {
                TableEditor editor(work, "DATA");
                change(editor);
            }, n);
            if (stop == Stop::Unsupported) GTEST_SKIP() << "cannot trace a child process here";
            if (stop == Stop::Finished) break;
            ++points;
            rolledBack += journalExists(work);
            // Our engine first: opening rolls a half-done change back.
            const auto now = allReaders(work, columns);
            EXPECT_TRUE(now == before || now == after) << "killed before write " << n << ": "
                                                       << (now[0] == before[0] ? "before" : now[0] == after[0] ? "after" : "neither")
                                                       << " in our engine, not the same in every reader";
            EXPECT_FALSE(journalExists(work)) << "after write " << n;
            const testsupport::CommandResult check = testsupport::indexOracleCheck(work);
            EXPECT_EQ(check.exitCode, 0) << "killed before write " << n << ": " << check.out << check.err;
        }
        EXPECT_GE(points, 2);
        EXPECT_GE(rolledBack, 1) << "no kill fell between the journal and its removal";
    }
}

}  // namespace
