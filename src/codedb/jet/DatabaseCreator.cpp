/*
 * Builds a complete new Jet 3 or Jet 4 file in memory and can save it. buildDatabase validates the
 * requested tables, then hands out page numbers in one fixed sequence: header, global map, the
 * four system definitions, the usage-map pages, seven index leaves, the MSysObjects and MSysACEs
 * data pages, and one definition page per user table. It builds the definitions, packs catalog and
 * permission rows with their index keys, and writes the pages in that same sequence before
 * checking the total size. A TableAppender per user table then adds its rows. Page numbers are
 * written into rows, keys and maps before those pages exist, so allocation order and write order
 * must stay in step.
 */
#include "DatabaseCreator.h"

#include <algorithm>
#include <set>

#include "DataPageBuilder.h"
#include "FileHeader.h"
#include "IndexKey.h"
#include "MutableFile.h"
#include "RowCodec.h"
#include "TableAppender.h"
#include "TableDefBuilder.h"
#include "TextCodec.h"
#include "UsageMap.h"

namespace jet {
namespace {

namespace ct = column_type;

// Catalog ids: containers hang below an implicit root.
constexpr int32_t kRootId = 0x0F000000;
// Ids of the Tables, Databases and Relationships containers and of the database object. They
// appear as Id and ParentId in catalog rows and as ObjectId in permission rows.
constexpr int32_t kTablesId = 0x0F000001;
constexpr int32_t kDatabasesId = 0x0F000002;
constexpr int32_t kRelationshipsId = 0x0F000003;
constexpr int32_t kMSysDbId = 0x10000000;
// Catalog Type values; kTypeTable is the kind that Database::tables lists as a table.
constexpr int16_t kTypeTable = 1;
constexpr int16_t kTypeDatabase = 2;
constexpr int16_t kTypeContainer = 3;
// Set on every fixed catalog row. User table rows get 0, which is what lets a reader list them as
// user tables.
constexpr uint32_t kSystemObject = 0x80000000;

// Security ids as the engine writes them in a new file: the database
// owner, the owner of the system objects, and the groups holding rights.
const Bytes kSidOwner = {0x64, 0x8B};
// kSidSystem owns the containers and system tables in the catalog, while kSidOwner owns the
// database object and every user table.
const Bytes kSidSystem = {0x65, 0x89};
const Bytes kSidAdmins = {0x65, 0x8B};
// In the fixed permission rows it appears only on the Tables and Relationships containers, as
// inheritable entries.
const Bytes kSidUsers = {0x65, 0x8E};

// Pages of the fixed part of a new file. A table's catalog id is the page
// of its definition.
constexpr uint32_t kGlobalMapPage = 1;
constexpr uint32_t kMSysObjectsPage = kCatalogPage;
constexpr uint32_t kMSysACEsPage = 3;
constexpr uint32_t kMSysQueriesPage = 4;
constexpr uint32_t kMSysRelationshipsPage = 5;
// Usage-map pages start right after the four system definitions; MapRows decides how many follow.
constexpr uint32_t kFirstMapPage = 6;
// Catalog ids equal the definition pages, so a reader that masks an Id gets the page back.
constexpr int32_t kMSysObjectsId = int32_t(kMSysObjectsPage);
constexpr int32_t kMSysACEsId = int32_t(kMSysACEsPage);
constexpr int32_t kMSysQueriesId = int32_t(kMSysQueriesPage);
constexpr int32_t kMSysRelationshipsId = int32_t(kMSysRelationshipsPage);

// Column numbers of the system tables where rows or indexes name them.
namespace objects_col {
// These are the positions in objects.columns used by rows and index column lists, so both lists
// must change together.
enum : uint16_t { Id, ParentId, Name, Type, DateCreate, DateUpdate, Owner, Flags };
}
namespace aces_col {
enum : uint16_t { ObjectId, Sid, Acm, Inheritable };
}
namespace queries_col {
enum : uint16_t { ObjectId, Attribute, Order };
}
namespace relationships_col {
// The values 0, 4 and 6 are the positions of szRelationship, szObject and szReferencedObject in
// relationships.columns.
enum : uint16_t { Relationship, Object = 4, ReferencedObject = 6 };
}

// Each Memo or Ole column of a spec takes one owned/free map pair, so these counts must match
// those columns.
constexpr size_t kObjectsLongValueColumns = 7;  // Database, Connect, RmtInfoLong, Lv, LvProp, LvModule, LvExtra
constexpr size_t kQueriesLongValueColumns = 1;  // Expression

// Usage-map rows in the order the engine writes them: each system table's
// owned and free maps, an owned/free pair per long-value column, one map per
// index; each user table's rows (owned, free, a pair per memo column) follow
// the fixed system set, table after table.
enum MapRow : size_t {
    // The seven object long-value pairs start at 2, which puts ParentIdName on 16 and Id on 17.
    // The ACE rows take 18–20, the query rows 21–25 and the relationship rows 26–30, giving 31.
    ObjectsOwned,
    ObjectsFree,
    ObjectsLongValues,
    ObjectsParentIdNameIndex = ObjectsLongValues + 2 * kObjectsLongValueColumns,
    ObjectsIdIndex,
    AcesOwned,
    AcesFree,
    AcesObjectIdIndex,
    QueriesOwned,
    QueriesFree,
    QueriesLongValues,
    QueriesObjectIdAttributeIndex = QueriesLongValues + 2 * kQueriesLongValueColumns,
    RelationshipsOwned,
    RelationshipsFree,
    RelationshipsObjectIndex,
    RelationshipsReferencedObjectIndex,
    RelationshipsNameIndex,
    FirstUserMap,
};
static_assert(FirstUserMap == 31, "the engine's own new files have 31 system map rows");

constexpr uint8_t kSys = column_flag::System | column_flag::Updatable;  // 0x12, the fixed bit is added
constexpr uint8_t kSidFlags = column_flag::Sid | column_flag::System | column_flag::Updatable;

// Text and Binary columns get 510 bytes under Jet 4 and 255 under Jet 3; other types keep
// ColumnSpec's default length.
ColumnSpec col(const char* name, uint8_t type, const JetFormat& f, uint8_t flags = kSys) {
    ColumnSpec c;
    c.name = name;
    c.type = type;
    c.flags = flags;
    if (type == ct::Text || type == ct::Binary) c.length = f.version == Version::Jet4 ? 510 : 255;
    return c;
}

// One MSysObjects row; owner holds the SID bytes for the Owner column.
struct CatalogRow {
    int32_t id;
    int32_t parentId;
    std::string name;
    int16_t type;
    Bytes owner;
    uint32_t flags;
};

// One MSysACEs row; an inheritable value of false is stored as a null Yes/No field.
struct AceRow {
    int32_t objectId;
    Bytes sid;
    int32_t acm;
    bool inheritable;
};

// Little-endian field images for packRow. The unsigned casts keep the two's-complement bits of
// negative values.
Bytes le32(int32_t v) {
    Bytes b(4);
    put32(b.data(), uint32_t(v));
    return b;
}
Bytes le16(int16_t v) {
    Bytes b(2);
    put16(b.data(), uint16_t(v));
    return b;
}
Bytes leDate(double d) {
    Bytes b(8);
    putF64(b.data(), d);
    return b;
}

// Used for catalog names and their index keys' rows: Jet 4 names go through encodeJet4, Jet 3
// names through the chosen code page.
Bytes encodeName(const std::string& s, const JetFormat& f, uint16_t codePage) {
    return f.version == Version::Jet4 ? text::encodeJet4(s, false) : text::encodeCodePage(s, codePage);
}

// Map rows live on dedicated pages (owner 0), as many as they need.
class MapRows {
public:
    MapRows(const JetFormat& f, uint32_t firstPage, size_t count) {
        // An empty page's free space is divided by one row plus its 2-byte offset entry, capped at
        // 255 slots. With 4,000 free bytes and 128-byte rows that gives 30, so 31 rows give row 30
        // the pointer (firstPage + 1, slot 0) and pageCount 2.
        const size_t perPage = std::min<size_t>(255, f.emptyDataFree() / (f.usageMapRowSize + 2));
        for (size_t i = 0; i < count; ++i)
            pointers_.push_back({firstPage + uint32_t(i / perPage), uint32_t(i % perPage)});
        pageCount_ = uint32_t((count + perPage - 1) / perPage);
    }
    // at() throws for an index past the rows that were asked for.
    RowPointer operator[](size_t i) const { return pointers_.at(i); }
    uint32_t pageCount() const { return pageCount_; }
    size_t size() const { return pointers_.size(); }

private:
    std::vector<RowPointer> pointers_;
    uint32_t pageCount_;
};

// The bitmap base is the first listed page rounded down to a multiple of 8. Pages {13} give base 8
// and set bit 5 of the first bitmap byte, while an empty list gives base 0 with no bit set.
Bytes inlineMap(const JetFormat& f, const std::vector<uint32_t>& pages) {
    Bytes row(f.usageMapRowSize, 0);
    row[0] = usage_map::InlineType;
    uint32_t first = pages.empty() ? 0 : pages.front() / 8 * 8;
    put32(&row[usage_map::InlineFirstPage], first);
    for (uint32_t pg : pages) row[usage_map::InlineHeader + (pg - first) / 8] |= uint8_t(1u << ((pg - first) % 8));
    return row;
}

// An index leaf page holding the given entries (key + 3-byte page BE + slot).
Bytes leafPage(const JetFormat& f, uint32_t owner, std::vector<Bytes> entries) {
    // Entries are sorted as byte strings. Each entry ends in its row pointer, so equal keys are
    // ordered by page and then slot.
    std::sort(entries.begin(), entries.end());
    Bytes p(f.pageSize, 0);
    p[0] = page_type::IndexLeaf;
    p[kPageMarker] = kPageMarkerValue;
    put32(&p[index_page::Owner], owner);
    size_t pos = f.indexFirstEntry;
    for (const Bytes& e : entries) {
        if (pos + e.size() > f.pageSize) throw JetError("系统索引放不进一页");
        std::copy(e.begin(), e.end(), p.begin() + long(pos));
        pos += e.size();
        // Each entry sets the bit at its end offset from the first entry: entries of 9 and 6 bytes
        // set bits 9 and 15.
        const size_t bit = pos - f.indexFirstEntry;
        p[f.indexBitmapOffset + bit / 8] |= uint8_t(1u << (bit % 8));
    }
    // Free space is whatever follows the last entry.
    put16(&p[index_page::FreeSpace], uint16_t(f.pageSize - pos));
    return p;
}

// Writes the page as three big-endian bytes, then the slot's low byte. Slots here stay below 256
// because a data page holds at most 255 rows.
void appendPointer(Bytes& entry, uint32_t page, uint16_t slot) {
    entry.push_back(uint8_t(page >> 16));
    entry.push_back(uint8_t(page >> 8));
    entry.push_back(uint8_t(page));
    entry.push_back(uint8_t(slot));
}

// Used in the duplicate checks so that names differing only in letter case collide.
std::string asciiLower(std::string s) {
    for (char& ch : s) ch = char(std::tolower(uint8_t(ch)));
    return s;
}

// Rejects a table with no columns or with more than 255, and a table name that index_key cannot
// encode for the version. Also rejects column names that are empty or longer than 64 UTF-16 units,
// duplicates ignoring case, and non-memo lengths outside 1 to 255.
void checkTable(const NewTable& t, const JetFormat& f) {
    if (t.columns.empty()) throw JetError("表至少要有一列");
    if (t.columns.size() > 255) throw JetError("表的列数不能超过 255");
    if (!index_key::textSupported(t.name, f.version))
        throw JetError("表名“" + t.name + "”只能由英文字母和数字组成");
    std::set<std::string> seen;
    for (const NewColumn& c : t.columns) {
        if (c.name.empty() || text::utf16Length(c.name) > 64) throw JetError("列名“" + c.name + "”的长度应为 1 到 64 个字符");
        if (!seen.insert(asciiLower(c.name)).second) throw JetError("列名“" + c.name + "”重复");
        if (!c.memo && (c.maxChars < 1 || c.maxChars > 255)) throw JetError("列“" + c.name + "”的长度应为 1 到 255");
    }
}

// Names share the catalog's name index, which ignores letter case.
void checkTables(const std::vector<NewTableContent>& tables, const JetFormat& f) {
    // Needs at least one table and at most kMaxNewTables. Names starting with msys in any case,
    // such as MSysFoo, are refused, and so are two names that are equal up to case.
    if (tables.empty()) throw JetError("数据库至少要有一个表");
    if (tables.size() > kMaxNewTables)
        throw JetError("新数据库最多 " + std::to_string(kMaxNewTables) + " 个表");
    std::set<std::string> seen;
    for (const NewTableContent& t : tables) {
        checkTable(t.table, f);
        const std::string lower = asciiLower(t.table.name);
        if (lower.starts_with("msys")) throw JetError("表名“" + t.table.name + "”是系统表的名字");
        if (!seen.insert(lower).second) throw JetError("表名“" + t.table.name + "”重复");
    }
}

// Each memo column adds one owned/free map pair.
size_t memoCount(const NewTable& t) {
    return size_t(std::count_if(t.columns.begin(), t.columns.end(), [](const NewColumn& c) { return c.memo; }));
}

}  // namespace

Bytes buildDatabase(const NewTable& table, const std::vector<NewRow>& rows, const CreateOptions& options) {
    // The one-table form wraps the list form.
    return buildDatabase({{table, rows}}, options);
}

Bytes buildDatabase(const std::vector<NewTableContent>& tables, const CreateOptions& options) {
    const JetFormat& f = JetFormat::of(options.version);
    const bool jet4 = options.version == Version::Jet4;
    checkTables(tables, f);
    // A creationDate of 0 means now. The same value stamps the header and both dates of every
    // catalog row.
    const double now = options.creationDate != 0 ? options.creationDate : oleDateNow();
    // Jet 4 always uses code page 1252; Jet 3 takes its code page from the options.
    const uint16_t codePage = jet4 ? 1252 : options.jet3CodePage;

    // Each user table's first map row: owned, free, then its memo pairs.
    std::vector<size_t> userMaps;
    // User maps follow the 31 system rows. With two tables, the first having one memo, userMaps is
    // {31, 35} and mapCount 37.
    size_t mapCount = FirstUserMap;
    for (const NewTableContent& t : tables) {
        userMaps.push_back(mapCount);
        mapCount += 2 + 2 * memoCount(t.table);
    }

    // Page numbers are handed out here before any page exists, and the assembly below must write
    // pages in this same order.
    MapRows maps(f, kFirstMapPage, mapCount);
    uint32_t next = kFirstMapPage + maps.pageCount();
    const uint32_t leafParentIdName = next++, leafId = next++, leafAces = next++, leafQueries = next++;
    const uint32_t leafRelObject = next++, leafRelReferenced = next++, leafRelName = next++;
    const uint32_t objectsData = next++, acesData = next++;
    std::vector<uint32_t> userTdefPages;
    for (size_t i = 0; i < tables.size(); ++i) userTdefPages.push_back(next++);
    // fixedPages counts every page written before the appenders run.
    const uint32_t fixedPages = next;

    // ---- table definitions
    auto lvPair = [&](size_t first) { return LongValueMapSpec{maps[first], maps[first + 1]}; };
    TableSpec objects;
    objects.system = true;
    objects.columns = {col("Id", ct::Long, f),          col("ParentId", ct::Long, f),
                       col("Name", ct::Text, f),        col("Type", ct::Int, f),
                       col("DateCreate", ct::DateTime, f), col("DateUpdate", ct::DateTime, f),
                       col("Owner", ct::Binary, f, kSidFlags), col("Flags", ct::Long, f),
                       col("Database", ct::Memo, f),    col("Connect", ct::Memo, f),
                       col("ForeignName", ct::Text, f), col("RmtInfoShort", ct::Binary, f),
                       col("RmtInfoLong", ct::Ole, f),  col("Lv", ct::Ole, f),
                       col("LvProp", ct::Ole, f),       col("LvModule", ct::Ole, f),
                       col("LvExtra", ct::Ole, f)};
    objects.ownedPages = maps[ObjectsOwned];
    objects.freePages = maps[ObjectsFree];
    for (size_t i = 0; i < kObjectsLongValueColumns; ++i) objects.longValueMaps.push_back(lvPair(ObjectsLongValues + 2 * i));
    objects.textCodePage = codePage;

    TableSpec aces;
    aces.system = true;
    aces.columns = {col("ObjectId", ct::Long, f), col("SID", ct::Binary, f, kSidFlags), col("ACM", ct::Long, f),
                    col("FInheritable", ct::Boolean, f)};
    aces.ownedPages = maps[AcesOwned];
    aces.freePages = maps[AcesFree];
    aces.textCodePage = codePage;

    TableSpec queries;
    queries.system = true;
    queries.columns = {col("ObjectId", ct::Long, f), col("Attribute", ct::Byte, f), col("Order", ct::Binary, f),
                       col("Name1", ct::Text, f),    col("Name2", ct::Text, f),     col("Expression", ct::Memo, f),
                       col("Flag", ct::Int, f),      col("LvExtra", ct::Long, f)};
    queries.ownedPages = maps[QueriesOwned];
    queries.freePages = maps[QueriesFree];
    queries.longValueMaps = {lvPair(QueriesLongValues)};
    // MSysQueries stays empty, so its primary-key index reports 0 entries and gets an empty leaf.
    queries.indexes = {{"ObjectIdAttribute",
                        {queries_col::ObjectId, queries_col::Attribute, queries_col::Order},
                        index_flag::Unique, index_type::PrimaryKey, 0, maps[QueriesObjectIdAttributeIndex],
                        leafQueries}};
    queries.textCodePage = codePage;

    TableSpec relationships;
    relationships.system = true;
    relationships.columns = {col("szRelationship", ct::Text, f), col("grbit", ct::Long, f),
                             col("ccolumn", ct::Long, f),        col("icolumn", ct::Long, f),
                             col("szObject", ct::Text, f),       col("szColumn", ct::Text, f),
                             col("szReferencedObject", ct::Text, f), col("szReferencedColumn", ct::Text, f)};
    relationships.ownedPages = maps[RelationshipsOwned];
    relationships.freePages = maps[RelationshipsFree];
    // The three relationship indexes likewise report 0 entries and get empty leaves.
    relationships.indexes = {{"szObject", {relationships_col::Object}, index_flag::IgnoreNulls, index_type::Plain, 0,
                              maps[RelationshipsObjectIndex], leafRelObject},
                             {"szReferencedObject", {relationships_col::ReferencedObject}, index_flag::IgnoreNulls,
                              index_type::Plain, 0, maps[RelationshipsReferencedObjectIndex], leafRelReferenced},
                             {"szRelationship", {relationships_col::Relationship}, index_flag::IgnoreNulls,
                              index_type::Plain, 0, maps[RelationshipsNameIndex], leafRelName}};
    relationships.textCodePage = codePage;

    std::vector<TableSpec> users;
    for (size_t t = 0; t < tables.size(); ++t) {
        TableSpec user;
        user.textCodePage = codePage;
        for (const NewColumn& c : tables[t].table.columns) {
            ColumnSpec cs;
            cs.name = c.name;
            // Non-memo columns become Text with a byte length. Jet 4 stores two bytes per
            // character, so maxChars 50 gives 100, and Jet 4 columns also get the
            // compressed-Unicode flag.
            cs.type = c.memo ? ct::Memo : ct::Text;
            cs.length = c.memo ? 0 : uint16_t(jet4 ? 2 * c.maxChars : c.maxChars);
            cs.flags = column_flag::Updatable;
            cs.extraFlags = jet4 ? column_flag::CompressedUnicode : 0;
            user.columns.push_back(cs);
        }
        user.ownedPages = maps[userMaps[t]];
        user.freePages = maps[userMaps[t] + 1];
        // Memo pairs follow the table's owned and free rows, in memo-column order.
        for (size_t i = 0; i < memoCount(tables[t].table); ++i) user.longValueMaps.push_back(lvPair(userMaps[t] + 2 + 2 * i));
        users.push_back(std::move(user));
    }

    // ---- catalog and permission rows
    std::vector<CatalogRow> catalog = {
        {kTablesId, kRootId, "Tables", kTypeContainer, kSidSystem, kSystemObject},
        {kDatabasesId, kRootId, "Databases", kTypeContainer, kSidSystem, kSystemObject},
        {kRelationshipsId, kRootId, "Relationships", kTypeContainer, kSidSystem, kSystemObject},
        {kMSysDbId, kDatabasesId, "MSysDb", kTypeDatabase, kSidOwner, kSystemObject},
        {kMSysObjectsId, kTablesId, "MSysObjects", kTypeTable, kSidSystem, kSystemObject},
        {kMSysACEsId, kTablesId, "MSysACEs", kTypeTable, kSidSystem, kSystemObject},
        {kMSysQueriesId, kTablesId, "MSysQueries", kTypeTable, kSidSystem, kSystemObject},
        {kMSysRelationshipsId, kTablesId, "MSysRelationships", kTypeTable, kSidSystem, kSystemObject},
    };
    for (size_t t = 0; t < tables.size(); ++t)
        catalog.push_back({int32_t(userTdefPages[t]), kTablesId, tables[t].table.name, kTypeTable, kSidOwner, 0});
    std::vector<AceRow> aceRows = {
        {kMSysObjectsId, kSidOwner, 393216, false}, {kMSysACEsId, kSidOwner, 393216, false},
        {kMSysQueriesId, kSidOwner, 393216, false}, {kMSysRelationshipsId, kSidOwner, 917504, false},
        {kTablesId, kSidUsers, 983294, true},   {kTablesId, kSidOwner, 393217, false},
        {kRelationshipsId, kSidUsers, 983294, true}, {kRelationshipsId, kSidOwner, 393217, false},
        {kDatabasesId, kSidOwner, 393216, false}, {kMSysDbId, kSidOwner, 393230, false},
        {kMSysDbId, kSidAdmins, 14, false},     {kMSysQueriesId, kSidAdmins, 20, false},
        {kMSysRelationshipsId, kSidAdmins, 20, false}, {kMSysObjectsId, kSidAdmins, 20, false},
        {kTablesId, kSidAdmins, 1048319, true}, {kRelationshipsId, kSidAdmins, 1048575, true},
    };
    // A new table inherits the rights of the Tables container.
    const std::vector<AceRow> containerAces = aceRows;
    for (uint32_t page : userTdefPages)
        for (const AceRow& a : containerAces)
            if (a.objectId == kTablesId && a.inheritable) aceRows.push_back({int32_t(page), a.sid, a.acm, false});

    // Both catalog indexes are unique, so their entry count equals the row count.
    objects.rowCount = uint32_t(catalog.size());
    objects.indexes = {{"ParentIdName", {objects_col::ParentId, objects_col::Name}, index_flag::Unique,
                        index_type::Plain, uint32_t(catalog.size()), maps[ObjectsParentIdNameIndex], leafParentIdName},
                       {"Id", {objects_col::Id}, index_flag::Unique, index_type::PrimaryKey, uint32_t(catalog.size()),
                        maps[ObjectsIdIndex], leafId}};
    // The ObjectId index is not unique, so its count is the number of distinct ids: 8 for the 16
    // fixed rows, plus one per user table.
    std::set<int32_t> aceObjects;
    for (const AceRow& a : aceRows) aceObjects.insert(a.objectId);
    aces.rowCount = uint32_t(aceRows.size());
    aces.indexes = {{"ObjectId", {aces_col::ObjectId}, index_flag::Required, index_type::Plain,
                     uint32_t(aceObjects.size()), maps[AcesObjectIdIndex], leafAces}};

    // Definitions come first because packRow lays each row out from the built definition's
    // columns.
    const BuiltTableDef objectsDef = buildTableDef(f, objects, kMSysObjectsPage);
    const BuiltTableDef acesDef = buildTableDef(f, aces, kMSysACEsPage);
    const BuiltTableDef queriesDef = buildTableDef(f, queries, kMSysQueriesPage);
    const BuiltTableDef relationshipsDef = buildTableDef(f, relationships, kMSysRelationshipsPage);
    std::vector<Bytes> userDefPages;
    for (size_t t = 0; t < tables.size(); ++t) userDefPages.push_back(buildTableDef(f, users[t], userTdefPages[t]).page);

    // ---- data pages of the two filled system tables, and index entries
    DataPageBuilder objectsPage(f, kMSysObjectsPage);
    std::vector<Bytes> parentIdNameKeys, idKeys;
    for (const CatalogRow& r : catalog) {
        std::vector<std::optional<Bytes>> v(objectsDef.def.columns.size());
        v[objects_col::Id] = le32(r.id);
        v[objects_col::ParentId] = le32(r.parentId);
        v[objects_col::Name] = encodeName(r.name, f, codePage);
        v[objects_col::Type] = le16(r.type);
        v[objects_col::DateCreate] = leDate(now);
        v[objects_col::DateUpdate] = leDate(now);
        v[objects_col::Owner] = r.owner;
        v[objects_col::Flags] = le32(int32_t(r.flags));
        const auto slot = objectsPage.add(packRow(objectsDef.def, v, f));
        if (!slot) throw JetError("表太多，系统表放不进一页");
        Bytes k1;
        index_key::appendLong(k1, r.parentId);
        index_key::appendText(k1, r.name, options.version);
        // Keys point at objectsData, the number reserved for this page before it is written.
        appendPointer(k1, objectsData, *slot);
        parentIdNameKeys.push_back(k1);
        Bytes k2;
        index_key::appendLong(k2, r.id);
        appendPointer(k2, objectsData, *slot);
        idKeys.push_back(k2);
    }
    DataPageBuilder acesPage(f, kMSysACEsPage);
    std::vector<Bytes> aceKeys;
    for (const AceRow& a : aceRows) {
        std::vector<std::optional<Bytes>> v(acesDef.def.columns.size());
        v[aces_col::ObjectId] = le32(a.objectId);
        v[aces_col::Sid] = a.sid;
        v[aces_col::Acm] = le32(a.acm);
        // Yes/No: the value is the null-mask bit
        v[aces_col::Inheritable] = a.inheritable ? std::optional<Bytes>(Bytes{1}) : std::nullopt;
        // Every permission row must fit on one page, and each row gets one key pointing at
        // acesData.
        const auto slot = acesPage.add(packRow(acesDef.def, v, f));
        if (!slot) throw JetError("内部错误：权限表放不进一页");
        Bytes k;
        index_key::appendLong(k, a.objectId);
        appendPointer(k, acesData, *slot);
        aceKeys.push_back(k);
    }

    // ---- map rows
    // Every map is empty but those of the filled tables' data pages and of
    // the index leaves; the user tables' maps are filled by the appender.
    const std::pair<MapRow, uint32_t> mapsWithAPage[] = {
        {ObjectsOwned, objectsData},
        {ObjectsFree, objectsData},
        {ObjectsParentIdNameIndex, leafParentIdName},
        {ObjectsIdIndex, leafId},
        {AcesOwned, acesData},
        {AcesFree, acesData},
        {AcesObjectIdIndex, leafAces},
        {QueriesObjectIdAttributeIndex, leafQueries},
        {RelationshipsObjectIndex, leafRelObject},
        {RelationshipsReferencedObjectIndex, leafRelReferenced},
        {RelationshipsNameIndex, leafRelName},
    };
    // Every other map stays an empty inline map.
    std::vector<Bytes> mapContent(maps.size(), inlineMap(f, {}));
    for (const auto& [row, page] : mapsWithAPage) mapContent[row] = inlineMap(f, {page});

    // ---- assemble
    FileHeader header;
    header.version = options.version;
    header.codePage = codePage;
    header.creationDate = now;
    Bytes file = buildFileHeaderPage(header);
    auto put = [&](const Bytes& page) { file.insert(file.end(), page.begin(), page.end()); };

    // Gets two rows: an empty inline map and a zeroed row of map size.
    DataPageBuilder globalPage(f, kGlobalMapPage);  // its owner field names itself
    globalPage.add(inlineMap(f, {}));  // rewritten below once the file size is known
    globalPage.add(Bytes(f.usageMapRowSize, 0));
    put(globalPage.bytes());
    put(objectsDef.page);
    put(acesDef.page);
    put(queriesDef.page);
    put(relationshipsDef.page);
    // The rows for map page m are added in index order, so the builder assigns the same slots, i %
    // perPage, that MapRows already gave out.
    for (uint32_t m = 0; m < maps.pageCount(); ++m) {
        DataPageBuilder mp(f, 0);
        for (size_t i = 0; i < maps.size(); ++i)
            if (maps[i].page == kFirstMapPage + m) mp.add(mapContent[i]);
        put(mp.bytes());
    }
    // The pages after the maps, in the order their numbers were handed out above.
    put(leafPage(f, kMSysObjectsPage, parentIdNameKeys));
    put(leafPage(f, kMSysObjectsPage, idKeys));
    put(leafPage(f, kMSysACEsPage, aceKeys));
    // Empty leaves for MSysQueries and the three relationship indexes, in the order leafQueries,
    // leafRelObject, leafRelReferenced and leafRelName were numbered.
    put(leafPage(f, kMSysQueriesPage, {}));
    put(leafPage(f, kMSysRelationshipsPage, {}));
    put(leafPage(f, kMSysRelationshipsPage, {}));
    put(leafPage(f, kMSysRelationshipsPage, {}));
    put(objectsPage.bytes());
    put(acesPage.bytes());
    for (const Bytes& page : userDefPages) put(page);
    // The size equals fixedPages pages only if every reserved page was written exactly once.
    if (file.size() != size_t(fixedPages) * f.pageSize) throw JetError("内部错误：页面布局不一致");

    // Table after table, so each one's data pages lie together.
    MutableFile editable(std::move(file));
    for (size_t t = 0; t < tables.size(); ++t) {
        // Each appender works on the shared editable file and is finished before the next table
        // starts.
        TableAppender appender(editable, userTdefPages[t]);
        for (const NewRow& r : tables[t].rows) appender.append(r);
        appender.finish();
    }
    return editable.take();
}

// The file is built completely in memory before saving; Refuse passes true to saveAtomically.
void createDatabaseFile(const std::string& path, const std::vector<NewTableContent>& tables,
                        const CreateOptions& options, ExistingFile existing) {
    saveAtomically(path, buildDatabase(tables, options), existing == ExistingFile::Refuse);
}

void createDatabaseFile(const std::string& path, const NewTable& table, const std::vector<NewRow>& rows,
                        const CreateOptions& options) {
    // The one-table form wraps the list form.
    createDatabaseFile(path, {{table, rows}}, options);
}

}  // namespace jet
