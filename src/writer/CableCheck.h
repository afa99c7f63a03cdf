#pragma once
// The serial cable check: opens the port at 9600,n,8,1, sends the cable
// token and waits one second for the controller to answer with the
// same eight letters, in one receive event or in several.
#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTimer>

namespace serial {
class SerialLink;
}

namespace writer {

class ReceiveLog;

struct CableCheckTiming {
    int answerWaitMs = 1000;  // one tick, then the verdict
};

enum class CableOutcome {
    Healthy,    // the token came back before the tick
    NoAnswer,   // nothing, or something else, by the tick
    PortBusy,   // the port would not close; nothing sent
    PortError,  // the serial control refused or the device went away
};

class CableCheck : public QObject {
    Q_OBJECT
public:
    CableCheck(serial::SerialLink& link, ReceiveLog& received, CableCheckTiming timing = {}, QObject* parent = nullptr);

    // Opens `port` (a listed name or a device path) and sends the token.
    // False when it did not start; finished has then been emitted.
    bool start(const QString& port);
    bool running() const { return m_running; }

signals:
    // The text to show: kMsgCableOk (outcome Healthy) the moment the answer
    // arrives, the failure text at the tick, or the port's refusal.
    void message(const QString& text, writer::CableOutcome outcome);
    // At the tick (or at once on a refusal). The port opened by the check is
    // closed again by then.
    void finished(writer::CableOutcome outcome, const QString& text);

private:
    void onReceived(const QByteArray& bytes);
    void onTick();
    void onPortLost(const QString& text);
    void onPortOpenChanged(bool open);
    void finish(CableOutcome outcome, const QString& text, bool closePort, bool announce);

    serial::SerialLink& m_link;
    CableCheckTiming m_timing;
    QTimer m_timer;
    QByteArray m_answer;  // bytes received since the token went out
    bool m_running = false;
    bool m_ok = false;
    bool m_ownsPort = false;  // the port is still the one this check opened
};

}  // namespace writer

Q_DECLARE_METATYPE(writer::CableOutcome)
