#pragma once
// The controller emulator as a child process (its pseudo-terminal and its
// JSON log), another process holding a port through QSerialPort, and the
// test program's own mode for being that other process (--hold-port PATH).
// Needs CONTROLLER_EMULATOR defined to the emulator's path.
#include <QByteArray>
#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QProcess>
#include <QSerialPort>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <cstdio>
#include <memory>
#include <optional>

namespace testsupport {

inline constexpr char kHoldPortOption[] = "--hold-port";

class EmulatorProcess {
public:
    // `options` go to the emulator as well (controller type, faults).
    explicit EmulatorProcess(const QStringList& options = {}) {
        logPath_ = dir_.filePath(QStringLiteral("emulator.jsonl"));
        proc_.setProgram(QStringLiteral(CONTROLLER_EMULATOR));
        proc_.setArguments(QStringList{QStringLiteral("--log"), logPath_, QStringLiteral("--exit-on-stdin-eof")} +
                           options);
        proc_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        proc_.start();
        if (proc_.waitForStarted(5000))
            while (!proc_.canReadLine() && proc_.waitForReadyRead(5000)) {
            }
        path_ = QString::fromLocal8Bit(proc_.readLine()).trimmed();
    }
    ~EmulatorProcess() { stop(); }
    EmulatorProcess(const EmulatorProcess&) = delete;
    EmulatorProcess& operator=(const EmulatorProcess&) = delete;

    // The device the tool opens (empty if the emulator did not start).
    const QString& path() const { return path_; }
    // One JSON line per frame received and reply sent.
    const QString& logPath() const { return logPath_; }

    // Ends it the way a pulled cable does: no goodbye.
    void kill() {
        if (proc_.state() != QProcess::NotRunning) {
            proc_.kill();
            proc_.waitForFinished(5000);
        }
    }
    void stop() {
        if (proc_.state() == QProcess::NotRunning)
            return;
        proc_.closeWriteChannel();
        if (!proc_.waitForFinished(3000))
            kill();
    }
    bool running() const { return proc_.state() != QProcess::NotRunning; }

    // Every log line so far.
    QList<QJsonObject> log() const {
        QList<QJsonObject> lines;
        QFile file(logPath_);
        if (!file.open(QIODevice::ReadOnly))
            return lines;
        for (const QByteArray& line : file.readAll().split('\n'))
            if (!line.trimmed().isEmpty())
                lines << QJsonDocument::fromJson(line).object();
        return lines;
    }
    // Frames received ("rx") or replies sent ("tx"), in order.
    QList<QJsonObject> entries(const QString& dir) const {
        QList<QJsonObject> out;
        for (const QJsonObject& line : log())
            if (line.value(QStringLiteral("dir")).toString() == dir)
                out << line;
        return out;
    }
    static QByteArray bytesOf(const QJsonObject& line) {
        return QByteArray::fromHex(line.value(QStringLiteral("hex")).toString().toLatin1());
    }
    static QString kindOf(const QJsonObject& line) { return line.value(QStringLiteral("kind")).toString(); }

private:
    QTemporaryDir dir_;
    QString logPath_;
    QProcess proc_;
    QString path_;
};

// Another process holding a port through QSerialPort (and so Qt's lock
// file): this test program started with --hold-port PATH.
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

// For main(): when started as --hold-port PATH, holds PATH open until the
// test closes our standard input and gives the exit code; otherwise nothing.
inline std::optional<int> holdPortMode(int argc, char** argv) {
    if (argc != 3 || qstrcmp(argv[1], kHoldPortOption) != 0)
        return std::nullopt;
    std::unique_ptr<QCoreApplication> app;
    if (!QCoreApplication::instance())
        app = std::make_unique<QCoreApplication>(argc, argv);
    QSerialPort port;
    port.setPortName(QString::fromLocal8Bit(argv[2]));
    if (!port.open(QIODevice::ReadWrite)) {
        std::printf("failed\n");
        return 1;
    }
    std::printf("held\n");
    std::fflush(stdout);
    while (std::getchar() != EOF) {
    }
    return 0;
}

}  // namespace testsupport
