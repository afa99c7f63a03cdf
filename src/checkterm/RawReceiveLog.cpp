/*
 * Keeps the raw received bytes in a temporary file that is made only when it is first needed.
 * append writes through ensureFile, and clear empties the file for reuse. copyTo reads the file
 * back from the start into another device and then returns to the end for later appends. The first
 * failure is kept: from then on append writes nothing and copyTo reports that failure, until clear
 * resets it.
 */
#include "checkterm/RawReceiveLog.h"

#include <QDir>

namespace checkterm {

RawReceiveLog::RawReceiveLog() = default;
RawReceiveLog::~RawReceiveLog() = default;

bool RawReceiveLog::ensureFile() {
    if (m_file)
        return true;
    // Qt replaces the XXXXXX with a unique suffix, so several running terminals do not share a
    // file.
    auto file = std::make_unique<QTemporaryFile>(QDir::temp().filePath(QStringLiteral("codewriter-received-XXXXXX")));
    if (!file->open()) {
        fail(QStringLiteral("无法在 %1 建立临时文件（%2）").arg(QDir::tempPath(), file->errorString()));
        return false;
    }
    m_file = std::move(file);
    return true;
}

void RawReceiveLog::fail(const QString& reason) {
    // The first cause is the one to tell; later ones follow from it.
    if (m_failure.isEmpty())
        m_failure = reason;
}

void RawReceiveLog::append(QByteArrayView bytes) {
    // Once a failure is recorded, later bytes are dropped rather than written after a gap.
    if (bytes.isEmpty() || !m_failure.isEmpty() || !ensureFile())
        return;
    if (m_file->write(bytes.data(), bytes.size()) != bytes.size()) {
        fail(QStringLiteral("写入临时文件 %1 失败（%2）").arg(m_file->fileName(), m_file->errorString()));
        return;
    }
    // Counts only appends that were written in full; copyTo reads back exactly this many bytes.
    m_size += bytes.size();
}

void RawReceiveLog::clear() {
    m_size = 0;
    m_failure.clear();
    // If the file cannot be emptied and rewound, it is dropped, and ensureFile makes a new one on
    // the next append.
    if (m_file && !(m_file->resize(0) && m_file->seek(0)))
        m_file.reset();  // a fresh file next time
}

bool RawReceiveLog::copyTo(QIODevice& out, QString* error) {
    if (!m_failure.isEmpty()) {
        *error = m_failure;
        return false;
    }
    if (!m_file)
        return true;
    // Flushing moves buffered writes into the file before it is read back from the start.
    if (!m_file->flush() || !m_file->seek(0)) {
        *error = QStringLiteral("读取临时文件 %1 失败（%2）").arg(m_file->fileName(), m_file->errorString());
        return false;
    }
    QByteArray chunk;
    qint64 left = m_size;
    bool ok = true;
    while (left > 0) {
        // Reads at most 1 MiB (1 << 20 bytes) per pass, so a large log never sits in memory whole.
        // For example, 2.5 MiB takes three passes.
        chunk = m_file->read(std::min<qint64>(left, 1 << 20));
        // An empty read before m_size bytes have been copied means the file is shorter than
        // counted or cannot be read.
        if (chunk.isEmpty()) {
            *error = QStringLiteral("读取临时文件 %1 失败（%2）").arg(m_file->fileName(), m_file->errorString());
            ok = false;
            break;
        }
        if (out.write(chunk) != chunk.size()) {
            *error = out.errorString();
            ok = false;
            break;
        }
        left -= chunk.size();
    }
    // Later bytes go after the earlier ones.
    m_file->seek(m_file->size());
    return ok;
}

}  // namespace checkterm
