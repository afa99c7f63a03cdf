#pragma once
#include "ui/templates/TemplateDialog.h"

namespace ui {

// The about box; OK, Esc or the close box end it.
class AboutDialog : public TemplateDialog {
    Q_OBJECT
public:
    explicit AboutDialog(QWidget* parent = nullptr);
};

}  // namespace ui
