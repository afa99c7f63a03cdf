#pragma once
// What the library editing tests share: typing a record into the window,
// pressing its buttons, driving the query and file dialogs, and reading the
// file back through our engine and both independent readers.
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <algorithm>

#include "GuiTestSupport.h"
#include "support/Oracle.h"
#include "ui/dialogs/QueryDialog.h"
#include "ui/main/CodeListModel.h"
#include "ui/main/CodeListView.h"
#include "ui/main/CommandTextEdit.h"
#include "ui/main/MainDialog.h"
#include "ui/templates/ControlNames.h"

namespace editingtest {

namespace names = ui::mainDialog;
using codedb::ProjectorRecord;

// Model, baud, parity, VGA, VIDEO, POWER ON, POWER OFF as typed; an empty
// baud or parity leaves its selector without a choice.
inline void type(ui::MainDialog& dlg, const QStringList& fields) {
    dlg.control<QLineEdit>(names::modelEdit)->setText(fields[0]);
    const char* selectors[] = {names::baudSelector, names::paritySelector};
    for (int i = 0; i < 2; ++i) {
        auto* combo = dlg.control<QComboBox>(selectors[i]);
        combo->setCurrentIndex(combo->findText(fields[i + 1]));
    }
    const char* commands[] = {names::vgaEdit, names::videoEdit, names::powerOnEdit, names::powerOffEdit};
    for (int i = 0; i < 4; ++i) dlg.control<ui::CommandTextEdit>(commands[i])->setCommandText(fields[i + 3]);
}

inline QStringList shownFields(ui::MainDialog& dlg) { return dlg.recordForm().record().fields(); }

// Library calls run on the window's worker thread: waits until the last one
// has reported back.
inline void settle(ui::MainDialog& dlg) { EXPECT_TRUE(QTest::qWaitFor([&] { return !dlg.libraryBusy(); }, 20000)); }

// The port search at start says a moment later that there is no port; waits
// until it has, so that what is said after is the library's.
inline void waitForPortSearch(ui::MainDialog& dlg) {
    auto* followUp = dlg.findChild<QTimer*>(QStringLiteral("searchFollowUpTimer"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !followUp->isActive(); }, 5000));
}

inline void press(ui::MainDialog& dlg, const char* button) {
    dlg.control<QPushButton>(button)->click();
    settle(dlg);
}

inline void clickRow(ui::MainDialog& dlg, int row) {
    ui::CodeListView* view = dlg.codeList();
    view->scrollTo(view->model()->index(row, 0));
    const QRect cell = view->visualRect(view->model()->index(row, 0));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
}

// The row showing `model` (the first, from the top), or -1.
inline int rowOf(const ui::MainDialog& dlg, const QString& model) {
    const ui::CodeListModel* list = dlg.codeModel();
    for (int row = 0; row < list->rowCount(); ++row)
        if (list->cellText(row, 0) == model) return row;
    return -1;
}

inline QStringList listModels(const ui::MainDialog& dlg) {
    QStringList out;
    for (int row = 0; row < dlg.codeModel()->rowCount(); ++row) out << dlg.codeModel()->cellText(row, 0);
    return out;
}

// Presses Find and answers the query dialog with `keyword` (OK), or cancels
// it when `keyword` is nothing.
inline void findWith(ui::MainDialog& dlg, const std::optional<QString>& keyword) {
    guitest::ModalHook hook([&](QWidget* modal) {
        auto* query = qobject_cast<ui::QueryDialog*>(modal);
        ASSERT_NE(query, nullptr);
        if (!keyword) {
            query->control<QPushButton>(ui::queryDialog::cancelButton)->click();
            return;
        }
        query->control<QLineEdit>(ui::queryDialog::keywordEdit)->setText(*keyword);
        query->control<QPushButton>(ui::queryDialog::okButton)->click();
    });
    press(dlg, names::findButton);
    EXPECT_TRUE(hook.ran());
}

inline QStringList foundEntries(ui::MainDialog& dlg) {
    QStringList out;
    auto* combo = dlg.control<QComboBox>(names::foundModelSelector);
    for (int i = 0; i < combo->count(); ++i) out << combo->itemText(i);
    return out;
}

// Triggers a library action and answers its file dialog with `path`.
inline void runWithFile(ui::MainDialog& dlg, const char* action, const QString& path) {
    guitest::ModalHook hook([&](QWidget* modal) {
        auto* files = qobject_cast<QFileDialog*>(modal);
        ASSERT_NE(files, nullptr);
        files->selectFile(path);
        QMetaObject::invokeMethod(files, "accept");
    });
    dlg.findChild<QAction*>(QString::fromLatin1(action))->trigger();
    EXPECT_TRUE(hook.ran());
    settle(dlg);
}

inline QByteArray fileBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline std::vector<std::string> columns() {
    std::vector<std::string> out;
    for (const QString& c : codedb::codeColumnNames()) out.push_back(c.toStdString());
    return out;
}

inline std::vector<std::string> canonical(const std::vector<QStringList>& records) {
    std::vector<std::string> lines;
    for (const QStringList& r : records) {
        std::vector<std::optional<std::string>> values;
        for (const QString& v : r) values.push_back(v.toStdString());
        lines.push_back(testsupport::canonicalLine(values));
    }
    std::sort(lines.begin(), lines.end());
    return lines;
}

// The file holds exactly these records for our engine and for both readers.
inline void expectStored(const QString& path, const std::vector<QStringList>& records,
                         const std::vector<std::string>& columnNames = columns()) {
    using namespace testsupport;
    const std::vector<std::string> expected = canonical(records);
    EXPECT_EQ(engineRows(path.toStdString(), "DATA", columnNames), expected) << "our engine";
    for (Oracle which : {Oracle::Mdbtools, Oracle::MdbReader}) {
        if (oracleAvailable(which)) {
            EXPECT_EQ(oracleRows(which, path.toStdString(), "DATA", columnNames), expected) << oracleName(which);
        }
    }
}

inline QStringList fieldsOf(const QString& model, const QString& vga = QStringLiteral("0A0B")) {
    return guitest::record(model, QStringLiteral("9600"), QStringLiteral("无"), vga).fields();
}

}  // namespace editingtest
