/*
 * Attaches a watcher that filters the dialog's events and is owned by the dialog. On the dialog's
 * first paint it queues a print followed by done(0), so the dialog ends right after that paint
 * finishes.
 */
#include "ui/templates/FirstPaint.h"

#include <QDialog>
#include <QEvent>
#include <QTimer>

#include <cstdio>

namespace ui {

namespace {

class FirstPaintWatcher : public QObject {
public:
    explicit FirstPaintWatcher(QDialog* dialog) : QObject(dialog), m_dialog(dialog) { dialog->installEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // m_seen stops later paints from queuing a second print and done call.
        if (watched == m_dialog && event->type() == QEvent::Paint && !m_seen) {
            m_seen = true;
            // Queued: runs once the paint has returned.
            QTimer::singleShot(0, m_dialog, [dialog = m_dialog] {
                std::printf("first_paint\n");
                std::fflush(stdout);
                dialog->done(0);
            });
        }
        // Returning false never consumes the event, so the paint itself goes ahead.
        return false;
    }

private:
    QDialog* m_dialog;
    bool m_seen = false;
};

}  // namespace

void endAfterFirstPaint(QDialog* dialog) { new FirstPaintWatcher(dialog); }

}  // namespace ui
