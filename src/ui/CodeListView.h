#pragma once
// The code list (control 1015): a report view with one row per record. It
// reports every left click, on a row or on empty space, as the list's click
// notification; keyboard moves report nothing.
#include <QStringList>
#include <QTableWidget>
#include <vector>

#include "codedb/ProjectorRecord.h"

class CodeListView : public QTableWidget {
    Q_OBJECT
public:
    explicit CodeListView(QWidget* parent = nullptr);

    void insertColumns(const QStringList& headers, const std::vector<int>& widths);
    // Grid lines and whole-row selection.
    void setGridAndFullRowSelect();

    // Column 0 inserts a row at `row` holding `text`; columns 1 to 6 set the
    // text of that column in that row. The text is kept whole.
    void setListCell(const QString& text, int row, int column);
    void setRowRecordId(int row, const codedb::RecordId& id);
    codedb::RecordId recordIdAt(int row) const;

    QString cellText(int row, int column) const;
    // The topmost selected row, or -1.
    int firstSelectedRow() const;

signals:
    void clickNotified();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
};
