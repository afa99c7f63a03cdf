/*
 * Builds a dialog that asks whether to save the shown text or the raw received bytes, and turns
 * the choice into a SaveRequest. Both radio buttons have this dialog as parent, so Qt makes them
 * mutually exclusive. The time-stamp check box is indented under the shown-text choice. It is
 * enabled only while that choice is checked. The dialog starts with the shown text chosen.
 */
#include "checkterm/SaveChoiceDialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "checkterm/ChoiceButtons.h"
#include "ui/templates/ControlNames.h"

namespace checkterm {

namespace names = ui::saveChoiceDialog;

SaveChoiceDialog::SaveChoiceDialog(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("saveChoiceDialog"));
    setWindowTitle(QStringLiteral("保存接收内容"));
    m_shownText = new QRadioButton(QStringLiteral("显示的文本（含识别结果）"), this);
    m_shownText->setObjectName(names::shownTextRadio);
    // Shown text is the default, so the time-stamp check box starts enabled and the raw-bytes
    // choice starts unchecked.
    m_shownText->setChecked(true);
    m_timeStamps = new QCheckBox(QStringLiteral("每段数据前加时间"), this);
    m_timeStamps->setObjectName(names::timeStampCheck);
    m_rawBytes = new QRadioButton(QStringLiteral("原始字节（清空接收区以来收到的全部字节）"), this);
    m_rawBytes->setObjectName(names::rawBytesRadio);

    QDialogButtonBox* buttons = okCancelButtons(this, names::okButton, names::cancelButton);
    // Raw bytes are kept exactly as they came: nothing goes between them.
    connect(m_shownText, &QRadioButton::toggled, m_timeStamps, &QCheckBox::setEnabled);

    // The 20-unit spacing indents the check box so it reads as an option of the shown-text choice
    // above it.
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_shownText);
    auto* indented = new QHBoxLayout;
    indented->addSpacing(20);
    indented->addWidget(m_timeStamps);
    layout->addLayout(indented);
    layout->addWidget(m_rawBytes);
    layout->addWidget(buttons);
}

// Raw bytes win whatever the check box shows, and always carry false. Checking time stamps and
// then choosing raw bytes gives {RawBytes, false}.
checkterm::SaveRequest SaveChoiceDialog::request() const {
    if (m_rawBytes->isChecked())
        return {checkterm::SaveContent::RawBytes, false};
    return {checkterm::SaveContent::ShownText, m_timeStamps->isChecked()};
}

}  // namespace checkterm
