#pragma once
// What every window of the program relies on, set once the application
// object exists: the default font, Qt's own texts in Chinese and the icon.

namespace ui {

// Qt's Chinese translations, a file in Qt's translations folder (Debian's
// qt6-translations-l10n).
inline constexpr char kQtChineseCatalog[] = "qtbase_zh_CN";

// Loads Qt's Chinese texts (message box buttons, file dialogs, edit menus)
// whatever the session's locale, since the whole interface is Chinese.
// Loading twice installs them once. False when they are not installed: Qt's
// own texts then stay English.
bool installQtChineseTexts();

// The font, Qt's Chinese texts (a warning on stderr when they are missing)
// and the window icon.
void setUpApplication();

}  // namespace ui
