#pragma once
// What happens to received bytes: they are logged raw, shown, and grouped
// into bursts (no gap of kBurstGapMs or more between arrivals). At a
// burst's end, a burst made wholly of library commands gets a line naming
// them and the models that have them.
#include <QByteArrayView>
#include <QElapsedTimer>
#include <QObject>
#include <QString>

#include "checkterm/CommandRecognizer.h"
#include "checkterm/RawReceiveLog.h"
#include "checkterm/ReceiveDisplay.h"

class QTimer;

namespace checkterm {

class ReceiveMonitor : public QObject {
    Q_OBJECT
public:
    ReceiveMonitor(ReceiveDisplay& display, CommandRecognizer recognizer, QObject* parent = nullptr);

    static constexpr int kBurstGapMs = 50;

    // The model named first in recognition lines.
    void setChosenModel(const QString& model) { m_chosenModel = model; }
    void setDisplayMode(DisplayMode mode) { m_mode = mode; }
    DisplayMode displayMode() const { return m_mode; }

    void receive(QByteArrayView bytes);
    // The receive area is emptied, the raw log too, and a burst under way is forgotten.
    void clear();

    RawReceiveLog& rawLog() { return m_raw; }
    const CommandRecognizer& recognizer() const { return m_recognizer; }
    bool burstUnderWay() const { return m_inBurst; }

private:
    void checkBurstEnd();
    void endBurst();

    ReceiveDisplay& m_display;
    CommandRecognizer m_recognizer;
    RawReceiveLog m_raw;
    QString m_chosenModel;
    DisplayMode m_mode = DisplayMode::Hex;
    QTimer* m_gapTimer;
    QElapsedTimer m_sinceLastArrival;
    bool m_inBurst = false;
};

}  // namespace checkterm
