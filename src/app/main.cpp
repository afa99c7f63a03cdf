#include <QApplication>

#include "CodeWriterApp.h"
#include "ui/Fonts.h"
#include "ui/Images.h"

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    ui::installApplicationFont();
    QApplication::setWindowIcon(ui::appIcon());
    CodeWriterApp app;
    // Used only by the start-up benchmark.
    app.setExitAfterFirstPaint(QApplication::arguments().contains(QStringLiteral("--exit-after-first-paint")));
    app.run();
    return 0;
}
