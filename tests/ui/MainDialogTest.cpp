// The main dialog on real code library files: its controls as the template
// gives them, the list fill and its failures, a row click and the field
// exchange, the lamp, the window menu with the about box, and the help box.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "GuiTestSupport.h"
#include "codedb/CodeLibrary.h"
#include "codedb/jet/Database.h"
#include "codedb/jet/DatabaseCreator.h"
#include "codedb/jet/JetFormat.h"
#include "support/SampleRecord.h"
#include "ui/dialogs/AboutDialog.h"
#include "ui/dialogs/HelpDialog.h"
#include "ui/main/CodeListModel.h"
#include "ui/main/CodeListView.h"
#include "ui/main/MainDialog.h"
#include "ui/main/SelectorRules.h"
#include "ui/ports/PortLamp.h"
#include "ui/templates/ControlNames.h"
#include "ui/templates/DialogUnits.h"
#include "ui/templates/Messages.h"
#include "ui/templates/Templates.h"

using namespace guitest;
namespace names = ui::mainDialog;
using codedb::ProjectorRecord;

namespace {

// The application is made once for the suite before any widget; each test gets its own folder and
// recorder.
class MainDialogTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ensureApplication(); }

    QTemporaryDir dir;
    MessageRecorder messages;
};

// The classes tried are unrelated, so at most one cast matches; any other widget gives an empty
// text, which the table's empty entries also match.
QString textOf(QWidget* w) {
    if (auto* line = qobject_cast<QLineEdit*>(w)) return line->text();
    if (auto* edit = qobject_cast<QPlainTextEdit*>(w)) return edit->toPlainText();
    if (auto* combo = qobject_cast<QComboBox*>(w)) return combo->currentText();
    if (auto* button = qobject_cast<QAbstractButton*>(w)) return button->text();
    if (auto* label = qobject_cast<QLabel*>(w)) return label->text();
    if (auto* group = qobject_cast<QGroupBox*>(w)) return group->title();
    return {};
}

// Only line edits and plain text edits can be read-only; every other control counts as not.
bool isReadOnly(QWidget* w) {
    if (auto* line = qobject_cast<QLineEdit*>(w)) return line->isReadOnly();
    if (auto* edit = qobject_cast<QPlainTextEdit*>(w)) return edit->isReadOnly();
    return false;
}

// What the seven record fields show: model, baud, parity, VGA, VIDEO, POWER ON, POWER OFF.
QStringList shownFields(const ui::MainDialog& dlg) {
    QStringList out;
    for (const char* id : {names::modelEdit, names::baudSelector, names::paritySelector, names::vgaEdit, names::videoEdit,
                           names::powerOnEdit, names::powerOffEdit})
        out << textOf(dlg.control(id));
    return out;
}

// Column 0 of each row, that is the model names in list order.
QStringList listModels(const ui::CodeListModel* list) {
    QStringList out;
    for (int row = 0; row < list->rowCount(); ++row) out << list->cellText(row, 0);
    return out;
}

QStringList listRow(const ui::CodeListModel* list, int row) {
    QStringList out;
    for (int column = 0; column < list->columnCount(); ++column) out << list->cellText(row, column);
    return out;
}

// Clicks the centre of the row's first cell on the viewport, because the view takes mouse events
// there and visualRect is in viewport coordinates.
void clickRow(ui::CodeListView* list, int row, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    const QRect cell = list->visualRect(list->model()->index(row, 0));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, modifiers, cell.center());
}

// ASSERT here ends only this helper on failure; the calling test goes on.
void showAndWait(QWidget& w) {
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
}

// Grabs the whole dialog and samples one pixel 5 px right and down from the lamp's top-left
// corner, so the colour comes from a fresh paint.
QColor lampColour(QWidget& dlg, const ui::PortLamp* lamp) {
    return QColor(dlg.grab().toImage().pixel(lamp->geometry().topLeft() + QPoint(5, 5)));
}

}  // namespace

TEST_F(MainDialogTest, StartsWithEveryControlOfTheTemplateInItsInitialState) {
    makeLibrary(dir, {record("A1")});
    ui::MainDialog dlg(dir.filePath("data.mdb"));
    ASSERT_TRUE(waitForCodeList(dlg));
    EXPECT_TRUE(messages.shown.empty());

    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("写码程序"));
    // The template's 510 by 459 dialog units, turned into pixels through the dialog's base units.
    EXPECT_EQ(dlg.size(), ui::toPixels(QSize(510, 459), dlg.baseUnits()));
    // Equal minimum and maximum sizes fix the window's size.
    EXPECT_EQ(dlg.minimumSize(), dlg.maximumSize()) << "no sizing border";
    EXPECT_TRUE(dlg.windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(dlg.windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_FALSE(dlg.windowIcon().isNull());

    // name, caption or entries, visible, enabled, read-only
    const struct {
        const char* id;
        QString text;
        bool visible;
        bool enabled;
        bool readOnly;
    } controls[] = {
        {names::modelEdit, "", true, true, true},
        {names::com1Radio, "COM1", false, true, false},
        {names::com2Radio, "COM2", false, true, false},
        {names::com3Radio, "COM3", false, true, false},
        {names::com4Radio, "COM4", false, true, false},
        {names::baudSelector, "", true, false, false},
        {names::paritySelector, "", true, false, false},
        {names::asciiToHexButton, "ASCII->16进制", true, false, false},
        {names::vgaEdit, "", true, true, true},
        {names::videoEdit, "", true, true, true},
        {names::powerOnEdit, "", true, true, true},
        {names::powerOffEdit, "", true, true, true},
        {names::findButton, QStringLiteral("查找"), true, true, false},
        {names::showModelButton, QStringLiteral("显示此型号"), true, true, false},
        {names::foundModelSelector, "", true, true, false},
        {names::saveButton, QStringLiteral("保存当前型号"), true, true, false},
        {names::deleteButton, QStringLiteral("删除当前型号"), true, true, false},
        {names::addButton, QStringLiteral("添加型号"), true, true, false},
        {names::writeButton, QStringLiteral("写码"), true, true, false},
        {names::cableCheckButton, QStringLiteral("串口线测试"), true, true, false},
        {names::unusedTextEdit, "", false, true, false},
        {names::modifyButton, QStringLiteral("修改型号"), true, true, false},
        {names::l200v09Radio, QStringLiteral("L200(09版)"), true, true, false},
        {names::l600Radio, "L600", true, true, false},
        {names::titleLabel, QStringLiteral("投影机RS232控制码写入软件"), true, true, false},
        {names::portGroup, QStringLiteral("串口选择"), true, true, false},
        {names::helpButton, QStringLiteral("帮助信息"), true, true, false},
        {names::codeCheckButton, QStringLiteral("投影机码测试"), true, true, false},
        {names::l200v2010Radio, QStringLiteral("L200(2010版)"), true, true, false},
        {names::oneKeyRadio, QStringLiteral("开启"), true, true, false},
        {names::portSelector, "", true, true, false},
        {names::searchPortsButton, QStringLiteral("搜索串口"), true, true, false},
        {names::portToggleButton, QStringLiteral("打开串口"), false, true, false},
        {names::oneKeyLabel, QStringLiteral("一键通"), true, true, false},
    };
    // Each control is found by object name and compared on text, visibility to the dialog, enabled
    // state and read-only state.
    for (const auto& c : controls) {
        QWidget* w = dlg.findChild<QWidget*>(QString::fromLatin1(c.id));
        ASSERT_NE(w, nullptr) << c.id;
        EXPECT_EQ(textOf(w), c.text) << c.id;
        EXPECT_EQ(w->isVisibleTo(&dlg), c.visible) << c.id;
        EXPECT_EQ(w->isEnabled(), c.enabled) << c.id;
        EXPECT_EQ(isReadOnly(w), c.readOnly) << c.id;
    }
    EXPECT_TRUE(dlg.control<QPushButton>(names::writeButton)->isDefault());
    // The serial link's placeholder exists but stays hidden.
    EXPECT_FALSE(dlg.control(names::serialLinkPlace)->isVisibleTo(&dlg)) << "the serial control is invisible at run time";

    // Selectors: template entries, none chosen; the parity list sorted by the control.
    auto* baud = dlg.control<QComboBox>(names::baudSelector);
    EXPECT_EQ(ui::entriesOf(baud), (QStringList{"2400", "4800", "9600", "19200", "38400", "57600", "115200"}));
    auto* parity = dlg.control<QComboBox>(names::paritySelector);
    EXPECT_EQ(ui::entriesOf(parity), (QStringList{QStringLiteral("偶"), QStringLiteral("奇"), QStringLiteral("无")}));
    // Every selector starts with no entry chosen.
    for (const char* id : {names::baudSelector, names::paritySelector, names::foundModelSelector, names::portSelector}) EXPECT_EQ(dlg.control<QComboBox>(id)->currentIndex(), -1) << id;
    EXPECT_EQ(dlg.control<QComboBox>(names::foundModelSelector)->count(), 0);

    // Controller type: 2010 checked, the radios of one group exclude each other,
    // the one-key button changes only when the dialog sets it (its click
    // handler flips it once; an automatic button would flip twice or stay).
    auto radio = [&](const char* id) { return dlg.control<QRadioButton>(id); };
    EXPECT_TRUE(radio(names::l200v2010Radio)->isChecked());
    EXPECT_FALSE(radio(names::l200v09Radio)->isChecked() || radio(names::l600Radio)->isChecked() || radio(names::oneKeyRadio)->isChecked());
    showAndWait(dlg);
    // Two clicks: the first checks the one-key radio and the second unchecks it, while the 2010
    // radio stays checked throughout.
    for (bool marked : {true, false}) {
        QTest::mouseClick(radio(names::oneKeyRadio), Qt::LeftButton);
        EXPECT_EQ(radio(names::oneKeyRadio)->isChecked(), marked);
        EXPECT_TRUE(radio(names::l200v2010Radio)->isChecked()) << "not in the controller-type group";
    }
    QTest::mouseClick(radio(names::l200v09Radio), Qt::LeftButton);
    EXPECT_TRUE(radio(names::l200v09Radio)->isChecked());
    EXPECT_FALSE(radio(names::l200v2010Radio)->isChecked());
    // The COM radios are outside the controller-type group, so checking 09 leaves COM1 unchecked.
    EXPECT_FALSE(radio(names::com1Radio)->isChecked());

    // Places: every control where the template puts it, in template (tab) order.
    const ui::DialogTemplate& t = ui::mainDialogTemplate();
    const auto& built = dlg.controlsInOrder();
    ASSERT_EQ(built.size(), t.controls.size());
    for (size_t i = 0; i < built.size(); ++i) {
        const QRect want = ui::toPixels(t.controls[i].place, dlg.baseUnits());
        EXPECT_EQ(built[i]->pos(), want.topLeft()) << "control " << i << " id " << t.controls[i].id;
        const ui::ControlKind kind = t.controls[i].kind;
        // Drop lists, port selectors and statics are compared on position only; every other kind
        // on size too.
        if (kind != ui::ControlKind::DropList && kind != ui::ControlKind::PortSelector && kind != ui::ControlKind::Static) {
            EXPECT_EQ(built[i]->size(), want.size()) << "control " << i << " id " << t.controls[i].id;
        }
    }
    // The focus chain from the dialog, filtered to the template's controls, must match them one
    // for one in template order.
    std::vector<QWidget*> chain;
    for (QWidget* w = dlg.nextInFocusChain(); w != &dlg; w = w->nextInFocusChain())
        if (std::find(built.begin(), built.end(), w) != built.end()) chain.push_back(w);
    EXPECT_TRUE(chain == built) << "the focus chain follows the template";

    // The title's large bold font.
    const QFont title = dlg.control(names::titleLabel)->font();
    EXPECT_TRUE(title.bold());
    // Larger than the dialog's own font, in pixels.
    EXPECT_GT(title.pixelSize(), dlg.font().pixelSize());
}

TEST_F(MainDialogTest, ListsEveryRecordInModelOrderWithSevenColumns) {
    std::vector<ProjectorRecord> records = {
        record(QStringLiteral("明基 MX"), "115200", QStringLiteral("偶")),
        record("Sony VPL", "38400"),
        record(QStringLiteral("爱普生 EB")),
        record("3M X20", "2400", QStringLiteral("奇")),
        record("epson EMP"),
        record("BenQ W6000"),
    };
    // The records are stored out of order; the list sorts them.
    makeLibrary(dir, records);
    ui::MainDialog dlg(dir.filePath("data.mdb"));
    // Read beside the window: the constructor returns before the list fills.
    EXPECT_TRUE(dlg.codeListLoading());
    EXPECT_EQ(dlg.codeModel()->rowCount(), 0);
    ASSERT_TRUE(waitForCodeList(dlg));
    EXPECT_TRUE(messages.shown.empty());
    ui::CodeListView* view = dlg.codeList();
    const ui::CodeListModel* list = dlg.codeModel();

    // epson EMP sorts between BenQ W6000 and Sony VPL, so the order ignores letter case; the
    // Chinese names come after the Latin ones.
    EXPECT_EQ(listModels(list), (QStringList{"3M X20", "BenQ W6000", "epson EMP", "Sony VPL", QStringLiteral("爱普生 EB"),
                                             QStringLiteral("明基 MX")}));
    const QStringList headers = {QStringLiteral("投影机型号"), QStringLiteral("波特率"), QStringLiteral("校验"), "VGA",
                                 "VIDEO", "POWER ON", "POWER OFF"};
    const int widths[] = {100, 60, 60, 120, 120, 120, 120};
    ASSERT_EQ(list->columnCount(), 7);
    for (int c = 0; c < 7; ++c) {
        EXPECT_EQ(list->headerData(c, Qt::Horizontal).toString(), headers[c]);
        EXPECT_EQ(view->columnWidth(c), widths[c]);
    }
    EXPECT_TRUE(view->showGrid());
    EXPECT_EQ(view->selectionBehavior(), QAbstractItemView::SelectRows);

    // Each row is its record, cell for cell, and carries that record's identity.
    const std::vector<ProjectorRecord> stored = codedb::CodeLibrary(dir.filePath("data.mdb")).allRecords();
    for (int row = 0; row < list->rowCount(); ++row) {
        const auto match = std::find_if(stored.begin(), stored.end(),
                                        [&](const ProjectorRecord& r) { return r.model == list->cellText(row, 0); });
        ASSERT_NE(match, stored.end());
        EXPECT_EQ(listRow(list, row), match->fields());
        // Each row keeps a valid identity equal to its stored record's, not just equal texts.
        EXPECT_TRUE(list->recordAt(row).id.valid());
        EXPECT_EQ(list->recordAt(row).id, match->id);
    }
    EXPECT_TRUE(dlg.control<QRadioButton>(names::l200v2010Radio)->isChecked());
}

TEST_F(MainDialogTest, EmptyTableSaysSoOnceAndKeepsTheHeaders) {
    makeLibrary(dir, {});
    ui::MainDialog dlg(dir.filePath("data.mdb"));
    ASSERT_TRUE(waitForCodeList(dlg));
    // Exactly one message, with the exclamation icon; the empty list still has its seven headers.
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("表内数据为空")});
    EXPECT_EQ(messages.shown.at(0).icon, ui::MessageIcon::Exclamation);
    EXPECT_EQ(dlg.codeModel()->columnCount(), 7);
    EXPECT_EQ(dlg.codeModel()->rowCount(), 0);
    EXPECT_TRUE(dlg.control<QRadioButton>(names::l200v2010Radio)->isChecked());
}

TEST_F(MainDialogTest, RowsThatDoNotAddUpToTheCountAreListedAndSaidOnce) {
    const QString path = makeLibrary(dir, {testsupport::sampleRecord("A"), testsupport::sampleRecord("B")});
    {
        // The definition counts a record no page holds.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        // The Jet4 layout gives the page size and the row count's offset inside a table
        // definition.
        const jet::JetFormat& f = jet::JetFormat::of(jet::Version::Jet4);
        const uint32_t definition = jet::Database::open(path.toStdString()).tableDef("DATA").page;
        // Byte position of the DATA definition's row count: its page number times the page size,
        // plus the count's offset.
        ASSERT_TRUE(file.seek(qint64(definition) * qint64(f.pageSize) + qint64(f.tdefRowCount)));
        // Overwrites the stored count so it claims more rows than the pages hold.
        ASSERT_EQ(file.write(QByteArray("\x03\x00\x00\x00", 4)), 4);
    }
    // Built after the block's QFile is destroyed, which closes it, so the list read sees the
    // altered count.
    ui::MainDialog dlg(path);
    ASSERT_TRUE(waitForCodeList(dlg));
    EXPECT_EQ(dlg.codeModel()->rowCount(), 2);
    ASSERT_EQ(messages.texts().size(), 1) << messages.texts().join('\n').toStdString();
    // Both rows read are listed, and the single message quotes the claimed and the read counts.
    EXPECT_TRUE(messages.texts().front().contains(QStringLiteral("记有 3 条记录，实际读出 2 条")));
}

// A server's own words stay out of the sentence, behind 详细信息.
TEST(ServerFailureMessage, TheServersWordsAreBehindTheDetailsButton) {
    // A plain TEST has no fixture, so the application is made here.
    ensureApplication();
    // The heading between the sentence and the server's words is where showMessage splits the
    // text.
    const QString text = QStringLiteral("无法连接代码库服务器 db:5432：连接超时") +
                         QStringView(codedb::kServerDetailHeading).toString() + QStringLiteral("timeout expired");
    {
        MessageRecorder messages;
        ui::showMessage(nullptr, text);
        ASSERT_EQ(messages.shown.size(), 1u);
        EXPECT_EQ(messages.shown[0].text, QStringLiteral("无法连接代码库服务器 db:5432：连接超时"));
        EXPECT_EQ(messages.shown[0].detail, QStringLiteral("timeout expired"));
    }
    QString shownText, detail;
    QStringList buttonTexts;
    // Runs once the box's modal loop processes events, since showMessage below does not return
    // until the box closes.
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        shownText = box->text();
        detail = box->detailedText();
        // Each action-role button's text is read before and after its click, showing that the
        // click switches its label.
        for (QAbstractButton* b : box->buttons())
            if (box->buttonRole(b) == QMessageBox::ActionRole) {
                buttonTexts << b->text();
                b->click();
                QCoreApplication::processEvents();
                buttonTexts << b->text();
            }
        // Accepting ends the modal loop so showMessage below returns.
        box->accept();
    });
    ui::showMessage(nullptr, text);
    EXPECT_EQ(shownText, QStringLiteral("无法连接代码库服务器 db:5432：连接超时"));
    EXPECT_EQ(detail, QStringLiteral("timeout expired"));
    EXPECT_EQ(buttonTexts, QStringList({QStringLiteral("详细信息"), QStringLiteral("收起详细信息")}));
}

TEST_F(MainDialogTest, UnreadableTableShowsItsErrorAnEmptyListAndNoControllerType) {
    // Builds a table description whose columns all have the same settings and length 255.
    const auto table = [](const std::string& name, std::vector<std::string> columns) {
        jet::NewTable t;
        t.name = name;
        for (const std::string& c : columns) t.columns.push_back({c, false, 255});
        return t;
    };
    const std::vector<std::string> allColumns = {"投影机型号", "波特率", "校验", "VGA", "VIDEO", "POWER ON", "POWER OFF"};
    const struct {
        const char* what;
        jet::NewTable table;
        const char* errorMentions;
    } cases[] = {
        {"no table DATA", table("OTHER", allColumns), "DATA"},
        {"a column missing", table("DATA", {"投影机型号", "波特率", "VGA", "VIDEO", "POWER ON", "POWER OFF"}), "校验"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir folder;
        const QString path = folder.filePath("data.mdb");
        // One row holding the same text in every column, so the table is not empty and only its
        // shape can fail.
        jet::createDatabaseFile(path.toStdString(), c.table, {jet::NewRow(c.table.columns.size(), std::string("0A"))});
        MessageRecorder recorded;
        ui::MainDialog dlg(path);
        ASSERT_TRUE(waitForCodeList(dlg));
        ASSERT_EQ(recorded.shown.size(), 1u);
        EXPECT_TRUE(recorded.shown[0].text.contains(QString::fromUtf8(c.errorMentions))) << recorded.shown[0].text.toStdString();
        EXPECT_EQ(recorded.shown[0].icon, ui::MessageIcon::Exclamation);
        EXPECT_EQ(dlg.codeModel()->rowCount(), 0);
        // A failed read leaves all three controller-type radios unchecked.
        for (const char* id : {names::l200v09Radio, names::l600Radio, names::l200v2010Radio})
            EXPECT_FALSE(dlg.control<QRadioButton>(id)->isChecked()) << id;
    }
}

// Another program holding the library: the window comes up at once, says so
// after the wait, and keeps working with an empty list.
TEST_F(MainDialogTest, ALibraryHeldByAnotherProgramIsReportedNotWaitedOnForever) {
    makeLibrary(dir, {record("Alpha")});
    const QString path = dir.filePath("data.mdb");
    // A raw descriptor holding an exclusive flock stands in for another program using the library.
    const int holder = ::open(QFile::encodeName(path).constData(), O_RDWR);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(::flock(holder, LOCK_EX), 0);
    ui::DialogTiming timing;
    // A 200 ms wait, so the test does not sit through the default wait for the lock.
    timing.libraryLockWaitMs = 200;
    ui::MainDialog dlg(path, nullptr, timing);
    // The list load ends, with its failure, while the lock is still held; the lock is released
    // only after.
    ASSERT_TRUE(waitForCodeList(dlg));
    ::close(holder);
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_TRUE(messages.shown[0].text.contains(QStringLiteral("正被另一个程序使用"))) << messages.shown[0].text.toStdString();
    EXPECT_EQ(dlg.codeModel()->rowCount(), 0);
}

TEST_F(MainDialogTest, RowClickFillsTheSevenFieldsFromTheListAndReturnsToViewing) {
    const QString longVga = QString("0123456789ABCDEF").repeated(32);  // 512 digits, past a 255-byte cell
    makeLibrary(dir, {record("Alpha", "19200", QStringLiteral("偶"), longVga),
                      record("Beta", "1234", QStringLiteral("奇")),  // a baud no entry begins with
                      record("Gamma", "4800", "mark")});              // nor a parity
    ui::MainDialog dlg(dir.filePath("data.mdb"));
    ASSERT_TRUE(waitForCodeList(dlg));
    showAndWait(dlg);
    ui::CodeListView* view = dlg.codeList();
    const ui::CodeListModel* list = dlg.codeModel();
    ASSERT_EQ(list->rowCount(), 3);
    EXPECT_EQ(list->cellText(0, 3), longVga) << "a cell holds its whole value";
    // Row of the selected record found by identity, or -1 when none is selected.
    const auto selectedRow = [&] { return dlg.selectedRecord() ? list->rowOf(dlg.selectedRecord()->id) : -1; };

    // As if editing after Add: writable fields holding typed text.
    dlg.recordForm().setEditable(true);
    dlg.control(names::asciiToHexButton)->setEnabled(true);
    // Text typed into the writable model field, which the row click must replace.
    QTest::keyClicks(dlg.control(names::modelEdit), "typed");

    clickRow(view, 0);
    EXPECT_EQ(shownFields(dlg), listRow(list, 0));
    EXPECT_EQ(dlg.recordForm().record().vga, longVga);
    EXPECT_EQ(selectedRow(), 0);
    EXPECT_EQ(dlg.selectedRecord()->id, list->recordAt(0).id);
    // A row click returns to viewing: selectors and the hex button disabled, the five text fields
    // read-only.
    for (const char* id : {names::baudSelector, names::paritySelector, names::asciiToHexButton})
        EXPECT_FALSE(dlg.control(id)->isEnabled()) << id;
    for (const char* id : {names::modelEdit, names::vgaEdit, names::videoEdit, names::powerOnEdit, names::powerOffEdit})
        EXPECT_TRUE(isReadOnly(dlg.control(id))) << id;

    // Unknown baud and parity texts leave both selectors as they were.
    clickRow(view, 1);
    // Beta's baud 1234 matches no entry, so the baud selector keeps Alpha's 19200; its parity 奇
    // does match, so that selector changes.
    EXPECT_EQ(shownFields(dlg), (QStringList{"Beta", "19200", QStringLiteral("奇"), "0A0B", "1C2D",
                                             list->cellText(1, 5), "00FF"}));
    EXPECT_EQ(dlg.selectedRecord()->baud, "1234") << "the selected record keeps the row's text";
    clickRow(view, 2);
    // Gamma's 4800 is an entry, but its parity mark is not, so the parity selector keeps Beta's 奇.
    EXPECT_EQ(textOf(dlg.control(names::baudSelector)), "4800");
    EXPECT_EQ(textOf(dlg.control(names::paritySelector)), QStringLiteral("奇"));
    EXPECT_EQ(selectedRow(), 2);
    EXPECT_TRUE(messages.shown.empty());

    // With several rows selected the topmost counts; keyboard moves fill nothing.
    clickRow(view, 0);
    // With rows 0 and 2 both selected, the topmost, Alpha, fills the fields.
    clickRow(view, 2, Qt::ControlModifier);
    EXPECT_EQ(textOf(dlg.control(names::modelEdit)), "Alpha");
    clickRow(view, 1);
    // Down moves the current row to 2, yet the fields and the selected record stay on Beta.
    QTest::keyClick(view, Qt::Key_Down);
    EXPECT_EQ(view->currentIndex().row(), 2);
    EXPECT_EQ(textOf(dlg.control(names::modelEdit)), "Beta");
    EXPECT_EQ(selectedRow(), 1);
}

TEST_F(MainDialogTest, ClickBelowTheLastRowAsksForARowAndChangesNothing) {
    makeLibrary(dir, {record("Alpha"), record("Beta", "38400", QStringLiteral("偶"))});
    ui::MainDialog dlg(dir.filePath("data.mdb"));
    ASSERT_TRUE(waitForCodeList(dlg));
    showAndWait(dlg);
    ui::CodeListView* list = dlg.codeList();
    clickRow(list, 1);
    const QStringList before = shownFields(dlg);

    const QRect lastRow = list->visualRect(list->model()->index(1, 0));
    // 4 px above the viewport's bottom; the next check makes sure that is below the last row.
    const QPoint below(lastRow.center().x(), list->viewport()->height() - 4);
    ASSERT_GT(below.y(), lastRow.bottom());
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, below);

    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("请选择一行数据！")});
    EXPECT_EQ(shownFields(dlg), before);
    // The click below the rows clears the view's selection but keeps Beta as the selected record.
    ASSERT_TRUE(dlg.selectedRecord().has_value()) << "the last clicked row stays the selected record";
    EXPECT_EQ(dlg.selectedRecord()->model, "Beta");
    EXPECT_EQ(list->firstSelectedRow(), -1);

    // A header click neither sorts nor selects nor notifies.
    const QHeaderView* header = list->horizontalHeader();
    QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier,
                      QPoint(header->sectionPosition(0) + 10, header->height() / 2));
    // After the header click the order and the empty selection stay, and no second message
    // appears.
    EXPECT_EQ(listModels(dlg.codeModel()), (QStringList{"Alpha", "Beta"}));
    EXPECT_EQ(list->firstSelectedRow(), -1);
    EXPECT_EQ(messages.shown.size(), 1u);
}

TEST_F(MainDialogTest, LampKeepsTheStateItWasLastDrawnWithAcrossRepaints) {
    makeLibrary(dir, {record("Alpha")});
    ui::MainDialog dlg(dir.filePath("data.mdb"));
    ASSERT_TRUE(waitForCodeList(dlg));
    ui::PortLamp* lamp = dlg.portLamp();
    EXPECT_TRUE(lamp->isLit());
    EXPECT_EQ(lampColour(dlg, lamp), QColor(255, 0, 0));

    lamp->setLit(false);
    // Two grabs in a row both give grey, so the unlit state survives repeated paints.
    for (int repaint = 0; repaint < 2; ++repaint) EXPECT_EQ(lampColour(dlg, lamp), QColor(192, 192, 192)) << repaint;
    lamp->setLit(true);
    EXPECT_EQ(lampColour(dlg, lamp), QColor(255, 0, 0));

    // Beside its label "串口状态".
    const QWidget* label = nullptr;
    for (const QLabel* l : dlg.findChildren<QLabel*>())
        if (l->text() == QStringLiteral("串口状态")) label = l;
    ASSERT_NE(label, nullptr);
    // The lamp lies to the left of its label and within 2 px of its top.
    EXPECT_LT(lamp->geometry().right(), label->x());
    EXPECT_LE(std::abs(lamp->y() - label->y()), 2);
}

TEST_F(MainDialogTest, WindowMenuOffersTheAboutBox) {
    makeLibrary(dir, {record("Alpha")});
    ui::MainDialog dlg(dir.filePath("data.mdb"));
    ASSERT_TRUE(waitForCodeList(dlg));
    showAndWait(dlg);

    // The about entry first; the library's entries follow it.
    const QList<QAction*> actions = dlg.windowMenu()->actions();
    ASSERT_FALSE(actions.isEmpty());
    EXPECT_EQ(actions[0]->text(), QStringLiteral("关于 Velmaro(&A)..."));

    // A right click on the window's background opens the menu.
    const QPoint corner(dlg.width() - 3, dlg.height() - 3);
    // Nothing is drawn at this corner, so the event below lands on the window's background.
    QWidget* background = dlg.childAt(corner);
    EXPECT_EQ(background, nullptr);
    QContextMenuEvent rightClick(QContextMenuEvent::Mouse, corner, dlg.mapToGlobal(corner));
    QApplication::sendEvent(&dlg, &rightClick);
    EXPECT_TRUE(dlg.windowMenu()->isVisible());
    dlg.windowMenu()->hide();
    const QPoint overList = dlg.codeList()->geometry().center();
    QContextMenuEvent onList(QContextMenuEvent::Mouse, overList, dlg.mapToGlobal(overList));
    QApplication::sendEvent(&dlg, &onList);
    // The same event over the code list opens no window menu.
    EXPECT_FALSE(dlg.windowMenu()->isVisible()) << "the list is not the window's background";

    QStringList seen;
    // Collects the about box's title and every non-empty label text, then closes it with its OK
    // button.
    ModalHook hook([&](QWidget* modal) {
        auto* about = qobject_cast<ui::AboutDialog*>(modal);
        ASSERT_NE(about, nullptr);
        seen << about->windowTitle();
        for (const QLabel* l : about->findChildren<QLabel*>())
            if (!l->text().isEmpty()) seen << l->text();
        // The first label shows a picture rather than text.
        EXPECT_FALSE(about->findChildren<QLabel*>().front()->pixmap().isNull()) << "the program's icon";
        QTest::mouseClick(about->control<QPushButton>(ui::aboutDialog::okButton), Qt::LeftButton);
    });
    actions[0]->trigger();
    ASSERT_TRUE(hook.ran());
    // The title first, then the first label with text.
    EXPECT_EQ(seen.mid(0, 2), (QStringList{QStringLiteral("关于 Velmaro"), QStringLiteral("Velmaro 1.0 版")}));

}

TEST_F(MainDialogTest, HelpButtonShowsTheHelpTextWithItsCloseButton) {
    makeLibrary(dir, {record("Alpha")});
    ui::MainDialog dlg(dir.filePath("data.mdb"));
    ASSERT_TRUE(waitForCodeList(dlg));
    showAndWait(dlg);

    // "关闭" ends it, and so do Enter (its default button) and Esc.
    for (const auto ending : {Qt::Key_unknown, Qt::Key_Return, Qt::Key_Escape}) {
        SCOPED_TRACE(int(ending));
        bool checked = false;
        ModalHook hook([&](QWidget* modal) {
            auto* help = qobject_cast<ui::HelpDialog*>(modal);
            ASSERT_NE(help, nullptr);
            EXPECT_EQ(help->windowTitle(), QStringLiteral("帮助信息"));
            auto* close = help->control<QPushButton>(ui::helpDialog::closeButton);
            EXPECT_TRUE(close->isVisible());
            EXPECT_EQ(close->text(), QStringLiteral("关闭"));
            EXPECT_TRUE(textHasRoom(close));
            EXPECT_FALSE(help->control(ui::helpDialog::cancelButton)->isVisible());
            QStringList texts;
            for (const QLabel* l : help->findChildren<QLabel*>()) {
                texts << l->text();
                // No label overlaps the close button.
                EXPECT_FALSE(l->geometry().intersects(close->geometry())) << l->text().toStdString();
            }
            EXPECT_EQ(texts.size(), 6);
            EXPECT_TRUE(texts.contains(QStringLiteral(
                "写码：在列表中选择所需的型号，这时文本框显示相同型号的内容，再点击\"写码\"按钮 ，等待写码完成。")));
            checked = true;
            if (ending == Qt::Key_unknown)
                QTest::mouseClick(close, Qt::LeftButton);
            else
                QTest::keyClick(help, ending);
        });
        QTest::mouseClick(dlg.control(names::helpButton), Qt::LeftButton);
        EXPECT_TRUE(hook.ran());
        // The hook's checks ran inside the modal box, not just the hook itself.
        EXPECT_TRUE(checked);
    }
}
