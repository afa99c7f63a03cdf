#pragma once
// The main dialog (template 102): the code list, the record fields and every
// control of the tool.
#include <QString>

#include "TemplateDialog.h"
#include "codedb/ProjectorRecord.h"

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

    CodeListView* codeList() const { return m_listCodes; }
    PortLamp* portLamp() const { return m_lamp; }
    // The window's own menu (the system menu's place on this platform).
    QMenu* windowMenu() const { return m_windowMenu; }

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

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void OnInitDialog();
    void DoDataExchange(bool fetch);
    QComboBox* selector(int id) const;

    QString m_libraryPath;
    QString m_strUnused1029;
    CodeListView* m_listCodes = nullptr;
    PortLamp* m_lamp = nullptr;
    QMenu* m_windowMenu = nullptr;
};
