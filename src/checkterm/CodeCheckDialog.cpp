#include "CodeCheckDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>

#include "ControlNames.h"
#include "Messages.h"
#include "PortLamp.h"
#include "SaveChoiceDialog.h"
#include "Templates.h"
#include "TerminalPort.h"
#include "serial/SerialError.h"
#include "serial/SerialSettings.h"

namespace names = ui::codeCheckDialog;
using namespace checkterm;

namespace {

const QString kOpenCaption = QStringLiteral("打开串口");
const QString kCloseCaption = QStringLiteral("关闭串口");
// The first configuration, before the user chose anything.
const QString kFirstSettings = QStringLiteral("9600,n,8,1");

}  // namespace

CodeCheckDialog::CodeCheckDialog(const CodeCheckContext& context, QWidget* parent)
    : TemplateDialog(ui::codeCheckDialogTemplate(), popupFlags(), parent), m_chosen(context.chosen) {
    setObjectName(QStringLiteral("codeCheckDialog"));
    findControls();
    m_display = new ReceiveDisplay(m_receiveText, this);
    m_monitor = new ReceiveMonitor(*m_display, CommandRecognizer(context.records), this);
    m_monitor->setChosenModel(m_chosen ? m_chosen->model : QString());
    control<QLabel>(names::testModelLabel)->setText(m_chosen ? m_chosen->model : QStringLiteral("（未选择型号）"));
    connectControls();

    m_hexDisplay->setChecked(true);
    setAvailablePorts(serial::enumerateSerialPorts(false));
    for (QComboBox* selector : {m_portSelector, m_baudSelector, m_paritySelector, m_dataBitsSelector,
                                m_stopBitsSelector})
        selector->setCurrentIndex(selector->count() > 0 ? 0 : -1);
    m_baudSelector->setCurrentIndex(2);  // 9600
    // No port at all: the port stays closed, with nothing to tell.
    openSelected(kFirstSettings);
    showPortState();
}

CodeCheckDialog::~CodeCheckDialog() = default;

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

    m_lamp = new PortLamp(this);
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
    connect(&m_link, &serial::SerialLink::portLost, this,
            [this](const QString& text) { ui::showMessage(this, text, ui::MessageIcon::Stop); });
    connect(m_display, &ReceiveDisplay::flushed, this, &CodeCheckDialog::resumeReading);

    const auto commandOf = [this](QString codedb::ProjectorRecord::*field) {
        return [this, field] { return m_chosen ? (*m_chosen).*field : QString(); };
    };
    const std::pair<QString, std::function<QString()>> commands[] = {
        {QStringLiteral("VGA"), commandOf(&codedb::ProjectorRecord::vga)},
        {QStringLiteral("VIDEO"), commandOf(&codedb::ProjectorRecord::video)},
        {QStringLiteral("POWER ON"), commandOf(&codedb::ProjectorRecord::powerOn)},
        {QStringLiteral("POWER OFF"), commandOf(&codedb::ProjectorRecord::powerOff)},
    };
    for (size_t i = 0; i < m_sendButtons.size(); ++i) {
        const auto& [name, command] = commands[i];
        connect(m_sendButtons[i], &QPushButton::clicked, this,
                [this, name = name, command = command] { sendCommand(name, command()); });
    }
}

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

void CodeCheckDialog::applySettings() { openSelected(selectedSettings()); }

void CodeCheckDialog::togglePort() {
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

void CodeCheckDialog::updateSendButtons() {
    for (QPushButton* button : m_sendButtons)
        button->setEnabled(m_link.isOpen() && m_chosen.has_value());
}

void CodeCheckDialog::endAsCancelled() {
    m_ending = true;
    if (isVisible())
        done(QDialog::Rejected);
}

void CodeCheckDialog::showEvent(QShowEvent* event) {
    TemplateDialog::showEvent(event);
    // Told while the dialog was being set up; it ends as soon as it runs.
    if (m_ending)
        QTimer::singleShot(0, this, [this] { done(QDialog::Rejected); });
}

void CodeCheckDialog::readReceived() {
    // A line faster than the window can show waits in the port; nothing is lost.
    if (m_display->backlog() > kMaxBacklogBytes) {
        m_readingPaused = true;
        return;
    }
    m_monitor->receive(m_link.readAll());
}

void CodeCheckDialog::resumeReading() {
    if (!m_readingPaused || m_display->backlog() > kMaxBacklogBytes / 2)
        return;
    m_readingPaused = false;
    if (m_link.isOpen() && m_link.bytesWaiting() > 0)
        readReceived();
}

void CodeCheckDialog::clearReceive() { m_monitor->clear(); }

void CodeCheckDialog::searchPorts() { setAvailablePorts(serial::enumerateSerialPorts(false)); }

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
    try {
        m_link.send(*bytes);
    } catch (const serial::SerialError& e) {
        ui::showMessage(this, e.text(), ui::MessageIcon::Stop);
        return;
    }
    m_display->appendNote(QStringLiteral("  → 已发送 %1（%2 字节）").arg(name).arg(bytes->size()));
}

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
    const QString path = QFileDialog::getSaveFileName(
        this, QStringLiteral("保存接收内容"), raw ? QStringLiteral("接收数据.bin") : QStringLiteral("接收数据.txt"),
        raw ? QStringLiteral("原始字节 (*.bin);;所有文件 (*)") : QStringLiteral("文本文件 (*.txt);;所有文件 (*)"));
    if (path.isEmpty())
        return;
    if (const std::optional<QString> failure = save(path, request))
        ui::showMessage(this, *failure);
}
