// Reading a controller back from the main window, over an emulator
// pseudo-terminal with short intervals: the action's place and state, the
// result dialog and its model selection, and the failures as messages.
#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QFile>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include "GuiTestSupport.h"
#include "PortTestSupport.h"
#include "ui/dialogs/ReadBackDialog.h"
#include "ui/library/LibraryEditor.h"
#include "ui/main/CodeListModel.h"
#include "ui/main/CodeListView.h"
#include "ui/main/MainDialog.h"
#include "ui/main/SelectorRules.h"
#include "ui/templates/ControlNames.h"
#include "writer/WriterMessages.h"

using namespace guitest;
namespace names = ui::mainDialog;
using porttest::Emulator;

namespace {

// Shorter timings for every read, write and cable wait, passed to the window so a read ends well
// inside ended()'s 10 s wait.
ui::DialogTiming shortTiming() {
    ui::DialogTiming t;
    t.write = writer::WriteTiming{}.scaled(0.1);
    t.read = writer::ReadTiming{}.scaled(0.1);
    t.cable.answerWaitMs = 100;
    return t;
}

class MainDialogReadTest : public ::testing::Test {
protected:
    // C3 gets baud 19200; A1 and B2 keep record()'s defaults.
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        makeLibrary(dir, {record("A1"), record("B2"), record("C3", "19200")});
    }
    void TearDown() override { qunsetenv(serial::kExtraPortsVariable); }

    // The window finds exactly this emulator; waiting out the follow-up means the port buttons and
    // the read action are settled, and an empty recorder confirms the port was found.
    std::unique_ptr<ui::MainDialog> start(const Emulator& emu) {
        qputenv(serial::kExtraPortsVariable, emu.path().toLocal8Bit());
        auto dlg = std::make_unique<ui::MainDialog>(dir.filePath(QStringLiteral("data.mdb")), nullptr, shortTiming());
        EXPECT_TRUE(waitForCodeList(*dlg));
        auto* followUp = dlg->findChild<QTimer*>(QStringLiteral("searchFollowUpTimer"));
        EXPECT_TRUE(QTest::qWaitFor([&] { return !followUp->isActive(); }, 3000));
        EXPECT_TRUE(messages.shown.empty());
        return dlg;
    }

    static QAction* readAction(ui::MainDialog& dlg) {
        return dlg.findChild<QAction*>(QString::fromLatin1(names::readControllerAction));
    }
    // Waits up to 10 s for the window to stop being busy; false if it never does.
    static bool ended(ui::MainDialog& dlg) {
        return QTest::qWaitFor([&] { return !dlg.busy(); }, 10000);
    }
    // The list is ordered by model, not by insertion, so rows are looked up by model; -1 when
    // absent.
    static int rowOf(ui::MainDialog& dlg, const QString& model) {
        for (int row = 0; row < dlg.codeModel()->rowCount(); ++row)
            if (dlg.codeModel()->recordAt(row).model == model) return row;
        return -1;
    }

    QTemporaryDir dir;
    MessageRecorder messages;
};

template <typename T>
T* in(ui::ReadBackDialog* d, const char* name) {
    return d->findChild<T*>(QString::fromLatin1(name));
}

}  // namespace

TEST_F(MainDialogReadTest, WrittenRecordIsReadBackAndSelectedInTheList) {
    Emulator emu;
    ASSERT_FALSE(emu.path().isEmpty());
    auto dlg = start(emu);
    QAction* read = readAction(*dlg);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->text(), QStringLiteral("读取控制器…"));
    EXPECT_EQ(read->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_R));
    // The read action is reachable from the code list's context actions and from the window menu.
    EXPECT_TRUE(dlg->codeList()->actions().contains(read));
    EXPECT_TRUE(dlg->windowMenu()->actions().contains(read));
    EXPECT_TRUE(read->isEnabled());

    // B2 written by one session...
    const int b2 = rowOf(*dlg, "B2");
    ASSERT_GE(b2, 0);
    // Both the list row and the editor's record are set, as a row click would set them, before the
    // write.
    dlg->codeList()->selectRow(b2);
    dlg->libraryEditor().selectRecord(dlg->codeModel()->recordAt(b2));
    dlg->control<QPushButton>(names::writeButton)->click();
    ASSERT_TRUE(ended(*dlg));
    ASSERT_EQ(messages.texts(), QStringList{writer::kMsgVerified});
    messages.shown.clear();

    // ...with another row shown, read back by the next.
    const int a1 = rowOf(*dlg, "A1");
    dlg->codeList()->selectRow(a1);
    dlg->libraryEditor().selectRecord(dlg->codeModel()->recordAt(a1));
    // Frames the emulator has received so far, so the read's own frame count can be checked below.
    const int framesBefore = int(emu.entries("rx").size());
    dlg->show();
    dlg->activateWindow();
    // The Ctrl+R shortcut only reaches an action in the active window, so the window is shown and
    // activated first.
    ASSERT_TRUE(QTest::qWaitForWindowActive(dlg.get()));
    QTest::keyClick(dlg.get(), Qt::Key_R, Qt::ControlModifier);
    EXPECT_TRUE(dlg->busy()) << "Ctrl+R starts the read-back";
    EXPECT_FALSE(read->isEnabled());
    for (const char* id : {names::writeButton, names::cableCheckButton, names::searchPortsButton})
        EXPECT_FALSE(dlg->control(id)->isEnabled()) << id << " while reading";
    // Triggered while the read runs; the single extra frame checked below shows it sent nothing.
    read->trigger();  // ignored while one runs
    ASSERT_TRUE(ended(*dlg));
    EXPECT_TRUE(read->isEnabled());
    EXPECT_TRUE(messages.shown.empty()) << messages.texts().join('\n').toStdString();
    const QList<QJsonObject> rx = emu.entries("rx");
    ASSERT_EQ(rx.size(), framesBefore + 1);
    // The read's request frame, compared byte for byte.
    EXPECT_EQ(Emulator::bytesOf(rx.last()), QByteArray("TAVROKCX"));

    ui::ReadBackDialog* shown = dlg->readBackDialog();
    ASSERT_NE(shown, nullptr);
    EXPECT_TRUE(shown->isVisible());
    const codedb::ProjectorRecord b2Record = record("B2");
    const QString text = in<QPlainTextEdit>(shown, ui::readBackDialog::resultText)->toPlainText();
    for (const QString& line : {QStringLiteral("波特率：9600"), QStringLiteral("VGA：") + b2Record.vga,
                                QStringLiteral("POWER ON：") + b2Record.powerOn,
                                QStringLiteral("库中相同的型号：B2")})
        EXPECT_TRUE(text.split('\n').contains(line)) << line.toStdString() << " in\n" << text.toStdString();
    auto* models = in<QComboBox>(shown, ui::readBackDialog::modelSelector);
    // Only B2 holds the written codes, so it is the only model offered.
    ASSERT_EQ(models->count(), 1);
    EXPECT_EQ(models->itemText(0), "B2");

    in<QPushButton>(shown, ui::readBackDialog::selectModelButton)->click();
    // Choosing the model closes the result dialog, after which readBackDialog() returns null.
    EXPECT_TRUE(QTest::qWaitFor([&] { return dlg->readBackDialog() == nullptr; }, 3000));
    EXPECT_EQ(dlg->codeList()->firstSelectedRow(), b2);
    ASSERT_TRUE(dlg->selectedRecord().has_value());
    EXPECT_EQ(dlg->selectedRecord()->model, "B2");
    EXPECT_EQ(dlg->recordForm().record().powerOn, b2Record.powerOn);
}

// Two models hold the written codes: the dialog starts on the one shown.
TEST_F(MainDialogReadTest, TheResultStartsOnTheShownModelWhenItHoldsTheCodes) {
    codedb::ProjectorRecord twin = record("B2");
    twin.model = "B2 twin";
    // SetUp's library is removed so the one holding the twin, with B2's codes under another name,
    // takes its place at the same path.
    ASSERT_TRUE(QFile::remove(dir.filePath("data.mdb")));
    makeLibrary(dir, {record("A1"), record("B2"), twin});
    Emulator emu;
    ASSERT_FALSE(emu.path().isEmpty());
    auto dlg = start(emu);
    const auto show = [&](const QString& model) {
        const int row = rowOf(*dlg, model);
        dlg->codeList()->selectRow(row);
        dlg->libraryEditor().selectRecord(dlg->codeModel()->recordAt(row));
    };
    show("B2");
    dlg->control<QPushButton>(names::writeButton)->click();
    ASSERT_TRUE(ended(*dlg));
    ASSERT_EQ(messages.texts(), QStringList{writer::kMsgVerified});

    // The twin is the shown row when the read starts, so the result dialog starts on it although
    // B2 also matches.
    show("B2 twin");
    readAction(*dlg)->trigger();
    ASSERT_TRUE(ended(*dlg));
    ui::ReadBackDialog* shown = dlg->readBackDialog();
    ASSERT_NE(shown, nullptr);
    auto* models = in<QComboBox>(shown, ui::readBackDialog::modelSelector);
    EXPECT_EQ(ui::entriesOf(models), (QStringList{"B2", "B2 twin"}));
    EXPECT_EQ(models->currentText(), "B2 twin");
    in<QPushButton>(shown, ui::readBackDialog::closeButton)->click();
}

TEST_F(MainDialogReadTest, OnlyTheVerifiedControllerIsRead) {
    Emulator emu;
    ASSERT_FALSE(emu.path().isEmpty());
    auto dlg = start(emu);
    QAction* read = readAction(*dlg);
    // Each other controller type disables the read action, and triggering it starts nothing;
    // switching back to 2010 enables it again.
    for (const char* textType : {names::l200v09Radio, names::l600Radio}) {
        SCOPED_TRACE(textType);
        dlg->control<QAbstractButton>(textType)->click();
        EXPECT_FALSE(read->isEnabled());
        read->trigger();
        EXPECT_FALSE(dlg->busy());
        dlg->control<QAbstractButton>(names::l200v2010Radio)->click();
        EXPECT_TRUE(read->isEnabled());
    }
    // No frame reached the emulator during the whole loop.
    EXPECT_TRUE(emu.entries("rx").isEmpty());

    // No port found: nothing to read from, as nothing to write to.
    qunsetenv(serial::kExtraPortsVariable);
    dlg->control<QPushButton>(names::searchPortsButton)->click();
    auto* followUp = dlg->findChild<QTimer*>(QStringLiteral("searchFollowUpTimer"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !followUp->isActive(); }, 3000));
    EXPECT_FALSE(dlg->control(names::writeButton)->isEnabled());
    EXPECT_FALSE(read->isEnabled());
}

TEST_F(MainDialogReadTest, FailuresAreMessagesAndAnUnknownControllerNamesNoModel) {
    const struct {
        const char* name;
        QStringList emulator;
        // The first case reads a controller nothing was written to, so the result dialog appears
        // and names no model.
        QString message;  // empty: the result dialog
    } cases[] = {
        {"never written", {}, {}},
        {"no reply", {"--silent"}, writer::kMsgReadNoReply},
        {"cut short", {"--short-reply", "200"}, writer::kMsgDumpTooShort.arg(200)},
        {"damaged", {"--wrong-byte", "71:9"}, writer::kMsgDumpSlotNumber.arg(2).arg(9)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        messages.shown.clear();
        // The arguments make the emulator fail each read in its own way.
        Emulator emu(c.emulator);
        ASSERT_FALSE(emu.path().isEmpty());
        auto dlg = start(emu);
        readAction(*dlg)->trigger();
        ASSERT_TRUE(ended(*dlg));
        if (c.message.isEmpty()) {
            EXPECT_TRUE(messages.shown.empty());
            ui::ReadBackDialog* shown = dlg->readBackDialog();
            ASSERT_NE(shown, nullptr);
            EXPECT_TRUE(in<QPlainTextEdit>(shown, ui::readBackDialog::resultText)
                            ->toPlainText()
                            .endsWith(writer::kMsgNoMatchingModel));
            EXPECT_FALSE(in<QPushButton>(shown, ui::readBackDialog::selectModelButton)->isEnabled());
            in<QPushButton>(shown, ui::readBackDialog::closeButton)->click();
        } else {
            EXPECT_EQ(messages.texts(), QStringList{c.message});
            EXPECT_EQ(dlg->readBackDialog(), nullptr);
        }
        // After any ending, success or failure, the read action is enabled again.
        EXPECT_TRUE(readAction(*dlg)->isEnabled());
    }
}
