/*
 * Creates a button box owned by the given dialog, with an accept-role button and a reject-role
 * button tagged with the given object names. The accept button is the default, so Enter accepts,
 * and the box's signals end the dialog through accept and reject.
 */
#include "checkterm/ChoiceButtons.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QPushButton>

namespace checkterm {

QDialogButtonBox* okCancelButtons(QDialog* dialog, const char* okName, const char* cancelName) {
    auto* buttons = new QDialogButtonBox(dialog);
    QPushButton* ok = buttons->addButton(QStringLiteral("确定"), QDialogButtonBox::AcceptRole);
    ok->setObjectName(okName);
    ok->setDefault(true);
    buttons->addButton(QStringLiteral("取消"), QDialogButtonBox::RejectRole)->setObjectName(cancelName);
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    return buttons;
}

}  // namespace checkterm
