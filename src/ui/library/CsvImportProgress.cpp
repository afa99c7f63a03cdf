/*
 * Carries an import's progress between a worker thread and a progress dialog through atomics. The
 * worker pulls the CSV through reading(), which hands out fixed-size pieces and records the bytes
 * read, and calls startWriting before the all-or-nothing write. The dialog polls on a timer, shows
 * per-mille progress, and once writing starts drops its cancel button and shows a busy bar.
 */
#include "ui/library/CsvImportProgress.h"

#include <QPushButton>

namespace ui {

namespace {
// Small enough for the bar to move and a cancel to be heard soon.
constexpr qsizetype kPieceBytes = 64 * 1024;
constexpr int kPollMs = 50;
constexpr int kShowAfterMs = 300;
}  // namespace

codedb::CsvSource CsvImportProgress::reading(const QByteArray& bytes) {
    // bytes is captured by reference, so the array must outlive every call of the source; at is
    // the lambda's own read position.
    return [this, &bytes, at = qsizetype(0)](QByteArray& chunk) mutable {
        if (m_cancelled)
            throw Cancelled{};
        // Returning false tells the reader the input is exhausted.
        if (at >= bytes.size())
            return false;
        chunk = bytes.mid(at, kPieceBytes);
        at += chunk.size();
        m_read = at;
        return true;
    };
}

bool CsvImportProgress::startWriting() {
    m_writing = true;
    return !m_cancelled;
}

CsvImportProgressDialog::CsvImportProgressDialog(std::shared_ptr<CsvImportProgress> progress, QWidget* window)
    : QProgressDialog(QStringLiteral("正在读取 CSV…"), QStringLiteral("取消"), 0, 1000, window),
      m_progress(std::move(progress)) {
    setObjectName(QStringLiteral("csvImportProgress"));
    setWindowTitle(QStringLiteral("导入 CSV"));
    setWindowModality(Qt::WindowModal);
    setMinimumDuration(kShowAfterMs);
    // Without autoClose and autoReset the dialog stays up until finish, even once the value
    // reaches the maximum.
    setAutoClose(false);
    setAutoReset(false);
    setValue(0);
    connect(this, &QProgressDialog::canceled, this, [this] {
        m_progress->cancel();
        setLabelText(m_progress->writing() ? QStringLiteral("正在写入代码库，已无法取消…") : QStringLiteral("正在取消…"));
    });
    connect(&m_poll, &QTimer::timeout, this, &CsvImportProgressDialog::follow);
    m_poll.start(kPollMs);
}

void CsvImportProgressDialog::follow() {
    if (m_progress->writing() && !m_progress->cancelled()) {
        setLabelText(QStringLiteral("正在写入代码库…"));
        setCancelButton(nullptr);
        // A 0 to 0 range makes QProgressDialog show a busy indicator, since the write's progress
        // is not counted.
        setRange(0, 0);
        return;
    }
    if (!m_progress->cancelled())
        setValue(m_progress->perMille());
}

void CsvImportProgressDialog::finish() {
    m_poll.stop();
    close();
    deleteLater();
}

}  // namespace ui
