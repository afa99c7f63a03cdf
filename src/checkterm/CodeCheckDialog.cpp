/*
 * The serial code check terminal: it opens a port, passes every read to a ReceiveMonitor, which
 * shows the bytes in a ReceiveDisplay and recognises them against the given records, and hands
 * them to a live log both as raw reads and as the text the display appends. Reading pauses while
 * the display's backlog exceeds kMaxBacklogBytes, and the display's flushed signal resumes it once
 * the backlog falls to half. Buttons send the chosen record's four commands or typed text. A lost
 * port can be reopened by a polling timer within a time window. The window grows from its template
 * size by moving anchored controls, and it stores its size and maximized state in the terminal
 * settings.
 */
#include "checkterm/CodeCheckDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShortcut>
#include <QTimer>

#include "checkterm/LogChoiceDialog.h"
#include "checkterm/ReceiveFind.h"
#include "checkterm/SaveChoiceDialog.h"
#include "checkterm/SendLine.h"
#include "checkterm/TerminalPort.h"
#include "checkterm/TerminalSettings.h"
#include "serial/SerialError.h"
#include "serial/SerialSettings.h"
#include "ui/ports/PortLamp.h"
#include "ui/templates/ControlNames.h"
#include "ui/templates/Messages.h"
#include "ui/templates/Templates.h"

namespace checkterm {

namespace names = ui::codeCheckDialog;
using namespace checkterm;

namespace {

// Captions of the toggle button; showPortState picks one from the link's open state.
const QString kOpenCaption = QStringLiteral("打开串口");
const QString kCloseCaption = QStringLiteral("关闭串口");
// The first configuration, before the user chose anything.
const QString kFirstSettings = QStringLiteral("9600,n,8,1");
// Captions of the log button, switched by startLog, stopLog and logFailed.
const QString kLogCaption = QStringLiteral("记录到文件…");
const QString kStopLogCaption = QStringLiteral("停止记录");
// Written in hideEvent and read in setUpGrowing.
const QString kSizeKey = QStringLiteral("terminal/windowSize");
const QString kMaximizedKey = QStringLiteral("terminal/windowMaximized");

// True only when 替换 was clicked; 取消 is the default, so Enter or closing the box counts as no.
bool confirmReplace(QWidget* parent, const QString& path) {
    QMessageBox box(QMessageBox::Question, ui::applicationTitle(),
                    QStringLiteral("文件 %1 已存在。要替换它原有的内容吗？").arg(QDir::toNativeSeparators(path)),
                    QMessageBox::NoButton, parent);
    QPushButton* replace = box.addButton(QStringLiteral("替换"), QMessageBox::AcceptRole);
    box.setDefaultButton(box.addButton(QStringLiteral("取消"), QMessageBox::RejectRole));
    box.exec();
    return box.clickedButton() == replace;
}

}  // namespace

// The order matters: the display needs m_receiveText from findControls, the monitor needs the
// display, and the hex toggle's connection must exist before the box is checked. A Busy outcome of
// the first open calls endAsCancelled before the dialog is visible, so showEvent ends it.
CodeCheckDialog::CodeCheckDialog(const CodeCheckContext& context, QWidget* parent)
    : ui::TemplateDialog(ui::codeCheckDialogTemplate(), popupFlags(), parent), m_chosen(context.chosen) {
    setObjectName(QStringLiteral("codeCheckDialog"));
    findControls();
    m_display = new ReceiveDisplay(m_receiveText, this);
    // The recognizer is built from every record in the context, not only the chosen one.
    m_monitor = new ReceiveMonitor(*m_display, CommandRecognizer(context.records), this);
    // An empty model when no record was chosen.
    m_monitor->setChosenModel(m_chosen ? m_chosen->model : QString());
    control<QLabel>(names::testModelLabel)->setText(m_chosen ? m_chosen->model : QStringLiteral("（未选择型号）"));
    connectControls();

    m_lineEndingSelector->addItems(lineEndingNames());
    m_lineEndingSelector->setCurrentIndex(int(kFirstLineEnding));
    m_sendModeSelector->setCurrentIndex(0);
    m_history = SendHistory::load();
    setUpGrowing();

    // The toggled connection is already in place, so a change of state here also reaches the
    // monitor.
    m_hexDisplay->setChecked(true);
    setAvailablePorts(serial::enumerateSerialPorts(false));
    // Each selector starts at its first item, or at -1 when it is empty.
    for (QComboBox* selector : {m_portSelector, m_baudSelector, m_paritySelector, m_dataBitsSelector,
                                m_stopBitsSelector})
        selector->setCurrentIndex(selector->count() > 0 ? 0 : -1);
    m_baudSelector->setCurrentIndex(2);  // 9600
    // No port at all: the port stays closed, with nothing to tell.
    openSelected(kFirstSettings);
    // Sets the caption, the lamp and the send buttons for whatever state the opening left,
    // including when nothing opened.
    showPortState();
}

CodeCheckDialog::~CodeCheckDialog() = default;

// Caches the controls used throughout. The filters on the send and find edits route Enter and the
// arrow keys to eventFilter.
void CodeCheckDialog::findControls() {
    m_portSelector = control<QComboBox>(names::portSelector);
    m_baudSelector = control<QComboBox>(names::baudSelector);
    m_paritySelector = control<QComboBox>(names::paritySelector);
    m_dataBitsSelector = control<QComboBox>(names::dataBitsSelector);
    m_stopBitsSelector = control<QComboBox>(names::stopBitsSelector);
    m_hexDisplay = control<QCheckBox>(names::hexDisplayCheck);
    m_toggleButton = control<QPushButton>(names::portToggleButton);
    m_receiveText = control<QPlainTextEdit>(names::receiveText);
    // The receive area is read here, not typed into; it keeps the white of a
    // text area rather than the grey of a read-only field.
    m_receiveText->setPalette(palette());
    for (const char* name : {names::sendVgaButton, names::sendVideoButton, names::sendPowerOnButton,
                             names::sendPowerOffButton})
        m_sendButtons.push_back(control<QPushButton>(name));
    m_sendEdit = control<QLineEdit>(names::sendEdit);
    m_sendButton = control<QPushButton>(names::sendButton);
    m_sendModeSelector = control<QComboBox>(names::sendModeSelector);
    m_lineEndingSelector = control<QComboBox>(names::lineEndingSelector);
    m_sendModeSelector->setToolTip(QStringLiteral("发送文本（代码页 936）或16进制字节（如 AA 55）"));
    m_lineEndingSelector->setToolTip(QStringLiteral("文本后加的行结尾"));
    m_logButton = control<QPushButton>(names::logButton);
    m_reopenCheck = control<QCheckBox>(names::reopenCheck);
    m_reopenCheck->setToolTip(QStringLiteral("串口被拔出后 60 秒内插回时，用同样的设置重新打开"));
    m_findEdit = control<QLineEdit>(names::findEdit);
    m_findEdit->setPlaceholderText(QStringLiteral("查找 (Ctrl+F)"));
    m_sendEdit->installEventFilter(this);
    m_findEdit->installEventFilter(this);

    // The lamp's design position is scaled from the design base units to the dialog's current
    // ones, per axis.
    m_lamp = new ui::PortLamp(this);
    m_lamp->move(ui::mulDiv(ui::kCodeCheckLampX, baseUnits().x, ui::kCodeCheckDesignBaseUnits.x),
                 ui::mulDiv(ui::kCodeCheckLampY, baseUnits().y, ui::kCodeCheckDesignBaseUnits.y));
}

void CodeCheckDialog::connectControls() {
    // Only the user's choice reopens the port; refills of the list do not.
    for (QComboBox* selector : {m_portSelector, m_baudSelector, m_paritySelector, m_dataBitsSelector,
                                m_stopBitsSelector})
        connect(selector, &QComboBox::activated, this, &CodeCheckDialog::applySettings);
    connect(m_toggleButton, &QPushButton::clicked, this, &CodeCheckDialog::togglePort);
    connect(control<QPushButton>(names::clearButton), &QPushButton::clicked, this, &CodeCheckDialog::clearReceive);
    connect(control<QPushButton>(names::searchPortsButton), &QPushButton::clicked, this,
            &CodeCheckDialog::searchPorts);
    connect(control<QPushButton>(names::saveButton), &QPushButton::clicked, this, &CodeCheckDialog::saveReceived);
    // Bytes already received keep the form they were shown in.
    connect(m_hexDisplay, &QCheckBox::toggled, this, [this](bool hex) {
        m_monitor->setDisplayMode(hex ? DisplayMode::Hex : DisplayMode::Characters);
    });

    connect(&m_link, &serial::SerialLink::dataReceived, this, &CodeCheckDialog::readReceived);
    connect(&m_link, &serial::SerialLink::openChanged, this, &CodeCheckDialog::showPortState);
    connect(&m_link, &serial::SerialLink::portLost, this, &CodeCheckDialog::onPortLost);
    // Without this connection reading stays paused for good once the backlog limit has been
    // crossed.
    connect(m_display, &ReceiveDisplay::flushed, this, &CodeCheckDialog::resumeReading);
    // The shown text and its burst marks go to the live log; a failure stops the log through
    // logFailed.
    connect(m_display, &ReceiveDisplay::appended, this, [this](const QString& text, const std::vector<BurstMark>& marks) {
        if (const std::optional<QString> failure = m_liveLog.writeShown(text, marks))
            logFailed(*failure);
    });

    connect(m_sendButton, &QPushButton::clicked, this, &CodeCheckDialog::sendTyped);
    connect(m_logButton, &QPushButton::clicked, this, &CodeCheckDialog::toggleLog);
    connect(control<QCheckBox>(names::showTimeCheck), &QCheckBox::toggled, m_display, &ReceiveDisplay::setShowTimes);
    m_reopenTimer = new QTimer(this);
    connect(m_reopenTimer, &QTimer::timeout, this, &CodeCheckDialog::tryReopen);
    connect(m_findEdit, &QLineEdit::textChanged, this, [this] {
        // A longer query may still match where the shorter one did.
        QTextCursor from = m_receiveText->textCursor();
        from.setPosition(from.selectionStart());
        m_receiveText->setTextCursor(from);
        findNext();
    });
    connect(control<QPushButton>(names::findNextButton), &QPushButton::clicked, this, &CodeCheckDialog::findNext);
    connect(control<QPushButton>(names::findPreviousButton), &QPushButton::clicked, this,
            &CodeCheckDialog::findPrevious);
    connect(new QShortcut(QKeySequence::Find, this), &QShortcut::activated, this, [this] {
        m_findEdit->setFocus(Qt::ShortcutFocusReason);
        m_findEdit->selectAll();
    });

    // Each closure reads its field from m_chosen when the button is clicked; with no chosen record
    // it yields an empty string, which sendCommand refuses.
    const auto commandOf = [this](QString codedb::ProjectorRecord::*field) {
        return [this, field] { return m_chosen ? (*m_chosen).*field : QString(); };
    };
    const std::pair<QString, std::function<QString()>> commands[] = {
        {QStringLiteral("VGA"), commandOf(&codedb::ProjectorRecord::vga)},
        {QStringLiteral("VIDEO"), commandOf(&codedb::ProjectorRecord::video)},
        {QStringLiteral("POWER ON"), commandOf(&codedb::ProjectorRecord::powerOn)},
        {QStringLiteral("POWER OFF"), commandOf(&codedb::ProjectorRecord::powerOff)},
    };
    // Pairs buttons and commands by index: findControls pushes the four buttons in the same order
    // as this array, and every button needs an entry here.
    for (size_t i = 0; i < m_sendButtons.size(); ++i) {
        const auto& [name, command] = commands[i];
        connect(m_sendButtons[i], &QPushButton::clicked, this,
                [this, name = name, command = command] { sendCommand(name, command()); });
    }
}

// An identical list leaves the selector untouched, so a refresh does not disturb the selection.
// Otherwise the open port, or else the previous text, is selected again through
// selectionAfterRefresh.
void CodeCheckDialog::setAvailablePorts(const serial::SerialPortList& ports) {
    const QString openPort = m_link.isOpen() ? m_link.portName() : QString();
    const QStringList items = terminalPortItems(ports, openPort);
    QStringList current;
    for (int i = 0; i < m_portSelector->count(); ++i)
        current << m_portSelector->itemText(i);
    if (items == current)
        return;
    const QString selected = openPort.isEmpty() ? m_portSelector->currentText() : openPort;
    m_portSelector->clear();
    m_portSelector->addItems(items);
    m_portSelector->setCurrentIndex(selectionAfterRefresh(items, selected));
}

QString CodeCheckDialog::selectedSettings() const {
    return serial::buildSettingsString(m_baudSelector->currentIndex(), m_paritySelector->currentIndex(),
                                       m_dataBitsSelector->currentIndex(), m_stopBitsSelector->currentIndex());
}

// Busy shows a message and ends the dialog as cancelled; Refused shows a stop message and keeps
// the dialog; Opened and NoPort say nothing.
void CodeCheckDialog::openSelected(const QString& settings) {
    const PortOpening opening = openTerminalPort(m_link, m_portSelector->currentText(), settings);
    switch (opening.outcome) {
    case OpenOutcome::Opened:
    case OpenOutcome::NoPort:
        break;
    case OpenOutcome::Busy:
        ui::showMessage(this, opening.text);
        endAsCancelled();
        break;
    case OpenOutcome::Refused:
        ui::showMessage(this, opening.text, ui::MessageIcon::Stop);
        break;
    }
}

// Stopping a pending reopen first lets the user's choice win over it.
void CodeCheckDialog::applySettings() {
    stopReopening();
    openSelected(selectedSettings());
}

void CodeCheckDialog::togglePort() {
    stopReopening();
    if (m_link.isOpen())
        m_link.close();
    else
        openSelected(selectedSettings());
}

void CodeCheckDialog::showPortState() {
    const bool open = m_link.isOpen();
    m_toggleButton->setText(open ? kCloseCaption : kOpenCaption);
    m_lamp->setLit(open);
    updateSendButtons();
}

// The command buttons need an open port and a chosen record; typed sending needs only the open
// port.
void CodeCheckDialog::updateSendButtons() {
    for (QPushButton* button : m_sendButtons)
        button->setEnabled(m_link.isOpen() && m_chosen.has_value());
    m_sendEdit->setEnabled(m_link.isOpen());
    m_sendButton->setEnabled(m_link.isOpen());
}

// Before the dialog is visible, only m_ending is set, and showEvent ends the dialog once it runs.
void CodeCheckDialog::endAsCancelled() {
    m_ending = true;
    if (isVisible())
        done(QDialog::Rejected);
}

void CodeCheckDialog::showEvent(QShowEvent* event) {
    ui::TemplateDialog::showEvent(event);
    // Told while the dialog was being set up; it ends as soon as it runs.
    if (m_ending)
        QTimer::singleShot(0, this, [this] { done(QDialog::Rejected); });
}

// While over the limit nothing is read, so the bytes stay in the port; m_readingPaused tells
// resumeReading to read later.
void CodeCheckDialog::readReceived() {
    // A line faster than the window can show waits in the port; nothing is lost.
    if (m_display->backlog() > kMaxBacklogBytes) {
        m_readingPaused = true;
        return;
    }
    const QByteArray bytes = m_link.readAll();
    m_monitor->receive(bytes);
    // The raw bytes go to the log after the monitor has taken them.
    if (const std::optional<QString> failure = m_liveLog.writeReceived(bytes))
        logFailed(*failure);
}

// Resumes only once the backlog is at most half the limit, so reading does not switch on and off
// on every flush. Bytes that arrived during the pause are read here, since they are already
// waiting in the port.
void CodeCheckDialog::resumeReading() {
    if (!m_readingPaused || m_display->backlog() > kMaxBacklogBytes / 2)
        return;
    m_readingPaused = false;
    if (m_link.isOpen() && m_link.bytesWaiting() > 0)
        readReceived();
}

void CodeCheckDialog::clearReceive() { m_monitor->clear(); }

void CodeCheckDialog::searchPorts() { setAvailablePorts(serial::enumerateSerialPorts(false)); }

// Refuses, with a message, a command that is empty or only spaces and one that commandBytes cannot
// read as hex; a sent command leaves a note with its byte count.
void CodeCheckDialog::sendCommand(const QString& name, const QString& hexText) {
    if (!m_link.isOpen() || !m_chosen)
        return;
    if (hexText.trimmed().isEmpty()) {
        ui::showMessage(this, QStringLiteral("型号 %1 没有 %2 命令，没有发送。").arg(m_chosen->model, name));
        return;
    }
    const std::optional<QByteArray> bytes = commandBytes(hexText);
    if (!bytes) {
        ui::showMessage(this, QStringLiteral("型号 %1 的 %2 命令不是有效的16进制代码（%3），没有发送。")
                                  .arg(m_chosen->model, name, hexText));
        return;
    }
    if (sendBytes(*bytes))
        m_display->appendNote(QStringLiteral("  → 已发送 %1（%2 字节）").arg(name).arg(bytes->size()));
}

// A SerialError becomes a stop message, and false tells the caller to skip its note and history.
bool CodeCheckDialog::sendBytes(const QByteArray& bytes) {
    try {
        m_link.send(bytes);
    } catch (const serial::SerialError& e) {
        ui::showMessage(this, e.text(), ui::MessageIcon::Stop);
        return false;
    }
    return true;
}

void CodeCheckDialog::sendTyped() {
    if (!m_link.isOpen())
        return;
    const QString typed = m_sendEdit->text();
    // Index 1 is hex and any other index is text; the line ending is the selector's index cast to
    // LineEnding, so the order of lineEndingNames must match the enumeration.
    const SendMode mode = m_sendModeSelector->currentIndex() == 1 ? SendMode::Hex : SendMode::Text;
    const SendBytes result = bytesToSend(typed, mode, LineEnding(m_lineEndingSelector->currentIndex()));
    // On a refusal or a failed send the typed text stays in the edit, and only a successful send
    // enters the history and clears the edit.
    if (const auto* refusal = std::get_if<QString>(&result)) {
        ui::showMessage(this, *refusal);
        return;
    }
    const QByteArray& bytes = std::get<QByteArray>(result);
    if (!sendBytes(bytes))
        return;
    m_display->appendNote(sentNote(bytes, m_monitor->displayMode()));
    m_history.add(typed);
    m_sendEdit->clear();
}

// Only key presses on the two edits are handled here. In the find edit, Enter searches forward and
// Shift+Enter backward, and other keys pass on. In the send edit, Enter sends, and Up and Down
// browse the history; they are consumed even when there is no line to show.
bool CodeCheckDialog::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress || (watched != m_sendEdit && watched != m_findEdit))
        return ui::TemplateDialog::eventFilter(watched, event);
    const auto* key = static_cast<QKeyEvent*>(event);
    const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
    if (watched == m_findEdit) {
        if (!enter)
            return false;
        find(key->modifiers() & Qt::ShiftModifier);
        return true;
    }
    if (enter) {
        sendTyped();
        return true;
    }
    if (key->key() == Qt::Key_Up || key->key() == Qt::Key_Down) {
        const std::optional<QString> line = key->key() == Qt::Key_Up ? m_history.older() : m_history.newer();
        if (line)
            m_sendEdit->setText(*line);
        return true;
    }
    return false;
}

// On failure the caption and the area stay as they were, and the text is returned for the caller
// to show.
std::optional<QString> CodeCheckDialog::startLog(const LogRequest& request) {
    if (std::optional<QString> failure = m_liveLog.start(request))
        return failure;
    m_logButton->setText(kStopLogCaption);
    m_display->appendNote(QStringLiteral("  ● 开始记录到 %1").arg(QDir::toNativeSeparators(request.path)));
    return std::nullopt;
}

// Nothing happens when no log runs. The note reads the request's path after stop.
void CodeCheckDialog::stopLog() {
    if (!m_liveLog.active())
        return;
    m_liveLog.stop();
    m_logButton->setText(kLogCaption);
    m_display->appendNote(QStringLiteral("  ● 已停止记录到 %1").arg(QDir::toNativeSeparators(m_liveLog.request().path)));
}

void CodeCheckDialog::logFailed(const QString& failure) {
    // The log stopped itself; receiving goes on. Told once the read is done.
    m_logButton->setText(kLogCaption);
    m_display->appendNote(QStringLiteral("  ") + failure);
    // failure is captured by value, since the lambda runs after this call has returned.
    QTimer::singleShot(0, this, [this, failure] { ui::showMessage(this, failure, ui::MessageIcon::Stop); });
}

// Goes from the content choice to the file dialog, whose suggested name and filter follow the
// content, then to a replace question only when the log would not append, and then starts the log.
// Cancelling at any step leaves the log off; DontConfirmOverwrite keeps the file dialog from
// asking as well.
void CodeCheckDialog::toggleLog() {
    if (m_liveLog.active()) {
        stopLog();
        return;
    }
    LogChoiceDialog choice(this);
    if (choice.exec() != QDialog::Accepted)
        return;
    LogRequest request = choice.request();
    const bool raw = request.content == LogContent::RawBytes;
    request.path = QFileDialog::getSaveFileName(
        this, QStringLiteral("记录到文件"), raw ? QStringLiteral("接收记录.bin") : QStringLiteral("接收记录.txt"),
        raw ? QStringLiteral("原始字节 (*.bin);;所有文件 (*)") : QStringLiteral("文本文件 (*.txt);;所有文件 (*)"), nullptr,
        QFileDialog::DontConfirmOverwrite);
    if (request.path.isEmpty())
        return;
    if (!request.append && QFileInfo::exists(request.path) && !confirmReplace(this, request.path))
        return;
    if (const std::optional<QString> failure = startLog(request))
        ui::showMessage(this, *failure);
}

void CodeCheckDialog::onPortLost(const QString& text) {
    // A line in the area, not a box: a log left running goes on unattended.
    const bool reopen = m_reopenCheck->isChecked();
    // The window is shown in seconds: 60000 ms reads as 60.
    m_display->appendNote(QStringLiteral("  ") + text +
                          (reopen ? QStringLiteral("%1 秒内插回时会重新打开。").arg(m_reopenWindowMs / 1000.0) : QString()));
    if (!reopen)
        return;
    // The lost port's name and settings are kept for tryReopen.
    m_lostPort = m_link.portName();
    m_lostSettings = m_link.settings();
    m_sinceLoss.start();
    m_reopenTimer->start(kReopenPollMs);
}

bool CodeCheckDialog::reopenPending() const { return m_reopenTimer->isActive(); }

void CodeCheckDialog::stopReopening() { m_reopenTimer->stop(); }

// Runs on each timer tick. An already open link ends the polling, a window that has passed ends it
// with a note, and a successful open refreshes the port list and adds a note.
void CodeCheckDialog::tryReopen() {
    if (m_link.isOpen()) {
        stopReopening();
        return;
    }
    if (m_sinceLoss.elapsed() > m_reopenWindowMs) {
        stopReopening();
        m_display->appendNote(QStringLiteral("  串口 %1 在 %2 秒内没有插回，不再重新打开。")
                                  .arg(m_lostPort)
                                  .arg(m_reopenWindowMs / 1000.0));
        return;
    }
    // Absent, or not free yet: tried again on the next tick, quietly.
    if (openTerminalPort(m_link, m_lostPort, m_lostSettings).outcome != OpenOutcome::Opened)
        return;
    stopReopening();
    setAvailablePorts(serial::enumerateSerialPorts(false));
    m_display->appendNote(QStringLiteral("  已重新打开 %1（%2）").arg(m_lostPort, m_lostSettings));
}

void CodeCheckDialog::findNext() { find(false); }

void CodeCheckDialog::findPrevious() { find(true); }

void CodeCheckDialog::find(bool backward) {
    // Text that arrived since the last look is marked too.
    highlightMatches(*m_receiveText, m_findEdit->text());
    selectNextMatch(*m_receiveText, m_findEdit->text(), backward);
}

// Records the template size and the original geometry of every control not anchored top-left,
// pairing template entries with controlsInOrder by index. A remembered size is expanded to the
// template size, so the window never starts smaller than its template.
void CodeCheckDialog::setUpGrowing() {
    m_templateSize = size();
    const std::vector<ui::TemplateControl>& entries = ui::codeCheckDialogTemplate().controls;
    for (size_t i = 0; i < entries.size() && i < controlsInOrder().size(); ++i) {
        const Anchor anchor = anchorOf(entries[i]);
        if (anchor != Anchor::TopLeft)
            m_placed.push_back({controlsInOrder()[i], controlsInOrder()[i]->geometry(), anchor});
    }
    setMinimumSize(m_templateSize);
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    setWindowFlag(Qt::WindowMaximizeButtonHint);
    setSizeGripEnabled(true);
    QSettings settings = terminalSettings();
    const QSize remembered = settings.value(kSizeKey).toSize();
    if (remembered.isValid())
        resize(remembered.expandedTo(m_templateSize));
    if (settings.value(kMaximizedKey).toBool())
        setWindowState(windowState() | Qt::WindowMaximized);
}

void CodeCheckDialog::placeControls() {
    // Growth is clamped at zero, so a window below the template size does not pull controls back.
    const QSize growth = (size() - m_templateSize).expandedTo(QSize(0, 0));
    // The send edit's template left edge, passed to grownAreaPlace; it stays 0 when the send edit
    // is anchored top-left and so not in m_placed.
    int clearOfButtons = 0;
    for (const Placed& p : m_placed)
        if (p.widget == m_sendEdit)
            clearOfButtons = p.place.left();
    for (const Placed& p : m_placed)
        p.widget->setGeometry(p.anchor == Anchor::Grow ? grownAreaPlace(p.place, growth, clearOfButtons)
                                                       : anchoredPlace(p.place, p.anchor, growth));
}

void CodeCheckDialog::resizeEvent(QResizeEvent* event) {
    ui::TemplateDialog::resizeEvent(event);
    placeControls();
}

void CodeCheckDialog::hideEvent(QHideEvent* event) {
    ui::TemplateDialog::hideEvent(event);
    QSettings settings = terminalSettings();
    settings.setValue(kMaximizedKey, isMaximized());
    // When maximized, the normal size is stored, so a later start that is not maximized uses it.
    settings.setValue(kSizeKey, isMaximized() ? normalGeometry().size() : size());
}

// Raw bytes come from the monitor's raw log; text comes from what the area shows, stamped with the
// burst marks on request. Returns the failure text, or nullopt on success.
std::optional<QString> CodeCheckDialog::save(const QString& path, const SaveRequest& request) {
    if (request.content == SaveContent::RawBytes)
        return saveRawBytes(path, m_monitor->rawLog());
    QString text = m_display->shownText();
    if (request.timeStamps)
        text = stampBursts(text, m_display->burstMarks());
    return saveShownText(path, text);
}

void CodeCheckDialog::saveReceived() {
    SaveChoiceDialog choice(this);
    if (choice.exec() != QDialog::Accepted)
        return;
    const SaveRequest request = choice.request();
    const bool raw = request.content == SaveContent::RawBytes;
    // Unlike toggleLog, the file dialog asks about overwriting itself here.
    const QString path = QFileDialog::getSaveFileName(
        this, QStringLiteral("保存接收内容"), raw ? QStringLiteral("接收数据.bin") : QStringLiteral("接收数据.txt"),
        raw ? QStringLiteral("原始字节 (*.bin);;所有文件 (*)") : QStringLiteral("文本文件 (*.txt);;所有文件 (*)"));
    if (path.isEmpty())
        return;
    if (const std::optional<QString> failure = save(path, request))
        ui::showMessage(this, *failure);
}

}  // namespace checkterm
