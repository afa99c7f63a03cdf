#pragma once
// The main dialog (template 102): the code list, the record fields and every
// control of the tool.
#include <QString>
#include <QTimer>
#include <utility>
#include <vector>

#include "TemplateDialog.h"
#include "codedb/ProjectorRecord.h"
#include "serial/CMSComm.h"
#include "serial/PortState.h"
#include "writer/CableCheck.h"
#include "writer/ReceiveLog.h"
#include "writer/WriteSession.h"

namespace codedb {
class CodeLibrary;
}
class CodeListView;
class PortLamp;
class QComboBox;
class QMenu;

// Intervals of the write session (timers 5 and 12, the frame pauses) and of
// the cable check (timer 6). Users get the documented ones; tests shorten them.
struct DialogTiming {
    writer::WriteTiming write;
    writer::CableCheckTiming cable;
};

class CCodeWriterDlg : public TemplateDialog {
    Q_OBJECT
public:
    // `libraryPath` is the code library the application opened at start.
    explicit CCodeWriterDlg(const QString& libraryPath, QWidget* parent = nullptr,
                            const DialogTiming& timing = {});
    ~CCodeWriterDlg() override;

    const QString& libraryPath() const { return m_libraryPath; }

    // Field exchange over every binding at once: fetch reads the controls
    // into the members, show writes the members into the controls.
    void UpdateData(bool fetch);

    void OnSysCommand(int nID);
    void OnShowHelp();
    void OnClickCodeList();
    void FillCodeList(const codedb::CodeLibrary& library);

    // Port handling: the dialog wires selector 1047, buttons 1048 and 1049,
    // the lamp and timer 13 to m_portState.
    void FillPortList();
    void OnSearchPorts();
    void TogglePort();
    void OnSelChangePort();
    void OnSearchFollowUp();

    // Writing to the controller: button 1026, the cable check 1027, the
    // controller-type radios 1034, 1035, 1041 and the one-key button 1045.
    void OnWriteCodes();
    void OnCableCheck();
    void OnSelect2010Controller();
    void OnSelectTextController();
    void OnOneKeyClicked();
    // A write session or a cable check is running.
    bool busy() const { return m_session.running() || m_cableCheck.running(); }
    writer::WriteSession& session() { return m_session; }
    writer::CableCheck& cableCheck() { return m_cableCheck; }

    CodeListView* codeList() const { return m_listCodes; }
    PortLamp* portLamp() const { return m_lamp; }
    // The window's own menu (the system menu's place on this platform).
    QMenu* windowMenu() const { return m_windowMenu; }
    CMSComm& comm() { return m_MSComm; }
    serial::PortState& portState() { return m_portState; }
    // Timer 13: the search follow-up, once, 1000 ms after a search.
    QTimer* searchTimer() const { return m_searchTimer; }

    // Record fields (bound to 1001, 1006, 1007, 1016 to 1019) and the found model (1022).
    QString m_strModel, m_strBaud, m_strParity, m_strVGA, m_strVIDEO, m_strPowerOn, m_strPowerOff;
    QString m_strFoundModel;
    int m_nPortIndex = -1;  // bound to 1047; -1 = none
    int m_nPortCount = 0;
    int m_nVerifyWaits = 0;
    bool m_bCableOk = false;
    int m_bRowSelected = 0;
    int m_nAsciiConverted = 0;
    int m_nSendStep = 0;
    int m_nSelRow = -1;          // meaningful only while m_bRowSelected is set
    codedb::RecordId m_selRecord;  // the record of the row last clicked

    static constexpr int kAboutCommand = 0x0010;
    static constexpr int kSearchFollowUpMs = 1000;

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;
    // While a session or cable check runs, Esc and the close box are refused:
    // leaving mid-write would leave the controller half written, unreported.
    void reject() override;
    void closeEvent(QCloseEvent* event) override;

private:
    // Runs a search's pending follow-up now, before a session or cable check
    // opens the port that it would close a moment later. False when the
    // search found no port.
    bool settlePendingSearch();
    void OnInitDialog();
    void DoDataExchange(bool fetch);
    QComboBox* selector(int id) const;

    void OnPortLost(const QString& text);
    void showPortCaption(const QString& caption);
    void setExtraControlsVisible(bool visible);
    // Keeps g_strReceived equal to what the receive log holds.
    void syncReceived();
    // Disables what would start another session or a search while one runs;
    // restores the earlier enabled states after.
    void setBusy(bool busy);
    void OnSessionFinished(writer::WriteOutcome outcome, const QString& text);

    QString m_libraryPath;
    // Control 1028: the serial control has no widget of its own.
    CMSComm m_MSComm;
    serial::PortState m_portState{m_MSComm};
    writer::ReceiveLog m_received{m_MSComm};
    writer::WriteSession m_session;
    writer::CableCheck m_cableCheck;
    std::vector<std::pair<int, bool>> m_enabledBeforeBusy;
    QString m_reportedLoss;  // a lost port a session already reported
    QTimer* m_searchTimer = nullptr;
    QString m_strUnused1029;
    CodeListView* m_listCodes = nullptr;
    PortLamp* m_lamp = nullptr;
    QMenu* m_windowMenu = nullptr;
};
