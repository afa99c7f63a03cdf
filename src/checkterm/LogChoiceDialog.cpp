/*
 * Builds the dialog that asks what a live log records and what to do with an existing file. It
 * shows two boxes of two radio buttons each, named from the shared control-name table, above OK
 * and Cancel. request() reads the checked buttons back into a LogRequest and leaves its path empty
 * for the caller to fill. Each box starts with its first button checked, so the defaults are raw
 * bytes and appending.
 */
#include "checkterm/LogChoiceDialog.h"

#include <QButtonGroup>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "checkterm/ChoiceButtons.h"
#include "ui/templates/ControlNames.h"

namespace checkterm {

namespace names = ui::logChoiceDialog;

namespace {

QRadioButton* radio(const QString& text, const char* name, QWidget* parent) {
    auto* button = new QRadioButton(text, parent);
    // The name comes from the ui::logChoiceDialog table, so each button can be looked up by that
    // name.
    button->setObjectName(QString::fromLatin1(name));
    return button;
}

// Each box gets its own layout and becomes the buttons' parent. Qt's automatic radio exclusivity
// then works inside a box, and the two boxes do not affect each other.
QGroupBox* group(const QString& title, QRadioButton* first, QRadioButton* second, QWidget* parent) {
    auto* box = new QGroupBox(title, parent);
    auto* layout = new QVBoxLayout(box);
    layout->addWidget(first);
    layout->addWidget(second);
    // Checking the first button makes it the default, so each pair always has exactly one choice
    // made.
    first->setChecked(true);
    return box;
}

}  // namespace

LogChoiceDialog::LogChoiceDialog(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("logChoiceDialog"));
    setWindowTitle(QStringLiteral("记录到文件"));
    m_rawBytes = radio(QStringLiteral("原始字节（收到的每个字节，原样）"), names::rawBytesRadio, this);
    m_shownText = radio(QStringLiteral("显示的文本，每段数据前加时间"), names::shownTextRadio, this);
    m_append = radio(QStringLiteral("添加到文件末尾"), names::appendRadio, this);
    m_replace = radio(QStringLiteral("替换文件原有内容"), names::replaceRadio, this);

    QDialogButtonBox* buttons = okCancelButtons(this, names::okButton, names::cancelButton);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(group(QStringLiteral("记录内容"), m_rawBytes, m_shownText, this));
    layout->addWidget(group(QStringLiteral("文件已存在时"), m_append, m_replace, this));
    layout->addWidget(buttons);
}

checkterm::LogRequest LogChoiceDialog::request() const {
    // Only the first button of each pair is read, because exclusivity makes the second one its
    // opposite.
    return {QString(), m_rawBytes->isChecked() ? checkterm::LogContent::RawBytes : checkterm::LogContent::StampedText,
            m_append->isChecked()};
}

}  // namespace checkterm
