/*
 * Encodes text in code page 936 with the jet codec and spells the bytes as lowercase hex. A
 * JetError from the codec becomes no result instead of an exception.
 */
#include "AsciiToHex.h"

#include <QByteArray>

#include "jet/JetError.h"
#include "jet/TextCodec.h"

namespace codedb {

std::optional<QString> asciiToHex(const QString& text) {
    try {
        const jet::Bytes bytes = jet::text::encodeCodePage(text.toStdString(), 936);
        const QByteArray raw(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
        return QString::fromLatin1(raw.toHex());
    } catch (const jet::JetError&) {
        return std::nullopt;
    }
}

}  // namespace codedb
