/*
 * Configures a read-only, unsorted table view with fixed one-line rows and user-resizable columns,
 * attaches the code list model with its starting widths, and reports left-button releases as
 * leftClicked.
 */
#include "ui/main/CodeListView.h"

#include <QHeaderView>
#include <QMouseEvent>

#include "ui/main/CodeListModel.h"

namespace ui {

CodeListView::CodeListView(QWidget* parent) : QTableView(parent) {
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setShowGrid(false);
    setWordWrap(false);
    setSortingEnabled(false);
    setCornerButtonEnabled(false);
    verticalHeader()->setVisible(false);
    // Every row as high as one line: the view never measures rows one by one,
    // so a long list opens as fast as a short one.
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // One line of the current font plus four pixels of room.
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
    horizontalHeader()->setSectionsClickable(false);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    horizontalHeader()->setStretchLastSection(false);
    horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
}

void CodeListView::setCodeModel(CodeListModel* model) {
    m_model = model;
    setModel(model);
    // Applied after setModel, when the header has the model's columns to size.
    const std::vector<int>& widths = CodeListModel::columnWidths();
    for (int column = 0; column < int(widths.size()); ++column)
        setColumnWidth(column, widths[size_t(column)]);
}

void CodeListView::setGridAndFullRowSelect() {
    setShowGrid(true);
    setSelectionBehavior(QAbstractItemView::SelectRows);
}

int CodeListView::firstSelectedRow() const {
    if (!selectionModel())
        return -1;
    int first = -1;
    // selectedIndexes holds one index per selected cell, in no order this relies on, so the
    // smallest row is searched for.
    for (const QModelIndex& index : selectionModel()->selectedIndexes())
        if (first < 0 || index.row() < first)
            first = index.row();
    return first;
}

void CodeListView::mouseReleaseEvent(QMouseEvent* event) {
    // The base handler runs first, so the view has handled the click before leftClicked is
    // emitted.
    QTableView::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton)
        emit leftClicked();
}

}  // namespace ui
