#pragma once
// How far a CSV import has come, shared between the worker thread that reads
// and writes and the window that shows it and may cancel it. Cancelling is
// heard until the write begins; the write itself is all or nothing.
#include <QByteArray>
#include <QProgressDialog>
#include <QTimer>
#include <atomic>
#include <memory>

#include "codedb/CsvRecords.h"

namespace ui {

class CsvImportProgress {
public:
    // Thrown out of the reading when the user cancelled.
    struct Cancelled {};

    explicit CsvImportProgress(qint64 totalBytes) : m_total(qMax<qint64>(1, totalBytes)) {}

    // The CSV handed to the reader a piece at a time, counting what was read.
    codedb::CsvSource reading(const QByteArray& bytes);
    // False when cancelled before: nothing will be written then.
    bool startWriting();

    void cancel() { m_cancelled = true; }
    bool cancelled() const { return m_cancelled; }
    bool writing() const { return m_writing; }
    // Of what is to be read, per thousand.
    int perMille() const { return int(m_read * 1000 / m_total); }

private:
    const qint64 m_total;
    std::atomic<qint64> m_read{0};
    std::atomic<bool> m_cancelled{false};
    std::atomic<bool> m_writing{false};
};

// The window's view of an import: shown once it has run a moment, with a
// cancel button until the write begins.
class CsvImportProgressDialog : public QProgressDialog {
    Q_OBJECT
public:
    CsvImportProgressDialog(std::shared_ptr<CsvImportProgress> progress, QWidget* window);
    // The import has ended: closes and goes.
    void finish();

private:
    void follow();

    std::shared_ptr<CsvImportProgress> m_progress;
    QTimer m_poll;
};

}  // namespace ui
