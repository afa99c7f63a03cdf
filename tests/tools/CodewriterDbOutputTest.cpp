// Where codewriter-db's output goes and what happens when it cannot get
// there: standard output in all its forms, never the library being read,
// failed writes reported and leaving no half-written file, and causes named
// in Chinese.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "codedb/CodeLibrary.h"
#include "codedb/jet/JetFormat.h"
#include "tools/ToolProcess.h"

namespace fs = std::filesystem;
using namespace tooltest;

namespace {

// Each test starts from a fresh temporary folder holding a 200-record Jet 4 library and the CSV
// that a plain export of it wrote, and checks other outputs and the library's bytes against these.
class CodewriterDbOutput : public testing::Test {
protected:
    void SetUp() override {
        // If the folder could not be made, SetUp fails and gtest skips the test body, so no test
        // writes into a missing folder.
        ASSERT_TRUE(dir_.isValid());
        // Enough records that the CSV is several kilobytes.
        std::vector<codedb::ProjectorRecord> records;
        // The number is padded to three digits, so "Model 007" sorts before "Model 010" and string
        // order is the order of creation.
        for (int i = 0; i < 200; ++i)
            records.push_back({{}, QStringLiteral("Model %1").arg(i, 3, 10, QLatin1Char('0')), "9600",
                               QStringLiteral("无"), "0A0B0C0D", "11", "22", "33"});
        codedb::CodeLibrary::create(QString::fromStdString(library()), jet::Version::Jet4, records);
        // With no output argument, export writes to standard output; that text is the reference
        // that every other output form must reproduce.
        const CommandResult exported = tool({"export", library()});
        ASSERT_EQ(exported.exitCode, 0) << describe(exported);
        csv_ = exported.out;
        // ulimit -f 2 allows 2 KiB, which is 2048 bytes, so a CSV of more than 4096 bytes cannot
        // fit and the write must fail part way.
        ASSERT_GT(csv_.size(), 4096u);  // twice the file-size limit below
    }

    // Joins a name onto the temporary folder without checking that it exists, so it also builds
    // paths to absent files and folders.
    std::string path(const std::string& name) const { return dir_.filePath(QString::fromStdString(name)).toStdString(); }
    std::string library() const { return path("data.mdb"); }
    // Names in the folder other than the library and what a test made there.
    std::vector<std::string> entries() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir_.path().toStdString())) names.push_back(e.path().filename());
        // Sorted, because directory iteration order is unspecified and the result is compared with
        // a fixed list.
        std::sort(names.begin(), names.end());
        return names;
    }

    QTemporaryDir dir_;
    std::string csv_;
};

TEST_F(CodewriterDbOutput, StandardOutputInEveryForm) {
    const CommandResult dash = tool({"export", library(), "-"});
    EXPECT_EQ(dash.exitCode, 0) << describe(dash);
    EXPECT_EQ(dash.out, csv_);
    // Standard output is a pipe here; /dev/stdout names it.
    const CommandResult devStdout = tool({"export", library(), "/dev/stdout"});
    EXPECT_EQ(devStdout.exitCode, 0) << describe(devStdout);
    EXPECT_EQ(devStdout.out, csv_);
    // A file the shell opened: written through, not replaced behind its back.
    const std::string redirected = path("redirected.csv");
    // The script sees the tool as "$0" and the extra arguments as "$1" and "$2"; the shell opens
    // and truncates the file before the tool starts, so /dev/stdout there names that file.
    const CommandResult viaShell = toolInShell(R"("$0" export "$1" /dev/stdout > "$2")", {library(), redirected});
    EXPECT_EQ(viaShell.exitCode, 0) << describe(viaShell);
    EXPECT_EQ(readFile(redirected), csv_);
}

TEST_F(CodewriterDbOutput, OutputNeverLandsOnTheLibrary) {
    const std::string link = path("link.mdb");
    const std::string hardLink = path("hard.mdb");
    // The symlink and the hard link reach the library's bytes under another name, so a guard that
    // compared path strings alone would let these writes through.
    fs::create_symlink(library(), link);
    fs::create_hard_link(library(), hardLink);
    const std::string before = readFile(library());
    // Each command runs while the array is built, one after another, before any is checked; in the
    // appended cases the shell opens the library for appending before the tool starts, so the tool
    // finds that its own standard output is the library.
    const struct {
        const char* what;
        CommandResult result;
    } cases[] = {
        {"export onto itself", tool({"export", library(), library()})},
        {"export onto a symlink to it", tool({"export", library(), link})},
        {"export through a symlink onto it", tool({"export", link, library()})},
        {"export onto a hard link", tool({"export", library(), hardLink})},
        {"any table onto itself", tool({"export", library(), library(), "--table", "DATA"})},
        {"export appended to it", toolInShell(R"("$0" export "$1" >> "$1")", {library()})},
        {"list appended to it", toolInShell(R"("$0" list "$1" >> "$1")", {library()})},
        {"tables appended to it", toolInShell(R"("$0" tables "$1" >> "$1")", {library()})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.result.exitCode, 1) << describe(c.result);
        EXPECT_NE(c.result.err.find("代码库"), std::string::npos) << c.result.err;
        EXPECT_EQ(readFile(library()), before);
    }
    // After all eight refusals, the library still exports exactly the reference CSV.
    EXPECT_EQ(tool({"export", library()}).out, csv_);
}

TEST_F(CodewriterDbOutput, FailedWritesAreErrorsAndLeaveNoHalfFile) {
    const std::string good = path("good.csv");
    writeFile(good, "an earlier export\n");
    // bash counts the file-size limit in KiB; with SIGXFSZ ignored an
    // oversized write fails with EFBIG, as on a full disk.
    const std::string limited = R"(ulimit -f 2; trap '' XFSZ; "$0" export "$1" "$2")";
    // /dev/full fails every write, and the limited script fails part way through; even --help must
    // notice the failed write and name its cause.
    const struct {
        const char* what;
        CommandResult result;
        const char* cause;
    } cases[] = {
        {"export to full standard output", toolInShell(R"("$0" export "$1" > /dev/full)", {library()}), "磁盘空间不足"},
        {"list to full standard output", toolInShell(R"("$0" list "$1" > /dev/full)", {library()}), "磁盘空间不足"},
        {"tables to full standard output", toolInShell(R"("$0" tables "$1" > /dev/full)", {library()}),
         "磁盘空间不足"},
        {"help to full standard output", toolInShell(R"("$0" --help > /dev/full)"), "磁盘空间不足"},
        {"export over a good file, disk full", toolInShell(limited, {library(), good}), "文件太大"},
        {"export to a new file, disk full", toolInShell(limited, {library(), path("new.csv")}), "文件太大"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.result.exitCode, 1) << describe(c.result);
        EXPECT_NE(c.result.err.find(c.cause), std::string::npos) << c.result.err;
        EXPECT_FALSE(hasEnglishPhrase(c.result.err)) << c.result.err;
    }
    // The earlier export survives the failed overwrite byte for byte.
    EXPECT_EQ(readFile(good), "an earlier export\n");
    // Only the library and the earlier export remain: neither new.csv nor any temporary file from
    // the two failed exports is left behind.
    EXPECT_EQ(entries(), (std::vector<std::string>{"data.mdb", "good.csv"}));
}

TEST_F(CodewriterDbOutput, SystemErrorsNameTheCauseInChinese) {
    const std::string loop = path("loop.mdb");
    // The link's target is its own name, so resolving it fails with a loop error instead of
    // reaching a file.
    fs::create_symlink(loop, loop);
    const std::string folder = path("folder");
    fs::create_directory(folder);
    const std::string absent = path("absent.mdb");
    const struct {
        const char* what;
        std::vector<std::string> args;
        const char* cause;
    } cases[] = {
        {"library is a symlink loop", {"list", loop}, "符号链接"},
        {"library is a folder", {"list", folder}, "文件夹"},
        {"library is a device", {"list", "/dev/zero"}, "不是普通文件"},
        {"any table of a device", {"export", "/dev/zero", "--table", "DATA"}, "不是普通文件"},
        {"library is absent", {"list", absent}, "不存在"},
        {"CSV is absent", {"import", library(), path("absent.csv")}, "不存在"},
        {"CSV is a folder", {"import", library(), folder}, "文件夹"},
        {"CSV is a symlink loop", {"import", library(), loop}, "符号链接"},
        {"export into a folder", {"export", library(), folder}, "文件夹"},
        {"export into an absent folder", {"export", library(), path("absent/out.csv")}, "不存在"},
        {"export through a symlink loop", {"export", library(), loop}, "符号链接"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const CommandResult r = tool(c.args);
        EXPECT_EQ(r.exitCode, 1) << describe(r);
        // Nothing may reach standard output before the failure.
        EXPECT_EQ(r.out, "");
        EXPECT_NE(r.err.find(c.cause), std::string::npos) << r.err;
        EXPECT_FALSE(hasEnglishPhrase(r.err)) << r.err;
    }
    // A device that never ends is no CSV: refused, not read until memory runs out.
    const CommandResult endless = tool({"import", library(), "/dev/zero"});
    EXPECT_EQ(endless.exitCode, 1) << describe(endless);
    EXPECT_FALSE(hasEnglishPhrase(endless.err)) << endless.err;
}

}  // namespace
