#include "HelpDialog.h"

#include "Templates.h"

HelpDialog::HelpDialog(QWidget* parent) : TemplateDialog(ui::helpDialogTemplate(), popupFlags(), parent) {
    setObjectName(QStringLiteral("helpDialog"));
}
