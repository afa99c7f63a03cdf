#pragma once
// Keeps an open window in step with a server library that colleagues
// change: a burst of their changes becomes one refresh, a lost connection
// is reported once, and listening resumes by itself once the server is
// back (with a refresh for what was missed meanwhile). A file library is
// not watched.
#include <QFutureWatcher>
#include <QObject>
#include <QString>
#include <memory>

class QTimer;

namespace codedb {
class LibraryChangeListener;
}

namespace ui {

class LibraryWatch : public QObject {
    Q_OBJECT
public:
    // Changes closer together than this are read in one go.
    static constexpr int kSettleMs = 300;
    // How often listening is tried again after the connection was lost.
    static constexpr int kRelistenMs = 3000;

    explicit LibraryWatch(QObject* parent = nullptr, int settleMs = kSettleMs, int relistenMs = kRelistenMs);
    ~LibraryWatch() override;

    // Listens on `location` from now on (nothing for a file or an empty one).
    void watch(const QString& location);
    void stop();
    bool listening() const { return m_listener != nullptr; }

signals:
    // The library changed under the window; read it again.
    void refreshWanted();
    // The server went away; the window keeps what it has.
    void connectionLost(const QString& message);

private:
    void listen();
    void loseConnection(const QString& message);
    // Whether the server answers, asked on a worker thread: a host that
    // dropped off the network would hold a connect for its whole timeout.
    void probeServer();
    void listenAgainIfAnswered();

    QString m_location;
    std::unique_ptr<codedb::LibraryChangeListener> m_listener;
    quint64 m_listenerGeneration = 0;  // which listener a queued loss came from
    QTimer* m_settleTimer;
    QTimer* m_relistenTimer;
    QFutureWatcher<bool> m_probe;
};

}  // namespace ui
