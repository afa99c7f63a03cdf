/*
 * Builds a QDialog from a DialogTemplate. The font is set first because the base units, and
 * through them the fixed size and every control's geometry, are measured from it. The built
 * controls are kept for lookup by id.
 */
#include "TemplateDialog.h"

#include "Fonts.h"
#include "Images.h"

TemplateDialog::TemplateDialog(const ui::DialogTemplate& dialog, Qt::WindowFlags flags, QWidget* parent)
    : QDialog(parent, flags) {
    setObjectName(QStringLiteral("dialog%1").arg(dialog.id));
    setFont(ui::templateFont(dialog.fontFace, dialog.fontPoints));
    base_ = ui::baseUnitsOf(font());
    setWindowTitle(dialog.caption);
    setWindowIcon(ui::appIcon());
    setFixedSize(ui::toPixels(dialog.size, base_));
    controls_ = ui::buildControls(this, dialog, base_);
}

QWidget* TemplateDialog::control(int id) const {
    const auto found = controls_.byId.find(id);
    // An unknown id gives nullptr, which controlAs passes on.
    return found == controls_.byId.end() ? nullptr : found->second;
}

Qt::WindowFlags TemplateDialog::popupFlags() {
    return Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
           Qt::WindowCloseButtonHint;
}
