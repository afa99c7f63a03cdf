/*
 * Lets file names and messages that are not valid UTF-8 pass through QString and come back as the
 * same bytes. fromLocalBytes decodes each well-formed UTF-8 sequence that sequenceAt finds and
 * turns every other byte into a lone surrogate. localBytes and shownText both use isKeptByte to
 * find those surrogates again, writing them back as raw bytes or as \xNN text. Text that holds no
 * kept byte takes the plain UTF-8 path in both directions.
 */
#include "LocalPath.h"

#include <QUtf8StringView>

namespace codedb {
namespace {

constexpr char16_t kKeptByteBase = 0xDC00;  // U+DC80..U+DCFF stand for bytes 0x80..0xFF

bool isKeptByte(const QString& text, qsizetype i) {
    const char16_t c = text[i].unicode();
    if (c < 0xDC80 || c > 0xDCFF) return false;
    // A unit in U+DC80..U+DCFF that follows a high surrogate is the second half of a real pair,
    // not a kept byte: U+10080 is stored as D800 DC80.
    return i == 0 || !text[i - 1].isHighSurrogate();
}

bool holdsKeptBytes(const QString& text) {
    for (qsizetype i = 0; i < text.size(); ++i)
        if (isKeptByte(text, i)) return true;
    return false;
}

// Length of the valid UTF-8 sequence at `at`, 0 when there is none.
size_t sequenceAt(std::string_view b, size_t at) {
    const auto byte = [&](size_t k) { return static_cast<unsigned char>(b[k]); };
    const unsigned char lead = byte(at);
    if (lead < 0x80) return 1;
    size_t length = 0;
    // The narrowed second-byte range after E0, ED, F0 and F4 refuses overlong forms, surrogates
    // and code points above U+10FFFF, so every accepted sequence re-encodes to exactly the bytes
    // it came from.
    unsigned char low = 0x80, high = 0xBF;  // the range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) length = 2;
    else if (lead == 0xE0) length = 3, low = 0xA0;
    else if (lead == 0xED) length = 3, high = 0x9F;  // no surrogates
    else if (lead >= 0xE1 && lead <= 0xEF) length = 3;
    else if (lead == 0xF0) length = 4, low = 0x90;
    else if (lead >= 0xF1 && lead <= 0xF3) length = 4;
    else if (lead == 0xF4) length = 4, high = 0x8F;
    else return 0;
    if (at + length > b.size()) return 0;
    if (byte(at + 1) < low || byte(at + 1) > high) return 0;
    for (size_t k = 2; k < length; ++k)
        if (byte(at + k) < 0x80 || byte(at + k) > 0xBF) return 0;
    return length;
}

}  // namespace

QString fromLocalBytes(std::string_view bytes) {
    if (QUtf8StringView(bytes.data(), qsizetype(bytes.size())).isValidUtf8())
        return QString::fromUtf8(bytes.data(), qsizetype(bytes.size()));
    QString text;
    text.reserve(qsizetype(bytes.size()));
    for (size_t at = 0; at < bytes.size();) {
        // Example: bytes 61 B2 E2 63 give 'a', U+DCB2, U+DCE2 and 'c'; E2 starts a three-byte
        // sequence that would run past the end, so it is kept alone and 63 is read afresh.
        if (const size_t length = sequenceAt(bytes, at)) {
            text += QString::fromUtf8(bytes.data() + at, qsizetype(length));
            at += length;
        } else {
            text += QChar(char16_t(kKeptByteBase + static_cast<unsigned char>(bytes[at])));
            ++at;
        }
    }
    return text;
}

QByteArray localBytes(const QString& text) {
    if (!holdsKeptBytes(text)) return text.toUtf8();
    QByteArray bytes;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (!isKeptByte(text, i)) continue;
        bytes += QStringView(text).mid(start, i - start).toUtf8();
        bytes += char(text[i].unicode() - kKeptByteBase);
        start = i + 1;
    }
    bytes += QStringView(text).mid(start).toUtf8();
    return bytes;
}

QString shownText(const QString& text) {
    if (!holdsKeptBytes(text)) return text;
    QString shown;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (isKeptByte(text, i))
            shown += QStringLiteral("\\x%1").arg(text[i].unicode() - kKeptByteBase, 2, 16, QLatin1Char('0'));
        else
            shown += text[i];
    }
    return shown;
}

}  // namespace codedb
