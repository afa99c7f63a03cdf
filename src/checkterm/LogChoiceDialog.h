#pragma once
// What "记录到文件…" writes: the raw bytes or the shown text with times, and
// whether it adds to an existing file or replaces it.
#include <QDialog>

#include "checkterm/LiveLog.h"

class QRadioButton;

namespace checkterm {

class LogChoiceDialog : public QDialog {
    Q_OBJECT
public:
    explicit LogChoiceDialog(QWidget* parent = nullptr);
    // The choice, without a path.
    checkterm::LogRequest request() const;

private:
    QRadioButton* m_rawBytes;
    QRadioButton* m_shownText;
    QRadioButton* m_append;
    QRadioButton* m_replace;
};

}  // namespace checkterm
