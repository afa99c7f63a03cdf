#pragma once
#include "TemplateDialog.h"

class QLineEdit;

// Asks for a keyword (template 130). OK stores the field's text, as typed,
// in g_strQueryKeyword; Cancel, Esc and the close box leave it unchanged.
class CQueryDlg : public TemplateDialog {
    Q_OBJECT
public:
    explicit CQueryDlg(QWidget* parent = nullptr);

    QString m_strKeyword;

public slots:
    void accept() override;

private:
    QLineEdit* m_editKeyword;
};
