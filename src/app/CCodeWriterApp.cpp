#include "CCodeWriterApp.h"

#include <QFileInfo>

#include "codedb/CodeLibrary.h"
#include "codedb/jet/Database.h"
#include "ui/CCodeWriterDlg.h"
#include "ui/Messages.h"

// Only that the file opens as a database is checked here: a library without
// table DATA still starts, and the dialog says what is wrong with it.
bool CCodeWriterApp::OpenConnection() {
    m_pConnection.clear();
    const QString path = QFileInfo(codedb::CodeLibrary::defaultPath()).absoluteFilePath();
    try {
        jet::Database::open(path.toStdString());
    } catch (const std::exception&) {
        return false;
    }
    m_pConnection = path;
    return true;
}

bool CCodeWriterApp::InitInstance() {
    if (!OpenConnection()) {
        ui::showMessage(nullptr, QStringLiteral("data.mdb是否在当前路径下!"));
        return false;
    }
    CCodeWriterDlg dlg(m_pConnection);
    m_pMainWnd = &dlg;
    dlg.exec();
    m_pMainWnd = nullptr;
    return false;
}
