#pragma once
// Page 0: version, page size, the RC4-masked fields.
#include <cstdint>

#include "Bytes.h"
#include "JetFormat.h"

namespace jet {

struct FileHeader {
    Version version = Version::Jet4;
    uint16_t codePage = 1252;
    uint32_t databaseKey = 0;
    uint16_t sortOrder = 0x0409;
    double creationDate = 0;  // OLE date; Jet4 only
};

// XORs the masked region of a header page in place (encode and decode are one).
void applyHeaderMask(uint8_t* page, Version version);

// Reads and checks page 0. `head` is at least the first 2048 bytes of the file.
FileHeader parseFileHeader(ByteView head);

// A complete header page for a new, empty database.
Bytes buildFileHeaderPage(const FileHeader& header);

// Current time as an OLE date (days since 1899-12-30).
double oleDateNow();

}  // namespace jet
