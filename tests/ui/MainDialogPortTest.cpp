// The main dialog's port: the search at start and timer 13's follow-up, the
// search button, the hidden toggle, a new selection, refused openings and a
// device that goes away, over emulator pseudo-terminals found by the search.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QPushButton>
#include <QTest>

#include "GuiTestSupport.h"
#include "PortTestSupport.h"
#include "serial/PortNames.h"
#include "serial/SerialError.h"
#include "ui/CCodeWriterDlg.h"
#include "ui/PortLamp.h"

using namespace guitest;
using porttest::Emulator;

namespace {

const QString kOpen = QStringLiteral("打开串口");
const QString kClose = QStringLiteral("关闭串口");
const QString kNoPort = QStringLiteral("在该电脑没找到串口！");

class MainDialogPortTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); makeLibrary(dir, {record("A1")}); }
    void TearDown() override { qunsetenv(serial::kExtraPortsVariable); }

    static void offer(const QStringList& paths) {
        qputenv(serial::kExtraPortsVariable, paths.join(QLatin1Char(':')).toLocal8Bit());
    }
    std::unique_ptr<CCodeWriterDlg> start() {
        return std::make_unique<CCodeWriterDlg>(dir.filePath(QStringLiteral("data.mdb")));
    }
    // Lets timer 13 run its follow-up.
    static bool followUpDone(CCodeWriterDlg& dlg) {
        return QTest::qWaitFor([&] { return !dlg.searchTimer()->isActive(); }, 3000);
    }

    QTemporaryDir dir;
    MessageRecorder messages;
};

QComboBox* ports(CCodeWriterDlg& dlg) { return dlg.controlAs<QComboBox>(1047); }
QString caption(CCodeWriterDlg& dlg) { return dlg.controlAs<QPushButton>(1049)->text(); }
void toggle(CCodeWriterDlg& dlg) { dlg.controlAs<QPushButton>(1049)->click(); }  // hidden: no mouse
bool portButtonsEnabled(CCodeWriterDlg& dlg, bool enabled) {
    for (int id : serial::kPortButtons)
        if (dlg.control(id)->isEnabled() != enabled) return false;
    return true;
}

}  // namespace

TEST_F(MainDialogPortTest, StartsWithTheFoundPortSelectedAndTheLinkConfigured) {
    Emulator emu;
    ASSERT_FALSE(emu.path().isEmpty());
    offer({emu.path()});
    auto dlg = start();

    ASSERT_EQ(ports(*dlg)->count(), 1);
    EXPECT_EQ(serial::PortNameFromItem(ports(*dlg)->itemText(0)), emu.path());
    EXPECT_EQ(ports(*dlg)->currentIndex(), 0);
    EXPECT_EQ(dlg->m_nPortIndex, 0) << "the fetch after the selection";
    EXPECT_EQ(dlg->m_nPortCount, 1);

    CMSComm& comm = dlg->comm();
    EXPECT_FALSE(comm.GetPortOpen());
    EXPECT_EQ(comm.GetSettings(), QStringLiteral("9600,n,8,1"));
    EXPECT_EQ(comm.GetInBufferSize(), 1024);
    EXPECT_EQ(comm.GetOutBufferSize(), 1024);
    EXPECT_EQ(comm.GetInputMode(), CMSComm::comInputModeBinary);

    QTimer* timer13 = dlg->searchTimer();
    EXPECT_EQ(timer13->objectName(), QStringLiteral("timer13"));
    EXPECT_TRUE(timer13->isActive());
    EXPECT_TRUE(timer13->isSingleShot());
    EXPECT_EQ(timer13->interval(), 1000);

    ASSERT_TRUE(followUpDone(*dlg));
    EXPECT_TRUE(messages.shown.empty());
    EXPECT_TRUE(portButtonsEnabled(*dlg, true));
    EXPECT_EQ(caption(*dlg), kOpen) << "the port stays closed, so the caption says the next toggle opens";
    EXPECT_FALSE(comm.GetPortOpen());
    EXPECT_TRUE(dlg->portLamp()->isLit());
    // Once per search.
    QTest::qWait(1200);
    EXPECT_TRUE(messages.shown.empty());
}

TEST_F(MainDialogPortTest, WithoutAPortTheFollowUpSaysSoAndALaterSearchEnablesTheButtons) {
    Emulator emu;
    ASSERT_FALSE(emu.path().isEmpty());
    auto dlg = start();
    EXPECT_EQ(ports(*dlg)->count(), 0);
    EXPECT_EQ(dlg->m_nPortIndex, -1);
    EXPECT_TRUE(messages.shown.empty()) << "the message waits for timer 13";

    ASSERT_TRUE(followUpDone(*dlg));
    ASSERT_EQ(messages.texts(), QStringList{kNoPort});
    EXPECT_EQ(messages.shown[0].icon, ui::MessageIcon::Exclamation);
    EXPECT_TRUE(portButtonsEnabled(*dlg, false));
    EXPECT_EQ(caption(*dlg), kOpen);
    EXPECT_FALSE(dlg->portLamp()->isLit());

    // No selection: the toggle leaves everything as it is.
    const QString commPort = dlg->comm().GetCommPort();
    toggle(*dlg);
    EXPECT_FALSE(dlg->comm().GetPortOpen());
    EXPECT_EQ(dlg->comm().GetCommPort(), commPort);
    EXPECT_EQ(caption(*dlg), kOpen);
    EXPECT_FALSE(dlg->portLamp()->isLit());
    EXPECT_EQ(messages.shown.size(), 1u);

    // The emulator appears; the search button finds it.
    messages.shown.clear();
    offer({emu.path()});
    dlg->controlAs<QPushButton>(1048)->click();
    ASSERT_EQ(ports(*dlg)->count(), 1);
    EXPECT_EQ(ports(*dlg)->currentIndex(), 0);
    EXPECT_TRUE(portButtonsEnabled(*dlg, false)) << "until the follow-up";
    ASSERT_TRUE(followUpDone(*dlg));
    EXPECT_TRUE(messages.shown.empty());
    EXPECT_TRUE(portButtonsEnabled(*dlg, true));
    EXPECT_TRUE(dlg->portLamp()->isLit());
    toggle(*dlg);
    EXPECT_TRUE(dlg->comm().GetPortOpen());
    EXPECT_EQ(dlg->comm().GetCommPort(), emu.path());
}

TEST_F(MainDialogPortTest, ToggleOpensAndClosesTheSelectedPortAndTheCaptionFollows) {
    Emulator emu;
    ASSERT_FALSE(emu.path().isEmpty());
    offer({emu.path()});
    auto dlg = start();
    ASSERT_TRUE(followUpDone(*dlg));
    CMSComm& comm = dlg->comm();

    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        toggle(*dlg);
        EXPECT_TRUE(comm.GetPortOpen());
        EXPECT_EQ(comm.GetCommPort(), emu.path());
        EXPECT_EQ(comm.serialPort().baudRate(), 9600) << "opened with the controller link's settings";
        EXPECT_EQ(caption(*dlg), kClose);
        EXPECT_TRUE(dlg->portLamp()->isLit());

        toggle(*dlg);
        EXPECT_FALSE(comm.GetPortOpen());
        EXPECT_EQ(caption(*dlg), kOpen);
        EXPECT_TRUE(dlg->portLamp()->isLit());
    }

    // Whoever closes the port, the caption says so: here a new search.
    toggle(*dlg);
    ASSERT_TRUE(comm.GetPortOpen());
    dlg->OnSearchPorts();
    EXPECT_FALSE(comm.GetPortOpen()) << "the probe needs the port closed";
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
    CMSComm& comm = dlg->comm();

    toggle(*dlg);
    ASSERT_EQ(comm.GetCommPort(), first.path());
    ASSERT_TRUE(comm.GetPortOpen());

    // An exchange that re-selects the entry is not the user's choice.
    dlg->UpdateData(false);
    EXPECT_TRUE(comm.GetPortOpen());

    QComboBox* selector = ports(*dlg);
    selector->setFocus();
    QTest::keyClick(selector, Qt::Key_Down);  // the user picks the second port
    ASSERT_EQ(selector->currentIndex(), 1);
    EXPECT_FALSE(comm.GetPortOpen());
    EXPECT_EQ(caption(*dlg), kOpen);
    EXPECT_TRUE(dlg->portLamp()->isLit());

    toggle(*dlg);
    EXPECT_TRUE(comm.GetPortOpen());
    EXPECT_EQ(comm.GetCommPort(), second.path());
    EXPECT_EQ(caption(*dlg), kClose);
    EXPECT_TRUE(messages.shown.empty());
}

TEST_F(MainDialogPortTest, ARefusedOpeningShowsTheCauseWithTheStopIconAndChangesNothing) {
    struct Case {
        const char* what;
        std::function<QString(Emulator&)> refuse;  // makes the port unusable; gives the expected text
    };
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
        auto dlg = start();
        ASSERT_EQ(ports(*dlg)->count(), 1);
        ASSERT_TRUE(followUpDone(*dlg));
        messages.shown.clear();

        const QString expected = c.refuse(emu);
        toggle(*dlg);
        ASSERT_EQ(messages.texts(), QStringList{expected});
        EXPECT_EQ(messages.shown[0].icon, ui::MessageIcon::Stop);
        EXPECT_FALSE(dlg->comm().GetPortOpen());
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
    ASSERT_TRUE(dlg->comm().GetPortOpen());
    ASSERT_TRUE(messages.shown.empty());

    emu.kill();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !messages.shown.empty(); }, 3000));
    QTest::qWait(300);  // a loss reported in a loop would show again by now
    ASSERT_EQ(messages.texts(), QStringList{serial::portLostText(emu.path())});
    EXPECT_EQ(messages.shown[0].icon, ui::MessageIcon::Stop);
    EXPECT_FALSE(dlg->comm().GetPortOpen());
    EXPECT_EQ(caption(*dlg), kOpen);
    EXPECT_FALSE(dlg->portLamp()->isLit());

    // Searching again finds nothing and says so.
    messages.shown.clear();
    dlg->OnSearchPorts();
    EXPECT_EQ(ports(*dlg)->count(), 0);
    ASSERT_TRUE(followUpDone(*dlg));
    EXPECT_EQ(messages.texts(), QStringList{kNoPort});
    EXPECT_TRUE(portButtonsEnabled(*dlg, false));
}
