/*
 * Notices ports appearing and disappearing by asking a PortSource on a worker thread each time the
 * poll timer fires, then comparing the answer with the last known list. A generation counter,
 * bumped by resync, discards any poll started before a resync or a change of source. Only one poll
 * runs at a time.
 */
#include "PortWatcher.h"

#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>

namespace serial {
namespace {

bool listsName(const SerialPortList& ports, const QString& portName) {
    return std::any_of(ports.cbegin(), ports.cend(),
                       [&](const SerialPortEntry& entry) { return entry.portName == portName; });
}

}  // namespace

// Entries are matched by port name only. Example: before ttyS0, ttyUSB0 and now ttyS0, ttyACM0
// give added ttyACM0 and removed ttyUSB0.
PortChanges comparePorts(const SerialPortList& before, const SerialPortList& now) {
    PortChanges changes;
    for (const SerialPortEntry& entry : now)
        if (!listsName(before, entry.portName))
            changes.added.append(entry);
    for (const SerialPortEntry& entry : before)
        if (!listsName(now, entry.portName))
            changes.removed.append(entry);
    return changes;
}

PortWatcher::PortWatcher(std::shared_ptr<const PortSource> source, QObject* parent)
    : QObject(parent), m_source(std::move(source)), m_pollTimer(new QTimer(this)) {
    m_pollTimer->setObjectName(QStringLiteral("portPollTimer"));
    m_pollTimer->setInterval(kPollIntervalMs);
    connect(m_pollTimer, &QTimer::timeout, this, &PortWatcher::poll);
    connect(&m_pollResult, &QFutureWatcher<SerialPortList>::finished, this, &PortWatcher::takePollResult);
}

// A poll still running finishes on its own; it holds its source.
PortWatcher::~PortWatcher() = default;

void PortWatcher::setSource(std::shared_ptr<const PortSource> source) {
    m_source = std::move(source);
    resync();
}

void PortWatcher::resync() {
    ++m_generation;
    m_known = m_source->presentPorts();
}

bool PortWatcher::knowsPort(const QString& portName) const { return listsName(m_known, portName); }

void PortWatcher::poll() {
    // A slow source is asked again only once it has answered.
    if (m_pollResult.isRunning())
        return;
    m_pollGeneration = m_generation;
    // The lambda holds its own copy of the shared source, so a setSource during the poll cannot
    // free it.
    m_pollResult.setFuture(QtConcurrent::run([source = m_source] { return source->presentPorts(); }));
}

void PortWatcher::takePollResult() {
    if (m_pollGeneration != m_generation)
        return;
    SerialPortList now = m_pollResult.future().takeResult();
    const PortChanges changes = comparePorts(m_known, now);
    // The list is stored before signalling, so slots that call knowsPort see the new list.
    m_known = std::move(now);
    if (!changes.removed.isEmpty())
        emit portsRemoved(changes.removed);
    if (!changes.added.isEmpty())
        emit portsAdded(changes.added);
}

}  // namespace serial
