#pragma once
#include "TemplateDialog.h"

// "发送状态": up while a text write session sends its frames. Esc, Enter, the
// close box and Alt+F4 do nothing; a close request ends it only while
// g_bStatusCloseAllowed is set, and clears the flag.
class CSendStatusDlg : public TemplateDialog {
    Q_OBJECT
public:
    explicit CSendStatusDlg(QWidget* parent = nullptr);
    ~CSendStatusDlg() override;

    // The status window that is up, if any; the session closes it through this.
    static CSendStatusDlg* live();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

public slots:
    void reject() override;
};
