#pragma once
#include "ui/templates/TemplateDialog.h"

class QLineEdit;

namespace ui {

// Asks for a keyword. The field starts empty; OK keeps its text as typed
// (untrimmed, empty included) in keyword(); Cancel, Esc and the close box
// keep nothing.
class QueryDialog : public TemplateDialog {
    Q_OBJECT
public:
    explicit QueryDialog(QWidget* parent = nullptr);

    // The keyword confirmed with OK; empty before.
    const QString& keyword() const { return m_keyword; }

public slots:
    void accept() override;

private:
    QLineEdit* m_keywordEdit;
    QString m_keyword;
};

}  // namespace ui
