// Adapters plugged in and pulled out while the main window is up, over
// emulator pseudo-terminals fed to the window's port watcher: the selector
// follows, and nothing else moves. The code check terminal's list follows
// them too.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "GuiTestSupport.h"
#include "PortTestSupport.h"
#include "checkterm/CodeCheckDialog.h"
#include "checkterm/CodeCheckLauncher.h"
#include "serial/PortNames.h"
#include "serial/SerialError.h"
#include "support/FedPortSource.h"
#include "ui/main/MainDialog.h"
#include "ui/ports/PortLamp.h"
#include "ui/templates/ControlNames.h"

using namespace guitest;
namespace names = ui::mainDialog;
using porttest::Emulator;
using testsupport::FedPortSource;

namespace {

// Poll interval that start() gives the watcher in place of its 1000 ms default; letPollsRun waits
// ten of these, 200 ms, so a watcher that adds or reports twice has several looks in which to show
// it.
constexpr int kFastPollMs = 20;

// What a plugged or pulled adapter must leave as it was.
struct PortView {
    int selectedIndex;
    QString selectedItem;
    QString caption;
    bool lampLit;
    bool portOpen;
    QString commPort;
    // Enabled states of the code check, write, cable check and search buttons, in the order view()
    // pushes them, so the vector comparison also checks which button changed.
    std::vector<bool> buttonsEnabled;
    // The defaulted comparison checks every field, so one EXPECT_EQ of two views fails on any
    // change to selection, caption, lamp, link or buttons.
    bool operator==(const PortView&) const = default;
};

// Each test gets its own temporary folder with a one-record library, a fresh recorder and a fresh
// feed; TearDown clears the extra-ports variable so a later search does not find this test's
// emulator paths.
class MainDialogHotPlugTest : public ::testing::Test {
protected:
    // The library is written here, before any window exists, because start() builds the window on
    // dir's data.mdb.
    void SetUp() override { ASSERT_TRUE(dir.isValid()); makeLibrary(dir, {record("A1")}); }
    void TearDown() override { qunsetenv(serial::kExtraPortsVariable); }

    // A window whose search finds `paths`, watching them through the feed.
    std::unique_ptr<ui::MainDialog> start(const std::vector<Emulator*>& present) {
        QStringList paths;
        for (Emulator* emu : present) {
            paths << emu->path();
            // Every emulator is both named in the variable for the search and plugged into the
            // feed, so the watcher's first look through the feed finds the same ports the search
            // listed and has nothing to add or drop.
            feed->plug(emu->path());
        }
        // Set before the window is built, because its constructor runs the search that reads this
        // variable.
        qputenv(serial::kExtraPortsVariable, paths.join(QLatin1Char(':')).toLocal8Bit());
        auto dlg = std::make_unique<ui::MainDialog>(dir.filePath(QStringLiteral("data.mdb")));
        // EXPECT rather than ASSERT: gtest's ASSERT macros only work in functions returning void,
        // so a failure here is recorded and the window is still returned.
        EXPECT_TRUE(waitForCodeList(*dlg));
        EXPECT_TRUE(dlg->portWatcher().isActive()) << "watching from the start";
        // The default interval is checked before setInterval below replaces it with kFastPollMs.
        EXPECT_EQ(dlg->portWatcher().interval(), 1000);
        dlg->portWatcher().setSource(feed);
        dlg->portWatcher().setInterval(kFastPollMs);
        // The search's follow-up settles the buttons and the lamp first.
        auto* followUp = dlg->findChild<QTimer*>(QStringLiteral("searchFollowUpTimer"));
        // Waiting for the single-shot follow-up to stop means the views the tests take as before
        // already hold the settled buttons and lamp, not a state the follow-up changes later.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !followUp->isActive(); }, 3000));
        return dlg;
    }
    static QComboBox* selector(ui::MainDialog& dlg) { return dlg.control<QComboBox>(names::portSelector); }
    // Compares by port path: portNameFromItem drops the description, so the item path + "(USB
    // 转串口)" counts as just path.
    static QStringList portNames(ui::MainDialog& dlg) {
        QStringList out;
        for (int i = 0; i < selector(dlg)->count(); ++i)
            out << serial::portNameFromItem(selector(dlg)->itemText(i));
        return out;
    }
    // A snapshot of everything a plug or pull must leave alone, taken in one call so two snapshots
    // compare with one ==.
    static PortView view(ui::MainDialog& dlg) {
        PortView v{selector(dlg)->currentIndex(),
                   selector(dlg)->currentText(),
                   dlg.control<QPushButton>(names::portToggleButton)->text(),
                   dlg.portLamp()->isLit(),
                   dlg.serialLink().isOpen(),
                   dlg.serialLink().portName(),
                   {}};
        for (const char* id : {names::codeCheckButton, names::writeButton, names::cableCheckButton,
                               names::searchPortsButton})
            v.buttonsEnabled.push_back(dlg.control(id)->isEnabled());
        return v;
    }
    // Lets the watcher look a few times more.
    static void letPollsRun() { QTest::qWait(10 * kFastPollMs); }
    // click() emits clicked without a mouse, so it reaches the toggle although the window keeps it
    // hidden.
    static void toggle(ui::MainDialog& dlg) { dlg.control<QPushButton>(names::portToggleButton)->click(); }
    static void choose(ui::MainDialog& dlg, int index) {
        // setCurrentIndex alone does not emit activated, and the dialog treats a program's
        // re-selection as no choice, so the next line emits it by hand.
        selector(dlg)->setCurrentIndex(index);
        emit selector(dlg)->activated(index);  // as the user's pick
    }

    QTemporaryDir dir;
    MessageRecorder messages;
    // Shared with the window's watcher through setSource, so plug and pull calls made here are
    // seen on the watcher's next poll.
    std::shared_ptr<FedPortSource> feed = std::make_shared<FedPortSource>();
};

}  // namespace

TEST_F(MainDialogHotPlugTest, APluggedAdapterJoinsAndLeavesWithoutTouchingThePortInUse) {
    Emulator first, plugged;
    // Stops the test before start() if the emulator came up without a path.
    ASSERT_FALSE(plugged.path().isEmpty());
    auto dlg = start({&first});
    // The first port is opened so that before records an open link; everything after checks that
    // plugging and pulling another adapter leaves it open.
    toggle(*dlg);
    ASSERT_TRUE(dlg->serialLink().isOpen());
    const PortView before = view(*dlg);

    // Plugged with a description, which the selector shows in parentheses after the path, as the
    // next check spells out.
    feed->plug(plugged.path(), QStringLiteral("USB 转串口"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return selector(*dlg)->count() == 2; }, 3000));
    EXPECT_EQ(selector(*dlg)->itemText(1), plugged.path() + QStringLiteral("(USB 转串口)"));
    // Extra polls after the item appeared: a watcher adding the same port on every look would show
    // a third entry here.
    letPollsRun();
    EXPECT_EQ(portNames(*dlg), (QStringList{first.path(), plugged.path()})) << "added once";
    // The new item goes after the selected one, so the selected index stays 0 and nothing in the
    // view differs.
    EXPECT_EQ(view(*dlg), before);

    // Usable at once: chosen, it opens.
    choose(*dlg, 1);
    // Choosing index 1 closes the first port; this toggle opens the plugged one.
    toggle(*dlg);
    EXPECT_EQ(dlg->serialLink().portName(), plugged.path());
    EXPECT_TRUE(dlg->serialLink().isOpen());
    // Choosing the first port again and opening it restores before, which the pull below is
    // compared against.
    choose(*dlg, 0);
    toggle(*dlg);
    ASSERT_EQ(view(*dlg), before);

    // The emulator dies first, then the feed drops its path, the same order a real unplug gives.
    plugged.kill();
    feed->pull(plugged.path());
    ASSERT_TRUE(QTest::qWaitFor([&] { return selector(*dlg)->count() == 1; }, 3000));
    EXPECT_EQ(view(*dlg), before);
    // No message: the pulled port was never the open one.
    EXPECT_TRUE(messages.shown.empty());
}

TEST_F(MainDialogHotPlugTest, ThePulledSelectedPortStaysAndIsReportedLostOthersLeaveAroundIt) {
    Emulator first, selected, last;
    ASSERT_FALSE(last.path().isEmpty());
    auto dlg = start({&first, &selected, &last});
    choose(*dlg, 1);
    toggle(*dlg);
    ASSERT_TRUE(dlg->serialLink().isOpen());
    const PortView before = view(*dlg);

    // An item before the selected one goes: the selection stays on its port.
    first.kill();
    feed->pull(first.path());
    ASSERT_TRUE(QTest::qWaitFor([&] { return selector(*dlg)->count() == 2; }, 3000));
    EXPECT_EQ(portNames(*dlg), (QStringList{selected.path(), last.path()}));
    // Only the index moves, from 1 to 0, because the removed item stood before the selected one;
    // port name, caption, lamp, link and buttons stay as in before.
    PortView shifted = before;
    shifted.selectedIndex = 0;
    EXPECT_EQ(view(*dlg), shifted);

    // The selected one is pulled out while open: the lost-port report, once.
    selected.kill();
    feed->pull(selected.path());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !messages.shown.empty(); }, 3000));
    // Extra polls after the first report: a loss reported on every look would add a second message
    // before the exact comparison below.
    letPollsRun();
    ASSERT_EQ(messages.texts(), QStringList{serial::portLostText(selected.path())});
    EXPECT_EQ(messages.shown[0].icon, ui::MessageIcon::Stop);
    // The pulled port stays in the list because it is the selected one, even though the system no
    // longer lists it.
    EXPECT_EQ(portNames(*dlg), (QStringList{selected.path(), last.path()})) << "the selected one stays";
    EXPECT_EQ(selector(*dlg)->currentIndex(), 0);
    EXPECT_FALSE(dlg->serialLink().isOpen());
    EXPECT_FALSE(dlg->portLamp()->isLit());

    // Using it again tells that it is missing.
    messages.shown.clear();
    // The toggle tries to open the selected, now missing, port and reports it as missing rather
    // than lost.
    toggle(*dlg);
    EXPECT_EQ(messages.texts(), QStringList{serial::portMissingText(selected.path())});

    // Once another port is chosen, the pulled one leaves too.
    choose(*dlg, 1);
    EXPECT_EQ(portNames(*dlg), QStringList{last.path()});
    EXPECT_EQ(selector(*dlg)->currentIndex(), 0);
}

TEST_F(MainDialogHotPlugTest, WithNoPortFoundAPluggedAdapterIsListedButNotSelected) {
    Emulator plugged;
    ASSERT_FALSE(plugged.path().isEmpty());
    // No emulator is offered, so the search finds nothing and the follow-up shows the no-port
    // message checked next.
    auto dlg = start({});
    ASSERT_EQ(messages.texts(), QStringList{QStringLiteral("在该电脑没找到串口！")});
    messages.shown.clear();
    const PortView before = view(*dlg);
    ASSERT_EQ(before.selectedIndex, -1);
    ASSERT_FALSE(before.lampLit);

    // The watcher lists the plugged port but, with no port selected before, selects none, so
    // buttons and lamp stay as the follow-up left them.
    feed->plug(plugged.path());
    ASSERT_TRUE(QTest::qWaitFor([&] { return selector(*dlg)->count() == 1; }, 3000));
    letPollsRun();
    EXPECT_EQ(view(*dlg), before) << "no selection, buttons still off, lamp still out";
    EXPECT_TRUE(messages.shown.empty());

    // The search button takes it in the documented way.
    qputenv(serial::kExtraPortsVariable, plugged.path().toLocal8Bit());
    dlg->searchPorts();
    letPollsRun();
    // The watcher's entry and the search's result give one item, not two.
    EXPECT_EQ(portNames(*dlg), QStringList{plugged.path()}) << "not listed twice";
    EXPECT_EQ(selector(*dlg)->currentIndex(), 0);
}

TEST_F(MainDialogHotPlugTest, TheTerminalListsAPluggedAdapterAndDropsAPulledOneOnceItIsNotOpen) {
    Emulator first, second, plugged;
    ASSERT_FALSE(plugged.path().isEmpty());
    auto dlg = start({&first, &second});
    // Wires the code check button so that the click at the bottom opens the terminal; the hook
    // below then runs while the terminal is modal.
    checkterm::connectCodeCheck(*dlg);

    ModalHook inTerminal([&](QWidget* modal) {
        auto* terminal = qobject_cast<checkterm::CodeCheckDialog*>(modal);
        // ASSERT is allowed here because the lambda returns void; a failure ends the hook, not the
        // test.
        ASSERT_NE(terminal, nullptr);
        QComboBox* list = terminal->control<QComboBox>(ui::codeCheckDialog::portSelector);
        const auto listed = [list] {
            QStringList items;
            for (int i = 0; i < list->count(); ++i) items << list->itemText(i);
            return items;
        };
        // Polls up to 3 s for the terminal's list to match exactly, order included.
        const auto waitForList = [&](const QStringList& expected) {
            return QTest::qWaitFor([&] { return listed() == expected; }, 3000);
        };
        serial::SerialLink& link = terminal->serialLink();
        ASSERT_TRUE(link.isOpen());
        // The terminal opened the first port itself before the hook runs.
        ASSERT_EQ(link.portName(), first.path());

        feed->plug(plugged.path());
        EXPECT_TRUE(waitForList({first.path(), second.path(), plugged.path()}));
        second.kill();
        feed->pull(second.path());
        EXPECT_TRUE(waitForList({first.path(), plugged.path()}));
        // Removing second leaves the current entry on the open first port.
        EXPECT_EQ(list->currentText(), first.path());
        EXPECT_TRUE(link.isOpen()) << "the open port is left alone";
        EXPECT_EQ(link.portName(), first.path());

        // The open one leaves the system's list: still listed while open...
        feed->pull(first.path());
        // Polls get time to drop the open port, which must not happen while it is open.
        letPollsRun();
        EXPECT_TRUE(listed().contains(first.path()));
        EXPECT_EQ(list->currentText(), first.path());
        EXPECT_TRUE(link.isOpen());
        // ...and gone once its loss has closed it.
        first.kill();
        EXPECT_TRUE(waitForList({plugged.path()}));
        EXPECT_TRUE(QTest::qWaitFor([&] {
            return terminal->display().shownText().contains(serial::portLostText(first.path()));
        }, 3000)) << "told in the terminal's area";
        // The loss goes to the terminal's display, not to a message box.
        EXPECT_TRUE(messages.shown.empty());
        EXPECT_FALSE(link.isOpen()) << "nothing else is opened behind the user's back";

        // The window's list followed the same changes: its selected port stays.
        EXPECT_EQ(portNames(*dlg), (QStringList{first.path(), plugged.path()}));
        // Ending the terminal returns control to the click below, which is what lets
        // inTerminal.ran() be checked.
        terminal->done(QDialog::Rejected);
    });
    dlg->control<QPushButton>(names::codeCheckButton)->click();
    EXPECT_TRUE(inTerminal.ran());
}
