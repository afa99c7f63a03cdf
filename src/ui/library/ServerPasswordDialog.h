#pragma once
// Asks for the password a code library server wants for the URL's user.
// The password goes to memory only; nothing here stores it.
#include <QDialog>

class QLabel;
class QLineEdit;

namespace ui {

class ServerPasswordDialog : public QDialog {
    Q_OBJECT
public:
    // `wrongPassword`: the last one given was refused, and the prompt says so.
    ServerPasswordDialog(const QString& url, bool wrongPassword, QWidget* parent = nullptr);

    QString password() const;

private:
    QLabel* m_promptLabel;
    QLineEdit* m_passwordEdit;
};

}  // namespace ui
