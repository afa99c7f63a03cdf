// Writing from the main dialog, end to end over an emulator pseudo-terminal
// with short intervals: both sessions and their messages, the cable check,
// the controller-type controls, refusals before the port opens, and the
// window staying usable while a session runs.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include "GuiTestSupport.h"
#include "PortTestSupport.h"
#include "serial/SerialError.h"
#include "ui/dialogs/SendStatusDialog.h"
#include "ui/main/MainDialog.h"
#include "ui/templates/ControlNames.h"
#include "writer/WriterMessages.h"

using namespace guitest;
namespace names = ui::mainDialog;
using porttest::Emulator;

namespace {

// Caption the port toggle button shows while the port is closed; the tests expect it whenever
// serialLink() reports the port not open.
const QString kOpen = QStringLiteral("打开串口");
// Caption shown while the port is open, as during and after a binary session and after a text
// session.
const QString kClose = QStringLiteral("关闭串口");
// Controller type names handed to the emulator's --type option so it answers as that type; k2010
// is used only by the lost-line test.
const QString k2010 = QStringLiteral("L200(2010版)");
const QString k09 = QStringLiteral("L200(09版)");
const QString kL600 = QStringLiteral("L600");

// A tenth of the documented intervals: frames 200 ms apart, checks every
// 200 ms, text frames every 300 ms, the cable answer awaited 100 ms.
ui::DialogTiming shortTiming() {
    ui::DialogTiming t;
    // scaled(0.1) shrinks every write interval at once; the timing bounds below (900 ms for
    // verifying, 200 ms per check, 90 ms between frames, 1400 ms for a text session) are worked
    // from these scaled values.
    t.write = writer::WriteTiming{}.scaled(0.1);
    // The cable answer wait belongs to the cable timing, not to WriteTiming, so it is set on its
    // own.
    t.cable.answerWaitMs = 100;
    return t;
}

// A default Fields is a form every check accepts: a model from the library, a listed baud, a
// parity item starting with the given text, and each command an even count of hex digits. The
// refusal test changes one field at a time from here.
struct Fields {
    QString model = QStringLiteral("A1");
    QString baud = QStringLiteral("9600");
    QString parity = QStringLiteral("无");
    QString video = QStringLiteral("1C2D");
    QString vga = QStringLiteral("0A0B");
    QString powerOn = QStringLiteral("BEEF41");
    QString powerOff = QStringLiteral("00FF");
};

class MainDialogWriteTest : public ::testing::Test {
protected:
    // Every dialog reads a library holding the single record "A1", the model Fields uses; the
    // assertion stops the test before a library is written into a directory that does not exist.
    void SetUp() override { ASSERT_TRUE(dir.isValid()); makeLibrary(dir, {record("A1")}); }
    // The extra-ports variable is process-wide; clearing it keeps one test's emulator path out of
    // the next test's port search.
    void TearDown() override { qunsetenv(serial::kExtraPortsVariable); }

    // The dialog with `emu` as its only port, after the search follow-up.
    std::unique_ptr<ui::MainDialog> start(const Emulator& emu) {
        // Set before the dialog is built so its first port search finds the emulator's
        // pseudo-terminal as the only port.
        qputenv(serial::kExtraPortsVariable, emu.path().toLocal8Bit());
        auto dlg = std::make_unique<ui::MainDialog>(dir.filePath(QStringLiteral("data.mdb")), nullptr, shortTiming());
        EXPECT_TRUE(waitForCodeList(*dlg));
        // Waiting until the follow-up timer stops means no search follow-up fires in the middle of
        // a test; the 3000 ms cap keeps start() from hanging.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !followUpTimer(*dlg)->isActive(); }, 3000));
        // The message checks in each test assume nothing was shown while the dialog started.
        EXPECT_TRUE(messages.shown.empty());
        return dlg;
    }

    static QTimer* followUpTimer(ui::MainDialog& dlg) {
        return dlg.findChild<QTimer*>(QStringLiteral("searchFollowUpTimer"));
    }

    // Puts the values into the form through recordForm().show(), as if a record were displayed,
    // then picks baud and parity by their visible text. An empty baud matches no item, so findText
    // gives -1 and the selection is cleared, which is how the "no baud" case is built.
    static void fill(ui::MainDialog& dlg, const Fields& f) {
        codedb::ProjectorRecord shown;
        shown.model = f.model;
        shown.vga = f.vga;
        shown.video = f.video;
        shown.powerOn = f.powerOn;
        shown.powerOff = f.powerOff;
        dlg.recordForm().show(shown);
        auto* baud = dlg.control<QComboBox>(names::baudSelector);
        baud->setCurrentIndex(baud->findText(f.baud));
        auto* parity = dlg.control<QComboBox>(names::paritySelector);
        parity->setCurrentIndex(parity->findText(f.parity, Qt::MatchStartsWith));
    }

    // qWaitFor keeps the event loop running, so timer-driven sessions advance while it polls;
    // false after 10 s means the session never ended.
    static bool ended(ui::MainDialog& dlg) {
        return QTest::qWaitFor([&] { return !dlg.busy(); }, 10000);
    }

    QTemporaryDir dir;
    MessageRecorder messages;
};

QString caption(ui::MainDialog& dlg) { return dlg.control<QPushButton>(names::portToggleButton)->text(); }
// click() runs the button's slot before returning: a binary write returns while the session still
// runs on timers, but a text write returns only once its status window has closed.
void press(ui::MainDialog& dlg, const char* id) { dlg.control<QAbstractButton>(id)->click(); }
bool isChecked(ui::MainDialog& dlg, const char* id) { return dlg.control<QAbstractButton>(id)->isChecked(); }
// The sending-status window while it is up.
ui::SendStatusDialog* liveStatus(ui::MainDialog& dlg) { return dlg.findChild<ui::SendStatusDialog*>(); }
// Calls allowClose() before close(); the tests use this only to force a status window down when it
// has not closed itself.
void closeStatus(ui::SendStatusDialog* status) {
    status->allowClose();
    status->close();
}
// True only when all three controls match `visible`; isVisibleTo(&dlg) judges them relative to the
// dialog, so the check works although most tests never show the dialog.
bool extraControlsVisible(ui::MainDialog& dlg, bool visible) {
    for (const char* id : {names::cableCheckButton, names::oneKeyLabel, names::oneKeyRadio})
        if (dlg.control(id)->isVisibleTo(&dlg) != visible) return false;
    return true;
}
// Frames the emulator received or answered (its own start and stop lines aside).
int framesLogged(const Emulator& emu) {
    QFile log(emu.logPath());
    // A missing log counts as no frames, which the refusal test reads as nothing sent.
    if (!log.open(QIODevice::ReadOnly)) return 0;
    int frames = 0;
    for (const QByteArray& line : log.readAll().split('\n'))
        if (!line.isEmpty() && !line.contains(R"("dir":"info")")) ++frames;
    return frames;
}

// When each frame reached the emulator, in its monotonic milliseconds.
std::vector<double> framesReceivedAt(const Emulator& emu) {
    QFile log(emu.logPath());
    std::vector<double> at;
    if (!log.open(QIODevice::ReadOnly)) return at;
    for (const QByteArray& line : log.readAll().split('\n')) {
        // A line that is not JSON, such as the empty piece after the last newline, gives an empty
        // object and fails the "rx" test below.
        const QJsonObject o = QJsonDocument::fromJson(line).object();
        // Only frames the emulator received are timed; its answers are left out.
        if (o.value(QStringLiteral("dir")).toString() == QStringLiteral("rx"))
            at.push_back(o.value(QStringLiteral("mono")).toDouble());
    }
    return at;
}

}  // namespace

TEST_F(MainDialogWriteTest, ControllerTypeShowsOrHidesTheExtraControlsAndTheOneKeyMarkSurvives) {
    Emulator emu;
    ASSERT_FALSE(emu.path().isEmpty());
    auto dlg = start(emu);
    // A fresh dialog starts on the L200 2010 type with the extra controls shown and the one-key
    // mark clear.
    EXPECT_TRUE(isChecked(*dlg, names::l200v2010Radio));
    EXPECT_TRUE(extraControlsVisible(*dlg, true));
    EXPECT_FALSE(isChecked(*dlg, names::oneKeyRadio));

    press(*dlg, names::oneKeyRadio);
    EXPECT_TRUE(isChecked(*dlg, names::oneKeyRadio));
    // Each text type hides the extras; returning to the 2010 type must show them again with the
    // mark as it was set before.
    for (const char* textType : {names::l200v09Radio, names::l600Radio}) {
        SCOPED_TRACE(textType);
        press(*dlg, textType);
        EXPECT_TRUE(extraControlsVisible(*dlg, false));
        press(*dlg, names::l200v2010Radio);
        EXPECT_TRUE(extraControlsVisible(*dlg, true));
        EXPECT_TRUE(isChecked(*dlg, names::oneKeyRadio)) << "hiding leaves the mark as it was";
    }
    // A second press clears the mark, so the one-key control toggles rather than staying checked
    // like a grouped radio.
    press(*dlg, names::oneKeyRadio);
    EXPECT_FALSE(isChecked(*dlg, names::oneKeyRadio));
}

// The binary session's three outcomes, with the window usable throughout.
TEST_F(MainDialogWriteTest, BinarySessionReportsEachOutcomeWithItsMessage) {
    struct Case {
        const char* name;
        QStringList emulatorOptions;
        QString message;
        int pendingChecks;  // checks that found the reply incomplete
    };
    // Worked through the 200 ms checks: a verified reply and a wrong byte are decided at the first
    // check, while with --silent the checks at 200 and 400 ms find the reply incomplete and the
    // one at 600 ms gives up, so pendingChecks is 2.
    const Case cases[] = {
        {"verified", {}, writer::kMsgVerified, 0},
        {"no reply", {QStringLiteral("--silent")}, writer::kMsgNoReply, 2},
        {"wrong byte", {QStringLiteral("--wrong-byte"), QStringLiteral("3")}, writer::kMsgReplyMismatch, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        messages.shown.clear();
        Emulator emu(c.emulatorOptions);
        ASSERT_FALSE(emu.path().isEmpty());
        auto dlg = start(emu);
        fill(*dlg, {});
        int pending = 0;
        // Counts replyPending signals, compared below with the case's pendingChecks.
        QObject::connect(&dlg->session(), &writer::WriteSession::replyPending, [&] { ++pending; });
        QElapsedTimer clock;
        qint64 verifyingAt = -1;
        // Stamped on the same clock as the message, so the gap between verification and outcome
        // can be checked.
        QObject::connect(&dlg->session(), &writer::WriteSession::verifying, [&] { verifyingAt = clock.elapsed(); });
        // The write button names each step as it goes, and is itself again
        // when the outcome shows.
        auto* writeButton = dlg->control<QPushButton>(names::writeButton);
        QStringList steps;
        // Records the button caption after each frame and at verification, and checks it fits the
        // button's content width less 4 pixels.
        const auto noteStep = [&] {
            steps << writeButton->text();
            const int room = writeButton->contentsRect().width() - 4;
            EXPECT_LE(writeButton->fontMetrics().horizontalAdvance(writeButton->text()), room) << "fits";
        };
        QObject::connect(&dlg->session(), &writer::WriteSession::frameSent, noteStep);
        QObject::connect(&dlg->session(), &writer::WriteSession::verifying, noteStep);
        QString captionAtOutcome;
        qint64 messageAt = -1;
        // Each message reaching this sink is stamped with its time and the write button's caption
        // at that moment, and is still appended to messages.shown for the checks below.
        ui::ScopedMessageSink timed([&](const ui::ShownMessage& m) {
            messageAt = clock.elapsed();
            captionAtOutcome = writeButton->text();
            messages.shown.push_back(m);
        });

        clock.start();
        press(*dlg, names::writeButton);
        // The button returns while the session runs on: it runs on timers.
        EXPECT_TRUE(dlg->busy());
        // All four buttons that could start another port action stay disabled for the whole
        // session.
        for (const char* id : {names::writeButton, names::cableCheckButton, names::codeCheckButton,
                               names::searchPortsButton})
            EXPECT_FALSE(dlg->control(id)->isEnabled()) << id << " while the session runs";
        EXPECT_TRUE(dlg->serialLink().isOpen());
        EXPECT_EQ(caption(*dlg), kClose);

        ASSERT_TRUE(ended(*dlg));
        ASSERT_EQ(messages.texts(), QStringList{c.message});
        EXPECT_EQ(messages.shown[0].icon, ui::MessageIcon::Exclamation);
        EXPECT_EQ(pending, c.pendingChecks);
        // Six frameSent captions and one from verifying make seven steps, matching the six frames
        // counted on the wire below.
        EXPECT_EQ(steps, (QStringList{QStringLiteral("命令1/4"), QStringLiteral("命令2/4"), QStringLiteral("命令3/4"),
                                      QStringLiteral("命令4/4"), QStringLiteral("选项"), QStringLiteral("查询"),
                                      QStringLiteral("校验中")}));
        EXPECT_EQ(captionAtOutcome, QStringLiteral("写码"));
        // Query at 1000 ms; the reply is checked 200, 400 or 600 ms later.
        EXPECT_GE(verifyingAt, 900);
        // With 50 ms of slack: at least 150 ms for the verified and wrong-byte cases, at least 550
        // ms for the silent one.
        EXPECT_GE(messageAt - verifyingAt, 200 * (c.pendingChecks + 1) - 50);
        for (const char* id : {names::writeButton, names::cableCheckButton, names::codeCheckButton,
                               names::searchPortsButton})
            EXPECT_TRUE(dlg->control(id)->isEnabled()) << id;
        EXPECT_TRUE(dlg->serialLink().isOpen()) << "the port stays open after a binary session";
        EXPECT_EQ(caption(*dlg), kClose);
        EXPECT_TRUE(dlg->receiveLog().text().isEmpty()) << "emptied by the verification";
        // On the wire: six frames, never closer than their interval allows
        // (after a stall of a loaded machine, half an interval of quiet).
        const std::vector<double> at = framesReceivedAt(emu);
        ASSERT_EQ(at.size(), 6u);
        for (std::size_t i = 1; i < at.size(); ++i) {
            // 90 is the half interval of 100 ms less 10 ms of slack.
            EXPECT_GE(at[i] - at[i - 1], 90) << i;
        }
    }
}

TEST_F(MainDialogWriteTest, OneKeyMarkIsComparedAsItStandsAtTheVerification) {
    struct Case {
        bool markedAtButton;
        int clicksDuringSession;
        QString message;
    };
    // Zero or two clicks leave the mark as it stood at the press, and the reply matches; one click
    // flips it, so the comparison made at verification uses the flipped mark and reports a
    // mismatch.
    const Case cases[] = {
        {false, 0, writer::kMsgVerified},
        {true, 0, writer::kMsgVerified},
        {false, 1, writer::kMsgReplyMismatch},
        {true, 1, writer::kMsgReplyMismatch},
        {false, 2, writer::kMsgVerified},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.markedAtButton << " " << c.clicksDuringSession);
        messages.shown.clear();
        Emulator emu;
        ASSERT_FALSE(emu.path().isEmpty());
        auto dlg = start(emu);
        fill(*dlg, {});
        if (c.markedAtButton) press(*dlg, names::oneKeyRadio);
        press(*dlg, names::writeButton);
        // Asserted so that the clicks below land while the session runs, not after it ended.
        ASSERT_TRUE(dlg->busy());
        // Each press toggles the mark, so the click count decides the mark's state when the reply
        // is checked.
        for (int i = 0; i < c.clicksDuringSession; ++i) press(*dlg, names::oneKeyRadio);
        ASSERT_TRUE(ended(*dlg));
        EXPECT_EQ(messages.texts(), QStringList{c.message});
    }
}

// A cable check's answer stays in the receive log; a stale head and lowercase
// digits in a command must not make a good write look failed.
TEST_F(MainDialogWriteTest, WriteAfterACableCheckWithLowercaseDigitsIsVerified) {
    Emulator emu;
    ASSERT_FALSE(emu.path().isEmpty());
    auto dlg = start(emu);
    press(*dlg, names::cableCheckButton);
    ASSERT_TRUE(ended(*dlg));
    ASSERT_EQ(messages.texts(), QStringList{writer::kMsgCableOk});
    // The cable check's answer stays in the receive log after the check has ended.
    const QString received = dlg->receiveLog().text();
    EXPECT_TRUE(received.startsWith(QStringLiteral("4D5A4E5A46525649"))) << received.toStdString();

    messages.shown.clear();
    Fields f;
    // Lowercase hex in two commands; verification must accept them as it would uppercase.
    f.video = QStringLiteral("1c2d");
    f.powerOn = QStringLiteral("beef41");
    fill(*dlg, f);
    press(*dlg, names::writeButton);
    EXPECT_TRUE(dlg->receiveLog().text().isEmpty()) << "emptied when the session starts";
    ASSERT_TRUE(ended(*dlg));
    EXPECT_EQ(messages.texts(), QStringList{writer::kMsgVerified});
}

TEST_F(MainDialogWriteTest, TextSessionRunsUnderTheStatusWindowWhichClosesItself) {
    for (auto [radio, type] : {std::pair{names::l200v09Radio, k09}, std::pair{names::l600Radio, kL600}}) {
        SCOPED_TRACE(radio);
        messages.shown.clear();
        // The emulator is made to answer as the text controller type under test.
        Emulator emu({QStringLiteral("--type"), type, QStringLiteral("--gap"), QStringLiteral("30")});
        ASSERT_FALSE(emu.path().isEmpty());
        auto dlg = start(emu);
        fill(*dlg, {});
        press(*dlg, radio);

        // Counts only frames sent while the status window was visible; all four are expected to go
        // out under it.
        int framesUnderStatus = 0;
        bool statusSeen = false;
        QObject::connect(&dlg->session(), &writer::WriteSession::frameSent, [&] {
            if (ui::SendStatusDialog* status = liveStatus(*dlg); status && status->isVisible()) ++framesUnderStatus;
        });
        // The press below blocks until the status window closes, so the window can only be
        // observed from timers firing inside that wait; this one polls every 10 ms.
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, [&] {
            ui::SendStatusDialog* status = liveStatus(*dlg);
            if (!status) return;
            // Set once the window has been seen both modal and visible on any tick.
            statusSeen = statusSeen || (status->isModal() && status->isVisible());
            // Never hang: after 10 s the test closes it itself.
            if (watch.property("ticks").toInt() > 1000) closeStatus(status);
            // The tick count lives as a dynamic property on the timer; at 10 ms a tick, 1000 ticks
            // is about 10 s.
            watch.setProperty("ticks", watch.property("ticks").toInt() + 1);
        });
        watch.start(10);

        QElapsedTimer clock;
        clock.start();
        press(*dlg, names::writeButton);  // returns once the status window has closed
        const qint64 took = clock.elapsed();
        watch.stop();

        EXPECT_TRUE(statusSeen);
        EXPECT_EQ(framesUnderStatus, 4);
        EXPECT_EQ(liveStatus(*dlg), nullptr);
        // Five text ticks of 300 ms give 1500 ms; 1400 leaves 100 ms of slack.
        EXPECT_GE(took, 1400) << "the end comes at the fifth tick";
        EXPECT_FALSE(dlg->busy());
        ASSERT_EQ(messages.texts(), QStringList{writer::kMsgSendingComplete});
        // A completed text session shows no icon, unlike the Exclamation of each binary outcome.
        EXPECT_EQ(messages.shown[0].icon, ui::MessageIcon::None);
        EXPECT_TRUE(dlg->serialLink().isOpen()) << "opened again after the message";
        EXPECT_EQ(caption(*dlg), kClose);
        EXPECT_TRUE(dlg->control(names::writeButton)->isEnabled());
    }
}

TEST_F(MainDialogWriteTest, CableCheckAnsweredOrMissing) {
    struct Case {
        const char* name;
        QStringList emulatorOptions;
        QString message;
    };
    const Case cases[] = {
        {"answered", {}, writer::kMsgCableOk},
        {"silent", {QStringLiteral("--silent")}, writer::kMsgCableCheckFailed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        messages.shown.clear();
        Emulator emu(c.emulatorOptions);
        ASSERT_FALSE(emu.path().isEmpty());
        auto dlg = start(emu);
        press(*dlg, names::cableCheckButton);
        // The check may already have ended inside the press, so the in-progress checks run only
        // while it is still busy.
        if (dlg->busy()) {
            // The check keeps the port it opened, and the caption says so.
            EXPECT_TRUE(dlg->serialLink().isOpen());
            EXPECT_EQ(caption(*dlg), kClose);
            EXPECT_FALSE(dlg->control(names::writeButton)->isEnabled());
            EXPECT_FALSE(dlg->control(names::cableCheckButton)->isEnabled());
        }
        ASSERT_TRUE(ended(*dlg));
        EXPECT_EQ(messages.texts(), QStringList{c.message});
        // Unlike a binary write, the cable check closes the port it opened once it ends.
        EXPECT_FALSE(dlg->serialLink().isOpen());
        EXPECT_EQ(caption(*dlg), kOpen);
        EXPECT_TRUE(dlg->control(names::writeButton)->isEnabled());
        EXPECT_TRUE(dlg->control(names::cableCheckButton)->isEnabled());
        // No second message from a late tick.
        QTest::qWait(300);
        // Exactly one message after the extra 300 ms wait.
        EXPECT_EQ(messages.shown.size(), 1u);
    }
}

// The line's fault, not the user's: a port that is gone gets the stop icon.
TEST_F(MainDialogWriteTest, CableCheckOnAPortThatIsGoneShowsTheStopIcon) {
    Emulator emu;
    ASSERT_FALSE(emu.path().isEmpty());
    auto dlg = start(emu);
    // Killed before the press, so the port is gone when the check tries to use it.
    emu.kill();
    press(*dlg, names::cableCheckButton);
    ASSERT_TRUE(ended(*dlg));
    // The message names the emulator's port path.
    ASSERT_EQ(messages.texts(), QStringList{serial::portMissingText(emu.path())});
    EXPECT_EQ(messages.shown[0].icon, ui::MessageIcon::Stop);
    EXPECT_FALSE(dlg->serialLink().isOpen());
    EXPECT_TRUE(dlg->control(names::cableCheckButton)->isEnabled());
}

// Nothing malformed reaches the controller: refused before the port opens,
// with a message that names the field.
TEST_F(MainDialogWriteTest, MalformedFieldsAreRefusedBeforeThePortOpens) {
    struct Case {
        const char* name;
        Fields fields;
        const char* radio;
        QString message;
    };
    // Builds a Fields from the valid defaults with the single change the case applies.
    auto with = [](auto change) {
        Fields f;
        change(f);
        return f;
    };
    // The cases spread over all three controller types, so each refusal is shown to happen
    // whatever type is chosen. For VIDEO, 118 'A' characters are 59 bytes, and the expected
    // message is built with 59 and 58.
    const Case cases[] = {
        {"no model", with([](Fields& f) { f.model.clear(); }), names::l200v2010Radio, writer::kMsgChooseModel},
        {"blank model", with([](Fields& f) { f.model = QStringLiteral("  "); }), names::l600Radio, writer::kMsgChooseModel},
        {"no baud", with([](Fields& f) { f.baud.clear(); }), names::l200v2010Radio, writer::kMsgBadBaud.arg(QString())},
        {"VGA odd", with([](Fields& f) { f.vga = QStringLiteral("0A0"); }), names::l200v2010Radio,
         writer::kMsgCommandOddLength.arg(QStringLiteral("VGA"))},
        {"POWER ON not hex", with([](Fields& f) { f.powerOn = QStringLiteral("0G12"); }), names::l200v09Radio,
         writer::kMsgCommandNotHex.arg(QStringLiteral("POWER ON"))},
        {"POWER OFF blank", with([](Fields& f) { f.powerOff = QStringLiteral("00 FF"); }), names::l200v2010Radio,
         writer::kMsgCommandNotHex.arg(QStringLiteral("POWER OFF"))},
        {"VIDEO too long", with([](Fields& f) { f.video = QString(59 * 2, QLatin1Char('A')); }), names::l200v2010Radio,
         writer::kMsgCommandTooLong.arg(QStringLiteral("VIDEO")).arg(59).arg(58)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        messages.shown.clear();
        Emulator emu;
        ASSERT_FALSE(emu.path().isEmpty());
        auto dlg = start(emu);
        fill(*dlg, c.fields);
        press(*dlg, c.radio);
        press(*dlg, names::writeButton);
        // The refusal happens inside the click itself: no session starts and the port stays
        // closed.
        EXPECT_FALSE(dlg->busy());
        EXPECT_EQ(messages.texts(), QStringList{c.message});
        EXPECT_FALSE(dlg->serialLink().isOpen());
        EXPECT_EQ(caption(*dlg), kOpen);
        EXPECT_TRUE(dlg->control(names::writeButton)->isEnabled());
        EXPECT_EQ(liveStatus(*dlg), nullptr);
        // Gives any frame that did get out time to reach the emulator's log before counting.
        QTest::qWait(100);
        EXPECT_EQ(framesLogged(emu), 0) << "nothing reached the controller";
    }
}

// The controller goes away mid-session: one message, the buttons back, and
// the caption saying the port is closed.
TEST_F(MainDialogWriteTest, LostLineEndsTheSessionWithOneMessage) {
    for (const char* radio : {names::l200v2010Radio, names::l600Radio}) {
        SCOPED_TRACE(radio);
        messages.shown.clear();
        // The emulator answers as the chosen type and is given --close-after 2, so the line goes
        // away while the session is still running.
        Emulator emu({QStringLiteral("--type"), radio == names::l200v2010Radio ? k2010 : kL600, QStringLiteral("--gap"),
                      QStringLiteral("30"), QStringLiteral("--close-after"), QStringLiteral("2")});
        ASSERT_FALSE(emu.path().isEmpty());
        auto dlg = start(emu);
        fill(*dlg, {});
        press(*dlg, radio);
        // Closes a status window still up after 10 s, so the text type cannot block the test
        // forever.
        QTimer rescue;  // never hang on the status window
        QObject::connect(&rescue, &QTimer::timeout, [&] {
            if (ui::SendStatusDialog* status = liveStatus(*dlg)) closeStatus(status);
        });
        rescue.start(10000);
        press(*dlg, names::writeButton);
        ASSERT_TRUE(ended(*dlg));
        rescue.stop();
        // A late second message would show up within this wait and fail the count below.
        QTest::qWait(200);
        ASSERT_EQ(messages.shown.size(), 1u) << messages.texts().join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(messages.shown[0].icon, ui::MessageIcon::Stop);
        // The lost line must not be reported as a completed send.
        EXPECT_NE(messages.shown[0].text, writer::kMsgSendingComplete);
        EXPECT_FALSE(dlg->serialLink().isOpen());
        EXPECT_EQ(caption(*dlg), kOpen);
        EXPECT_EQ(liveStatus(*dlg), nullptr);
        for (const char* id : {names::writeButton, names::cableCheckButton, names::codeCheckButton,
                               names::searchPortsButton})
            EXPECT_TRUE(dlg->control(id)->isEnabled()) << id;
    }
}

// A write started right after a search is not cut off by the search's
// follow-up a moment later; while it runs, Esc and the close box are refused
// with a message, and the window closes normally once it has ended.
TEST_F(MainDialogWriteTest, ASearchJustBeforeAndClosingDuringAWriteDoNotCutItOff) {
    Emulator emu;
    ASSERT_FALSE(emu.path().isEmpty());
    auto dlg = start(emu);
    fill(*dlg, {});
    press(*dlg, names::l200v2010Radio);
    // Shown so that Esc and close() act on a visible window.
    dlg->show();
    press(*dlg, names::searchPortsButton);
    // The search has just started its follow-up timer, which is still pending when the write
    // begins.
    ASSERT_TRUE(followUpTimer(*dlg)->isActive());
    press(*dlg, names::writeButton);
    ASSERT_TRUE(dlg->busy());
    EXPECT_FALSE(followUpTimer(*dlg)->isActive()) << "the follow-up ran before the session opened the port";

    // Esc and the close() below are each refused with kMsgBusyClosing, giving the two busy
    // messages before the verified one in the expected list.
    QTest::keyClick(dlg.get(), Qt::Key_Escape);
    EXPECT_FALSE(dlg->close());
    EXPECT_TRUE(dlg->isVisible());
    EXPECT_TRUE(dlg->busy());

    ASSERT_TRUE(ended(*dlg));
    EXPECT_EQ(messages.texts(),
              (QStringList{writer::kMsgBusyClosing, writer::kMsgBusyClosing, writer::kMsgVerified}));
    // Once the session has ended, closing is no longer refused.
    EXPECT_TRUE(dlg->close());
}
