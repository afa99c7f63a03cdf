// A data.mdb that cannot be written: Save, Delete and undo say so before
// anything else and change nothing, not even the file's mode. The window
// runs in a second process as an ordinary user (root writes through
// permission bits).
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <sys/stat.h>

#include "EditingTestSupport.h"
#include "ui/library/EditingMessages.h"

using namespace guitest;
using namespace editingtest;

namespace {

constexpr char kLibraryVariable[] = "CODEWRITER_TEST_READ_ONLY_LIBRARY";

// Runs in the second process, on the library the first one made read-only.
TEST(ReadOnlyLibraryWindow, RefusesSaveAndDeleteWithTheirMessages) {
    const QString path = qEnvironmentVariable(kLibraryVariable);
    if (path.isEmpty()) GTEST_SKIP() << "runs inside ReadOnlyLibrary.SaveAndDeleteAreRefused";
    MessageRecorder messages;
    ui::MainDialog dlg(path);
    ASSERT_TRUE(waitForCodeList(dlg));
    dlg.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
    ASSERT_TRUE(messages.shown.empty()) << messages.texts().join('\n').toStdString();

    // The probe comes first: even with nothing decided or selected.
    press(dlg, names::saveButton);
    press(dlg, names::deleteButton);
    press(dlg, names::addButton);
    type(dlg, fieldsOf("New"));
    press(dlg, names::saveButton);
    clickRow(dlg, 0);
    press(dlg, names::deleteButton);
    EXPECT_EQ(messages.texts(), (QStringList{ui::kMsgSaveReadOnly, ui::kMsgDeleteReadOnly, ui::kMsgSaveReadOnly,
                                             ui::kMsgDeleteReadOnly}));
    EXPECT_EQ(listModels(dlg), (QStringList{"Alpha", "Beta"}));
}

TEST(ReadOnlyLibrary, SaveAndDeleteAreRefused) {
    QTemporaryDir dir;
    ::chmod(QFile::encodeName(dir.path()).constData(), 0755);
    const QString path = makeLibrary(dir, {record("Alpha"), record("Beta")});
    ::chmod(QFile::encodeName(path).constData(), 0444);
    struct stat before {};
    ::stat(QFile::encodeName(path).constData(), &before);
    const QByteArray bytes = fileBytes(path);

    const testsupport::CommandResult run = testsupport::runCommand(
        {QCoreApplication::applicationFilePath().toStdString(), "--gtest_filter=ReadOnlyLibraryWindow.*"},
        {"CODEWRITER_TEST_AS_ORDINARY_USER=1", std::string(kLibraryVariable) + "=" + path.toStdString(),
         "QT_QPA_PLATFORM=offscreen"});
    if (run.exitCode == 77) GTEST_SKIP() << "cannot become an ordinary user";
    EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_NE(run.out.find("[  PASSED  ] 1 test"), std::string::npos) << run.out;

    struct stat after {};
    ::stat(QFile::encodeName(path).constData(), &after);
    EXPECT_EQ(after.st_mode, before.st_mode);
    EXPECT_EQ(after.st_ctim.tv_sec, before.st_ctim.tv_sec);
    EXPECT_EQ(after.st_ctim.tv_nsec, before.st_ctim.tv_nsec) << "the probe only looks";
    EXPECT_EQ(fileBytes(path), bytes);
}

}  // namespace
