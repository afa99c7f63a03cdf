#pragma once
// A dialog built from its template: font, fixed size, caption and controls.
#include <QDialog>

#include "ControlTable.h"

class TemplateDialog : public QDialog {
    Q_OBJECT
public:
    TemplateDialog(const ui::DialogTemplate& dialog, Qt::WindowFlags flags, QWidget* parent = nullptr);

    QWidget* control(int id) const;
    template <typename T>
    T* controlAs(int id) const {
        return qobject_cast<T*>(control(id));
    }
    ui::BaseUnits baseUnits() const { return base_; }
    const std::vector<QWidget*>& controlsInOrder() const { return controls_.inOrder; }

    // Pop-up with caption, system menu and close box, modal frame.
    static Qt::WindowFlags popupFlags();

private:
    ui::BaseUnits base_;
    ui::BuiltControls controls_;
};
