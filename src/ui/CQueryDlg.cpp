/*
 * Asks for a keyword: OK copies the edit field into m_strKeyword and g_strQueryKeyword before
 * closing, and Cancel closes without touching either.
 */
#include "CQueryDlg.h"

#include <QLineEdit>
#include <QPushButton>

#include "ProgramState.h"
#include "Templates.h"

CQueryDlg::CQueryDlg(QWidget* parent) : TemplateDialog(ui::queryDialogTemplate(), popupFlags(), parent) {
    m_editKeyword = controlAs<QLineEdit>(1025);
    // m_strKeyword is still empty at this point, so the field always opens blank.
    m_editKeyword->setText(m_strKeyword);
    connect(controlAs<QPushButton>(1), &QPushButton::clicked, this, &CQueryDlg::accept);
    connect(controlAs<QPushButton>(2), &QPushButton::clicked, this, &QDialog::reject);
    m_editKeyword->setFocus();
}

void CQueryDlg::accept() {
    m_strKeyword = m_editKeyword->text();
    g_strQueryKeyword = m_strKeyword;
    QDialog::accept();
}
