/*
 * PageAllocator hands out pages from a pool of free pages, appends zeroed pages when the pool is
 * empty, and records whether it changed anything. IndexPager reads one index's pages through a
 * cache of decoded nodes, refusing pages outside its own set or owned by another table. It takes
 * and returns pages through the shared allocator, and flush writes pending nodes back, reporting
 * whether the index's page set changed.
 */
#include "IndexPager.h"

#include <string>

namespace jet {

// Pages at or below kCatalogPage are left out of the pool, so they are never handed out.
PageAllocator::PageAllocator(MutableFile& file, std::vector<uint32_t> freePages) : file_(file) {
    // Only pages inside the file: the map calls everything past its end free.
    for (uint32_t p : freePages)
        if (p < file.pageCount() && p > kCatalogPage) free_.insert(p);
}

uint32_t PageAllocator::allocate() {
    changed_ = true;
    if (!free_.empty()) {
        const uint32_t p = *free_.begin();
        free_.erase(free_.begin());
        return p;
    }
    return file_.appendPage(Bytes(file_.format().pageSize, 0));
}

void PageAllocator::release(uint32_t page) {
    changed_ = true;
    free_.insert(page);
}

IndexPager::IndexPager(MutableFile& file, uint32_t owner, PageAllocator& allocator, std::vector<uint32_t> ownPages)
    : file_(file), owner_(owner), allocator_(allocator), own_(ownPages.begin(), ownPages.end()) {}

IndexNode& IndexPager::node(uint32_t page) {
    auto it = nodes_.find(page);
    if (it != nodes_.end()) return it->second;
    // A tree that leads outside its own pages would have another index's
    // or table's page rewritten as part of this one.
    if (!own_.count(page))
        throw CorruptFileError("索引指向不属于它的第 " + std::to_string(page) + " 页，文件没有改变");
    const ByteView bytes(file_.page(page), file_.format().pageSize);
    if (bytes.u32(index_page::Owner) != owner_)
        throw CorruptFileError("第 " + std::to_string(page) + " 页的索引页属于另一个表，文件没有改变");
    return nodes_.emplace(page, decodeIndexNode(bytes, file_.format())).first->second;
}

uint32_t IndexPager::allocate(bool leaf) {
    const uint32_t page = allocator_.allocate();
    IndexNode fresh;
    fresh.leaf = leaf;
    nodes_[page] = fresh;
    own_.insert(page);
    dirty_.insert(page);
    pagesChanged_ = true;
    return page;
}

void IndexPager::release(uint32_t page) {
    nodes_.erase(page);
    dirty_.erase(page);
    own_.erase(page);
    allocator_.release(page);
    pagesChanged_ = true;
}

bool IndexPager::flush() {
    for (uint32_t page : dirty_) encodeIndexNode(nodes_.at(page), owner_, file_.format(), file_.page(page));
    dirty_.clear();
    // The result tells whether pages joined or left the index, so the caller rewrites its page
    // map. The flag is then reset, so a second flush with no change in between returns false.
    const bool changed = pagesChanged_;
    pagesChanged_ = false;
    return changed;
}

}  // namespace jet
