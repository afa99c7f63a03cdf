#pragma once
// The program's start: proves that data.mdb in the working directory opens,
// then runs the main window; the program ends with it.
#include <QString>

namespace ui {
class MainDialog;
}

class CodeWriterApp {
public:
    // Runs the main window until it closes. False when data.mdb did not
    // open: the user has been told, and no window opened.
    bool run();

    // Closes the window once its first paint has returned, after printing
    // how long the process took to get there (for the start-up benchmark).
    void setExitAfterFirstPaint(bool exit) { m_exitAfterFirstPaint = exit; }

    // The opened library: an absolute path or a server URL (without any
    // password); empty before a successful start.
    const QString& libraryPath() const { return m_libraryPath; }
    // The main window while it runs.
    ui::MainDialog* mainDialog() const { return m_mainDialog; }

private:
    bool openLibrary();

    QString m_libraryPath;
    ui::MainDialog* m_mainDialog = nullptr;
    bool m_exitAfterFirstPaint = false;
};
