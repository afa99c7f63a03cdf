#pragma once
// A valid record for tests that care about its model, and at most its VGA
// code and baud rate.
#include "codedb/ProjectorRecord.h"

namespace testsupport {

inline codedb::ProjectorRecord sampleRecord(const QString& model, const QString& vga = QStringLiteral("0A0B"),
                                            const QString& baud = QStringLiteral("9600")) {
    return {{}, model, baud, QStringLiteral("无"), vga, QStringLiteral("1C"), QStringLiteral("BEEF"), QStringLiteral("00FF")};
}

}  // namespace testsupport
