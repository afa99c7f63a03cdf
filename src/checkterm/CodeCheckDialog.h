#pragma once
// "投影机码测试": a serial terminal with free choice of port and line
// settings. It shows every byte received, in hex or as characters, optionally
// each burst with its time, names the library commands a burst is made of,
// sends the chosen model's commands and what is typed, saves or logs what it
// received, finds in it, and reopens a port that was pulled and plugged back.
// The window can grow; the receive area takes the room.
#include <QElapsedTimer>
#include <QString>
#include <optional>
#include <vector>

#include "checkterm/LiveLog.h"
#include "checkterm/ReceiveDisplay.h"
#include "checkterm/ReceiveMonitor.h"
#include "checkterm/ReceiveSaving.h"
#include "checkterm/SendHistory.h"
#include "checkterm/TerminalLayout.h"
#include "codedb/ProjectorRecord.h"
#include "serial/PortDiscovery.h"
#include "serial/SerialLink.h"
#include "ui/templates/TemplateDialog.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTimer;

namespace ui {
class PortLamp;
}

namespace checkterm {

// What the main window hands over: its loaded records and the one chosen.
struct CodeCheckContext {
    std::vector<codedb::ProjectorRecord> records;
    std::optional<codedb::ProjectorRecord> chosen;
};

class CodeCheckDialog : public ui::TemplateDialog {
    Q_OBJECT
public:
    // Lists the ports and opens the first at 9600,n,8,1. When another program
    // holds it the user is told and the dialog ends as soon as it runs.
    explicit CodeCheckDialog(const checkterm::CodeCheckContext& context, QWidget* parent = nullptr);
    ~CodeCheckDialog() override;

    // Fills the port selector from these ports; the selection stays while
    // its port is listed, and the open port stays listed while open.
    void setAvailablePorts(const serial::SerialPortList& ports);

    serial::SerialLink& serialLink() { return m_link; }
    checkterm::ReceiveDisplay& display() { return *m_display; }
    checkterm::ReceiveMonitor& monitor() { return *m_monitor; }
    ui::PortLamp* portLamp() const { return m_lamp; }
    // The dialog decided to end (the port was taken) and will as soon as it runs.
    bool ending() const { return m_ending; }

    // Writes what `request` asks for to `path`; the reason when it could not.
    std::optional<QString> save(const QString& path, const checkterm::SaveRequest& request);

    // Starts the live log; the reason when the file cannot be opened.
    std::optional<QString> startLog(const checkterm::LogRequest& request);
    void stopLog();
    const checkterm::LiveLog& liveLog() const { return m_liveLog; }
    const checkterm::SendHistory& sendHistory() const { return m_history; }
    // A lost port is being waited for, to be reopened.
    bool reopenPending() const;
    // How long a lost port is waited for (kReopenWindowMs unless a test says otherwise).
    void setReopenWindow(int ms) { m_reopenWindowMs = ms; }

    // Reading pauses while this much received waits to be shown.
    static constexpr qsizetype kMaxBacklogBytes = 256 * 1024;
    // A lost port that comes back this soon is reopened; it is looked for this often.
    static constexpr int kReopenWindowMs = 60 * 1000;
    static constexpr int kReopenPollMs = 250;

public slots:
    void togglePort();
    void clearReceive();
    void searchPorts();
    // Asks what to save and where, then saves.
    void saveReceived();
    // Sends what the send line holds, as text or hex.
    void sendTyped();
    // Stops the live log, or asks what to log and where, then starts it.
    void toggleLog();
    // Selects the next (or previous) match of the find field in the receive area.
    void findNext();
    void findPrevious();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void findControls();
    void connectControls();
    void openSelected(const QString& settings);
    void applySettings();
    void showPortState();
    void readReceived();
    void resumeReading();
    void sendCommand(const QString& name, const QString& hexText);
    bool sendBytes(const QByteArray& bytes);
    void logFailed(const QString& failure);
    void onPortLost(const QString& text);
    void tryReopen();
    void stopReopening();
    void find(bool backward);
    void setUpGrowing();
    void placeControls();
    void updateSendButtons();
    void endAsCancelled();
    QString selectedSettings() const;

    std::optional<codedb::ProjectorRecord> m_chosen;
    serial::SerialLink m_link;
    checkterm::ReceiveDisplay* m_display = nullptr;
    checkterm::ReceiveMonitor* m_monitor = nullptr;
    bool m_readingPaused = false;
    bool m_ending = false;
    checkterm::LiveLog m_liveLog;
    checkterm::SendHistory m_history;
    QTimer* m_reopenTimer = nullptr;
    QElapsedTimer m_sinceLoss;
    int m_reopenWindowMs = kReopenWindowMs;
    QString m_lostPort;
    QString m_lostSettings;
    struct Placed {
        QWidget* widget;
        QRect place;  // in the template's size
        checkterm::Anchor anchor;
    };
    std::vector<Placed> m_placed;
    QSize m_templateSize;

    QComboBox* m_portSelector = nullptr;
    QComboBox* m_baudSelector = nullptr;
    QComboBox* m_paritySelector = nullptr;
    QComboBox* m_dataBitsSelector = nullptr;
    QComboBox* m_stopBitsSelector = nullptr;
    QCheckBox* m_hexDisplay = nullptr;
    QPushButton* m_toggleButton = nullptr;
    QPlainTextEdit* m_receiveText = nullptr;
    std::vector<QPushButton*> m_sendButtons;
    QLineEdit* m_sendEdit = nullptr;
    QPushButton* m_sendButton = nullptr;
    QComboBox* m_sendModeSelector = nullptr;
    QComboBox* m_lineEndingSelector = nullptr;
    QPushButton* m_logButton = nullptr;
    QCheckBox* m_reopenCheck = nullptr;
    QLineEdit* m_findEdit = nullptr;
    ui::PortLamp* m_lamp = nullptr;
};

}  // namespace checkterm
