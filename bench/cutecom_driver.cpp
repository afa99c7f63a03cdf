// Preloaded into CuteCom by bench_terminal (built against CuteCom's Qt 5):
// once its window is up, turns its log on and opens the port of the session
// it was started with, as a user does with the log check box and "Open".
// CuteCom keeps neither in its settings.
#include <QAbstractButton>
#include <QApplication>
#include <QTimer>

#include <thread>

#include <unistd.h>

namespace {

constexpr int kLookAgainMs = 100;

QAbstractButton* button(const char* name) {
    for (QWidget* widget : QApplication::allWidgets())
        if (widget->objectName() == QLatin1String(name))
            return qobject_cast<QAbstractButton*>(widget);
    return nullptr;
}

void startLogAndOpen() {
    QAbstractButton* logging = button("m_check_logging");
    QAbstractButton* open = button("m_bt_open");
    if (!logging || !open) {
        QTimer::singleShot(kLookAgainMs, startLogAndOpen);
        return;
    }
    // The log file can change only while the port is closed.
    if (!logging->isChecked())
        logging->click();
    open->click();
}

// The application object does not exist yet when the library is loaded.
const bool started = [] {
    std::thread([] {
        while (!QCoreApplication::instance())
            ::usleep(10 * 1000);
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [] { QTimer::singleShot(kLookAgainMs, startLogAndOpen); },
            Qt::QueuedConnection);
    }).detach();
    return true;
}();

}  // namespace
