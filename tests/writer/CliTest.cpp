// codewriter-cli as a user runs it: a data.mdb in the working directory, the
// emulator's port, and the exit code and printed message.
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "codedb/CodeLibrary.h"
#include "codedb/jet/JetFormat.h"
#include "serial/EmulatorProcess.h"
#include "serial/PortNames.h"
#include "writer/WriterMessages.h"

using serialtest::EmulatorProcess;

namespace {

struct CliResult {
    int exitCode = -1;
    QString out;
};

class Cli : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        const std::vector<codedb::ProjectorRecord> records{
            {{}, "Test X1", "9600", QStringLiteral("无"), "A1B2", "C3D4E5", "0102030405", "F00D"},
            {{}, "Test Y2", "19200", QStringLiteral("偶"), "AA", "BB", "CC", "DD"},
        };
        codedb::CodeLibrary::create(dir_.filePath("data.mdb"), jet::Version::Jet4, records);
    }

    CliResult run(const QStringList& args, const QString& extraPorts = {}) {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("CODEWRITER_TIME_SCALE", "0.05");
        env.insert("CODEWRITER_SYSTEM_PORTS", "0");
        env.insert("CODEWRITER_EXTRA_PORTS", extraPorts);
        p.setProcessEnvironment(env);
        p.setWorkingDirectory(dir_.path());
        p.start(QStringLiteral(CODEWRITER_CLI), args);
        if (!p.waitForFinished(20000)) {
            p.kill();
            p.waitForFinished();
            return {};
        }
        return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
                QString::fromUtf8(p.readAllStandardOutput()).trimmed()};
    }

    QTemporaryDir dir_;
};

}  // namespace

TEST_F(Cli, WriteExitsZeroOnlyWhenTheCodesAreWritten) {
    struct Case {
        const char* name;
        QStringList emulator;
        QStringList args;
        int exitCode;
        QString out;
    };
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
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EmulatorProcess emu(c.emulator);
        const CliResult r = run(QStringList{"write", "--port", emu.path()} + c.args);
        EXPECT_EQ(r.exitCode, c.exitCode);
        EXPECT_EQ(r.out, c.out);
    }
}

TEST_F(Cli, RefusalsAndMistakesSendNothing) {
    EmulatorProcess emu;
    const struct {
        QStringList args;
        int exitCode;
    } cases[] = {
        {{"write", "--port", emu.path(), "--controller", "L200-2010", "--model", "test x1"}, 3},  // exact match only
        {{"write", "--port", emu.path(), "--controller", "L300", "--model", "Test X1"}, 2},
        {{"write", "--port", emu.path(), "--controller", "L200-2010"}, 2},
        {{"frobnicate"}, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        EXPECT_EQ(run(c.args).exitCode, c.exitCode);
    }
    EXPECT_TRUE(emu.entries("rx").isEmpty());
}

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
    const CliResult listed = run({"ports"}, emu.path());
    EXPECT_EQ(listed.exitCode, 0);
    // The listed item names the emulator's device, in the selector's form.
    const QStringList items = listed.out.split('\n');
    ASSERT_EQ(items.size(), 1);
    EXPECT_TRUE(items[0].endsWith(')'));
    EXPECT_EQ(serial::devicePathForName(serial::portNameFromItem(items[0])), emu.path());
    EXPECT_EQ(run({"ports"}).exitCode, 1);
}
