// The main window's paint rhythm while a save waits 3 s for a library that
// another process holds, against the same window with nothing held, in one
// run. A timer asks for a repaint every 5 ms; the figures are the longest
// gaps between the paints that followed. Offscreen; a 1,000-record library.
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <cstdio>
#include <vector>

#include "SampleRecords.h"
#include "codedb/CodeLibrary.h"
#include "codedb/jet/JetFormat.h"
#include "serial/PortDiscovery.h"
#include "ui/library/LibraryEditor.h"
#include "ui/main/CodeListModel.h"
#include "ui/main/CommandTextEdit.h"
#include "ui/main/MainDialog.h"
#include "ui/templates/ControlNames.h"
#include "ui/templates/Fonts.h"
#include "ui/templates/Messages.h"

namespace names = ui::mainDialog;

namespace {

// A repaint is asked this often, so with a free UI thread the gaps between paints stay near 5 ms;
// a longer largest gap shows how long the thread was held.
constexpr int kRepaintEveryMs = 5;
// Also sets how long the holder keeps the lock: 3000 / 1000 + 2 = 5 s, which outlasts the dialog's
// 3 s wait.
constexpr int kLockWaitMs = 3000;

// Paint times of one widget.
class PaintClock : public QObject {
public:
    // Only events sent to the watched widget itself pass this filter, so paints of its child
    // widgets are not counted.
    explicit PaintClock(QWidget* watched) { watched->installEventFilter(this); }
    // Must precede each measurement, since maxGapMs reads every recorded time.
    void restart() {
        m_paintsAt.clear();
        m_clock.start();
    }
    // Largest difference between neighbouring paint times; 0 with fewer than two paints. Paints at
    // 0, 5.1 and 12.0 ms give 6.9.
    double maxGapMs() const {
        double gap = 0;
        for (size_t i = 1; i < m_paintsAt.size(); ++i) gap = std::max(gap, m_paintsAt[i] - m_paintsAt[i - 1]);
        return gap;
    }
    size_t paints() const { return m_paintsAt.size(); }

protected:
    // Returns the base result, so the paint still reaches the widget.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) m_paintsAt.push_back(m_clock.nsecsElapsed() / 1e6);
        return QObject::eventFilter(watched, event);
    }

private:
    QElapsedTimer m_clock;
    // Milliseconds since the last restart, in arrival order.
    std::vector<double> m_paintsAt;
};

// Saves the modified record and keeps painting until the save has reported
// back and `atLeastMs` have passed.
double saveAndWatch(ui::MainDialog& dlg, PaintClock& paints, int atLeastMs, size_t* paintCount) {
    // The clock restarts here, so gaps are measured only over this save.
    paints.restart();
    QElapsedTimer clock;
    clock.start();
    dlg.control<QPushButton>(names::saveButton)->click();
    while (dlg.libraryBusy() || clock.elapsed() < atLeastMs) QTest::qWait(1);
    *paintCount = paints.paints();
    return paints.maxGapMs();
}

}  // namespace

int main(int argc, char** argv) {
    // Offscreen unless the caller chose a platform, so the benchmark runs without a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv(serial::kSystemPortsVariable, "0");
    QApplication app(argc, argv);
    ui::installApplicationFont();
    QTemporaryDir dir;
    const QString path = dir.filePath("data.mdb");
    codedb::CodeLibrary::create(path, jet::Version::Jet4, sampleRecords(1000));

    QStringList said;
    // Messages are collected instead of shown; said.value(0) later gives the first, or an empty
    // string when none came.
    ui::ScopedMessageSink sink([&](const ui::ShownMessage& m) { said << m.text; });
    ui::DialogTiming timing;
    timing.libraryLockWaitMs = kLockWaitMs;
    ui::MainDialog dlg(path, nullptr, timing);
    dlg.show();
    if (!QTest::qWaitFor([&] { return !dlg.codeListLoading(); }, 20000)) {
        std::fprintf(stderr, "the list was not read\n");
        return 1;
    }
    QTest::qWait(1500);  // the port search's follow-up has spoken
    // Selects the first record, enters modify mode and changes its VGA command, so the save has
    // something to write.
    dlg.libraryEditor().selectRecord(dlg.codeModel()->recordAt(0));
    dlg.control<QPushButton>(names::modifyButton)->click();
    dlg.control<ui::CommandTextEdit>(names::vgaEdit)->setCommandText("0A0B");

    PaintClock paints(&dlg);
    QTimer repaint;
    // Qt merges repeated update calls, so there can be fewer paints than timer ticks.
    QObject::connect(&repaint, &QTimer::timeout, &dlg, [&] { dlg.update(); });
    repaint.start(kRepaintEveryMs);

    // The holder creates this file only after flock has the lock, so the wait below proves the
    // library is held before the save starts.
    const QString ready = dir.filePath("held");
    QProcess holder;
    holder.start("flock", {"-x", path, "-c", QStringLiteral("touch '%1'; sleep %2").arg(ready).arg(kLockWaitMs / 1000 + 2)});
    if (!QTest::qWaitFor([&] { return QFile::exists(ready); }, 5000)) {
        std::fprintf(stderr, "flock did not take the library\n");
        return 1;
    }
    said.clear();
    size_t busyPaints = 0, idlePaints = 0;
    // With atLeastMs 0 the watch lasts only as long as the library stays busy.
    const double busyGap = saveAndWatch(dlg, paints, 0, &busyPaints);
    const QString busyOutcome = said.value(0);
    // Waits for the holder to end, so the second save finds nothing held.
    holder.waitForFinished();

    said.clear();
    // Watched for at least the lock wait, so both figures cover spans of similar length.
    const double idleGap = saveAndWatch(dlg, paints, kLockWaitMs, &idlePaints);
    const QString idleOutcome = said.value(0);

    std::printf("repaint asked every %d ms; save with the library held by another process (%d ms wait): %zu paints, "
                "outcome \"%s\"\n",
                kRepaintEveryMs, kLockWaitMs, busyPaints, busyOutcome.toStdString().c_str());
    std::printf("the same save with nothing held, watched as long: %zu paints, outcome \"%s\"\n", idlePaints,
                idleOutcome.toStdString().c_str());
    std::printf("busy_max_gap_ms=%.1f idle_max_gap_ms=%.1f\n", busyGap, idleGap);
    return 0;
}
