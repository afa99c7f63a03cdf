#pragma once
// The code list: a report view with one row per record. It reports every
// left click, on a row or on empty space, as leftClicked(); keyboard moves
// report nothing.
#include <QTableView>

namespace ui {

class CodeListModel;

class CodeListView : public QTableView {
    Q_OBJECT
public:
    explicit CodeListView(QWidget* parent = nullptr);

    // Shows `model` with the list's column widths.
    void setCodeModel(CodeListModel* model);
    CodeListModel* codeModel() const { return m_model; }

    // Grid lines and whole-row selection.
    void setGridAndFullRowSelect();
    // The topmost selected row, or -1.
    int firstSelectedRow() const;

signals:
    void leftClicked();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    CodeListModel* m_model = nullptr;
};

}  // namespace ui
