#pragma once
#include "TemplateDialog.h"

// The about box; OK, Esc or the close box end it.
class AboutDialog : public TemplateDialog {
    Q_OBJECT
public:
    explicit AboutDialog(QWidget* parent = nullptr);
};
