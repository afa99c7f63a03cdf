#pragma once
// Library work on a worker thread. A file another program holds, or a server
// host gone from the network, can keep a library call waiting for seconds;
// the window hands every such call here and gets its result back on the UI
// thread, in the order the calls were given. One thread runs them all, one
// after another, so a server connection made by one call serves the next.
#include <QFutureWatcher>
#include <QObject>
#include <QThreadPool>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>
#include <functional>
#include <memory>
#include <optional>

#include "codedb/CodeLibrary.h"

namespace ui {

// What a library call gave: its value, or the message of its failure.
template <typename T>
struct LibraryResult {
    std::optional<T> value;
    QString error;
    bool stale = false;  // refused: the record is no longer as it was read
    // A server library that wants a password (again, when `wrongPassword`).
    bool passwordRequired = false;
    bool wrongPassword = false;
    bool ok() const { return value.has_value(); }
};

// A call the user started, which disables what would start another and
// shows the wait; or a read the window makes on its own (the first list, a
// change another program made), which stays out of sight.
enum class LibraryCall { Shown, Background };

class LibraryWorker : public QObject {
    Q_OBJECT
public:
    // How long a call may run before the window says that it waits.
    static constexpr int kNoticeDelayMs = 300;

    explicit LibraryWorker(QObject* parent = nullptr);
    // Waits for the call that is running; calls not yet begun still run.
    ~LibraryWorker() override;

    bool busy() const { return m_pending > 0; }

    // The library this worker opens; the handle it keeps is dropped, and
    // calls given from now on use the new one.
    void setLocation(const QString& location, int lockWaitMs);

    // Runs `work` with the library on the worker thread, then `done` with
    // its result on the UI thread. A CodeLibraryError becomes the result's
    // message.
    template <typename T>
    void run(std::function<T(codedb::CodeLibrary&)> work, std::function<void(LibraryResult<T>)> done,
             LibraryCall call = LibraryCall::Shown) {
        auto handle = m_handle;
        const bool shown = call == LibraryCall::Shown;
        if (shown)
            started();
        auto* watcher = new QFutureWatcher<LibraryResult<T>>(this);
        connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, shown, done = std::move(done)] {
            LibraryResult<T> result = watcher->future().takeResult();
            watcher->deleteLater();
            if (shown)
                ended();
            done(std::move(result));
        });
        watcher->setFuture(QtConcurrent::run(&m_thread, [handle, work = std::move(work)] {
            LibraryResult<T> result;
            try {
                result.value = work(handle->library());
            } catch (const codedb::StaleRecordError& e) {
                result.error = e.message();
                result.stale = true;
                handle->forget();
            } catch (const codedb::PasswordRequiredError& e) {
                result.error = e.message();
                result.passwordRequired = true;
                result.wrongPassword = e.wrongPassword();
                handle->forget();
            } catch (const codedb::CodeLibraryError& e) {
                result.error = e.message();
                handle->forget();
            }
            return result;
        }));
    }

signals:
    void busyChanged(bool busy);
    // A call has run for kNoticeDelayMs (true), or the last one ended (false).
    void waitingChanged(bool waiting);

private:
    // The library as the worker thread opened it, kept between calls and
    // opened anew after a failure.
    class Handle {
    public:
        Handle(QString location, int lockWaitMs) : m_location(std::move(location)), m_lockWaitMs(lockWaitMs) {}
        codedb::CodeLibrary& library();
        void forget() { m_library.reset(); }

    private:
        QString m_location;
        int m_lockWaitMs;
        std::unique_ptr<codedb::CodeLibrary> m_library;
    };

    void started();
    void ended();

    QThreadPool m_thread;
    std::shared_ptr<Handle> m_handle;
    int m_pending = 0;
    QTimer m_noticeTimer;
    bool m_waiting = false;
};

}  // namespace ui
