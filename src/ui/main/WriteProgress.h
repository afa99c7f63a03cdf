#pragma once
// What a running write shows on the write button: the step it is at, so a
// binary write of about twelve seconds is not twelve seconds of grey
// buttons. The button's own caption comes back when the session ends.
#include <QObject>
#include <QString>

class QPushButton;

namespace writer {
class WriteSession;
}

namespace ui {

struct WriteStepText {
    QString caption;  // short enough for the button
    QString toolTip;  // the step in words
};

// After frame `index` of `count` went out (4 text frames, or 4 commands, the
// option and the query of a binary write).
WriteStepText frameSentText(int index, int count);
// Binary: the query went out, the reply is awaited; `check` counts the looks
// that found it incomplete so far.
WriteStepText verifyingText(int check);

class WriteProgress : public QObject {
    Q_OBJECT
public:
    WriteProgress(writer::WriteSession& session, QPushButton* button);

private:
    void show(const WriteStepText& text);
    void restore();

    QPushButton* m_button;
    QString m_caption;
    QString m_toolTip;
};

}  // namespace ui
