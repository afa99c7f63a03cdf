// How closely write sessions keep their timeline: binary frames at
// 0, 2, 4, 6, 8, 10 s, text frames at 3, 6, 9, 12 s, measured by the
// emulator's monotonic log stamps against the instant each session started;
// and how long the event loop was blocked meanwhile (a 5 ms timer's
// lateness). The peer, measured in the same run: per-core probe threads
// that record when the machine itself ran nothing of ours. Each figure is
// printed as measured and net of the machine's stalls within it.
// Usage: bench_session_timeline [sessions per type, default 20]
#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <sched.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "MachineStalls.h"
#include "codedb/ProjectorRecord.h"
#include "serial/SerialLink.h"
#include "writer/ReceiveLog.h"
#include "writer/WriteSession.h"

namespace {

constexpr int kProbeMs = 5;

// Where the threads run: the event loop on one core, the emulator on
// another, so each core's stalls can be told apart.
struct Cores {
    int ui = 0;
    int line = 0;
    std::vector<int> both() const { return ui == line ? std::vector<int>{ui} : std::vector<int>{ui, line}; }
};

struct Emulator {
    QTemporaryDir dir;
    QString log;
    QProcess proc;
    QString path;
    Emulator(const QStringList& options, int core) {
        log = dir.filePath("emulator.jsonl");
        proc.setChildProcessModifier([core] {
            cpu_set_t set;
            CPU_ZERO(&set);
            CPU_SET(core, &set);
            sched_setaffinity(0, sizeof set, &set);
        });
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

// A figure as measured and with the machine's stalls within it taken off.
struct Figure {
    double raw = 0;
    double net = 0;
    double netAt = 0;  // when the largest net figure ended
    void add(double measured, double machineAway, double at = 0) {
        raw = std::max(raw, measured);
        if (measured - machineAway > net) {
            net = measured - machineAway;
            netAt = at;
        }
    }
    void add(const Figure& other) {
        raw = std::max(raw, other.raw);
        if (other.net > net) {
            net = other.net;
            netAt = other.netAt;
        }
    }
};

// A 5 ms precise timer on the event loop; its lateness is how long the loop
// could not run.
class BlockProbe {
public:
    BlockProbe(const bench::MachineStalls& stalls, int core) : m_stalls(stalls), m_core(core) {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setObjectName(QStringLiteral("probe"));
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            const double now = bench::MonotonicMs();
            const double due = m_last + kProbeMs;
            if (now > due)
                m_block.add(now - due, m_stalls.stalledWithin({m_core}, due, now), now);
            m_last = now;
        });
    }
    void start() {
        m_last = bench::MonotonicMs();
        m_timer.start(kProbeMs);
    }
    Figure stop() {
        m_timer.stop();
        return m_block;
    }

private:
    const bench::MachineStalls& m_stalls;
    int m_core;
    QTimer m_timer;
    double m_last = 0;
    Figure m_block;
};

// The longest single event the event loop handled (the session's own work:
// a tick, a received byte, the click that starts it), from the
// application's notify(); nested deliveries count once, as their outermost.
class BusyMeter {
public:
    static BusyMeter* active;
    BusyMeter(const bench::MachineStalls& stalls, int core) : m_stalls(stalls), m_core(core) { active = this; }
    ~BusyMeter() { active = nullptr; }
    // `cpuMs`: the thread's own CPU time in it; `what`: the event and its receiver.
    void handled(double from, double to, double cpuMs, int eventType, const QObject* receiver) {
        if (to - from <= m_busy.net)
            return;  // cannot be the new longest; spares the lookup
        const double net = m_busy.net;
        m_busy.add(to - from, m_stalls.stalledWithin({m_core}, from, to), to);
        if (m_busy.net > net) {
            m_cpuMs = cpuMs;
            m_what = eventType < 0 ? QStringLiteral("the start call")
                                   : QStringLiteral("event %1 to %2 %3")
                                         .arg(eventType)
                                         .arg(receiver ? QLatin1String(receiver->metaObject()->className())
                                                       : QLatin1String("a deleted object"),
                                              receiver ? receiver->objectName() : QString());
        }
    }
    const Figure& figure() const { return m_busy; }
    // The longest event (net): its CPU time and what it was.
    QString worst() const { return QStringLiteral("%1, cpu %2 ms").arg(m_what).arg(m_cpuMs, 0, 'f', 2); }

private:
    const bench::MachineStalls& m_stalls;
    int m_core;
    Figure m_busy;
    double m_cpuMs = 0;
    QString m_what;
};
BusyMeter* BusyMeter::active = nullptr;

double threadCpuMs() { return bench::ClockMs(CLOCK_THREAD_CPUTIME_ID); }

class TimedApplication : public QCoreApplication {
public:
    using QCoreApplication::QCoreApplication;
    bool notify(QObject* receiver, QEvent* event) override {
        if (m_depth++ > 0 || !BusyMeter::active) {
            const bool done = QCoreApplication::notify(receiver, event);
            --m_depth;
            return done;
        }
        const double from = bench::MonotonicMs(), cpu = threadCpuMs();
        const int type = event->type();
        const QPointer<QObject> alive(receiver);  // the event may delete it
        const bool done = QCoreApplication::notify(receiver, event);
        if (BusyMeter::active)
            BusyMeter::active->handled(from, bench::MonotonicMs(), threadCpuMs() - cpu, type, alive.data());
        --m_depth;
        return done;
    }

private:
    int m_depth = 0;
};

struct Totals {
    Figure deviation, block, busy;
    int sessions = 0;
    int failures = 0;
};

void runSessions(writer::Framing framing, int count, const Cores& cores, const bench::MachineStalls& stalls,
                 Totals& totals) {
    const bool binary = framing == writer::Framing::Binary;
    Emulator emu(binary ? QStringList{} : QStringList{"--type", "L600"}, cores.line);
    if (emu.path.isEmpty()) {
        std::fprintf(stderr, "emulator did not start\n");
        ++totals.failures;
        return;
    }
    const writer::WriteTiming timing;  // the controllers' own intervals
    serial::SerialLink link;
    writer::ReceiveLog received(link);
    writer::WriteSession session(link, received, timing);

    const codedb::ProjectorRecord record{{}, "Bench", "9600", QStringLiteral("无"),
                                         "534F555243452031310D", "534F555243452034310D", "505752204F4E0D",
                                         "505752204F46460D"};
    writer::WriteRequest request;
    request.port = emu.path;
    request.model = record.model;
    request.codes = writer::writeCodesFromRecord(record);
    request.framing = framing;

    QList<double> expected;
    for (int i = 0; i < (binary ? 6 : 4); ++i)
        expected << (binary ? i * timing.frameIntervalMs : (i + 1) * timing.textIntervalMs);

    for (int n = 0; n < count; ++n) {
        QEventLoop loop;
        bool ok = false;
        auto done = QObject::connect(&session, &writer::WriteSession::finished,
                                     [&](writer::WriteOutcome o, const QString&) {
                                         ok = writer::writeSucceeded(o);
                                         loop.quit();
                                     });
        BlockProbe probe(stalls, cores.ui);
        Figure busy;
        QString busyWhat;
        const double t0 = bench::MonotonicMs();
        {
            BusyMeter meter(stalls, cores.ui);
            probe.start();
            // In the window the click is one event; here the call stands for it.
            const double cpu = threadCpuMs();
            const bool started = session.start(request);
            meter.handled(t0, bench::MonotonicMs(), threadCpuMs() - cpu, -1, nullptr);
            if (started)
                loop.exec();
            busy = meter.figure();
            busyWhat = meter.worst();
        }
        const Figure block = probe.stop();
        QObject::disconnect(done);
        ++totals.sessions;
        if (!ok)
            ++totals.failures;

        const QList<double> stamps = emu.framesSince(t0);
        if (stamps.size() != expected.size()) {
            std::fprintf(stderr, "session %d: %lld frames logged, %lld expected\n", n,
                         static_cast<long long>(stamps.size()), static_cast<long long>(expected.size()));
            ++totals.failures;
        }
        Figure deviation;
        for (qsizetype i = 0; i < std::min(stamps.size(), expected.size()); ++i) {
            const double due = t0 + expected[i];
            // Late: the machine's stalls on either core since the due instant
            // explain part of it. Early: nothing does.
            if (stamps[i] >= due)
                deviation.add(stamps[i] - due, stalls.stalledWithin(cores.both(), due, stamps[i]), stamps[i]);
            else
                deviation.add(due - stamps[i], 0, stamps[i]);
        }
        totals.deviation.add(deviation);
        totals.block.add(block);
        totals.busy.add(busy);
        std::printf("%s session %d: %s, deviation %.2f ms (net %.2f at +%.0f ms), blocked %.2f ms (net %.2f at +%.0f "
                    "ms), longest event %.2f ms (net %.2f: %s)\n",
                    binary ? "binary" : "text", n + 1, ok ? "ok" : "FAILED", deviation.raw, deviation.net,
                    deviation.netAt - t0, block.raw, block.net, block.netAt - t0, busy.raw, busy.net,
                    qPrintable(busyWhat));
        std::fflush(stdout);
    }
}

// The same probe with no session: what the event loop alone shows.
Figure idleBlock(int ms, const bench::MachineStalls& stalls, int core) {
    BlockProbe probe(stalls, core);
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    probe.start();
    loop.exec();
    return probe.stop();
}

}  // namespace

int main(int argc, char** argv) {
    TimedApplication app(argc, argv);
    int count = 20;
    if (argc > 1) {
        count = std::atoi(argv[1]);
        if (count <= 0) {
            std::fprintf(stderr, "usage: bench_session_timeline [sessions per type, default 20]\n");
            return 2;
        }
    }
    const std::vector<int> allowed = bench::AllowedCores();
    Cores cores;
    cores.ui = allowed.front();
    cores.line = allowed.size() > 1 ? allowed[1] : allowed.front();
    bench::PinCurrentThread(cores.ui);
    const bench::MachineStalls stalls(cores.both());
    const double begin = bench::MonotonicMs();

    // Idle windows as long as a session.
    std::vector<Figure> idle;
    for (int w = 0; w < 4; ++w)
        idle.push_back(idleBlock(15000, stalls, cores.ui));
    Figure idleAll;
    for (const Figure& f : idle)
        idleAll.add(f);
    std::printf("idle event loop, 4 windows of 15 s: max block %.2f ms (net %.2f)\n", idleAll.raw, idleAll.net);

    Totals binary, text;
    runSessions(writer::Framing::Binary, count, cores, stalls, binary);
    runSessions(writer::Framing::Text, count, cores, stalls, text);
    const double end = bench::MonotonicMs();

    std::printf("machine stalls (core probes%s): longest %.2f ms on core %d, %.2f ms on core %d; "
                "%.1f%% of the run away\n",
                stalls.realTime() ? ", real-time priority" : ", normal priority: read the net figures with care",
                stalls.longestWithin(cores.ui, begin, end), cores.ui, stalls.longestWithin(cores.line, begin, end),
                cores.line, 100.0 * stalls.stalledWithin({cores.ui}, begin, end) / (end - begin));
    if (stalls.full())
        std::printf("the core probes ran out of room: late stalls are missing from the net figures\n");
    for (const auto& [name, t] : {std::pair{"binary", &binary}, std::pair{"text", &text}})
        std::printf("%s: %d sessions, max deviation %.2f ms (net %.2f), max block %.2f ms (net %.2f), longest event "
                    "%.2f ms (net %.2f), %d failures\n",
                    name, t->sessions, t->deviation.raw, t->deviation.net, t->block.raw, t->block.net, t->busy.raw,
                    t->busy.net, t->failures);
    Figure deviation = binary.deviation, block = binary.block;
    deviation.add(text.deviation);
    block.add(text.block);
    Figure busy = binary.busy;
    busy.add(text.busy);
    // The idle loop's block, measured the same way in this run, is what the
    // machine alone gives: the session's block is read against it.
    std::printf("max_deviation_ms=%.2f max_block_ms=%.2f net_max_deviation_ms=%.2f net_max_block_ms=%.2f "
                "longest_event_ms=%.2f net_longest_event_ms=%.2f idle_max_block_ms=%.2f block_ratio=%.2f\n",
                deviation.raw, block.raw, deviation.net, block.net, busy.raw, busy.net, idleAll.raw,
                idleAll.raw > 0 ? block.raw / idleAll.raw : 0.0);
    return binary.failures + text.failures ? 1 : 0;
}
