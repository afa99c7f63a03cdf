#include "app/CodeWriterApp.h"

#include <QFileInfo>

#include "checkterm/CodeCheckLauncher.h"
#include "codedb/CodeLibrary.h"
#include "ui/library/LibrarySettings.h"
#include "ui/main/MainDialog.h"
#include "ui/templates/FirstPaint.h"
#include "ui/templates/Messages.h"

// Only that the file opens as a database is checked here: a library without
// table DATA still starts, and the window says what is wrong with it. A
// chosen library (the environment or the user's choice) is not checked: the
// window opens and says what is wrong, so that another can be chosen there.
bool CodeWriterApp::openLibrary() {
    m_libraryPath.clear();
    const QString path = QFileInfo(codedb::CodeLibrary::defaultPath()).absoluteFilePath();
    const QString chosen = ui::startLibraryLocation();
    if (chosen != path) {
        m_libraryPath = chosen;
        return true;
    }
    try {
        codedb::CodeLibrary::checkFileOpens(path);
    } catch (const codedb::CodeLibraryError&) {
        return false;
    }
    m_libraryPath = path;
    return true;
}

bool CodeWriterApp::run() {
    if (!openLibrary()) {
        ui::showMessage(nullptr, QStringLiteral("data.mdb是否在当前路径下!"));
        return false;
    }
    ui::MainDialog dialog(m_libraryPath);
    checkterm::connectCodeCheck(dialog);
    if (m_exitAfterFirstPaint)
        ui::endAfterFirstPaint(&dialog);
    m_mainDialog = &dialog;
    dialog.exec();
    m_mainDialog = nullptr;
    return true;
}
