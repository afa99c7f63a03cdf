/*
 * Builds a password prompt: a label whose text passwordPromptText makes from the URL and the
 * wrongPassword flag, a masked line edit, and OK and Cancel buttons wired to accept and reject.
 */
#include "ui/library/ServerPasswordDialog.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/library/LibraryChoice.h"

namespace ui {

ServerPasswordDialog::ServerPasswordDialog(const QString& url, bool wrongPassword, QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("serverPasswordDialog"));
    setWindowTitle(QStringLiteral("代码库服务器密码"));
    m_promptLabel = new QLabel(ui::passwordPromptText(url, wrongPassword), this);
    m_promptLabel->setObjectName(QStringLiteral("passwordPromptLabel"));
    m_promptLabel->setWordWrap(true);
    m_passwordEdit = new QLineEdit(this);
    m_passwordEdit->setObjectName(QStringLiteral("passwordEdit"));
    // Typed characters are shown masked, not as typed.
    m_passwordEdit->setEchoMode(QLineEdit::Password);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("确定"));
    buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("okButton"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("取消"));
    buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("cancelButton"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_promptLabel);
    layout->addWidget(m_passwordEdit);
    layout->addWidget(buttons);
    setMinimumWidth(420);
    // Focus goes to the field so typing can start as soon as the dialog opens.
    m_passwordEdit->setFocus();
}

// Reads the field whenever asked, whether the dialog was accepted or cancelled; the caller decides
// by exec's result.
QString ServerPasswordDialog::password() const { return m_passwordEdit->text(); }

}  // namespace ui
