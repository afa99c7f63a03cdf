#pragma once
// How long a text each of the library's seven columns holds, as its own
// table defines it (older libraries differ), so that a value too long is
// refused with the line it came from, not later by the engine without one.
#include <QString>
#include <array>
#include <cstdint>
#include <optional>

#include "RecordCheck.h"

namespace codedb {

class ColumnCapacity {
public:
    // Limits in UTF-16 units, as a Jet 4 file and a team library count them
    // (ProjectorRecord::fields() order; 0: no limit).
    explicit ColumnCapacity(const std::array<size_t, 7>& utf16Lengths);
    // Limits in bytes of code page `codePage`, as a Jet 3 file counts them.
    static ColumnCapacity inCodePageBytes(const std::array<size_t, 7>& byteLengths, uint16_t codePage);
    // Those of the table a new library or field copy gets.
    static ColumnCapacity ofNewLibrary();

    // Why `value` does not fit field `field` (ProjectorRecord::fields()
    // order); nothing when it fits.
    std::optional<QString> overflow(int field, const QString& value) const;
    // The first of the record's texts that does not fit, and why.
    std::optional<FieldProblem> firstOverflow(const ProjectorRecord& record) const;

private:
    struct Limit {
        QString column;
        size_t maxLength = 0;  // 0: a memo, no limit below the engine's own
        bool inBytes = false;  // Jet3 text: bytes in the file's code page
    };
    std::array<Limit, 7> limits_;
    uint16_t codePage_ = 0;
};

}  // namespace codedb
