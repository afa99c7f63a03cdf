/*
 * Keeps one index's B-tree in order as entries are added and removed, reading and changing pages
 * only through the IndexPager. Every change starts with descend, which records the root-to-leaf
 * path as Steps that later steps reuse. An insert that becomes a leaf's last entry updates the
 * separators above it, and a page that no longer fits is split, with the split climbing up the
 * path. A removal either merges the leaf into its left neighbour, detaches an emptied leaf, or
 * refreshes the separators, and then the root is collapsed. Each page changed is passed to touch
 * so the pager knows to write it.
 */
#include "IndexTree.h"

#include <algorithm>
#include <string>

namespace jet {
namespace {

constexpr size_t kMaxDepth = 32;  // far above what 2^24 pages can hold; more is a loop

// An intermediate entry without its child page, compared with a key or entry.
bool separatorBelow(const Bytes& entry, const Bytes& x) {
    // Takes everything but the trailing child page number, so it needs at least ChildPageSize
    // bytes. True means the child's last entry sorts below x, so x belongs further right.
    return std::lexicographical_compare(entry.begin(), entry.end() - long(index_entry::ChildPageSize), x.begin(),
                                        x.end());
}

bool holdsKey(const Bytes& entry, const Bytes& key) {
    // Needs the exact length key + row pointer, so key "AB" does not match an entry whose key is
    // "ABC".
    return entry.size() == key.size() + index_entry::RowPointerSize && std::equal(key.begin(), key.end(), entry.begin());
}

}  // namespace

IndexTree::IndexTree(IndexPager& pager, uint32_t root, const JetFormat& format)
    : pager_(pager), root_(root), format_(format) {}

uint32_t IndexTree::childAt(const IndexNode& n, size_t i) const {
    // An index equal to the number of entries selects the tail, and 0 there means no tail.
    return i < n.entries.size() ? childOf(n.entries[i]) : n.tail;
}

std::vector<IndexTree::Step> IndexTree::descend(const Bytes& x, uint32_t* leaf) {
    std::vector<Step> path;
    uint32_t page = root_;
    for (;;) {
        // The path length bounds the walk, so a page cycle raises an error instead of looping.
        if (path.size() > kMaxDepth) throw CorruptFileError("索引页的链接出现循环，文件没有改变");
        const IndexNode& n = pager_.node(page);
        if (n.leaf) {
            *leaf = page;
            return path;
        }
        if (childCount(n) == 0) throw CorruptFileError("第 " + std::to_string(page) + " 页的中间索引页是空的，文件没有改变");
        // Picks the first child whose last entry is not below x. With separators 10 and 20 plus a
        // tail, x=15 gives 1 and x=25 gives 2, the tail.
        size_t i = size_t(std::partition_point(n.entries.begin(), n.entries.end(),
                                               [&](const Bytes& e) { return separatorBelow(e, x); }) -
                          n.entries.begin());
        // Above every separator and no tail: the last child, whose separator grows.
        if (i == n.entries.size() && !n.tail) i = n.entries.size() - 1;
        path.push_back({page, i});
        page = childAt(n, i);
    }
}

// Looks at the leaf found by descend and at most two leaves after it.
bool IndexTree::containsKey(const Bytes& key) {
    uint32_t page;
    descend(key, &page);
    for (size_t hops = 0; page != 0; ++hops) {
        const IndexNode& n = pager_.node(page);
        // A key sorts before every entry that starts with it, so the first entry not below the key
        // is the only candidate.
        const auto it = std::lower_bound(n.entries.begin(), n.entries.end(), key);
        if (it != n.entries.end()) return holdsKey(*it, key);
        // Past this leaf's last entry: the first of the next leaf decides.
        if (hops > 1) return false;
        page = n.next;
    }
    return false;
}

Bytes IndexTree::lastEntryBelow(uint32_t page) {
    for (size_t depth = 0; depth <= kMaxDepth; ++depth) {
        const IndexNode& n = pager_.node(page);
        // Follows tails down to a leaf. A tailless intermediate page's last separator minus its
        // child page is the last entry beneath it. An empty result means nothing was found, and
        // callers stop on it.
        if (n.leaf) return n.entries.empty() ? Bytes{} : n.entries.back();
        if (!n.tail) return n.entries.empty() ? Bytes{} : withoutChild(n.entries.back());
        page = n.tail;
    }
    throw CorruptFileError("索引页的链接出现循环，文件没有改变");
}

bool IndexTree::keyNear(uint32_t leaf, size_t at, const Bytes& key) {
    // Equal keys sit next to each other in sorted order, so only the neighbours of position `at`
    // can share the key. At a leaf's ends, the nearest entry of the adjacent leaf stands in.
    const IndexNode& n = pager_.node(leaf);
    const Bytes* before = at > 0 ? &n.entries[at - 1] : nullptr;
    const Bytes* after = at < n.entries.size() ? &n.entries[at] : nullptr;
    if (!before && n.prev) {
        const IndexNode& p = pager_.node(n.prev);
        if (!p.entries.empty()) before = &p.entries.back();
    }
    if (!after && n.next) {
        const IndexNode& q = pager_.node(n.next);
        if (!q.entries.empty()) after = &q.entries.front();
    }
    return (before && holdsKey(*before, key)) || (after && holdsKey(*after, key));
}

void IndexTree::insertAt(std::vector<Step>& path, uint32_t leaf, const Bytes& entry, bool* split) {
    IndexNode& n = pager_.node(leaf);
    const auto it = std::lower_bound(n.entries.begin(), n.entries.end(), entry);
    // An identical entry, key and row pointer both, is an error.
    if (it != n.entries.end() && *it == entry) throw CorruptFileError("索引中已经有这一行的条目，文件没有改变");
    const bool atEnd = it == n.entries.end();
    n.entries.insert(it, entry);
    pager_.touch(leaf);
    // The leaf's last entry changed, so the parents' separators must follow before any split reads
    // them.
    if (atEnd) refreshSeparators(path, leaf);
    *split = !fitsOnPage(n.entries, format_);
    if (*split) splitIfFull(path, leaf);
}

bool IndexTree::insert(const Bytes& entry, size_t keyLength) {
    uint32_t leaf;
    std::vector<Step> path = descend(entry, &leaf);
    const IndexNode& n = pager_.node(leaf);
    const Bytes key(entry.begin(), entry.begin() + long(keyLength));
    const size_t at = size_t(std::lower_bound(n.entries.begin(), n.entries.end(), entry) - n.entries.begin());
    // Checked before insertAt, because afterwards the new entry itself would sit at `at`.
    const bool present = keyNear(leaf, at, key);
    bool split;
    insertAt(path, leaf, entry, &split);
    return present;
}

Bytes IndexTree::upperBound(const std::vector<Step>& path) {
    // The deepest separator on the way down bounds the leaf; none: the rightmost leaf.
    for (auto step = path.rbegin(); step != path.rend(); ++step) {
        const IndexNode& n = pager_.node(step->page);
        if (step->child < n.entries.size()) return withoutChild(n.entries[step->child]);
    }
    return {};
}

void IndexTree::insertSorted(const std::vector<Bytes>& entries, const std::vector<size_t>& keyLengths,
                             const std::function<void(size_t, bool)>& added) {
    std::vector<Step> path;
    uint32_t leaf = 0;
    Bytes bound;
    bool fresh = false;  // `path` and `bound` belong to `leaf`
    for (size_t i = 0; i < entries.size(); ++i) {
        const Bytes& entry = entries[i];
        // Descends again only when the entry passes the cached leaf's bound, or after a split has
        // made the cached path stale.
        if (!fresh || (!bound.empty() && bound < entry)) {
            path = descend(entry, &leaf);
            bound = upperBound(path);
            fresh = true;
        }
        const IndexNode& n = pager_.node(leaf);
        const size_t at = size_t(std::lower_bound(n.entries.begin(), n.entries.end(), entry) - n.entries.begin());
        const bool present = keyNear(leaf, at, Bytes(entry.begin(), entry.begin() + long(keyLengths[i])));
        added(i, present);
        bool split;
        insertAt(path, leaf, entry, &split);
        // A split moves entries and changes the path, so the next entry descends from the root.
        if (split) fresh = false;
    }
}

bool IndexTree::remove(const Bytes& entry, size_t keyLength) {
    uint32_t leaf;
    std::vector<Step> path = descend(entry, &leaf);
    IndexNode& n = pager_.node(leaf);
    const auto it = std::lower_bound(n.entries.begin(), n.entries.end(), entry);
    if (it == n.entries.end() || *it != entry)
        throw CorruptFileError("索引与表中的记录不一致（缺少一行的条目），文件没有改变");
    const bool wasLast = it + 1 == n.entries.end();
    const size_t at = size_t(it - n.entries.begin());
    n.entries.erase(it);
    pager_.touch(leaf);
    // After the erase, `at` names the entry that followed the removed one.
    const bool present = keyNear(leaf, at, Bytes(entry.begin(), entry.begin() + long(keyLength)));
    // Merging is tried first, then detaching an empty leaf, then a separator refresh. The root
    // collapses after each.
    if (leaf != root_ && mergeIntoLeft(path, leaf)) {
        shrinkRoot();
        return present;
    }
    if (n.entries.empty() && leaf != root_) {
        detach(path, leaf);
        shrinkRoot();
        return present;
    }
    if (wasLast) refreshSeparators(path, leaf);
    shrinkRoot();
    return present;
}

bool IndexTree::mergeIntoLeft(std::vector<Step> path, uint32_t leaf) {
    const Step up = path.back();
    // The first child has no left sibling under the same parent.
    if (up.child == 0) return false;
    IndexNode& n = pager_.node(leaf);
    if (n.entries.empty()) return false;
    const uint32_t left = childAt(pager_.node(up.page), up.child - 1);
    IndexNode& l = pager_.node(left);
    std::vector<Bytes> both = l.entries;
    both.insert(both.end(), n.entries.begin(), n.entries.end());
    // Only with room to spare, so that the next insert does not split it again.
    if (!l.leaf || storedSize(both) > (format_.pageSize - format_.indexFirstEntry) / 2) return false;
    l.entries = std::move(both);
    n.entries.clear();
    pager_.touch(left);
    detach(path, leaf);
    // The left leaf now ends where this one ended.
    path.back().child = up.child - 1;
    refreshSeparators(path, left);
    return true;
}

// Rewrites the separator for `page` in each parent up the path. It climbs only while that
// separator is the parent's last one and the parent has no tail, since only then does the parent's
// own last entry change. A longer separator can overflow the parent, which is then split.
void IndexTree::refreshSeparators(std::vector<Step> path, uint32_t page) {
    while (!path.empty()) {
        const Step s = path.back();
        path.pop_back();
        IndexNode& p = pager_.node(s.page);
        if (s.child >= p.entries.size()) return;  // the tail has no separator
        const Bytes last = lastEntryBelow(page);
        if (last.empty()) return;
        Bytes e = withChild(last, page);
        if (p.entries[s.child] == e) return;
        p.entries[s.child] = std::move(e);
        pager_.touch(s.page);
        if (!fitsOnPage(p.entries, format_)) {
            splitIfFull(path, s.page);
            return;
        }
        if (s.child + 1 != p.entries.size() || p.tail) return;  // the parent's last entry is unchanged
        page = s.page;
    }
}

void IndexTree::growRoot(std::vector<Step>& path, uint32_t& page) {
    IndexNode& r = pager_.node(root_);
    // The root's page number stays the same. Its contents move to a new page that becomes the
    // root's only child, as its tail.
    const uint32_t moved = pager_.allocate(r.leaf);
    IndexNode& m = pager_.node(moved);
    m.leaf = r.leaf;
    m.entries = std::move(r.entries);
    m.tail = r.tail;
    r.entries.clear();
    r.leaf = false;
    r.tail = moved;
    r.prev = r.next = 0;
    pager_.touch(root_);
    // Child 0 of an empty root is the tail. `page` now names the moved page, which the caller goes
    // on to split.
    path.push_back({root_, 0});
    page = moved;
}

void IndexTree::splitIfFull(std::vector<Step> path, uint32_t page) {
    if (fitsOnPage(pager_.node(page).entries, format_)) return;
    if (page == root_) growRoot(path, page);
    IndexNode& n = pager_.node(page);
    // The rightmost page keeps all but its last entry, so a table that only
    // grows at the end (AutoNumbers) fills its pages; elsewhere, halves.
    size_t cut = n.entries.size() - 1;
    const std::vector<Bytes> leftPart(n.entries.begin(), n.entries.begin() + long(cut));
    if (n.next != 0 || !fitsOnPage(leftPart, format_)) {
        const size_t half = storedSize(n.entries) / 2;
        size_t bytes = 0;
        // Example: four 10-byte entries give half=20. The loop stops at cut=2 with 20 bytes. The
        // conditions keep at least one entry on each side.
        for (cut = 0; cut + 1 < n.entries.size() && bytes < half; ++cut) bytes += n.entries[cut].size();
        cut = std::max<size_t>(cut, 1);
    }
    const uint32_t right = pager_.allocate(n.leaf);
    IndexNode& r = pager_.node(right);
    r.leaf = n.leaf;
    r.entries.assign(n.entries.begin() + long(cut), n.entries.end());
    n.entries.resize(cut);
    r.tail = n.tail;
    n.tail = 0;
    r.prev = page;
    r.next = n.next;
    if (n.next) {
        pager_.node(n.next).prev = right;
        pager_.touch(n.next);
    }
    n.next = right;
    pager_.touch(page);

    const Step up = path.back();
    path.pop_back();
    IndexNode& p = pager_.node(up.page);
    // Computed after the truncation, so it is the left page's new last entry.
    const Bytes leftEntry = withChild(lastEntryBelow(page), page);
    // A separated page hands its separator to the right half and gets a new one inserted before
    // it. A tail page gets its separator appended, and the right half becomes the new tail.
    if (up.child < p.entries.size()) {
        p.entries[up.child] = withChild(lastEntryBelow(right), right);
        p.entries.insert(p.entries.begin() + long(up.child), leftEntry);
    } else {
        p.entries.push_back(leftEntry);
        p.tail = right;
    }
    pager_.touch(up.page);
    refreshSeparators(path, up.page);
    // The parent gained an entry and may now be too full itself, so the split can climb to the
    // root.
    splitIfFull(path, up.page);
}

void IndexTree::unlinkSiblings(const IndexNode& n) {
    if (n.prev) {
        pager_.node(n.prev).next = n.next;
        pager_.touch(n.prev);
    }
    if (n.next) {
        pager_.node(n.next).prev = n.prev;
        pager_.touch(n.next);
    }
}

void IndexTree::detach(std::vector<Step> path, uint32_t page) {
    // Releases the page and removes its reference from the parent.
    unlinkSiblings(pager_.node(page));
    pager_.release(page);
    const Step up = path.back();
    path.pop_back();
    IndexNode& p = pager_.node(up.page);
    if (up.child < p.entries.size()) {
        const bool wasLast = up.child + 1 == p.entries.size() && !p.tail;
        p.entries.erase(p.entries.begin() + long(up.child));
        // Removing the parent's last separator, with no tail, changes the parent's own last entry.
        if (wasLast && !p.entries.empty()) refreshSeparators(path, up.page);
    } else if (!p.entries.empty()) {
        // The page before becomes the tail and gives up its entry.
        p.tail = childOf(p.entries.back());
        p.entries.pop_back();
    } else {
        p.tail = 0;
    }
    pager_.touch(up.page);
    // A parent left with no children is detached in turn. An empty root becomes an empty leaf.
    if (childCount(p) > 0) return;
    if (up.page == root_) {
        p.leaf = true;
        return;
    }
    detach(path, up.page);
}

void IndexTree::shrinkRoot() {
    for (;;) {
        IndexNode& r = pager_.node(root_);
        // Repeats while the root is an intermediate page with one child, collapsing several levels
        // if needed.
        if (r.leaf || childCount(r) != 1) return;
        const uint32_t only = childAt(r, 0);
        // The child is copied out before its page is released, and the root is looked up again
        // afterwards.
        IndexNode child = pager_.node(only);
        pager_.release(only);
        IndexNode& root = pager_.node(root_);
        root.leaf = child.leaf;
        root.entries = std::move(child.entries);
        root.tail = child.tail;
        root.prev = root.next = 0;
        pager_.touch(root_);
    }
}

}  // namespace jet
