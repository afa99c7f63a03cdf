#pragma once
// The dialog templates and the string table of the program.
#include "ui/templates/ControlTable.h"

namespace ui {

const DialogTemplate& mainDialogTemplate();
const DialogTemplate& aboutDialogTemplate();
const DialogTemplate& queryDialogTemplate();
const DialogTemplate& statusDialogTemplate();
const DialogTemplate& helpDialogTemplate();
const DialogTemplate& codeCheckDialogTemplate();

// The window menu's entry that opens the about box.
QString aboutMenuText();

// Where the port lamp is drawn, in pixels of the layout the main window was
// drawn for, and the base units of that layout ("宋体" 9 points at 96 dpi).
inline constexpr int kLampX = 80;
inline constexpr int kLampY = 115;
inline constexpr BaseUnits kDesignBaseUnits{6, 12};

// The code check terminal's lamp, in pixels of the layout that dialog was
// drawn for, and that layout's base units.
inline constexpr int kCodeCheckLampX = 120;
inline constexpr int kCodeCheckLampY = 35;
inline constexpr BaseUnits kCodeCheckDesignBaseUnits{6, 13};

}  // namespace ui
