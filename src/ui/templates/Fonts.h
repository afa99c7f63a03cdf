#pragma once
// Fonts named by the dialog templates. "宋体" and "System" are Windows fonts;
// where they are missing, an installed CJK font takes their place so that
// Chinese renders with one consistent face.
#include <QFont>
#include <QString>
#include <QStringList>

namespace ui {

// Installed families that cover Chinese, best first.
QStringList installedCjkFamilies();
// Whether a face (or its Latin alias, "SimSun" for "宋体") is installed.
bool isFaceInstalled(const QString& face);

// Point sizes are taken at 96 dpi, as the templates were designed.
int pixelsForPoints(int points);
QFont templateFont(const QString& face, int points);

// A font whose cell (ascent + descent) is at most `cellHeight` pixels, as a
// positive height asks for on Windows.
QFont fontForCellHeight(QFont font, int cellHeight);

// The title's large bold font: cell height 30, bold, face "宋体".
QFont titleFont();

// The application's default font, which message boxes use.
void installApplicationFont();

}  // namespace ui
