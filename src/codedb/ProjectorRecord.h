#pragma once
// One record of the code library: a projector model, the line settings it
// expects (carried as data to the controller) and four hex commands.
#include <QString>
#include <QStringList>
#include <cstdint>

namespace codedb {

// Which record this is: its place in a Jet file (page, slot), or its row
// on a library server with the row version that was read. Survives until
// the record is changed.
struct RecordId {
    uint32_t page = 0;
    uint16_t slot = 0;
    int64_t row = 0;
    int64_t version = 0;
    bool valid() const { return page != 0 || row != 0; }
    bool operator==(const RecordId&) const = default;
    // The same stored record, whatever version of it each names.
    bool sameRecord(const RecordId& o) const { return page == o.page && slot == o.slot && row == o.row; }
};

// A record another change moved to a new place in the file.
struct RecordMove {
    RecordId from;
    RecordId to;
};

struct ProjectorRecord {
    RecordId id;
    QString model;
    QString baud;
    QString parity;
    QString vga;
    QString video;
    QString powerOn;
    QString powerOff;

    // The seven texts in the table's column order.
    QStringList fields() const { return {model, baud, parity, vga, video, powerOn, powerOff}; }
    // Text `k` of that order: 0 model, 1 baud, 2 parity, 3 VGA, 4 VIDEO,
    // 5 POWER ON, 6 POWER OFF.
    QString& field(int k);
    const QString& field(int k) const { return const_cast<ProjectorRecord*>(this)->field(k); }
    bool sameContent(const ProjectorRecord& o) const { return fields() == o.fields(); }
};

// One of the record's texts: where it lives, what table DATA calls it, what
// the library CSV and the team library's table call it, and how long it is
// in a new library.
struct RecordField {
    QString ProjectorRecord::*member;
    const char16_t* column;
    const char* plainName;
    int newLibraryLength;  // characters; 0: a memo (a frame's 508 hex digits do not fit a text)
};

// The record's texts in the table's column order: the one list that the
// stores, the CSV, the list and the form walk.
inline constexpr int kRecordFieldCount = 7;
inline constexpr RecordField kRecordFields[kRecordFieldCount] = {
    {&ProjectorRecord::model, u"投影机型号", "model", 255},
    {&ProjectorRecord::baud, u"波特率", "baud", 50},
    {&ProjectorRecord::parity, u"校验", "parity", 50},
    {&ProjectorRecord::vga, u"VGA", "vga", 0},
    {&ProjectorRecord::video, u"VIDEO", "video", 0},
    {&ProjectorRecord::powerOn, u"POWER ON", "power_on", 0},
    {&ProjectorRecord::powerOff, u"POWER OFF", "power_off", 0},
};
// Where the four commands start in that order.
inline constexpr int kFirstCommandField = 3;

inline QString& ProjectorRecord::field(int k) { return this->*kRecordFields[k].member; }

// Table DATA and its seven columns, as existing files name them.
inline const char* const kCodeTableName = "DATA";
inline QStringList codeColumnNames() {
    QStringList names;
    for (const RecordField& f : kRecordFields) names.append(QString::fromUtf16(f.column));
    return names;
}

}  // namespace codedb
