#pragma once
// The main window's seven record fields as one form: shows a record and
// reads one back. The baud and parity selectors follow their rules (show
// picks the first entry that begins with the text, or keeps the current one;
// reading gives the chosen entry or nothing), so what is read may differ from
// what was shown.
#include "codedb/ProjectorRecord.h"

class QComboBox;
class QLineEdit;
class QObject;

namespace ui {

class CommandTextEdit;

class RecordForm {
public:
    RecordForm(QLineEdit* model, QComboBox* baud, QComboBox* parity, CommandTextEdit* vga, CommandTextEdit* video,
               CommandTextEdit* powerOn, CommandTextEdit* powerOff);

    void show(const codedb::ProjectorRecord& record);
    // Empty texts and no entry chosen in either selector.
    void clear();
    // The fields' contents, line breaks as typed or pasted; the identity is
    // left empty.
    codedb::ProjectorRecord record() const;

    // Viewing: read-only texts and disabled selectors; editing: all open,
    // and Enter in any field starts nothing (the command fields take it as a
    // line break), so a half-typed record never reaches the default button.
    void setEditable(bool editable);

private:
    QLineEdit* m_model;
    QComboBox* m_baud;
    QComboBox* m_parity;
    CommandTextEdit* m_commands[4];  // VGA, VIDEO, POWER ON, POWER OFF
    QObject* m_returnKeyGuard;       // on the model field and the selectors
};

}  // namespace ui
