/*
 * Chooses font families for the templates' named faces. The list holds the face and its aliases
 * when installed, followed by any installed CJK families, with the bare face as a last resort so
 * the list is never empty. Sizes are pixel sizes converted from points at 96 dpi.
 */
#include "ui/templates/Fonts.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFontMetrics>

namespace ui {

namespace {

QStringList aliasesOf(const QString& face) {
    // Only "宋体" has aliases; any other face stands for itself alone.
    if (face == QStringLiteral("宋体")) return {face, QStringLiteral("SimSun"), QStringLiteral("NSimSun")};
    return {face};
}

}  // namespace

QStringList installedCjkFamilies() {
    static const QStringList preferred = {
        QStringLiteral("Noto Sans CJK SC"),    QStringLiteral("Noto Serif CJK SC"),
        QStringLiteral("WenQuanYi Micro Hei"), QStringLiteral("WenQuanYi Zen Hei"),
        QStringLiteral("Source Han Sans SC"),  QStringLiteral("AR PL UMing CN"),
        QStringLiteral("AR PL UKai CN"),       QStringLiteral("Droid Sans Fallback"),
    };
    const QStringList installed = QFontDatabase::families();
    QStringList out;
    for (const QString& family : preferred)
        if (installed.contains(family, Qt::CaseInsensitive)) out << family;
    // All installed families are scanned for Simplified Chinese support, in database order, only
    // when none of the preferred families is installed.
    if (out.isEmpty())
        for (const QString& family : installed)
            if (QFontDatabase::writingSystems(family).contains(QFontDatabase::SimplifiedChinese)) out << family;
    return out;
}

bool isFaceInstalled(const QString& face) {
    const QStringList installed = QFontDatabase::families();
    for (const QString& name : aliasesOf(face))
        if (installed.contains(name, Qt::CaseInsensitive)) return true;
    return false;
}

// Adding 36, half of 72, rounds the result. Example: 9 points give (864 + 36) / 72 = 12 pixels.
int pixelsForPoints(int points) { return (points * 96 + 36) / 72; }

QFont templateFont(const QString& face, int points) {
    QFont font;
    QStringList families;
    if (isFaceInstalled(face)) families = aliasesOf(face);
    families << installedCjkFamilies();
    if (families.isEmpty()) families << face;
    font.setFamilies(families);
    font.setPixelSize(pixelsForPoints(points));
    return font;
}

QFont fontForCellHeight(QFont font, int cellHeight) {
    int size = cellHeight;
    font.setPixelSize(size);
    while (size > 1 && QFontMetrics(font).height() > cellHeight) font.setPixelSize(--size);
    return font;
}

QFont titleFont() {
    QFont font = templateFont(QStringLiteral("宋体"), 9);
    font.setWeight(QFont::Bold);
    font.setStyleHint(QFont::TypeWriter);
    return fontForCellHeight(font, 30);
}

void installApplicationFont() { QApplication::setFont(templateFont(QStringLiteral("宋体"), 9)); }

}  // namespace ui
