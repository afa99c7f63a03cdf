#pragma once
// The main window's seven record fields as one form: shows a record and
// reads one back. The baud and parity selectors follow their rules (show
// picks the first entry that begins with the text, or keeps the current one;
// reading gives the chosen entry or nothing), so what is read may differ from
// what was shown.
#include "codedb/ProjectorRecord.h"

class QComboBox;
class QLineEdit;
class QPlainTextEdit;

class RecordForm {
public:
    RecordForm(QLineEdit* model, QComboBox* baud, QComboBox* parity, QPlainTextEdit* vga, QPlainTextEdit* video,
               QPlainTextEdit* powerOn, QPlainTextEdit* powerOff);

    void show(const codedb::ProjectorRecord& record);
    // Empty texts and no entry chosen in either selector.
    void clear();
    // The fields' contents; the identity is left empty.
    codedb::ProjectorRecord record() const;

    // Viewing: read-only texts and disabled selectors; editing: all open.
    void setEditable(bool editable);

private:
    QLineEdit* m_model;
    QComboBox* m_baud;
    QComboBox* m_parity;
    QPlainTextEdit* m_commands[4];  // VGA, VIDEO, POWER ON, POWER OFF
};
