#pragma once
// What a controller holds, read from its answer to the query frame as the
// receive log keeps it (hex digit pairs), or why that answer cannot be
// trusted. Pure functions; the read session and both front ends share them.
#include <QString>
#include <QStringList>
#include <QStringView>
#include <array>
#include <optional>
#include <vector>

#include "ControllerFrames.h"

namespace codedb {
struct ProjectorRecord;
}

namespace writer {

// The dump's 350 bytes: baud code at 0, slot k at 1 + 70 (k - 1) holding
// number, length (data bytes + 1), data and parity, the one-key flag at 280.
inline constexpr int kDumpBytes = 350;
inline constexpr int kDumpSlotBytes = 70;
// Number, length and parity leave a slot 67 bytes of data; the last slot
// ends where the one-key flag sits, one byte earlier. Every slot gets the
// smaller room, as the controller stores them.
inline constexpr int kDumpSlotDataRoom = kDumpSlotBytes - 4;

struct ControllerContents {
    quint8 baudCode = 0;
    std::optional<int> baudRate;         // none for a code outside the table
    quint8 oneKeyFlag = 0;               // 1 on, 0 off; other values as stored
    std::array<QString, 4> commands;     // uppercase hex, in CommandNumber order
    std::array<quint8, 4> parityCodes{};  // the byte after each command's data
    const QString& command(CommandNumber k) const { return commands[std::size_t(k) - 1]; }
};

enum class DumpFault {
    None,
    TooShort,    // fewer than 350 bytes
    NotHex,      // the text is not digit pairs (never from the receive log)
    SlotNumber,  // a slot does not carry its own number
    SlotLength,  // a slot's length is zero or reaches past the slot
};

struct DumpReading {
    DumpFault fault = DumpFault::None;
    int slot = 0;          // 1..4 for the slot faults
    int found = 0;         // bytes received (TooShort), the number or length found
    std::optional<ControllerContents> contents;  // only when fault is None
    bool sound() const { return fault == DumpFault::None; }
};

// Reads the first 350 bytes; bytes after them are ignored, as the
// verification does. A damaged answer gives its first fault, never contents.
DumpReading decodeDump(QStringView received);

// The fault as the message shown to the user; empty for a sound reading.
QString dumpFaultText(const DumpReading& reading);

// True when the record's baud code and four commands are what the controller
// holds; hex compared without regard to letter case. Parity and the one-key
// option are not part of a model.
bool recordMatches(const codedb::ProjectorRecord& record, const ControllerContents& contents);
// The models of the matching records, in the library's order.
QStringList matchingModels(const std::vector<codedb::ProjectorRecord>& records, const ControllerContents& contents);

// The lines shown for a sound reading: baud rate, one-key flag, the four
// commands, then the matching models or kMsgNoMatchingModel.
QStringList contentsLines(const ControllerContents& contents, const QStringList& models);

}  // namespace writer
