#pragma once
// The dialog templates and the string table of the program.
#include "ControlTable.h"

namespace ui {

const DialogTemplate& mainDialogTemplate();    // 102
const DialogTemplate& aboutDialogTemplate();   // 100
const DialogTemplate& queryDialogTemplate();   // 130
const DialogTemplate& statusDialogTemplate();  // 131
const DialogTemplate& helpDialogTemplate();    // 132

// String resources; empty for an unknown id.
QString loadString(int id);

// Where the port lamp is drawn, in pixels of the original layout, and the
// base units that layout was made with ("宋体" 9 points at 96 dpi).
inline constexpr int kLampX = 80;
inline constexpr int kLampY = 115;
inline constexpr BaseUnits kDesignBaseUnits{6, 12};

}  // namespace ui
