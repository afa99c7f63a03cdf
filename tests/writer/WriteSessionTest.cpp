// Write sessions end to end: the serial link on a pseudo-terminal, the
// controller emulator at the other end, intervals shortened.
#include <QElapsedTimer>
#include <QSignalSpy>
#include <gtest/gtest.h>

#include "codedb/ProjectorRecord.h"
#include "serial/EmulatorProcess.h"
#include "serial/SerialLink.h"
#include "writer/CableCheck.h"
#include "writer/ControllerFrames.h"
#include "writer/ReceiveLog.h"
#include "writer/WriteSession.h"
#include "writer/WriterMessages.h"

using namespace writer;
using serialtest::EmulatorProcess;
using serialtest::waitFor;

namespace {

const codedb::ProjectorRecord kRecord{{}, "Test X1", "9600", QStringLiteral("偶"),
                                      "A1B2", "C3D4E5", "0102030405", "F00D"};

// Short, but with room between checks for a late reply to land in.
WriteTiming fastTiming() {
    WriteTiming t;
    t.frameIntervalMs = 40;
    t.verifyIntervalMs = 300;
    t.textIntervalMs = 60;
    return t;
}

WriteRequest request(const QString& port, Framing framing, bool oneKey = false) {
    WriteRequest r;
    r.port = port;
    r.model = kRecord.model;
    r.codes = writeCodesFromRecord(kRecord);
    r.framing = framing;
    r.oneKey = oneKey;
    return r;
}

// One session's result as the dialog would see it.
struct Run {
    WriteOutcome outcome = WriteOutcome::PortError;
    QStringList messages;
    int pendingChecks = 0;
    bool finished = false;
};

struct Bench {
    serial::SerialLink link;
    ReceiveLog received{link};
    WriteSession session{link, received, fastTiming()};
    Run run;
    Bench() {
        QObject::connect(&session, &WriteSession::message, [this](const QString& t) { run.messages << t; });
        QObject::connect(&session, &WriteSession::replyPending, [this](int) { ++run.pendingChecks; });
        QObject::connect(&session, &WriteSession::finished, [this](WriteOutcome o, const QString&) {
            run.outcome = o;
            run.finished = true;
        });
    }
    bool startAndWait(const WriteRequest& r, const std::function<void()>& afterStart = {}) {
        run = {};
        session.start(r);
        if (afterStart)
            afterStart();
        return waitFor([&] { return run.finished; }, 15000);
    }
};

QList<QByteArray> received(const EmulatorProcess& emu) {
    QList<QByteArray> frames;
    for (const QJsonObject& line : emu.entries("rx"))
        frames << EmulatorProcess::bytesOf(line);
    return frames;
}

}  // namespace

TEST(WriteSession, BinaryFramesGoOutInOrderAndTheReplyIsVerified) {
    EmulatorProcess emu;
    ASSERT_FALSE(emu.path().isEmpty());
    Bench b;
    ASSERT_TRUE(b.startAndWait(request(emu.path(), Framing::Binary, true)));
    EXPECT_EQ(b.run.outcome, WriteOutcome::Verified);
    EXPECT_EQ(b.run.messages, QStringList{kMsgVerified});
    EXPECT_EQ(b.run.pendingChecks, 0);

    const auto settings = *settingFrames(request("", Framing::Binary).codes);
    const QList<QByteArray> expected{settings[0], settings[1], settings[2], settings[3], optionFrame(true),
                                     queryFrame()};
    EXPECT_EQ(received(emu), expected);
    // The reply was used up by the check; the port stays open afterwards.
    EXPECT_TRUE(b.received.text().isEmpty());
    EXPECT_TRUE(b.link.isOpen());
}

// A batch writer starts the next session from the last one's end: the new
// session keeps its own timeline (its second frame one interval after its
// first, not two).
TEST(WriteSession, ASessionStartedFromThePreviousEndKeepsItsOwnTimeline) {
    EmulatorProcess emu;
    ASSERT_FALSE(emu.path().isEmpty());
    WriteTiming timing = fastTiming();
    // Long enough that a stalled machine cannot make one interval look like two.
    timing.frameIntervalMs = 1000;
    serial::SerialLink link;
    ReceiveLog received{link};
    WriteSession session{link, received, timing};
    QElapsedTimer clock;
    QList<qint64> secondSessionFrames;
    int sessions = 0;
    QObject::connect(&session, &WriteSession::finished, [&](WriteOutcome o, const QString&) {
        EXPECT_EQ(o, WriteOutcome::Verified);
        if (++sessions == 1)
            session.start(request(emu.path(), Framing::Binary));
    });
    QObject::connect(&session, &WriteSession::frameSent, [&](int index, int, const QByteArray&) {
        if (sessions == 1 && index <= 1)
            secondSessionFrames << clock.elapsed();
    });
    clock.start();
    session.start(request(emu.path(), Framing::Binary));
    ASSERT_TRUE(waitFor([&] { return secondSessionFrames.size() == 2; }, 15000));
    session.abort();
    const qint64 gap = secondSessionFrames[1] - secondSessionFrames[0];
    EXPECT_GE(gap, 850) << "frame 0 goes out after the port opened; a stall shortens the gap";
    EXPECT_LT(gap, 1700) << "a second interval was added to the new session's first tick";
}

// Emulator faults and the one-key state at verification time, against the
// outcome, its message and how many checks had to wait.
TEST(WriteSession, VerificationOutcomes) {
    struct Case {
        const char* name;
        QStringList emulator;
        bool oneKeyAtStart;
        bool oneKeyAtCheck;
        WriteOutcome outcome;
        QString message;
        int pendingChecks;
        ReplyField field = ReplyField::None;
    };
    const Case cases[] = {
        {"reply only by the second check", {"--reply-delay", "420"}, false, false, WriteOutcome::Verified,
         kMsgVerified, 1},
        {"no reply", {"--silent"}, false, false, WriteOutcome::NoReply, kMsgNoReply, 2},
        {"reply cut short", {"--short-reply", "200"}, false, false, WriteOutcome::NoReply, kMsgNoReply, 2},
        {"wrong byte in the first command", {"--wrong-byte", "4"}, false, false, WriteOutcome::Mismatch,
         kMsgReplyMismatch, 0, ReplyField::Video},
        {"wrong baud code", {"--wrong-byte", "0"}, false, false, WriteOutcome::Mismatch, kMsgReplyMismatch, 0,
         ReplyField::BaudCode},
        {"one-key switched on after start", {}, false, true, WriteOutcome::Mismatch, kMsgReplyMismatch, 0,
         ReplyField::OneKey},
        {"one-key switched off after start", {}, true, false, WriteOutcome::Mismatch, kMsgReplyMismatch, 0,
         ReplyField::OneKey},
        {"one-key on throughout", {}, true, true, WriteOutcome::Verified, kMsgVerified, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EmulatorProcess emu(c.emulator);
        Bench b;
        ASSERT_TRUE(b.startAndWait(request(emu.path(), Framing::Binary, c.oneKeyAtStart),
                                   [&] { b.session.setOneKey(c.oneKeyAtCheck); }));
        EXPECT_EQ(b.run.outcome, c.outcome);
        EXPECT_EQ(b.run.messages, QStringList{c.message});
        EXPECT_EQ(b.run.pendingChecks, c.pendingChecks);
        if (c.outcome == WriteOutcome::Mismatch) {
            EXPECT_EQ(b.session.lastCheck().field, c.field);
        }
        // The option frame carried the state at start.
        const auto frames = received(emu);
        ASSERT_EQ(frames.size(), 6);
        EXPECT_EQ(frames[4], optionFrame(c.oneKeyAtStart));
    }
}

TEST(WriteSession, LeftoverBytesDoNotFailTheNextVerification) {
    EmulatorProcess emu;
    Bench b;
    // A cable check's answer, and then a session that found no reply and
    // left its partial bytes: both stay out of the next session's reply.
    CableCheck check(b.link, b.received, {300});
    QSignalSpy checked(&check, &CableCheck::finished);
    check.start(emu.path());
    ASSERT_TRUE(waitFor([&] { return !checked.isEmpty(); }));
    ASSERT_EQ(b.received.text(), QString::fromLatin1(cableToken().toHex().toUpper()));

    ASSERT_TRUE(b.startAndWait(request(emu.path(), Framing::Binary)));
    EXPECT_EQ(b.run.outcome, WriteOutcome::Verified);

    // A second write straight after, with stray bytes waiting in the log.
    b.received.clear();
    b.link.send(cableToken());
    ASSERT_TRUE(waitFor([&] { return !b.received.text().isEmpty(); }));
    ASSERT_TRUE(b.startAndWait(request(emu.path(), Framing::Binary)));
    EXPECT_EQ(b.run.outcome, WriteOutcome::Verified);
}

TEST(WriteSession, BothTextControllersGetTheSameBytesAndTheSessionCompletes) {
    QList<QByteArray> sent[2];
    const char* types[2] = {"L200-09", "L600"};
    const auto texts = *textFrames(request("", Framing::Text).codes);
    const QList<QByteArray> expected{hexTextToBytes(texts[0]), hexTextToBytes(texts[1]), hexTextToBytes(texts[2]),
                                     hexTextToBytes(texts[3])};
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(types[i]);
        // A short gap, so the emulator ends each text frame well before the next.
        EmulatorProcess emu({"--type", types[i], "--gap", "15"});
        Bench b;
        QList<int> indexes;
        QObject::connect(&b.session, &WriteSession::frameSent, [&](int index, int, const QByteArray&) {
            indexes << index;
        });
        ASSERT_TRUE(b.startAndWait(request(emu.path(), Framing::Text, true)));
        EXPECT_EQ(b.run.outcome, WriteOutcome::SendingComplete);
        EXPECT_EQ(b.run.messages, QStringList{kMsgSendingComplete});
        EXPECT_EQ(indexes, (QList<int>{0, 1, 2, 3}));
        EXPECT_FALSE(b.link.isOpen());
        // The emulator logs a text frame once the line has been quiet for its
        // gap, which a stalled machine can push past the session's end.
        waitFor([&] { return received(emu).size() >= expected.size(); });
        sent[i] = received(emu);
        EXPECT_EQ(sent[i], expected);
    }
    EXPECT_EQ(sent[0], sent[1]);
}

// Records the frames cannot carry, and an empty model, are refused with the
// port never opened and nothing on the line.
TEST(WriteSession, MalformedRecordsAreRefusedBeforeThePortOpens) {
    struct Case {
        const char* name;
        Framing framing;
        std::function<void(WriteRequest&)> spoil;
    };
    const QString tooLongBinary = QString(2 * (kMaxBinaryCommandBytes + 1), 'A');
    const QString tooLongText = QString(2 * (kMaxTextCommandBytes + 1), 'B');
    const Case cases[] = {
        {"no model", Framing::Binary, [](WriteRequest& r) { r.model = "  "; }},
        {"baud outside the list", Framing::Binary, [](WriteRequest& r) { r.codes.baud = "1234"; }},
        {"baud outside the list, text", Framing::Text, [](WriteRequest& r) { r.codes.baud = "abc"; }},
        {"unknown parity", Framing::Text, [](WriteRequest& r) { r.codes.parity = "n"; }},
        {"odd hex", Framing::Binary, [](WriteRequest& r) { r.codes.vga = "ABC"; }},
        {"not hex", Framing::Text, [](WriteRequest& r) { r.codes.powerOff = "0G"; }},
        {"too long for a setting frame", Framing::Binary, [&](WriteRequest& r) { r.codes.powerOn = tooLongBinary; }},
        {"too long for a text frame", Framing::Text, [&](WriteRequest& r) { r.codes.video = tooLongText; }},
    };
    EmulatorProcess emu;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bench b;
        int opened = 0;
        QObject::connect(&b.link, &serial::SerialLink::openChanged, [&](bool open) { opened += open; });
        WriteRequest r = request(emu.path(), c.framing);
        c.spoil(r);
        b.run = {};
        EXPECT_FALSE(b.session.start(r));
        // Refused at once, not later.
        EXPECT_TRUE(b.run.finished);
        EXPECT_EQ(b.run.outcome, WriteOutcome::Refused);
        const QString expected = r.model.trimmed().isEmpty() ? kMsgChooseModel : *writeRefusal(r.codes, c.framing);
        EXPECT_EQ(b.run.messages, QStringList{expected});
        EXPECT_FALSE(b.session.running());
        EXPECT_EQ(opened, 0);
        EXPECT_FALSE(b.link.isOpen());
    }
    QTest::qWait(150);
    EXPECT_TRUE(emu.entries("rx").isEmpty());
}

TEST(WriteSession, ALostDeviceEndsTheSessionWithItsText) {
    EmulatorProcess emu({"--close-after", "2"});
    Bench b;
    ASSERT_TRUE(b.startAndWait(request(emu.path(), Framing::Binary)));
    EXPECT_EQ(b.run.outcome, WriteOutcome::PortError);
    ASSERT_EQ(b.run.messages.size(), 1);
    EXPECT_FALSE(b.run.messages[0].isEmpty());
    EXPECT_FALSE(b.session.running());
}

TEST(WriteSession, APortThatDoesNotExistIsReportedNotThrown) {
    Bench b;
    ASSERT_TRUE(b.startAndWait(request("/dev/codewriter-no-such-port", Framing::Binary)));
    EXPECT_EQ(b.run.outcome, WriteOutcome::PortError);
    ASSERT_EQ(b.run.messages.size(), 1);
    EXPECT_FALSE(b.link.isOpen());
}
