/*
 * Maps each control of the terminal's template to an anchor, then moves or stretches its rectangle
 * by how much the window outgrew the template. anchorOf decides by control name first and by
 * position second. anchoredPlace applies the anchor. grownAreaPlace adds the receive area's rule
 * of stepping aside from the buttons under it.
 */
#include "checkterm/TerminalLayout.h"

#include <QByteArray>

#include <algorithm>

#include "ui/templates/ControlNames.h"

namespace checkterm {

QRect anchoredPlace(const QRect& place, Anchor anchor, const QSize& growth) {
    const int dx = growth.width();
    const int dy = growth.height();
    switch (anchor) {
    case Anchor::TopLeft:
        return place;
    case Anchor::Grow:
        // Growth 100x40 turns a 200x100 rectangle at (10,10) into a 300x140 one at the same
        // corner.
        return place.adjusted(0, 0, dx, dy);
    case Anchor::Right:
        return place.translated(dx, 0);
    case Anchor::Bottom:
        return place.translated(0, dy);
    case Anchor::BottomGrowWidth:
        return place.translated(0, dy).adjusted(0, 0, dx, 0);
    case Anchor::BottomRight:
        return place.translated(dx, dy);
    }
    return place;
}

QRect grownAreaPlace(const QRect& place, const QSize& growth, int clearOfButtons) {
    QRect grown = anchoredPlace(place, Anchor::Grow, growth);
    // Applies only when the window is taller. With growth (50,30), left edge 5 and clearOfButtons
    // 60, the left edge moves to 60 and the right edge stays, so the area narrows. With growth
    // (50,0), the left edge stays.
    if (growth.height() > 0)
        grown.setLeft(std::max(grown.left(), clearOfButtons));
    return grown;
}

Anchor anchorOf(const ui::TemplateControl& control) {
    namespace n = ui::codeCheckDialog;
    // A control without a name matches no name and falls through to the position test.
    const auto is = [&](const char* name) { return control.name && qstrcmp(control.name, name) == 0; };
    if (is(n::receiveText))
        return Anchor::Grow;
    if (is(n::sendEdit))
        return Anchor::BottomGrowWidth;
    if (is(n::sendButton))
        return Anchor::BottomRight;
    if (is(n::sendModeSelector) || is(n::lineEndingSelector))
        return Anchor::Bottom;
    // Names are tested before position, so a named control right of the documented width still
    // gets its own anchor.
    if (control.place.x() >= kDocumentedWidth)
        return Anchor::Right;
    return Anchor::TopLeft;
}

}  // namespace checkterm
