/*
 * The writer's main window, built from the main template, wires its buttons, radio buttons, port
 * selector and code list to handlers. A write session and a cable check share m_MSComm and the
 * m_received log, so setBusy disables every control that could take the port while one runs, and
 * closing is refused until its finished signal re-enables them. A port search fills selector 1047
 * and starts a single-shot timer whose follow-up sets the port buttons; PortState opens and closes
 * the port and reports caption and lamp. UpdateData moves field values between controls and member
 * strings, fetching with true and showing with false.
 */
#include "CCodeWriterDlg.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QShortcut>

#include "CAboutDlg.h"
#include "CSendStatusDlg.h"
#include "CHelpDlg.h"
#include "CodeListView.h"
#include "Fonts.h"
#include "Images.h"
#include "Messages.h"
#include "PortLamp.h"
#include "ProgramState.h"
#include "SelectorRules.h"
#include "Templates.h"
#include "codedb/CodeLibrary.h"
#include "serial/SerialError.h"
#include "writer/ControllerFrames.h"
#include "writer/WriterMessages.h"

namespace {

// CustomizeWindowHint drops the default decorations, so the window gets a title, system menu,
// minimize and close box but no maximize button.
Qt::WindowFlags mainWindowFlags() {
    return Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
           Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint;
}

// Any widget other than a line edit or plain-text edit gives an empty string.
QString textOf(QWidget* w) {
    if (auto* line = qobject_cast<QLineEdit*>(w)) return line->text();
    if (auto* text = qobject_cast<QPlainTextEdit*>(w)) return text->toPlainText();
    return {};
}

// Writes only when the value differs, so showing members that did not change leaves each widget
// untouched.
void setTextOf(QWidget* w, const QString& value) {
    if (auto* line = qobject_cast<QLineEdit*>(w)) {
        if (line->text() != value) line->setText(value);
    } else if (auto* text = qobject_cast<QPlainTextEdit*>(w)) {
        if (text->toPlainText() != value) text->setPlainText(value);
    }
}

}  // namespace

// The session and the cable check get the same link and the same log, which is why only one may
// run at a time.
CCodeWriterDlg::CCodeWriterDlg(const QString& libraryPath, QWidget* parent, const DialogTiming& timing)
    : TemplateDialog(ui::mainDialogTemplate(), mainWindowFlags(), parent),
      m_libraryPath(libraryPath),
      m_session(m_MSComm, m_received, timing.write),
      m_cableCheck(m_MSComm, m_received, timing.cable) {
    m_listCodes = qobject_cast<CodeListView*>(control(1015));
    connect(m_listCodes, &CodeListView::clickNotified, this, &CCodeWriterDlg::OnClickCodeList);
    connect(controlAs<QPushButton>(1039), &QPushButton::clicked, this, &CCodeWriterDlg::OnShowHelp);

    control(1036)->setFont(ui::titleFont());

    // The lamp sits where the original layout put it, beside "串口状态",
    // whatever base units this machine's font gives.
    m_lamp = new PortLamp(this);
    m_lamp->move(ui::mulDiv(ui::kLampX, baseUnits().x, ui::kDesignBaseUnits.x),
                 ui::mulDiv(ui::kLampY, baseUnits().y, ui::kDesignBaseUnits.y));
    m_lamp->setLit(m_portState.lampLit());

    // Started by each port search; OnSearchFollowUp runs when it fires, or earlier through
    // settlePendingSearch.
    m_searchTimer = new QTimer(this);
    m_searchTimer->setObjectName(QStringLiteral("timer13"));
    m_searchTimer->setSingleShot(true);
    m_searchTimer->setInterval(kSearchFollowUpMs);
    connect(m_searchTimer, &QTimer::timeout, this, &CCodeWriterDlg::OnSearchFollowUp);

    connect(controlAs<QPushButton>(1048), &QPushButton::clicked, this, &CCodeWriterDlg::OnSearchPorts);
    connect(controlAs<QPushButton>(1049), &QPushButton::clicked, this, &CCodeWriterDlg::TogglePort);
    // Only the user's choice counts as a selection change, as with the
    // original control; refills and exchanges do not close the port.
    connect(selector(1047), &QComboBox::activated, this, &CCodeWriterDlg::OnSelChangePort);
    connect(&m_portState, &serial::PortState::captionChanged, this, &CCodeWriterDlg::showPortCaption);
    connect(&m_portState, &serial::PortState::lampChanged, m_lamp, &PortLamp::setLit);
    connect(&m_MSComm, &CMSComm::OnPortLost, this, &CCodeWriterDlg::OnPortLost);
    // Sets the caption now, as captionChanged reports only later changes.
    showPortCaption(m_portState.caption());

    connect(controlAs<QPushButton>(1026), &QPushButton::clicked, this, &CCodeWriterDlg::OnWriteCodes);
    connect(controlAs<QPushButton>(1027), &QPushButton::clicked, this, &CCodeWriterDlg::OnCableCheck);
    connect(controlAs<QRadioButton>(1041), &QRadioButton::clicked, this, &CCodeWriterDlg::OnSelect2010Controller);
    connect(controlAs<QRadioButton>(1034), &QRadioButton::clicked, this, &CCodeWriterDlg::OnSelectTextController);
    connect(controlAs<QRadioButton>(1035), &QRadioButton::clicked, this, &CCodeWriterDlg::OnSelectTextController);
    connect(controlAs<QRadioButton>(1045), &QRadioButton::clicked, this, &CCodeWriterDlg::OnOneKeyClicked);
    // The verification compares with the mark at its own moment.
    connect(controlAs<QRadioButton>(1045), &QRadioButton::toggled, &m_session, &writer::WriteSession::setOneKey);
    connect(&m_received, &writer::ReceiveLog::received, this, &CCodeWriterDlg::syncReceived);
    connect(&m_session, &writer::WriteSession::finished, this, &CCodeWriterDlg::OnSessionFinished);
    connect(&m_cableCheck, &writer::CableCheck::message, this,
            [this](const QString& text) { ui::showMessage(this, text); });
    // A PortError text is kept so the matching portLost notice from the link is not shown a second
    // time.
    connect(&m_cableCheck, &writer::CableCheck::finished, this, [this](writer::CableOutcome outcome, const QString& text) {
        if (outcome == writer::CableOutcome::PortError) m_reportedLoss = text;
        syncReceived();
        setBusy(false);
    });

    // Runs after every control is wired.
    OnInitDialog();
}

CCodeWriterDlg::~CCodeWriterDlg() = default;

QComboBox* CCodeWriterDlg::selector(int id) const { return controlAs<QComboBox>(id); }

// Shows the members' initial values first, then builds the window menu, resets the shared flags,
// fills the port list, fetches the fields back and readies the link for the controller line.
void CCodeWriterDlg::OnInitDialog() {
    UpdateData(false);

    // Linux window managers own the system menu: the about entry lives in the
    // window's own menu, opened by a right click on the background or Alt+Space.
    const QString about = ui::loadString(101);
    m_windowMenu = new QMenu(this);
    if (!about.isEmpty()) {
        QAction* action = m_windowMenu->addAction(about);
        action->setObjectName(QStringLiteral("aboutAction"));
        connect(action, &QAction::triggered, this, [this] { OnSysCommand(kAboutCommand); });
    }
    auto* menuKey = new QShortcut(QKeySequence(Qt::ALT | Qt::Key_Space), this);
    connect(menuKey, &QShortcut::activated, this, [this] {
        if (!m_windowMenu->isEmpty()) m_windowMenu->popup(mapToGlobal(QPoint(0, 0)));
    });

    // The status window may close only after OnSessionFinished sets this flag again.
    g_bStatusCloseAllowed = false;
    g_strReceived.clear();
    m_bCableOk = false;
    m_bRowSelected = 0;
    m_nAsciiConverted = 0;
    m_nSendStep = 0;
    setWindowIcon(ui::appIcon());
    m_nPortCount = 0;
    FillPortList();
    m_nVerifyWaits = 0;

    QComboBox* ports = selector(1047);
    ports->setCurrentIndex(ports->count() > 0 ? 0 : -1);
    UpdateData(true);
    serial::ConfigureForControllerLink(m_MSComm);

    // When the library fails to load, the list stays empty and radio 1041 stays unchecked; the
    // message is the only sign.
    try {
        const codedb::CodeLibrary library(m_libraryPath);
        m_listCodes->setGridAndFullRowSelect();
        FillCodeList(library);
        controlAs<QRadioButton>(1041)->setChecked(true);
    } catch (const codedb::CodeLibraryError& e) {
        ui::showMessage(this, e.message());
    }
}

// Starts the follow-up timer before searching, and counts the entries so the follow-up knows how
// many ports were found.
void CCodeWriterDlg::FillPortList() {
    m_nPortCount = 0;
    m_searchTimer->start();
    const QStringList items = m_portState.SearchPorts();
    QComboBox* ports = selector(1047);
    ports->clear();
    for (const QString& item : items) {
        ports->addItem(item);
        ++m_nPortCount;
    }
}

// Selects the first found port, or none when the search found nothing.
void CCodeWriterDlg::OnSearchPorts() {
    FillPortList();
    QComboBox* ports = selector(1047);
    ports->setCurrentIndex(ports->count() > 0 ? 0 : -1);
}

void CCodeWriterDlg::OnSearchFollowUp() {
    const serial::SearchFollowUp followUp = m_portState.OnSearchFollowUp(m_nPortCount);
    // The buttons are set before any message box, so they are already right behind it.
    for (int id : serial::kPortButtons) control(id)->setEnabled(followUp.enablePortButtons);
    // The buttons are already right while the box is up.
    if (!followUp.message.isEmpty()) ui::showMessage(this, followUp.message);
}

// StillOpen means the port could not be released, which is told with the port-taken message; a
// refused open or close shows the error's own text.
void CCodeWriterDlg::TogglePort() {
    try {
        if (m_portState.TogglePort(selector(1047)->currentText()) == serial::PortAction::StillOpen)
            ui::showMessage(this, serial::kPortTakenMessage, ui::MessageIcon::Stop);
    } catch (const serial::SerialError& e) {
        ui::showMessage(this, e.text(), ui::MessageIcon::Stop);
    }
}

// The cable check button, control 1052 and the one-key choice show only for the 2010 controller.
void CCodeWriterDlg::setExtraControlsVisible(bool visible) {
    for (int id : {1027, 1052, 1045}) control(id)->setVisible(visible);
}

void CCodeWriterDlg::OnSelect2010Controller() { setExtraControlsVisible(true); }

void CCodeWriterDlg::OnSelectTextController() { setExtraControlsVisible(false); }

// Flips the one-key mark from the state it has when this handler runs; the toggled connection
// passes every change on to the session.
void CCodeWriterDlg::OnOneKeyClicked() {
    auto* oneKey = controlAs<QRadioButton>(1045);
    oneKey->setChecked(!oneKey->isChecked());
}

// Copies the log text into g_strReceived.
void CCodeWriterDlg::syncReceived() { g_strReceived = m_received.text(); }

// A filled list means the dialog is already busy, so a second call keeps the first saved states.
// On release each control gets back its own state: a port button the search follow-up disabled
// stays disabled.
void CCodeWriterDlg::setBusy(bool busy) {
    if (busy) {
        if (!m_enabledBeforeBusy.empty()) return;
        // Another session, a cable check, a search or a new port selection
        // would each take the port from under the running one.
        for (int id : {1026, 1027, 1040, 1047, 1048, 1049}) {
            m_enabledBeforeBusy.emplace_back(id, control(id)->isEnabled());
            control(id)->setEnabled(false);
        }
    } else {
        for (auto [id, enabled] : m_enabledBeforeBusy) control(id)->setEnabled(enabled);
        m_enabledBeforeBusy.clear();
    }
}

// A search whose follow-up is still due is settled now, so its buttons and message apply before
// the port is used; false means that search found no port. With no follow-up due this gives true
// whatever the count.
bool CCodeWriterDlg::settlePendingSearch() {
    if (!m_searchTimer->isActive()) return true;
    m_searchTimer->stop();
    OnSearchFollowUp();
    return m_nPortCount > 0;
}

// Esc is refused while an operation holds the port.
void CCodeWriterDlg::reject() {
    if (busy()) {
        ui::showMessage(this, writer::kMsgBusyClosing);
        return;
    }
    TemplateDialog::reject();
}

void CCodeWriterDlg::closeEvent(QCloseEvent* event) {
    if (busy()) {
        event->ignore();
        ui::showMessage(this, writer::kMsgBusyClosing);
        return;
    }
    TemplateDialog::closeEvent(event);
}

// Busy is set before start because a refused start has already sent finished, whose handler clears
// it; the other order would leave the controls disabled. A stale loss text is cleared first so it
// cannot hide a new loss notice.
void CCodeWriterDlg::OnWriteCodes() {
    if (busy() || !settlePendingSearch()) return;
    UpdateData(true);
    m_nSendStep = 0;
    writer::WriteRequest request;
    request.port = selector(1047)->currentText();
    request.model = m_strModel;
    request.codes = {m_strBaud, m_strParity, m_strVIDEO, m_strVGA, m_strPowerOn, m_strPowerOff};
    const bool binary = controlAs<QRadioButton>(1041)->isChecked();
    request.framing = binary ? writer::Framing::Binary : writer::Framing::Text;
    request.oneKey = controlAs<QRadioButton>(1045)->isChecked();

    m_reportedLoss.clear();
    setBusy(true);
    if (!m_session.start(request)) return;  // refused: finished has shown why
    syncReceived();  // the session starts with an empty log
    // A binary session runs on without a window; its finished signal ends it.
    if (binary) return;

    // The text session sends under the status window; the session's end
    // closes it.
    CSendStatusDlg status(this);
    // A session that has already finished needs no status window, as nothing would be left to
    // close it.
    if (m_session.running()) status.exec();
}

// Closes the status window and re-enables the controls before showing the outcome, so the message
// box is not left under the status window.
void CCodeWriterDlg::OnSessionFinished(writer::WriteOutcome outcome, const QString& text) {
    syncReceived();
    m_nSendStep = 0;
    m_nVerifyWaits = 0;
    if (CSendStatusDlg* status = CSendStatusDlg::live()) {
        g_bStatusCloseAllowed = true;
        status->close();
    }
    setBusy(false);
    switch (outcome) {
    case writer::WriteOutcome::SendingComplete:
        ui::showMessage(this, text, ui::MessageIcon::None);
        // The port is opened again, as after a binary session.
        try {
            // After a completed text session the selected port is opened again; a refusal shows
            // its reason.
            m_portState.OpenSelected(selector(1047)->currentText());
        } catch (const serial::SerialError& e) {
            ui::showMessage(this, e.text(), ui::MessageIcon::Stop);
        }
        break;
    case writer::WriteOutcome::PortError:
        // Kept so the link's own loss notice for the same text is not shown twice.
        m_reportedLoss = text;
        ui::showMessage(this, text, ui::MessageIcon::Stop);
        break;
    default:
        ui::showMessage(this, text);
        break;
    }
}

void CCodeWriterDlg::OnCableCheck() {
    // The log is synced only when the check has started.
    if (busy() || !settlePendingSearch()) return;
    m_reportedLoss.clear();
    setBusy(true);
    if (m_cableCheck.start(selector(1047)->currentText())) syncReceived();
}

void CCodeWriterDlg::OnSelChangePort() { m_portState.OnSelChangePort(); }

// Example: a session reports the loss text for ttyUSB0 and then the link sends the same text; that
// second notice is dropped once, and the clearing lets later losses of the same port show again.
void CCodeWriterDlg::OnPortLost(const QString& text) {
    // A running session or cable check has already told the user.
    if (text == m_reportedLoss) {
        m_reportedLoss.clear();
        return;
    }
    ui::showMessage(this, text, ui::MessageIcon::Stop);
}

void CCodeWriterDlg::showPortCaption(const QString& caption) { controlAs<QPushButton>(1049)->setText(caption); }

// An empty library still gets the columns and an empty-table message. Painting stops while the
// cells fill, and each row keeps its record id for OnClickCodeList.
void CCodeWriterDlg::FillCodeList(const codedb::CodeLibrary& library) {
    m_listCodes->insertColumns(
        {QStringLiteral("投影机型号"), QStringLiteral("波特率"), QStringLiteral("校验"), QStringLiteral("VGA"),
         QStringLiteral("VIDEO"), QStringLiteral("POWER ON"), QStringLiteral("POWER OFF")},
        {100, 60, 60, 120, 120, 120, 120});
    const std::vector<codedb::ProjectorRecord> records = library.allRecords();
    if (records.empty()) ui::showMessage(this, QStringLiteral("表内数据为空"));
    m_listCodes->setUpdatesEnabled(false);
    int row = 0;
    for (const codedb::ProjectorRecord& record : records) {
        const QStringList cells = record.fields();
        for (int column = 0; column < cells.size(); ++column) m_listCodes->setListCell(cells[column], row, column);
        m_listCodes->setRowRecordId(row, record.id);
        ++row;
    }
    m_listCodes->setUpdatesEnabled(true);
}

// Edits and selectors map to member strings by control id. Fetching also caps m_strUnused1029 at
// 1000 characters; showing a port index past the list's end selects nothing.
void CCodeWriterDlg::DoDataExchange(bool fetch) {
    const std::pair<int, QString*> edits[] = {{1001, &m_strModel},   {1016, &m_strVGA},      {1017, &m_strVIDEO},
                                              {1018, &m_strPowerOn}, {1019, &m_strPowerOff}, {1029, &m_strUnused1029}};
    const std::pair<int, QString*> selectors[] = {{1006, &m_strBaud}, {1007, &m_strParity}, {1022, &m_strFoundModel}};
    QComboBox* ports = selector(1047);
    if (fetch) {
        for (auto [id, member] : edits) *member = textOf(control(id));
        for (auto [id, member] : selectors) *member = ui::fetchSelector(selector(id));
        m_strUnused1029.truncate(1000);
        m_nPortIndex = ports->currentIndex();
    } else {
        for (auto [id, member] : edits) setTextOf(control(id), *member);
        for (auto [id, member] : selectors) ui::showSelector(selector(id), *member);
        ports->setCurrentIndex(m_nPortIndex < ports->count() ? m_nPortIndex : -1);
    }
}

void CCodeWriterDlg::UpdateData(bool fetch) { DoDataExchange(fetch); }

// Fetches first so fields not taken from the row keep what was typed, then fills seven members
// from columns 0 to 6 in the list's column order and locks the baud, parity and 1008 selectors and
// the text fields.
void CCodeWriterDlg::OnClickCodeList() {
    UpdateData(true);
    const int row = m_listCodes->firstSelectedRow();
    if (row < 0) {
        ui::showMessage(this, QStringLiteral("请选择一行数据！"));
        return;
    }
    QString* fields[] = {&m_strModel, &m_strBaud, &m_strParity, &m_strVGA, &m_strVIDEO, &m_strPowerOn, &m_strPowerOff};
    for (int column = 0; column < 7; ++column) *fields[column] = m_listCodes->cellText(row, column);
    UpdateData(false);
    m_nSelRow = row;
    m_selRecord = m_listCodes->recordIdAt(row);
    m_bRowSelected = 1;

    control(1007)->setEnabled(false);
    control(1006)->setEnabled(false);
    control(1008)->setEnabled(false);
    for (int id : {1001, 1016, 1017, 1018, 1019}) ui::setEditReadOnly(control(id), true);
}

void CCodeWriterDlg::OnSysCommand(int nID) {
    // The low four bits are masked off, so an id that differs from kAboutCommand only in those
    // bits still opens the about box.
    if ((nID & 0xFFF0) == kAboutCommand) {
        CAboutDlg about;
        about.exec();
    }
}

void CCodeWriterDlg::OnShowHelp() {
    CHelpDlg help;
    help.exec();
}

void CCodeWriterDlg::contextMenuEvent(QContextMenuEvent* event) {
    // From the background and the passive controls only; the list and the
    // fields keep their own right click.
    QWidget* under = childAt(event->pos());
    // A keyboard request always counts as background, as does a click on nothing, a label or a
    // group box.
    const bool background = event->reason() != QContextMenuEvent::Mouse || !under ||
                            qobject_cast<QLabel*>(under) || qobject_cast<QGroupBox*>(under);
    if (!background || m_windowMenu->isEmpty()) {
        // Ignored events go on to the parent, so other controls keep their own menus.
        event->ignore();
        return;
    }
    m_windowMenu->popup(event->globalPos());
    event->accept();
}
