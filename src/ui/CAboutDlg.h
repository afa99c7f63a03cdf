#pragma once
#include "TemplateDialog.h"

// The about box (template 100); OK, Esc or the close box end it.
class CAboutDlg : public TemplateDialog {
    Q_OBJECT
public:
    explicit CAboutDlg(QWidget* parent = nullptr);
};
