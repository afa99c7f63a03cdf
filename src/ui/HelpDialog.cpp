/*
 * Builds the help dialog from its template and connects its close button to accept, so a click
 * dismisses it.
 */
#include "HelpDialog.h"

#include <QPushButton>

#include "ControlNames.h"
#include "Templates.h"

HelpDialog::HelpDialog(QWidget* parent) : TemplateDialog(ui::helpDialogTemplate(), popupFlags(), parent) {
    setObjectName(QStringLiteral("helpDialog"));
    connect(control<QPushButton>(ui::helpDialog::closeButton), &QPushButton::clicked, this, &QDialog::accept);
}
