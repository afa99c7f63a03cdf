#include "ReceiveFind.h"

#include <QStringList>

namespace checkterm {

QRegularExpression findPattern(const QString& query) {
    QStringList pieces;
    for (QChar c : query)
        if (!c.isSpace())
            pieces << QRegularExpression::escape(QString(c));
    if (pieces.isEmpty())
        return QRegularExpression(QStringLiteral("("));
    return QRegularExpression(pieces.join(QStringLiteral("[ ]*")), QRegularExpression::CaseInsensitiveOption);
}

}  // namespace checkterm
