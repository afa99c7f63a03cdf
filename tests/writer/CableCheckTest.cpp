// The cable check end to end against the emulator's answers.
#include <QSignalSpy>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <unistd.h>

#include "serial/EmulatorProcess.h"
#include "serial/SerialLink.h"
#include "writer/CableCheck.h"
#include "writer/ControllerFrames.h"
#include "writer/ReceiveLog.h"
#include "writer/WriteSession.h"
#include "writer/WriterMessages.h"

using namespace writer;
using serial::SerialLink;
using serialtest::EmulatorProcess;
using serialtest::waitFor;

namespace {

constexpr int kWaitMs = 400;

struct Result {
    CableOutcome outcome = CableOutcome::PortError;
    QStringList messages;
    QList<CableOutcome> messageOutcomes;  // what each message says it reports
    bool toldWhileRunning = false;        // a message came before the tick
    bool finished = false;
    bool openAfterStart = false;
};

Result check(SerialLink& link, ReceiveLog& received, const QString& port) {
    CableCheck cable(link, received, {kWaitMs});
    Result r;
    QObject::connect(&cable, &CableCheck::message, [&](const QString& t, CableOutcome o) {
        r.messages << t;
        r.messageOutcomes << o;
        r.toldWhileRunning = r.toldWhileRunning || cable.running();
    });
    QObject::connect(&cable, &CableCheck::finished, [&](CableOutcome o, const QString&) {
        r.outcome = o;
        r.finished = true;
    });
    cable.start(port);
    r.openAfterStart = link.isOpen();
    waitFor([&] { return r.finished; }, 5000);
    return r;
}

}  // namespace

TEST(CableCheck, AnswersAsTheControllerGivesThem) {
    struct Case {
        const char* name;
        QStringList emulator;
        CableOutcome outcome;
        QStringList messages;
    };
    const Case cases[] = {
        {"answer in one event", {}, CableOutcome::Healthy, {kMsgCableOk}},
        // Seen whole across events: a split answer is still the controller's.
        {"five bytes, then three", {"--split-token", "5:60"}, CableOutcome::Healthy, {kMsgCableOk}},
        {"three bytes, then five", {"--split-token", "3:60"}, CableOutcome::Healthy, {kMsgCableOk}},
        {"answer after the tick", {"--token-delay", "700"}, CableOutcome::NoAnswer, {kMsgCableCheckFailed}},
        {"no answer", {"--silent"}, CableOutcome::NoAnswer, {kMsgCableCheckFailed}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EmulatorProcess emu(c.emulator);
        SerialLink link;
        ReceiveLog received(link);
        const Result r = check(link, received, emu.path());
        ASSERT_TRUE(r.finished);
        EXPECT_EQ(r.outcome, c.outcome);
        EXPECT_EQ(r.messages, c.messages);
        EXPECT_EQ(r.messageOutcomes, QList<CableOutcome>{c.outcome});
        // A healthy cable is reported as the answer arrives, a failure at the tick.
        EXPECT_EQ(r.toldWhileRunning, c.outcome == CableOutcome::Healthy);
        // The port the check opened stays open until its tick, then closes.
        EXPECT_TRUE(r.openAfterStart);
        EXPECT_FALSE(link.isOpen());
        const auto rx = emu.entries("rx");
        ASSERT_EQ(rx.size(), 1);
        EXPECT_EQ(EmulatorProcess::bytesOf(rx[0]), cableToken());
    }
}

TEST(CableCheck, ALateAnswerNeverMakesALaterCheckPass) {
    // Each answer comes after its check's tick; the second check must fail
    // as the first did, and nothing in between may claim success.
    EmulatorProcess emu({"--token-delay", "600"});
    SerialLink link;
    ReceiveLog received(link);
    const Result first = check(link, received, emu.path());
    EXPECT_EQ(first.outcome, CableOutcome::NoAnswer);
    QTest::qWait(400);  // the late answer arrives now
    const Result second = check(link, received, emu.path());
    EXPECT_EQ(second.outcome, CableOutcome::NoAnswer);
    EXPECT_EQ(first.messages + second.messages, (QStringList{kMsgCableCheckFailed, kMsgCableCheckFailed}));
}

TEST(CableCheck, ReceivedBytesAreLoggedAsUppercaseHexInArrivalOrder) {
    EmulatorProcess emu({"--split-token", "2:40"});
    SerialLink link;
    ReceiveLog received(link);
    QList<QByteArray> events;
    QObject::connect(&received, &ReceiveLog::received, [&](const QByteArray& b) { events << b; });
    check(link, received, emu.path());
    EXPECT_EQ(received.text(), QStringLiteral("4D5A4E5A46525649"));
    EXPECT_GE(events.size(), 2);
    EXPECT_EQ(events.join(), cableToken());
}

// A controller that keeps talking cannot grow the log without end: past its
// limit the older half goes, in whole hex pairs, and the newest bytes stay.
TEST(CableCheck, TheLogKeepsItsNewestPartWhenItOutgrowsItsLimit) {
    EmulatorProcess emu;
    SerialLink link;
    ReceiveLog received(link, nullptr, 40);
    link.openControllerLink(emu.path(), 1);
    const QString token = QStringLiteral("4D5A4E5A46525649");
    for (int i = 0; i < 3; ++i) {
        link.send(cableToken());
        const qsizetype before = received.text().size();
        ASSERT_TRUE(serialtest::waitFor([&] { return received.text().size() != before; }));
        serialtest::waitFor([&] { return received.text().endsWith(token); });
    }
    // 48 digits went past 40 (however the answers were split into events):
    // what remains is the newest part, in whole pairs, within the limit.
    const QString text = received.text();
    EXPECT_LE(text.size(), 40);
    EXPECT_EQ(text.size() % 2, 0);
    EXPECT_TRUE((token + token + token).endsWith(text)) << text.toStdString();
    EXPECT_TRUE(text.endsWith(token));
}

TEST(CableCheck, ItsTickLeavesAPortThatAWriteSessionTookOver) {
    EmulatorProcess emu({"--silent"});
    SerialLink link;
    ReceiveLog received(link);
    CableCheck cable(link, received, {200});
    QSignalSpy checked(&cable, &CableCheck::finished);
    WriteTiming timing;
    timing.frameIntervalMs = 80;  // the check's tick falls among the frames
    WriteSession session(link, received, timing);
    QSignalSpy written(&session, &WriteSession::finished);
    ASSERT_TRUE(cable.start(emu.path()));
    WriteRequest r;
    r.port = emu.path();
    r.model = "Test X1";
    r.codes = {"9600", QStringLiteral("无"), "AA", "BB", "CC", "DD"};
    ASSERT_TRUE(session.start(r));
    ASSERT_TRUE(waitFor([&] { return !written.isEmpty(); }, 15000));
    EXPECT_EQ(checked.size(), 1);
    // All six frames reached the controller: the tick did not cut the line.
    EXPECT_EQ(emu.entries("rx").size(), 1 + 6);
    EXPECT_EQ(written[0][0].value<WriteOutcome>(), WriteOutcome::NoReply);
}

namespace {

// A far end that answers whatever a test wants, on a pseudo-terminal.
class RawPeer {
public:
    RawPeer() {
        char name[256] = {};
        if (::openpty(&master_, &slave_, name, nullptr, nullptr) == 0) {
            path_ = QString::fromLocal8Bit(name);
            ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
        }
    }
    ~RawPeer() {
        if (master_ >= 0)
            ::close(master_);
        if (slave_ >= 0)
            ::close(slave_);
    }
    const QString& path() const { return path_; }
    QByteArray read() {
        char buf[256];
        const ssize_t n = ::read(master_, buf, sizeof buf);
        return n > 0 ? QByteArray(buf, n) : QByteArray();
    }
    void write(const QByteArray& bytes) { EXPECT_EQ(::write(master_, bytes.data(), bytes.size()), bytes.size()); }

private:
    int master_ = -1;
    int slave_ = -1;
    QString path_;
};

}  // namespace

// Only the eight letters themselves count: not with a byte more, not in the
// other letter case, not a part of them.
TEST(CableCheck, OnlyTheExactTokenCounts) {
    const struct {
        QByteArray answer;
        CableOutcome outcome;
    } cases[] = {
        {"MZNZFRVI", CableOutcome::Healthy},
        {"MZNZFRVIX", CableOutcome::NoAnswer},
        {"XMZNZFRVI", CableOutcome::NoAnswer},
        {"mznzfrvi", CableOutcome::NoAnswer},
        {"MZNZFRV", CableOutcome::NoAnswer},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer.toStdString());
        RawPeer peer;
        ASSERT_FALSE(peer.path().isEmpty());
        SerialLink link;
        ReceiveLog received(link);
        CableCheck cable(link, received, {kWaitMs});
        QSignalSpy finished(&cable, &CableCheck::finished);
        QSignalSpy messages(&cable, &CableCheck::message);
        ASSERT_TRUE(cable.start(peer.path()));
        QByteArray token;
        ASSERT_TRUE(waitFor([&] {
            token += peer.read();
            return token.size() >= 8;
        }));
        EXPECT_EQ(token, cableToken());
        peer.write(c.answer);
        ASSERT_TRUE(waitFor([&] { return !finished.isEmpty(); }));
        EXPECT_EQ(finished[0][0].value<CableOutcome>(), c.outcome);
        ASSERT_EQ(messages.size(), 1);
        EXPECT_EQ(messages[0][1].value<CableOutcome>(), c.outcome);
        // Whatever came back is in the log, as uppercase digit pairs.
        EXPECT_EQ(received.text(), QString::fromLatin1(c.answer.toHex().toUpper()));
    }
}

TEST(CableCheck, APortThatDoesNotExistIsReported) {
    SerialLink link;
    ReceiveLog received(link);
    const Result r = check(link, received, "/dev/codewriter-no-such-port");
    ASSERT_TRUE(r.finished);
    EXPECT_EQ(r.outcome, CableOutcome::PortError);
    ASSERT_EQ(r.messages.size(), 1);
    EXPECT_EQ(r.messageOutcomes, QList<CableOutcome>{CableOutcome::PortError});
    EXPECT_FALSE(link.isOpen());
}
