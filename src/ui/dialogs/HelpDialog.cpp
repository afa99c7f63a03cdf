/*
 * Builds the help box from its template; only the close button, the template's OK, is connected,
 * to accept, and Cancel gets no connection.
 */
#include "ui/dialogs/HelpDialog.h"

#include <QPushButton>

#include "ui/templates/ControlNames.h"
#include "ui/templates/Templates.h"

namespace ui {

HelpDialog::HelpDialog(QWidget* parent) : TemplateDialog(ui::helpDialogTemplate(), popupFlags(), parent) {
    setObjectName(QStringLiteral("helpDialog"));
    connect(control<QPushButton>(ui::helpDialog::closeButton), &QPushButton::clicked, this, &QDialog::accept);
}

}  // namespace ui
