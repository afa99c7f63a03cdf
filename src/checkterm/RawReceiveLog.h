#pragma once
// Every byte received since the last clearing, exactly as it came, kept in
// a temporary file rather than in memory: a terminal left running for hours
// must not grow without bound.
#include <QByteArrayView>
#include <QString>
#include <QTemporaryFile>
#include <memory>

class QIODevice;

namespace checkterm {

class RawReceiveLog {
public:
    RawReceiveLog();
    ~RawReceiveLog();

    void append(QByteArrayView bytes);
    void clear();
    qint64 size() const { return m_size; }
    // Why some bytes are missing from the log (the file could not be made or
    // written); empty while it holds them all.
    const QString& failure() const { return m_failure; }

    // Writes the logged bytes to `out`; false with `error` set on failure.
    bool copyTo(QIODevice& out, QString* error);

private:
    bool ensureFile();
    void fail(const QString& reason);

    std::unique_ptr<QTemporaryFile> m_file;
    qint64 m_size = 0;
    QString m_failure;
};

}  // namespace checkterm
