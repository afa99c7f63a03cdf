#pragma once
// What the GUI tests share: one QApplication, a message recorder, code
// library files in temporary folders, and a hook into the next modal loop.
#include <QApplication>
#include <QColor>
#include <QDialog>
#include <QPushButton>
#include <QStyle>
#include <gtest/gtest.h>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <functional>
#include <memory>
#include <ostream>
#include <vector>

#include "codedb/CodeLibrary.h"
#include "codedb/jet/JetFormat.h"
#include "serial/PortDiscovery.h"
#include "support/QtPrinting.h"
#include "ui/templates/ApplicationSetup.h"
#include "ui/templates/Fonts.h"
#include "ui/templates/Messages.h"

inline void PrintTo(const QColor& c, std::ostream* os) { *os << c.name().toStdString(); }

namespace guitest {

inline void ensureApplication() {
    // The dialog searches for ports at start: never the machine's own (one
    // of them is the console), only the pseudo-terminals a test names.
    qputenv(serial::kSystemPortsVariable, "0");
    // Settings go to a scratch folder of this process, never the user's nor
    // another test program's; a library is chosen by each test, never by the
    // environment the tests were started in.
    static QTemporaryDir settingsHome;
    qputenv("XDG_CONFIG_HOME", settingsHome.path().toUtf8());
    qunsetenv("CODEWRITER_LIBRARY");
    static int argc = 1;
    static char name[] = "codewriter_gui_tests";
    static char* argv[] = {name, nullptr};
    if (!qApp) {
        new QApplication(argc, argv);
        // As the program starts: its font, Qt's texts in Chinese.
        ui::setUpApplication();
    }
}

// Records every message instead of showing it.
struct MessageRecorder {
    std::vector<ui::ShownMessage> shown;
    ui::ScopedMessageSink sink{[this](const ui::ShownMessage& m) { shown.push_back(m); }};
    QStringList texts() const {
        QStringList out;
        for (const auto& m : shown) out << m.text;
        return out;
    }
};

inline codedb::ProjectorRecord record(const QString& model, const QString& baud = QStringLiteral("9600"),
                                      const QString& parity = QStringLiteral("无"),
                                      const QString& vga = QStringLiteral("0A0B")) {
    codedb::ProjectorRecord r;
    r.model = model;
    r.baud = baud;
    r.parity = parity;
    r.vga = vga;
    r.video = QStringLiteral("1C2D");
    r.powerOn = QStringLiteral("BEEF") + model.toUtf8().toHex().toUpper();
    r.powerOff = QStringLiteral("00FF");
    return r;
}

// A data.mdb holding `records`, in `dir`.
inline QString makeLibrary(const QTemporaryDir& dir, const std::vector<codedb::ProjectorRecord>& records,
                           jet::Version version = jet::Version::Jet4) {
    const QString path = dir.filePath(QStringLiteral("data.mdb"));
    codedb::CodeLibrary::create(path, version, records);
    return path;
}

// Waits until the main window has read its library and filled its list.
template <typename MainWindow>
bool waitForCodeList(MainWindow& window) {
    return QTest::qWaitFor([&] { return !window.codeListLoading(); }, 20000);
}

// A button's caption stands clear of its edges: an average character's
// width between the caption and each side of the button's frame.
inline bool textHasRoom(const QPushButton* button) {
    const QFontMetrics metrics = button->fontMetrics();
    const int frame = button->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, button);
    return metrics.horizontalAdvance(button->text()) + 2 * (metrics.averageCharWidth() + frame) <= button->width();
}

// `shown` is `whole` with its middle, not its start or end, put as "…".
inline bool elidedInTheMiddle(const QString& shown, const QString& whole) {
    const qsizetype dots = shown.indexOf(QChar(0x2026));
    return dots > 0 && dots < shown.size() - 1 && whole.startsWith(shown.left(dots)) &&
           whole.endsWith(shown.mid(dots + 1)) && shown.size() < whole.size();
}

// Calls `body` once with the first modal window that comes up, from inside
// that window's modal loop; `body` must end it.
class ModalHook {
public:
    explicit ModalHook(std::function<void(QWidget*)> body) : body_(std::move(body)) {
        timer_.setInterval(5);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            if (QWidget* modal = QApplication::activeModalWidget()) {
                timer_.stop();
                ran_ = true;
                body_(modal);
                // A failed check must not leave the test waiting on a window.
                if (auto* dialog = qobject_cast<QDialog*>(modal); dialog && dialog->isVisible()) {
                    ADD_FAILURE() << "the modal window was left open";
                    dialog->done(QDialog::Rejected);
                }
            }
        });
        timer_.start();
    }
    bool ran() const { return ran_; }

private:
    std::function<void(QWidget*)> body_;
    QTimer timer_;
    bool ran_ = false;
};

}  // namespace guitest
