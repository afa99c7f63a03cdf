#pragma once
// What "保存…" writes: the shown text, with or without a time stamp before
// each burst, or the raw bytes.
#include <QDialog>

#include "checkterm/ReceiveSaving.h"

class QCheckBox;
class QRadioButton;

namespace checkterm {

class SaveChoiceDialog : public QDialog {
    Q_OBJECT
public:
    explicit SaveChoiceDialog(QWidget* parent = nullptr);
    checkterm::SaveRequest request() const;

private:
    QRadioButton* m_shownText;
    QRadioButton* m_rawBytes;
    QCheckBox* m_timeStamps;
};

}  // namespace checkterm
