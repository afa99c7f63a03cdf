/*
 * Shows one server row's versions in a table and restores a chosen one, each read and write a
 * shown call on the library worker. The constructor builds the widgets and starts the first read;
 * a restore, once done, emits restored() and reads the history again. m_working holds the restore
 * button disabled from the start of a call until its result arrives, and table row i always shows
 * m_versions[i], which the button state and restoreChosen both rely on.
 */
#include "ui/library/RecordHistoryDialog.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "codedb/CodeLibrary.h"
#include "ui/library/LibraryWorker.h"
#include "ui/templates/Messages.h"

namespace ui {

namespace {

QStringList columnTitles() {
    // Four history columns, then the same column names the code list uses; showHistory fills each
    // row's cells in this order.
    return QStringList{QStringLiteral("版本"), QStringLiteral("变化"), QStringLiteral("修改人"), QStringLiteral("时间")} +
           codedb::codeColumnNames();
}

}  // namespace

RecordHistoryDialog::RecordHistoryDialog(LibraryWorker& worker, int64_t row, const QString& model, QWidget* parent)
    : QDialog(parent), m_worker(worker), m_row(row) {
    setWindowTitle(QStringLiteral("“%1”的修改历史").arg(model));
    m_stateLabel = new QLabel(QStringLiteral("正在读取修改历史…"), this);
    m_stateLabel->setObjectName(QStringLiteral("historyStateLabel"));
    m_table = new QTableWidget(0, int(columnTitles().size()), this);
    m_table->setObjectName(QStringLiteral("historyTable"));
    m_table->setHorizontalHeaderLabels(columnTitles());
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    m_table->verticalHeader()->hide();
    auto* buttons = new QDialogButtonBox(this);
    m_restoreButton = buttons->addButton(QStringLiteral("恢复此版本"), QDialogButtonBox::ActionRole);
    m_restoreButton->setObjectName(QStringLiteral("restoreVersionButton"));
    QPushButton* close = buttons->addButton(QStringLiteral("关闭"), QDialogButtonBox::RejectRole);
    close->setObjectName(QStringLiteral("closeButton"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_stateLabel);
    layout->addWidget(m_table);
    layout->addWidget(buttons);
    resize(760, 320);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(m_restoreButton, &QPushButton::clicked, this, &RecordHistoryDialog::restoreChosen);
    connect(m_table, &QTableWidget::itemSelectionChanged, this, &RecordHistoryDialog::updateRestoreButton);
    // No versions are held yet, so the button starts disabled.
    updateRestoreButton();
    readHistory();
}

void RecordHistoryDialog::readHistory() {
    m_working = true;
    updateRestoreButton();
    const int64_t row = m_row;
    m_worker.run<std::vector<codedb::RecordVersion>>(
        [row](codedb::CodeLibrary& library) { return codedb::recordHistory(library, row); },
        [dialog = QPointer(this)](LibraryResult<std::vector<codedb::RecordVersion>> result) {
            if (!dialog) return;
            dialog->m_working = false;
            if (!result.ok()) {
                // The table keeps any versions from an earlier read; only the label tells of the
                // failure.
                dialog->m_stateLabel->setText(result.error);
                dialog->updateRestoreButton();
                return;
            }
            dialog->showHistory(std::move(*result.value));
        });
}

void RecordHistoryDialog::showHistory(std::vector<codedb::RecordVersion> versions) {
    // Reversed, so the version the library returns last is row 0: for a returned list v1, v2, v3
    // the rows read v3, v2, v1.
    std::reverse(versions.begin(), versions.end());
    m_versions = std::move(versions);
    // The row count is set first, since setItem places items only in rows that exist.
    m_table->setRowCount(int(m_versions.size()));
    for (int i = 0; i < int(m_versions.size()); ++i) {
        const codedb::RecordVersion& v = m_versions[size_t(i)];
        const QStringList cells = QStringList{QString::number(v.record.id.version), v.changeText(), v.changerText(),
                                              v.timeText()} +
                                  v.record.fields();
        for (int c = 0; c < cells.size(); ++c) m_table->setItem(i, c, new QTableWidgetItem(cells[c]));
    }
    m_table->resizeColumnsToContents();
    m_stateLabel->setText(QStringLiteral("共 %1 个版本，最新的在上面").arg(m_versions.size()));
    updateRestoreButton();
}

void RecordHistoryDialog::updateRestoreButton() {
    const int chosen = m_table->currentRow();
    // A deletion has no texts to bring back.
    m_restoreButton->setEnabled(!m_working && chosen >= 0 && size_t(chosen) < m_versions.size() &&
                                m_versions[size_t(chosen)].change != codedb::RecordVersion::Change::Deleted);
}

void RecordHistoryDialog::restoreChosen() {
    const int chosen = m_table->currentRow();
    // The same conditions the button's state follows, checked again when the click arrives.
    if (m_working || chosen < 0 || size_t(chosen) >= m_versions.size()) return;
    const int64_t version = m_versions[size_t(chosen)].record.id.version;
    const int64_t row = m_row;
    m_working = true;
    updateRestoreButton();
    m_worker.run<codedb::ProjectorRecord>(
        [row, version](codedb::CodeLibrary& library) { return codedb::restoreRecordVersion(library, row, version); },
        [dialog = QPointer(this), version](LibraryResult<codedb::ProjectorRecord> result) {
            if (!dialog) return;
            dialog->m_working = false;
            if (!result.ok()) {
                // Failure keeps the table and versions as they were and enables the button again.
                ui::showMessage(dialog, result.error);
                dialog->updateRestoreButton();
                return;
            }
            // This text shows only until the re-read ends: showHistory then writes the version
            // count over it, or a failed read its error.
            dialog->m_stateLabel->setText(QStringLiteral("已恢复版本 %1").arg(version));
            // Emitted before the re-read, so the window reloads its list without waiting for the
            // history.
            emit dialog->restored();
            dialog->readHistory();
        });
}

}  // namespace ui
