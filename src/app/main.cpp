/*
 * Creates the Qt application, applies the shared setup and runs the main window; the exit status
 * is 0 whatever run returns.
 */
#include <QApplication>

#include "app/CodeWriterApp.h"
#include "ui/templates/ApplicationSetup.h"

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    ui::setUpApplication();
    CodeWriterApp app;
    // Used only by the start-up benchmark.
    app.setExitAfterFirstPaint(QApplication::arguments().contains(QStringLiteral("--exit-after-first-paint")));
    app.run();
    return 0;
}
