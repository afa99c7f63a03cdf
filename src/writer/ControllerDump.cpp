/*
 * Decodes a controller's answer from the receive log's hex text into its baud code, one-key flag
 * and four command slots, stopping at the first fault it meets. It then matches the contents
 * against library records and formats them as lines for display. Only a sound reading carries
 * contents, so matchingModels and contentsLines need decodeDump to have succeeded first.
 */
#include "ControllerDump.h"

#include "WriterMessages.h"
#include "codedb/ProjectorRecord.h"

namespace writer {
namespace {

// The flag byte follows slot 4's last possible byte (211 + 68 = 279).
constexpr int kOneKeyByte = 280;

// Slots count from 1: slot 1 starts at byte 1, just after the baud code, and slot 4 at 1 + 70 × 3
// = 211.
int slotStart(int slot) { return 1 + kDumpSlotBytes * (slot - 1); }

std::optional<int> rateOfCode(quint8 code) {
    // Inverts baudCode by trying each selector rate; each rate listed is a row of baudCode's
    // table, so the lookup always has a value. 0xF4 gives 9600, and a code in no row gives none.
    for (int rate : {2400, 4800, 9600, 19200, 38400, 57600, 115200})
        if (baudCode(QString::number(rate))->byte == code)
            return rate;
    return std::nullopt;
}

QString shownCommand(const QString& hex) { return hex.isEmpty() ? QStringLiteral("（空）") : hex; }

}  // namespace

DumpReading decodeDump(QStringView received) {
    DumpReading reading;
    const QByteArray bytes = QByteArray::fromHex(received.toLatin1());
    // fromHex skips what is not a digit; a log of pairs round-trips exactly.
    if (received.size() % 2 != 0 || bytes.toHex().toUpper() != received.toLatin1().toUpper()) {
        reading.fault = DumpFault::NotHex;
        return reading;
    }
    if (bytes.size() < kDumpBytes) {
        reading.fault = DumpFault::TooShort;
        // found keeps how many bytes did arrive, e.g. 120 for a cut-off answer, for the message.
        reading.found = int(bytes.size());
        return reading;
    }
    const auto at = [&](int i) { return quint8(bytes[i]); };

    ControllerContents contents;
    contents.baudCode = at(0);
    contents.baudRate = rateOfCode(contents.baudCode);
    contents.oneKeyFlag = at(kOneKeyByte);
    for (int slot = 1; slot <= 4; ++slot) {
        const int s = slotStart(slot);
        if (at(s) != slot) {
            reading.fault = DumpFault::SlotNumber;
            reading.slot = slot;
            reading.found = at(s);
            return reading;
        }
        // The length counts the data bytes plus the parity byte, so 1 means an empty command. The
        // largest accepted length, 67, puts 66 data bytes at s + 2..s + 67 and parity at s + 68;
        // for slot 4 that is byte 279, just before the flag.
        const int length = at(s + 1);
        // Data and parity must stay inside the slot, or they are the next
        // slot's bytes read as this one's.
        if (length == 0 || length - 1 > kDumpSlotDataRoom) {
            reading.fault = DumpFault::SlotLength;
            reading.slot = slot;
            reading.found = length;
            return reading;
        }
        contents.commands[slot - 1] = QString::fromLatin1(bytes.mid(s + 2, length - 1).toHex().toUpper());
        // Parity sits right after the data: for length 3, data is at s + 2 and s + 3 and parity at
        // s + 4.
        contents.parityCodes[slot - 1] = at(s + 2 + length - 1);
    }
    reading.contents = contents;
    return reading;
}

QString dumpFaultText(const DumpReading& reading) {
    switch (reading.fault) {
    case DumpFault::None: return {};
    case DumpFault::TooShort: return kMsgDumpTooShort.arg(reading.found);
    case DumpFault::NotHex: return kMsgDumpNotHex;
    case DumpFault::SlotNumber: return kMsgDumpSlotNumber.arg(reading.slot).arg(reading.found);
    case DumpFault::SlotLength: return kMsgDumpSlotLength.arg(reading.slot).arg(reading.found);
    }
    // Reached only for a value outside the enumerators.
    return kMsgDumpNotHex;
}

bool recordMatches(const codedb::ProjectorRecord& record, const ControllerContents& contents) {
    const std::optional<Code> baud = baudCode(record.baud);
    // A record whose baud text reads as no table rate matches nothing. baudCode reads a decimal
    // prefix, so "9600 bps" still compares as 9600.
    if (!baud || baud->byte != contents.baudCode)
        return false;
    const WriteCodes codes = writeCodesFromRecord(record);
    for (CommandNumber k : kCommandOrder)
        if (codes.command(k).compare(contents.command(k), Qt::CaseInsensitive) != 0)
            return false;
    return true;
}

QStringList matchingModels(const std::vector<codedb::ProjectorRecord>& records, const ControllerContents& contents) {
    QStringList models;
    for (const codedb::ProjectorRecord& r : records)
        if (recordMatches(r, contents))
            models << r.model;
    return models;
}

QStringList contentsLines(const ControllerContents& contents, const QStringList& models) {
    QStringList lines;
    // An unknown code is shown in hex, e.g. 0x12 as 未知（代码 12）.
    lines << (contents.baudRate ? QStringLiteral("波特率：%1").arg(*contents.baudRate)
                                : QStringLiteral("波特率：未知（代码 %1）").arg(byteToHex(contents.baudCode)));
    switch (contents.oneKeyFlag) {
    case 0: lines << QStringLiteral("一键开关机：关"); break;
    case 1: lines << QStringLiteral("一键开关机：开"); break;
    default: lines << QStringLiteral("一键开关机：未知（%1）").arg(byteToHex(contents.oneKeyFlag)); break;
    }
    for (CommandNumber k : {CommandNumber::Vga, CommandNumber::Video, CommandNumber::PowerOn, CommandNumber::PowerOff})
        lines << QStringLiteral("%1：%2").arg(commandName(k), shownCommand(contents.command(k)));
    if (models.isEmpty())
        lines << kMsgNoMatchingModel;
    else
        lines << QStringLiteral("库中相同的型号：%1").arg(models.join(QStringLiteral("、")));
    return lines;
}

}  // namespace writer
