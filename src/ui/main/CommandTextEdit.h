#pragma once
// A command field of the record form. QPlainTextEdit turns CR, LF and CR LF
// alike into one block break, so a pasted CR would come back as LF; this
// field keeps each break's own characters on the block that follows it, so
// they survive later edits around them, undo included. A typed break (Enter while the field
// is writable, Ctrl+Enter, Shift+Enter) is CR LF, as in a Windows edit field.
// While the field is read-only, Enter belongs to the dialog's default button.
#include <QPlainTextEdit>
#include <QString>
#include <map>

namespace ui {

class CommandTextEdit : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit CommandTextEdit(QWidget* parent = nullptr);

    // The text with every line break as the characters it came in as.
    QString commandText() const;
    // Replaces the whole text; its CR, LF and CR LF breaks are kept apart.
    void setCommandText(const QString& text);
    // Types `text` at the cursor in place of the selection, as a paste does.
    void insertCommandText(const QString& text);

    // The part of commandText() between two document positions.
    QString commandTextBetween(int from, int to) const;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void insertFromMimeData(const QMimeData* source) override;
    QMimeData* createMimeDataFromSelection() const override;

private:
    // Where each block after the first starts, and its break, as the last
    // change left them.
    void rememberBreaks();
    void keepSurvivingBreak(int position, int charsRemoved);

    std::map<int, QString> m_breakAt;
    bool m_repairing = false;
};

}  // namespace ui
