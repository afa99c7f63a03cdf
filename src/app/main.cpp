#include <QApplication>

#include "CodeWriterApp.h"
#include "ui/ApplicationSetup.h"

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    ui::setUpApplication();
    CodeWriterApp app;
    // Used only by the start-up benchmark.
    app.setExitAfterFirstPaint(QApplication::arguments().contains(QStringLiteral("--exit-after-first-paint")));
    app.run();
    return 0;
}
