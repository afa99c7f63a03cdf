/*
 * Emulates a serial communications control on top of a QSerialPort it owns as a child. The setters
 * check values against the 16-bit property range, refuse to change port, settings, buffer sizes or
 * input mode while open, and throw SerialError. SetPortOpen checks the device first and turns a
 * failed open into a diagnosed error. Incoming data reaches callers as OnComm, raised from
 * readyRead for as long as RThreshold bytes wait and the handler keeps reading. A read or resource
 * error closes the port later from the event loop and reports OnPortLost.
 */
#include "CMSComm.h"

#include <QFileInfo>
#include <QPointer>

#include "PortAccess.h"
#include "PortNames.h"
#include "SerialError.h"
#include "SerialSettings.h"

using serial::SerialError;
using serial::SerialFault;

namespace {

// The control's integer properties are 16-bit.
constexpr int kMaxProperty = 32767;

// Each setter calls this before it stores anything, so a refused value leaves the stored property
// as it was.
[[noreturn]] void refuse(SerialFault fault, const QString& text) {
    throw SerialError(fault, text);
}

[[noreturn]] void refuseInternal() {
    refuse(SerialFault::Internal, serial::kInternalErrorText);
}

}  // namespace

// The read buffer starts at the default InBufferSize of 1024, so the port and the property agree
// before any setter runs.
CMSComm::CMSComm(QObject* parent) : QObject(parent), m_port(new QSerialPort(this)) {
    m_port->setReadBufferSize(m_inBufferSize);
    connect(m_port, &QSerialPort::readyRead, this, &CMSComm::onReadyRead);
    connect(m_port, &QSerialPort::errorOccurred, this, &CMSComm::onError);
}

CMSComm::~CMSComm() {
    // Released with its dialog.
    if (m_port->isOpen())
        m_port->close();
}

void CMSComm::requireClosed() const {
    if (m_port->isOpen())
        refuse(SerialFault::PortAlreadyOpen, QStringLiteral("串口已打开，不能更改此项设置。"));
}

void CMSComm::SetCommPort(const QString& name) {
    requireClosed();
    if (!serial::IsValidPortName(name))
        refuse(SerialFault::InvalidPortName, serial::invalidPortNameText(name));
    m_commPort = name;
}

// Nothing is applied unless the whole string parses; on success all four line values go to the
// QSerialPort together, and flow control is set to none.
void CMSComm::SetSettings(const QString& settings) {
    requireClosed();
    const auto parsed = serial::ParseSettingsString(settings);
    if (!parsed)
        refuse(SerialFault::InvalidSettings, serial::invalidSettingsText(settings));
    m_port->setBaudRate(parsed->baudRate);
    m_port->setParity(parsed->parity);
    m_port->setDataBits(parsed->dataBits);
    m_port->setStopBits(parsed->stopBits);
    m_port->setFlowControl(QSerialPort::NoFlowControl);
    m_settings = settings;
}

// The accepted range is 1 to 32767, and the value also caps QSerialPort's read buffer.
void CMSComm::SetInBufferSize(int size) {
    requireClosed();
    if (size <= 0 || size > kMaxProperty)
        refuseInternal();
    m_inBufferSize = size;
    m_port->setReadBufferSize(size);
}

void CMSComm::SetOutBufferSize(int size) {
    requireClosed();
    if (size <= 0 || size > kMaxProperty)
        refuseInternal();
    m_outBufferSize = size;
}

void CMSComm::SetInputMode(int mode) {
    requireClosed();
    if (mode != comInputModeText && mode != comInputModeBinary)
        refuseInternal();
    m_inputMode = mode;
}

bool CMSComm::GetPortOpen() const {
    return m_port->isOpen();
}

// Asking for the current state returns without a signal, so PortOpenChanged fires only on a real
// change.
void CMSComm::SetPortOpen(bool open) {
    if (open == m_port->isOpen())
        return;
    if (!open) {
        m_port->close();
        emit PortOpenChanged(false);
        return;
    }
    // An empty name, as when SetCommPort was never called, is refused before any device is
    // touched.
    if (m_commPort.isEmpty())
        refuse(SerialFault::InvalidPortName, serial::invalidPortNameText(m_commPort));
    // Never hand termios settings to something that is not a device.
    const QString path = serial::DevicePathForName(m_commPort);
    // A path that does not exist passes this check; the open below then fails and that failure is
    // diagnosed.
    if (QFileInfo::exists(path) && !serial::IsCharacterDevice(path))
        refuse(SerialFault::InvalidPortName, serial::invalidPortNameText(m_commPort));

    m_port->setPortName(m_commPort);
    if (!m_port->open(QIODevice::ReadWrite)) {
        // The error is read and then cleared, so the next open does not start with a stale error.
        const QSerialPort::SerialPortError error = m_port->error();
        m_port->clearError();
        throw serial::DiagnoseOpenFailure(m_commPort, m_settings, error);
    }
    // A new generation makes closeAfterLoss ignore any loss still queued from an earlier opening.
    ++m_openGeneration;
    m_lossPending = false;
    emit PortOpenChanged(true);
}

void CMSComm::SetInputLen(int length) {
    if (length < 0 || length > kMaxProperty)
        refuseInternal();
    m_inputLen = length;
}

void CMSComm::SetRThreshold(int count) {
    if (count < 0 || count > kMaxProperty)
        refuseInternal();
    m_rThreshold = count;
}

// Only 0 is a valid write; on a closed port it is accepted and does nothing.
void CMSComm::SetInBufferCount(int count) {
    if (count != 0)
        refuseInternal();
    if (m_port->isOpen())
        m_port->clear(QSerialPort::Input);
}

int CMSComm::GetInBufferCount() const {
    return m_port->isOpen() ? static_cast<int>(m_port->bytesAvailable()) : 0;
}

// Counting reads lets onReadyRead tell whether the OnComm handler took data. With InputLen 5 and
// 12 bytes waiting, this returns 5 and leaves 7.
QByteArray CMSComm::GetInput() {
    if (!m_port->isOpen())
        refuse(SerialFault::PortNotOpen, QStringLiteral("串口没有打开。"));
    ++m_inputReads;
    return m_inputLen > 0 ? m_port->read(m_inputLen) : m_port->readAll();
}

void CMSComm::SetOutput(const QByteArray& bytes) {
    if (!m_port->isOpen())
        refuse(SerialFault::PortNotOpen, QStringLiteral("串口没有打开。"));
    // A short write is treated as a failure and reported with the internal-error text.
    if (m_port->write(bytes) != bytes.size())
        refuseInternal();
    // On the wire now, as the control did, not at the next event-loop turn:
    // callers time their frames from this call.
    m_port->flush();
}

void CMSComm::onReadyRead() {
    // Bytes that arrive while a handler runs (it may show a modal box) are
    // picked up by the loop below once it returns.
    if (m_delivering)
        return;
    // Reset clears the flag on every exit. That includes a return after the handler deleted this
    // object, which the QPointer detects so freed memory is never touched.
    m_delivering = true;
    QPointer<CMSComm> self(this);
    struct Reset {
        QPointer<CMSComm>& self;
        ~Reset() {
            if (self)
                self->m_delivering = false;
        }
    } reset{self};
    // Example: with RThreshold 4, 10 bytes waiting and a handler reading InputLen 4, OnComm fires
    // at 10, again at 6, and stops at 2. RThreshold 0 raises no events at all.
    while (m_port->isOpen() && m_rThreshold > 0 && m_port->bytesAvailable() >= m_rThreshold) {
        const quint64 readsBefore = m_inputReads;
        m_commEvent = comEvReceive;
        emit OnComm();
        if (!self)
            return;
        // A handler that leaves the bytes waiting hears again when more come.
        if (m_inputReads == readsBefore)
            break;
    }
}

// Only a read or resource failure is taken as the device going away; other errors are ignored
// here.
void CMSComm::onError(QSerialPort::SerialPortError error) {
    if (error != QSerialPort::ReadError && error != QSerialPort::ResourceError)
        return;
    // The far end gone makes QSerialPort report this in a tight loop: close
    // once, from the event loop rather than from inside its notifier.
    if (!m_port->isOpen() || m_lossPending)
        return;
    m_lossPending = true;
    const quint64 generation = m_openGeneration;
    // The generation travels with the queued call, so a close and reopen before it runs leaves the
    // new opening alone.
    QMetaObject::invokeMethod(this, [this, generation] { closeAfterLoss(generation); }, Qt::QueuedConnection);
}

// Clearing the pending flag lets a later loss on the same opening be queued again.
// PortOpenChanged(false) comes before OnPortLost, so listeners already see the port closed when
// they hear of the loss.
void CMSComm::closeAfterLoss(quint64 generation) {
    if (generation != m_openGeneration || !m_lossPending)
        return;
    m_lossPending = false;
    if (!m_port->isOpen())
        return;
    m_port->close();
    m_port->clearError();
    emit PortOpenChanged(false);
    emit OnPortLost(serial::portLostText(m_commPort));
}
