#include "checkterm/ReceiveMonitor.h"

#include <QDateTime>
#include <QTimer>

namespace checkterm {

ReceiveMonitor::ReceiveMonitor(ReceiveDisplay& display, CommandRecognizer recognizer, QObject* parent)
    : QObject(parent), m_display(display), m_recognizer(std::move(recognizer)), m_gapTimer(new QTimer(this)) {
    m_gapTimer->setSingleShot(true);
    m_gapTimer->setTimerType(Qt::PreciseTimer);
    connect(m_gapTimer, &QTimer::timeout, this, &ReceiveMonitor::checkBurstEnd);
}

void ReceiveMonitor::receive(QByteArrayView bytes) {
    if (bytes.isEmpty())
        return;
    if (!m_inBurst) {
        m_inBurst = true;
        m_display.markBurst(QDateTime::currentDateTime());
    }
    m_sinceLastArrival.start();
    // Re-arming on every read would cost a timer registration per read on a
    // fast line; the timer instead checks, when it fires, how long the line
    // has really been quiet.
    if (!m_gapTimer->isActive())
        m_gapTimer->start(kBurstGapMs);
    m_raw.append(bytes);
    m_recognizer.feed(bytes);
    m_display.appendBytes(bytes, m_mode);
}

void ReceiveMonitor::checkBurstEnd() {
    const qint64 quiet = m_sinceLastArrival.elapsed();
    if (quiet < kBurstGapMs) {
        m_gapTimer->start(int(kBurstGapMs - quiet));
        return;
    }
    endBurst();
}

void ReceiveMonitor::endBurst() {
    m_inBurst = false;
    for (const QByteArray& command : m_recognizer.finishBurst())
        m_display.appendNote(recognitionLine(m_recognizer.ownersOf(command), m_chosenModel));
}

void ReceiveMonitor::clear() {
    m_gapTimer->stop();
    m_inBurst = false;
    m_recognizer.resetBurst();
    m_raw.clear();
    m_display.clear();
}

}  // namespace checkterm
