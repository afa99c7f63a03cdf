/*
 * Asks for a keyword in a template dialog. OK goes through the overriding accept, which copies the
 * field's text before the dialog closes, so keyword() changes only on OK.
 */
#include "ui/dialogs/QueryDialog.h"

#include <QLineEdit>
#include <QPushButton>

#include "ui/templates/ControlNames.h"
#include "ui/templates/Templates.h"

namespace ui {

QueryDialog::QueryDialog(QWidget* parent) : TemplateDialog(ui::queryDialogTemplate(), popupFlags(), parent) {
    setObjectName(QStringLiteral("queryDialog"));
    m_keywordEdit = control<QLineEdit>(ui::queryDialog::keywordEdit);
    connect(control<QPushButton>(ui::queryDialog::okButton), &QPushButton::clicked, this, &QueryDialog::accept);
    connect(control<QPushButton>(ui::queryDialog::cancelButton), &QPushButton::clicked, this, &QDialog::reject);
    // Focus starts in the field so typing goes straight into it.
    m_keywordEdit->setFocus();
}

void QueryDialog::accept() {
    m_keyword = m_keywordEdit->text();
    QDialog::accept();
}

}  // namespace ui
