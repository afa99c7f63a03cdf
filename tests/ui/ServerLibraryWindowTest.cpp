// The window on a library server (the throwaway test cluster): chosen by
// CODEWRITER_LIBRARY and named in the title, following a colleague's
// changes without losing the selection or an edit, asking for a password,
// and keeping its list (and writing codes from it into a controller) through
// a lost connection until the server is back.
#include <gtest/gtest.h>

#include <QAction>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTableWidget>
#include <optional>

#include "EditingTestSupport.h"
#include "app/CodeWriterApp.h"
#include "codedb/LibraryLocation.h"
#include "codedb/TeamLibrary.h"
#include "serial/PortDiscovery.h"
#include "support/EmulatorProcess.h"
#include "support/TestServer.h"
#include "ui/library/EditingMessages.h"
#include "ui/library/LibraryChoice.h"
#include "ui/library/LibraryChoiceDialog.h"
#include "ui/library/LibraryEditor.h"
#include "ui/library/LibrarySettings.h"
#include "ui/library/RecordHistoryDialog.h"
#include "ui/library/ServerPasswordDialog.h"
#include "writer/WriterMessages.h"

using namespace guitest;
using namespace editingtest;
using testsupport::runOnTestServer;

namespace {

// messages collects what the window shows, as entries with text and icon, for the tests to count
// and compare.
class ServerLibraryWindowTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ensureApplication(); }
    void SetUp() override { requireTestServer(); }

    // Short intervals so that a test waits for what it checks, not for a user's pace.
    static ui::DialogTiming quick() {
        // Only these two intervals change; the rest keep DialogTiming's defaults.
        ui::DialogTiming timing;
        timing.librarySettleMs = 100;
        timing.libraryRelistenMs = 200;
        return timing;
    }

    MessageRecorder messages;
};

// The database name is the URL path without its leading slash: ".../lib_x" gives "lib_x".
QString databaseOf(const QString& url) { return QUrl(url).path().mid(1); }

// The model of the row the list shows selected, or nothing.
QString selectedListModel(ui::MainDialog& dlg) {
    const QModelIndexList rows = dlg.codeList()->selectionModel()->selectedRows();
    // Empty unless exactly one row is selected; column 0 holds the model.
    return rows.size() == 1 ? dlg.codeModel()->cellText(rows[0].row(), 0) : QString();
}

// Every wait here gives up after 15 seconds and ends as soon as the condition holds.
bool waitUntil(const std::function<bool()>& condition) { return QTest::qWaitFor(condition, 15000); }

// Waits for the list and for the start's port search to settle (no port is
// found here, and the window says so): what is said after is the library's.
void settle(ui::MainDialog& dlg, MessageRecorder& recorded) {
    ASSERT_TRUE(waitForCodeList(dlg));
    // The follow-up timer found by object name; once it stops, the start's search has been
    // followed up.
    auto* search = dlg.findChild<QTimer*>("searchFollowUpTimer");
    ASSERT_TRUE(waitUntil([&] { return !search->isActive(); }));
    // Only the no-port message is removed; any other message stays to be counted.
    std::erase_if(recorded.shown, [](const ui::ShownMessage& m) { return m.text == QStringLiteral("在该电脑没找到串口！"); });
}

// Answers the password prompts as they come: a password, or cancel for none.
class PasswordAnswers {
public:
    explicit PasswordAnswers(std::vector<std::optional<QString>> answers) : answers_(std::move(answers)) {
        // Polling every 5 ms finds each prompt while it is modal, since the window opens it from
        // its own code.
        timer_.setInterval(5);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            auto* prompt = qobject_cast<ui::ServerPasswordDialog*>(QApplication::activeModalWidget());
            // Skips anything that is not a password prompt, the prompt already answered, and
            // prompts beyond the answers, which stay open.
            if (!prompt || prompt == last_ || size_t(prompts.size()) >= answers_.size()) return;
            last_ = prompt;
            prompts << prompt->findChild<QLabel*>("passwordPromptLabel")->text();
            // The nth prompt takes the nth answer.
            const std::optional<QString>& answer = answers_[size_t(prompts.size()) - 1];
            if (!answer) {
                prompt->findChild<QPushButton*>("cancelButton")->click();
                return;
            }
            // The password field must mask what is typed.
            EXPECT_EQ(prompt->findChild<QLineEdit*>("passwordEdit")->echoMode(), QLineEdit::Password);
            prompt->findChild<QLineEdit*>("passwordEdit")->setText(*answer);
            prompt->findChild<QPushButton*>("okButton")->click();
        });
        timer_.start();
    }
    QStringList prompts;

private:
    std::vector<std::optional<QString>> answers_;
    // QPointer goes null when the answered prompt is deleted, so a later prompt never compares
    // equal to it.
    QPointer<ui::ServerPasswordDialog> last_;
    QTimer timer_;
};

}  // namespace

TEST_F(ServerLibraryWindowTest, TheEnvironmentChoosesAServerLibraryListedAndNamedInTheTitle) {
    const QString url = testsupport::freshServerLibrary("window_start");
    codedb::CodeLibrary(url).append({record("Server1"), record(QStringLiteral("服务器2"))});
    // The variable is set before the app starts and unset after run, so only this start reads it.
    qputenv(ui::kLibraryVariable, url.toUtf8());
    CodeWriterApp app;
    QString title;
    QStringList models;
    // Runs when the main dialog goes modal inside run; Escape then closes it so run returns.
    ModalHook hook([&](QWidget* modal) {
        auto* dlg = qobject_cast<ui::MainDialog*>(modal);
        ASSERT_NE(dlg, nullptr);
        settle(*dlg, messages);
        title = dlg->windowTitle();
        models = listModels(*dlg);
        QTest::keyClick(dlg, Qt::Key_Escape);
    });
    EXPECT_TRUE(app.run());
    qunsetenv(ui::kLibraryVariable);
    EXPECT_EQ(app.libraryPath(), url);
    // The title is a fixed prefix plus the URL's display form.
    EXPECT_EQ(title, QStringLiteral("写码程序 — ") + codedb::locationForDisplay(url));
    EXPECT_EQ(models, (QStringList{"Server1", QStringLiteral("服务器2")}));
    // Nothing shown beyond the no-port message settle removed.
    EXPECT_TRUE(messages.shown.empty()) << messages.texts().join("|").toStdString();
}

TEST_F(ServerLibraryWindowTest, ChoosingAServerFromTheMenuReadsItAndKeepsTheChoice) {
    QTemporaryDir dir;
    // Starts on a local library in a temporary directory, then switches to the server.
    ui::MainDialog dlg(makeLibrary(dir, {record("Local")}), nullptr, quick());
    settle(dlg, messages);
    const QString url = testsupport::freshServerLibrary("window_chosen");
    codedb::CodeLibrary(url).append({record("Shared")});

    // Answers the choice dialog: server option, URL, OK.
    ModalHook hook([&](QWidget* modal) {
        auto* choice = qobject_cast<ui::LibraryChoiceDialog*>(modal);
        ASSERT_NE(choice, nullptr);
        choice->findChild<QRadioButton*>("serverRadio")->setChecked(true);
        choice->findChild<QLineEdit*>("serverUrlEdit")->setText(url);
        choice->findChild<QPushButton*>("okButton")->click();
    });
    dlg.findChild<QAction*>(names::chooseLibraryAction)->trigger();
    ASSERT_TRUE(hook.ran());
    ASSERT_TRUE(waitForCodeList(dlg));
    EXPECT_EQ(listModels(dlg), QStringList{"Shared"});
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("写码程序 — ") + codedb::locationForDisplay(url));
    // The choice is stored; the last line clears it so later windows do not start on this server.
    EXPECT_EQ(ui::savedLibraryLocation(), url);
    // On a server the window listens for changes.
    EXPECT_TRUE(waitUntil([&] { return dlg.libraryWatch().listening(); }));
    EXPECT_TRUE(messages.shown.empty()) << messages.texts().join("|").toStdString();
    ui::saveLibraryLocation(QString());
}

// A colleague's transaction holds the table: the save waits on the worker
// thread, the window goes on answering, and the save ends with the lock's
// message, nothing changed.
TEST_F(ServerLibraryWindowTest, TheWindowAnswersWhileASaveWaitsForALockedTable) {
    const QString url = testsupport::freshServerLibrary("window_locked");
    codedb::CodeLibrary(url).append({record("Alpha"), record("Bravo")});
    ui::DialogTiming timing = quick();
    // The save gives up after 1.5 s while psql holds the lock for four, so it ends with the lock's
    // message.
    timing.libraryLockWaitMs = 1500;
    ui::MainDialog dlg(url, nullptr, timing);
    dlg.show();
    settle(dlg, messages);
    clickRow(dlg, rowOf(dlg, "Alpha"));
    press(dlg, names::modifyButton);
    type(dlg, fieldsOf("Alpha", "C0DE"));

    QProcess holder;
    // A separate psql process locks the table in a transaction and keeps it with pg_sleep.
    holder.start("psql", {"-q", "-v", "ON_ERROR_STOP=1", url, "-c",
                          "BEGIN; LOCK TABLE projector_codes IN ACCESS EXCLUSIVE MODE; SELECT pg_sleep(4); COMMIT;"});
    ASSERT_TRUE(holder.waitForStarted());
    QTest::qWait(1000);  // connected and holding the lock

    dlg.control<QPushButton>(names::saveButton)->click();
    // Just after the click the save is still running, off the window's thread.
    EXPECT_TRUE(dlg.libraryBusy());
    clickRow(dlg, rowOf(dlg, "Bravo"));
    // The selection change shows in the form at once while the save waits.
    EXPECT_EQ(shownFields(dlg)[0], "Bravo") << "the click took effect while the save waits";
    EXPECT_TRUE(dlg.libraryBusy());
    ASSERT_TRUE(waitUntil([&] { return !dlg.libraryBusy(); }));
    // Exactly one message: the lock's.
    ASSERT_EQ(messages.shown.size(), 1u) << messages.texts().join('|').toStdString();
    // Alpha's VGA field keeps its old value, not the typed C0DE.
    EXPECT_EQ(codedb::CodeLibrary(url).findByModel("Alpha").front().vga, "0A0B");
    // Waits for psql to commit and exit before the dialog is destroyed.
    holder.waitForFinished(10000);
}

TEST_F(ServerLibraryWindowTest, AColleaguesChangesAppearKeepingTheSelectionAndTheEditInProgress) {
    const QString url = testsupport::freshServerLibrary("window_live");
    codedb::CodeLibrary colleague(url);
    colleague.append({record("Alpha"), record("Bravo"), record("Charlie")});
    ui::MainDialog dlg(url, nullptr, quick());
    dlg.show();
    settle(dlg, messages);
    // Listening must have begun, or the colleague's changes below could be missed.
    ASSERT_TRUE(waitUntil([&] { return dlg.libraryWatch().listening(); }));
    clickRow(dlg, rowOf(dlg, "Bravo"));
    press(dlg, names::modifyButton);
    // An edit in progress that the refreshes must leave alone.
    dlg.control<QLineEdit>(names::modelEdit)->setText("Bravo-2");

    // A rename of another record and a new one, each its own change.
    const ProjectorRecord alpha = colleague.findByModel("Alpha").front();
    colleague.update(alpha, record("Alpha-2"));
    colleague.add(record("Delta"));
    ASSERT_TRUE(waitUntil([&] { return listModels(dlg).contains("Delta") && listModels(dlg).contains("Alpha-2"); }))
        << listModels(dlg).join(",").toStdString();
    EXPECT_EQ(selectedListModel(dlg), QStringLiteral("Bravo"));
    ASSERT_TRUE(dlg.selectedRecord().has_value());
    EXPECT_EQ(dlg.selectedRecord()->model, QStringLiteral("Bravo"));
    EXPECT_EQ(dlg.control<QLineEdit>(names::modelEdit)->text(), QStringLiteral("Bravo-2")) << "the form is left alone";
    // The form still means to update the selected record.
    EXPECT_EQ(dlg.libraryEditor().decision(), ui::LibraryEditor::SaveDecision::Update);

    // A burst read while the window was busy elsewhere becomes few refreshes.
    QSignalSpy resets(dlg.codeModel(), &QAbstractItemModel::modelReset);
    // Twenty adds, Burst00 to Burst19: arg(i, 2, 10, '0') pads 5 to "05".
    for (int i = 0; i < 20; ++i) colleague.add(record(QStringLiteral("Burst%1").arg(i, 2, 10, QChar('0'))));
    // 24 rows: Alpha-2, Bravo, Charlie, Delta and the twenty.
    ASSERT_TRUE(waitUntil([&] { return dlg.codeModel()->rowCount() == 24; }));
    // 300 ms lets any later reset arrive before counting.
    QTest::qWait(300);
    EXPECT_LE(resets.count(), 2);
    EXPECT_EQ(selectedListModel(dlg), QStringLiteral("Bravo"));

    // The edit survived all that: it saves onto Bravo.
    press(dlg, names::saveButton);
    EXPECT_EQ(messages.texts(), QStringList{ui::kMsgSaved});
    // Saved onto Bravo: Bravo-2 exists once and Bravo no longer does.
    EXPECT_EQ(colleague.findByModel("Bravo-2").size(), 1u);
    EXPECT_TRUE(colleague.findByModel("Bravo").empty());

    // The selected record removed by the colleague: nothing stays selected.
    clickRow(dlg, rowOf(dlg, "Charlie"));
    // The colleague removes the row selected just before.
    colleague.remove(colleague.findByModel("Charlie").front());
    ASSERT_TRUE(waitUntil([&] { return rowOf(dlg, "Charlie") < 0; }));
    EXPECT_FALSE(dlg.selectedRecord().has_value());
    EXPECT_TRUE(selectedListModel(dlg).isEmpty());
    // Still one message, the save's: the removal shows nothing.
    EXPECT_EQ(messages.shown.size(), 1u) << messages.texts().join("|").toStdString();
}

TEST_F(ServerLibraryWindowTest, APasswordIsAskedForSaidWrongAndACancelLeavesTheWindowUsable) {
    const QString passwordUrl = qEnvironmentVariable("CODEWRITER_TEST_PG_PASSWORD_URL");
    const QString password = qEnvironmentVariable("CODEWRITER_TEST_PG_PASSWORD");
    ASSERT_FALSE(passwordUrl.isEmpty() || password.isEmpty()) << "the test server exports its password role";
    const QString adminUrl = testsupport::freshServerLibrary("window_password");
    codedb::CodeLibrary(adminUrl).append({record("Locked")});
    // The same database, reached through the role that needs a password.
    const QString url = testsupport::withDatabase(passwordUrl, databaseOf(adminUrl));

    // Optional so the answerer can be replaced; the first prompt is cancelled.
    std::optional<PasswordAnswers> answers(std::in_place, std::vector<std::optional<QString>>{std::nullopt});
    ui::MainDialog dlg(url, nullptr, quick());
    settle(dlg, messages);
    ASSERT_EQ(answers->prompts.size(), 1);
    const QUrl parsed(url);
    // The prompt names host, port and user.
    for (const QString& part : {parsed.host(), QString::number(parsed.port()), parsed.userName()})
        EXPECT_TRUE(answers->prompts[0].contains(part)) << answers->prompts[0].toStdString();
    ASSERT_EQ(messages.shown.size(), 1u);
    // The cancel ends in a single message.
    EXPECT_TRUE(messages.texts()[0].contains(QStringLiteral("没有输入密码"))) << messages.texts()[0].toStdString();
    EXPECT_EQ(dlg.codeModel()->rowCount(), 0);
    // With no list, adding still works.
    EXPECT_TRUE(dlg.control<QPushButton>(names::addButton)->isEnabled());

    // "刷新" opens it again; a wrong password first: the prompt says so and asks again.
    answers.emplace(std::vector<std::optional<QString>>{QStringLiteral("not-") + password, password});
    dlg.findChild<QAction*>(names::refreshAction)->trigger();
    ASSERT_TRUE(waitForCodeList(dlg));
    ASSERT_EQ(answers->prompts.size(), 2);
    // Only the second prompt tells of the wrong password.
    EXPECT_FALSE(answers->prompts[0].contains(QStringLiteral("密码错误")));
    EXPECT_TRUE(answers->prompts[1].contains(QStringLiteral("密码错误"))) << answers->prompts[1].toStdString();
    EXPECT_EQ(listModels(dlg), QStringList{"Locked"});
    // Still one message: the wrong password is told by the prompt, not by a box.
    EXPECT_EQ(messages.shown.size(), 1u) << messages.texts().join("|").toStdString();
    // The password must not appear in the title.
    EXPECT_FALSE(dlg.windowTitle().contains(password));

    // The remembered password serves the window's changes too.
    press(dlg, names::addButton);
    type(dlg, fieldsOf("Unlocked"));
    press(dlg, names::saveButton);
    EXPECT_EQ(messages.texts().last(), ui::kMsgSaved);
    EXPECT_EQ(codedb::CodeLibrary(adminUrl).findByModel("Unlocked").size(), 1u);
}

TEST_F(ServerLibraryWindowTest, AServerThatCannotBeUsedAtStartIsSaidAndTheWindowStaysUsable) {
    const QString noSchema = testsupport::freshServerDatabase("window_no_table");
    const struct {
        const char* what;
        QString url;
        QString said;
    } cases[] = {
        {"nothing listens there", QStringLiteral("postgresql://codewriter@127.0.0.1:1/nowhere"), QStringLiteral("127.0.0.1:1")},
        {"a database without the code table", noSchema, QStringLiteral("没有代码表")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A recorder per case so counts start at zero.
        MessageRecorder recorded;
        ui::MainDialog dlg(c.url, nullptr, quick());
        settle(dlg, recorded);
        ASSERT_EQ(recorded.shown.size(), 1u);
        EXPECT_TRUE(recorded.texts()[0].contains(c.said)) << recorded.texts()[0].toStdString();
        EXPECT_EQ(dlg.codeModel()->rowCount(), 0);
        // Even a failed start shows the location in the title.
        EXPECT_TRUE(dlg.windowTitle().endsWith(codedb::locationForDisplay(c.url)));
        // Still a window: a save says why it cannot, and nothing breaks.
        press(dlg, names::addButton);
        type(dlg, fieldsOf("Nowhere"));
        press(dlg, names::saveButton);
        ASSERT_EQ(recorded.shown.size(), 2u);
        // The second message is the save's reason, not success.
        EXPECT_NE(recorded.texts()[1], ui::kMsgSaved);
    }
}

TEST_F(ServerLibraryWindowTest, ALostConnectionIsToldOnceTheListStaysAndTheServersReturnIsPickedUp) {
    const QString url = testsupport::freshServerLibrary("window_lost");
    const QString database = databaseOf(url);
    codedb::CodeLibrary(url).append({record("Kept1"), record("Kept2")});
    testsupport::EmulatorProcess controller;
    ASSERT_FALSE(controller.path().isEmpty());
    // Set only while the dialog is built, so only the start's search sees the emulator.
    qputenv(serial::kExtraPortsVariable, controller.path().toLocal8Bit());
    ui::DialogTiming timing = quick();
    // Write timings cut to a tenth so the write finishes quickly.
    timing.write = writer::WriteTiming{}.scaled(0.1);
    ui::MainDialog dlg(url, nullptr, timing);
    qunsetenv(serial::kExtraPortsVariable);
    dlg.show();
    settle(dlg, messages);
    ASSERT_TRUE(waitUntil([&] { return dlg.libraryWatch().listening(); }));

    // The database refuses connections and the window's are cut.
    runOnTestServer("postgres", {QStringLiteral("ALTER DATABASE %1 ALLOW_CONNECTIONS false").arg(database),
                                 QStringLiteral("SELECT pg_terminate_backend(pid) FROM pg_stat_activity "
                                                "WHERE datname = '%1' AND pid <> pg_backend_pid()")
                                     .arg(database)});
    ASSERT_TRUE(waitUntil([&] { return !messages.shown.empty(); }));
    EXPECT_TRUE(messages.texts()[0].contains(QStringLiteral("窗口保留已读取的列表"))) << messages.texts()[0].toStdString();
    // Told with the Stop icon.
    EXPECT_EQ(messages.shown[0].icon, ui::MessageIcon::Stop);
    QTest::qWait(800);  // several attempts to listen again fail meanwhile
    // Repeated failed attempts add no message.
    EXPECT_EQ(messages.shown.size(), 1u) << "told once: " << messages.texts().join("|").toStdString();
    EXPECT_EQ(listModels(dlg), (QStringList{"Kept1", "Kept2"}));

    // What is loaded still serves: a row's codes go into the controller.
    clickRow(dlg, rowOf(dlg, "Kept2"));
    // The form shows Kept2's fields from the kept list.
    EXPECT_EQ(dlg.recordForm().record().fields(), fieldsOf("Kept2"));
    press(dlg, names::writeButton);
    // busy is the write's flag, not libraryBusy.
    ASSERT_TRUE(waitUntil([&] { return !dlg.busy(); }));
    ASSERT_EQ(messages.shown.size(), 2u);
    EXPECT_EQ(messages.texts()[1], writer::kMsgVerified);
    // Removed so the counts below start again at one.
    messages.shown.pop_back();

    // A save fails with the reason and changes nothing.
    press(dlg, names::addButton);
    type(dlg, fieldsOf("Later"));
    press(dlg, names::saveButton);
    ASSERT_EQ(messages.shown.size(), 2u);
    EXPECT_NE(messages.texts()[1], ui::kMsgSaved);
    // The failed save left the list as it was.
    EXPECT_EQ(listModels(dlg), (QStringList{"Kept1", "Kept2"}));

    // The server is back: the same save works, and live changes resume.
    runOnTestServer("postgres", {QStringLiteral("ALTER DATABASE %1 ALLOW_CONNECTIONS true").arg(database)});
    // The same form is saved again, unchanged.
    press(dlg, names::saveButton);
    EXPECT_EQ(messages.texts().last(), ui::kMsgSaved);
    codedb::CodeLibrary colleague(url);
    EXPECT_EQ(colleague.findByModel("Later").size(), 1u);
    // Listening comes back after the reconnection.
    ASSERT_TRUE(waitUntil([&] { return dlg.libraryWatch().listening(); }));
    colleague.add(record("FromColleague"));
    ASSERT_TRUE(waitUntil([&] { return rowOf(dlg, "FromColleague") >= 0; })) << listModels(dlg).join(",").toStdString();
    // Three messages: lost connection, failed save, saved.
    EXPECT_EQ(messages.shown.size(), 3u) << messages.texts().join("|").toStdString();
}

// The box that tells of the lost connection waits for the user, as a modal
// box does; meanwhile the server comes back and a colleague adds a record.
// The list catches up while the box is still open.
TEST_F(ServerLibraryWindowTest, TheLostConnectionBoxDoesNotHoldUpTheCatchUp) {
    const QString url = testsupport::freshServerLibrary("window_lost_box");
    const QString database = databaseOf(url);
    codedb::CodeLibrary(url).append({record("Kept")});
    ui::MainDialog dlg(url, nullptr, quick());
    dlg.show();
    settle(dlg, messages);
    ASSERT_TRUE(waitUntil([&] { return dlg.libraryWatch().listening(); }));

    bool caughtUpWhileOpen = false;
    // The sink still records into messages; on the lost-connection message it brings the server
    // back, adds a record and waits, all while the message stands open.
    ui::ScopedMessageSink openBox([&](const ui::ShownMessage& m) {
        messages.shown.push_back(m);
        // Other messages are only recorded.
        if (!m.text.contains(QStringLiteral("窗口保留已读取的列表"))) return;
        runOnTestServer("postgres", {QStringLiteral("ALTER DATABASE %1 ALLOW_CONNECTIONS true").arg(database)});
        codedb::CodeLibrary(url).add(record("WhileTheBoxIsOpen"));
        // waitUntil runs the event loop inside the sink, so the list must catch up during it.
        caughtUpWhileOpen = waitUntil([&] { return rowOf(dlg, "WhileTheBoxIsOpen") >= 0; });
    });
    runOnTestServer("postgres", {QStringLiteral("ALTER DATABASE %1 ALLOW_CONNECTIONS false").arg(database),
                                 QStringLiteral("SELECT pg_terminate_backend(pid) FROM pg_stat_activity "
                                                "WHERE datname = '%1' AND pid <> pg_backend_pid()")
                                     .arg(database)});
    ASSERT_TRUE(waitUntil([&] { return !messages.shown.empty(); }));
    EXPECT_TRUE(caughtUpWhileOpen) << listModels(dlg).join(",").toStdString();
    // One message: the lost connection, told once.
    EXPECT_EQ(messages.shown.size(), 1u) << messages.texts().join("|").toStdString();
}

// An account granted only reading: the list is read, a save is refused with
// a message that says the account may only read, and nothing is stored.
TEST_F(ServerLibraryWindowTest, AReadersSaveIsRefusedSayingTheAccountMayOnlyRead) {
    const QString adminUrl = testsupport::freshServerLibrary("window_reader");
    codedb::CodeLibrary(adminUrl).append({record("Shared")});
    // The same database through the test account cw_reader, granted only reading.
    const QString url = testsupport::asTestAccount(adminUrl, "cw_reader");
    codedb::grantLibraryRole(adminUrl, "cw_reader", codedb::LibraryRole::Reader);
    // Kept to be restored after the window is gone.
    const QByteArray savedPassfile = qgetenv("PGPASSFILE");
    // Points the client library at the test accounts' password file.
    qputenv("PGPASSFILE", testsupport::testAccountsPgpass().toLocal8Bit());
    {
        ui::MainDialog dlg(url, nullptr, quick());
        dlg.show();
        settle(dlg, messages);
        EXPECT_EQ(listModels(dlg), QStringList{"Shared"});
        press(dlg, names::addButton);
        type(dlg, fieldsOf("ByReader"));
        press(dlg, names::saveButton);
        // The save runs off the window's thread; this waits for it.
        ASSERT_TRUE(waitUntil([&] { return !dlg.libraryBusy(); }));
        ASSERT_EQ(messages.shown.size(), 1u) << messages.texts().join("|").toStdString();
        EXPECT_TRUE(messages.texts()[0].contains(QStringLiteral("账户 cw_reader 对代码库"))) << messages.texts()[0].toStdString();
        EXPECT_TRUE(messages.texts()[0].contains(QStringLiteral("只有读取权限"))) << messages.texts()[0].toStdString();
        EXPECT_EQ(listModels(dlg), QStringList{"Shared"});
    }
    // isNull tells an unset variable from an empty one, so each is restored as it was.
    if (savedPassfile.isNull()) qunsetenv("PGPASSFILE");
    else qputenv("PGPASSFILE", savedPassfile);
    // Nothing was stored.
    EXPECT_TRUE(codedb::CodeLibrary(adminUrl).findByModel("ByReader").empty());
}

// "查看历史…" on a right-clicked row shows that record's versions, newest
// first, under their old names too, and brings one back; the list follows.
TEST_F(ServerLibraryWindowTest, TheHistoryOfARightClickedRowIsShownAndAVersionRestored) {
    const QString url = testsupport::freshServerLibrary("window_history");
    codedb::CodeLibrary colleague(url);
    colleague.append({record("Alpha"), record("Bravo")});
    // Bravo is renamed Bravo-2 with other fields, so it has two versions.
    colleague.update(colleague.findByModel("Bravo").front(), record("Bravo-2", "9600", QStringLiteral("无"), "ABCD"));
    ui::MainDialog dlg(url, nullptr, quick());
    dlg.show();
    settle(dlg, messages);
    auto* history = dlg.findChild<QAction*>("recordHistoryAction");
    ASSERT_NE(history, nullptr);
    // The action belongs to the list's own actions.
    EXPECT_TRUE(dlg.codeList()->actions().contains(history));
    EXPECT_TRUE(history->isVisible());

    QWidget* viewport = dlg.codeList()->viewport();
    // Centre of the Bravo-2 row's first cell.
    const QPoint at = dlg.codeList()->visualRect(dlg.codeModel()->index(rowOf(dlg, "Bravo-2"), 0)).center();
    QMouseEvent press(QEvent::MouseButtonPress, at, viewport->mapToGlobal(at), Qt::RightButton, Qt::RightButton,
                      Qt::NoModifier);
    // The right press goes straight to the viewport, as a click there would; the action is then
    // triggered directly.
    QApplication::sendEvent(viewport, &press);
    QStringList shown;
    ModalHook hook([&](QWidget* modal) {
        auto* dialog = qobject_cast<ui::RecordHistoryDialog*>(modal);
        ASSERT_NE(dialog, nullptr);
        // The versions load asynchronously; two are expected.
        ASSERT_TRUE(waitUntil([&] { return dialog->versions().size() == 2; }));
        auto* table = dialog->findChild<QTableWidget*>("historyTable");
        for (int r = 0; r < table->rowCount(); ++r)
            shown << table->item(r, 0)->text() + " " + table->item(r, 1)->text() + " " + table->item(r, 4)->text();
        table->selectRow(1);  // the oldest
        dialog->findChild<QPushButton*>("restoreVersionButton")->click();
        // Restoring adds a third version.
        waitUntil([&] { return dialog->versions().size() == 3; });
        dialog->findChild<QPushButton*>("closeButton")->click();
    });
    history->trigger();
    ASSERT_TRUE(hook.ran());
    // Newest first, and the older version under its old name.
    EXPECT_EQ(shown, (QStringList{QStringLiteral("2 修改 Bravo-2"), QStringLiteral("1 新增 Bravo")}));
    ASSERT_TRUE(waitUntil([&] { return rowOf(dlg, "Bravo") >= 0; })) << listModels(dlg).join(",").toStdString();
    // The restored version brings back Bravo with its original VGA, not ABCD.
    EXPECT_EQ(colleague.findByModel("Bravo").front().vga, "0A0B");
    // No message for the restore.
    EXPECT_TRUE(messages.shown.empty()) << messages.texts().join("|").toStdString();
}
