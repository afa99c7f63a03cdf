/*
 * Builds a fixed-size dialog from a DialogTemplate and finds its controls by object name. The
 * template's font is set first because the base units that scale the size and every control are
 * measured from it.
 */
#include "ui/templates/TemplateDialog.h"

#include "ui/templates/Fonts.h"
#include "ui/templates/Images.h"

namespace ui {

TemplateDialog::TemplateDialog(const ui::DialogTemplate& dialog, Qt::WindowFlags flags, QWidget* parent)
    : QDialog(parent, flags) {
    setFont(ui::templateFont(dialog.fontFace, dialog.fontPoints));
    m_baseUnits = ui::baseUnitsOf(font());
    setWindowTitle(dialog.caption);
    setWindowIcon(ui::appIcon());
    setFixedSize(ui::toPixels(dialog.size, m_baseUnits));
    m_controls = ui::buildControls(this, dialog, m_baseUnits);
}

QWidget* TemplateDialog::control(const char* name) const {
    const auto found = m_controls.byName.find(QString::fromLatin1(name));
    // A name with no control gives null, so the typed overload's qobject_cast also yields null.
    return found == m_controls.byName.end() ? nullptr : found->second;
}

Qt::WindowFlags TemplateDialog::popupFlags() {
    return Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
           Qt::WindowCloseButtonHint;
}

}  // namespace ui
