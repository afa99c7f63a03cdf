#pragma once
// What a controller holds, as read back, and the library's models that hold
// the same; a button picks one of them in the code list.
#include <QDialog>
#include <QStringList>

#include "writer/ControllerDump.h"

class QComboBox;
class QPlainTextEdit;
class QPushButton;

namespace ui {

class ReadBackDialog : public QDialog {
    Q_OBJECT
public:
    // The selector starts on `shownModel` (the model the window shows) when
    // it is among the matching ones, on the first of them otherwise.
    ReadBackDialog(const writer::ControllerContents& held, const QStringList& matchingModels,
                   const QString& shownModel = {}, QWidget* parent = nullptr);

signals:
    // The user asked for this model to be selected in the code list.
    void selectModelRequested(const QString& model);

private:
    QComboBox* m_modelSelector;
};

}  // namespace ui
