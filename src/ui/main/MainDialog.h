#pragma once
// The main window: the code list, the record fields, the port controls, and
// the buttons that write codes into a controller and check the cable.
#include <QPointer>
#include <QString>
#include <optional>
#include <utility>
#include <vector>

#include "codedb/CodeLibrary.h"
#include "codedb/ProjectorRecord.h"
#include "serial/PortWatcher.h"
#include "serial/SerialLink.h"
#include "ui/dialogs/ReadBackDialog.h"
#include "ui/library/LibraryWatch.h"
#include "ui/main/RecordForm.h"
#include "ui/ports/PortState.h"
#include "ui/templates/TemplateDialog.h"
#include "writer/CableCheck.h"
#include "writer/ReadSession.h"
#include "writer/ReceiveLog.h"
#include "writer/WriteSession.h"

class QAction;
class QComboBox;
class QMenu;
class QPushButton;
class QRadioButton;
class QTimer;

namespace ui {

class CodeListModel;
class CodeListView;
class LibraryEditor;
class LibraryWorker;
class RecordHistoryAction;
class ModelFinder;
class PortLamp;
class SendStatusDialog;

// Intervals of the write session and of the cable check, and how long the
// library is waited for while another program holds it. Users get the
// defaults; tests shorten them.
struct DialogTiming {
    writer::WriteTiming write;
    writer::CableCheckTiming cable;
    writer::ReadTiming read;
    int libraryLockWaitMs = codedb::CodeLibrary::kDefaultLockWaitMs;
    // How a server library's changes are gathered into one refresh, and
    // how soon listening is tried again after the server went away.
    int librarySettleMs = LibraryWatch::kSettleMs;
    int libraryRelistenMs = LibraryWatch::kRelistenMs;
};

class MainDialog : public TemplateDialog {
    Q_OBJECT
public:
    // `libraryPath` is the code library the application opened at start.
    explicit MainDialog(const QString& libraryPath, QWidget* parent = nullptr, const DialogTiming& timing = {});
    ~MainDialog() override;

    const QString& libraryPath() const { return m_libraryPath; }
    // Works on another library (a file path or a server URL) from now on:
    // the title names it and the list is read from it on a worker thread.
    void useLibrary(const QString& location);
    // Keeps a server library's list in step with colleagues' changes.
    LibraryWatch& libraryWatch() { return *m_libraryWatch; }

    // A write session, a read-back or a cable check is running.
    bool busy() const { return m_session.running() || m_readSession.running() || m_cableCheck.running(); }

    // The code list fills once the library has been read, which happens
    // on a worker thread once it has painted (or soon after construction when
    // it is not shown), so a large library does not hold up its first paint.
    bool codeListLoading() const { return !m_codeListShown; }
    CodeListView* codeList() const { return m_codeList; }
    CodeListModel* codeModel() const { return m_codeModel; }
    RecordForm& recordForm() { return m_form; }
    // The record of the row last clicked, as it was read; none before a
    // click and after its deletion.
    const std::optional<codedb::ProjectorRecord>& selectedRecord() const;
    LibraryEditor& libraryEditor() { return *m_editor; }
    // A save, delete, undo, find, show, import, export or F5 is running on
    // the library's worker thread.
    bool libraryBusy() const;
    LibraryWorker& libraryWorker() { return *m_libraryWorker; }
    ModelFinder& modelFinder() { return *m_finder; }

    serial::SerialLink& serialLink() { return m_serialLink; }
    // Adapters plugged in or pulled out while the window is up.
    serial::PortWatcher& portWatcher() { return m_portWatcher; }
    const writer::ReceiveLog& receiveLog() const { return m_receiveLog; }
    writer::WriteSession& session() { return m_session; }
    writer::CableCheck& cableCheck() { return m_cableCheck; }
    writer::ReadSession& readSession() { return m_readSession; }
    // The last read-back's result while it is open.
    ReadBackDialog* readBackDialog() const { return m_readBackDialog; }
    PortLamp* portLamp() const { return m_lamp; }
    // The window's own menu (the system menu's place on this platform).
    QMenu* windowMenu() const { return m_windowMenu; }

    // A search re-runs a second later to settle the buttons and the lamp,
    // once the probe has let go of every port.
    static constexpr int kSearchFollowUpMs = 1000;
    // A window not shown by then reads its library anyway.
    static constexpr int kReadLibraryLatestMs = 100;

    // The records as the list holds them, in its order.
    std::vector<codedb::ProjectorRecord> listedRecords() const;

signals:
    // The library has been read and the list filled (or its failure shown).
    void codeListLoaded();
    // "投影机码测试": the window's port has been closed so that the terminal
    // can open it; whoever runs the terminal listens here.
    void codeCheckRequested();

public slots:
    void showAbout();
    // "选择代码库…": asks which library, keeps the choice and reads it.
    void chooseLibrary();
    void showHelp();
    void searchPorts();
    void writeCodes();
    void checkCable();
    // Reads what an L200(2010版) controller holds, without changing it.
    void readController();
    // Closes the window's port, then asks for the code check terminal.
    void openCodeCheck();

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;
    // While a session or cable check runs, Esc and the close box are refused:
    // leaving mid-write would leave the controller half written, unreported.
    void reject() override;
    void closeEvent(QCloseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void findControls();
    void connectControls();
    void setUpWindowMenu();
    void setUpLibraryActions();
    struct LoadedLibrary {
        QString location;  // what was read; a result for a library left since is dropped
        std::vector<codedb::ProjectorRecord> records;
        QString error;  // empty when the library was read
        QString warning;  // rows and count disagree: shown once with the list
        bool passwordRequired = false;
        bool wrongPassword = false;
    };
    // Reads the library in use on the library's worker thread, then hands
    // the result to `show` on the UI thread.
    void readLibrary(void (MainDialog::*show)(LoadedLibrary));
    void startReadingLibrary();
    // Reads the library into the list on a worker thread.
    void readLibraryOnWorker();
    void showLoadedCodeList(LoadedLibrary loaded);
    // Asks for the server's password and reads again; false when the user
    // cancelled.
    bool retryWithPassword(bool wrongPassword);
    // "刷新" (F5): reads the library again, or opens it when it never opened.
    void refreshList();
    void refreshFromLibrary();
    void showRefreshedList(LoadedLibrary loaded);
    // The row of the record last clicked, when it is still listed.
    void highlightSelectedRow();
    void setLibraryBusy(bool busy);
    // A library call has run long enough to say so: busy cursor and title.
    void showLibraryWaiting(bool waiting);
    void reportConnectionLost(const QString& message);
    void showClickedRecord();

    void fillPortList();
    // A plugged-in adapter joins the selector as it is, unprobed: probing
    // opens ports, which must not happen behind the user's back.
    void addPluggedPorts(const serial::SerialPortList& ports);
    // The selected port stays, so that using it reports it missing, until
    // another one is chosen.
    void removePulledPorts(const serial::SerialPortList& ports);
    void followUpSearch();
    void togglePort();
    void closePortForNewSelection();
    void reportPortLost(const QString& text);
    void showPortCaption(const QString& caption);
    // Runs a search's pending follow-up now, before a session or cable check
    // opens the port that it would close a moment later. False when the
    // search found no port.
    bool settlePendingSearch();

    // The 2010 controller is verified and answers the cable check; the text
    // controllers do neither and have no one-key option.
    void showControllerOptions(bool verifiedController);
    void toggleOneKey();
    // Disables what would start another session or a search while one runs;
    // restores the earlier enabled states after.
    void setBusy(bool busy);
    void finishWrite(writer::WriteOutcome outcome, const QString& text);
    void reportSessionFailure(const QString& text, bool portError);
    void showCableMessage(const QString& text, writer::CableOutcome outcome);
    void finishCableCheck(writer::CableOutcome outcome, const QString& text);
    void finishRead(writer::ReadOutcome outcome, const QString& text);
    // Selects and shows the first row of this model, as a click would.
    void selectModel(const QString& model);
    // Only the verified controller answers the query, only over a port, and
    // never mid-session.
    void updateReadAction();

    QString m_libraryPath;
    int m_libraryLockWaitMs;
    serial::SerialLink m_serialLink;
    ui::PortState m_portState{m_serialLink};
    serial::PortWatcher m_portWatcher;
    writer::ReceiveLog m_receiveLog{m_serialLink};
    writer::WriteSession m_session;
    writer::CableCheck m_cableCheck;
    writer::ReadSession m_readSession;

    CodeListView* m_codeList = nullptr;
    CodeListModel* m_codeModel = nullptr;
    RecordForm m_form;
    LibraryWorker* m_libraryWorker = nullptr;
    LibraryEditor* m_editor = nullptr;
    ModelFinder* m_finder = nullptr;
    RecordHistoryAction* m_historyAction = nullptr;
    bool m_codeListReadStarted = false;
    bool m_refreshRunning = false;
    bool m_refreshAgain = false;  // a change came while a refresh was reading
    LibraryWatch* m_libraryWatch = nullptr;
    // The loss of the server was told; quiet until a read works again.
    bool m_connectionLossTold = false;
    QString m_plainTitle;
    bool m_controllerDefaulted = false;
    bool m_libraryOpened = false;  // the list was read from the library in use
    bool m_codeListShown = false;
    quint64 m_listGenerationAtRead = 0;
    QTimer* m_readLibraryTimer = nullptr;  // for a window that is not shown

    QComboBox* m_portSelector = nullptr;
    QPushButton* m_portToggleButton = nullptr;
    QPushButton* m_searchPortsButton = nullptr;
    QPushButton* m_writeButton = nullptr;
    QPushButton* m_cableCheckButton = nullptr;
    QPushButton* m_codeCheckButton = nullptr;
    QRadioButton* m_l200v2010Radio = nullptr;
    QRadioButton* m_oneKeyRadio = nullptr;
    PortLamp* m_lamp = nullptr;
    QMenu* m_windowMenu = nullptr;
    QAction* m_readControllerAction = nullptr;
    QPointer<ReadBackDialog> m_readBackDialog;
    QTimer* m_searchFollowUpTimer = nullptr;
    int m_portCount = 0;  // ports the last search found

    std::vector<std::pair<QWidget*, bool>> m_enabledBeforeBusy;
    QString m_reportedLoss;  // a lost port a session already reported
    QPointer<SendStatusDialog> m_statusDialog;
};

}  // namespace ui
