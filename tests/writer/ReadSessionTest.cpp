// Read sessions end to end: the serial link on a pseudo-terminal, the
// controller emulator at the other end, intervals shortened.
#include <QSignalSpy>
#include <gtest/gtest.h>

#include "serial/EmulatorProcess.h"
#include "serial/SerialLink.h"
#include "writer/ReadSession.h"
#include "writer/ReceiveLog.h"
#include "writer/WriterMessages.h"

using namespace writer;
using serialtest::EmulatorProcess;
using serialtest::waitFor;

namespace {

constexpr int kCheckMs = 300;

struct Result {
    ReadOutcome outcome = ReadOutcome::PortError;
    QString text;
    int finishedCount = 0;
};

}  // namespace

// Emulator faults against the outcome and what the session read.
TEST(ReadSession, OutcomesAtTheChecks) {
    const struct {
        const char* name;
        QStringList emulator;
        ReadOutcome outcome;
        QString text;
    } cases[] = {
        {"at once", {}, ReadOutcome::Read, {}},
        // Past the first check, before the last: the checks keep waiting.
        {"late", {"--reply-delay", QString::number(kCheckMs * 3 / 2)}, ReadOutcome::Read, {}},
        {"after the last check", {"--reply-delay", QString::number(kCheckMs * 6)}, ReadOutcome::NoReply,
         kMsgReadNoReply},
        {"silent", {"--silent"}, ReadOutcome::NoReply, kMsgReadNoReply},
        {"short", {"--short-reply", "349"}, ReadOutcome::ShortReply, kMsgDumpTooShort.arg(349)},
        {"damaged", {"--wrong-byte", "1:4"}, ReadOutcome::Damaged, kMsgDumpSlotNumber.arg(1).arg(4)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EmulatorProcess emu(c.emulator);
        ASSERT_FALSE(emu.path().isEmpty());
        serial::SerialLink link;
        ReceiveLog received(link);
        ReadTiming timing;
        timing.checkIntervalMs = kCheckMs;
        ReadSession session(link, received, timing);
        Result result;
        QObject::connect(&session, &ReadSession::finished, [&](ReadOutcome o, const QString& text) {
            result.outcome = o;
            result.text = text;
            ++result.finishedCount;
        });
        ASSERT_TRUE(session.start(emu.path()));
        EXPECT_TRUE(session.running());
        ASSERT_TRUE(waitFor([&] { return result.finishedCount > 0; }, 10000));
        EXPECT_EQ(result.outcome, c.outcome);
        EXPECT_EQ(result.text, c.text);
        EXPECT_FALSE(session.running());
        EXPECT_EQ(session.reading().contents.has_value(), c.outcome == ReadOutcome::Read);
        if (c.outcome == ReadOutcome::Read) {
            // A controller never written holds empty commands in their places.
            EXPECT_EQ(session.reading().contents->command(CommandNumber::PowerOff), "");
        }
        // The port stays open, as after a write; the reply was used up.
        EXPECT_TRUE(link.isOpen());
        EXPECT_TRUE(received.text().isEmpty());
        QTest::qWait(50);
        EXPECT_EQ(result.finishedCount, 1);
    }
}

TEST(ReadSession, PortRefusalsAndLossEndTheSession) {
    serial::SerialLink link;
    ReceiveLog received(link);
    ReadSession session(link, received, ReadTiming{}.scaled(0.15));
    QSignalSpy finished(&session, &ReadSession::finished);
    EXPECT_FALSE(session.start(QStringLiteral("/nonexistent/port")));
    ASSERT_EQ(finished.size(), 1);
    EXPECT_EQ(finished[0][0].value<ReadOutcome>(), ReadOutcome::PortError);
    EXPECT_FALSE(finished[0][1].toString().isEmpty());

    EmulatorProcess emu({"--silent"});
    ASSERT_TRUE(session.start(emu.path()));
    emu.kill();
    ASSERT_TRUE(waitFor([&] { return finished.size() == 2; }, 5000));
    EXPECT_EQ(finished[1][0].value<ReadOutcome>(), ReadOutcome::PortError);
    EXPECT_FALSE(session.running());
}
