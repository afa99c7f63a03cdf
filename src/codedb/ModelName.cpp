/*
 * Applies the naming rule for stored models: storedModel trims white space at both ends, and
 * invisibleCharacterProblem walks the name by code point, so a character outside the BMP counts
 * once in the reported place.
 */
#include "ModelName.h"

#include <QList>


namespace codedb {

QString storedModel(const QString& typed) { return typed.trimmed(); }

std::optional<QString> invisibleCharacterProblem(const QString& model) {
    const QList<uint> characters = model.toUcs4();
    for (qsizetype i = 0; i < characters.size(); ++i) {
        const char32_t c = characters[i];
        const qsizetype place = i + 1;
        if (QChar::category(c) == QChar::Other_Format)
            return QStringLiteral("投影机型号的第 %1 个字符 U+%2 是看不见的格式或方向控制字符，"
                                  "会让两个不同的型号看起来一样，不能使用：请删去它")
                .arg(place)
                .arg(QString::number(uint(c), 16).toUpper().rightJustified(4, QLatin1Char('0')));
    }
    return std::nullopt;
}

}  // namespace codedb
