#pragma once
#include "ui/templates/TemplateDialog.h"

namespace ui {

// The help text. "关闭" (the template's OK, at the top right), Enter, Esc
// and the close box end it; the template's Cancel stays hidden.
class HelpDialog : public TemplateDialog {
    Q_OBJECT
public:
    explicit HelpDialog(QWidget* parent = nullptr);
};

}  // namespace ui
