#pragma once
// A dialog built from its template: font, fixed size, caption and controls.
#include <QDialog>

#include "ui/templates/ControlTable.h"

namespace ui {

class TemplateDialog : public QDialog {
    Q_OBJECT
public:
    TemplateDialog(const ui::DialogTemplate& dialog, Qt::WindowFlags flags, QWidget* parent = nullptr);

    // The control with this object name (ControlNames.h), or null.
    QWidget* control(const char* name) const;
    template <typename T>
    T* control(const char* name) const {
        return qobject_cast<T*>(control(name));
    }
    ui::BaseUnits baseUnits() const { return m_baseUnits; }
    const std::vector<QWidget*>& controlsInOrder() const { return m_controls.inOrder; }

    // Pop-up with caption, system menu and close box, modal frame.
    static Qt::WindowFlags popupFlags();

private:
    ui::BaseUnits m_baseUnits;
    ui::BuiltControls m_controls;
};

}  // namespace ui
