// Start-up in the working directory: without a usable data.mdb only the
// documented message appears and no window opens; with one the main dialog
// runs until it is closed; a library without table DATA still starts, and
// the window says what is wrong once it is up.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRadioButton>
#include <QTest>

#include "app/CodeWriterApp.h"
#include "codedb/FieldCopy.h"
#include "codedb/jet/DatabaseCreator.h"
#include "ui/GuiTestSupport.h"
#include "ui/library/LibraryChoice.h"
#include "ui/library/LibrarySettings.h"
#include "ui/main/CodeListModel.h"
#include "ui/main/CodeListView.h"
#include "ui/main/MainDialog.h"
#include "ui/templates/ControlNames.h"

using namespace guitest;
namespace names = ui::mainDialog;

namespace {

class StartupTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ensureApplication(); }
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        previous = QDir::currentPath();
        ASSERT_TRUE(QDir::setCurrent(dir.path()));
    }
    void TearDown() override { QDir::setCurrent(previous); }

    QTemporaryDir dir;
    QString previous;
    MessageRecorder messages;
};

struct SeenDialog {
    bool seen = false;
    QString title;
    int rows = -1;
    bool controllerChecked = false;
};

// Looks at the main dialog from inside its modal run, then presses Esc.
SeenDialog runAndLook(CodeWriterApp& app, bool& returned) {
    SeenDialog seen;
    ModalHook hook([&](QWidget* modal) {
        auto* dlg = qobject_cast<ui::MainDialog*>(modal);
        ASSERT_NE(dlg, nullptr);
        seen.seen = true;
        EXPECT_TRUE(waitForCodeList(*dlg));
        seen.title = dlg->windowTitle();
        seen.rows = dlg->codeModel()->rowCount();
        seen.controllerChecked = dlg->control<QRadioButton>(names::l200v2010Radio)->isChecked();
        EXPECT_EQ(app.mainDialog(), dlg);
        QTest::keyClick(dlg, Qt::Key_Escape);
    });
    returned = app.run();
    QTest::qWait(30);  // a window that wrongly opened later would be seen now
    return seen;
}

// The bytes of a good library with one record.
QByteArray wholeLibrary() {
    QTemporaryDir made;
    makeLibrary(made, {record("Whole")});
    QFile file(made.filePath("data.mdb"));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}  // namespace

TEST_F(StartupTest, WithoutAUsableDataMdbOnlyTheMessageAppears) {
    const struct {
        const char* what;
        QByteArray content;  // empty: no file
        bool create;
    } cases[] = {
        {"absent", {}, false},
        {"empty file", {}, true},
        {"not a database", QByteArray("this is not a Jet file").repeated(300), true},
        {"cut short by a byte", wholeLibrary().chopped(1), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove("data.mdb");
        if (c.create) {
            QFile f("data.mdb");
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(c.content);
        }
        MessageRecorder recorded;
        CodeWriterApp app;
        bool returned = true;
        const SeenDialog seen = runAndLook(app, returned);
        EXPECT_FALSE(returned);
        EXPECT_FALSE(seen.seen) << "no window may open";
        ASSERT_EQ(recorded.texts(), QStringList{QStringLiteral("data.mdb是否在当前路径下!")});
        EXPECT_EQ(recorded.shown[0].icon, ui::MessageIcon::Exclamation);
        EXPECT_EQ(recorded.shown[0].title, QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName());
        EXPECT_TRUE(app.libraryPath().isEmpty());
    }
}

TEST_F(StartupTest, LooksInTheWorkingDirectoryAndRunsTheMainDialogUntilItCloses) {
    QTemporaryDir elsewhere;
    makeLibrary(elsewhere, {record("Elsewhere")});  // not where the program runs
    {
        CodeWriterApp app;
        bool returned = true;
        EXPECT_FALSE(runAndLook(app, returned).seen);
        EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("data.mdb是否在当前路径下!")});
    }
    messages.shown.clear();

    makeLibrary(dir, {record("Alpha"), record("Beta"), record(QStringLiteral("明基"))});
    CodeWriterApp app;
    bool returned = true;
    const SeenDialog seen = runAndLook(app, returned);
    EXPECT_TRUE(returned) << "the program ends when the dialog ends";
    EXPECT_TRUE(seen.seen);
    EXPECT_EQ(seen.title, QStringLiteral("写码程序"));
    EXPECT_EQ(seen.rows, 3);
    EXPECT_TRUE(seen.controllerChecked);
    EXPECT_TRUE(messages.shown.empty());
    EXPECT_EQ(app.libraryPath(), QDir(dir.path()).absoluteFilePath("data.mdb"));
    EXPECT_EQ(app.mainDialog(), nullptr);
}

// A copy pulled from a team library is an ordinary library to the window;
// the tables that remember the server's rows are left alone.
TEST_F(StartupTest, AFieldCopyOpensAsTheLibrary) {
    std::vector<codedb::ProjectorRecord> pulled = {record("Alpha"), record(QStringLiteral("明基"))};
    for (size_t i = 0; i < pulled.size(); ++i) pulled[i].id = {0, 0, int64_t(i + 1), 3};
    codedb::FieldCopy::write("data.mdb", "postgresql://team@host/codes", QString(), pulled);

    CodeWriterApp app;
    bool returned = true;
    const SeenDialog seen = runAndLook(app, returned);
    EXPECT_TRUE(seen.seen);
    EXPECT_EQ(seen.rows, 2);
    EXPECT_TRUE(messages.shown.empty());
    const codedb::FieldCopy copy("data.mdb", 0);
    EXPECT_EQ(copy.server(), "postgresql://team@host/codes");
    ASSERT_EQ(copy.base().size(), 2u);
    EXPECT_EQ(copy.base()[1].id.row, 2);
    EXPECT_EQ(copy.base()[1].id.version, 3);
}

TEST_F(StartupTest, WithoutTableDataTheWindowOpensAndThenShowsTheError) {
    jet::NewTable other;
    other.name = "OTHER";
    other.columns = {{"投影机型号", false, 255}};
    jet::createDatabaseFile("data.mdb", other, {{std::string("A")}});

    CodeWriterApp app;
    bool returned = true;
    const SeenDialog seen = runAndLook(app, returned);
    // The window is up before the library is read; whether the error is
    // shown before the check below looks is a matter of timing, so only
    // that it comes once, with the window, is checked.
    ASSERT_TRUE(seen.seen) << "start-up passes";
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_TRUE(messages.shown[0].text.contains("DATA")) << messages.shown[0].text.toStdString();
    EXPECT_EQ(seen.rows, 0);
    EXPECT_FALSE(seen.controllerChecked);
}

TEST_F(StartupTest, AChosenLibraryIsOpenedAndNamedInTheTitle) {
    QTemporaryDir saved, fromEnvironment;
    const QString savedPath = saved.filePath("saved.mdb");
    const QString environmentPath = fromEnvironment.filePath("team.mdb");
    codedb::CodeLibrary::create(savedPath, jet::Version::Jet4, {record("Saved")});
    codedb::CodeLibrary::create(environmentPath, jet::Version::Jet3, {record("Env1"), record("Env2")});
    makeLibrary(dir, {record("Here")});  // the default, passed over

    const struct {
        const char* what;
        QString environment, saved, opened;
        int rows;
    } cases[] = {
        {"the saved choice", "", savedPath, savedPath, 1},
        {"the environment over the saved choice", environmentPath, savedPath, environmentPath, 2},
        {"a chosen file that is not there: the window opens and says so", dir.filePath("gone.mdb"), "",
         dir.filePath("gone.mdb"), 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ui::saveLibraryLocation(c.saved);
        if (c.environment.isEmpty())
            qunsetenv(ui::kLibraryVariable);
        else
            qputenv(ui::kLibraryVariable, c.environment.toUtf8());
        MessageRecorder recorded;
        CodeWriterApp app;
        bool returned = false;
        const SeenDialog seen = runAndLook(app, returned);
        EXPECT_TRUE(returned);
        EXPECT_EQ(app.libraryPath(), c.opened);
        EXPECT_EQ(seen.title, QStringLiteral("写码程序 — ") + c.opened);
        EXPECT_EQ(seen.rows, c.rows);
        EXPECT_EQ(recorded.shown.size(), c.rows == 0 ? 1u : 0u) << recorded.texts().join("|").toStdString();
    }
    qunsetenv(ui::kLibraryVariable);
    ui::saveLibraryLocation(QString());
}
