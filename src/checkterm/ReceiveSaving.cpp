/*
 * Writes saved receive content through QSaveFile, so the target file is replaced only when commit
 * succeeds. saveWhole holds the open, write, cancel and commit steps; saveShownText and
 * saveRawBytes supply only the writing step. stampBursts builds the stamped form of shown text,
 * and the live log also uses it for text that arrives in pieces.
 */
#include "checkterm/ReceiveSaving.h"

#include <QDir>
#include <QSaveFile>

#include "checkterm/RawReceiveLog.h"

namespace checkterm {

namespace {

QString reasonOf(const QSaveFile& file) {
    // Maps the file error to a short reason; failureText adds the errorString detail next to it.
    switch (file.error()) {
    case QFileDevice::PermissionsError:
        return QStringLiteral("没有写入权限");
    case QFileDevice::OpenError:
        return QStringLiteral("无法建立文件");
    case QFileDevice::WriteError:
        return QStringLiteral("写入失败，磁盘可能已满");
    default:
        return QStringLiteral("文件操作失败");
    }
}

QString failureText(const QString& path, const QString& reason, const QString& detail = {}) {
    const QString where = QDir::toNativeSeparators(path);
    if (detail.isEmpty())
        return QStringLiteral("无法保存到 %1：%2。").arg(where, reason);
    return QStringLiteral("无法保存到 %1：%2（%3）。").arg(where, reason, detail);
}

template <typename Write>
std::optional<QString> saveWhole(const QString& path, Write write) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return failureText(path, reasonOf(file), file.errorString());
    QString error;
    // A writer may set error to its own reason, as copyTo from the raw log does; without one, the
    // file's own error is reported.
    if (!write(file, error)) {
        // Discards what was written, so an existing file stays as it was.
        file.cancelWriting();
        if (!error.isEmpty())
            return failureText(path, error);
        return failureText(path, reasonOf(file), file.errorString());
    }
    if (!file.commit())
        return failureText(path, reasonOf(file), file.errorString());
    return std::nullopt;
}

}  // namespace

QString stampBursts(const QString& text, const std::vector<BurstMark>& marks, bool atLineStart) {
    QString out;
    // Reserves about 28 characters per stamp: "[", the 23-character time and "] " make 26, plus
    // room for a line break.
    out.reserve(text.size() + qsizetype(marks.size()) * 28);
    qsizetype copied = 0;
    for (const BurstMark& mark : marks) {
        // A burst whose stamp is already in the text gets no second one.
        if (mark.stampShown)
            continue;
        // Clamped so that a position never goes back before what is already copied or past the end
        // of the text.
        qsizetype at = std::clamp(mark.position, copied, text.size());
        // A line break that precedes the burst's first byte stays before the stamp.
        if (at < text.size() && text[at] == QLatin1Char('\n'))
            ++at;
        out += QStringView(text).sliced(copied, at - copied);
        copied = at;
        // At the very start of the output, atLineStart decides whether a break is needed; after
        // that, the last character written decides. For example, with text "41 42 ", a mark at 3
        // and atLineStart true, "41 " is copied, then a break and the stamp, then "42 ".
        if (out.isEmpty() ? !atLineStart : !out.endsWith(QLatin1Char('\n')))
            out += QLatin1Char('\n');
        out += burstStamp(mark.time);
    }
    out += QStringView(text).sliced(copied);
    return out;
}

std::optional<QString> saveShownText(const QString& path, const QString& text) {
    return saveWhole(path, [&](QSaveFile& file, QString&) {
        const QByteArray bytes = text.toUtf8();
        // Succeeds only if every UTF-8 byte was accepted.
        return file.write(bytes) == bytes.size();
    });
}

std::optional<QString> saveRawBytes(const QString& path, RawReceiveLog& log) {
    return saveWhole(path, [&](QSaveFile& file, QString& error) { return log.copyTo(file, &error); });
}

}  // namespace checkterm
