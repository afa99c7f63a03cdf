/*
 * Lets the code reach the status window that is up through a file-level pointer, which
 * construction sets and only the named instance clears. Escape, Return and Enter are swallowed and
 * reject does nothing, so closeEvent is the only way out. It closes the window only while
 * g_bStatusCloseAllowed is set, and clears that flag as it does.
 */
#include "CSendStatusDlg.h"

#include <QCloseEvent>
#include <QKeyEvent>

#include "ProgramState.h"
#include "Templates.h"

namespace {
CSendStatusDlg* g_liveStatus = nullptr;
}

CSendStatusDlg::CSendStatusDlg(QWidget* parent) : TemplateDialog(ui::statusDialogTemplate(), popupFlags(), parent) {
    g_liveStatus = this;
}

CSendStatusDlg::~CSendStatusDlg() {
    // The check keeps an older window's destruction from clearing the pointer to a newer one.
    if (g_liveStatus == this) g_liveStatus = nullptr;
}

CSendStatusDlg* CSendStatusDlg::live() { return g_liveStatus; }

void CSendStatusDlg::keyPressEvent(QKeyEvent* event) {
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

void CSendStatusDlg::closeEvent(QCloseEvent* event) {
    if (!g_bStatusCloseAllowed) {
        event->ignore();
        return;
    }
    g_bStatusCloseAllowed = false;
    QDialog::reject();
    event->accept();
}

// Every other way to cancel is refused; only the permitted close ends it.
void CSendStatusDlg::reject() {}
