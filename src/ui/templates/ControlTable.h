#pragma once
// Dialog templates as data: every control with its object name, its id in
// the layout it was drawn in, kind, caption, place in dialog units and
// initial state, built into widgets in template order (which is also the tab
// order). Code reaches a control by its object name (ControlNames.h).
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>
#include <map>
#include <vector>

#include "ui/templates/DialogUnits.h"

class QWidget;

namespace ui {

enum class ControlKind {
    Static,
    GroupBox,
    PushButton,
    DefaultPushButton,
    AutoRadio,    // checks itself when clicked, exclusive within its group
    ManualRadio,  // its owner sets the mark; a click changes nothing by itself
    AutoCheckBox, // flips its mark when clicked
    Edit,
    MultiLineEdit,
    CommandEdit,  // a multi-line field that keeps each line break's own characters
    DropList,     // a drop-down list without an edit part
    PortSelector, // a drop-down list of ports, whose entries may not fit (PortSelector.h)
    ListView,
    TabControl,   // without tabs, so nothing to show: its place only
    Icon,         // the application icon, at its own size
    SerialControl,  // the serial control's place; invisible at run time
};

enum ControlFlag : unsigned {
    ReadOnly = 1u << 0,
    Disabled = 1u << 1,
    Hidden = 1u << 2,
    Checked = 1u << 3,
    Sorted = 1u << 4,     // a selector that keeps its entries sorted
    VScroll = 1u << 5,    // a vertical scroll bar, always shown
    AutoVScroll = 1u << 6,
    AutoHScroll = 1u << 7,
    WantReturn = 1u << 8,
};

struct TemplateControl {
    const char* name = nullptr;  // null: a passive label or frame nobody reaches
    int id = 0;                  // 0: the control has no id
    ControlKind kind = ControlKind::Static;
    QString text;
    QRect place;  // dialog units
    unsigned flags = 0;
    QStringList items = {};  // a selector's initial entries
    int group = 0;           // radio buttons of one group exclude each other
};

struct DialogTemplate {
    int id = 0;
    QString caption;
    QSize size;  // dialog units
    QString fontFace;
    int fontPoints = 9;
    std::vector<TemplateControl> controls;
};

// Creates the controls on `host` (whose font must already be the template's).
// Returns the widgets in template order; names map to their widgets.
struct BuiltControls {
    std::vector<QWidget*> inOrder;
    std::map<QString, QWidget*> byName;
};
BuiltControls buildControls(QWidget* host, const DialogTemplate& dialog, BaseUnits base);

// Switches an edit field between read-only and writable, with the greyed
// background read-only fields have.
void setEditReadOnly(QWidget* edit, bool readOnly);

}  // namespace ui
