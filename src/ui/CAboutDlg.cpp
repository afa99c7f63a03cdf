/*
 * Builds the about box from the about template; button 1 accepts it.
 */
#include "CAboutDlg.h"

#include <QPushButton>

#include "Templates.h"

CAboutDlg::CAboutDlg(QWidget* parent) : TemplateDialog(ui::aboutDialogTemplate(), popupFlags(), parent) {
    connect(controlAs<QPushButton>(1), &QPushButton::clicked, this, &QDialog::accept);
}
