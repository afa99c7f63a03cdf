#pragma once
// Saving what the terminal received: the shown text (with the recognition
// lines, optionally a time stamp before each burst) or the raw bytes. A
// file is written whole or not at all: a failed save leaves an existing
// file as it was.
#include <QString>
#include <optional>
#include <vector>

#include "checkterm/ReceiveDisplay.h"

namespace checkterm {

class RawReceiveLog;

enum class SaveContent { ShownText, RawBytes };

struct SaveRequest {
    SaveContent content = SaveContent::ShownText;
    bool timeStamps = false;  // shown text only: raw bytes stay exactly as received
};

// `text` with "[yyyy-MM-dd hh:mm:ss.zzz] " at the start of each burst, which
// begins a line of its own; bursts whose stamp is shown already keep it.
// `atLineStart`: whether `text` continues a line (false) or starts one.
QString stampBursts(const QString& text, const std::vector<BurstMark>& marks, bool atLineStart = true);

// Why the file could not be written, in Chinese, naming it; nothing on success.
std::optional<QString> saveShownText(const QString& path, const QString& text);
std::optional<QString> saveRawBytes(const QString& path, RawReceiveLog& log);

}  // namespace checkterm
