// Choosing the library from the window menu: the choice dialog opens on the
// library in use, a refused choice is said and changes nothing, an accepted
// one is kept in the settings, named in the title and read into the list.
#include <gtest/gtest.h>

#include <QAction>
#include <QDir>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>

#include "GuiTestSupport.h"
#include "ui/library/LibraryChoiceDialog.h"
#include "ui/library/LibraryEditor.h"
#include "ui/library/LibrarySettings.h"
#include "ui/main/CodeListModel.h"
#include "ui/main/CodeListView.h"
#include "ui/main/MainDialog.h"
#include "ui/templates/ControlNames.h"

using namespace guitest;

namespace {

class LibraryChoiceDialogTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ensureApplication(); }
    void SetUp() override { ui::saveLibraryLocation(QString()); }

    QTemporaryDir dir;
    MessageRecorder messages;
};

QStringList listModels(const ui::MainDialog& dlg) {
    QStringList out;
    for (int row = 0; row < dlg.codeModel()->rowCount(); ++row) out << dlg.codeModel()->cellText(row, 0);
    return out;
}

// Opens "选择代码库…" from the window menu and lets `answer` work the dialog.
void chooseFromMenu(ui::MainDialog& dlg, const std::function<void(ui::LibraryChoiceDialog&)>& answer) {
    QAction* choose = nullptr;
    for (QAction* action : dlg.windowMenu()->actions())
        if (action->text() == QStringLiteral("选择代码库…")) choose = action;
    ASSERT_NE(choose, nullptr) << "in the window menu";
    EXPECT_EQ(choose->objectName(), QString::fromLatin1(ui::mainDialog::chooseLibraryAction));
    ModalHook hook([&](QWidget* modal) {
        auto* choice = qobject_cast<ui::LibraryChoiceDialog*>(modal);
        ASSERT_NE(choice, nullptr);
        answer(*choice);
    });
    choose->trigger();
    EXPECT_TRUE(hook.ran());
}

}  // namespace

TEST_F(LibraryChoiceDialogTest, AnotherFileIsKeptNamedAndReadAndARefusalChangesNothing) {
    const QString first = makeLibrary(dir, {record("First")});
    QTemporaryDir otherDir;
    const QString other = otherDir.filePath("team.mdb");
    codedb::CodeLibrary::create(other, jet::Version::Jet4, {record("Team1"), record("Team2")});

    ui::MainDialog dlg(first);
    ASSERT_TRUE(waitForCodeList(dlg));
    const QString plainTitle = dlg.windowTitle();

    // A file that is not there: said, the dialog stays open, nothing changes.
    chooseFromMenu(dlg, [&](ui::LibraryChoiceDialog& choice) {
        EXPECT_TRUE(choice.findChild<QRadioButton*>("otherFileRadio")->isChecked()) << "opens on the library in use";
        EXPECT_EQ(choice.findChild<QLineEdit*>("libraryFileEdit")->text(), QDir::toNativeSeparators(first));
        choice.findChild<QLineEdit*>("libraryFileEdit")->setText(otherDir.filePath("gone.mdb"));
        choice.findChild<QPushButton*>("okButton")->click();
        EXPECT_TRUE(choice.isVisible());
        choice.findChild<QPushButton*>("cancelButton")->click();
    });
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_TRUE(messages.shown[0].text.contains(QStringLiteral("不存在"))) << messages.shown[0].text.toStdString();
    EXPECT_EQ(dlg.libraryPath(), first);
    EXPECT_EQ(listModels(dlg), QStringList{"First"});
    EXPECT_TRUE(ui::savedLibraryLocation().isEmpty());

    chooseFromMenu(dlg, [&](ui::LibraryChoiceDialog& choice) {
        choice.findChild<QLineEdit*>("libraryFileEdit")->setText(other);
        choice.findChild<QPushButton*>("okButton")->click();
    });
    ASSERT_TRUE(waitForCodeList(dlg));
    EXPECT_EQ(dlg.libraryPath(), other);
    EXPECT_EQ(dlg.windowTitle(), plainTitle + QStringLiteral(" — ") + other);
    EXPECT_EQ(listModels(dlg), (QStringList{"Team1", "Team2"}));
    EXPECT_EQ(ui::savedLibraryLocation(), other);
    EXPECT_EQ(messages.shown.size(), 1u) << "nothing more to say";

    // Back to the working folder's data.mdb: the saved choice goes.
    const QString previous = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(dir.path()));
    chooseFromMenu(dlg, [&](ui::LibraryChoiceDialog& choice) {
        choice.findChild<QRadioButton*>("workingFolderRadio")->setChecked(true);
        EXPECT_FALSE(choice.findChild<QLineEdit*>("libraryFileEdit")->isEnabled());
        choice.findChild<QPushButton*>("okButton")->click();
    });
    ASSERT_TRUE(waitForCodeList(dlg));
    QDir::setCurrent(previous);
    EXPECT_EQ(dlg.libraryPath(), first);
    EXPECT_EQ(dlg.windowTitle(), plainTitle);
    EXPECT_EQ(listModels(dlg), QStringList{"First"});
    EXPECT_TRUE(ui::savedLibraryLocation().isEmpty());
}

TEST_F(LibraryChoiceDialogTest, SwitchingForgetsTheOldLibrarysSelectionAndEdit) {
    const QString first = makeLibrary(dir, {record("First")});
    QTemporaryDir otherDir;
    const QString other = makeLibrary(otherDir, {record("Other")});
    ui::MainDialog dlg(first);
    ASSERT_TRUE(waitForCodeList(dlg));
    dlg.codeList()->selectRow(0);
    dlg.libraryEditor().selectRecord(dlg.codeModel()->recordAt(0));
    dlg.control<QPushButton>(ui::mainDialog::modifyButton)->click();

    dlg.useLibrary(other);
    ASSERT_TRUE(waitForCodeList(dlg));
    EXPECT_FALSE(dlg.selectedRecord().has_value());
    EXPECT_EQ(dlg.libraryEditor().decision(), ui::LibraryEditor::SaveDecision::None)
        << "a save must not write the old library's record into the new one";
    EXPECT_TRUE(dlg.recordForm().record().model.isEmpty());
    dlg.control<QPushButton>(ui::mainDialog::saveButton)->click();
    EXPECT_EQ(codedb::CodeLibrary(other).recordCount(), 1u);
}
