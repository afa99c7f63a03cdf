#pragma once
// One index as a B-tree of pages: entries (key + row pointer) kept in byte
// order in leaves linked left to right; intermediate pages hold, for each
// child, the child's last entry and its page, except the rightmost child
// of the rightmost page of a level, which is its tail. The root keeps its
// page number: it grows by moving its entries down into new pages and
// shrinks by taking in its only child.
#include <cstdint>
#include <vector>

#include "Bytes.h"
#include "IndexPager.h"

namespace jet {

class IndexTree {
public:
    IndexTree(IndexPager& pager, uint32_t root, const JetFormat& format);

    // Whether an entry with exactly this key (any row) is there.
    bool containsKey(const Bytes& key);
    // Adds an entry (key + row pointer); throws CorruptFileError if it is there already.
    void insert(const Bytes& entry);
    // Removes an entry; throws CorruptFileError if it is not there.
    void remove(const Bytes& entry);

private:
    struct Step {
        uint32_t page;
        size_t child;  // which child of `page` the path takes; == entries.size() for the tail
    };
    // The path from the root to the leaf where `entry` belongs.
    std::vector<Step> descend(const Bytes& entry, uint32_t* leaf);
    size_t childCount(const IndexNode& n) const { return n.entries.size() + (n.tail ? 1 : 0); }
    uint32_t childAt(const IndexNode& n, size_t i) const;
    Bytes lastEntryBelow(uint32_t page);
    void refreshSeparators(std::vector<Step> path, uint32_t page);
    void splitIfFull(std::vector<Step> path, uint32_t page);
    void growRoot(std::vector<Step>& path, uint32_t& page);
    // Moves a leaf's entries into its left neighbour when both fit in half a page.
    bool mergeIntoLeft(std::vector<Step> path, uint32_t leaf);
    void detach(std::vector<Step> path, uint32_t page);
    void shrinkRoot();
    void unlinkSiblings(const IndexNode& n);

    IndexPager& pager_;
    uint32_t root_;
    const JetFormat& format_;
};

}  // namespace jet
