// The window as a user meets it: Qt's own texts in Chinese, the empty tab
// control beneath the list, port entries longer than their selector, and
// the read-back dialog's first model and buttons.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QTest>

#include "GuiTestSupport.h"
#include "ui/dialogs/ReadBackDialog.h"
#include "ui/main/CodeListView.h"
#include "ui/main/MainDialog.h"
#include "ui/ports/PortSelector.h"
#include "ui/templates/ControlNames.h"

using namespace guitest;
namespace names = ui::mainDialog;

namespace {

class WindowLookTest : public ::testing::Test {
protected:
    // SetUpTestSuite runs once before the suite's first test, so every test here shares the
    // application that ensureApplication() prepares.
    static void SetUpTestSuite() { ensureApplication(); }

    // A shown main window on a one-record library.
    std::unique_ptr<ui::MainDialog> shownWindow() {
        // EXPECT is used rather than ASSERT because gtest's ASSERT macros only work in void
        // functions, so a failed wait is recorded and the window is still returned.
        makeLibrary(dir, {record("A1")});
        auto dlg = std::make_unique<ui::MainDialog>(dir.filePath("data.mdb"));
        EXPECT_TRUE(waitForCodeList(*dlg));
        dlg->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(dlg.get()));
        return dlg;
    }

    // Each test gets a fresh fixture, so the library written by shownWindow, and the data.mdb the
    // window opens, start new every time.
    QTemporaryDir dir;
    MessageRecorder messages;
};

}  // namespace

// ensureApplication() sets the application up as the program's start does;
// the tests run in whatever locale they were started in.
TEST_F(WindowLookTest, QtsOwnTextsAreChinese) {
    // The box is never shown; its Ok caption comes from Qt's own translation, so a Chinese caption
    // means that translation is in place.
    QMessageBox box(QMessageBox::Warning, "t", "x", QMessageBox::Ok);
    EXPECT_EQ(box.button(QMessageBox::Ok)->text(), QStringLiteral("确定"));

    QFileDialog files(nullptr, QStringLiteral("导出 CSV"));
    // Only the widget-based dialog has the named labels and button box found below; a native
    // dialog would leave findChild with nothing.
    files.setOption(QFileDialog::DontUseNativeDialog);
    files.setAcceptMode(QFileDialog::AcceptSave);
    const struct {
        const char* label;
        QString text;
    } labels[] = {
        {"lookInLabel", QStringLiteral("查找范围：")},
        {"fileNameLabel", QStringLiteral("文件名称(&N)：")},
        {"fileTypeLabel", QStringLiteral("文件类型：")},
    };
    for (const auto& l : labels) {
        auto* label = files.findChild<QLabel*>(QString::fromLatin1(l.label));
        ASSERT_NE(label, nullptr) << l.label;
        EXPECT_EQ(label->text(), l.text) << l.label;
    }
    auto* buttons = files.findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
    ASSERT_NE(buttons, nullptr);
    QStringList captions;
    // Ampersands are stripped so mnemonic markers do not matter, and the list is sorted because
    // the box orders buttons by platform layout; the save caption keeps its "(S)".
    for (QAbstractButton* b : buttons->buttons()) captions << b->text().remove(QLatin1Char('&'));
    captions.sort();
    EXPECT_EQ(captions, (QStringList{QStringLiteral("保存(S)"), QStringLiteral("取消")}));
    // The overwrite question only appears later, so its translation is checked through tr in
    // QFileDialog's context.
    EXPECT_TRUE(QFileDialog::tr("%1 already exists.\nDo you want to replace it?").contains(QStringLiteral("替换")));
}

// The tab control without tabs keeps its place in the template, but draws
// nothing over the code list's header.
TEST_F(WindowLookTest, TheEmptyTabControlDrawsNothingOverTheList) {
    const auto dlg = shownWindow();
    QWidget* tabs = dlg->control(names::unusedTabs);
    ASSERT_NE(tabs, nullptr);
    // Without an overlap the check below would prove nothing, so this one stops the test.
    ASSERT_TRUE(tabs->geometry().intersects(dlg->codeList()->geometry())) << "the template overlaps them";
    EXPECT_FALSE(tabs->isVisibleTo(dlg.get()));
    // Where they overlap, the list's header is what lies on top.
    QWidget* top = dlg->childAt(tabs->geometry().intersected(dlg->codeList()->geometry()).center());
    // The header is a child of the list, so ancestry is checked rather than equality.
    EXPECT_TRUE(top && dlg->codeList()->isAncestorOf(top)) << (top ? top->metaObject()->className() : "nothing");
}

TEST_F(WindowLookTest, PortEntriesShowWholeInThePopupAndTooltipAndElideOnlyInTheMiddle) {
    const auto dlg = shownWindow();
    auto* ports = qobject_cast<ui::PortSelector*>(dlg->control(names::portSelector));
    ASSERT_NE(ports, nullptr);
    const QString emulator = QStringLiteral("/dev/pts/12(控制器模拟器 L200 2010版)");
    const QString adapter = QStringLiteral("/dev/ttyUSB0(USB-Serial Controller D)");
    ports->addItem(emulator);
    ports->addItem(adapter);
    const QFontMetrics metrics = ports->fontMetrics();
    for (int i : {0, 1}) {
        // The tooltip and the shown text follow the current entry, so each is selected before its
        // checks.
        ports->setCurrentIndex(i);
        const QString whole = ports->itemText(i);
        SCOPED_TRACE(whole.toStdString());
        ASSERT_GT(metrics.horizontalAdvance(whole), ports->width()) << "longer than its place";
        EXPECT_EQ(ports->toolTip(), whole);
        const QString shown = ports->shownText();
        EXPECT_TRUE(elidedInTheMiddle(shown, whole)) << shown.toStdString();
        // Keeping the "/dev/" start and the closing bracket shows that text was dropped only from
        // the middle.
        EXPECT_TRUE(shown.startsWith(QStringLiteral("/dev/")) && shown.endsWith(QLatin1Char(')')))
            << shown.toStdString();
        EXPECT_LT(metrics.horizontalAdvance(shown), ports->width());
    }

    ports->showPopup();
    QAbstractItemView* popup = ports->view();
    // The popup shows asynchronously, so the test waits up to three seconds for it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return popup->isVisible(); }, 3000));
    for (int i : {0, 1})
        EXPECT_GT(popup->viewport()->width(), metrics.horizontalAdvance(ports->itemText(i))) << i;
    ports->hidePopup();
}

TEST_F(WindowLookTest, ReadBackStartsOnTheShownModelWhenItHoldsTheCodes) {
    // "B2" and "B2 twin" share a prefix, so the first case shows the shown model is found by its
    // whole name.
    const QStringList matching = {"B2", "B2 twin", "C3"};
    const struct {
        QString shown;
        QString chosen;
    } cases[] = {
        {"B2 twin", "B2 twin"},
        {"C3", "C3"},
        {"A1", "B2"},  // not among them: the first
        {"", "B2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown.toStdString());
        // The contents are empty; only the model list and the shown name decide the first choice.
        ui::ReadBackDialog shown(writer::ControllerContents{}, matching, c.shown);
        EXPECT_EQ(shown.findChild<QComboBox*>(ui::readBackDialog::modelSelector)->currentText(), c.chosen);
    }

    // Button room is checked on a shown dialog so the layout has already sized the buttons.
    ui::ReadBackDialog dialog(writer::ControllerContents{}, matching, "B2");
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    for (const char* name : {ui::readBackDialog::selectModelButton, ui::readBackDialog::closeButton})
        EXPECT_TRUE(textHasRoom(dialog.findChild<QPushButton*>(name))) << name;
}
