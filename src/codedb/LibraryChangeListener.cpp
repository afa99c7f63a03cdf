/*
 * For a server location, keeps a connection of its own subscribed to the library's change channel
 * and re-emits each notification as libraryChanged. A timer started after a successful
 * subscription polls whether the driver has marked that connection broken and, if so, reports
 * connectionLost once and closes it. A failure while starting is reported the same way but queued,
 * and any other location leaves the object idle with no timer. closeConnection ends every path:
 * start failure, loss and destruction.
 */
#include "LibraryChangeListener.h"

#include <QSqlDriver>
#include <QSqlError>
#include <QTimer>

#include "LibraryErrors.h"
#include "LibraryLocation.h"
#include "server/ServerConnection.h"
#include "server/ServerSchema.h"

namespace codedb {

LibraryChangeListener::LibraryChangeListener(const QString& location, QObject* parent, int checkIntervalMs)
    : QObject(parent), location_(location) {
    // checkTimer_ stays null here; listening_ stays false, so checkConnection never touches it.
    if (!isServerLocation(location_)) return;
    checkTimer_ = new QTimer(this);
    checkTimer_->setInterval(checkIntervalMs);
    connect(checkTimer_, &QTimer::timeout, this, &LibraryChangeListener::checkConnection);
    listen();
}

LibraryChangeListener::~LibraryChangeListener() { closeConnection(); }

void LibraryChangeListener::listen() {
    const server::ServerUrl url = server::ServerUrl::parse(location_);
    connectionName_ = server::uniqueConnectionName(QStringLiteral("listener"));
    QString failure;
    {
        QSqlDatabase db = server::addConnection(connectionName_);
        try {
            server::openConnection(db, url);
            if (!db.driver()->subscribeToNotification(QString::fromLatin1(server::kChangeChannel)))
                failure = QStringLiteral("无法收听代码库 %1 的修改通知：%2")
                              .arg(url.display(), db.driver()->lastError().databaseText().trimmed());
        } catch (const CodeLibraryError& e) {
            failure = e.message();
        }
        if (failure.isEmpty()) {
            QSqlDriver* driver = db.driver();
            // Connected only after the subscription succeeded, so a failed start leaves no
            // notification route.
            connect(driver, &QSqlDriver::notification, this, [this] { emit libraryChanged(); });
        }
    }
    if (!failure.isEmpty()) {
        closeConnection();
        // Queued so the signal arrives after the constructor has returned and the owner has had a
        // chance to connect to it.
        QMetaObject::invokeMethod(this, [this, failure] { emit connectionLost(failure); }, Qt::QueuedConnection);
        return;
    }
    listening_ = true;
    checkTimer_->start();
}

// The driver reads the connection's socket as notices arrive; when the
// server goes away that read marks the connection broken, which costs
// nothing to look at.
void LibraryChangeListener::checkConnection() {
    if (!listening_) return;
    if (server::connectionBroken(QSqlDatabase::database(connectionName_, false)))
        lose(QStringLiteral("与代码库服务器 %1 的连接断开了，列表不再自动更新")
                 .arg(server::ServerUrl::parse(location_).hostPort()));
}

// The timer stops first so no further check runs on a connection being closed.
void LibraryChangeListener::lose(const QString& message) {
    listening_ = false;
    checkTimer_->stop();
    closeConnection();
    emit connectionLost(message);
}

void LibraryChangeListener::closeConnection() {
    // An empty name means never opened or already closed, so the destructor after a loss does
    // nothing twice.
    if (connectionName_.isEmpty()) return;
    {
        QSqlDatabase db = QSqlDatabase::database(connectionName_, false);
        // The driver's notification signal is cut off so no late notice reaches this object.
        if (db.driver()) disconnect(db.driver(), nullptr, this, nullptr);
        db.close();
    }
    QSqlDatabase::removeDatabase(connectionName_);
    connectionName_.clear();
}

}  // namespace codedb
