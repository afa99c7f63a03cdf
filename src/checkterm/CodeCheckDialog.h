#pragma once
// "投影机码测试": a serial terminal with free choice of port and line
// settings. It shows every byte received, in hex or as characters, names the
// library commands a burst is made of, sends the chosen model's commands on
// request and saves what it received.
#include <QString>
#include <optional>
#include <vector>

#include "ReceiveDisplay.h"
#include "ReceiveMonitor.h"
#include "ReceiveSaving.h"
#include "TemplateDialog.h"
#include "codedb/ProjectorRecord.h"
#include "serial/PortDiscovery.h"
#include "serial/SerialLink.h"

class PortLamp;
class QCheckBox;
class QComboBox;
class QPlainTextEdit;
class QPushButton;

namespace checkterm {

// What the main window hands over: its loaded records and the one chosen.
struct CodeCheckContext {
    std::vector<codedb::ProjectorRecord> records;
    std::optional<codedb::ProjectorRecord> chosen;
};

}  // namespace checkterm

class CodeCheckDialog : public TemplateDialog {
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
    PortLamp* portLamp() const { return m_lamp; }
    // The dialog decided to end (the port was taken) and will as soon as it runs.
    bool ending() const { return m_ending; }

    // Writes what `request` asks for to `path`; the reason when it could not.
    std::optional<QString> save(const QString& path, const checkterm::SaveRequest& request);

    // Reading pauses while this much received waits to be shown.
    static constexpr qsizetype kMaxBacklogBytes = 256 * 1024;

public slots:
    void togglePort();
    void clearReceive();
    void searchPorts();
    // Asks what to save and where, then saves.
    void saveReceived();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void findControls();
    void connectControls();
    void openSelected(const QString& settings);
    void applySettings();
    void showPortState();
    void readReceived();
    void resumeReading();
    void sendCommand(const QString& name, const QString& hexText);
    void updateSendButtons();
    void endAsCancelled();
    QString selectedSettings() const;

    std::optional<codedb::ProjectorRecord> m_chosen;
    serial::SerialLink m_link;
    checkterm::ReceiveDisplay* m_display = nullptr;
    checkterm::ReceiveMonitor* m_monitor = nullptr;
    bool m_readingPaused = false;
    bool m_ending = false;

    QComboBox* m_portSelector = nullptr;
    QComboBox* m_baudSelector = nullptr;
    QComboBox* m_paritySelector = nullptr;
    QComboBox* m_dataBitsSelector = nullptr;
    QComboBox* m_stopBitsSelector = nullptr;
    QCheckBox* m_hexDisplay = nullptr;
    QPushButton* m_toggleButton = nullptr;
    QPlainTextEdit* m_receiveText = nullptr;
    std::vector<QPushButton*> m_sendButtons;
    PortLamp* m_lamp = nullptr;
};
