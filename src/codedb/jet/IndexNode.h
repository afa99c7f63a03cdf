#pragma once
// One index page as a list of whole entries: decoding the entry bitmap and
// the shared prefix, and encoding them again (with the prefix every entry
// shares left out only when they would not fit whole). Pure functions over
// page bytes, for both page layouts; the tree above never sees the
// compressed form.
#include <cstdint>
#include <vector>

#include "Bytes.h"
#include "JetFormat.h"

namespace jet {

struct IndexNode {
    bool leaf = true;
    uint32_t prev = 0;  // neighbours on the same level
    uint32_t next = 0;
    uint32_t tail = 0;  // intermediate: the rightmost child, which has no entry
    // Leaf: key + row pointer. Intermediate: the child's last entry + child page.
    std::vector<Bytes> entries;
};

// Throws CorruptFileError for a page that is no index page or whose entries
// do not add up.
IndexNode decodeIndexNode(ByteView page, const JetFormat& format);
// The fewest bytes the entries take on a page (shared prefix left out).
size_t storedSize(const std::vector<Bytes>& entries);
// Whether the entries fit on one page.
bool fitsOnPage(const std::vector<Bytes>& entries, const JetFormat& format);
// Writes the node over `page` (a whole page). The entries must fit.
void encodeIndexNode(const IndexNode& node, uint32_t owner, const JetFormat& format, uint8_t* page);

// The child page an intermediate entry leads to, and the entry without it.
uint32_t childOf(const Bytes& entry);
Bytes withoutChild(const Bytes& entry);
Bytes withChild(const Bytes& separator, uint32_t child);

}  // namespace jet
