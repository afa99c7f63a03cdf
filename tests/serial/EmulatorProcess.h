#pragma once
// The controller emulator as a child process: its pseudo-terminal, its JSON
// log, and helpers that wait with a bound while the event loop runs.
#include <QByteArray>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>
#include <ostream>

inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
inline void PrintTo(const QByteArray& b, std::ostream* os) { *os << b.toHex(' ').toStdString(); }

namespace serialtest {

// Runs the event loop until `done` holds or `ms` pass.
inline bool waitFor(const std::function<bool()>& done, int ms = 3000) {
    return QTest::qWaitFor(done, ms);
}

class EmulatorProcess {
public:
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
// file): this test program started with --hold-port.
class PortHolder {
public:
    explicit PortHolder(const QString& path) {
        proc_.setProgram(QCoreApplication::applicationFilePath());
        proc_.setArguments({QStringLiteral("--hold-port"), path});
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

}  // namespace serialtest
