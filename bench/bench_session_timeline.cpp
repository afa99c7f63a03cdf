// How closely write sessions keep the documented timeline: binary frames at
// 0, 2, 4, 6, 8, 10 s, text frames at 3, 6, 9, 12 s, measured by the
// emulator's monotonic log stamps against the instant each session started;
// and how long the event loop was blocked meanwhile (a 5 ms timer's
// lateness). Usage: bench_session_timeline [sessions per type, default 20]
#include <QCoreApplication>
#include <QEventLoop>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <vector>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <time.h>

#include "codedb/ProjectorRecord.h"
#include "serial/CMSComm.h"
#include "writer/ReceiveLog.h"
#include "writer/WriteSession.h"

namespace {

// The emulator ends a text frame after this much quiet; its log stamp is
// that late, so it is taken off.
constexpr int kTextGapMs = 5;
constexpr int kProbeMs = 5;

double monoMs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) * 1000.0 + static_cast<double>(ts.tv_nsec) / 1e6;
}

struct Emulator {
    QTemporaryDir dir;
    QString log;
    QProcess proc;
    QString path;
    explicit Emulator(const QStringList& options) {
        log = dir.filePath("emulator.jsonl");
        proc.start(QStringLiteral(CONTROLLER_EMULATOR),
                   QStringList{"--log", log, "--exit-on-stdin-eof"} + options);
        proc.waitForStarted(5000);
        while (!proc.canReadLine() && proc.waitForReadyRead(5000)) {
        }
        path = QString::fromLocal8Bit(proc.readLine()).trimmed();
    }
    ~Emulator() {
        proc.closeWriteChannel();
        if (!proc.waitForFinished(3000))
            proc.kill();
    }
    // Monotonic stamps of the frames received at or after `since`.
    QList<double> framesSince(double since) const {
        QList<double> stamps;
        QFile file(log);
        if (!file.open(QIODevice::ReadOnly))
            return stamps;
        for (const QByteArray& line : file.readAll().split('\n')) {
            const QJsonObject o = QJsonDocument::fromJson(line).object();
            if (o.value("dir").toString() == "rx" && o.value("mono").toDouble() >= since)
                stamps << o.value("mono").toDouble();
        }
        return stamps;
    }
};

struct Figures {
    double maxDeviationMs = 0;
    double maxBlockMs = 0;
    int sessions = 0;
    int failures = 0;
};

void runSessions(writer::Framing framing, int count, Figures& figures) {
    const bool binary = framing == writer::Framing::Binary;
    Emulator emu(binary ? QStringList{} : QStringList{"--type", "L600", "--gap", QString::number(kTextGapMs)});
    if (emu.path.isEmpty()) {
        std::fprintf(stderr, "emulator did not start\n");
        ++figures.failures;
        return;
    }
    const writer::WriteTiming timing;  // the documented intervals
    CMSComm comm;
    writer::ReceiveLog received(comm);
    writer::WriteSession session(comm, received, timing);

    const codedb::ProjectorRecord record{{}, "Bench", "9600", QStringLiteral("无"),
                                         "534F555243452031310D", "534F555243452034310D", "505752204F4E0D",
                                         "505752204F46460D"};
    writer::WriteRequest request;
    request.port = emu.path;
    request.model = record.model;
    request.codes = writer::WriteCodesFromRecord(record);
    request.framing = framing;

    QList<double> expected;
    for (int i = 0; i < (binary ? 6 : 4); ++i)
        expected << (binary ? i * timing.frameIntervalMs : (i + 1) * timing.textIntervalMs);
    const double textShift = binary ? 0 : kTextGapMs;

    for (int n = 0; n < count; ++n) {
        QEventLoop loop;
        bool ok = false;
        auto done = QObject::connect(&session, &writer::WriteSession::finished,
                                     [&](writer::WriteOutcome o, const QString&) {
                                         ok = writer::WriteSucceeded(o);
                                         loop.quit();
                                     });
        // The probe: a timer that should fire every kProbeMs.
        QTimer probe;
        probe.setTimerType(Qt::PreciseTimer);
        QElapsedTimer sinceTick;
        double blocked = 0, blockedAt = 0;
        QObject::connect(&probe, &QTimer::timeout, [&] {
            const double late = static_cast<double>(sinceTick.nsecsElapsed()) / 1e6 - kProbeMs;
            if (late > blocked) {
                blocked = late;
                blockedAt = monoMs();
            }
            sinceTick.restart();
        });
        const double t0 = monoMs();
        probe.start(kProbeMs);
        sinceTick.start();
        if (session.start(request))
            loop.exec();
        probe.stop();
        QObject::disconnect(done);
        ++figures.sessions;
        if (!ok)
            ++figures.failures;

        const QList<double> stamps = emu.framesSince(t0);
        double deviation = 0;
        if (stamps.size() != expected.size()) {
            std::fprintf(stderr, "session %d: %lld frames logged, %lld expected\n", n,
                         static_cast<long long>(stamps.size()), static_cast<long long>(expected.size()));
            ++figures.failures;
        }
        for (qsizetype i = 0; i < std::min(stamps.size(), expected.size()); ++i)
            deviation = std::max(deviation, std::fabs(stamps[i] - textShift - t0 - expected[i]));
        figures.maxDeviationMs = std::max(figures.maxDeviationMs, deviation);
        figures.maxBlockMs = std::max(figures.maxBlockMs, blocked);
        std::printf("%s session %d: %s, deviation %.2f ms, blocked %.2f ms (ending %.0f ms after start)\n",
                    binary ? "binary" : "text", n + 1, ok ? "ok" : "FAILED", deviation, blocked, blockedAt - t0);
        std::fflush(stdout);
    }
}

// The same probe with no session running: the machine's own jitter, the
// peer the session figure is read against.
double idleBlockMs(int ms) {
    QTimer probe;
    probe.setTimerType(Qt::PreciseTimer);
    QElapsedTimer sinceTick;
    double blocked = 0;
    QObject::connect(&probe, &QTimer::timeout, [&] {
        blocked = std::max(blocked, static_cast<double>(sinceTick.nsecsElapsed()) / 1e6 - kProbeMs);
        sinceTick.restart();
    });
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    probe.start(kProbeMs);
    sinceTick.start();
    loop.exec();
    return blocked;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    int count = 20;
    if (argc > 1) {
        count = std::atoi(argv[1]);
        if (count <= 0) {
            std::fprintf(stderr, "usage: bench_session_timeline [sessions per type, default 20]\n");
            return 2;
        }
    }
    // The peer: the same probe with no session, in windows as long as a
    // session, so the machine's own stalls are seen at the same scale.
    std::vector<double> idle;
    for (int w = 0; w < 6; ++w) idle.push_back(idleBlockMs(15000));
    std::sort(idle.begin(), idle.end());
    std::printf("idle event loop, 6 windows of 15 s: max block median %.2f ms, worst %.2f ms\n",
                (idle[2] + idle[3]) / 2, idle.back());
    Figures binary, text;
    runSessions(writer::Framing::Binary, count, binary);
    runSessions(writer::Framing::Text, count, text);
    std::printf("binary: %d sessions, max deviation %.2f ms, max block %.2f ms, %d failures\n", binary.sessions,
                binary.maxDeviationMs, binary.maxBlockMs, binary.failures);
    std::printf("text: %d sessions, max deviation %.2f ms, max block %.2f ms, %d failures\n", text.sessions,
                text.maxDeviationMs, text.maxBlockMs, text.failures);
    std::printf("max_deviation_ms=%.2f max_block_ms=%.2f\n", std::max(binary.maxDeviationMs, text.maxDeviationMs),
                std::max(binary.maxBlockMs, text.maxBlockMs));
    return binary.failures + text.failures ? 1 : 0;
}
