/*
 * Runs CuteCom on a pseudo-terminal and measures how fast its log keeps up with a Feeder writing
 * to the master side. A settings file under a temporary HOME names the pty's slave path as the
 * session device. CuteCom is then started offscreen with the two preloaded libraries, and /proc is
 * polled until it holds the slave and its log file exists. After feeding for feedMs, the log size
 * is polled until it reaches the bytes sent, stops growing, or a time limit passes. Any step that
 * cannot be done returns a CuteComRun with `skipped` set, not an error.
 */
#include "CuteComPeer.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <cstdio>

#include "PtyFeed.h"

namespace bench {
namespace {

// How long CuteCom gets to open the pty and create its log before the run is skipped; kStartMs /
// 1000 gives the 20 s in the message.
constexpr int kStartMs = 20000;
// The log is taken as complete once it stops growing for this long.
constexpr int kQuietMs = 3000;
// Checked against `clock`, which starts before feeding, so feeding and draining together stop
// after two minutes even if the log still grows.
constexpr int kMaxDrainMs = 120000;

// The session names the device; the log goes to its default place,
// cutecom.log in HOME.
bool writeSettings(const QString& home, const QString& device) {
    // The mkpath result is not checked; if the directory is missing, open below fails instead.
    QDir().mkpath(home + QStringLiteral("/.config/CuteCom"));
    QFile conf(home + QStringLiteral("/.config/CuteCom/CuteCom5.conf"));
    if (!conf.open(QIODevice::WriteOnly))
        return false;
    // The session name "bench" is the one passed later as "-s bench", and %1 becomes the slave
    // path.
    const QString text = QStringLiteral(
                             "[General]\nCurrentSession=bench\n\n"
                             "[sessions]\n1\\BaudRate=115200\n1\\DataBits=8\n1\\Device=%1\n1\\FlowControl=0\n"
                             "1\\OpenMode=3\n1\\Parity=0\n1\\StopBits=1\n1\\autoReconnect=false\n1\\name=bench\n"
                             "1\\showCtrlCharacters=false\n1\\showTimestamp=false\nsize=1\n")
                             .arg(device);
    // A write of zero bytes or a failed write counts as failure; the file closes when `conf`
    // leaves scope.
    return conf.write(text.toUtf8()) > 0;
}

// Whether the process has `path` open.
bool holds(qint64 pid, const QString& path) {
    // Each entry in /proc/PID/fd is a symlink to what that descriptor has open, so a matching
    // target means the process holds `path`.
    const QDir fds(QStringLiteral("/proc/%1/fd").arg(pid));
    for (const QString& fd : fds.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot))
        if (QFile::symLinkTarget(fds.filePath(fd)) == path)
            return true;
    return false;
}

}  // namespace

CuteComRun runCuteCom(int feedMs) {
    CuteComRun run;
    const QString program = QStandardPaths::findExecutable(QStringLiteral("cutecom"));
    if (program.isEmpty()) {
        run.skipped = QStringLiteral("cutecom is not installed (Debian package cutecom)");
        return run;
    }
#ifndef CUTECOM_DRIVER
    // The rest of the function is built only when CUTECOM_DRIVER is defined; otherwise each run is
    // skipped with this reason.
    run.skipped = QStringLiteral("Qt 5's development files (qtbase5-dev) were absent at build time, so the library "
                                 "that starts CuteCom's log and opens its port was not built");
    return run;
#else
    Pty pty;
    QTemporaryDir home;
    const QString logPath = home.filePath(QStringLiteral("cutecom.log"));
    // A failed openpty leaves `path` empty (see Pty), so this catches pty setup failure before any
    // process starts.
    if (pty.path.isEmpty() || !writeSettings(home.path(), pty.path)) {
        run.skipped = QStringLiteral("no pseudo-terminal or no settings file");
        return run;
    }
    QProcess cutecom;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // With HOME set to the temporary directory and XDG_CONFIG_HOME removed, CuteCom reads the
    // settings written above and writes cutecom.log there.
    env.insert(QStringLiteral("HOME"), home.path());
    env.remove(QStringLiteral("XDG_CONFIG_HOME"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(MODEM_LINE_SHIM ":" CUTECOM_DRIVER));
    cutecom.setProcessEnvironment(env);
    cutecom.setProcessChannelMode(QProcess::MergedChannels);
    // Output goes to the null device, so no pipe is left for this process to read.
    cutecom.setStandardOutputFile(QProcess::nullDevice());
    // "--session NAME" with a blank is not taken; "-s NAME" is.
    cutecom.start(program, {QStringLiteral("-s"), QStringLiteral("bench")});
    if (!cutecom.waitForStarted(5000)) {
        run.skipped = QStringLiteral("cutecom did not start (%1)").arg(cutecom.errorString());
        return run;
    }
    // Asks CuteCom to quit, then kills it if it has not finished after 5 s; used on both return
    // paths after a successful start.
    const auto stop = [&] {
        cutecom.terminate();
        if (!cutecom.waitForFinished(5000)) {
            cutecom.kill();
            cutecom.waitForFinished(5000);
        }
    };
    QElapsedTimer starting;
    starting.start();
    // Polls every 50 ms and ends when CuteCom holds the slave and the log exists, when kStartMs
    // passes, or when CuteCom exits.
    while (!(holds(cutecom.processId(), pty.path) && QFileInfo::exists(logPath)) && starting.elapsed() < kStartMs &&
           cutecom.state() == QProcess::Running)
        QThread::msleep(50);
    if (qEnvironmentVariableIsSet("BENCH_TERMINAL_TRACE"))
        std::fprintf(stderr, "cutecom %lld on %s: state %d, holds %d, log %d\n", static_cast<long long>(cutecom.processId()),
                     qPrintable(pty.path), int(cutecom.state()), int(holds(cutecom.processId(), pty.path)),
                     int(QFileInfo::exists(logPath)));
    // Checked again because the loop also ends on timeout or exit.
    if (!holds(cutecom.processId(), pty.path) || !QFileInfo::exists(logPath)) {
        run.skipped = QStringLiteral("CuteCom did not open the pseudo-terminal and its log within %1 s").arg(kStartMs / 1000);
        stop();
        return run;
    }
    ::close(pty.slave);  // CuteCom holds its own
    // Setting -1 keeps Pty's destructor from closing the descriptor a second time.
    pty.slave = -1;

    QElapsedTimer clock;
    clock.start();
    {
        // finish() joins the feeding thread, so run.sent counts every byte written before the
        // block ends.
        Feeder feeder(pty.master);
        QThread::msleep(feedMs);
        run.sent = feeder.finish();
    }
    // Starts at the end of feeding, so if the log never grows again, seconds is the feed time.
    qint64 lastGrowthNs = clock.nsecsElapsed();
    QElapsedTimer quiet;
    quiet.start();
    // For example, if the log last grew 1.5 s after `clock` started and holds 3,000,000 bytes,
    // seconds is 1.5 and rate is 2,000,000 bytes a second.
    while (run.logged < run.sent && quiet.elapsed() < kQuietMs && clock.elapsed() < kMaxDrainMs) {
        QThread::msleep(20);
        const qint64 size = QFileInfo(logPath).size();
        if (size > run.logged) {
            run.logged = size;
            lastGrowthNs = clock.nsecsElapsed();
            quiet.restart();
        }
    }
    stop();
    run.seconds = lastGrowthNs / 1e9;
    run.rate = run.seconds > 0 ? run.logged / run.seconds : 0;
    return run;
#endif
}

}  // namespace bench
