/*
 * Status window that refuses every way of ending it except a close request made after allowClose.
 * Keys that would accept or reject are swallowed, reject does nothing, and closeEvent ignores
 * requests until permitted.
 */
#include "ui/dialogs/SendStatusDialog.h"

#include <QCloseEvent>
#include <QKeyEvent>

#include "ui/templates/Templates.h"

namespace ui {

SendStatusDialog::SendStatusDialog(QWidget* parent)
    : TemplateDialog(ui::statusDialogTemplate(), popupFlags(), parent) {
    setObjectName(QStringLiteral("sendStatusDialog"));
}

void SendStatusDialog::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Escape:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        event->accept();
        return;
    default:
        TemplateDialog::keyPressEvent(event);
    }
}

void SendStatusDialog::closeEvent(QCloseEvent* event) {
    if (!m_closeAllowed) {
        event->ignore();
        return;
    }
    // Clearing the flag first makes the permission single-use; QDialog::reject is called directly
    // because the override is empty.
    m_closeAllowed = false;
    QDialog::reject();
    event->accept();
}

// Every other way to cancel is refused; only the permitted close ends it.
void SendStatusDialog::reject() {}

}  // namespace ui
