#pragma once
// One serial line over QSerialPort: a named port (ttyUSB0 or a device path),
// a settings string, sending, and signals when data arrives and when the
// device goes away.
//
// The port name, the settings and the buffer sizes change only while the
// port is closed. A refused call throws serial::SerialError, whose text
// tells the user the cause in Chinese.
#include <QByteArray>
#include <QObject>
#include <QSerialPort>
#include <QString>

namespace serial {

class SerialLink : public QObject {
    Q_OBJECT
public:
    explicit SerialLink(QObject* parent = nullptr);
    ~SerialLink() override;

    void setPortName(const QString& name);
    QString portName() const { return m_portName; }

    // A settings string such as "9600,n,8,1".
    void setSettings(const QString& settings);
    QString settings() const { return m_settings; }

    void setBufferSizes(int inputBytes, int outputBytes);
    int inputBufferSize() const { return m_inputBufferSize; }
    int outputBufferSize() const { return m_outputBufferSize; }

    // The line every controller takes: closes the port, then 9600,n,8,1
    // with 1024-byte buffers.
    void useControllerLine();
    // Opens `portName` on the controller line ready to receive: what waited
    // is dropped and dataReceived fires once `receiveThreshold` bytes wait.
    void openControllerLink(const QString& portName, int receiveThreshold);

    // Opens the named port with the settings; nothing happens while open.
    void open();
    void close();
    bool isOpen() const;

    // dataReceived fires once at least this many bytes wait; 0 turns it off.
    void setReceiveThreshold(int count);
    int receiveThreshold() const { return m_receiveThreshold; }

    int bytesWaiting() const;
    // Drops what waits (and what the driver holds).
    void discardInput();
    // Hands over and removes every waiting byte. The port must be open.
    QByteArray readAll();
    // Sends the bytes unchanged, in order, before returning. The port must be open.
    void send(const QByteArray& bytes);

    // The port underneath, for reading back what was applied.
    const QSerialPort& serialPort() const { return *m_port; }

signals:
    // At least receiveThreshold() bytes wait.
    void dataReceived();
    // The device went away (unplugged, far end closed); the port has been
    // closed and `text` tells the user.
    void portLost(const QString& text);
    // The port opened or closed, whoever did it.
    void openChanged(bool open);

private:
    void requireClosed() const;
    void deliverReceived();
    void onError(QSerialPort::SerialPortError error);
    void closeAfterLoss(quint64 generation);

    QSerialPort* m_port;
    QString m_portName;
    QString m_settings = QStringLiteral("9600,n,8,1");
    int m_inputBufferSize = 1024;
    int m_outputBufferSize = 512;
    int m_receiveThreshold = 0;

    quint64 m_openGeneration = 0;  // which opening a queued loss belongs to
    bool m_lossPending = false;
    bool m_delivering = false;
    quint64 m_reads = 0;  // readAll calls, to see whether a receiver read
};

}  // namespace serial
