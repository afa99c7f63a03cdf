// The port watcher over real pseudo-terminals: ports plugged into and pulled
// from a fed source are told once each, and the system's source lists the
// ports without ever opening one.
#include <QFile>
#include <QTimer>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "EmulatorProcess.h"
#include "serial/PortWatcher.h"
#include "serial/SerialLink.h"
#include "support/FedPortSource.h"

using namespace serial;
using serialtest::EmulatorProcess;
using serialtest::waitFor;
using testsupport::FedPortSource;

namespace {

constexpr int kFastPollMs = 20;

// Every change the watcher told, in order: "+name" or "-name".
struct ToldChanges {
    explicit ToldChanges(PortWatcher& watcher) {
        QObject::connect(&watcher, &PortWatcher::portsAdded, [this](const SerialPortList& ports) {
            for (const SerialPortEntry& e : ports) told << "+" + e.portName;
            added += ports;
        });
        QObject::connect(&watcher, &PortWatcher::portsRemoved, [this](const SerialPortList& ports) {
            for (const SerialPortEntry& e : ports) told << "-" + e.portName;
        });
    }
    QStringList told;
    SerialPortList added;
};

// Counts the opens of one device file, whoever makes them.
class OpenCounter {
public:
    explicit OpenCounter(const QString& path) : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
        if (fd_ >= 0)
            watch_ = inotify_add_watch(fd_, QFile::encodeName(path).constData(), IN_OPEN);
    }
    ~OpenCounter() {
        if (fd_ >= 0) ::close(fd_);
    }
    bool watching() const { return watch_ >= 0; }
    int opensSoFar() {
        alignas(inotify_event) char buffer[4096];
        ssize_t n;
        while ((n = ::read(fd_, buffer, sizeof buffer)) > 0)
            for (char* p = buffer; p < buffer + n; p += sizeof(inotify_event) + reinterpret_cast<inotify_event*>(p)->len)
                if (reinterpret_cast<inotify_event*>(p)->mask & IN_OPEN) ++opens_;
        return opens_;
    }

private:
    int fd_;
    int watch_ = -1;
    int opens_ = 0;
};

// A system whose device list takes long to read.
class SlowSource final : public PortSource {
public:
    SerialPortList presentPorts() const override {
        const int now = ++inFlight;
        int most = mostInFlight.load();
        while (now > most && !mostInFlight.compare_exchange_weak(most, now)) {
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        --inFlight;
        return feed.presentPorts();
    }
    FedPortSource feed;
    mutable std::atomic<int> inFlight{0};
    mutable std::atomic<int> mostInFlight{0};
};

}  // namespace

TEST(PortWatcher, TellsEachPortThatComesOrGoesOnce) {
    EmulatorProcess first, second, third;
    ASSERT_FALSE(third.path().isEmpty());
    auto feed = std::make_shared<FedPortSource>();
    feed->plug(first.path());
    PortWatcher watcher;
    watcher.setSource(feed);
    EXPECT_EQ(watcher.knownPorts(), SerialPortList{FedPortSource::entryFor(first.path())});
    watcher.setInterval(kFastPollMs);
    ToldChanges changes(watcher);
    watcher.start();

    QTest::qWait(5 * kFastPollMs);
    EXPECT_TRUE(changes.told.isEmpty()) << "what was there at the start is known";

    feed->plug(second.path(), QStringLiteral("控制器模拟器"));
    ASSERT_TRUE(waitFor([&] { return !changes.told.isEmpty(); }));
    EXPECT_EQ(changes.added, SerialPortList{FedPortSource::entryFor(second.path(), QStringLiteral("控制器模拟器"))})
        << "the entry as the lists show it";

    // The adapter is pulled: its device goes, and the list with it.
    first.kill();
    feed->pull(first.path());
    ASSERT_TRUE(waitFor([&] { return changes.told.size() == 2; }));
    QTest::qWait(5 * kFastPollMs);
    EXPECT_EQ(changes.told, (QStringList{"+" + second.path(), "-" + first.path()})) << "each change told once";

    // A search that has just listed the ports takes them as known.
    feed->plug(third.path());
    watcher.resync();
    QTest::qWait(5 * kFastPollMs);
    EXPECT_EQ(changes.told.size(), 2);
    EXPECT_EQ(watcher.knownPorts().size(), 2);

    // Stopped, it tells nothing more.
    watcher.stop();
    feed->pull(third.path());
    QTest::qWait(5 * kFastPollMs);
    EXPECT_EQ(changes.told.size(), 2);
}

// The system's source is the search's list without its probe: a port held
// by another program is listed, and no port is ever opened, the one this
// program has open included.
TEST(PortWatcher, TheSystemSourceListsPortsWithoutOpeningThem) {
    EmulatorProcess held, inUse, idle;
    ASSERT_FALSE(idle.path().isEmpty());
    serialtest::PortHolder holder(held.path());
    ASSERT_TRUE(holder.held());
    SerialLink link;
    link.setPortName(inUse.path());
    link.open();
    ASSERT_TRUE(link.isOpen());

    qputenv(kExtraPortsVariable, inUse.path().toLocal8Bit());
    PortWatcher watcher;  // the system's source
    watcher.resync();
    watcher.setInterval(kFastPollMs);
    ToldChanges changes(watcher);
    std::vector<std::unique_ptr<OpenCounter>> opens;
    for (const QString& path : {held.path(), inUse.path(), idle.path()}) {
        opens.push_back(std::make_unique<OpenCounter>(path));
        ASSERT_TRUE(opens.back()->watching()) << path.toStdString();
    }
    watcher.start();

    // Plugged in: another program's port and a free one.
    qputenv(kExtraPortsVariable, (QStringList{inUse.path(), held.path(), idle.path()}.join(':')).toLocal8Bit());
    ASSERT_TRUE(waitFor([&] { return changes.told.size() == 2; }));
    EXPECT_EQ(changes.told, (QStringList{"+" + held.path(), "+" + idle.path()}));
    QTest::qWait(10 * kFastPollMs);
    qunsetenv(kExtraPortsVariable);
    ASSERT_TRUE(waitFor([&] { return changes.told.size() == 5; }));
    watcher.stop();

    for (auto& counter : opens)
        EXPECT_EQ(counter->opensSoFar(), 0);
    EXPECT_TRUE(link.isOpen());
    // The counting sees an open: the search's probe makes one.
    qputenv(kExtraPortsVariable, idle.path().toLocal8Bit());
    enumerateSerialPorts(true);
    qunsetenv(kExtraPortsVariable);
    EXPECT_GT(opens.back()->opensSoFar(), 0);
}

TEST(PortWatcher, ASlowSourceHoldsUpNeitherTheEventLoopNorItself) {
    EmulatorProcess plugged;
    ASSERT_FALSE(plugged.path().isEmpty());
    auto slow = std::make_shared<SlowSource>();
    PortWatcher watcher(slow);
    watcher.resync();
    watcher.setInterval(kFastPollMs);
    ToldChanges changes(watcher);
    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
    ticker.start(10);
    watcher.start();

    slow->feed.plug(plugged.path());
    ASSERT_TRUE(waitFor([&] { return !changes.told.isEmpty(); }));
    QTest::qWait(600);
    EXPECT_EQ(changes.told, QStringList{"+" + plugged.path()});
    EXPECT_EQ(slow->mostInFlight.load(), 1) << "asked again only once it has answered";
    EXPECT_GT(ticks, 40) << "the event loop kept running while the list was read";
}
