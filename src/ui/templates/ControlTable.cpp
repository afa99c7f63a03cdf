/*
 * Turns a DialogTemplate into child widgets of a host. makeControl picks the widget class for each
 * entry's kind, and placeOf converts its dialog-unit rectangle to pixels with adjustments for some
 * kinds. buildControls then applies names, geometry, radio groups, check marks and the read-only,
 * disabled and hidden flags, entry by entry in template order. Every widget is parented to the
 * host, which owns it; the returned vector and map only point at the widgets.
 */
#include "ui/templates/ControlTable.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>

#include "ui/main/CodeListView.h"
#include "ui/main/CommandTextEdit.h"
#include "ui/main/SelectorRules.h"
#include "ui/ports/PortSelector.h"
#include "ui/templates/Images.h"

namespace ui {

namespace {

// A multi-line field; without "want return" Enter belongs to the dialog
// (its default button), as in dialog templates.
class DialogTextEdit : public QPlainTextEdit {
public:
    DialogTextEdit(bool wantReturn, QWidget* parent) : QPlainTextEdit(parent), wantReturn_(wantReturn) {}

protected:
    void keyPressEvent(QKeyEvent* event) override {
        // Enter without Ctrl is ignored, so the event passes on to the parent dialog; Ctrl+Enter
        // and every other key go to the edit as usual.
        if (!wantReturn_ && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
            !(event->modifiers() & Qt::ControlModifier)) {
            event->ignore();
            return;
        }
        QPlainTextEdit::keyPressEvent(event);
    }

private:
    bool wantReturn_;
};

// A radio button that leaves its mark to its owner.
class ManualRadioButton : public QRadioButton {
public:
    using QRadioButton::QRadioButton;

protected:
    // Left empty, so a click still emits clicked but never toggles the mark; only the owner's
    // setChecked changes it.
    void nextCheckState() override {}
};

// Shared by both multi-line kinds: no wrapping, a one-pixel document margin, and Tab moves focus
// instead of inserting a tab. The vertical bar is always on with VScroll and always off without
// it; the horizontal bar is always off.
QPlainTextEdit* setUpMultiLine(QPlainTextEdit* edit, const TemplateControl& entry) {
    edit->setPlainText(entry.text);
    edit->setLineWrapMode(QPlainTextEdit::NoWrap);
    edit->document()->setDocumentMargin(1);
    edit->setVerticalScrollBarPolicy((entry.flags & VScroll) ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    edit->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    edit->setTabChangesFocus(true);
    return edit;
}

QWidget* makeControl(QWidget* host, const TemplateControl& entry) {
    switch (entry.kind) {
    case ControlKind::Static: {
        auto* label = new QLabel(entry.text, host);
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        label->setWordWrap(true);
        label->setTextFormat(Qt::PlainText);
        return label;
    }
    case ControlKind::GroupBox:
        return new QGroupBox(entry.text, host);
    case ControlKind::PushButton:
    case ControlKind::DefaultPushButton: {
        auto* button = new QPushButton(entry.text, host);
        button->setDefault(entry.kind == ControlKind::DefaultPushButton);
        return button;
    }
    case ControlKind::AutoRadio:
        return new QRadioButton(entry.text, host);
    case ControlKind::ManualRadio: {
        auto* radio = new ManualRadioButton(entry.text, host);
        // Auto-exclusivity is off so that sibling radios in the same parent do not clear this one;
        // any exclusion among them comes only from the QButtonGroup that buildControls creates for
        // a nonzero group.
        radio->setAutoExclusive(false);
        return radio;
    }
    case ControlKind::AutoCheckBox:
        return new QCheckBox(entry.text, host);
    case ControlKind::Edit: {
        auto* edit = new QLineEdit(host);
        edit->setText(entry.text);
        return edit;
    }
    case ControlKind::MultiLineEdit:
        return setUpMultiLine(new DialogTextEdit(entry.flags & WantReturn, host), entry);
    case ControlKind::CommandEdit:
        return setUpMultiLine(new CommandTextEdit(host), entry);
    case ControlKind::DropList:
    case ControlKind::PortSelector: {
        // The Sorted flag is recorded as the "sorted" dynamic property before any entry is added.
        // Index -1 then leaves the box with no current entry, even though it has items.
        auto* combo = entry.kind == ControlKind::PortSelector ? new PortSelector(host) : new QComboBox(host);
        combo->setProperty("sorted", bool(entry.flags & Sorted));
        for (const QString& item : entry.items) addSelectorEntry(combo, item);
        combo->setCurrentIndex(-1);
        return combo;
    }
    case ControlKind::ListView:
        return new CodeListView(host);
    case ControlKind::Icon: {
        auto* label = new QLabel(host);
        label->setPixmap(appIcon().pixmap(32, 32));
        return label;
    }
    case ControlKind::TabControl:
    // Both kinds become a plain placeholder that never takes focus; buildControls hides it.
    case ControlKind::SerialControl: {
        auto* place = new QWidget(host);
        place->setFocusPolicy(Qt::NoFocus);
        return place;
    }
    }
    return nullptr;
}

QRect placeOf(QWidget* widget, const TemplateControl& entry, BaseUnits base) {
    QRect rect = toPixels(entry.place, base);
    if (entry.kind == ControlKind::DropList || entry.kind == ControlKind::PortSelector) {
        // The template's height includes the dropped list; the closed box is as
        // high as its font needs.
        auto* combo = static_cast<QComboBox*>(widget);
        const int boxHeight = combo->sizeHint().height();
        const int itemHeight = qMax(1, combo->fontMetrics().height() + 2);
        // Example: a template height of 120 px, a closed box of 22 px and items of 14 px (font
        // height 12 + 2) give (120 - 22) / 14 = 7 visible items. The qMax keeps at least one even
        // when the template leaves no room below the box.
        combo->setMaxVisibleItems(qMax(1, (rect.height() - boxHeight) / itemHeight));
        rect.setHeight(boxHeight);
    } else if (entry.kind == ControlKind::Static) {
        // A one-line label keeps its text on one line: the fallback font's
        // Latin letters are wider than those the layout was made for.
        auto* label = static_cast<QLabel*>(widget);
        const QFontMetrics metrics = label->fontMetrics();
        // Anything under two text lines high counts as a one-line label. Its width can grow to the
        // text's advance plus one pixel, but never shrinks.
        if (rect.height() < 2 * metrics.height()) {
            label->setWordWrap(false);
            rect.setWidth(qMax(rect.width(), metrics.horizontalAdvance(entry.text) + 1));
        }
    } else if (entry.kind == ControlKind::Icon) {
        // The icon ignores the template's size and always takes the 32 by 32 pixmap's size.
        rect.setSize(QSize(32, 32));
    }
    return rect;
}

}  // namespace

BuiltControls buildControls(QWidget* host, const DialogTemplate& dialog, BaseUnits base) {
    BuiltControls built;
    std::map<int, QButtonGroup*> groups;
    for (const TemplateControl& entry : dialog.controls) {
        QWidget* widget = makeControl(host, entry);
        // Unnamed entries are still built and placed, but can be reached only through inOrder. A
        // later entry with the same name replaces the earlier one in byName.
        if (entry.name) {
            widget->setObjectName(QString::fromLatin1(entry.name));
            built.byName[widget->objectName()] = widget;
        }
        // Geometry is set after creation because placeOf measures with the widget's own font,
        // which it takes from the host.
        widget->setGeometry(placeOf(widget, entry, base));
        if (auto* radio = qobject_cast<QRadioButton*>(widget)) {
            if (entry.group != 0) {
                // Each nonzero template group number maps to one QButtonGroup, created with its
                // first radio; group 0 leaves the radio ungrouped.
                QButtonGroup*& group = groups[entry.group];
                if (!group) group = new QButtonGroup(host);
                group->addButton(radio);
            }
            // Inside an exclusive group, a later entry marked Checked unchecks an earlier one.
            radio->setChecked(entry.flags & Checked);
        }
        if (auto* box = qobject_cast<QCheckBox*>(widget))
            box->setChecked(entry.flags & Checked);
        // On widgets that are neither a line edit nor a plain text edit, ReadOnly has no effect,
        // because setEditReadOnly returns early for them.
        if (entry.flags & ReadOnly) setEditReadOnly(widget, true);
        if (entry.flags & Disabled) widget->setEnabled(false);
        // Hidden controls are never shown with the dialog. Nor is a tab
        // control: without tabs, its empty pane would only be a stray frame
        // across its neighbours.
        if (entry.flags & Hidden || entry.kind == ControlKind::SerialControl || entry.kind == ControlKind::TabControl)
            widget->setVisible(false);
        // Hidden and placeholder widgets are kept in inOrder too, so the order matches the
        // template entry for entry.
        built.inOrder.push_back(widget);
    }
    return built;
}

// Handles only QLineEdit and QPlainTextEdit and returns early for any other widget. The palette
// starts from the parent's, so a writable edit gets the parent's Base colour back, while a
// read-only one paints its Base in the Window colour.
void setEditReadOnly(QWidget* edit, bool readOnly) {
    if (auto* line = qobject_cast<QLineEdit*>(edit))
        line->setReadOnly(readOnly);
    else if (auto* text = qobject_cast<QPlainTextEdit*>(edit))
        text->setReadOnly(readOnly);
    else
        return;
    QPalette palette = edit->parentWidget() ? edit->parentWidget()->palette() : edit->palette();
    if (readOnly) palette.setColor(QPalette::Base, palette.color(QPalette::Window));
    edit->setPalette(palette);
}

}  // namespace ui
