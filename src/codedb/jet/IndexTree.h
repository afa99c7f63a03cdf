#pragma once
// One index as a B-tree of pages: entries (key + row pointer) kept in byte
// order in leaves linked left to right; intermediate pages hold, for each
// child, the child's last entry and its page, except the rightmost child
// of the rightmost page of a level, which is its tail. The root keeps its
// page number: it grows by moving its entries down into new pages and
// shrinks by taking in its only child.
#include <cstdint>
#include <functional>
#include <vector>

#include "Bytes.h"
#include "IndexPager.h"

namespace jet {

class IndexTree {
public:
    IndexTree(IndexPager& pager, uint32_t root, const JetFormat& format);

    // Whether an entry with exactly this key (any row) is there.
    bool containsKey(const Bytes& key);
    // Adds an entry (key + row pointer, the key `keyLength` bytes); throws
    // CorruptFileError if it is there already. Returns whether another entry
    // had the same key.
    bool insert(const Bytes& entry, size_t keyLength);
    // Adds entries given in ascending order in one pass: it walks down from
    // the root only when an entry passes the end of the leaf the previous one
    // went to, or after that leaf split. `added(i, keyWasThere)` follows each.
    void insertSorted(const std::vector<Bytes>& entries, const std::vector<size_t>& keyLengths,
                      const std::function<void(size_t, bool)>& added);
    // Removes an entry; throws CorruptFileError if it is not there. Returns
    // whether another entry still has its key.
    bool remove(const Bytes& entry, size_t keyLength);

private:
    struct Step {
        uint32_t page;
        size_t child;  // which child of `page` the path takes; == entries.size() for the tail
    };
    // The path from the root to the leaf where `entry` belongs.
    std::vector<Step> descend(const Bytes& entry, uint32_t* leaf);
    // The entry's place in the leaf, and the last entry that may go there.
    void insertAt(std::vector<Step>& path, uint32_t leaf, const Bytes& entry, bool* split);
    // Whether the entries just before and after position `at` of a leaf
    // (in the neighbouring leaves at its ends) hold `key`.
    bool keyNear(uint32_t leaf, size_t at, const Bytes& key);
    Bytes upperBound(const std::vector<Step>& path);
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
