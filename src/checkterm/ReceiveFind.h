#pragma once
// Finding in the receive area. Bytes show as pieces with a blank after each
// ("4F 4B ", "O K "), so a query matches with any blanks or none between its
// characters: "4f4b" and "4F 4B" find the hex bytes, "OK" finds the
// characters and the recognition lines alike. Letter case does not matter.
#include <QRegularExpression>
#include <QString>

namespace checkterm {

// The pattern for `query`; an invalid (empty) pattern for a blank query.
QRegularExpression findPattern(const QString& query);

}  // namespace checkterm
