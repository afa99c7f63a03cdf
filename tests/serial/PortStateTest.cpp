// The main dialog's port logic: toggle, selection change, search follow-up,
// lamp and caption, against emulator ports found by a real search.
#include <QSignalSpy>
#include <gtest/gtest.h>

#include "EmulatorProcess.h"
#include "serial/CMSComm.h"
#include "serial/PortDiscovery.h"
#include "serial/PortState.h"
#include "serial/SerialError.h"

using namespace serial;
using serialtest::EmulatorProcess;
using serialtest::waitFor;

namespace {

// Each test gets two emulator ports, a and b, which a real search finds through
// kExtraPortsVariable. SetUp stops the test if either emulator did not start or if the search did
// not list exactly two ports.
class PortStateTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(a.path().isEmpty());
        ASSERT_FALSE(b.path().isEmpty());
        // The colon-joined list must be in the environment before SearchPorts runs. TearDown
        // removes it so that tests outside this fixture do not see these paths.
        qputenv(kExtraPortsVariable, (a.path() + ":" + b.path()).toLocal8Bit());
        items = state.SearchPorts();
        // The tests rely on items[1] naming b's port, since toggling it is expected to make
        // b.path() the comm port.
        ASSERT_EQ(items.size(), 2);
    }
    void TearDown() override { qunsetenv(kExtraPortsVariable); }

    // The port answers the cable token: it is the one the emulator serves.
    bool answersToken() {
        QByteArray got;
        // Appends each OnComm delivery. The connection is cut before returning because the lambda
        // captures the local got by reference, and any later OnComm would write to a dead
        // variable.
        auto c = QObject::connect(&comm, &CMSComm::OnComm, [&] { got += comm.GetInput(); });
        PrepareToReceive(comm, 8);
        comm.SetOutput("MZNZFRVI");
        // True once got equals the eight token bytes, within waitFor's default bound of 3000 ms.
        const bool ok = waitFor([&] { return got == "MZNZFRVI"; });
        QObject::disconnect(c);
        return ok;
    }

    EmulatorProcess a, b;
    CMSComm comm;
    // state is built from comm, so comm is declared before it. Members are built in declaration
    // order and destroyed in reverse, so comm outlives state.
    PortState state{comm};
    QStringList items;
};

}  // namespace

TEST_F(PortStateTest, TwoTogglesOpenAndCloseTheSelectedPort) {
    // Made before the first toggle, the spy counts one caption change per toggle: two in all, with
    // the last one back to the open caption.
    QSignalSpy captions(&state, &PortState::captionChanged);
    EXPECT_EQ(state.caption(), kOpenPortCaption);

    EXPECT_EQ(state.TogglePort(items[1]), PortAction::Opened);
    EXPECT_TRUE(comm.GetPortOpen());
    EXPECT_EQ(comm.GetCommPort(), b.path());
    EXPECT_EQ(state.caption(), kClosePortCaption);
    EXPECT_TRUE(state.lampLit());
    EXPECT_TRUE(answersToken());

    EXPECT_EQ(state.TogglePort(items[1]), PortAction::Closed);
    EXPECT_FALSE(comm.GetPortOpen());
    EXPECT_EQ(state.caption(), kOpenPortCaption);
    ASSERT_EQ(captions.count(), 2);
    EXPECT_EQ(captions.last().first().toString(), kOpenPortCaption);
}

TEST_F(PortStateTest, ANewSelectionClosesThePortAndTheNextToggleOpensTheNewOne) {
    ASSERT_EQ(state.TogglePort(items[0]), PortAction::Opened);
    state.OnSelChangePort();
    EXPECT_FALSE(comm.GetPortOpen());
    EXPECT_EQ(state.caption(), kOpenPortCaption);
    // The selection change closes the port but leaves the lamp lit, unlike the lost port in a
    // later test.
    EXPECT_TRUE(state.lampLit());

    ASSERT_EQ(state.TogglePort(items[1]), PortAction::Opened);
    EXPECT_EQ(comm.GetCommPort(), b.path());
    EXPECT_TRUE(answersToken());
    // Opening another port while one is open moves to it.
    ASSERT_EQ(state.OpenSelected(items[0]), PortAction::Opened);
    EXPECT_EQ(comm.GetCommPort(), a.path());
    EXPECT_EQ(state.caption(), kClosePortCaption);
}

TEST_F(PortStateTest, SearchFollowUpClosesThePortAndSaysWhatToEnable) {
    struct Case {
        int portCount;
        SearchFollowUp expected;
    };
    // Each row reopens items[0] first, since the follow-up closes the port. With two ports found
    // there is no message and both flags are true; with none there is the message and both are
    // false, and the lamp follows expected.lampLit.
    const Case cases[] = {
        {2, {QString(), true, true}},
        {0, {QStringLiteral("在该电脑没找到串口！"), false, false}},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(state.OpenSelected(items[0]), PortAction::Opened);
        EXPECT_EQ(state.OnSearchFollowUp(c.portCount), c.expected) << c.portCount;
        EXPECT_FALSE(comm.GetPortOpen());
        // Caption and port agree: the next toggle opens.
        EXPECT_EQ(state.caption(), kOpenPortCaption);
        EXPECT_EQ(state.lampLit(), c.expected.lampLit);
    }
    // std::array equality compares element by element, so the three button values are pinned in
    // this order.
    EXPECT_EQ((std::array<int, 3>{1040, 1026, 1027}), kPortButtons);
}

TEST_F(PortStateTest, WithoutASelectionNothingOpensAndNothingChanges) {
    // This runs before the spies exist, so the lamp starts unlit and the spies count only what the
    // empty selections cause.
    state.OnSearchFollowUp(0);  // no port found: lamp unlit
    QSignalSpy captions(&state, &PortState::captionChanged);
    QSignalSpy lamp(&state, &PortState::lampChanged);
    QSignalSpy opened(&comm, &CMSComm::PortOpenChanged);
    const QString commPort = comm.GetCommPort();
    // An empty name and the bare placeholder text are both taken as no selection, by TogglePort
    // and OpenSelected alike.
    for (const QString& none : {QString(), QStringLiteral("(Communications Port)")}) {
        EXPECT_EQ(state.TogglePort(none), PortAction::NoPort);
        EXPECT_EQ(state.OpenSelected(none), PortAction::NoPort);
    }
    EXPECT_FALSE(comm.GetPortOpen());
    EXPECT_EQ(comm.GetCommPort(), commPort);
    EXPECT_EQ(state.caption(), kOpenPortCaption);
    EXPECT_FALSE(state.lampLit());
    // The sum is zero only if none of the three signals fired even once.
    EXPECT_EQ(captions.count() + lamp.count() + opened.count(), 0);
}

TEST_F(PortStateTest, ARefusedOpeningLeavesCaptionAndLamp) {
    QSignalSpy captions(&state, &PortState::captionChanged);
    QSignalSpy lamp(&state, &PortState::lampChanged);
    // Another program takes the second port after the search.
    serialtest::PortHolder holder(b.path());
    ASSERT_TRUE(holder.held());
    // A toggle that returns instead of throwing reaches ADD_FAILURE. Only SerialError is caught,
    // and its fault must be PortBusy.
    try {
        state.TogglePort(items[1]);
        ADD_FAILURE() << "opened a port another program holds";
    } catch (const SerialError& e) {
        EXPECT_EQ(e.fault(), serial::SerialFault::PortBusy);
    }
    EXPECT_FALSE(comm.GetPortOpen());
    EXPECT_EQ(state.caption(), kOpenPortCaption);
    // The spies were made before the attempt, so zero means the caption and lamp never changed,
    // not even briefly.
    EXPECT_EQ(captions.count() + lamp.count(), 0);
}

TEST_F(PortStateTest, ALostPortTurnsTheCaptionBackAndPutsOutTheLampUntilAPortOpens) {
    ASSERT_EQ(state.TogglePort(items[0]), PortAction::Opened);
    QSignalSpy lost(&comm, &CMSComm::OnPortLost);
    a.kill();
    // Killing a's emulator ends its pty, and the loss must be reported within 3000 ms. By then
    // PortState has already reset the caption and the lamp.
    ASSERT_TRUE(lost.wait(3000));
    EXPECT_FALSE(comm.GetPortOpen());
    EXPECT_EQ(state.caption(), kOpenPortCaption);
    EXPECT_FALSE(state.lampLit());
    // The other port, opened directly as a write session does, works and
    // lights the lamp again.
    comm.SetCommPort(b.path());
    // PortState is bypassed here, yet the caption and lamp follow the comm's own open state.
    comm.SetPortOpen(true);
    EXPECT_EQ(state.caption(), kClosePortCaption);
    EXPECT_TRUE(state.lampLit());
    EXPECT_TRUE(answersToken());
}

// The port starts open with other settings and a 64-byte input buffer, so each value checked below
// has to be changed by ConfigureForControllerLink.
TEST(ControllerLink, ConfigureClosesThePortAndSetsTheLink) {
    EmulatorProcess emu;
    CMSComm comm;
    comm.SetCommPort(emu.path());
    comm.SetSettings("2400,E,7,2");
    comm.SetInBufferSize(64);
    comm.SetPortOpen(true);

    ConfigureForControllerLink(comm);
    EXPECT_FALSE(comm.GetPortOpen());
    EXPECT_EQ(comm.GetSettings(), "9600,n,8,1");
    EXPECT_EQ(comm.GetInBufferSize(), 1024);
    EXPECT_EQ(comm.GetOutBufferSize(), 1024);
    EXPECT_EQ(comm.GetInputMode(), CMSComm::comInputModeBinary);
    // Reopening shows that the settings reach the QSerialPort and not only the comm's getters.
    comm.SetPortOpen(true);
    EXPECT_EQ(comm.serialPort().baudRate(), 9600);
    EXPECT_EQ(comm.serialPort().dataBits(), QSerialPort::Data8);
    EXPECT_EQ(comm.serialPort().parity(), QSerialPort::NoParity);
    EXPECT_EQ(comm.serialPort().readBufferSize(), 1024);
}
