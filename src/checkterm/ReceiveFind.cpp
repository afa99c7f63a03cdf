/*
 * Turns a search query into a case-insensitive pattern that ignores blanks. The pattern is used
 * through QTextDocument::find in two ways: to mark up to kMaxHighlights matches as extra
 * selections, or to move the cursor to the next or previous match, wrapping round at the ends.
 */
#include "checkterm/ReceiveFind.h"

#include <QPlainTextEdit>
#include <QStringList>
#include <QTextDocument>

namespace checkterm {

QRegularExpression findPattern(const QString& query) {
    QStringList pieces;
    for (QChar c : query)
        if (!c.isSpace())
            pieces << QRegularExpression::escape(QString(c));
    if (pieces.isEmpty())
        return QRegularExpression(QStringLiteral("("));
    // Joining with [ ]* allows any run of spaces between characters, so "4f4b" becomes 4f[ ]*4b.
    return QRegularExpression(pieces.join(QStringLiteral("[ ]*")), QRegularExpression::CaseInsensitiveOption);
}

void highlightMatches(QPlainTextEdit& area, const QString& query) {
    QList<QTextEdit::ExtraSelection> found;
    const QRegularExpression pattern = findPattern(query);
    if (pattern.isValid()) {
        QTextCharFormat marked;
        marked.setBackground(QColor(255, 230, 80));
        QTextCursor at(area.document());
        while (found.size() < kMaxHighlights) {
            // Each search starts at the previous match's cursor, so matches do not overlap and the
            // loop always moves forward.
            at = area.document()->find(pattern, at);
            if (at.isNull())
                break;
            found.append({at, marked});
        }
    }
    // Also called with an empty list, so a blank query clears earlier highlights.
    area.setExtraSelections(found);
}

void selectNextMatch(QPlainTextEdit& area, const QString& query, bool backward) {
    const QRegularExpression pattern = findPattern(query);
    if (!pattern.isValid())
        return;
    QTextDocument* doc = area.document();
    const QTextDocument::FindFlags flags = backward ? QTextDocument::FindBackward : QTextDocument::FindFlags();
    // The search starts from the current cursor. A selected match is passed over, because find
    // starts at the end of the selection, or at its start when searching backward.
    QTextCursor found = doc->find(pattern, area.textCursor(), flags);
    if (found.isNull()) {
        // Round the end, from the other side.
        QTextCursor edge(doc);
        if (backward)
            edge.movePosition(QTextCursor::End);
        found = doc->find(pattern, edge, flags);
    }
    if (!found.isNull())
        area.setTextCursor(found);
}

}  // namespace checkterm
