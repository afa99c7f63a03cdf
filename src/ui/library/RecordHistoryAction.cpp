/*
 * Adds a hidden history entry to the code list's actions, shows it only for a server library, and
 * opens the history dialog for the row the user asked the menu on. The viewport's event filter
 * records that row as the menu is requested, and showHistory reads it when the entry is triggered.
 */
#include "ui/library/RecordHistoryAction.h"

#include <QAbstractItemView>
#include <QAction>
#include <QContextMenuEvent>
#include <QMouseEvent>

#include "codedb/LibraryLocation.h"
#include "ui/library/RecordHistoryDialog.h"
#include "ui/main/CodeListModel.h"

namespace ui {

RecordHistoryAction::RecordHistoryAction(LibraryWorker& worker, QAbstractItemView* list, CodeListModel* model,
                                         std::function<void()> libraryChanged, QObject* parent)
    : QObject(parent), m_worker(worker), m_list(list), m_model(model), m_libraryChanged(std::move(libraryChanged)) {
    m_action = new QAction(QStringLiteral("查看历史…"), this);
    m_action->setObjectName(QStringLiteral("recordHistoryAction"));
    m_action->setVisible(false);
    connect(m_action, &QAction::triggered, this, &RecordHistoryAction::showHistory);
    m_list->addAction(m_action);
    m_viewport = m_list->viewport();
    m_viewport->installEventFilter(this);
}

void RecordHistoryAction::setLibrary(const QString& location) { m_action->setVisible(codedb::isServerLocation(location)); }

bool RecordHistoryAction::eventFilter(QObject* watched, QEvent* event) {
    // The row under the pointer when the menu was asked for; the menu itself
    // comes from the list's actions and knows no position.
    if (watched == m_viewport) {
        if (event->type() == QEvent::MouseButtonPress) {
            const auto* press = static_cast<QMouseEvent*>(event);
            if (press->button() == Qt::RightButton) m_clickedRow = m_list->indexAt(press->position().toPoint()).row();
        } else if (event->type() == QEvent::ContextMenu) {
            const auto* menu = static_cast<QContextMenuEvent*>(event);
            // From the keyboard the menu has no pointer position, so the current row is taken;
            // over empty space indexAt gives an invalid index, row -1, which showHistory ignores.
            m_clickedRow = menu->reason() == QContextMenuEvent::Mouse ? m_list->indexAt(menu->pos()).row()
                                                                      : m_list->currentIndex().row();
        }
    }
    // The event goes on to the list; the filter only watches.
    return QObject::eventFilter(watched, event);
}

void RecordHistoryAction::showHistory() {
    // The list may have been reloaded since the click, so the row is checked again against the
    // model.
    if (m_clickedRow < 0 || m_clickedRow >= m_model->rowCount()) return;
    const codedb::ProjectorRecord record = m_model->recordAt(m_clickedRow);
    if (record.id.row == 0) return;
    RecordHistoryDialog dialog(m_worker, record.id.row, record.model, m_list->window());
    // The dialog lives on this stack frame and runs modally, so the connection ends with it.
    connect(&dialog, &RecordHistoryDialog::restored, this, [this] { m_libraryChanged(); });
    dialog.exec();
}

}  // namespace ui
