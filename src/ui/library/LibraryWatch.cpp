#include "ui/library/LibraryWatch.h"

#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include "codedb/CodeLibrary.h"
#include "codedb/LibraryChangeListener.h"
#include "codedb/LibraryLocation.h"

namespace ui {

LibraryWatch::LibraryWatch(QObject* parent, int settleMs, int relistenMs)
    : QObject(parent), m_settleTimer(new QTimer(this)), m_relistenTimer(new QTimer(this)) {
    m_settleTimer->setObjectName(QStringLiteral("librarySettleTimer"));
    m_settleTimer->setSingleShot(true);
    m_settleTimer->setInterval(settleMs);
    // Not restarted by each change: a steady stream still refreshes at this pace.
    connect(m_settleTimer, &QTimer::timeout, this, &LibraryWatch::refreshWanted);
    m_relistenTimer->setObjectName(QStringLiteral("relistenTimer"));
    m_relistenTimer->setSingleShot(true);
    m_relistenTimer->setInterval(relistenMs);
    connect(m_relistenTimer, &QTimer::timeout, this, &LibraryWatch::probeServer);
    connect(&m_probe, &QFutureWatcher<bool>::finished, this, &LibraryWatch::listenAgainIfAnswered);
}

LibraryWatch::~LibraryWatch() = default;

void LibraryWatch::watch(const QString& location) {
    stop();
    m_location = location;
    listen();
}

void LibraryWatch::stop() {
    m_probe.setFuture(QFuture<bool>());
    m_settleTimer->stop();
    m_relistenTimer->stop();
    m_listener.reset();
    m_location.clear();
}

void LibraryWatch::listen() {
    m_listener.reset();
    if (!codedb::isServerLocation(m_location))
        return;
    // A listener that cannot connect says so through connectionLost.
    m_listener = std::make_unique<codedb::LibraryChangeListener>(m_location);
    connect(m_listener.get(), &codedb::LibraryChangeListener::libraryChanged, this, [this] {
        if (!m_settleTimer->isActive())
            m_settleTimer->start();
    });
    // Queued, so the listener is not deleted under its own signal; a loss
    // reported by a listener since replaced is old news.
    const quint64 generation = ++m_listenerGeneration;
    connect(
        m_listener.get(), &codedb::LibraryChangeListener::connectionLost, this,
        [this, generation](const QString& message) {
            if (m_listener && generation == m_listenerGeneration)
                loseConnection(message);
        },
        Qt::QueuedConnection);
}

void LibraryWatch::loseConnection(const QString& message) {
    m_listener.reset();
    m_settleTimer->stop();
    // Before telling: the window may tell it in a modal box, whose own
    // event loop must go on trying to listen again and catching up.
    m_relistenTimer->start();
    emit connectionLost(message);
}

void LibraryWatch::probeServer() {
    m_probe.setFuture(QtConcurrent::run([location = m_location] {
        try {
            codedb::CodeLibrary(location).recordCount();
            return true;
        } catch (const codedb::CodeLibraryError&) {
            return false;
        }
    }));
}

void LibraryWatch::listenAgainIfAnswered() {
    if (!m_probe.future().isValid() || m_location.isEmpty())
        return;
    if (!m_probe.future().result()) {
        m_relistenTimer->start();
        return;
    }
    listen();
    // What colleagues changed while nobody listened.
    if (m_listener && m_listener->isListening())
        m_settleTimer->start();
}

}  // namespace ui
