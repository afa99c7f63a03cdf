#pragma once
// The main dialog (template 102): the code list, the record fields and every
// control of the tool.
#include <QString>
#include <QTimer>

#include "TemplateDialog.h"
#include "codedb/ProjectorRecord.h"
#include "serial/CMSComm.h"
#include "serial/PortState.h"

namespace codedb {
class CodeLibrary;
}
class CodeListView;
class PortLamp;
class QComboBox;
class QMenu;

class CCodeWriterDlg : public TemplateDialog {
    Q_OBJECT
public:
    // `libraryPath` is the code library the application opened at start.
    explicit CCodeWriterDlg(const QString& libraryPath, QWidget* parent = nullptr);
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

private:
    void OnInitDialog();
    void DoDataExchange(bool fetch);
    QComboBox* selector(int id) const;

    void OnPortLost(const QString& text);
    void showPortCaption(const QString& caption);

    QString m_libraryPath;
    // Control 1028: the serial control has no widget of its own.
    CMSComm m_MSComm;
    serial::PortState m_portState{m_MSComm};
    QTimer* m_searchTimer = nullptr;
    QString m_strUnused1029;
    CodeListView* m_listCodes = nullptr;
    PortLamp* m_lamp = nullptr;
    QMenu* m_windowMenu = nullptr;
};
