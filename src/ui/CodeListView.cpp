/*
 * Wraps a table widget as a read-only report list. Columns are appended with headers and widths,
 * and writing column 0 creates a row. Each row keeps its record identity as page and slot data on
 * its first cell, where recordIdAt reads it back. Left-button releases are forwarded as
 * clickNotified once the base class has updated the selection.
 */
#include "CodeListView.h"

#include <QHeaderView>
#include <QMouseEvent>

namespace {
// Both halves of a RecordId sit on the column-0 item under these two roles, so a row without that
// item carries no identity.
constexpr int kPageRole = Qt::UserRole;
constexpr int kSlotRole = Qt::UserRole + 1;
}  // namespace

CodeListView::CodeListView(QWidget* parent) : QTableWidget(parent) {
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setShowGrid(false);
    setWordWrap(false);
    setSortingEnabled(false);
    setCornerButtonEnabled(false);
    verticalHeader()->setVisible(false);
    // Row height follows the font: the text height plus 4 pixels.
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
    horizontalHeader()->setSectionsClickable(false);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    horizontalHeader()->setStretchLastSection(false);
    horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
}

// Appends after any existing columns: with 2 columns and 3 headers, the new ones become columns 2,
// 3 and 4. widths must hold at least as many entries as headers.
void CodeListView::insertColumns(const QStringList& headers, const std::vector<int>& widths) {
    const int first = columnCount();
    setColumnCount(first + int(headers.size()));
    for (int i = 0; i < headers.size(); ++i) {
        auto* header = new QTableWidgetItem(headers[i]);
        header->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        setHorizontalHeaderItem(first + i, header);
        setColumnWidth(first + i, widths[size_t(i)]);
    }
}

void CodeListView::setGridAndFullRowSelect() {
    setShowGrid(true);
    setSelectionBehavior(QAbstractItemView::SelectRows);
}

void CodeListView::setListCell(const QString& text, int row, int column) {
    // Each row needs column 0 written first, since only that column creates the row. Writing
    // column 0 again at the same index inserts a second row rather than replacing the text.
    if (column == 0) insertRow(row);
    auto* item = new QTableWidgetItem(text);
    item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    setItem(row, column, item);
}

void CodeListView::setRowRecordId(int row, const codedb::RecordId& id) {
    if (QTableWidgetItem* first = item(row, 0)) {
        first->setData(kPageRole, id.page);
        first->setData(kSlotRole, id.slot);
    }
}

codedb::RecordId CodeListView::recordIdAt(int row) const {
    const QTableWidgetItem* first = item(row, 0);
    // A row with no first cell yields a default-constructed RecordId.
    if (!first) return {};
    // The slot is narrowed to 16 bits to fit RecordId's slot field.
    return {first->data(kPageRole).toUInt(), static_cast<uint16_t>(first->data(kSlotRole).toUInt())};
}

QString CodeListView::cellText(int row, int column) const {
    const QTableWidgetItem* cell = item(row, column);
    return cell ? cell->text() : QString();
}

int CodeListView::firstSelectedRow() const {
    // Scans row by row and cell by cell. Under item selection, one selected cell in any column is
    // enough to count its row.
    for (int row = 0; row < rowCount(); ++row)
        for (int column = 0; column < columnCount(); ++column)
            if (const QTableWidgetItem* cell = item(row, column); cell && cell->isSelected()) return row;
    return -1;
}

void CodeListView::mouseReleaseEvent(QMouseEvent* event) {
    // The base class runs first, so the selection is already updated when clickNotified listeners
    // read it.
    QTableWidget::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton) emit clickNotified();
}
