#include <QApplication>

#include "CCodeWriterApp.h"
#include "ui/Fonts.h"
#include "ui/Images.h"

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    ui::installApplicationFont();
    QApplication::setWindowIcon(ui::appIcon());
    CCodeWriterApp app;
    app.InitInstance();
    return 0;
}
