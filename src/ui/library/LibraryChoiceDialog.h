#pragma once
// "选择代码库…": data.mdb in the working folder, another .mdb file, or a
// library server. OK checks the choice and keeps it for chosen(); a refusal
// is said and the dialog stays open.
#include <QDialog>

#include "ui/library/LibraryChoice.h"

class QLineEdit;
class QPushButton;
class QRadioButton;

namespace ui {

class LibraryChoiceDialog : public QDialog {
    Q_OBJECT
public:
    // Opens on the library the window uses now.
    explicit LibraryChoiceDialog(const QString& currentLocation, QWidget* parent = nullptr);

    // The checked choice after OK.
    const ui::CheckedChoice& chosen() const { return m_chosen; }

public slots:
    void accept() override;

private:
    void browseForFile();
    void enableFields();
    ui::LibraryKind kind() const;

    QRadioButton* m_workingFolderRadio;
    QRadioButton* m_otherFileRadio;
    QRadioButton* m_serverRadio;
    QLineEdit* m_fileEdit;
    QPushButton* m_browseButton;
    QLineEdit* m_serverUrlEdit;
    ui::CheckedChoice m_chosen;
};

}  // namespace ui
