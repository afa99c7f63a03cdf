#pragma once
// Library records for the benchmarks: models from ten makers, Latin and
// Chinese, with realistic commands that repeat from record to record.
#include <QString>
#include <vector>

#include "codedb/ProjectorRecord.h"

// One record with the commands the benchmarks' records carry.
inline codedb::ProjectorRecord sampleRecord(const QString& model, const char* vga = "534F555243452031310D") {
    codedb::ProjectorRecord r;
    r.model = model;
    r.baud = "9600";
    r.parity = QStringLiteral("无");
    r.vga = vga;
    r.video = "534F555243452034310D";
    r.powerOn = "505752204F4E0D";
    r.powerOff = "505752204F46460D";
    return r;
}

inline std::vector<codedb::ProjectorRecord> sampleRecords(int count) {
    const char* makers[] = {"爱普生", "Epson", "NEC", "索尼", "明基", "sharp", "夏普", "3M", "松下", "Optoma"};
    std::vector<codedb::ProjectorRecord> out;
    out.reserve(size_t(count));
    for (int i = 0; i < count; ++i) {
        codedb::ProjectorRecord r;
        r.model = QStringLiteral("%1 X%2").arg(QString::fromUtf8(makers[i % 10])).arg(i * 7919 % 1000003);
        r.baud = "9600";
        r.parity = QStringLiteral("无");
        r.vga = "534F555243452031310D";
        r.video = "534F555243452034310D";
        r.powerOn = "505752204F4E0D";
        r.powerOff = "505752204F46460D";
        out.push_back(r);
    }
    return out;
}
