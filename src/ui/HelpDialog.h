#pragma once
#include "TemplateDialog.h"

// The help text. Its OK and Cancel buttons are hidden; Esc or the close box
// end it.
class HelpDialog : public TemplateDialog {
    Q_OBJECT
public:
    explicit HelpDialog(QWidget* parent = nullptr);
};
