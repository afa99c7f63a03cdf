#pragma once
// Finding in the receive area. Bytes show as pieces with a blank after each
// ("4F 4B ", "O K "), so a query matches with any blanks or none between its
// characters: "4f4b" and "4F 4B" find the hex bytes, "OK" finds the
// characters and the recognition lines alike. Letter case does not matter.
#include <QRegularExpression>
#include <QString>

class QPlainTextEdit;

namespace checkterm {

// The pattern for `query`; an invalid (empty) pattern for a blank query.
QRegularExpression findPattern(const QString& query);

// Marks every match in `area` (up to kMaxHighlights); none for a blank query.
void highlightMatches(QPlainTextEdit& area, const QString& query);
inline constexpr int kMaxHighlights = 2000;  // more would slow the window for nothing

// Selects the match after (or before) the cursor, round the ends.
void selectNextMatch(QPlainTextEdit& area, const QString& query, bool backward);

}  // namespace checkterm
