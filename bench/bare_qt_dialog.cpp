// The start-up benchmark's peer: a bare Qt Widgets program that sets up the
// same fonts as CodeWriter and shows one empty dialog the same way, then
// quits once its first paint has returned.
#include <QApplication>
#include <QDialog>

#include "ui/templates/DialogUnits.h"
#include "ui/templates/FirstPaint.h"
#include "ui/templates/Fonts.h"
#include "ui/templates/Images.h"

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    ui::installApplicationFont();
    QApplication::setWindowIcon(ui::appIcon());
    QDialog dialog;
    dialog.setFont(ui::templateFont(QStringLiteral("宋体"), 9));
    // As large as the main window, so both paint the same area.
    dialog.setFixedSize(ui::toPixels(QSize(510, 459), ui::baseUnitsOf(dialog.font())));
    ui::endAfterFirstPaint(&dialog);
    dialog.exec();
    return 0;
}
