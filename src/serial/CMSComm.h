#pragma once
// The serial control of a dialog: the properties its callers set and read,
// and the OnComm event, over QSerialPort. Ports are named (CommPort is a
// name such as ttyUSB0, or a device path), not numbered.
//
// CommPort, the buffer sizes, Settings and InputMode change only while the
// port is closed. A refused write throws serial::SerialError, whose text
// tells the user the cause in Chinese.
#include <QByteArray>
#include <QObject>
#include <QSerialPort>
#include <QString>

class CMSComm : public QObject {
    Q_OBJECT
public:
    // CommEvent after data arrived.
    static constexpr int comEvReceive = 2;
    static constexpr int comInputModeText = 0;
    static constexpr int comInputModeBinary = 1;

    explicit CMSComm(QObject* parent = nullptr);
    ~CMSComm() override;

    void SetCommPort(const QString& name);
    QString GetCommPort() const { return m_commPort; }

    void SetSettings(const QString& settings);
    QString GetSettings() const { return m_settings; }

    void SetInBufferSize(int size);
    int GetInBufferSize() const { return m_inBufferSize; }
    void SetOutBufferSize(int size);
    int GetOutBufferSize() const { return m_outBufferSize; }

    void SetInputMode(int mode);
    int GetInputMode() const { return m_inputMode; }

    // True opens CommPort with Settings; false closes. Reads true exactly
    // while the port is open.
    void SetPortOpen(bool open);
    bool GetPortOpen() const;

    // Bytes Input hands over at most; 0 means every waiting byte.
    void SetInputLen(int length);
    int GetInputLen() const { return m_inputLen; }

    // OnComm fires once at least this many bytes wait; 0 turns it off.
    void SetRThreshold(int count);
    int GetRThreshold() const { return m_rThreshold; }

    // Bytes waiting; writing 0 drops them (and what the driver holds).
    void SetInBufferCount(int count);
    int GetInBufferCount() const;

    // Hands over (and removes) the waiting bytes, up to InputLen.
    QByteArray GetInput();
    // Sends the bytes unchanged, in order. The port must be open.
    void SetOutput(const QByteArray& bytes);

    int GetCommEvent() const { return m_commEvent; }

    // The port underneath, for reading back what was applied.
    const QSerialPort& serialPort() const { return *m_port; }

signals:
    // Data arrived (CommEvent 2): at least RThreshold bytes wait.
    void OnComm();
    // The device went away (unplugged, far end closed); the port has been
    // closed and `text` tells the user.
    void OnPortLost(const QString& text);
    // The port opened or closed, whoever did it.
    void PortOpenChanged(bool open);

private:
    void requireClosed() const;
    void onReadyRead();
    void onError(QSerialPort::SerialPortError error);
    void closeAfterLoss(quint64 generation);

    QSerialPort* m_port;
    QString m_commPort;
    QString m_settings = QStringLiteral("9600,n,8,1");
    int m_inBufferSize = 1024;
    int m_outBufferSize = 512;
    int m_inputMode = comInputModeText;
    int m_inputLen = 0;
    int m_rThreshold = 0;
    int m_commEvent = 0;

    quint64 m_openGeneration = 0;  // which opening a queued loss belongs to
    bool m_lossPending = false;
    bool m_delivering = false;
    quint64 m_inputReads = 0;  // Input calls, to see whether a handler read
};
