#pragma once
// Index pages of one change, decoded once and written back when done: the
// layer between the file's pages and the tree. Pages come from the file's
// free pages (or the end of the file) and go back there; the index's own
// page map follows both.
#include <cstdint>
#include <map>
#include <set>
#include <vector>

#include "IndexNode.h"
#include "MutableFile.h"

namespace jet {

// The file's free pages for one change, shared by every index it touches.
class PageAllocator {
public:
    PageAllocator(MutableFile& file, std::vector<uint32_t> freePages);
    uint32_t allocate();
    void release(uint32_t page);
    const std::set<uint32_t>& freePages() const { return free_; }
    bool changed() const { return changed_; }

private:
    MutableFile& file_;
    std::set<uint32_t> free_;
    bool changed_ = false;
};

class IndexPager {
public:
    // `ownPages`: the pages the index's map lists now.
    IndexPager(MutableFile& file, uint32_t owner, PageAllocator& allocator, std::vector<uint32_t> ownPages);

    IndexNode& node(uint32_t page);           // read once, then the cached node
    void touch(uint32_t page) { dirty_.insert(page); }
    uint32_t allocate(bool leaf);             // an empty node, marked changed
    void release(uint32_t page);
    // Writes every changed node; returns whether the page list changed.
    bool flush();
    std::vector<uint32_t> ownPages() const { return {own_.begin(), own_.end()}; }

private:
    MutableFile& file_;
    uint32_t owner_;
    PageAllocator& allocator_;
    std::set<uint32_t> own_;
    std::map<uint32_t, IndexNode> nodes_;
    std::set<uint32_t> dirty_;
    bool pagesChanged_ = false;
};

}  // namespace jet
