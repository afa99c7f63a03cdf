#include "ui/main/CommandTextEdit.h"

#include <QKeyEvent>
#include <QMimeData>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

namespace ui {

namespace {

// The characters of the break before a block, kept in the block's format.
// A block without it was split by something other than this field (a plain
// setPlainText): that break is a line feed, as the text said.
constexpr int kBreakProperty = QTextFormat::UserProperty + 1;
const QString kCrLf = QStringLiteral("\r\n");

QString breakBefore(const QTextBlock& block) {
    const QVariant kept = block.blockFormat().property(kBreakProperty);
    return kept.isValid() ? kept.toString() : QStringLiteral("\n");
}

// Where the next break starts at or after `from`, and its characters.
std::pair<qsizetype, QString> nextBreak(const QString& text, qsizetype from) {
    for (qsizetype i = from; i < text.size(); ++i) {
        if (text[i] == QLatin1Char('\n'))
            return {i, QStringLiteral("\n")};
        if (text[i] == QLatin1Char('\r'))
            return {i, text.mid(i, 2) == kCrLf ? kCrLf : QStringLiteral("\r")};
    }
    return {-1, {}};
}

void insertWithBreaks(QTextCursor& cursor, const QString& text) {
    cursor.beginEditBlock();
    cursor.removeSelectedText();
    qsizetype at = 0;
    for (;;) {
        const auto [breakAt, breakText] = nextBreak(text, at);
        cursor.insertText(text.mid(at, breakAt < 0 ? -1 : breakAt - at));
        if (breakAt < 0)
            break;
        // The new block holds what followed the cursor; its break is this one.
        QTextBlockFormat format = cursor.blockFormat();
        format.setProperty(kBreakProperty, breakText);
        cursor.insertBlock(format);
        at = breakAt + breakText.size();
    }
    cursor.endEditBlock();
}

bool isReturn(const QKeyEvent* event) {
    return event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
}

}  // namespace

CommandTextEdit::CommandTextEdit(QWidget* parent) : QPlainTextEdit(parent) {
    connect(document(), &QTextDocument::contentsChange, this, [this](int position, int removed, int) {
        keepSurvivingBreak(position, removed);
        rememberBreaks();
    });
}

void CommandTextEdit::rememberBreaks() {
    m_breakAt.clear();
    for (QTextBlock block = document()->begin().next(); block.isValid(); block = block.next())
        m_breakAt[block.position()] = breakBefore(block);
}

void CommandTextEdit::keepSurvivingBreak(int position, int charsRemoved) {
    // A removal that starts where a block starts leaves the break before that
    // block in place, but the document may hand the merged block the format
    // of the block where the removal ended (it drops an emptied block whole).
    // That break's characters are put back, within the same undo step.
    if (m_repairing || charsRemoved == 0)
        return;
    const auto kept = m_breakAt.find(position);
    if (kept == m_breakAt.end())
        return;
    const QTextBlock block = document()->findBlock(position);
    if (block.position() != position || breakBefore(block) == kept->second)
        return;
    m_repairing = true;
    QTextCursor cursor(block);
    cursor.joinPreviousEditBlock();
    QTextBlockFormat format = block.blockFormat();
    format.setProperty(kBreakProperty, kept->second);
    cursor.setBlockFormat(format);
    cursor.endEditBlock();
    m_repairing = false;
}

QString CommandTextEdit::commandText() const {
    return commandTextBetween(0, document()->characterCount());
}

QString CommandTextEdit::commandTextBetween(int from, int to) const {
    QString text;
    for (QTextBlock block = document()->findBlock(from); block.isValid() && block.position() <= to;
         block = block.next()) {
        const int start = block.position();
        // The break before a block sits one position before it.
        if (start - 1 >= from && start - 1 < to)
            text += breakBefore(block);
        const int first = qMax(from, start) - start;
        const int last = qMin(to, start + block.length() - 1) - start;
        if (last > first)
            text += block.text().mid(first, last - first);
    }
    return text;
}

void CommandTextEdit::setCommandText(const QString& text) {
    // Equal text would still reset the cursor and the scroll position.
    if (text == commandText())
        return;
    document()->clear();
    QTextCursor cursor(document());
    insertWithBreaks(cursor, text);
    setTextCursor(QTextCursor(document()));
}

void CommandTextEdit::insertCommandText(const QString& text) {
    QTextCursor cursor = textCursor();
    insertWithBreaks(cursor, text);
    setTextCursor(cursor);
    ensureCursorVisible();
}

void CommandTextEdit::keyPressEvent(QKeyEvent* event) {
    if (!isReturn(event)) {
        QPlainTextEdit::keyPressEvent(event);
        return;
    }
    if (isReadOnly()) {
        // The dialog's default button takes it.
        event->ignore();
        return;
    }
    // While a record is being typed, Enter never starts anything: it types
    // a line break, whichever modifier is held.
    insertCommandText(kCrLf);
    event->accept();
}

void CommandTextEdit::insertFromMimeData(const QMimeData* source) {
    if (isReadOnly() || !source->hasText())
        return;
    insertCommandText(source->text());
}

QMimeData* CommandTextEdit::createMimeDataFromSelection() const {
    const QTextCursor cursor = textCursor();
    auto* data = new QMimeData;
    data->setText(commandTextBetween(cursor.selectionStart(), cursor.selectionEnd()));
    return data;
}

}  // namespace ui
