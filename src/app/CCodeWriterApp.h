#pragma once
// The application object: proves at start that data.mdb in the working
// directory opens, then runs the main dialog; the program ends with it.
#include <QString>

class CCodeWriterDlg;

class CCodeWriterApp {
public:
    // Runs the whole program; always false, as it never keeps a loop of its own.
    bool InitInstance();

    // The opened library, as an absolute path; empty before a successful start.
    const QString& connection() const { return m_pConnection; }
    CCodeWriterDlg* mainWindow() const { return m_pMainWnd; }

private:
    bool OpenConnection();

    QString m_pConnection;
    CCodeWriterDlg* m_pMainWnd = nullptr;
};
