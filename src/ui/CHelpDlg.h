#pragma once
#include "TemplateDialog.h"

// The help text (template 132). Its OK and Cancel buttons are hidden; Esc or
// the close box end it.
class CHelpDlg : public TemplateDialog {
    Q_OBJECT
public:
    explicit CHelpDlg(QWidget* parent = nullptr);
};
