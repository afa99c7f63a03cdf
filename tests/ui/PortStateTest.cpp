// The main dialog's port logic: toggle, selection change, search follow-up,
// lamp and caption, against emulator ports found by a real search.
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include "serial/PortDiscovery.h"
#include "serial/SerialError.h"
#include "serial/SerialLink.h"
#include "support/EmulatorProcess.h"
#include "support/QtPrinting.h"
#include "ui/ports/PortState.h"

using namespace ui;
using serial::SerialLink;
using testsupport::EmulatorProcess;

namespace {

// Fixture: two emulator processes publish their pseudo-terminal paths through the extra-ports
// variable, and a real search through the PortState under test lists them; the same link is driven
// by the state and by answersToken.
class PortStateTest : public ::testing::Test {
protected:
    void SetUp() override {
        // An empty path means that emulator has no port, so the test stops before searching.
        ASSERT_FALSE(a.path().isEmpty());
        ASSERT_FALSE(b.path().isEmpty());
        // Both paths are joined with ':' so one search sees both; the tests rely on items[1] being
        // b's port, which they check through link.portName().
        qputenv(serial::kExtraPortsVariable, (a.path() + ":" + b.path()).toLocal8Bit());
        items = state.searchPorts();
        // The tests index items[0] and items[1], so exactly the two emulator ports must come back.
        ASSERT_EQ(items.size(), 2);
    }
    // Unsetting keeps the variable from reaching later tests' searches.
    void TearDown() override { qunsetenv(serial::kExtraPortsVariable); }

    // The port answers the cable token: it is the one the emulator serves.
    bool answersToken() {
        QByteArray got;
        // Each dataReceived appends all that the link has read; the connection is dropped before
        // returning, because the lambda captures the local got.
        auto c = QObject::connect(&link, &SerialLink::dataReceived, [&] { got += link.readAll(); });
        // The threshold equals the token's eight bytes.
        link.setReceiveThreshold(8);
        // Old input is discarded first so bytes from earlier traffic cannot make got differ from
        // the token.
        link.discardInput();
        link.send("MZNZFRVI");
        // Only an exact echo of the token within three seconds counts.
        const bool ok = QTest::qWaitFor([&] { return got == "MZNZFRVI"; }, 3000);
        QObject::disconnect(c);
        return ok;
    }

    // The emulators are declared before link and state, so they exist during SetUp and are
    // destroyed only after the link and state are gone.
    EmulatorProcess a, b;
    SerialLink link;
    // state is built on link, which is declared before it and so is constructed first.
    PortState state{link};
    QStringList items;
};

}  // namespace

TEST_F(PortStateTest, TwoTogglesOpenAndCloseTheSelectedPort) {
    QSignalSpy captions(&state, &PortState::captionChanged);
    // Before any toggle the caption offers opening.
    EXPECT_EQ(state.caption(), kOpenPortCaption);

    EXPECT_EQ(state.toggle(items[1]), PortAction::Opened);
    EXPECT_TRUE(link.isOpen());
    EXPECT_EQ(link.portName(), b.path());
    EXPECT_EQ(state.caption(), kClosePortCaption);
    EXPECT_TRUE(state.lampLit());
    // The echo shows the open port is really b's emulator.
    EXPECT_TRUE(answersToken());

    EXPECT_EQ(state.toggle(items[1]), PortAction::Closed);
    EXPECT_FALSE(link.isOpen());
    EXPECT_EQ(state.caption(), kOpenPortCaption);
    // Two caption changes, one per toggle: neither toggle emits an extra one.
    ASSERT_EQ(captions.count(), 2);
    EXPECT_EQ(captions.last().first().toString(), kOpenPortCaption);
}

TEST_F(PortStateTest, ANewSelectionClosesThePortAndTheNextToggleOpensTheNewOne) {
    ASSERT_EQ(state.toggle(items[0]), PortAction::Opened);
    // closePort, as on a new selection, closes without putting out the lamp, unlike a lost port.
    state.closePort();
    EXPECT_FALSE(link.isOpen());
    EXPECT_EQ(state.caption(), kOpenPortCaption);
    EXPECT_TRUE(state.lampLit());

    ASSERT_EQ(state.toggle(items[1]), PortAction::Opened);
    EXPECT_EQ(link.portName(), b.path());
    EXPECT_TRUE(answersToken());
    // Opening another port while one is open moves to it.
    ASSERT_EQ(state.openSelected(items[0]), PortAction::Opened);
    EXPECT_EQ(link.portName(), a.path());
    EXPECT_EQ(state.caption(), kClosePortCaption);
}

// Each case reopens items[0] because the previous follow-up closed it; the whole SearchFollowUp is
// compared: message, then two flags.
TEST_F(PortStateTest, SearchFollowUpClosesThePortAndSaysWhatToEnable) {
    struct Case {
        int portCount;
        SearchFollowUp expected;
    };
    const Case cases[] = {
        {2, {QString(), true, true}},
        {0, {QStringLiteral("在该电脑没找到串口！"), false, false}},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(state.openSelected(items[0]), PortAction::Opened);
        // Streaming portCount names the failing case.
        EXPECT_EQ(state.followUpSearch(c.portCount), c.expected) << c.portCount;
        EXPECT_FALSE(link.isOpen());
        // Caption and port agree: the next toggle opens.
        EXPECT_EQ(state.caption(), kOpenPortCaption);
        // The lamp follows the expected value's lampLit flag: lit after two ports, unlit after
        // none.
        EXPECT_EQ(state.lampLit(), c.expected.lampLit);
    }
}

TEST_F(PortStateTest, WithoutASelectionNothingOpensAndNothingChanges) {
    // Put out first, before the spies exist, so the spies see only what the toggles do.
    state.followUpSearch(0);  // no port found: lamp unlit
    QSignalSpy captions(&state, &PortState::captionChanged);
    QSignalSpy lamp(&state, &PortState::lampChanged);
    QSignalSpy opened(&link, &SerialLink::openChanged);
    const QString portName = link.portName();
    // Two selections that are not ports, an empty string and a placeholder label; each must give
    // NoPort from both calls.
    for (const QString& none : {QString(), QStringLiteral("(Communications Port)")}) {
        EXPECT_EQ(state.toggle(none), PortAction::NoPort);
        EXPECT_EQ(state.openSelected(none), PortAction::NoPort);
    }
    EXPECT_FALSE(link.isOpen());
    // The link's port name is untouched, so no open was even attempted.
    EXPECT_EQ(link.portName(), portName);
    EXPECT_EQ(state.caption(), kOpenPortCaption);
    EXPECT_FALSE(state.lampLit());
    // The sum is zero only if none of the three signals fired.
    EXPECT_EQ(captions.count() + lamp.count() + opened.count(), 0);
}

TEST_F(PortStateTest, ARefusedOpeningLeavesCaptionAndLamp) {
    QSignalSpy captions(&state, &PortState::captionChanged);
    QSignalSpy lamp(&state, &PortState::lampChanged);
    // Another program takes the second port after the search.
    testsupport::PortHolder holder(b.path());
    // Asserting the hold keeps a failed holder from turning this into an ordinary open.
    ASSERT_TRUE(holder.held());
    // toggle must throw SerialError; reaching the next line means the held port opened.
    try {
        state.toggle(items[1]);
        ADD_FAILURE() << "opened a port another program holds";
    } catch (const serial::SerialError& e) {
        // Only PortBusy is accepted; any other SerialFault is caught but fails here.
        EXPECT_EQ(e.fault(), serial::SerialFault::PortBusy);
    }
    EXPECT_FALSE(link.isOpen());
    EXPECT_EQ(state.caption(), kOpenPortCaption);
    // No signal at all: the failed open changed neither caption nor lamp.
    EXPECT_EQ(captions.count() + lamp.count(), 0);
}

TEST_F(PortStateTest, ALostPortTurnsTheCaptionBackAndPutsOutTheLampUntilAPortOpens) {
    ASSERT_EQ(state.toggle(items[0]), PortAction::Opened);
    QSignalSpy lost(&link, &SerialLink::portLost);
    // Killing a's emulator takes away the open port, which the link reports as portLost.
    a.kill();
    // Up to three seconds for the link to notice.
    ASSERT_TRUE(lost.wait(3000));
    EXPECT_FALSE(link.isOpen());
    EXPECT_EQ(state.caption(), kOpenPortCaption);
    EXPECT_FALSE(state.lampLit());
    // The other port, opened directly as a write session does, works and
    // lights the lamp again.
    link.openControllerLink(b.path(), 0);
    EXPECT_EQ(state.caption(), kClosePortCaption);
    EXPECT_TRUE(state.lampLit());
    EXPECT_TRUE(answersToken());
}
