/*
 * Runs library calls on a pool of one thread and counts how many are pending. busyChanged is
 * emitted when the count rises from zero and when it returns to zero. waitingChanged is emitted
 * once a call has run past kNoticeDelayMs, and again when the count returns to zero. The library
 * sits in a Handle that opens its CodeLibrary only on its first library() call.
 */
#include "ui/library/LibraryWorker.h"

namespace ui {

LibraryWorker::LibraryWorker(QObject* parent) : QObject(parent) {
    m_thread.setMaxThreadCount(1);
    // The same thread for every call: a server connection belongs to the
    // thread that made it.
    m_thread.setExpiryTimeout(-1);
    m_noticeTimer.setSingleShot(true);
    m_noticeTimer.setInterval(kNoticeDelayMs);
    connect(&m_noticeTimer, &QTimer::timeout, this, [this] {
        m_waiting = true;
        emit waitingChanged(true);
    });
    // Starts on the default data.mdb with the default lock wait until setLocation is called.
    setLocation(codedb::CodeLibrary::defaultPath(), codedb::CodeLibrary::kDefaultLockWaitMs);
}

// Waits for queued calls to finish before the pool is destroyed.
LibraryWorker::~LibraryWorker() { m_thread.waitForDone(); }

void LibraryWorker::setLocation(const QString& location, int lockWaitMs) {
    // Nothing is opened here; the new Handle opens its library on first use.
    m_handle = std::make_shared<Handle>(location, lockWaitMs);
}

codedb::CodeLibrary& LibraryWorker::Handle::library() {
    if (!m_library)
        m_library = std::make_unique<codedb::CodeLibrary>(m_location, m_lockWaitMs);
    return *m_library;
}

void LibraryWorker::started() {
    // Only the step from zero starts the notice timer and reports busy. For example, two
    // overlapping calls produce a single busyChanged(true).
    if (m_pending++ == 0) {
        m_noticeTimer.start();
        emit busyChanged(true);
    }
}

void LibraryWorker::ended() {
    if (--m_pending > 0)
        return;
    m_noticeTimer.stop();
    // waitingChanged(false) is sent only if the timer had fired.
    if (m_waiting) {
        m_waiting = false;
        emit waitingChanged(false);
    }
    emit busyChanged(false);
}

}  // namespace ui
