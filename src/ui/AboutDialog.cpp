/*
 * Builds the about box from the shared about template as a popup; its OK button accepts the
 * dialog.
 */
#include "AboutDialog.h"

#include <QPushButton>

#include "ControlNames.h"
#include "Templates.h"

AboutDialog::AboutDialog(QWidget* parent) : TemplateDialog(ui::aboutDialogTemplate(), popupFlags(), parent) {
    setObjectName(QStringLiteral("aboutDialog"));
    connect(control<QPushButton>(ui::aboutDialog::okButton), &QPushButton::clicked, this, &QDialog::accept);
}
