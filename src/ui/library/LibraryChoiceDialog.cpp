/*
 * Builds the library choice dialog: three radio buttons for the working-folder data.mdb, another
 * file, or a server URL. The file field and browse button are enabled only for the other-file
 * choice, and the URL field only for the server choice. The constructor checks the radio that
 * matches the current location and fills its field, and every radio toggle reruns enableFields. OK
 * goes through the accept override, which gives the checked kind and both texts to
 * checkLibraryChoice. A refusal is shown and the dialog stays open; an accepted choice is stored
 * for chosen() before the dialog closes.
 */
#include "ui/library/LibraryChoiceDialog.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include "codedb/CodeLibrary.h"
#include "codedb/LibraryLocation.h"
#include "ui/templates/Messages.h"

namespace ui {

LibraryChoiceDialog::LibraryChoiceDialog(const QString& currentLocation, QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("libraryChoiceDialog"));
    setWindowTitle(QStringLiteral("选择代码库"));
    // Sets the object name and returns the same widget, so a call can go straight on with
    // setProperty, as the OK and Cancel buttons do below.
    const auto named = [](QWidget* widget, const char* name) {
        widget->setObjectName(QString::fromLatin1(name));
        return widget;
    };
    m_workingFolderRadio = new QRadioButton(QStringLiteral("当前文件夹中的 data.mdb"), this);
    m_otherFileRadio = new QRadioButton(QStringLiteral("其他 .mdb 文件："), this);
    m_serverRadio = new QRadioButton(QStringLiteral("代码库服务器（PostgreSQL）："), this);
    m_fileEdit = new QLineEdit(this);
    m_browseButton = new QPushButton(QStringLiteral("浏览…"), this);
    m_serverUrlEdit = new QLineEdit(this);
    m_serverUrlEdit->setPlaceholderText(QStringLiteral("postgresql://用户@主机:5432/数据库"));
    named(m_workingFolderRadio, "workingFolderRadio");
    named(m_otherFileRadio, "otherFileRadio");
    named(m_serverRadio, "serverRadio");
    named(m_fileEdit, "libraryFileEdit");
    named(m_browseButton, "browseButton");
    named(m_serverUrlEdit, "serverUrlEdit");
    auto* note = new QLabel(QStringLiteral("服务器密码不会保存；需要时程序会询问。"), this);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    // The buttons come back from named() as QWidget pointers, which is why their texts are set
    // through setProperty rather than setText.
    named(buttons->button(QDialogButtonBox::Ok), "okButton")->setProperty("text", QStringLiteral("确定"));
    named(buttons->button(QDialogButtonBox::Cancel), "cancelButton")->setProperty("text", QStringLiteral("取消"));
    // Connected to this class's accept override rather than QDialog::accept, so OK checks the
    // choice before anything closes.
    connect(buttons, &QDialogButtonBox::accepted, this, &LibraryChoiceDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QGridLayout(this);
    layout->addWidget(m_workingFolderRadio, 0, 0, 1, 3);
    layout->addWidget(m_otherFileRadio, 1, 0);
    layout->addWidget(m_fileEdit, 1, 1);
    layout->addWidget(m_browseButton, 1, 2);
    layout->addWidget(m_serverRadio, 2, 0);
    layout->addWidget(m_serverUrlEdit, 2, 1, 1, 2);
    layout->addWidget(note, 3, 0, 1, 3);
    layout->addWidget(buttons, 4, 0, 1, 3);
    layout->setColumnMinimumWidth(1, 320);

    // A server URL fills the URL field as locationForDisplay renders it. A file that equals the
    // default data.mdb, with both made absolute against the working folder, checks the
    // working-folder radio. Any other file goes into the file field with native separators.
    if (codedb::isServerLocation(currentLocation)) {
        m_serverRadio->setChecked(true);
        m_serverUrlEdit->setText(codedb::locationForDisplay(currentLocation));
    } else if (QFileInfo(currentLocation).absoluteFilePath() ==
               QFileInfo(codedb::CodeLibrary::defaultPath()).absoluteFilePath()) {
        m_workingFolderRadio->setChecked(true);
    } else {
        m_otherFileRadio->setChecked(true);
        m_fileEdit->setText(QDir::toNativeSeparators(currentLocation));
    }
    for (QRadioButton* radio : {m_workingFolderRadio, m_otherFileRadio, m_serverRadio})
        connect(radio, &QRadioButton::toggled, this, &LibraryChoiceDialog::enableFields);
    connect(m_browseButton, &QPushButton::clicked, this, &LibraryChoiceDialog::browseForFile);
    // Needed because the radios were checked before their toggled connections existed, so no
    // toggle has set the enabled state yet.
    enableFields();
}

// The working-folder file is the answer whenever neither of the other two radios is checked.
ui::LibraryKind LibraryChoiceDialog::kind() const {
    if (m_serverRadio->isChecked())
        return ui::LibraryKind::Server;
    if (m_otherFileRadio->isChecked())
        return ui::LibraryKind::OtherFile;
    return ui::LibraryKind::WorkingFolderFile;
}

// Runs on every toggle and reads the current kind each time. The fields of the kinds not chosen
// are disabled but keep their text.
void LibraryChoiceDialog::enableFields() {
    const ui::LibraryKind chosen = kind();
    m_fileEdit->setEnabled(chosen == ui::LibraryKind::OtherFile);
    m_browseButton->setEnabled(chosen == ui::LibraryKind::OtherFile);
    m_serverUrlEdit->setEnabled(chosen == ui::LibraryKind::Server);
}

void LibraryChoiceDialog::browseForFile() {
    // Opens on whatever the file field holds; a cancelled file dialog returns an empty path and
    // leaves the field untouched.
    const QString path = QFileDialog::getOpenFileName(this, QStringLiteral("选择代码库文件"), m_fileEdit->text(),
                                                      QStringLiteral("代码库 (*.mdb);;所有文件 (*)"));
    if (!path.isEmpty())
        m_fileEdit->setText(QDir::toNativeSeparators(path));
}

void LibraryChoiceDialog::accept() {
    // Both texts are passed whatever the kind; checkLibraryChoice decides from the kind which of
    // them counts.
    const ui::CheckedChoice checked = ui::checkLibraryChoice(kind(), m_fileEdit->text(), m_serverUrlEdit->text());
    if (!checked.accepted()) {
        ui::showMessage(this, checked.refusal);
        return;
    }
    // Stored before QDialog::accept closes the dialog, so the caller can read chosen() once exec
    // returns.
    m_chosen = checked;
    QDialog::accept();
}

}  // namespace ui
