#pragma once
// Tells when another program changed the team library, so that a window can
// read it again. A library on a server sends a notice with every change; a
// Jet file sends none, and its listener stays silent.
#include <QObject>
#include <QString>

class QTimer;

namespace codedb {

class LibraryChangeListener : public QObject {
    Q_OBJECT
public:
    // How often the connection's state is looked at (no traffic).
    static constexpr int kDefaultCheckIntervalMs = 1000;

    // Connects on its own connection, in the constructing thread. When that
    // fails, connectionLost() says why once control returns to the event
    // loop; it never throws.
    explicit LibraryChangeListener(const QString& location, QObject* parent = nullptr,
                                   int checkIntervalMs = kDefaultCheckIntervalMs);
    ~LibraryChangeListener() override;

    const QString& location() const { return location_; }
    bool isListening() const { return listening_; }

signals:
    void libraryChanged();
    void connectionLost(const QString& message);

private:
    void listen();
    void checkConnection();
    void lose(const QString& message);
    void closeConnection();

    QString location_;
    QString connectionName_;
    QTimer* checkTimer_ = nullptr;
    bool listening_ = false;
};

}  // namespace codedb
