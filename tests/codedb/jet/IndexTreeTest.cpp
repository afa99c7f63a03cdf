// The index tree on its own, inside an empty file of our making, with long
// entries so that a few thousand make a tree several levels deep: after
// inserts and removes in random order every page is in order, linked to its
// neighbours, its parent's entry is its last entry, and emptied pages go back.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <algorithm>
#include <filesystem>
#include <random>
#include <set>

#include "CodeTables.h"
#include "codedb/jet/PageFile.h"
#include "support/Oracle.h"
#include "codedb/jet/DatabaseCreator.h"
#include "codedb/jet/IndexTree.h"
#include "codedb/jet/MutableFile.h"
#include "codedb/jet/TableAppender.h"
#include "WriteChecks.h"

using namespace jet;

namespace {

constexpr uint32_t kOwner = 99;

Bytes entryFor(uint32_t n, size_t length) {
    Bytes e(length, uint8_t(0x41 + n % 7));
    e[0] = 0x7F;
    for (int i = 0; i < 4; ++i) e[1 + i] = uint8_t(n >> (24 - 8 * i));
    return e;
}

struct Walk {
    std::vector<Bytes> entries;  // leaf entries left to right
    size_t depth = 0;
    std::set<uint32_t> pages;
};

// Checks the subtree at `page`; returns its last entry. `leaves` collects leaf pages in order.
Bytes check(IndexPager& pager, uint32_t page, size_t depth, Walk& walk, std::vector<uint32_t>& leaves,
            std::vector<std::vector<uint32_t>>& levels) {
    EXPECT_TRUE(walk.pages.insert(page).second) << "page " << page << " reached twice";
    const IndexNode n = pager.node(page);
    if (levels.size() <= depth) levels.resize(depth + 1);
    levels[depth].push_back(page);
    EXPECT_TRUE(std::is_sorted(n.entries.begin(), n.entries.end())) << "page " << page;
    if (n.leaf) {
        walk.depth = std::max(walk.depth, depth + 1);
        leaves.push_back(page);
        walk.entries.insert(walk.entries.end(), n.entries.begin(), n.entries.end());
        return n.entries.empty() ? Bytes{} : n.entries.back();
    }
    EXPECT_FALSE(n.entries.empty() && !n.tail) << "empty intermediate page " << page;
    Bytes last;
    for (const Bytes& e : n.entries) {
        last = check(pager, childOf(e), depth + 1, walk, leaves, levels);
        EXPECT_EQ(last, withoutChild(e)) << "separator of child " << childOf(e) << " on page " << page;
    }
    if (n.tail) last = check(pager, n.tail, depth + 1, walk, leaves, levels);
    return last;
}

void checkTree(IndexPager& pager, uint32_t root, const std::set<Bytes>& expected, size_t* depth = nullptr) {
    Walk walk;
    std::vector<uint32_t> leaves;
    std::vector<std::vector<uint32_t>> levels;
    check(pager, root, 0, walk, leaves, levels);
    EXPECT_EQ(walk.entries, std::vector<Bytes>(expected.begin(), expected.end()));
    // Each level is one chain, left to right; only the rightmost page has a tail.
    for (const auto& level : levels)
        for (size_t i = 0; i < level.size(); ++i) {
            const IndexNode& n = pager.node(level[i]);
            EXPECT_EQ(n.prev, i ? level[i - 1] : 0u) << "page " << level[i];
            EXPECT_EQ(n.next, i + 1 < level.size() ? level[i + 1] : 0u) << "page " << level[i];
            if (!n.leaf) {
                EXPECT_EQ(n.tail != 0, i + 1 == level.size()) << "page " << level[i];
            }
        }
    EXPECT_EQ(walk.pages.size(), pager.ownPages().size());
    if (depth) *depth = walk.depth;
}

class IndexTreeTest : public testing::TestWithParam<size_t> {};

TEST_P(IndexTreeTest, DeepTreeStaysOrderedAndShrinksBack) {
    const size_t length = GetParam();
    QTemporaryDir dir;
    const std::string path = dir.filePath("t.mdb").toStdString();
    createDatabaseFile(path, codetables::kTable, {}, {});
    const std::string raw = writecheck::readFile(path);
    MutableFile file(Bytes(raw.begin(), raw.end()));
    IndexNode empty;
    Bytes page(file.format().pageSize);
    encodeIndexNode(empty, kOwner, file.format(), page.data());
    const uint32_t root = file.appendPage(page);
    const uint32_t startPages = file.pageCount();
    PageAllocator allocator(file, {});
    IndexPager pager(file, kOwner, allocator, {root});
    IndexTree tree(pager, root, file.format());

    std::vector<uint32_t> order(3000);
    for (uint32_t i = 0; i < order.size(); ++i) order[i] = i;
    std::mt19937 random(7);
    std::shuffle(order.begin(), order.end(), random);
    std::set<Bytes> expected;
    // Half one by one in random order, half merged in as one sorted batch.
    std::vector<Bytes> batch;
    for (size_t i = 0; i < order.size(); ++i) {
        if (i % 2) {
            batch.push_back(entryFor(order[i], length));
        } else {
            EXPECT_FALSE(tree.insert(entryFor(order[i], length), 5));
        }
        expected.insert(entryFor(order[i], length));
    }
    std::sort(batch.begin(), batch.end());
    size_t merged = 0;
    tree.insertSorted(batch, std::vector<size_t>(batch.size(), 5), [&](size_t, bool present) {
        EXPECT_FALSE(present);
        ++merged;
    });
    EXPECT_EQ(merged, batch.size());
    EXPECT_THROW(tree.insert(entryFor(order[0], length), 5), CorruptFileError);
    size_t depth = 0;
    checkTree(pager, root, expected, &depth);
    EXPECT_GE(depth, length > 100 ? 3u : 2u);
    Bytes key = entryFor(17, length);
    key.resize(key.size() - index_entry::RowPointerSize);
    EXPECT_TRUE(tree.containsKey(key));

    std::shuffle(order.begin(), order.end(), random);
    for (size_t i = 0; i < order.size(); ++i) {
        EXPECT_FALSE(tree.remove(entryFor(order[i], length), 5));
        expected.erase(entryFor(order[i], length));
        if (i % 500 == 0) checkTree(pager, root, expected);
    }
    EXPECT_FALSE(tree.containsKey(key));
    EXPECT_THROW(tree.remove(entryFor(order[0], length), 5), CorruptFileError);
    checkTree(pager, root, expected);
    EXPECT_TRUE(pager.node(root).leaf);
    EXPECT_EQ(pager.ownPages(), std::vector<uint32_t>{root});
    // Every page the tree took is free again.
    EXPECT_EQ(allocator.freePages().size(), file.pageCount() - startPages);
    pager.flush();
    EXPECT_EQ(decodeIndexNode(ByteView(file.page(root), file.format().pageSize), file.format()).entries.size(), 0u);
}

// Short entries as a Long key makes them; long ones as a long text key would.
INSTANTIATE_TEST_SUITE_P(EntryLengths, IndexTreeTest, testing::Values(size_t(9), size_t(240)));

TEST(IndexNodeTest, EntriesAreStoredWholeUnlessOnlyTheSharedPrefixMakesThemFit) {
    for (const JetFormat* f : {&kJet3, &kJet4}) {
        const size_t area = f->pageSize - f->indexFirstEntry;
        // 13-byte entries whose first three bytes (7F 00 00) are shared: a
        // page's worth stored whole, and a few more than that.
        for (const size_t count : {area / 13, area / 13 + 20}) {
            IndexNode n;
            n.leaf = false;
            n.prev = 3;
            n.next = 5;
            n.tail = 8;
            for (uint32_t i = 0; i < count; ++i) n.entries.push_back(withChild(entryFor(1000 + i, 9), 40 + i));
            Bytes page(f->pageSize);
            encodeIndexNode(n, kOwner, *f, page.data());
            const ByteView v(page);
            const size_t prefix = count * 13 <= area ? 0 : 3;
            EXPECT_EQ(v.u8(0), page_type::IndexNode);
            EXPECT_EQ(v.u8(f->indexPrefixLength), prefix) << count;
            EXPECT_EQ(v.u8(f->indexIntermediateMark), 1u);
            EXPECT_EQ(v.u16(index_page::FreeSpace), area - (13 + (count - 1) * (13 - prefix))) << count;
            const IndexNode back = decodeIndexNode(v, *f);
            EXPECT_EQ(back.entries, n.entries);
            EXPECT_EQ(back.prev, 3u);
            EXPECT_EQ(back.next, 5u);
            EXPECT_EQ(back.tail, 8u);
        }
    }
}

// Long text keys that agree in more bytes than the one-byte length can say.
TEST(IndexNodeTest, SharedPrefixLongerThanItsFieldIsCut) {
    for (const JetFormat* f : {&kJet3, &kJet4}) {
        IndexNode n;
        for (uint32_t i = 0; i < 20; ++i) {
            Bytes e = entryFor(7, 300);
            e[295] = uint8_t(i);
            n.entries.push_back(e);
        }
        Bytes page(f->pageSize);
        encodeIndexNode(n, kOwner, *f, page.data());
        EXPECT_EQ(ByteView(page).u8(f->indexPrefixLength), 255u);
        EXPECT_EQ(decodeIndexNode(ByteView(page), *f).entries, n.entries);
    }
}

// Every index page Access wrote, decoded and encoded again, comes out as
// Access wrote it up to the end of its entries (past them, the free space
// holds whatever was there before).
TEST(IndexNodeTest, AccessPagesEncodeAgainByteForByte) {
    for (const char* name : {"index-codes/testIndexCodesV1997.mdb", "indexTestV1997.mdb", "compIndexTestV1997.mdb",
                             "compIndexTestV2000.mdb", "indexTestV2000.mdb"}) {
        const std::filesystem::path fixture = std::filesystem::path(CODEWRITER_FIXTURES_DIR) / name;
        if (!testsupport::requireFixture(fixture)) continue;
        const PageFile file = PageFile::open(fixture.string());
        const JetFormat& f = file.format();
        size_t pages = 0, intermediate = 0;
        for (uint32_t p = 0; p < file.pageCount(); ++p) {
            const ByteView access = file.page(p);
            const uint8_t type = access.u8(0);
            if ((type != page_type::IndexLeaf && type != page_type::IndexNode) || access.u8(kPageMarker) != kPageMarkerValue)
                continue;
            const IndexNode node = decodeIndexNode(access, f);
            Bytes ours(f.pageSize);
            encodeIndexNode(node, access.u32(index_page::Owner), f, ours.data());
            const size_t end = f.pageSize - access.u16(index_page::FreeSpace);
            EXPECT_EQ(Bytes(ours.begin(), ours.begin() + long(end)), access.sub(0, end).copy()) << name << " page " << p;
            ++pages;
            intermediate += type == page_type::IndexNode;
        }
        EXPECT_GT(pages, 10u) << name;
        if (std::string(name).starts_with("comp")) {
            EXPECT_EQ(intermediate, 1u) << name;
        }
    }
}

}  // namespace
