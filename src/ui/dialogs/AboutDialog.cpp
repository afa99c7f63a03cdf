/*
 * Builds the about box from its template; only its OK button is connected, to accept, while Esc
 * and the close box are QDialog's own.
 */
#include "ui/dialogs/AboutDialog.h"

#include <QPushButton>

#include "ui/templates/ControlNames.h"
#include "ui/templates/Templates.h"

namespace ui {

AboutDialog::AboutDialog(QWidget* parent) : TemplateDialog(ui::aboutDialogTemplate(), popupFlags(), parent) {
    setObjectName(QStringLiteral("aboutDialog"));
    connect(control<QPushButton>(ui::aboutDialog::okButton), &QPushButton::clicked, this, &QDialog::accept);
}

}  // namespace ui
