// The library from the main window on real data.mdb files: Add, Modify,
// Save with its rules, Delete and undo, Find and Show, ASCII to hex, and
// after every change the file as our engine and both readers see it.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QThreadPool>

#include "EditingTestSupport.h"
#include "codedb/jet/DatabaseCreator.h"
#include "ui/library/CsvImportProgress.h"
#include "ui/library/CsvTransfer.h"
#include "ui/library/EditingMessages.h"
#include "ui/library/LibraryEditor.h"
#include "ui/library/LibraryWorker.h"
#include "ui/library/ModelFinder.h"
#include "ui/main/CommandTextEdit.h"

using namespace guitest;
using namespace editingtest;

namespace {

const QString kDuplicate = QStringLiteral("数据库中已经存在该型号投影机，新增失败！");

class LibraryEditing : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ensureApplication(); }

    // A window on a library holding `records`, its list filled and shown.
    std::unique_ptr<ui::MainDialog> open(const std::vector<ProjectorRecord>& records, const ui::DialogTiming& timing = {}) {
        path = makeLibrary(dir, records);
        auto dlg = std::make_unique<ui::MainDialog>(path, nullptr, timing);
        EXPECT_TRUE(waitForCodeList(*dlg));
        dlg->show();
        dlg->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(dlg.get()));
        waitForPortSearch(*dlg);
        messages.shown.clear();
        return dlg;
    }

    QTemporaryDir dir;
    QString path;
    MessageRecorder messages;
};

TEST_F(LibraryEditing, SaveRefusesTheFirstBrokenRuleAndWritesNothing) {
    auto dlg = open({record("Alpha")});
    const QByteArray before = fileBytes(path);
    const QString hexRule =
        QStringLiteral("请确保VIDEO/VGA/POWER ON/POWER OFF中都是16进制数，否则请点击ASCII码转16进制按钮！");
    const QString nine = "9600", none = QStringLiteral("无");
    const struct {
        QStringList typed;  // model, baud, parity, VGA, VIDEO, POWER ON, POWER OFF
        QString message;
    } cases[] = {
        {{"", "", none, "0A", "0B", "0C", "0D"}, QStringLiteral("投影机型号不能为空，请输入！")},
        {{"M", "", none, "0A", "0B", "0C", "0D"}, QStringLiteral("波特率不能为空，请选择！")},
        {{"M", nine, "", "", "0B", "0C", "0D"}, QStringLiteral("校验类型不能为空，请选择！")},
        {{"M", nine, none, "", "0B", "0C", "0D"}, QStringLiteral("VGA不能为空，请输入偶数位数据！")},
        {{"M", nine, none, "0A0", "0B", "0C", "0D"}, QStringLiteral("VGA输入不正确，请检查VGA位数！")},
        {{"M", nine, none, "0A", "", "0C", "0D"}, QStringLiteral("VIDEO不能为空，请输入偶数位数据！")},
        {{"M", nine, none, "0A", "0B0", "0C", "0D"}, QStringLiteral("VIDEO输入不正确，请检查VIDEO位数！")},
        {{"M", nine, none, "0A", "0B", "", "0D"}, QStringLiteral("POWER ON不能为空，请输入偶数位数据！")},
        {{"M", nine, none, "0A", "0B", "0C0", "0D"}, QStringLiteral("POWER ON输入不正确，请检查POWER ON位数！")},
        {{"M", nine, none, "0A", "0B", "0C", ""}, QStringLiteral("POWER OFF不能为空，请输入偶数位数据！")},
        {{"M", nine, none, "0A", "0B", "0C", "0D0"}, QStringLiteral("POWER OFF输入不正确，请检查POWER OFF位数！")},
        {{"M", nine, none, "0A 0BC", "0B", "0C", "0D"}, hexRule},
        {{"M", nine, none, "0A 0B", "0B", "0C", "0D"}, QStringLiteral("VGA输入不正确，请检查VGA位数！")},
        {{"M", nine, none, "0A", QStringLiteral("开机"), "0C", "0D"}, hexRule},  // two Han: even bytes, not hex
        // Control characters in the model come after the twelve rules.
        {{"M\tX", nine, none, "0A", "0B", "0C", "0D"}, QStringLiteral("投影机型号中不能有制表符，请重新输入！")},
        {{"M\tX", nine, none, "0A", "0B", "0C", "0D0"}, QStringLiteral("POWER OFF输入不正确，请检查POWER OFF位数！")},
        {{QStringLiteral("M\u0001"), nine, none, "0A", "0B", "0C", "0D"},
         QStringLiteral("投影机型号中不能有控制字符 U+0001，请重新输入！")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed.join('|').toStdString());
        messages.shown.clear();
        press(*dlg, names::addButton);
        type(*dlg, c.typed);
        press(*dlg, names::saveButton);
        EXPECT_EQ(messages.texts(), QStringList{c.message});
        EXPECT_EQ(shownFields(*dlg), c.typed) << "the typed text stays";
        EXPECT_FALSE(dlg->control<QLineEdit>(names::modelEdit)->isReadOnly()) << "still editing";
    }
    EXPECT_EQ(fileBytes(path), before);
    EXPECT_EQ(listModels(*dlg), QStringList{"Alpha"});
}

TEST_F(LibraryEditing, AddSavesOnceAndTheSecondSaveIsADuplicate) {
    auto dlg = open({});
    press(*dlg, names::addButton);
    for (const char* id : {names::modelEdit, names::vgaEdit})
        EXPECT_TRUE(dlg->control(id)->isEnabled());
    EXPECT_TRUE(dlg->control(names::asciiToHexButton)->isEnabled());
    // Quotes, % and _ are stored as typed; hex letters keep their case.
    const QStringList typed = {"O'Neil \"Q\" 50%_x", "19200", QStringLiteral("偶"), "0A0b", "1C", "BEEF", "00ff"};
    type(*dlg, typed);
    press(*dlg, names::saveButton);
    EXPECT_EQ(messages.texts(), (QStringList{ui::kMsgTableEmpty, ui::kMsgSaved}));
    ASSERT_EQ(dlg->codeModel()->rowCount(), 1);
    EXPECT_EQ(dlg->codeModel()->recordAt(0).fields(), typed);
    EXPECT_TRUE(dlg->codeModel()->recordAt(0).id.valid());
    expectStored(path, {typed});

    messages.shown.clear();
    const QByteArray once = fileBytes(path);
    press(*dlg, names::saveButton);
    EXPECT_EQ(messages.texts(), QStringList{kDuplicate});
    EXPECT_EQ(fileBytes(path), once);
    EXPECT_EQ(dlg->codeModel()->rowCount(), 1);

    // Letter case counts: a case variant is a new model, listed first.
    messages.shown.clear();
    QStringList upper = typed;
    upper[0] = "O'NEIL \"Q\" 50%_X";
    press(*dlg, names::addButton);
    type(*dlg, upper);
    press(*dlg, names::saveButton);
    EXPECT_EQ(messages.texts(), QStringList{ui::kMsgSaved});
    EXPECT_EQ(listModels(*dlg), (QStringList{upper[0], typed[0]}));
    expectStored(path, {typed, upper});
}

// A library is read beside the window; a save made before that read is shown
// must not vanish from the list when the older read arrives.
TEST_F(LibraryEditing, ASaveMadeWhileTheListIsReadStaysListedWhenTheReadArrives) {
    auto dlg = open({record("Alpha")});
    QTemporaryDir otherDir;
    dlg->useLibrary(makeLibrary(otherDir, {record("Alpha")}));
    QThreadPool::globalInstance()->waitForDone();  // read, not yet shown
    press(*dlg, names::addButton);
    type(*dlg, record("Beta").fields());
    press(*dlg, names::saveButton);
    EXPECT_EQ(messages.texts(), QStringList{ui::kMsgSaved});
    ASSERT_TRUE(waitForCodeList(*dlg));
    // The saved row is listed first or in its place, whichever came last.
    QStringList listed = listModels(*dlg);
    listed.sort();
    EXPECT_EQ(listed, (QStringList{"Alpha", "Beta"}));
}

TEST_F(LibraryEditing, ModifyChangesOnlyTheClickedOrShownRecordAndItsRow) {
    auto dlg = open({record("Alpha"), record("Beta"), record("Gamma")});
    // Modify before any record is shown, and right after Add.
    press(*dlg, names::modifyButton);
    press(*dlg, names::addButton);
    press(*dlg, names::modifyButton);
    EXPECT_EQ(messages.texts(), (QStringList{ui::kMsgChooseModelToModify, ui::kMsgChooseModelToModify}));
    messages.shown.clear();

    // A rename onto another record's model is the user's choice.
    clickRow(*dlg, rowOf(*dlg, "Beta"));
    press(*dlg, names::modifyButton);
    QStringList renamed = fieldsOf("Alpha", "C0DE");
    type(*dlg, renamed);
    press(*dlg, names::saveButton);
    EXPECT_EQ(messages.texts(), QStringList{ui::kMsgSaved});
    EXPECT_EQ(listModels(*dlg), (QStringList{"Alpha", "Alpha", "Gamma"}));
    EXPECT_EQ(dlg->codeModel()->recordAt(0).fields(), renamed);
    expectStored(path, {record("Alpha").fields(), renamed, record("Gamma").fields()});

    // Reached through Show, with Beta's old row clicked elsewhere before:
    // only Gamma and its row change.
    messages.shown.clear();
    clickRow(*dlg, 1);
    findWith(*dlg, QString("gam"));
    press(*dlg, names::showModelButton);
    EXPECT_EQ(shownFields(*dlg), record("Gamma").fields());
    press(*dlg, names::modifyButton);
    QStringList gamma = fieldsOf("Gamma", "EEEE");
    type(*dlg, gamma);
    press(*dlg, names::saveButton);
    EXPECT_EQ(messages.texts(), QStringList{ui::kMsgSaved});
    EXPECT_EQ(listModels(*dlg), (QStringList{"Gamma", "Alpha", "Alpha"}));
    expectStored(path, {record("Alpha").fields(), renamed, gamma});

    // A row click ends the decision: Save then changes nothing.
    messages.shown.clear();
    const QByteArray before = fileBytes(path);
    clickRow(*dlg, 2);
    press(*dlg, names::saveButton);
    EXPECT_EQ(messages.texts(), QStringList{ui::kMsgNothingToSave});
    EXPECT_EQ(fileBytes(path), before);
}

TEST_F(LibraryEditing, DeleteRemovesOnlyTheClickedRecordAndUndoPutsItBack) {
    // The pair of one name is made below the library, which would refuse the
    // second add.
    const ProjectorRecord first = record("Twin", "9600", QStringLiteral("无"), "01");
    const ProjectorRecord second = record("Twin", "9600", QStringLiteral("无"), "02");
    const ProjectorRecord lower = record("twin");
    auto dlg = open({first, second, lower, record("Other")});
    ASSERT_EQ(dlg->codeModel()->rowCount(), 4);

    press(*dlg, names::deleteButton);
    EXPECT_EQ(messages.texts(), QStringList{ui::kMsgChooseRecordToDelete});
    messages.shown.clear();

    int row = 0;
    while (dlg->codeModel()->recordAt(row).vga != "02") ++row;
    clickRow(*dlg, row);
    press(*dlg, names::deleteButton);
    EXPECT_EQ(messages.texts(), QStringList{ui::kMsgDeleted});
    EXPECT_EQ(dlg->codeModel()->rowCount(), 3);
    expectStored(path, {first.fields(), lower.fields(), record("Other").fields()});

    // Its row is gone: a second Delete asks again and removes nothing.
    messages.shown.clear();
    const QByteArray afterDelete = fileBytes(path);
    press(*dlg, names::deleteButton);
    EXPECT_EQ(messages.texts(), QStringList{ui::kMsgChooseRecordToDelete});
    EXPECT_EQ(fileBytes(path), afterDelete);

    // Undo puts it back beside its namesake, once.
    messages.shown.clear();
    QTest::keyClick(dlg->codeList(), Qt::Key_Z, Qt::ControlModifier);
    settle(*dlg);
    EXPECT_EQ(messages.texts(), QStringList{ui::kMsgUndone.arg("Twin")});
    EXPECT_EQ(dlg->codeModel()->recordAt(0).fields(), second.fields());
    expectStored(path, {first.fields(), second.fields(), lower.fields(), record("Other").fields()});
    messages.shown.clear();
    dlg->findChild<QAction*>(names::undoDeleteAction)->trigger();
    settle(*dlg);
    EXPECT_EQ(messages.texts(), QStringList{ui::kMsgNothingToUndo});

    // The restored record is a record like any other.
    messages.shown.clear();
    clickRow(*dlg, 0);
    press(*dlg, names::deleteButton);
    EXPECT_EQ(messages.texts(), QStringList{ui::kMsgDeleted});
    expectStored(path, {first.fields(), lower.fields(), record("Other").fields()});
}

TEST_F(LibraryEditing, DeleteRemovesTheRecordTheFieldsShowWhicheverRowIsHighlighted) {
    const ProjectorRecord acer = record("Acer P1500");
    const ProjectorRecord test = record("Test PJ-1", "19200", QStringLiteral("偶"), "0D0A");
    auto dlg = open({acer, test, record("Other")});

    // Acer's row highlighted, Test PJ-1 shown through Find and Show.
    clickRow(*dlg, rowOf(*dlg, "Acer P1500"));
    findWith(*dlg, QString("test"));
    press(*dlg, names::showModelButton);
    press(*dlg, names::deleteButton);
    EXPECT_EQ(messages.texts(), QStringList{ui::kMsgDeleted});
    EXPECT_EQ(listModels(*dlg), (QStringList{"Acer P1500", "Other"}));
    expectStored(path, {acer.fields(), record("Other").fields()});
    EXPECT_EQ(shownFields(*dlg), test.fields()) << "the fields keep what was deleted";

    // A Save brings it back as the fields show it.
    messages.shown.clear();
    press(*dlg, names::saveButton);
    EXPECT_EQ(messages.texts(), QStringList{ui::kMsgSaved});
    expectStored(path, {acer.fields(), test.fields(), record("Other").fields()});

    // While modifying, the record is found by its identity, not by the texts
    // being typed over it.
    messages.shown.clear();
    clickRow(*dlg, rowOf(*dlg, "Acer P1500"));
    press(*dlg, names::modifyButton);
    type(*dlg, fieldsOf("Other"));
    press(*dlg, names::deleteButton);
    EXPECT_EQ(messages.texts(), QStringList{ui::kMsgDeleted});
    expectStored(path, {test.fields(), record("Other").fields()});

    // After Add the fields show nothing stored: Delete asks for a record.
    messages.shown.clear();
    const QByteArray before = fileBytes(path);
    press(*dlg, names::addButton);
    press(*dlg, names::deleteButton);
    EXPECT_EQ(messages.texts(), QStringList{ui::kMsgChooseRecordToDelete});
    EXPECT_EQ(fileBytes(path), before);
}

TEST_F(LibraryEditing, EnterWhileARecordIsTypedStartsNothing) {
    auto dlg = open({record("Alpha")});
    auto* write = dlg->control<QPushButton>(names::writeButton);
    write->setEnabled(true);  // as with a port found
    int writes = 0;
    QObject::connect(write, &QPushButton::clicked, [&] { ++writes; });
    clickRow(*dlg, 0);
    auto* vga = dlg->control<ui::CommandTextEdit>(names::vgaEdit);

    // Viewing: Enter in a field is the default button's, as in any dialog.
    vga->setFocus();
    QTest::keyClick(vga, Qt::Key_Return);
    EXPECT_EQ(writes, 1);
    messages.shown.clear();

    press(*dlg, names::modifyButton);
    for (const char* field : {names::modelEdit, names::baudSelector, names::paritySelector, names::vgaEdit,
                              names::powerOffEdit}) {
        SCOPED_TRACE(field);
        QWidget* widget = dlg->control(field);
        widget->setFocus();
        QTest::keyClick(widget, Qt::Key_Return);
        QTest::keyClick(widget, Qt::Key_Enter, Qt::KeypadModifier);
    }
    EXPECT_EQ(writes, 1) << "no write while modifying";
    EXPECT_TRUE(messages.shown.empty());
    EXPECT_EQ(shownFields(*dlg)[0], "Alpha");
    // The cursor stood at the start of each command field.
    EXPECT_EQ(shownFields(*dlg)[3], "\r\n\r\n0A0B");
    EXPECT_EQ(shownFields(*dlg)[6], "\r\n\r\n00FF");
}

// Another process holds the library: a save waits for it on the worker
// thread while the window goes on answering, then says why it failed.
TEST_F(LibraryEditing, TheWindowAnswersWhileASaveWaitsForTheLibrary) {
    ui::DialogTiming timing;
    timing.libraryLockWaitMs = 1500;
    auto dlg = open({record("Alpha"), record("Beta")}, timing);
    clickRow(*dlg, rowOf(*dlg, "Alpha"));
    press(*dlg, names::modifyButton);
    type(*dlg, fieldsOf("Alpha", "C0DE"));
    const QByteArray before = fileBytes(path);

    const QString ready = dir.filePath("held");
    QProcess holder;
    holder.start("flock", {"-x", path, "-c", QStringLiteral("touch '%1'; sleep 3").arg(ready)});
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(ready); }, 5000));

    dlg->control<QPushButton>(names::saveButton)->click();
    EXPECT_TRUE(dlg->libraryBusy());
    for (const char* library : {names::saveButton, names::deleteButton, names::addButton, names::findButton})
        EXPECT_FALSE(dlg->control(library)->isEnabled()) << library;

    // A click on another row takes effect while the save still waits.
    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
    ticker.start(20);
    clickRow(*dlg, rowOf(*dlg, "Beta"));
    QTest::qWait(ui::LibraryWorker::kNoticeDelayMs + 200);
    EXPECT_TRUE(dlg->libraryBusy());
    EXPECT_EQ(shownFields(*dlg)[0], "Beta");
    EXPECT_TRUE(dlg->windowTitle().contains(QStringLiteral("正在等待代码库"))) << dlg->windowTitle().toStdString();
    settle(*dlg);
    EXPECT_GE(ticks, 20) << "the event loop kept running";
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_TRUE(messages.texts()[0].contains(QStringLiteral("正被另一个程序使用"))) << messages.texts()[0].toStdString();
    EXPECT_EQ(fileBytes(path), before);
    EXPECT_FALSE(dlg->windowTitle().contains(QStringLiteral("正在等待代码库")));
    EXPECT_TRUE(dlg->control(names::saveButton)->isEnabled());
    holder.waitForFinished();
}

// An import queued behind a save that waits for a held library is cancelled
// before it runs: nothing of it is written, and it says so.
TEST_F(LibraryEditing, ACancelledImportChangesNothing) {
    ui::DialogTiming timing;
    // Long enough for the file dialog below, on a loaded machine too.
    timing.libraryLockWaitMs = 4000;
    auto dlg = open({record("Alpha")}, timing);
    const QString csv = dir.filePath("codes.csv");
    {
        QFile f(csv);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("model,baud,parity,vga,video,power_on,power_off\nBeta,9600,none,0A,0B,0C,0D\n");
    }
    clickRow(*dlg, 0);
    press(*dlg, names::modifyButton);
    type(*dlg, fieldsOf("Alpha", "C0DE"));
    const QByteArray before = fileBytes(path);

    const QString ready = dir.filePath("held");
    QProcess holder;
    holder.start("flock", {"-x", path, "-c", QStringLiteral("touch '%1'; sleep 6").arg(ready)});
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(ready); }, 5000));
    dlg->control<QPushButton>(names::saveButton)->click();
    ASSERT_TRUE(dlg->libraryBusy());

    // The menu entry waits for the save; the same import started behind it.
    EXPECT_FALSE(dlg->findChild<QAction*>(names::importCsvAction)->isEnabled());
    guitest::ModalHook hook([&](QWidget* modal) {
        auto* files = qobject_cast<QFileDialog*>(modal);
        ASSERT_NE(files, nullptr);
        files->selectFile(csv);
        QMetaObject::invokeMethod(files, "accept");
    });
    bool reloaded = false;
    ui::importCsv(dlg.get(), dlg->libraryWorker(), [&] { reloaded = true; });
    auto* progress = dlg->findChild<ui::CsvImportProgressDialog*>("csvImportProgress");
    ASSERT_NE(progress, nullptr);
    progress->findChild<QPushButton*>()->click();
    settle(*dlg);

    ASSERT_EQ(messages.shown.size(), 2u) << messages.texts().join('|').toStdString();
    EXPECT_TRUE(messages.texts()[0].contains(QStringLiteral("正被另一个程序使用")));
    EXPECT_EQ(messages.texts()[1], ui::kMsgImportCancelled);
    EXPECT_FALSE(reloaded);
    EXPECT_EQ(fileBytes(path), before);
    EXPECT_EQ(listModels(*dlg), QStringList{"Alpha"});
    holder.waitForFinished();
}

TEST_F(LibraryEditing, RowsMovedByAGrowingRecordKeepTheirIdentityInTheList) {
    std::vector<ProjectorRecord> records;
    for (int i = 0; i < 120; ++i) records.push_back(record(QStringLiteral("M%1").arg(i, 3, 10, QChar('0'))));
    auto dlg = open(records);
    std::vector<codedb::RecordId> before;
    for (int row = 0; row < dlg->codeModel()->rowCount(); ++row) before.push_back(dlg->codeModel()->recordAt(row).id);

    // A model long enough that its page has no room: the page's rows move.
    clickRow(*dlg, rowOf(*dlg, "M005"));
    press(*dlg, names::modifyButton);
    type(*dlg, fieldsOf("M005" + QString(240, 'Z')));
    press(*dlg, names::saveButton);
    ASSERT_EQ(messages.texts(), QStringList{ui::kMsgSaved});

    const std::vector<ProjectorRecord> stored = codedb::CodeLibrary(path).allRecords();
    int moved = 0;
    for (int row = 0; row < dlg->codeModel()->rowCount(); ++row) {
        const ProjectorRecord& listed = dlg->codeModel()->recordAt(row);
        const auto match = std::find_if(stored.begin(), stored.end(),
                                        [&](const ProjectorRecord& r) { return r.model == listed.model; });
        ASSERT_NE(match, stored.end());
        EXPECT_EQ(listed.id, match->id) << listed.model.toStdString();
        moved += !listed.model.startsWith("M005") && std::find(before.begin(), before.end(), listed.id) == before.end();
    }
    EXPECT_GT(moved, 0) << "the change moved no other row; make the record longer";

    // So each of them can still be deleted by its row.
    messages.shown.clear();
    clickRow(*dlg, rowOf(*dlg, "M006"));
    press(*dlg, names::deleteButton);
    EXPECT_EQ(messages.texts(), QStringList{ui::kMsgDeleted});
}

TEST_F(LibraryEditing, ARecordChangedByAnotherProgramIsRefusedAndTheListReloaded) {
    auto dlg = open({record("Alpha"), record("Beta")});
    clickRow(*dlg, rowOf(*dlg, "Beta"));
    press(*dlg, names::modifyButton);
    type(*dlg, fieldsOf("Beta", "1111"));

    // Meanwhile another program changes Beta.
    codedb::CodeLibrary other(path);
    const ProjectorRecord theirs = other.update(other.findByModel("Beta").at(0), record("Beta", "9600", QStringLiteral("无"), "2222"));
    press(*dlg, names::saveButton);
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_TRUE(messages.texts()[0].contains(QStringLiteral("已被修改"))) << messages.texts()[0].toStdString();
    expectStored(path, {record("Alpha").fields(), theirs.fields()});
    EXPECT_EQ(dlg->codeModel()->recordAt(rowOf(*dlg, "Beta")).vga, "2222") << "the list shows the file again";
    EXPECT_EQ(shownFields(*dlg)[3], "1111") << "what the user typed stays";

    // Delete of a row another program removed: refused the same way.
    messages.shown.clear();
    clickRow(*dlg, rowOf(*dlg, "Alpha"));
    other.remove(other.findByModel("Alpha").at(0));
    press(*dlg, names::deleteButton);
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_TRUE(messages.texts()[0].contains(QStringLiteral("已被修改"))) << messages.texts()[0].toStdString();
    EXPECT_EQ(listModels(*dlg), QStringList{"Beta"});
    expectStored(path, {theirs.fields()});
}

TEST_F(LibraryEditing, FindListsMatchingModelsSortedAndShowFillsTheFields) {
    auto dlg = open({record("Sony VPL"), record("sony mini"), record("EPSON"), record("O'Neil"),
                     record("100%_Bright"), record("100 Bright"), record(QStringLiteral("索尼 SONY"))});
    press(*dlg, names::showModelButton);
    EXPECT_EQ(messages.texts(), QStringList{ui::kMsgChooseFoundModel});

    const struct {
        std::optional<QString> keyword;  // nothing: Cancel
        QStringList entries;
        QStringList messages;
    } searches[] = {
        {std::nullopt, {}, {ui::kMsgEmptyKeyword}},  // Cancel before any keyword
        {QString("sOnY"), {"sony mini", "Sony VPL", QStringLiteral("索尼 SONY")}, {}},
        {QString("%"), {"100 Bright", "100%_Bright", "EPSON", "O'Neil", "sony mini", "Sony VPL", QStringLiteral("索尼 SONY")}, {}},
        {QString("100%B"), {"100 Bright", "100%_Bright"}, {}},
        {QString("0_B"), {"100 Bright"}, {}},
        {QString("O'N"), {"O'Neil"}, {}},
        {QString("'"), {"O'Neil"}, {}},
        {QString("Hitachi"), {}, {ui::kMsgNoSuchModel}},
        {std::nullopt, {}, {ui::kMsgNoSuchModel}},  // Cancel repeats the last search
        {QString(""), {}, {ui::kMsgEmptyKeyword}},
    };
    for (const auto& s : searches) {
        SCOPED_TRACE(s.keyword.value_or("(cancel)").toStdString());
        messages.shown.clear();
        findWith(*dlg, s.keyword);
        EXPECT_EQ(foundEntries(*dlg), s.entries);
        EXPECT_EQ(messages.texts(), s.messages);
        EXPECT_EQ(dlg->control<QComboBox>(names::foundModelSelector)->currentIndex(), s.entries.isEmpty() ? -1 : 0);
    }
    EXPECT_EQ(dlg->modelFinder().lastKeyword(), "");

    // Show: the first entry's record; state and selection stay.
    findWith(*dlg, QString("sony"));
    clickRow(*dlg, rowOf(*dlg, "EPSON"));
    messages.shown.clear();
    auto* found = dlg->control<QComboBox>(names::foundModelSelector);
    found->setCurrentIndex(1);
    press(*dlg, names::showModelButton);
    EXPECT_TRUE(messages.shown.empty());
    EXPECT_EQ(shownFields(*dlg), record("Sony VPL").fields());
    EXPECT_EQ(found->currentIndex(), 1);
    EXPECT_TRUE(dlg->control<QLineEdit>(names::modelEdit)->isReadOnly());
    EXPECT_EQ(dlg->selectedRecord()->model, "EPSON");
    EXPECT_EQ(dlg->libraryEditor().decision(), ui::LibraryEditor::SaveDecision::None);
}

TEST_F(LibraryEditing, AsciiToHexConvertsOncePerAddOrModify) {
    auto dlg = open({record("Alpha")});
    EXPECT_FALSE(dlg->control(names::asciiToHexButton)->isEnabled());
    press(*dlg, names::addButton);
    type(*dlg, {"New", "9600", QStringLiteral("无"), "PWR ON", "", "0A", "x"});
    press(*dlg, names::asciiToHexButton);
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("VIDEO不能为空，请输入！")});
    EXPECT_EQ(shownFields(*dlg)[3], "PWR ON") << "nothing converted";

    messages.shown.clear();
    const QString longText = QString(150, 'Q');
    type(*dlg, {"New", "9600", QStringLiteral("无"), "PWR ON", QStringLiteral("开机\n"), "0A", longText});
    press(*dlg, names::asciiToHexButton);
    EXPECT_TRUE(messages.shown.empty());
    const QStringList converted = {"New", "9600", QStringLiteral("无"), "505752204f4e", "bfaabbfa0a", "3041",
                                   QString("51").repeated(150)};
    EXPECT_EQ(shownFields(*dlg), converted);
    press(*dlg, names::asciiToHexButton);
    EXPECT_EQ(messages.texts(), QStringList{ui::kMsgAlreadyConverted});
    EXPECT_EQ(shownFields(*dlg), converted);

    messages.shown.clear();
    press(*dlg, names::saveButton);
    EXPECT_EQ(messages.texts(), QStringList{ui::kMsgSaved});
    expectStored(path, {record("Alpha").fields(), converted});

    // Modify allows one more conversion; a row click disables the button.
    press(*dlg, names::modifyButton);
    press(*dlg, names::asciiToHexButton);
    EXPECT_EQ(shownFields(*dlg)[5], "33303431");
    clickRow(*dlg, 0);
    EXPECT_FALSE(dlg->control(names::asciiToHexButton)->isEnabled());
}

TEST_F(LibraryEditing, ImportExportAndRefreshFromTheWindow) {
    auto dlg = open({record("Alpha")});
    const QString good = dir.filePath("good.csv");
    const QString bad = dir.filePath("bad.csv");
    const QByteArray header = "model,baud,parity,vga,video,power_on,power_off,source\n";
    {
        QFile f(good);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(header + "Beta,4800,odd,0A,0B,0C,0D,manual\n\"Ga,mma\",9600,无,0A,0B,0C,0D,\n");
        QFile g(bad);
        ASSERT_TRUE(g.open(QIODevice::WriteOnly));
        g.write(header + "Delta,9600,none,0A,0B,0C,0D,\nAlpha,9600,none,0A,0B,0C,0D,\n");
    }
    const QByteArray before = fileBytes(path);
    runWithFile(*dlg, names::importCsvAction, bad);
    EXPECT_EQ(messages.texts(),
              QStringList{QStringLiteral("CSV 第 3 行“model”列：型号“Alpha”已经在代码库中，没有导入任何记录")});
    EXPECT_EQ(fileBytes(path), before);
    EXPECT_EQ(listModels(*dlg), QStringList{"Alpha"});

    messages.shown.clear();
    runWithFile(*dlg, names::importCsvAction, good);
    EXPECT_EQ(messages.texts(), QStringList{ui::kMsgImported.arg(2)});
    EXPECT_EQ(listModels(*dlg), (QStringList{"Alpha", "Beta", "Ga,mma"}));
    const QStringList beta = {"Beta", "4800", QStringLiteral("奇"), "0A", "0B", "0C", "0D"};
    const QStringList gamma = {"Ga,mma", "9600", QStringLiteral("无"), "0A", "0B", "0C", "0D"};
    expectStored(path, {record("Alpha").fields(), beta, gamma});

    messages.shown.clear();
    const QString exported = dir.filePath("out.csv");
    runWithFile(*dlg, names::exportCsvAction, exported);
    EXPECT_EQ(messages.texts(), QStringList{ui::kMsgExported.arg(3).arg(exported)});
    const QStringList alpha = record("Alpha").fields();
    EXPECT_EQ(QString::fromUtf8(fileBytes(exported)),
              "model,baud,parity,vga,video,power_on,power_off\n" + alpha.join(',') + "\n" + beta.join(',') +
                  "\n\"Ga,mma\"," + gamma.mid(1).join(',') + "\n");
    // Never onto the library itself.
    messages.shown.clear();
    runWithFile(*dlg, names::exportCsvAction, path);
    EXPECT_EQ(messages.texts(), QStringList{ui::kMsgExportOntoLibrary});
    expectStored(path, {alpha, beta, gamma});

    // Another program adds records; F5 shows them, and the clicked row stays
    // highlighted where its record moved to.
    dlg->activateWindow();  // back from the file dialogs
    ASSERT_TRUE(QTest::qWaitForWindowActive(dlg.get()));
    clickRow(*dlg, rowOf(*dlg, "Beta"));
    codedb::CodeLibrary(path).add(record("Delta"));
    codedb::CodeLibrary(path).add(record("Aaron"));
    QTest::keyClick(dlg.get(), Qt::Key_F5);
    settle(*dlg);
    EXPECT_EQ(listModels(*dlg), (QStringList{"Aaron", "Alpha", "Beta", "Delta", "Ga,mma"}));
    EXPECT_EQ(dlg->codeList()->firstSelectedRow(), rowOf(*dlg, "Beta"));

    // The four entries, and reading a controller back, sit in the list's
    // right-click menu with their keys (a file library's menu shows no history).
    QStringList keys;
    for (const QAction* a : dlg->codeList()->actions())
        if (a->isVisible()) keys << a->shortcut().toString();
    EXPECT_EQ(keys, (QStringList{"Ctrl+I", "Ctrl+E", "Ctrl+Z", "F5", "Ctrl+R"}));
    EXPECT_EQ(dlg->codeList()->contextMenuPolicy(), Qt::ActionsContextMenu);
}

TEST_F(LibraryEditing, ALibraryWithColumnNamesInOtherLetterCaseIsEditedInPlace) {
    jet::NewTable t;
    t.name = "DATA";
    const std::vector<std::string> columnNames = {"投影机型号", "波特率", "校验", "vga", "Video", "Power On", "power off"};
    for (const std::string& n : columnNames) t.columns.push_back({n, false, 255});
    path = dir.filePath("data.mdb");
    jet::createDatabaseFile(path.toStdString(), t, {{"Old", "9600", "无", "01", "02", "03", "04"}});
    ui::MainDialog dlg(path);
    ASSERT_TRUE(waitForCodeList(dlg));
    dlg.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
    EXPECT_TRUE(messages.shown.empty());
    ASSERT_EQ(listModels(dlg), QStringList{"Old"});

    press(dlg, names::addButton);
    type(dlg, fieldsOf("New"));
    press(dlg, names::saveButton);
    clickRow(dlg, rowOf(dlg, "Old"));
    press(dlg, names::modifyButton);
    type(dlg, fieldsOf("Older"));
    press(dlg, names::saveButton);
    clickRow(dlg, rowOf(dlg, "New"));
    press(dlg, names::deleteButton);
    EXPECT_EQ(messages.texts(), (QStringList{ui::kMsgSaved, ui::kMsgSaved, ui::kMsgDeleted}));
    expectStored(path, {fieldsOf("Older")}, columnNames);
}

}  // namespace
