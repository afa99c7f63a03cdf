/*
 * Binds the seven record widgets to a ProjectorRecord: show writes each field, record reads them
 * back, clear blanks them and setEditable switches editing. The four command editors sit in a
 * fixed array in VGA, video, power-on, power-off order, which show and record both index by
 * position.
 */
#include "RecordForm.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>

#include "ControlTable.h"
#include "SelectorRules.h"

namespace {

// Setting equal text would still reset the cursor and scroll position.
void setText(QLineEdit* edit, const QString& text) {
    if (edit->text() != text)
        edit->setText(text);
}

void setText(QPlainTextEdit* edit, const QString& text) {
    if (edit->toPlainText() != text)
        edit->setPlainText(text);
}

}  // namespace

RecordForm::RecordForm(QLineEdit* model, QComboBox* baud, QComboBox* parity, QPlainTextEdit* vga,
                       QPlainTextEdit* video, QPlainTextEdit* powerOn, QPlainTextEdit* powerOff)
    : m_model(model), m_baud(baud), m_parity(parity), m_commands{vga, video, powerOn, powerOff} {}

void RecordForm::show(const codedb::ProjectorRecord& record) {
    setText(m_model, record.model);
    ui::showSelector(m_baud, record.baud);
    ui::showSelector(m_parity, record.parity);
    // Listed in the same order as m_commands, so index i pairs each record field with its editor.
    const QString* commands[] = {&record.vga, &record.video, &record.powerOn, &record.powerOff};
    for (int i = 0; i < 4; ++i)
        setText(m_commands[i], *commands[i]);
}

void RecordForm::clear() {
    // A default record empties the texts, but showSelector may keep the current entry, so both
    // selectors are then cleared explicitly.
    show({});
    m_baud->setCurrentIndex(-1);
    m_parity->setCurrentIndex(-1);
}

codedb::ProjectorRecord RecordForm::record() const {
    codedb::ProjectorRecord record;
    record.model = m_model->text();
    // fetchSelector gives only a chosen entry, so a value shown without a matching entry reads
    // back as nothing.
    record.baud = ui::fetchSelector(m_baud);
    record.parity = ui::fetchSelector(m_parity);
    record.vga = m_commands[0]->toPlainText();
    record.video = m_commands[1]->toPlainText();
    record.powerOn = m_commands[2]->toPlainText();
    record.powerOff = m_commands[3]->toPlainText();
    return record;
}

void RecordForm::setEditable(bool editable) {
    m_baud->setEnabled(editable);
    m_parity->setEnabled(editable);
    // Text fields stay enabled and only turn read-only, while the selectors are disabled.
    ui::setEditReadOnly(m_model, !editable);
    for (QPlainTextEdit* command : m_commands)
        ui::setEditReadOnly(command, !editable);
}
