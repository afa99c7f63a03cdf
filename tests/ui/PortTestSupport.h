#pragma once
// Ports for the main dialog's tests: the controller emulator on a
// pseudo-terminal, and another process holding a port through QSerialPort
// (this test program started with --hold-port PATH).
#include <QCoreApplication>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace porttest {

inline constexpr char kHoldPortOption[] = "--hold-port";

class Emulator {
public:
    // `options` go to the emulator as well (controller type, faults).
    explicit Emulator(const QStringList& options = {}) {
        proc_.setProgram(QStringLiteral(CONTROLLER_EMULATOR));
        proc_.setArguments(QStringList{QStringLiteral("--log"), logPath(), QStringLiteral("--exit-on-stdin-eof")} +
                           options);
        proc_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        proc_.start();
        if (proc_.waitForStarted(5000))
            while (!proc_.canReadLine() && proc_.waitForReadyRead(5000)) {
            }
        path_ = QString::fromLocal8Bit(proc_.readLine()).trimmed();
    }
    ~Emulator() {
        if (proc_.state() == QProcess::NotRunning) return;
        proc_.closeWriteChannel();
        if (!proc_.waitForFinished(3000)) kill();
    }
    Emulator(const Emulator&) = delete;
    Emulator& operator=(const Emulator&) = delete;

    // Empty if the emulator did not start.
    const QString& path() const { return path_; }
    // One JSON line per frame received and reply sent.
    QString logPath() const { return dir_.filePath(QStringLiteral("emulator.jsonl")); }
    // The way a pulled cable ends it: no goodbye.
    void kill() {
        if (proc_.state() == QProcess::NotRunning) return;
        proc_.kill();
        proc_.waitForFinished(5000);
    }

private:
    QTemporaryDir dir_;
    QProcess proc_;
    QString path_;
};

class PortHolder {
public:
    explicit PortHolder(const QString& path) {
        proc_.setProgram(QCoreApplication::applicationFilePath());
        proc_.setArguments({QString::fromLatin1(kHoldPortOption), path});
        proc_.start();
        if (proc_.waitForStarted(5000))
            while (!proc_.canReadLine() && proc_.waitForReadyRead(5000)) {
            }
        held_ = proc_.readLine().trimmed() == "held";
    }
    ~PortHolder() {
        proc_.closeWriteChannel();
        if (!proc_.waitForFinished(3000)) {
            proc_.kill();
            proc_.waitForFinished(3000);
        }
    }
    bool held() const { return held_; }

private:
    QProcess proc_;
    bool held_ = false;
};

}  // namespace porttest
