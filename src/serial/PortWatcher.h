#pragma once
// Notices ports that come and go by asking a PortSource at a steady pace
// and comparing the names with what it knew.
//
// The asking runs on a worker thread: reading the system's device list can
// stall on a misbehaving USB device, and the window must not stall with it.
#include <QFutureWatcher>
#include <QObject>
#include <QTimer>

#include <memory>

#include "PortDiscovery.h"
#include "PortSource.h"

namespace serial {

// What changed between two lists of ports, by port name, each in its list's order.
struct PortChanges {
    SerialPortList added;    // in `now`, not in `before`
    SerialPortList removed;  // in `before`, not in `now`
};
PortChanges comparePorts(const SerialPortList& before, const SerialPortList& now);

class PortWatcher : public QObject {
    Q_OBJECT
public:
    static constexpr int kPollIntervalMs = 1000;

    explicit PortWatcher(std::shared_ptr<const PortSource> source = std::make_shared<SystemPortSource>(),
                         QObject* parent = nullptr);
    ~PortWatcher() override;

    // Another source; what it lists now is taken as known.
    void setSource(std::shared_ptr<const PortSource> source);

    void setInterval(int ms) { m_pollTimer->setInterval(ms); }
    int interval() const { return m_pollTimer->interval(); }

    void start() { m_pollTimer->start(); }
    void stop() { m_pollTimer->stop(); }
    bool isActive() const { return m_pollTimer->isActive(); }

    // Takes the ports present now as known, without a signal: a search that
    // has just listed them calls this, so only later changes are told.
    // A poll still running is dropped.
    void resync();
    // The ports present at the last look.
    const SerialPortList& knownPorts() const { return m_known; }
    bool knowsPort(const QString& portName) const;

signals:
    void portsAdded(const serial::SerialPortList& ports);
    void portsRemoved(const serial::SerialPortList& ports);

private:
    void poll();
    void takePollResult();

    std::shared_ptr<const PortSource> m_source;
    SerialPortList m_known;
    QTimer* m_pollTimer;
    QFutureWatcher<SerialPortList> m_pollResult;
    // Bumped by resync and setSource: a poll begun before belongs to the
    // old baseline and is dropped.
    quint64 m_generation = 0;
    quint64 m_pollGeneration = 0;
};

}  // namespace serial
