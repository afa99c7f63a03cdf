// The code check terminal under a line that never pauses: a pseudo-terminal
// fed as fast as it accepts, hex display, recognition against a library of
// 10,000 records, the live log writing the raw bytes to a file. Measures the
// bytes sent, shown (counted before the receive area drops older text) and
// logged (all three must be equal), the sustained rate, the longest stall of
// the UI thread (a 5 ms timer's lateness), CPU time and the memory that each
// further byte costs once the receive area is at its bound (and has been
// replaced a few times over), from the highest resident size seen after that.
// The peers, measured in the same run: how fast `cat` drains the same kind of
// pseudo-terminal, and CuteCom with its log on (see CuteComPeer.h), skipped
// with the reason where it cannot run.
// Usage: bench_terminal [seconds, default 60]
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <cstdio>
#include <thread>

#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include "CuteComPeer.h"
#include "MachineStalls.h"
#include "PtyFeed.h"
#include "SampleRecords.h"
#include "checkterm/CodeCheckDialog.h"
#include "serial/PortDiscovery.h"

namespace {

using bench::Feeder;
using bench::Pty;

qint64 residentBytes() {
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toLongLong() * sysconf(_SC_PAGESIZE) : 0;
}

void runFor(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// The peer: `cat` reading the slave side of the same kind of pseudo-terminal.
double catRate(int ms) {
    Pty pty;
    QProcess cat;
    cat.setStandardOutputFile(QProcess::nullDevice());
    cat.start(QStringLiteral("cat"), {pty.path});
    if (!cat.waitForStarted(5000))
        return 0;
    ::close(pty.slave);  // cat holds its own
    pty.slave = -1;
    QElapsedTimer clock;
    clock.start();
    qint64 sent = 0;
    {
        Feeder feeder(pty.master);
        QThread::msleep(ms);
        sent = feeder.finish();
    }
    const double seconds = clock.nsecsElapsed() / 1e9;
    cat.kill();
    cat.waitForFinished(3000);
    return sent / seconds;
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    int seconds = 60;
    if (argc > 1 && (seconds = std::atoi(argv[1])) <= 0) {
        std::fprintf(stderr, "usage: bench_terminal [seconds, default 60]\n");
        return 2;
    }

    Pty line;
    if (line.path.isEmpty()) {
        std::fprintf(stderr, "no pseudo-terminal\n");
        return 1;
    }
    qputenv(serial::kSystemPortsVariable, "0");
    qputenv(serial::kExtraPortsVariable, line.path.toLocal8Bit());

    checkterm::CodeCheckContext context;
    context.records = sampleRecords(10000);
    context.chosen = context.records.front();
    checkterm::CodeCheckDialog terminal(context);
    if (!terminal.serialLink().isOpen()) {
        std::fprintf(stderr, "the terminal did not open %s\n", qPrintable(line.path));
        return 1;
    }
    QTemporaryDir logDir;
    const QString logPath = logDir.filePath(QStringLiteral("received.bin"));
    if (const auto failure = terminal.startLog({logPath, checkterm::LogContent::RawBytes, false})) {
        std::fprintf(stderr, "%s\n", qPrintable(*failure));
        return 1;
    }
    terminal.show();
    runFor(200);

    // The UI thread's stalls: how late a 5 ms timer fires.
    double maxStallMs = 0;
    QElapsedTimer probeClock;
    QTimer probe;
    probe.setTimerType(Qt::PreciseTimer);
    qint64 last = 0;
    QObject::connect(&probe, &QTimer::timeout, [&] {
        const qint64 now = probeClock.nsecsElapsed();
        maxStallMs = std::max(maxStallMs, (now - last) / 1e6 - 5.0);
        last = now;
    });

    const double cpuBefore = bench::ClockMs(CLOCK_PROCESS_CPUTIME_ID);
    const double uiCpuBefore = bench::ClockMs(CLOCK_THREAD_CPUTIME_ID);
    qint64 rssAtBound = -1, shownAtBound = 0, highestRssAfterBound = 0;
    qint64 firstBoundShown = -1, rssAtFirstBound = 0;
    // Six times what the receive area holds in hex (three characters a byte).
    constexpr qint64 kSettleBytes = 6 * checkterm::ReceiveDisplay::kMaxShownChars / 3;
    QElapsedTimer clock;
    clock.start();
    probeClock.start();
    probe.start(5);
    qint64 sent = 0;
    double feedSeconds = 0;
    {
        Feeder feeder(line.master);
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, [&] {
            if (qEnvironmentVariableIsSet("BENCH_TERMINAL_TRACE") && clock.elapsed() % 2000 < 100)
                std::fprintf(stderr, "%.1f s: resident %.1f MB, shown %lld\n", clock.elapsed() / 1000.0,
                             residentBytes() / 1048576.0, static_cast<long long>(terminal.display().bytesShown()));
            // The bound is reached once older text first goes; memory is
            // read from when the area has been replaced several times over,
            // so the allocator's and the document's one-time growth is past.
            const qint64 shownNow = terminal.display().bytesShown();
            if (firstBoundShown < 0 && terminal.display().olderTextDropped()) {
                firstBoundShown = shownNow;
                rssAtFirstBound = residentBytes();
            }
            if (rssAtBound < 0 && firstBoundShown >= 0 && shownNow - firstBoundShown >= kSettleBytes) {
                rssAtBound = residentBytes();
                shownAtBound = shownNow;
            }
            // The end's reading alone can fall below the settled one and
            // hide growth in between.
            if (rssAtBound >= 0)
                highestRssAfterBound = std::max(highestRssAfterBound, residentBytes());
        });
        watch.start(100);
        runFor(seconds * 1000);
        feeder.stop();
        // The feeder may be waiting for room on the line: keep reading.
        while (!feeder.done())
            runFor(10);
        feedSeconds = clock.nsecsElapsed() / 1e9;
        sent = feeder.sent();
    }
    // Everything sent is shown before the figures are taken.
    QElapsedTimer drain;
    drain.start();
    while ((terminal.monitor().rawLog().size() < sent || terminal.display().backlog() > 0) && drain.elapsed() < 60000)
        runFor(20);
    terminal.display().flush();
    const double allShownSeconds = clock.nsecsElapsed() / 1e9;
    probe.stop();
    const double cpuMs = bench::ClockMs(CLOCK_PROCESS_CPUTIME_ID) - cpuBefore;
    const double uiCpuMs = bench::ClockMs(CLOCK_THREAD_CPUTIME_ID) - uiCpuBefore;
    const qint64 shown = terminal.display().bytesShown();
    terminal.stopLog();
    const qint64 logged = QFileInfo(logPath).size();
    const qint64 rssEnd = residentBytes();
    highestRssAfterBound = std::max(highestRssAfterBound, rssEnd);
    const double rate = shown / allShownSeconds;
    const double perByte = rssAtBound < 0 || shown <= shownAtBound
                               ? -1.0
                               : double(std::max<qint64>(0, highestRssAfterBound - rssAtBound)) / double(shown - shownAtBound);

    const int peerMs = std::max(2000, seconds * 1000 / 6);
    const double peer = catRate(peerMs);
    const bench::CuteComRun cutecom = bench::runCuteCom(peerMs);

    std::printf("fed %.1f s, all shown after %.1f s; receive area %lld characters, older text dropped: %s\n", feedSeconds,
                allShownSeconds, static_cast<long long>(terminal.display().shownText().size()),
                terminal.display().olderTextDropped() ? "yes" : "no");
    std::printf("cpu: process %.0f ms, UI thread %.0f ms (%.2f us a kilobyte); resident %.1f MB at the end\n", cpuMs,
                uiCpuMs, shown > 0 ? uiCpuMs * 1000.0 / (shown / 1024.0) : 0.0, rssEnd / 1048576.0);
    if (firstBoundShown >= 0 && shown > firstBoundShown)
        std::printf("memory from the first dropping of older text on: %.1f MB to %.1f MB over %lld bytes (%.4f a byte)\n",
                    rssAtFirstBound / 1048576.0, rssEnd / 1048576.0, static_cast<long long>(shown - firstBoundShown),
                    double(std::max<qint64>(0, rssEnd - rssAtFirstBound)) / double(shown - firstBoundShown));
    if (rssAtBound >= 0)
        std::printf("memory once settled at the bound: %.1f MB, at most %.1f MB after, over %lld bytes\n",
                    rssAtBound / 1048576.0, highestRssAfterBound / 1048576.0, static_cast<long long>(shown - shownAtBound));
    else
        std::printf("the run was too short to settle at the bound: bytes_of_memory_per_byte is -1\n");
    std::printf("rate %.0f B/s against cat's %.0f B/s (%.3f of it)\n", rate, peer, peer > 0 ? rate / peer : 0.0);
    if (cutecom.skipped.isEmpty())
        std::printf("CuteCom with its log on: %lld bytes sent in %.1f s, %lld logged, %.0f B/s\n",
                    static_cast<long long>(cutecom.sent), cutecom.seconds, static_cast<long long>(cutecom.logged),
                    cutecom.rate);
    else
        std::printf("CuteCom peer skipped: %s\n", qPrintable(cutecom.skipped));
    const double cutecomRate = cutecom.skipped.isEmpty() ? cutecom.rate : -1.0;
    const double ratio = cutecomRate > 0 ? rate / cutecomRate : -1.0;
    std::printf("sent=%lld shown=%lld logged=%lld rate_Bps=%.0f peer_rate_Bps=%.0f cutecom_rate_Bps=%.0f ratio=%.3f "
                "max_stall_ms=%.2f bytes_of_memory_per_byte=%.4f\n",
                static_cast<long long>(sent), static_cast<long long>(shown), static_cast<long long>(logged), rate, peer,
                cutecomRate, ratio, maxStallMs, perByte);
    return sent == shown && shown == logged ? 0 : 1;
}
