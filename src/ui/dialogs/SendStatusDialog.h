#pragma once
#include "ui/templates/TemplateDialog.h"

namespace ui {

// "发送状态": up while a text write session sends its frames. Esc, Enter, the
// close box and Alt+F4 do nothing: the window ends only when its session
// allows it, so nobody mistakes closing it for stopping the controller.
class SendStatusDialog : public TemplateDialog {
    Q_OBJECT
public:
    explicit SendStatusDialog(QWidget* parent = nullptr);

    // The next close request ends the window (once; the permission is used up).
    void allowClose() { m_closeAllowed = true; }
    bool closeAllowed() const { return m_closeAllowed; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

public slots:
    void reject() override;

private:
    bool m_closeAllowed = false;
};

}  // namespace ui
