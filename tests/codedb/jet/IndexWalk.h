#pragma once
// An index's leaf entries read straight from the pages, for tests that hold
// them against what the rows give.
#include <vector>

#include "codedb/jet/IndexNode.h"
#include "codedb/jet/PageFile.h"

namespace indexwalk {

// The leaves' entries left to right.
inline std::vector<jet::Bytes> leafEntries(const jet::PageFile& file, uint32_t root) {
    jet::IndexNode n = jet::decodeIndexNode(file.page(root), file.format());
    while (!n.leaf) n = jet::decodeIndexNode(file.page(n.entries.empty() ? n.tail : jet::childOf(n.entries.front())), file.format());
    std::vector<jet::Bytes> out = n.entries;
    while (n.next) {
        n = jet::decodeIndexNode(file.page(n.next), file.format());
        out.insert(out.end(), n.entries.begin(), n.entries.end());
    }
    return out;
}

}  // namespace indexwalk
