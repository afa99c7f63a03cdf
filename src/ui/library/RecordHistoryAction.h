#pragma once
// "查看历史…" in the code list's right-click menu: the history of the
// record in the row that was right-clicked, for a team library (a file
// keeps none, and the entry is hidden there).
#include <QObject>
#include <functional>

class QAbstractItemView;
class QAction;

namespace ui {

class CodeListModel;
class LibraryWorker;

class RecordHistoryAction : public QObject {
    Q_OBJECT
public:
    // Adds the entry to `list`'s actions; `libraryChanged` runs after a
    // version was restored (the window reads the list again).
    RecordHistoryAction(LibraryWorker& worker, QAbstractItemView* list, CodeListModel* model,
                        std::function<void()> libraryChanged, QObject* parent = nullptr);

    // The library the window shows now.
    void setLibrary(const QString& location);
    QAction* action() const { return m_action; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showHistory();

    LibraryWorker& m_worker;
    QAbstractItemView* m_list;
    // Kept apart from the list: events still reach it while the list is
    // being destroyed, when the list may no longer be asked for it.
    QWidget* m_viewport;
    CodeListModel* m_model;
    std::function<void()> m_libraryChanged;
    QAction* m_action;
    int m_clickedRow = -1;
};

}  // namespace ui
