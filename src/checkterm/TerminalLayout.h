#pragma once
// How the terminal's controls follow a window made larger than its template:
// the documented controls keep their places from the top-left corner, the
// receive area takes the growth, the column beside it follows the right
// edge and the send line the bottom.
#include <QRect>
#include <QSize>

#include "ui/templates/ControlTable.h"

namespace checkterm {

enum class Anchor {
    TopLeft,           // stays where the template puts it
    Grow,              // grows right and down
    Right,             // moves with the right edge
    Bottom,            // moves with the bottom edge
    BottomGrowWidth,   // moves with the bottom edge, grows right
    BottomRight,       // moves with the bottom and the right edge
};

// Where a control placed at `place` goes when the window is `growth` larger
// than its template.
QRect anchoredPlace(const QRect& place, Anchor anchor, const QSize& growth);

// The receive area when the window is `growth` larger: it grows right and
// down; once taller than in the template it would run over the documented
// buttons under it, so its left edge then moves to `clearOfButtons`, where
// the send line starts.
QRect grownAreaPlace(const QRect& place, const QSize& growth, int clearOfButtons);

// The documented controls end at this x, in dialog units; what the template
// puts right of it is the added column.
inline constexpr int kDocumentedWidth = 319;

// The anchor of a control of the terminal's template.
Anchor anchorOf(const ui::TemplateControl& control);

}  // namespace checkterm
