/*
 * Binds the main window's seven record widgets so that a record can be pushed into them and read
 * back out. Text goes to the model field and the four command edits. Baud and parity go through
 * the SelectorRules show and fetch helpers. setEditable switches the widgets' read-only state and
 * the Enter-swallowing filter together. The filter is parented to the model field, so it lives and
 * dies with that widget.
 */
#include "ui/main/RecordForm.h"

#include <QComboBox>
#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>

#include "ui/main/CommandTextEdit.h"
#include "ui/main/SelectorRules.h"
#include "ui/templates/ControlTable.h"

namespace ui {

namespace {

// Setting equal text would still reset the cursor and scroll position.
void setText(QLineEdit* edit, const QString& text) {
    if (edit->text() != text)
        edit->setText(text);
}

// Swallows Enter in the widgets it watches while it is on.
class ReturnKeyGuard : public QObject {
public:
    using QObject::QObject;
    void setOn(bool on) { m_on = on; }

protected:
    // Returning true consumes the key press before the watched field or the dialog's default
    // button sees it. Any other event, and any key while the guard is off, gets the base handling.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (m_on && event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter)
                return true;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    bool m_on = false;
};

}  // namespace

// The guard starts off, so Enter passes until setEditable(true). Only the model field and the two
// selectors get the filter; the command edits are left alone.
RecordForm::RecordForm(QLineEdit* model, QComboBox* baud, QComboBox* parity, CommandTextEdit* vga,
                       CommandTextEdit* video, CommandTextEdit* powerOn, CommandTextEdit* powerOff)
    : m_model(model),
      m_baud(baud),
      m_parity(parity),
      m_commands{vga, video, powerOn, powerOff},
      m_returnKeyGuard(new ReturnKeyGuard(model)) {
    for (QWidget* field : std::initializer_list<QWidget*>{m_model, m_baud, m_parity})
        field->installEventFilter(m_returnKeyGuard);
}

// An empty baud or parity text keeps the selector's current choice, so showing an empty record
// does not clear the selectors.
void RecordForm::show(const codedb::ProjectorRecord& record) {
    setText(m_model, record.model);
    ui::showSelector(m_baud, record.baud);
    ui::showSelector(m_parity, record.parity);
    for (int i = 0; i < 4; ++i)
        m_commands[i]->setCommandText(record.field(codedb::kFirstCommandField + i));
}

// show({}) empties the texts but leaves both selectors where they were, because an empty text
// keeps the current choice; the two resets must therefore come after it.
void RecordForm::clear() {
    show({});
    m_baud->setCurrentIndex(-1);
    m_parity->setCurrentIndex(-1);
}

// The four command edits fill fields kFirstCommandField to kFirstCommandField + 3, in the
// m_commands order.
codedb::ProjectorRecord RecordForm::record() const {
    codedb::ProjectorRecord record;
    record.model = m_model->text();
    record.baud = ui::fetchSelector(m_baud);
    record.parity = ui::fetchSelector(m_parity);
    for (int i = 0; i < 4; ++i)
        record.field(codedb::kFirstCommandField + i) = m_commands[i]->commandText();
    return record;
}

void RecordForm::setEditable(bool editable) {
    m_baud->setEnabled(editable);
    m_parity->setEnabled(editable);
    ui::setEditReadOnly(m_model, !editable);
    for (CommandTextEdit* command : m_commands)
        ui::setEditReadOnly(command, !editable);
    // The cast holds because m_returnKeyGuard is only ever the ReturnKeyGuard made in the
    // constructor.
    static_cast<ReturnKeyGuard*>(m_returnKeyGuard)->setOn(editable);
}

}  // namespace ui
