// codewriter-cli as a user runs it: a data.mdb in the working directory, the
// emulator's port, and the exit code and printed message.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUrl>
#include <gtest/gtest.h>

#include "codedb/CodeLibrary.h"
#include "codedb/jet/JetFormat.h"
#include "serial/EmulatorProcess.h"
#include "support/TestServer.h"
#include "serial/PortNames.h"
#include "writer/ControllerDump.h"
#include "writer/WriterMessages.h"

using serialtest::EmulatorProcess;

namespace {

// Exit code stays -1 when the process timed out or did not exit normally, so a test expecting a
// real code fails; both streams are stored trimmed, so a trailing newline never affects a
// comparison.
struct CliResult {
    int exitCode = -1;
    QString out;
    QString err;
};

// The CMake project version, as the build recorded it.
QString projectVersion() {
    // CODEWRITER_BINARY_DIR is a build-time macro naming the build tree; if the cache cannot be
    // opened the function returns an empty string, which the help test asserts against before
    // comparing.
    QFile cache(QStringLiteral(CODEWRITER_BINARY_DIR "/CMakeCache.txt"));
    if (!cache.open(QIODevice::ReadOnly))
        return {};
    // MultilineOption lets ^ and $ match at each line of the cache; captured(1) is empty when no
    // line matches, and trimmed() drops a trailing carriage return or blanks.
    const QRegularExpression entry(QStringLiteral("^CMAKE_PROJECT_VERSION:STATIC=(.*)$"),
                                   QRegularExpression::MultilineOption);
    return entry.match(QString::fromUtf8(cache.readAll())).captured(1).trimmed();
}

// Two English words in a row: a message passed on untranslated.
bool hasEnglishPhrase(const QString& text) {
    // Needs a word of two or more letters, one space, then a lowercase word of two or more
    // letters: "no reply" matches, while a model name such as "Test X1" does not, because "X1" is
    // uppercase and has a digit.
    static const QRegularExpression phrase(QStringLiteral("[A-Za-z]{2,} [a-z]{2,}"));
    return phrase.match(text).hasMatch();
}

class Cli : public testing::Test {
protected:
    // Each test gets its own temporary directory holding a new data.mdb, so writes, deletions and
    // appended output in one test never reach another; the CLI runs with this directory as its
    // working directory and finds the library there.
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        // Test Y2 differs from Test X1 in rate and every command, while Test X1 lower differs only
        // in letter case and parity, which is why a read-back after writing Test X1 lists both
        // names.
        const std::vector<codedb::ProjectorRecord> records{
            {{}, "Test X1", "9600", QStringLiteral("无"), "A1B2", "C3D4E5", "0102030405", "F00D"},
            {{}, "Test Y2", "19200", QStringLiteral("偶"), "AA", "BB", "CC", "DD"},
            // Test X1's codes in lowercase, another parity: the same model to
            // a controller.
            {{}, "Test X1 lower", "9600", QStringLiteral("无"), "a1b2", "c3d4e5", "0102030405", "f00d"},
        };
        codedb::CodeLibrary::create(dir_.filePath("data.mdb"), jet::Version::Jet4, records);
    }

    // `appendOutputTo`: standard output goes to the end of that file, as
    // with the shell's ">>".
    CliResult run(const QStringList& args, const QString& extraPorts = {}, const QString& appendOutputTo = {}) {
        QProcess p;
        // With a file given, stdout is appended there and readAllStandardOutput later returns
        // nothing, so CliResult::out is empty in that mode.
        if (!appendOutputTo.isEmpty())
            p.setStandardOutputFile(appendOutputTo, QIODevice::Append);
        // The extra ports string reaches the child only through the environment; with system ports
        // set to 0, the ports test sees just the device it passes in.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("CODEWRITER_TIME_SCALE", "0.05");
        env.insert("CODEWRITER_SYSTEM_PORTS", "0");
        env.insert("CODEWRITER_EXTRA_PORTS", extraPorts);
        p.setProcessEnvironment(env);
        p.setWorkingDirectory(dir_.path());
        // CODEWRITER_CLI is a build-time macro holding the program path; no shell is involved, so
        // each list item is one argument, including an empty one as in "--model" "".
        p.start(QStringLiteral(CODEWRITER_CLI), args);
        // After 20 seconds the child is killed and waited on so no process outlives the test; the
        // default CliResult then carries exit code -1.
        if (!p.waitForFinished(20000)) {
            p.kill();
            p.waitForFinished();
            return {};
        }
        // A crash gives CrashExit, mapped to -1 rather than whatever exitCode() reports.
        return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
                QString::fromUtf8(p.readAllStandardOutput()).trimmed(),
                QString::fromUtf8(p.readAllStandardError()).trimmed()};
    }

    QTemporaryDir dir_;
};

}  // namespace

// Each case starts its own emulator with the case's options and runs one write; stdout is compared
// whole, so an extra line fails the case.
TEST_F(Cli, WriteExitsZeroOnlyWhenTheCodesAreWritten) {
    struct Case {
        const char* name;
        QStringList emulator;
        QStringList args;
        int exitCode;
        QString out;
    };
    // The binary controller L200-2010 exits 0 only on a verified reply; --silent or --wrong-byte 3
    // makes it exit 1. The text controllers L200-09 and L600 exit 0 with the sending-complete
    // message, and a silent L600 still exits 0 but adds the no-echo line.
    const Case cases[] = {
        {"verified", {}, {"--controller", "L200-2010", "--model", "Test X1"}, 0, writer::kMsgVerified},
        {"verified with one-key", {}, {"--controller", "L200-2010", "--one-key", "--model", "Test Y2"}, 0,
         writer::kMsgVerified},
        {"no reply", {"--silent"}, {"--controller", "L200-2010", "--model", "Test X1"}, 1, writer::kMsgNoReply},
        {"wrong reply", {"--wrong-byte", "3"}, {"--controller", "L200-2010", "--model", "Test X1"}, 1,
         writer::kMsgReplyMismatch},
        {"text controller", {"--type", "L200-09"}, {"--controller", "L200-09", "--model", "Test X1"}, 0,
         writer::kMsgSendingComplete},
        {"text controller L600", {"--type", "L600"}, {"--controller", "L600", "--model", "Test Y2"}, 0,
         writer::kMsgSendingComplete},
        // Not verified either way: silence keeps the outcome but is said.
        {"text controller silent", {"--type", "L600", "--silent"}, {"--controller", "L600", "--model", "Test Y2"}, 0,
         writer::kMsgSendingComplete + "\n" + writer::kMsgNoEcho},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EmulatorProcess emu(c.emulator);
        const CliResult r = run(QStringList{"write", "--port", emu.path()} + c.args);
        EXPECT_EQ(r.exitCode, c.exitCode);
        EXPECT_EQ(r.out, c.out);
    }
}

// Every mistake must fail before any byte goes out: stdout stays empty, the first stderr line
// gives a reason, usage errors (exit 2) also print 用法, and the shared emulator receives nothing
// across all cases; a model name differing only in case exits 3.
TEST_F(Cli, RefusalsAndMistakesSendNothing) {
    EmulatorProcess emu;
    const QString port = emu.path();
    const struct {
        QStringList args;
        int exitCode;
    } cases[] = {
        {{"write", "--port", port, "--controller", "L200-2010", "--model", "test x1"}, 3},  // exact match only
        {{"write", "--port", port, "--controller", "L300", "--model", "Test X1"}, 2},
        {{"write", "--port", port, "--controller", "L200-2010"}, 2},
        {{"write", "--port", port, "--controller", "L200-2010", "--model", ""}, 2},
        {{"write", "--controller", "L200-2010", "--model", "Test X1"}, 2},
        {{"write", "--port", port, "--controller", "L200-2010", "--model"}, 2},
        {{"write", "--port", port, "--controller", "L200-2010", "--model", "Test X1", "extra"}, 2},
        {{"cable-check"}, 2},
        {{"read"}, 2},
        {{"read", "--port", port, "--model", "Test X1"}, 2},
        {{"read", "--port", port, "--controller", "L200-2010"}, 2},
        {{"read", "--port", port, "extra"}, 2},
        {{"ports", "--port", port}, 2},
        {{"--bogus"}, 2},
        {{"frobnicate"}, 2},
        {{}, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        const CliResult r = run(c.args);
        EXPECT_EQ(r.exitCode, c.exitCode);
        EXPECT_EQ(r.out, QString());
        // Only the first stderr line is checked for English, because the usage text that may
        // follow holds command syntax such as "codewriter-cli write --port PORT", which the phrase
        // pattern would match.
        const QString reason = r.err.section('\n', 0, 0);
        EXPECT_FALSE(reason.isEmpty());
        EXPECT_FALSE(hasEnglishPhrase(reason)) << reason.toStdString();
        if (c.exitCode == 2) {
            EXPECT_TRUE(r.err.contains(QStringLiteral("用法"))) << r.err.toStdString();
        }
    }
    EXPECT_TRUE(emu.entries("rx").isEmpty());
}

// What a controller holds, as the read command prints it.
QString heldLines(const QString& baud, const QString& oneKey, const QStringList& commands, const QString& models) {
    return QStringList{QStringLiteral("波特率：") + baud, QStringLiteral("一键开关机：") + oneKey,
                       "VGA：" + commands[0], "VIDEO：" + commands[1], "POWER ON：" + commands[2],
                       "POWER OFF：" + commands[3], models}
        .join('\n');
}

// Reads a fresh emulator, then writes two models in turn and reads after each on the same
// emulator, so each read shows only the latest write.
TEST_F(Cli, ReadBackShowsWhatTheLastWriteStored) {
    EmulatorProcess emu;
    const QString empty = QStringLiteral("（空）");
    const CliResult fresh = run({"read", "--port", emu.path()});
    EXPECT_EQ(fresh.exitCode, 0) << fresh.err.toStdString();
    // An emulator never written reports rate code 00, shown as unknown, the one-key option off,
    // four empty commands and no matching model.
    EXPECT_EQ(fresh.out, heldLines(QStringLiteral("未知（代码 00）"), QStringLiteral("关"), {empty, empty, empty, empty},
                                   writer::kMsgNoMatchingModel));

    const struct {
        QStringList write;
        QString expected;
    } steps[] = {
        {{"--one-key", "--model", "Test X1"},
         heldLines("9600", QStringLiteral("开"), {"A1B2", "C3D4E5", "0102030405", "F00D"},
                   QStringLiteral("库中相同的型号：Test X1、Test X1 lower"))},
        // The next write replaces all of it, the option included.
        {{"--model", "Test Y2"},
         heldLines("19200", QStringLiteral("关"), {"AA", "BB", "CC", "DD"}, QStringLiteral("库中相同的型号：Test Y2"))},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.write.join(' ').toStdString());
        // Both steps use the same emulator, so the second read shows whether the first write's
        // one-key flag survived; it must read 关.
        const CliResult w = run(QStringList{"write", "--port", emu.path(), "--controller", "L200-2010"} + step.write);
        ASSERT_EQ(w.exitCode, 0) << w.out.toStdString();
        // Counted after the write so the read's frames stand apart: the read must add exactly one,
        // with the same bytes queryFrame() produces.
        const qsizetype framesBefore = emu.entries("rx").size();
        const CliResult r = run({"read", "--port", emu.path()});
        EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
        EXPECT_EQ(r.out, step.expected);
        EXPECT_EQ(r.err, QString());
        // Reading sends the query alone: nothing the controller would store.
        const QList<QJsonObject> rx = emu.entries("rx");
        ASSERT_EQ(rx.size(), framesBefore + 1);
        EXPECT_EQ(EmulatorProcess::bytesOf(rx.last()), QByteArray("TAVROKCX"));
    }
}

// Each emulator damages its reply in one way; read must still send only the query, print its fault
// text on stdout, and exit 1 for a missing or short reply, 3 for a bad slot, 0 for a reply that is
// merely different.
TEST_F(Cli, ReadBackReportsMissingAndDamagedReplies) {
    // The --wrong-byte offsets follow the dump layout where slot k starts at 1 + 70*(k-1): 141 is
    // slot 3's number, 72 slot 2's length, 212 slot 4's length; "0:250" sets the rate byte to
    // 0xFA, which the rate table gives as 19200.
    const struct {
        const char* name;
        QStringList emulator;
        int exitCode;
        QString out;
    } cases[] = {
        // Its own text: the write's failure text would ask to write again.
        {"no reply", {"--silent"}, 1, writer::kMsgReadNoReply},
        {"cut short", {"--short-reply", "120"}, 1, writer::kMsgDumpTooShort.arg(120)},
        {"slot number", {"--wrong-byte", "141:2"}, 3, writer::kMsgDumpSlotNumber.arg(3).arg(2)},
        {"length past the slot", {"--wrong-byte", "72:70"}, 3, writer::kMsgDumpSlotLength.arg(2).arg(70)},
        {"zero length", {"--wrong-byte", "212:0"}, 3, writer::kMsgDumpSlotLength.arg(4).arg(0)},
        // A changed code byte is no damage the dump can show: it is what is read.
        {"changed rate", {"--wrong-byte", "0:250"}, 0,
         heldLines("19200", QStringLiteral("关"), {QStringLiteral("（空）"), QStringLiteral("（空）"),
                   QStringLiteral("（空）"), QStringLiteral("（空）")}, writer::kMsgNoMatchingModel)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EmulatorProcess emu(c.emulator);
        const CliResult r = run({"read", "--port", emu.path()});
        EXPECT_EQ(r.exitCode, c.exitCode);
        EXPECT_EQ(r.out, c.out);
        // No message here may contain the write-again phrase 重新写码, whatever the exit code.
        EXPECT_FALSE(r.out.contains(QStringLiteral("重新写码")));
        const QList<QJsonObject> rx = emu.entries("rx");
        // One emulator per case, so exactly one frame, the query, even when the reply is damaged.
        ASSERT_EQ(rx.size(), 1);
        EXPECT_EQ(EmulatorProcess::bytesOf(rx.first()), QByteArray("TAVROKCX"));
    }

    // Without a library to compare with, nothing is sent.
    EmulatorProcess emu;
    // With the library removed, read must exit 1, name data.mdb on stderr and send nothing, so the
    // library is opened before the port is written to.
    ASSERT_TRUE(QFile::remove(dir_.filePath("data.mdb")));
    const CliResult r = run({"read", "--port", emu.path()});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, QString());
    EXPECT_TRUE(r.err.contains("data.mdb")) << r.err.toStdString();
    EXPECT_TRUE(emu.entries("rx").isEmpty());
}

// --library names the library write and read take their records from: a
// team library's URL as well as a file. A password in the URL, or a server
// that cannot be reached, stops the command before anything is sent.
TEST_F(Cli, WriteAndReadTakeATeamLibrary) {
    requireTestServer();
    const QString url = testsupport::freshServerLibrary(QStringLiteral("cli_library"));
    // The server library gets Team Z9, which data.mdb lacks, so the plain write below exits 3 and
    // only the --library write finds the model.
    codedb::CodeLibrary(url).add({{}, "Team Z9", "19200", QStringLiteral("偶"), "AA", "BB", "CC", "DD"});
    EmulatorProcess emu;
    const QStringList write = {"write", "--port", emu.path(), "--controller", "L200-2010", "--model", "Team Z9"};

    const CliResult fromFile = run(write);
    EXPECT_EQ(fromFile.exitCode, 3) << "data.mdb does not hold the team's model";
    const CliResult written = run(write + QStringList{"--library", url});
    EXPECT_EQ(written.exitCode, 0) << written.err.toStdString();
    EXPECT_EQ(written.out, writer::kMsgVerified);
    const CliResult read = run({"read", "--port", emu.path(), "--library", url});
    EXPECT_EQ(read.exitCode, 0) << read.err.toStdString();
    EXPECT_TRUE(read.out.endsWith(QStringLiteral("库中相同的型号：Team Z9"))) << read.out.toStdString();
    // The count after the successful read is the baseline: none of the refusals below may add to
    // it.
    const qsizetype sent = emu.entries("rx").size();

    QUrl withPassword(url);
    withPassword.setPassword("s3cret");
    QUrl closed(url);
    closed.setPort(1);
    // An unreachable library makes write exit 3, the same code as a model not found, while read
    // exits 1; a password in the URL exits 1 for both.
    const struct {
        QStringList args;
        int exitCode;
        QString reason;
    } refusals[] = {
        {write + QStringList{"--library", withPassword.toString()}, 1, ".pgpass"},
        {{"read", "--port", emu.path(), "--library", withPassword.toString()}, 1, ".pgpass"},
        {write + QStringList{"--library", closed.toString()}, 3, "127.0.0.1:1"},
        {{"read", "--port", emu.path(), "--library", closed.toString()}, 1, "127.0.0.1:1"},
    };
    for (const auto& c : refusals) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        const CliResult r = run(c.args);
        EXPECT_EQ(r.exitCode, c.exitCode);
        EXPECT_EQ(r.out, QString());
        EXPECT_TRUE(r.err.contains(c.reason)) << r.err.toStdString();
        // The password must not appear anywhere in stderr.
        EXPECT_FALSE(r.err.contains("s3cret")) << r.err.toStdString();
    }
    EXPECT_EQ(emu.entries("rx").size(), sent) << "nothing sent after a refusal";
}

// Both help flags print usage to stdout with exit 0 and nothing on stderr, whereas usage errors
// print it to stderr with exit 2.
TEST_F(Cli, HelpAndVersionGoToStandardOutput) {
    for (const QString& flag : {QStringLiteral("--help"), QStringLiteral("-h")}) {
        const CliResult r = run({flag});
        EXPECT_EQ(r.exitCode, 0) << flag.toStdString();
        EXPECT_TRUE(r.out.startsWith(QStringLiteral("用法"))) << r.out.toStdString();
        EXPECT_TRUE(r.out.contains(QStringLiteral("codewriter-cli write --port PORT"))) << r.out.toStdString();
        EXPECT_TRUE(r.out.contains(QStringLiteral("codewriter-cli read --port PORT"))) << r.out.toStdString();
        EXPECT_EQ(r.err, QString());
    }
    const CliResult version = run({"--version"});
    EXPECT_EQ(version.exitCode, 0);
    // Asserted first so that an unreadable or unparsed CMake cache fails here rather than as a
    // mismatch with "codewriter-cli ".
    ASSERT_FALSE(projectVersion().isEmpty());
    EXPECT_EQ(version.out, QStringLiteral("codewriter-cli ") + projectVersion());
}

// A port that cannot be opened is an error, not a result.
TEST_F(Cli, PortErrorsGoToStandardError) {
    // A path under the temporary directory that nothing creates.
    const QString absent = dir_.filePath("no-such-port");
    const QStringList commands[] = {
        {"cable-check", "--port", absent},
        {"write", "--port", absent, "--controller", "L200-2010", "--model", "Test X1"},
        {"read", "--port", absent},
    };
    // Each command must exit 1 with stdout empty and a message naming the port on stderr.
    for (const QStringList& args : commands) {
        SCOPED_TRACE(args.first().toStdString());
        const CliResult r = run(args);
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(r.out, QString());
        EXPECT_TRUE(r.err.contains(QStringLiteral("串口"))) << r.err.toStdString();
    }
}

// Stdout is appended to data.mdb itself, as with ">> data.mdb": the CLI must exit 3 with a message
// mentioning 代码库, leave the file's bytes unchanged and send nothing.
TEST_F(Cli, OutputNeverLandsOnTheLibrary) {
    EmulatorProcess emu;
    const QString library = dir_.filePath("data.mdb");
    QFile file(library);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The snapshot is taken and the file closed before the run, so the later read sees exactly
    // what the child left on disk.
    const QByteArray before = file.readAll();
    file.close();
    const CliResult r =
        run({"write", "--port", emu.path(), "--controller", "L200-2010", "--model", "Test X1"}, {}, library);
    EXPECT_EQ(r.exitCode, 3);
    EXPECT_TRUE(r.err.contains(QStringLiteral("代码库"))) << r.err.toStdString();
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), before);
    EXPECT_TRUE(emu.entries("rx").isEmpty());
}

// Cable-check prints its outcome on stdout either way: exit 0 with kMsgCableOk when the emulator
// answers, exit 1 with kMsgCableCheckFailed when it is silent, unlike port errors, which go to
// stderr.
TEST_F(Cli, CableCheckAndPorts) {
    {
        EmulatorProcess emu;
        const CliResult r = run({"cable-check", "--port", emu.path()});
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_EQ(r.out, writer::kMsgCableOk);
    }
    {
        EmulatorProcess emu({"--silent"});
        const CliResult r = run({"cable-check", "--port", emu.path()});
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(r.out, writer::kMsgCableCheckFailed);
    }
    EmulatorProcess emu;
    // The emulator's path is the only extra port, so the listing must hold exactly one item.
    const CliResult listed = run({"ports"}, emu.path());
    EXPECT_EQ(listed.exitCode, 0);
    // The listed item names the emulator's device, in the selector's form.
    const QStringList items = listed.out.split('\n');
    ASSERT_EQ(items.size(), 1);
    EXPECT_TRUE(items[0].endsWith(')'));
    // Parsing the item back with portNameFromItem and devicePathForName must give the emulator's
    // device path.
    EXPECT_EQ(serial::devicePathForName(serial::portNameFromItem(items[0])), emu.path());
    // With no extra ports there is nothing to list, and ports exits 1.
    EXPECT_EQ(run({"ports"}).exitCode, 1);
}
