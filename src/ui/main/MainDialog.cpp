/*
 * Lists a code library's records and writes a chosen record's codes to a controller over a serial
 * port. Library calls go through one LibraryWorker; each read carries the location it started for,
 * so a result for a library since left is dropped, and change signals from LibraryWatch fold into
 * one refresh read plus at most one more. The write, cable-check and read sessions share one
 * SerialLink; setBusy greys whatever could take the port while one runs, its finish slot restores
 * it, and closing is refused meanwhile. A port search arms a follow-up timer that writes, cable
 * checks and reads settle first.
 */
#include "ui/main/MainDialog.h"

#include <QAction>
#include <QCloseEvent>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QFileInfo>
#include <QGroupBox>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QShortcut>
#include <QTimer>

#include "codedb/CodeLibrary.h"
#include "codedb/LibraryLocation.h"
#include "serial/PortNames.h"
#include "serial/SerialError.h"
#include "ui/dialogs/AboutDialog.h"
#include "ui/dialogs/HelpDialog.h"
#include "ui/dialogs/SendStatusDialog.h"
#include "ui/library/CsvTransfer.h"
#include "ui/library/LibraryChoice.h"
#include "ui/library/LibraryChoiceDialog.h"
#include "ui/library/LibraryEditor.h"
#include "ui/library/LibrarySettings.h"
#include "ui/library/LibraryWatch.h"
#include "ui/library/LibraryWorker.h"
#include "ui/library/ModelFinder.h"
#include "ui/library/RecordHistoryAction.h"
#include "ui/library/ServerPasswordDialog.h"
#include "ui/main/CodeListModel.h"
#include "ui/main/CodeListView.h"
#include "ui/main/CommandTextEdit.h"
#include "ui/main/WriteProgress.h"
#include "ui/ports/PortLamp.h"
#include "ui/ports/PortSelectorItems.h"
#include "ui/templates/ControlNames.h"
#include "ui/templates/Fonts.h"
#include "ui/templates/Images.h"
#include "ui/templates/Messages.h"
#include "ui/templates/Templates.h"
#include "writer/ControllerFrames.h"
#include "writer/WriterMessages.h"

namespace ui {

namespace names = ui::mainDialog;

namespace {

// CustomizeWindowHint makes the frame show only the hints listed here (title, system menu,
// minimize and close), so the window offers no maximize button.
Qt::WindowFlags mainWindowFlags() {
    return Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
           Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint;
}

// Shown in place of a read error when the password prompt is cancelled; %1 takes the library
// location as codedb::locationForDisplay gives it.
const QString kMsgPasswordCancelled =
    QStringLiteral("没有输入密码，代码库 %1 未打开，列表为空。\n按 F5 可重新连接，或从窗口菜单“选择代码库…”另选代码库。");
// Shown once per loss by reportConnectionLost; %1 takes the error text from the failed refresh or
// from the watch.
const QString kMsgConnectionLost =
    QStringLiteral("%1\n窗口保留已读取的列表，仍可向控制器写码；服务器恢复后，列表重新跟随修改，保存、删除和刷新也可继续。");

}  // namespace

// The three serial sessions share one SerialLink and receive log, each with its own timing. m_form
// wraps the model field, the two selectors and the four command fields; the editor fills it, and
// writeCodes and finishRead take the shown record from it.
MainDialog::MainDialog(const QString& libraryPath, QWidget* parent, const DialogTiming& timing)
    : TemplateDialog(ui::mainDialogTemplate(), mainWindowFlags(), parent),
      m_libraryPath(libraryPath),
      m_libraryLockWaitMs(timing.libraryLockWaitMs),
      m_session(m_serialLink, m_receiveLog, timing.write),
      m_cableCheck(m_serialLink, m_receiveLog, timing.cable),
      m_readSession(m_serialLink, m_receiveLog, timing.read),
      m_form(control<QLineEdit>(names::modelEdit), control<QComboBox>(names::baudSelector),
             control<QComboBox>(names::paritySelector), control<CommandTextEdit>(names::vgaEdit),
             control<CommandTextEdit>(names::videoEdit), control<CommandTextEdit>(names::powerOnEdit),
             control<CommandTextEdit>(names::powerOffEdit)) {
    setObjectName(QStringLiteral("mainDialog"));
    setWindowIcon(ui::appIcon());
    // The bare template title is kept so the library suffix and the waiting note can be rebuilt
    // from it on each change.
    m_plainTitle = windowTitle();
    setWindowTitle(ui::libraryWindowTitle(m_plainTitle, m_libraryPath));
    m_libraryWatch = new LibraryWatch(this, timing.librarySettleMs, timing.libraryRelistenMs);
    connect(m_libraryWatch, &LibraryWatch::refreshWanted, this, &MainDialog::refreshFromLibrary);
    connect(m_libraryWatch, &LibraryWatch::connectionLost, this, &MainDialog::reportConnectionLost);
    // The order matters: findControls creates the worker, editor, follow-up timer and port
    // controls that connectControls wires. setUpLibraryActions needs the menu from setUpWindowMenu
    // and the list from findControls, and fillPortList starts the follow-up timer that
    // findControls created.
    findControls();
    connectControls();
    setUpWindowMenu();
    setUpLibraryActions();
    fillPortList();
    // An empty search leaves no selection (-1) rather than an empty entry.
    m_portSelector->setCurrentIndex(m_portSelector->count() > 0 ? 0 : -1);
    m_serialLink.useControllerLine();
    m_portWatcher.start();
    // Reading a large library competes with building and painting the
    // window; it starts once the window has painted.
    m_readLibraryTimer = new QTimer(this);
    m_readLibraryTimer->setSingleShot(true);
    // kReadLibraryLatestMs is the latest the read starts; paintEvent starts it sooner once the
    // window has painted. Either path goes through startReadingLibrary, which reads only once.
    m_readLibraryTimer->setInterval(kReadLibraryLatestMs);
    connect(m_readLibraryTimer, &QTimer::timeout, this, &MainDialog::startReadingLibrary);
    m_readLibraryTimer->start();
}

void MainDialog::paintEvent(QPaintEvent* event) {
    TemplateDialog::paintEvent(event);
    // Only a paint while the timer still waits counts; later paints find it stopped and do nothing
    // more.
    if (m_readLibraryTimer->isActive()) {
        m_readLibraryTimer->stop();
        // Queued: the children paint before this runs.
        QTimer::singleShot(0, this, &MainDialog::startReadingLibrary);
    }
}

void MainDialog::readLibraryOnWorker() {
    // The editor's list generation at this moment lets showLoadedCodeList tell whether a save or
    // reread in the window overtook this read.
    m_listGenerationAtRead = m_editor->listGeneration();
    m_codeListReadStarted = true;
    readLibrary(&MainDialog::showLoadedCodeList);
}

void MainDialog::startReadingLibrary() {
    m_readLibraryTimer->stop();
    // The queued call from paintEvent and the timer can both arrive; the flag, set by
    // readLibraryOnWorker, lets only the first start a read. A library switch reads directly and
    // sets it too.
    if (m_codeListReadStarted)
        return;
    readLibraryOnWorker();
}

MainDialog::~MainDialog() = default;

void MainDialog::findControls() {
    m_codeList = control<CodeListView>(names::codeList);
    // The model belongs to the window; the list view, the editor and the history action all work
    // on this one instance.
    m_codeModel = new CodeListModel(this);
    m_codeList->setCodeModel(m_codeModel);
    m_libraryWorker = new LibraryWorker(this);
    // The worker must know the location before the editor and finder are built on it and before
    // the first read.
    m_libraryWorker->setLocation(m_libraryPath, m_libraryLockWaitMs);
    m_editor = new LibraryEditor(*m_libraryWorker, this, m_form, m_codeModel, control(names::asciiToHexButton));
    m_finder = new ModelFinder(*m_libraryWorker, this, control<QComboBox>(names::foundModelSelector));
    m_portSelector = control<QComboBox>(names::portSelector);
    m_portToggleButton = control<QPushButton>(names::portToggleButton);
    m_searchPortsButton = control<QPushButton>(names::searchPortsButton);
    m_writeButton = control<QPushButton>(names::writeButton);
    m_cableCheckButton = control<QPushButton>(names::cableCheckButton);
    m_codeCheckButton = control<QPushButton>(names::codeCheckButton);
    // Before the window's own slots: the caption is back when the outcome shows.
    new ui::WriteProgress(m_session, m_writeButton);
    m_l200v2010Radio = control<QRadioButton>(names::l200v2010Radio);
    m_oneKeyRadio = control<QRadioButton>(names::oneKeyRadio);

    control(names::titleLabel)->setFont(ui::titleFont());

    // The lamp sits beside "串口状态" whatever base units this machine's font
    // gives.
    m_lamp = new PortLamp(this);
    m_lamp->setObjectName(QStringLiteral("portLamp"));
    // Design coordinates scale by this machine's base units over the design's: with a design x of
    // 80, a design base of 8 and a measured base of 10, the lamp lands at x 100.
    m_lamp->move(ui::mulDiv(ui::kLampX, baseUnits().x, ui::kDesignBaseUnits.x),
                 ui::mulDiv(ui::kLampY, baseUnits().y, ui::kDesignBaseUnits.y));
    // The lamp starts in PortState's current state; lampChanged keeps it in step from
    // connectControls on.
    m_lamp->setLit(m_portState.lampLit());

    m_searchFollowUpTimer = new QTimer(this);
    m_searchFollowUpTimer->setObjectName(QStringLiteral("searchFollowUpTimer"));
    m_searchFollowUpTimer->setSingleShot(true);
    // Single-shot: each search restarts it, and its timeout runs followUpSearch once, unless
    // settlePendingSearch runs that first.
    m_searchFollowUpTimer->setInterval(kSearchFollowUpMs);
}

void MainDialog::connectControls() {
    connect(m_codeList, &CodeListView::leftClicked, this, &MainDialog::showClickedRecord);
    connect(control<QPushButton>(names::helpButton), &QPushButton::clicked, this, &MainDialog::showHelp);
    const auto button = [this](const char* name) { return control<QPushButton>(name); };
    // Library edits go straight to the editor; setLibraryBusy greys these same buttons while the
    // worker is busy.
    connect(button(names::addButton), &QPushButton::clicked, m_editor, &LibraryEditor::addModel);
    connect(button(names::modifyButton), &QPushButton::clicked, m_editor, &LibraryEditor::modifyModel);
    connect(button(names::saveButton), &QPushButton::clicked, m_editor, &LibraryEditor::saveModel);
    connect(button(names::deleteButton), &QPushButton::clicked, m_editor, &LibraryEditor::deleteModel);
    connect(button(names::asciiToHexButton), &QPushButton::clicked, m_editor, &LibraryEditor::convertAsciiToHex);
    connect(button(names::findButton), &QPushButton::clicked, m_finder, &ModelFinder::findModel);
    connect(button(names::showModelButton), &QPushButton::clicked, m_finder, &ModelFinder::showModel);
    // A record the finder shows is loaded into the form through the editor, which keeps track of
    // the selected record.
    connect(m_finder, &ModelFinder::recordFound, m_editor, &LibraryEditor::showRecord);
    connect(m_libraryWorker, &LibraryWorker::busyChanged, this, &MainDialog::setLibraryBusy);
    connect(m_libraryWorker, &LibraryWorker::waitingChanged, this, &MainDialog::showLibraryWaiting);
    // F5, an import or a stale refusal reads the list anew; the clicked row
    // stays highlighted while its record is listed.
    connect(m_editor, &LibraryEditor::listReloaded, this, &MainDialog::highlightSelectedRow);

    connect(m_searchFollowUpTimer, &QTimer::timeout, this, &MainDialog::followUpSearch);
    connect(m_searchPortsButton, &QPushButton::clicked, this, &MainDialog::searchPorts);
    connect(m_portToggleButton, &QPushButton::clicked, this, &MainDialog::togglePort);
    // Only the user's choice counts as a new selection; refills do not close
    // the port.
    connect(m_portSelector, &QComboBox::activated, this, &MainDialog::closePortForNewSelection);
    connect(&m_portState, &ui::PortState::captionChanged, this, &MainDialog::showPortCaption);
    connect(&m_portState, &ui::PortState::lampChanged, m_lamp, &PortLamp::setLit);
    connect(&m_serialLink, &serial::SerialLink::portLost, this, &MainDialog::reportPortLost);
    connect(&m_portWatcher, &serial::PortWatcher::portsAdded, this, &MainDialog::addPluggedPorts);
    connect(&m_portWatcher, &serial::PortWatcher::portsRemoved, this, &MainDialog::removePulledPorts);
    // PortState signals only changes, so the button gets its present caption here.
    showPortCaption(m_portState.caption());

    connect(m_writeButton, &QPushButton::clicked, this, &MainDialog::writeCodes);
    connect(m_cableCheckButton, &QPushButton::clicked, this, &MainDialog::checkCable);
    connect(m_codeCheckButton, &QPushButton::clicked, this, &MainDialog::openCodeCheck);
    // Only the L200 v2010 controller shows the cable check and the one-key option; the other two
    // controllers hide them.
    connect(m_l200v2010Radio, &QRadioButton::clicked, this, [this] { showControllerOptions(true); });
    for (const char* textController : {names::l200v09Radio, names::l600Radio})
        connect(control<QRadioButton>(textController), &QRadioButton::clicked, this,
                [this] { showControllerOptions(false); });
    // toggleOneKey flips the mark itself; the toggled signal below then hands the new state to the
    // session.
    connect(m_oneKeyRadio, &QRadioButton::clicked, this, &MainDialog::toggleOneKey);
    // Reading the controller is offered only for the L200 v2010 radio, so its action follows each
    // change of that mark.
    connect(m_l200v2010Radio, &QRadioButton::toggled, this, &MainDialog::updateReadAction);
    // The verification compares with the mark at its own moment.
    connect(m_oneKeyRadio, &QRadioButton::toggled, &m_session, &writer::WriteSession::setOneKey);
    // The three sessions report their end through these slots; each one clears the busy state set
    // when its session started.
    connect(&m_session, &writer::WriteSession::finished, this, &MainDialog::finishWrite);
    connect(&m_cableCheck, &writer::CableCheck::message, this, &MainDialog::showCableMessage);
    connect(&m_cableCheck, &writer::CableCheck::finished, this, &MainDialog::finishCableCheck);
    connect(&m_readSession, &writer::ReadSession::finished, this, &MainDialog::finishRead);
}

void MainDialog::setUpWindowMenu() {
    // Linux window managers own the system menu: the about entry lives in the
    // window's own menu, opened by a right click on the background or Alt+Space.
    m_windowMenu = new QMenu(this);
    m_windowMenu->setObjectName(QStringLiteral("windowMenu"));
    QAction* about = m_windowMenu->addAction(ui::aboutMenuText());
    about->setObjectName(QStringLiteral("aboutAction"));
    connect(about, &QAction::triggered, this, &MainDialog::showAbout);
    auto* menuKey = new QShortcut(QKeySequence(Qt::ALT | Qt::Key_Space), this);
    // Opens at the window's top-left corner, as a key press has no pointer position.
    connect(menuKey, &QShortcut::activated, this, [this] { m_windowMenu->popup(mapToGlobal(QPoint(0, 0))); });
}

void MainDialog::setUpLibraryActions() {
    // Where a user looks for them: the list's own right click and the
    // window menu, with keys that work anywhere in the window.
    const auto addLibraryAction = [this](const char* name, const QString& text, const QKeySequence& key,
                                         auto slot) {
        auto* action = new QAction(text, this);
        action->setObjectName(QString::fromLatin1(name));
        action->setShortcut(key);
        action->setShortcutContext(Qt::WindowShortcut);
        connect(action, &QAction::triggered, this, slot);
        addAction(action);
        m_codeList->addAction(action);
        return action;
    };
    m_windowMenu->addSeparator();
    // Choosing a library sits only in the window menu, not on the list's right click, yet
    // setLibraryBusy greys it with the others through its object name.
    QAction* choose = m_windowMenu->addAction(QStringLiteral("选择代码库…"));
    choose->setObjectName(QString::fromLatin1(names::chooseLibraryAction));
    connect(choose, &QAction::triggered, this, &MainDialog::chooseLibrary);
    m_windowMenu->addAction(addLibraryAction(names::importCsvAction, QStringLiteral("导入 CSV…"),
                                             QKeySequence(Qt::CTRL | Qt::Key_I), [this] {
                                                 // The callback rereads the list, so the imported
                                                 // rows show.
                                                 ui::importCsv(this, *m_libraryWorker,
                                                               [this] { m_editor->reloadList(); });
                                             }));
    m_windowMenu->addAction(addLibraryAction(names::exportCsvAction, QStringLiteral("导出 CSV…"),
                                             QKeySequence(Qt::CTRL | Qt::Key_E),
                                             [this] { ui::exportCsv(this, *m_libraryWorker); }));
    m_windowMenu->addAction(addLibraryAction(names::undoDeleteAction, QStringLiteral("撤销删除"),
                                             QKeySequence(Qt::CTRL | Qt::Key_Z), [this] { m_editor->undoDelete(); }));
    m_windowMenu->addAction(addLibraryAction(names::refreshAction, QStringLiteral("刷新"), QKeySequence(Qt::Key_F5),
                                             [this] { refreshList(); }));
    m_readControllerAction = addLibraryAction(names::readControllerAction, QStringLiteral("读取控制器…"),
                                              QKeySequence(Qt::CTRL | Qt::Key_R), [this] { readController(); });
    // Kept in a member so updateReadAction can grey it; updateReadAction returns early until this
    // point.
    m_windowMenu->addAction(m_readControllerAction);
    // Gives the new action its first state from the radio, the busy state and the write button as
    // they are now.
    updateReadAction();
    m_codeList->setContextMenuPolicy(Qt::ActionsContextMenu);
    // The history action gets the same reload callback as the import.
    m_historyAction = new RecordHistoryAction(*m_libraryWorker, m_codeList, m_codeModel,
                                              [this] { m_editor->reloadList(); }, this);
    m_historyAction->setLibrary(m_libraryPath);
}

const std::optional<codedb::ProjectorRecord>& MainDialog::selectedRecord() const { return m_editor->selectedRecord(); }

// A copy of every listed row in list order, for matching against what the controller holds; it
// follows the model, so rows kept after a lost connection still count.
std::vector<codedb::ProjectorRecord> MainDialog::listedRecords() const {
    std::vector<codedb::ProjectorRecord> records;
    records.reserve(size_t(m_codeModel->rowCount()));
    for (int row = 0; row < m_codeModel->rowCount(); ++row)
        records.push_back(m_codeModel->recordAt(row));
    return records;
}

// `show` receives the outcome either way and decides what a failure means: the first read reports
// it, a refresh treats it as a lost connection. The location is captured at the call and travels
// with the result, so a result for a library switched away from can be recognised and dropped.
void MainDialog::readLibrary(void (MainDialog::*show)(LoadedLibrary)) {
    const QString location = m_libraryPath;
    m_libraryWorker->run<LoadedLibrary>(
        [location](codedb::CodeLibrary& library) {
            LoadedLibrary loaded;
            loaded.location = location;
            codedb::LoadedRecords read = library.loadAll();
            loaded.records = std::move(read.records);
            // A warning travels with the records rather than failing the read, so the list still
            // shows and the warning follows as a message.
            loaded.warning = read.warning;
            return loaded;
        },
        [this, location, show](LibraryResult<LoadedLibrary> result) {
            if (result.ok())
                return (this->*show)(std::move(*result.value));
            // A failure still carries its location and the password flags, so showLoadedCodeList
            // can prompt for a server that wants a password.
            LoadedLibrary failed;
            failed.location = location;
            failed.error = result.error;
            failed.passwordRequired = result.passwordRequired;
            failed.wrongPassword = result.wrongPassword;
            (this->*show)(std::move(failed));
        },
        LibraryCall::Background);
}

void MainDialog::showLoadedCodeList(LoadedLibrary loaded) {
    if (loaded.location != m_libraryPath)
        return;  // a library left since; its successor is being read
    // Example: the read starts at generation 4, the user saves and the editor moves to 5; the
    // records read are dropped and a new read records 5. Failures skip this check and are
    // reported.
    if (loaded.error.isEmpty() && m_editor->listGeneration() != m_listGenerationAtRead) {
        // A save or reread in the window since this read began: what it read is out of date.
        readLibraryOnWorker();
        return;
    }
    // An accepted prompt starts a new read and returns; its result comes through this method
    // again. Cancelling turns the result into an ordinary error message.
    if (loaded.passwordRequired) {
        if (retryWithPassword(loaded.wrongPassword))
            return;
        loaded.error = kMsgPasswordCancelled.arg(codedb::locationForDisplay(m_libraryPath));
    }
    if (loaded.error.isEmpty()) {
        m_codeList->setGridAndFullRowSelect();
        const bool empty = loaded.records.empty();
        m_codeModel->setRecords(std::move(loaded.records));
        // The verified controller is the one most installations have; a
        // later library does not undo the user's choice.
        if (!m_controllerDefaulted)
            m_l200v2010Radio->setChecked(true);
        // Set even when already set, so a later library switch leaves the user's controller choice
        // alone.
        m_controllerDefaulted = true;
        // A successful read clears the once-only flag so a later loss is told again, and only an
        // opened library is watched; refreshList reopens one that never opened.
        m_connectionLossTold = false;
        m_libraryOpened = true;
        m_libraryWatch->watch(m_libraryPath);
        if (empty)
            ui::showMessage(this, QStringLiteral("表内数据为空"));
        if (!loaded.warning.isEmpty())
            ui::showMessage(this, loaded.warning);
    } else {
        ui::showMessage(this, loaded.error);
    }
    // Set on failure too: from here refreshes may update the list, and codeListLoaded is emitted
    // whatever the outcome.
    m_codeListShown = true;
    emit codeListLoaded();
}

bool MainDialog::retryWithPassword(bool wrongPassword) {
    // The prompt is told whether the last password was refused.
    ServerPasswordDialog prompt(m_libraryPath, wrongPassword, this);
    if (prompt.exec() != QDialog::Accepted)
        return false;
    // The password is stored for this location before the new read starts.
    codedb::CodeLibrary::rememberServerPassword(m_libraryPath, prompt.password());
    readLibraryOnWorker();
    return true;
}

void MainDialog::useLibrary(const QString& location) {
    // Server locations are kept as given; a file path is made absolute, so the title and the
    // location checks in the show methods compare one spelling. A relative path and its absolute
    // form both end up as the absolute one.
    m_libraryPath = codedb::isServerLocation(location) ? location : QFileInfo(location).absoluteFilePath();
    setWindowTitle(ui::libraryWindowTitle(m_plainTitle, m_libraryPath));
    // Watching stops until the new library opens; showLoadedCodeList starts it again.
    m_libraryWatch->stop();
    m_connectionLossTold = false;
    m_libraryOpened = false;
    m_libraryWorker->setLocation(m_libraryPath, m_libraryLockWaitMs);
    m_historyAction->setLibrary(m_libraryPath);
    // The editor and finder drop what they hold of the old library, and the list is emptied before
    // the read, so no old row can be clicked meanwhile.
    m_editor->forgetLibrary();
    m_finder->forgetLibrary();
    m_codeModel->setRecords({});
    m_readLibraryTimer->stop();
    // With this false, a refresh that lands before the new first read is dropped by
    // showRefreshedList.
    m_codeListShown = false;
    readLibraryOnWorker();
}

void MainDialog::chooseLibrary() {
    LibraryChoiceDialog choice(m_libraryPath, this);
    if (choice.exec() != QDialog::Accepted)
        return;
    // The choice is saved as the setting first, then opened; a failure to open leaves it saved.
    ui::saveLibraryLocation(choice.chosen().location);
    useLibrary(choice.chosen().location);
}

void MainDialog::refreshList() {
    // A library that never opened (no server, no password) is opened anew,
    // prompt included, and watched once it opens.
    if (!m_libraryOpened) {
        // Goes through useLibrary rather than the editor, so the password prompt and the watch
        // come with the read.
        useLibrary(m_libraryPath);
        return;
    }
    m_editor->reloadList();
}

void MainDialog::refreshFromLibrary() {
    // Refreshes are folded: a change signal during a running refresh only marks one more. Three
    // signals during one read give one further read, not three.
    if (m_refreshRunning) {
        m_refreshAgain = true;
        return;
    }
    m_refreshAgain = false;
    m_refreshRunning = true;
    readLibrary(&MainDialog::showRefreshedList);
}

void MainDialog::showRefreshedList(LoadedLibrary loaded) {
    // Cleared first so the follow-up call at the end can start a new read.
    m_refreshRunning = false;
    // A switch of library or its first read in progress outranks this.
    if (loaded.location == m_libraryPath && m_codeListShown) {
        if (!loaded.error.isEmpty()) {
            reportConnectionLost(loaded.error);
        } else {
            m_connectionLossTold = false;
            // takeRefreshedRecords rebuilds the rows, which would move the view; the scroll
            // position is taken before and set back after, and the selected row is highlighted
            // again.
            const int scrolled = m_codeList->verticalScrollBar()->value();
            m_editor->takeRefreshedRecords(std::move(loaded.records));
            highlightSelectedRow();
            m_codeList->verticalScrollBar()->setValue(scrolled);
        }
    }
    // Runs even when this result was dropped, so a change signalled meanwhile is not lost.
    if (m_refreshAgain)
        refreshFromLibrary();
}

void MainDialog::setLibraryBusy(bool busy) {
    // One library call at a time: what would start another waits for it.
    // Writing to the controller from the loaded records goes on.
    for (const char* name : {names::addButton, names::modifyButton, names::saveButton, names::deleteButton,
                             names::findButton, names::showModelButton})
        control(name)->setEnabled(!busy);
    for (const char* name : {names::importCsvAction, names::exportCsvAction, names::undoDeleteAction,
                             names::refreshAction, names::chooseLibraryAction})
        findChild<QAction*>(QString::fromLatin1(name))->setEnabled(!busy);
}

void MainDialog::showLibraryWaiting(bool waiting) {
    // The title is rebuilt from the plain one each time, so the waiting note never stacks.
    const QString title = ui::libraryWindowTitle(m_plainTitle, m_libraryPath);
    if (waiting) {
        setCursor(Qt::BusyCursor);
        setWindowTitle(title + QStringLiteral(" — 正在等待代码库…"));
    } else {
        unsetCursor();
        setWindowTitle(title);
    }
}

bool MainDialog::libraryBusy() const { return m_libraryWorker->busy(); }

void MainDialog::highlightSelectedRow() {
    const int row = m_editor->selectedRow();
    // A negative row leaves the list's selection as it is.
    if (row >= 0)
        m_codeList->selectionModel()->setCurrentIndex(m_codeModel->index(row, 0),
                                                      QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

void MainDialog::reportConnectionLost(const QString& message) {
    // Once per loss: the flag is cleared only by a successful read, a successful refresh or a
    // library switch, so repeated failures from the watch and refreshes show one message.
    if (m_connectionLossTold)
        return;
    m_connectionLossTold = true;
    ui::showMessage(this, kMsgConnectionLost.arg(message), ui::MessageIcon::Stop);
}

void MainDialog::showClickedRecord() {
    const int row = m_codeList->firstSelectedRow();
    // A negative row means nothing is selected in the list.
    if (row < 0) {
        ui::showMessage(this, QStringLiteral("请选择一行数据！"));
        return;
    }
    m_editor->selectRecord(m_codeModel->recordAt(row));
}

void MainDialog::fillPortList() {
    // Started first, so each search is followed by followUpSearch once the interval passes, or
    // sooner through settlePendingSearch.
    m_searchFollowUpTimer->start();
    const QStringList items = m_portState.searchPorts();
    m_portSelector->clear();
    m_portSelector->addItems(items);
    // The count is what followUpSearch is judged by.
    m_portCount = int(items.size());
    // What is present now is in the list or failed the probe; only later
    // arrivals are added.
    m_portWatcher.resync();
}

void MainDialog::addPluggedPorts(const serial::SerialPortList& ports) {
    // Ports plugged in after the last search or resync are added as they come; the selection is
    // left alone.
    for (const serial::SerialPortEntry& entry : ports)
        ui::addPortItem(m_portSelector, serial::portItemText(entry));
}

void MainDialog::removePulledPorts(const serial::SerialPortList& ports) {
    for (const serial::SerialPortEntry& entry : ports)
        if (ui::portItemIndex(m_portSelector, entry.portName) != m_portSelector->currentIndex())
            ui::removePortItem(m_portSelector, entry.portName);
}

void MainDialog::searchPorts() {
    fillPortList();
    // As at start, the first port found is selected, or none.
    m_portSelector->setCurrentIndex(m_portSelector->count() > 0 ? 0 : -1);
}

void MainDialog::followUpSearch() {
    // PortState judges the search by the count it found and returns whether the port buttons may
    // be used, with any message.
    const ui::SearchFollowUp followUp = m_portState.followUpSearch(m_portCount);
    // Projector code check, write codes, serial cable check: they need a port.
    for (QPushButton* needsPort : {m_codeCheckButton, m_writeButton, m_cableCheckButton})
        needsPort->setEnabled(followUp.enablePortButtons);
    // The read action follows the write button, so it is updated after it.
    updateReadAction();
    // The buttons are already right while the box is up.
    if (!followUp.message.isEmpty())
        ui::showMessage(this, followUp.message);
}

void MainDialog::togglePort() {
    try {
        // The StillOpen answer gets the port-taken message; a SerialError from the port shows its
        // text with a stop icon.
        if (m_portState.toggle(m_portSelector->currentText()) == ui::PortAction::StillOpen)
            ui::showMessage(this, ui::kPortTakenMessage);
    } catch (const serial::SerialError& e) {
        ui::showMessage(this, e.text(), ui::MessageIcon::Stop);
    }
}

void MainDialog::closePortForNewSelection() {
    // Closed first, as the port it held is no longer the chosen one.
    m_portState.closePort();
    // A pulled-out port stayed only while it was the selected one.
    for (int i = m_portSelector->count() - 1; i >= 0; --i)
        if (i != m_portSelector->currentIndex() &&
            !m_portWatcher.knowsPort(serial::portNameFromItem(m_portSelector->itemText(i))))
            m_portSelector->removeItem(i);
}

void MainDialog::reportPortLost(const QString& text) {
    // A running session or cable check has already told the user.
    if (text == m_reportedLoss) {
        m_reportedLoss.clear();
        return;
    }
    ui::showMessage(this, text, ui::MessageIcon::Stop);
}

void MainDialog::showPortCaption(const QString& caption) { m_portToggleButton->setText(caption); }

bool MainDialog::settlePendingSearch() {
    // Nothing pending: the last follow-up already set the buttons, so the action may go on.
    if (!m_searchFollowUpTimer->isActive())
        return true;
    m_searchFollowUpTimer->stop();
    followUpSearch();
    // With a search pending, the follow-up runs now, and the action proceeds only if that search
    // found a port. A click on write just after a search that found none shows the follow-up
    // message and starts nothing.
    return m_portCount > 0;
}

void MainDialog::showControllerOptions(bool verifiedController) {
    // The label and radio hide with the button, so the one-key option is not offered for the other
    // controllers.
    for (const char* name : {names::cableCheckButton, names::oneKeyLabel, names::oneKeyRadio})
        control(name)->setVisible(verifiedController);
}

void MainDialog::updateReadAction() {
    if (!m_readControllerAction)
        return;
    // The write button stands for the port: disabled when no port was found.
    m_readControllerAction->setEnabled(m_l200v2010Radio->isChecked() && !busy() && m_enabledBeforeBusy.empty() &&
                                       m_writeButton->isEnabled());
}

void MainDialog::toggleOneKey() { m_oneKeyRadio->setChecked(!m_oneKeyRadio->isChecked()); }

void MainDialog::setBusy(bool busy) {
    if (busy) {
        // Already busy: the first snapshot is kept, since a second one would record every control
        // as disabled and setBusy(false) would then leave them all grey.
        if (!m_enabledBeforeBusy.empty())
            return;
        // Another session, a cable check, a search or a new port selection
        // would each take the port from under the running one.
        for (QWidget* control : std::initializer_list<QWidget*>{m_writeButton, m_cableCheckButton, m_codeCheckButton,
                                                                m_portSelector, m_searchPortsButton,
                                                                m_portToggleButton}) {
            m_enabledBeforeBusy.emplace_back(control, control->isEnabled());
            control->setEnabled(false);
        }
    } else {
        // Each control goes back to what it was, not simply enabled; a button the follow-up search
        // had disabled stays disabled.
        for (auto [control, enabled] : m_enabledBeforeBusy)
            control->setEnabled(enabled);
        m_enabledBeforeBusy.clear();
    }
    updateReadAction();
}

void MainDialog::reject() {
    // Escape reaches reject; while a session holds the port the window stays open and says why.
    if (busy()) {
        ui::showMessage(this, writer::kMsgBusyClosing);
        return;
    }
    TemplateDialog::reject();
}

void MainDialog::closeEvent(QCloseEvent* event) {
    // The close button and other close requests arrive here, refused the same way as reject.
    if (busy()) {
        event->ignore();
        ui::showMessage(this, writer::kMsgBusyClosing);
        return;
    }
    TemplateDialog::closeEvent(event);
}

void MainDialog::writeCodes() {
    // busy() stops a second start; a pending port search is settled first so the port list and
    // buttons are final before a port is taken.
    if (busy() || !settlePendingSearch())
        return;
    // The form's record is what is shown, edited or not, rather than what was saved.
    const codedb::ProjectorRecord shown = m_form.record();
    writer::WriteRequest request;
    request.port = m_portSelector->currentText();
    request.model = shown.model;
    request.codes = writer::writeCodesFromRecord(shown);
    const bool binary = m_l200v2010Radio->isChecked();
    request.framing = binary ? writer::Framing::Binary : writer::Framing::Text;
    request.oneKey = m_oneKeyRadio->isChecked();

    // An old reported text must not swallow a loss report from this session.
    m_reportedLoss.clear();
    // Busy before start: a refused start emits finished at once, and finishWrite's setBusy(false)
    // must find the snapshot to restore.
    setBusy(true);
    if (!m_session.start(request))
        return;  // refused: finished has shown why
    // A binary session shows no status window; finishWrite reports its end.
    if (binary)
        return;

    // The text session sends under the status window; the session's end
    // closes it.
    SendStatusDialog status(this);
    // Set before exec so finishWrite can close the window; if the session already ended inside
    // start, exec is skipped, as nothing would close it.
    m_statusDialog = &status;
    if (m_session.running())
        status.exec();
}

void MainDialog::finishWrite(writer::WriteOutcome outcome, const QString& text) {
    if (m_statusDialog) {
        m_statusDialog->allowClose();
        m_statusDialog->close();
    }
    // Restores the controls before any message box, so they are right while it is up.
    setBusy(false);
    switch (outcome) {
    case writer::WriteOutcome::SendingComplete:
        ui::showMessage(this, text, ui::MessageIcon::None);
        // The port is opened again, as after a binary session.
        try {
            // The current port is opened again; a SerialError is shown with a stop icon after the
            // outcome's message.
            m_portState.openSelected(m_portSelector->currentText());
        } catch (const serial::SerialError& e) {
            ui::showMessage(this, e.text(), ui::MessageIcon::Stop);
        }
        break;
    default:
        // Every other outcome is a failure; only PortError counts as the line's fault.
        reportSessionFailure(text, outcome == writer::WriteOutcome::PortError);
        break;
    }
}

void MainDialog::reportSessionFailure(const QString& text, bool portError) {
    if (!portError) {
        ui::showMessage(this, text);
        return;
    }
    // The line's fault, not the user's; the port-lost signal that follows
    // must not tell it twice.
    m_reportedLoss = text;
    ui::showMessage(this, text, ui::MessageIcon::Stop);
}

void MainDialog::checkCable() {
    if (busy() || !settlePendingSearch())
        return;
    m_reportedLoss.clear();
    setBusy(true);
    // The cable check shows its messages through showCableMessage while it runs; finishCableCheck
    // only records a port error and clears busy.
    m_cableCheck.start(m_portSelector->currentText());
}

void MainDialog::showCableMessage(const QString& text, writer::CableOutcome outcome) {
    // A refusal of the port or a lost device is the line's fault, not the user's.
    ui::showMessage(this, text,
                    outcome == writer::CableOutcome::PortError ? ui::MessageIcon::Stop : ui::MessageIcon::Exclamation);
}

void MainDialog::finishCableCheck(writer::CableOutcome outcome, const QString& text) {
    if (outcome == writer::CableOutcome::PortError)
        m_reportedLoss = text;
    setBusy(false);
}

void MainDialog::readController() {
    // The shortcut reaches here even when the action's menu entry is grey.
    if (!m_readControllerAction->isEnabled() || busy() || !settlePendingSearch())
        return;
    m_reportedLoss.clear();
    setBusy(true);
    // finishRead takes the result from the session's reading().
    m_readSession.start(m_portSelector->currentText());
}

void MainDialog::finishRead(writer::ReadOutcome outcome, const QString& text) {
    setBusy(false);
    switch (outcome) {
    case writer::ReadOutcome::Read: {
        // The dialog receives the contents read, the listed models whose records match them, and
        // the model now in the form.
        const writer::ControllerContents& held = *m_readSession.reading().contents;
        const std::vector<codedb::ProjectorRecord> records = listedRecords();
        if (m_readBackDialog)
            m_readBackDialog->close();
        // Not modal to the loop: the window stays usable beside it.
        m_readBackDialog = new ReadBackDialog(held, writer::matchingModels(records, held), m_form.record().model, this);
        m_readBackDialog->setAttribute(Qt::WA_DeleteOnClose);
        connect(m_readBackDialog, &ReadBackDialog::selectModelRequested, this, &MainDialog::selectModel);
        // open() returns at once, so finishRead ends while the window stays up; it can ask
        // selectModel to show a model.
        m_readBackDialog->open();
        break;
    }
    default:
        reportSessionFailure(text, outcome == writer::ReadOutcome::PortError);
        break;
    }
}

void MainDialog::selectModel(const QString& model) {
    // The first row whose model matches exactly is chosen; no match leaves the list and form as
    // they are.
    for (int row = 0; row < m_codeModel->rowCount(); ++row) {
        if (m_codeModel->recordAt(row).model == model) {
            // Through the selection model: selectRow would follow the keys
            // held (Ctrl adds to the selection) and leave the old row selected.
            const QModelIndex index = m_codeModel->index(row, 0);
            m_codeList->selectionModel()->setCurrentIndex(
                index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
            // Scrolls so the row shows, then loads its record into the form as a left click would.
            m_codeList->scrollTo(index);
            m_editor->selectRecord(m_codeModel->recordAt(row));
            return;
        }
    }
}

void MainDialog::openCodeCheck() {
    // The button is greyed while a session runs; a shortcut could still land here.
    if (busy())
        return;
    // The terminal may want the same port; nothing is restored afterwards.
    m_portState.closePort();
    // The window is left with the port closed for whatever receives this signal.
    emit codeCheckRequested();
}

void MainDialog::showAbout() {
    AboutDialog about(this);
    // Modal: exec returns when the box closes, and the dialog is destroyed with the stack frame.
    about.exec();
}

void MainDialog::showHelp() {
    HelpDialog help(this);
    help.exec();
}

void MainDialog::contextMenuEvent(QContextMenuEvent* event) {
    // From the background and the passive controls only; the list and the
    // fields keep their own right click.
    QWidget* under = childAt(event->pos());
    // A keyboard request always opens the window menu; a mouse one only over empty background, a
    // label or a group box. Other children that pass the event up, such as buttons, get no menu.
    const bool background = event->reason() != QContextMenuEvent::Mouse || !under ||
                            qobject_cast<QLabel*>(under) || qobject_cast<QGroupBox*>(under);
    if (!background) {
        event->ignore();
        return;
    }
    m_windowMenu->popup(event->globalPos());
    // Accepted so the event goes no further.
    event->accept();
}

}  // namespace ui
