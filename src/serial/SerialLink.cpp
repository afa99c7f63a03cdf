#include "SerialLink.h"

#include <QFileInfo>
#include <QPointer>

#include "PortAccess.h"
#include "PortNames.h"
#include "SerialError.h"
#include "SerialSettings.h"

namespace serial {
namespace {

// Buffer sizes and thresholds stay within what a 16-bit count holds, as the
// settings other serial programs exchange with us do.
constexpr int kMaxCount = 32767;
constexpr int kControllerBufferBytes = 1024;

[[noreturn]] void refuse(SerialFault fault, const QString& text) {
    throw SerialError(fault, text);
}

[[noreturn]] void refuseInternal() {
    refuse(SerialFault::Internal, kInternalErrorText);
}

}  // namespace

SerialLink::SerialLink(QObject* parent) : QObject(parent), m_port(new QSerialPort(this)) {
    m_port->setReadBufferSize(m_inputBufferSize);
    connect(m_port, &QSerialPort::readyRead, this, &SerialLink::deliverReceived);
    connect(m_port, &QSerialPort::errorOccurred, this, &SerialLink::onError);
}

SerialLink::~SerialLink() {
    if (m_port->isOpen())
        m_port->close();
}

void SerialLink::requireClosed() const {
    if (m_port->isOpen())
        refuse(SerialFault::PortAlreadyOpen, QStringLiteral("串口已打开，不能更改此项设置。"));
}

void SerialLink::setPortName(const QString& name) {
    requireClosed();
    if (!isValidPortName(name))
        refuse(SerialFault::InvalidPortName, invalidPortNameText(name));
    m_portName = name;
}

void SerialLink::setSettings(const QString& settings) {
    requireClosed();
    const auto parsed = parseSettingsString(settings);
    if (!parsed)
        refuse(SerialFault::InvalidSettings, invalidSettingsText(settings));
    m_port->setBaudRate(parsed->baudRate);
    m_port->setParity(parsed->parity);
    m_port->setDataBits(parsed->dataBits);
    m_port->setStopBits(parsed->stopBits);
    m_port->setFlowControl(QSerialPort::NoFlowControl);
    m_settings = settings;
}

void SerialLink::setBufferSizes(int inputBytes, int outputBytes) {
    requireClosed();
    if (inputBytes <= 0 || inputBytes > kMaxCount || outputBytes <= 0 || outputBytes > kMaxCount)
        refuseInternal();
    m_inputBufferSize = inputBytes;
    m_outputBufferSize = outputBytes;
    m_port->setReadBufferSize(inputBytes);
}

void SerialLink::useControllerLine() {
    close();
    setBufferSizes(kControllerBufferBytes, kControllerBufferBytes);
    setSettings(kControllerLinkSettings);
}

void SerialLink::openControllerLink(const QString& portName, int receiveThreshold) {
    close();
    setPortName(portName);
    useControllerLine();
    open();
    setReceiveThreshold(receiveThreshold);
    discardInput();
}

bool SerialLink::isOpen() const {
    return m_port->isOpen();
}

void SerialLink::close() {
    if (!m_port->isOpen())
        return;
    m_port->close();
    emit openChanged(false);
}

void SerialLink::open() {
    if (m_port->isOpen())
        return;
    if (m_portName.isEmpty())
        refuse(SerialFault::InvalidPortName, invalidPortNameText(m_portName));
    // Never hand line settings to something that is not a device.
    const QString path = devicePathForName(m_portName);
    if (QFileInfo::exists(path) && !isCharacterDevice(path))
        refuse(SerialFault::InvalidPortName, invalidPortNameText(m_portName));

    m_port->setPortName(m_portName);
    if (!m_port->open(QIODevice::ReadWrite)) {
        const QSerialPort::SerialPortError error = m_port->error();
        m_port->clearError();
        throw diagnoseOpenFailure(m_portName, m_settings, error);
    }
    ++m_openGeneration;
    m_lossPending = false;
    emit openChanged(true);
}

void SerialLink::setReceiveThreshold(int count) {
    if (count < 0 || count > kMaxCount)
        refuseInternal();
    m_receiveThreshold = count;
}

void SerialLink::discardInput() {
    if (!m_port->isOpen())
        return;
    m_port->readAll();
    m_port->clear(QSerialPort::Input);
}

int SerialLink::bytesWaiting() const {
    return m_port->isOpen() ? static_cast<int>(m_port->bytesAvailable()) : 0;
}

QByteArray SerialLink::readAll() {
    if (!m_port->isOpen())
        refuse(SerialFault::PortNotOpen, QStringLiteral("串口没有打开。"));
    ++m_reads;
    return m_port->readAll();
}

void SerialLink::send(const QByteArray& bytes) {
    if (!m_port->isOpen())
        refuse(SerialFault::PortNotOpen, QStringLiteral("串口没有打开。"));
    if (m_port->write(bytes) != bytes.size())
        refuseInternal();
    // On the wire now, not at the next turn of the event loop: callers time
    // their frames from this call.
    m_port->flush();
}

void SerialLink::deliverReceived() {
    // Bytes that arrive while a receiver runs (it may show a modal box) are
    // picked up by the loop below once it returns.
    if (m_delivering)
        return;
    m_delivering = true;
    QPointer<SerialLink> self(this);
    struct Reset {
        QPointer<SerialLink>& self;
        ~Reset() {
            if (self)
                self->m_delivering = false;
        }
    } reset{self};
    while (m_port->isOpen() && m_receiveThreshold > 0 && m_port->bytesAvailable() >= m_receiveThreshold) {
        const quint64 readsBefore = m_reads;
        emit dataReceived();
        if (!self)
            return;
        // A receiver that leaves the bytes waiting hears again when more come.
        if (m_reads == readsBefore)
            break;
    }
}

void SerialLink::onError(QSerialPort::SerialPortError error) {
    if (error != QSerialPort::ReadError && error != QSerialPort::ResourceError)
        return;
    // The far end gone makes QSerialPort report this in a tight loop: close
    // once, from the event loop rather than from inside its notifier.
    if (!m_port->isOpen() || m_lossPending)
        return;
    m_lossPending = true;
    const quint64 generation = m_openGeneration;
    QMetaObject::invokeMethod(this, [this, generation] { closeAfterLoss(generation); }, Qt::QueuedConnection);
}

void SerialLink::closeAfterLoss(quint64 generation) {
    if (generation != m_openGeneration || !m_lossPending)
        return;
    m_lossPending = false;
    if (!m_port->isOpen())
        return;
    m_port->close();
    m_port->clearError();
    emit openChanged(false);
    emit portLost(portLostText(m_portName));
}

}  // namespace serial
