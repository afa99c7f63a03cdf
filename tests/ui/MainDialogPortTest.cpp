// The main dialog's port: the search at start and its follow-up, the
// search button, the hidden toggle, a new selection, refused openings and a
// device that goes away, over emulator pseudo-terminals found by the search.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "GuiTestSupport.h"
#include "PortTestSupport.h"
#include "serial/PortNames.h"
#include "serial/SerialError.h"
#include "ui/main/MainDialog.h"
#include "ui/ports/PortLamp.h"
#include "ui/templates/ControlNames.h"

using namespace guitest;
namespace names = ui::mainDialog;
using porttest::Emulator;

namespace {

// The two toggle captions: kOpen is shown while the port is closed, so it names what the next
// toggle does.
const QString kOpen = QStringLiteral("打开串口");
const QString kClose = QStringLiteral("关闭串口");
const QString kNoPort = QStringLiteral("在该电脑没找到串口！");

// Each test gets its own folder with a one-record library and its own recorder; TearDown clears
// the variable so a later search finds no ports from this test.
class MainDialogPortTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); makeLibrary(dir, {record("A1")}); }
    void TearDown() override { qunsetenv(serial::kExtraPortsVariable); }

    // The search reads this variable; paths are joined with ':' and an entry may carry
    // "=description", as the first test offers.
    static void offer(const QStringList& paths) {
        qputenv(serial::kExtraPortsVariable, paths.join(QLatin1Char(':')).toLocal8Bit());
    }
    // Unlike the read tests' start(), this does not wait for the follow-up, so tests can check the
    // state before it runs.
    std::unique_ptr<ui::MainDialog> start() {
        auto dlg = std::make_unique<ui::MainDialog>(dir.filePath(QStringLiteral("data.mdb")));
        EXPECT_TRUE(waitForCodeList(*dlg));
        return dlg;
    }
    static QTimer* followUpTimer(ui::MainDialog& dlg) {
        return dlg.findChild<QTimer*>(QStringLiteral("searchFollowUpTimer"));
    }
    // Lets the search's follow-up run.
    static bool followUpDone(ui::MainDialog& dlg) {
        // qWaitFor keeps processing events until the single-shot timer stops, and returns false
        // after 3 s.
        return QTest::qWaitFor([&] { return !followUpTimer(dlg)->isActive(); }, 3000);
    }

    QTemporaryDir dir;
    MessageRecorder messages;
};

QComboBox* ports(ui::MainDialog& dlg) { return dlg.control<QComboBox>(names::portSelector); }
QString caption(ui::MainDialog& dlg) { return dlg.control<QPushButton>(names::portToggleButton)->text(); }
void toggle(ui::MainDialog& dlg) { dlg.control<QPushButton>(names::portToggleButton)->click(); }  // hidden: no mouse
// True only when all three port buttons match enabled, so a false argument demands that all three
// are off; the search button is not among them.
bool portButtonsEnabled(ui::MainDialog& dlg, bool enabled) {
    for (const char* id : {names::codeCheckButton, names::writeButton, names::cableCheckButton})
        if (dlg.control(id)->isEnabled() != enabled) return false;
    return true;
}

}  // namespace

TEST_F(MainDialogPortTest, StartsWithTheFoundPortSelectedAndTheLinkConfigured) {
    Emulator emu;
    ASSERT_FALSE(emu.path().isEmpty());
    // A port named for this run comes with its description.
    offer({emu.path() + QStringLiteral("=控制器模拟器")});
    auto dlg = start();

    ASSERT_EQ(ports(*dlg)->count(), 1);
    // The description shows in parentheses after the path, and portNameFromItem gives back just
    // the path.
    EXPECT_EQ(ports(*dlg)->itemText(0), emu.path() + QStringLiteral("(控制器模拟器)"));
    EXPECT_EQ(serial::portNameFromItem(ports(*dlg)->itemText(0)), emu.path());
    EXPECT_EQ(ports(*dlg)->currentIndex(), 0);

    serial::SerialLink& comm = dlg->serialLink();
    EXPECT_FALSE(comm.isOpen());
    EXPECT_EQ(comm.settings(), QStringLiteral("9600,n,8,1"));
    EXPECT_EQ(comm.inputBufferSize(), 1024);
    EXPECT_EQ(comm.outputBufferSize(), 1024);

    // Read right after construction: the single-shot 1000 ms timer is still running, so nothing
    // the follow-up does has happened yet.
    QTimer* followUp = followUpTimer(*dlg);
    ASSERT_NE(followUp, nullptr);
    EXPECT_TRUE(followUp->isActive());
    EXPECT_TRUE(followUp->isSingleShot());
    EXPECT_EQ(followUp->interval(), 1000);

    ASSERT_TRUE(followUpDone(*dlg));
    EXPECT_TRUE(messages.shown.empty());
    // After the follow-up the buttons are on and the lamp lit, yet the port is still closed.
    EXPECT_TRUE(portButtonsEnabled(*dlg, true));
    EXPECT_EQ(caption(*dlg), kOpen) << "the port stays closed, so the caption says the next toggle opens";
    EXPECT_FALSE(comm.isOpen());
    EXPECT_TRUE(dlg->portLamp()->isLit());
    // Once per search.
    QTest::qWait(1200);
    EXPECT_TRUE(messages.shown.empty());
}

TEST_F(MainDialogPortTest, WithoutAPortTheFollowUpSaysSoAndALaterSearchEnablesTheButtons) {
    Emulator emu;
    ASSERT_FALSE(emu.path().isEmpty());
    // Nothing is offered, so the search finds no port and the selector is empty with no current
    // entry.
    auto dlg = start();
    EXPECT_EQ(ports(*dlg)->count(), 0);
    EXPECT_EQ(ports(*dlg)->currentIndex(), -1);
    EXPECT_TRUE(messages.shown.empty()) << "the message waits for the follow-up";

    ASSERT_TRUE(followUpDone(*dlg));
    ASSERT_EQ(messages.texts(), QStringList{kNoPort});
    EXPECT_EQ(messages.shown[0].icon, ui::MessageIcon::Exclamation);
    EXPECT_TRUE(portButtonsEnabled(*dlg, false));
    EXPECT_EQ(caption(*dlg), kOpen);
    EXPECT_FALSE(dlg->portLamp()->isLit());

    // No selection: the toggle leaves everything as it is.
    const QString commPort = dlg->serialLink().portName();
    toggle(*dlg);
    EXPECT_FALSE(dlg->serialLink().isOpen());
    EXPECT_EQ(dlg->serialLink().portName(), commPort);
    EXPECT_EQ(caption(*dlg), kOpen);
    EXPECT_FALSE(dlg->portLamp()->isLit());
    EXPECT_EQ(messages.shown.size(), 1u);

    // The emulator appears; the search button finds it.
    messages.shown.clear();
    offer({emu.path()});
    // The click runs the search at once: the entry is there next line, but the buttons wait for
    // the follow-up.
    dlg->control<QPushButton>(names::searchPortsButton)->click();
    ASSERT_EQ(ports(*dlg)->count(), 1);
    EXPECT_EQ(ports(*dlg)->currentIndex(), 0);
    EXPECT_TRUE(portButtonsEnabled(*dlg, false)) << "until the follow-up";
    ASSERT_TRUE(followUpDone(*dlg));
    EXPECT_TRUE(messages.shown.empty());
    EXPECT_TRUE(portButtonsEnabled(*dlg, true));
    EXPECT_TRUE(dlg->portLamp()->isLit());
    toggle(*dlg);
    EXPECT_TRUE(dlg->serialLink().isOpen());
    EXPECT_EQ(dlg->serialLink().portName(), emu.path());
}

TEST_F(MainDialogPortTest, ToggleOpensAndClosesTheSelectedPortAndTheCaptionFollows) {
    Emulator emu;
    ASSERT_FALSE(emu.path().isEmpty());
    offer({emu.path()});
    auto dlg = start();
    ASSERT_TRUE(followUpDone(*dlg));
    serial::SerialLink& comm = dlg->serialLink();

    // Two rounds show that open and close can repeat on the same port, the lamp staying lit in
    // both states.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        toggle(*dlg);
        EXPECT_TRUE(comm.isOpen());
        EXPECT_EQ(comm.portName(), emu.path());
        EXPECT_EQ(comm.serialPort().baudRate(), 9600) << "opened with the controller link's settings";
        EXPECT_EQ(caption(*dlg), kClose);
        EXPECT_TRUE(dlg->portLamp()->isLit());

        toggle(*dlg);
        EXPECT_FALSE(comm.isOpen());
        EXPECT_EQ(caption(*dlg), kOpen);
        EXPECT_TRUE(dlg->portLamp()->isLit());
    }

    // Whoever closes the port, the caption says so: here a new search.
    toggle(*dlg);
    ASSERT_TRUE(comm.isOpen());
    // A search closes the open port, and the caption goes back to kOpen even though the toggle did
    // not close it.
    dlg->searchPorts();
    EXPECT_FALSE(comm.isOpen()) << "the probe needs the port closed";
    EXPECT_EQ(caption(*dlg), kOpen);
    EXPECT_EQ(ports(*dlg)->count(), 1) << "the port it had open is found again";
    ASSERT_TRUE(followUpDone(*dlg));
    EXPECT_TRUE(messages.shown.empty());
}

TEST_F(MainDialogPortTest, ChoosingAnotherPortClosesTheOpenOneAndTheNextToggleOpensTheChoice) {
    Emulator first, second;
    ASSERT_FALSE(first.path().isEmpty());
    ASSERT_FALSE(second.path().isEmpty());
    offer({first.path(), second.path()});
    auto dlg = start();
    ASSERT_EQ(ports(*dlg)->count(), 2);
    ASSERT_TRUE(followUpDone(*dlg));
    serial::SerialLink& comm = dlg->serialLink();

    toggle(*dlg);
    ASSERT_EQ(comm.portName(), first.path());
    ASSERT_TRUE(comm.isOpen());

    // The program re-selecting the entry is not the user's choice.
    ports(*dlg)->setCurrentIndex(0);
    EXPECT_TRUE(comm.isOpen());

    QComboBox* selector = ports(*dlg);
    selector->setFocus();
    // The key press on the focused combo box changes the entry and emits activated, as a user's
    // choice does.
    QTest::keyClick(selector, Qt::Key_Down);  // the user picks the second port
    ASSERT_EQ(selector->currentIndex(), 1);
    // The user's choice closes the old port but does not open the new one; that waits for the next
    // toggle.
    EXPECT_FALSE(comm.isOpen());
    EXPECT_EQ(caption(*dlg), kOpen);
    EXPECT_TRUE(dlg->portLamp()->isLit());

    toggle(*dlg);
    EXPECT_TRUE(comm.isOpen());
    EXPECT_EQ(comm.portName(), second.path());
    EXPECT_EQ(caption(*dlg), kClose);
    EXPECT_TRUE(messages.shown.empty());
}

TEST_F(MainDialogPortTest, ARefusedOpeningShowsTheCauseWithTheStopIconAndChangesNothing) {
    struct Case {
        const char* what;
        std::function<QString(Emulator&)> refuse;  // makes the port unusable; gives the expected text
    };
    // Declared outside the cases so the first lambda can keep the holder alive across the toggle;
    // reset() at the end of each round releases the port.
    std::unique_ptr<porttest::PortHolder> holder;
    const Case cases[] = {
        {"held by another process",
         [&](Emulator& emu) {
             holder = std::make_unique<porttest::PortHolder>(emu.path());
             EXPECT_TRUE(holder->held());
             return serial::portBusyText(emu.path());
         }},
        {"gone since the search",
         [](Emulator& emu) {
             emu.kill();
             return serial::portMissingText(emu.path());
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Emulator emu;
        ASSERT_FALSE(emu.path().isEmpty());
        offer({emu.path()});
        // A new window per case, so each refusal starts from a found, closed port.
        auto dlg = start();
        ASSERT_EQ(ports(*dlg)->count(), 1);
        ASSERT_TRUE(followUpDone(*dlg));
        // Clears anything the start left, so the comparison below sees only the refusal's message.
        messages.shown.clear();

        const QString expected = c.refuse(emu);
        toggle(*dlg);
        // Exactly one message, the refusal's cause; the caption and lamp stay as for a closed,
        // selected port.
        ASSERT_EQ(messages.texts(), QStringList{expected});
        EXPECT_EQ(messages.shown[0].icon, ui::MessageIcon::Stop);
        EXPECT_FALSE(dlg->serialLink().isOpen());
        EXPECT_EQ(caption(*dlg), kOpen);
        EXPECT_TRUE(dlg->portLamp()->isLit());
        holder.reset();
        messages.shown.clear();
    }
}

TEST_F(MainDialogPortTest, ADeviceLostWhileOpenIsReportedOnceAndTheCaptionAndLampFollow) {
    Emulator emu;
    ASSERT_FALSE(emu.path().isEmpty());
    offer({emu.path()});
    auto dlg = start();
    ASSERT_TRUE(followUpDone(*dlg));
    toggle(*dlg);
    ASSERT_TRUE(dlg->serialLink().isOpen());
    ASSERT_TRUE(messages.shown.empty());

    emu.kill();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !messages.shown.empty(); }, 3000));
    // Waiting past the first report catches a loss that is reported again on each look.
    QTest::qWait(300);  // a loss reported in a loop would show again by now
    ASSERT_EQ(messages.texts(), QStringList{serial::portLostText(emu.path())});
    EXPECT_EQ(messages.shown[0].icon, ui::MessageIcon::Stop);
    EXPECT_FALSE(dlg->serialLink().isOpen());
    EXPECT_EQ(caption(*dlg), kOpen);
    // A lost port turns the lamp off, unlike a refused opening, which leaves it lit.
    EXPECT_FALSE(dlg->portLamp()->isLit());

    // Searching again finds nothing and says so.
    messages.shown.clear();
    // The variable still names the dead emulator's path, yet the search lists nothing.
    dlg->searchPorts();
    EXPECT_EQ(ports(*dlg)->count(), 0);
    ASSERT_TRUE(followUpDone(*dlg));
    EXPECT_EQ(messages.texts(), QStringList{kNoPort});
    EXPECT_TRUE(portButtonsEnabled(*dlg, false));
}
