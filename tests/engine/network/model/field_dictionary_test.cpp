// Hand-built tables: the field dictionary's dispatch by type, the block
// directory and the record numbering.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/network/model/SourceTables.h"
#include "engine/network/weights/ValueSources.h"
#include "platform/win32/paths.h"
#include "tests/support/TempDir.h"

namespace {

namespace fs = std::filesystem;

using Bytes = std::vector<BYTE>;

// Groups go out lowest first, and words low byte first. 300 with k = 7 becomes AC 02; 40000 with k
// = 15 becomes the words 0x9C40 and 0x0001, so the bytes 40 9C 01 00. The loop tests v after the
// shift, so zero still writes one unit.
void Var(Bytes& b, std::uint64_t v, int k) {
    // k-bit groups with a continuation bit: whole bytes for k = 7, words for 15.
    do {
        const std::uint64_t g = v & ((1ull << k) - 1);
        v >>= k;
        // v has already been shifted here, so the continuation bit is set just when more groups
        // follow.
        const std::uint64_t unit = g | (v ? 1ull << k : 0);
        b.push_back(static_cast<BYTE>(unit));
        if (k == 15) b.push_back(static_cast<BYTE>(unit >> 8));
    } while (v);
}
void Dword(Bytes& b, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<BYTE>(v >> (8 * i)));
}
// Ids are 16 bytes: a little-endian number that tells them apart, then 12 zero bytes. The builders
// use separate ranges, 100 and up for physical columns, 200 for logical fields and 300 for blocks,
// so that a mixed-up reference matches nothing.
void Id(Bytes& b, std::uint32_t first) {
    Dword(b, first);
    b.insert(b.end(), 12, 0);
}
// The three integers are written low byte first and Data4 as it stands, which is the layout a GUID
// has in memory on a little-endian machine.
void Guid(Bytes& b, const GUID& g) {
    Dword(b, g.Data1);
    b.push_back(static_cast<BYTE>(g.Data2));
    b.push_back(static_cast<BYTE>(g.Data2 >> 8));
    b.push_back(static_cast<BYTE>(g.Data3));
    b.push_back(static_cast<BYTE>(g.Data3 >> 8));
    b.insert(b.end(), g.Data4, g.Data4 + 8);
}

constexpr GUID kText{0x311007F4, 0x40B6, 0x418C, {0x8F, 0x8C, 0xAB, 0x0C, 0x96, 0x79, 0x5C, 0x94}};
constexpr GUID kInt{0x83C74306, 0xB871, 0x433E, {0xAF, 0xE0, 0x9F, 0x90, 0x4D, 0x44, 0xC5, 0x55}};
constexpr GUID kShape{0x846CDCA3, 0x4144, 0x4160, {0xA6, 0xD3, 0xE1, 0xC8, 0xD3, 0xC3, 0x43, 0xCF}};
constexpr GUID kWide{0x9710052E, 0x4565, 0x493D, {0xBD, 0xCB, 0x52, 0x73, 0xC1, 0x5C, 0x0C, 0x4C}};
constexpr GUID kUnknown{0x12345678, 0, 0, {}};

struct Field {
    const char* name;
    GUID type;
    GUID compression;
    // These bytes are counted in the parameter length, so a reader has to step over them by that
    // length to reach the next field.
    int extra = 0;  // unread parameter bytes
};

// A version 2 table of the given fields (code page UTF-16LE) with blocks of
// the given record counts.
Bytes Table(const std::vector<Field>& fields, const std::vector<std::uint32_t>& blocks) {
    Bytes b;
    Dword(b, 0x4B564F32u);
    Dword(b, 0x200);
    Id(b, 0xABCD);
    Dword(b, 1023);
    // The header so far is 4 + 4 + 16 + 4 = 28 bytes, so dirAt is 28. Tests that read the
    // directory themselves, and Index below, use that 28 as a literal; a change to the header must
    // be made there too.
    const std::size_t dirAt = b.size();
    // Pads the header to 36 bytes, leaving 8 for the position, which is known only once the
    // sections are written. Eight bytes hold four 15-bit groups, far more than these files need.
    b.insert(b.end(), 36 - b.size(), 0);  // the directory position goes here
    const std::uint64_t physical = b.size();
    Var(b, fields.size(), 7);
    for (std::size_t i = 0; i < fields.size(); ++i) {
        Id(b, 100 + static_cast<std::uint32_t>(i));
        Guid(b, fields[i].compression);
        Var(b, 4, 7);
    }
    const std::uint64_t logical = b.size();
    Var(b, fields.size(), 7);
    for (std::size_t i = 0; i < fields.size(); ++i) {
        const Field& f = fields[i];
        Id(b, 200 + static_cast<std::uint32_t>(i));
        // The length is in bytes, not characters: "NAME" gives 8. The loop below widens each char
        // with a zero high byte, so field names here must be plain ASCII.
        Var(b, 2 * std::strlen(f.name), 7);
        for (const char* p = f.name; *p; ++p) b.insert(b.end(), {static_cast<BYTE>(*p), 0});
        Guid(b, f.type);
        Bytes params;
        Var(params, 2, 7);
        // Links logical field i to physical column i through the id written in the section above.
        // The two numbers must stay in step.
        Id(params, 100 + static_cast<std::uint32_t>(i));
        // The parameters depend on the type: a shape field has two zero numbers and 48 zero bytes,
        // and other types one maximum length. Without extra bytes that makes 67 bytes against 18.
        if (std::memcmp(&f.type, &kShape, 16) == 0) {
            Var(params, 0, 7);
            Var(params, 0, 7);
            params.insert(params.end(), 32 + 16, 0);
        } else {
            Var(params, 8, 7);  // maximum length
        }
        params.insert(params.end(), static_cast<std::size_t>(f.extra), 0xEE);
        // The parameters are built in a buffer of their own because their length comes before them
        // and has a variable size itself.
        Var(b, params.size(), 7);
        b.insert(b.end(), params.begin(), params.end());
    }
    const std::uint64_t blockAt = b.size();
    Var(b, blocks.size(), 7);
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        Id(b, 300 + static_cast<std::uint32_t>(i));
        Var(b, blocks[i], 7);
        for (std::size_t j = 0; j < fields.size(); ++j) {
            // Each cell holds a value that names its place: block 3, field 2 gives 302. This stays
            // unique while a table has at most 100 fields, and CachedCellsMatchTheSection relies
            // on it. Values above 32767 take two words instead of one, so rows differ in length.
            Var(b, i * 100 + j, 15);
            Var(b, 0, 15);
        }
    }
    const std::uint64_t dir = b.size();
    Var(b, 3, 7);
    // The sections are listed as 21, 22, 20, neither in number order nor with 20 first, so a
    // reader has to look them up by id.
    for (auto [n, at] : {std::pair{21u, physical}, std::pair{22u, logical}, std::pair{20u, blockAt}}) {
        Id(b, n);
        Var(b, at, 15);
    }
    Bytes pos;
    Var(pos, dir, 15);
    // Overwrites the start of the padding in place; inserting instead would shift every section
    // position recorded above.
    std::copy(pos.begin(), pos.end(), b.begin() + static_cast<std::ptrdiff_t>(dirAt));
    return b;
}

// Gives each test a scratch directory and one base name. The table goes to .kvo and, in some
// tests, a spatial index to .kvi beside it; opening the table takes the index in as well.
class HandBuiltTable : public ::testing::Test {
protected:
    void SetUp() override {
        m_base = m_scratch.File("handbuilt");
    }
    // Each call replaces the same .kvo file. The stream is a temporary, so it is flushed and
    // closed at the end of the statement, before the path is handed out for reading.
    std::u16string Write(const Bytes& bytes) {
        std::ofstream(m_base + ".kvo", std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                               static_cast<std::streamsize>(bytes.size()));
        return win32::FromHostPath(m_base + ".kvo");
    }
    testsupport::TempDir m_scratch{"handbuilt"};
    // Has no extension, since the table and its index must share this name.
    std::string m_base;
};

TEST_F(HandBuiltTable, FieldsByTypeWidthsAndSkippedParameters) {
    const auto path = Write(Table({{"NAME", kText, GUID{}, 3},
                                   {"SHAPE", kShape, GUID{}},
                                   {"COUNT", kInt, GUID{}},
                                   {"BIG", kInt, kWide}},
                                  {10, 0, 5}));
    CSourceTableFactory factory(ValueSourceMaker());
    CMyUnkPtr<CRoutingTableBase> table;
    CIMErrorInfo error;
    ASSERT_TRUE(factory.OpenAndRun(path.c_str(), table, &error)) << error.Code();
    auto* kvo = static_cast<CRoutingKvoTable*>(table.Object());
    ASSERT_EQ(table->GetFieldCount(), 4);
    const char16_t* names[] = {u"NAME", u"SHAPE", u"COUNT", u"BIG"};
    for (int i = 0; i < 4; ++i) {
        CMyUnkPtr<CFieldEntry> f;
        ASSERT_TRUE(table->GetField(i, f));
        EXPECT_EQ(std::u16string(f->Name().GetString()), names[i]);
        CMyUnkPtr<CBoundFieldView> view;
        // Of the four fields only SHAPE, at index 1, gives a bound view.
        EXPECT_EQ(table->GetBoundField(i, view), i == 1);
    }
    ASSERT_EQ(table->GetDictionary(), &kvo->Dictionary());
    CMyUnkPtr<CTableCursor> cursor;
    EXPECT_TRUE(table->CreateCursor(2, cursor));
    const CFieldDictionary& d = kvo->Dictionary();
    // COUNT and BIG have the same type and the same written maximum length. Only the compression
    // id differs, and it makes the width 8 bytes instead of 4.
    EXPECT_EQ(d.GetValueWidth(2), 4u);
    EXPECT_EQ(d.GetValueWidth(3), 8u);
    EXPECT_TRUE(d.HasCompressionId(3));
    EXPECT_FALSE(d.HasCompressionId(2));
    EXPECT_TRUE(d.IsLinkedField(0));
    EXPECT_TRUE(d.HasFixedRange());
    // The same answer without loading the dictionary.
    CBitStream s(1);
    s.Open(path.c_str(), 1024);
    // Position 28 is where Table puts the directory position, so the two seeks follow that link to
    // the section directory by hand.
    s.Seek(28);
    s.Seek(static_cast<std::uint32_t>(ReadVarUInt(s, 15)));
    CSectionDirectory sections;
    sections.Read(s);
    EXPECT_TRUE(CFieldDictionary::ScanFixedRange(s, sections, 1023, 0x200, ValueSourceMaker()));
    EXPECT_EQ(table->GetRecordCount(), 15u);

    // Record numbering over blocks of 10, 0 and 5 records.
    CBlockRecordIndex& numbers = kvo->Records();
    std::uint32_t block = 0, offset = 0;
    // Block 0 holds records 0 to 9, block 1 none and block 2 records 10 to 14. Record 10 therefore
    // has to pass over the empty block, which starts at the same number, and land at offset 0 of
    // block 2.
    ASSERT_TRUE(numbers.Locate(10, &block, &offset));
    EXPECT_EQ(block, 2u);
    EXPECT_EQ(offset, 0u);
    ASSERT_TRUE(numbers.Locate(9, &block, &offset));
    EXPECT_EQ(block, 0u);
    EXPECT_EQ(offset, 9u);
    // There are 15 records, so 15 is the first number out of range.
    EXPECT_FALSE(numbers.Locate(15, &block, &offset));
    const std::uint32_t blocks[3] = {0, 1, 2};
    std::uint32_t counts[3] = {};
    ASSERT_TRUE(numbers.GetBlockRecordCounts(blocks, counts, 3));
    EXPECT_EQ(counts[1], 0u);
    EXPECT_EQ(counts[2], 5u);
    const std::uint32_t records[3] = {0, 7, 14};
    std::uint32_t global[3] = {}, selected[3] = {};
    ASSERT_TRUE(numbers.ToGlobalNumbers(records, global, 3));
    // The two conversions must undo each other, so the result is compared with the input rather
    // than with fixed global numbers.
    ASSERT_TRUE(numbers.ToSelectedNumbers(global, selected, 3));
    EXPECT_TRUE(std::equal(records, records + 3, selected));
    // A call for zero records reports failure, not an empty success.
    EXPECT_FALSE(numbers.ToGlobalNumbers(records, global, 0));

    // Numberings the table makes are objects of their own that outlive it.
    CMyUnkPtr<CBlockRecordIndex> made, other;
    ASSERT_TRUE(table->CreateNumbering(made));
    ASSERT_TRUE(table->CreateNumbering(other));
    EXPECT_NE(made.Object(), other.Object());
    EXPECT_NE(made.Object(), &numbers);
    // A table that has not been opened has no blocks to number and refuses.
    EXPECT_FALSE(CRoutingKvoTable().CreateNumbering(other));

    // The table's record-number view keeps the table open.
    CMyUnkPtr<CRecordNumberView> view;
    ASSERT_TRUE(table->GetRecordNumbers(view));
    {
        // Moves the test's own table pointer into a scope that ends at once, so the lookups
        // through view below run after that reference has been released.
        CMyUnkPtr<CRoutingTableBase> last = std::move(table);
    }
    std::uint32_t at = 0, record = 0;
    // Record 12 is 12 - 10 = 2 records into block 2; ToRecord goes the other way, 10 + 0 + 2 = 12.
    ASSERT_TRUE(view->Locate(12, &at, &record));
    EXPECT_EQ(at, 2u);
    EXPECT_EQ(record, 2u);
    ASSERT_TRUE(view->ToRecord(2, 2, &record));
    EXPECT_EQ(record, 12u);
    // kvo, d and numbers refer into the table and may go away with this reference, so the checks
    // from here on use made alone.
    view.Reset();
    EXPECT_EQ(made->GetAllTotal(), 15u);
    EXPECT_EQ(made->GetBlockCount(), 3u);
    ASSERT_TRUE(made->Locate(12, &at, &record));
    EXPECT_EQ(at, 2u);
    EXPECT_EQ(record, 2u);
    ASSERT_TRUE(made->ToRecord(0, 9, &record));
    EXPECT_EQ(record, 9u);
    EXPECT_FALSE(made->Locate(15, &at, &record));
}

TEST_F(HandBuiltTable, SparseBlocksAreAllFound) {
    // Ten blocks holding three records in all.
    const auto path = Write(Table({{"A", kInt, GUID{}}}, {0, 0, 1, 0, 0, 0, 1, 0, 0, 1}));
    CSourceTableFactory factory(ValueSourceMaker());
    CMyUnkPtr<CRoutingTableBase> table;
    ASSERT_TRUE(factory.OpenAndRun(path.c_str(), table, nullptr));
    CBlockRecordIndex& numbers = static_cast<CRoutingKvoTable*>(table.Object())->Records();
    // Several blocks share a first record: blocks 3 to 6 all start at record 1, yet only block 6
    // contains it. A search that stops at the first matching start would return an empty block.
    const std::uint32_t want[3] = {2, 6, 9};
    for (std::uint32_t r = 0; r < 3; ++r) {
        // offset starts at 9 so that a Locate that leaves it unwritten fails the check for 0.
        std::uint32_t block = 0, offset = 9;
        ASSERT_TRUE(numbers.Locate(r, &block, &offset)) << r;
        EXPECT_EQ(block, want[r]);
        EXPECT_EQ(offset, 0u);
    }
}

TEST_F(HandBuiltTable, UnknownTypeIsRefused) {
    const auto path = Write(Table({{"A", kInt, GUID{}}, {"B", kUnknown, GUID{}}}, {1}));
    CSourceTableFactory factory(ValueSourceMaker());
    CMyUnkPtr<CRoutingTableBase> table;
    CIMErrorInfo error;
    // Field A is valid, but one field of unknown type is enough to refuse the whole table.
    EXPECT_FALSE(factory.OpenAndRun(path.c_str(), table, &error));
    EXPECT_EQ(error.Code(), -10);  // archive exception, bad index
}

TEST_F(HandBuiltTable, VirtualNameField) {
    const auto path = Write(Table({{"name", kText, GUID{}}}, {1}));
    struct Case {
        const char16_t* name;
        int fields;
    };
    // The file has one field, "name". The table name "NAME" differs from it only in case and adds
    // nothing, while "Roads" brings a second field, which GetNameFieldIndex then reports.
    for (const Case c : {Case{u"NAME", 1}, Case{u"Roads", 2}}) {
        CSourceTableFactory factory(ValueSourceMaker());
        CMyUnkPtr<CTableSource> source;
        ASSERT_TRUE(factory.Open(path.c_str(), source, nullptr));
        // The name has to be set between Open and Build, because the field list is checked on the
        // built table. That is why this test does not use OpenAndRun.
        EXPECT_EQ(source->SetName(c.name), TRUE);
        CMyUnkPtr<CRoutingTableBase> table;
        ASSERT_TRUE(source->Build(table, nullptr));
        EXPECT_EQ(table->GetFieldCount(), c.fields);
        int index = -1;
        EXPECT_EQ(static_cast<CRoutingKvoTable*>(table.Object())->Dictionary().GetNameFieldIndex(&index), c.fields == 2);
    }
}

TEST_F(HandBuiltTable, HeaderChecks) {
    Bytes good = Table({{"A", kInt, GUID{}}}, {1});
    struct Case {
        const char* what;
        std::size_t at;
        BYTE value;
    };
    const Case cases[] = {{"magic", 0, 'X'}, {"version 511", 5, 0x01}};
    for (const Case& c : cases) {
        // Each case starts from a fresh copy, so that just one header value is wrong at a time.
        Bytes bad = good;
        bad[c.at] = c.value;
        // The version 0x200 is stored as 00 02 at offsets 4 and 5. Going down by one to 511
        // changes both bytes, to FF 01, so a single replaced byte is not enough.
        if (c.at == 5) {
            bad[4] = 0xFF;
            bad[5] = 0x01;
        }
        const auto path = Write(bad);
        CSourceTableFactory factory(ValueSourceMaker());
        CMyUnkPtr<CRoutingTableBase> table;
        CIMErrorInfo error;
        EXPECT_FALSE(factory.OpenAndRun(path.c_str(), table, &error)) << c.what;
        EXPECT_EQ(error.Code(), -5) << c.what;
    }
}

// A spatial index over the SHAPE field (logical field 1) of a three-block
// table: block 0 of kind 2 with the box (0, 0, 10, 10), block 1 of kind 1,
// block 2 of kind 0. keys, when given, are the table block numbers of the
// index blocks in index order (section 52).
Bytes Index(const BYTE* identity, const std::vector<std::uint32_t>& keys) {
    Bytes b;
    Dword(b, 0x4B564932u);
    Dword(b, 0x200);
    Id(b, 0x5555);
    Dword(b, 1023);
    b.insert(b.end(), 36 - b.size(), 0);
    const std::uint64_t s49 = b.size();
    b.insert(b.end(), identity, identity + 16);
    b.insert(b.end(), 16, 0xFF);
    Var(b, 3, 7);
    Var(b, 1, 7);
    const std::uint64_t s52 = b.size();
    // These are the block ids Table writes, 300 plus the block number, so they tie each index
    // block to a table block.
    for (std::uint32_t k : keys) Id(b, 300 + k);
    const std::uint64_t s53 = b.size();
    // The id Table gives logical field 1, 200 + 1. The shape field must therefore be second in the
    // table.
    Id(b, 201);
    const std::uint64_t list = b.size();
    b.insert(b.end(), 24, 0);
    // Kinds by table block, written in index order.
    for (std::uint32_t n = 0; n < 3; ++n) {
        // With keys {2, 0, 1} the first index block describes table block 2, so the kinds are
        // written as 0, then 2 with its box, then 1. The queries can thus expect the same table
        // blocks whatever the order.
        const std::uint32_t table = keys.empty() ? n : keys[n];
        if (table == 0) {
            Var(b, 2, 7);
            for (std::uint32_t v : {0u, 0u, 10u, 10u}) Dword(b, v);
        } else {
            Var(b, table == 1 ? 1 : 0, 7);
        }
    }
    const std::uint64_t s54 = b.size();
    // Section 54 holds just the position of the list, which is why list is noted before its 24
    // leading zero bytes.
    Var(b, list, 15);
    const std::uint64_t dir = b.size();
    std::vector<std::pair<std::uint32_t, std::uint64_t>> entries = {{49, s49}, {53, s53}, {54, s54}};
    // Section 52 is listed only when there are keys. Without them s52 equals s53 and nothing was
    // written there.
    if (!keys.empty()) entries.push_back({52, s52});
    Var(b, entries.size(), 7);
    for (auto [n, at] : entries) {
        Id(b, n);
        Var(b, at, 15);
    }
    Bytes pos;
    Var(pos, dir, 15);
    std::copy(pos.begin(), pos.end(), b.begin() + 28);
    return b;
}

TEST_F(HandBuiltTable, SpatialQueriesByBlockKind) {
    const auto path = Write(Table({{"A", kInt, GUID{}}, {"SHAPE", kShape, GUID{}}}, {1, 1, 1}));
    BYTE any[16];
    std::memset(any, 0xFF, 16);
    // The bytes CD AB followed by zeros are the id 0xABCD that Table writes in its header, so this
    // index names exactly that table.
    BYTE own[16] = {0xCD, 0xAB};
    BYTE other[16] = {0x01};
    struct Case {
        const char* what;
        const BYTE* identity;
        std::vector<std::uint32_t> keys;
        bool opens;
        bool identityMap;
    };
    const Case cases[] = {
        {"any table, no block map", any, {}, true, true},
        {"this table, blocks in order", own, {0, 1, 2}, true, true},
        {"blocks in another order", any, {2, 0, 1}, true, false},
        {"another table", other, {}, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Bytes kvi = Index(c.identity, c.keys);
        std::ofstream(m_base + ".kvi", std::ios::binary).write(reinterpret_cast<const char*>(kvi.data()),
                                                               static_cast<std::streamsize>(kvi.size()));
        CSourceTableFactory factory(ValueSourceMaker());
        CMyUnkPtr<CRoutingTableBase> table;
        CIMErrorInfo error;
        ASSERT_EQ(factory.OpenAndRun(path.c_str(), table, &error), c.opens) << error.Code();
        // The identity mismatch fails the opening of the table itself; it is not opened without
        // its index. identityMap is not looked at for such a case.
        if (!c.opens) {
            EXPECT_EQ(error.Code(), -5);
            continue;
        }
        EXPECT_EQ(static_cast<CRoutingKvoTable*>(table.Object())->SpatialIndex().IsIdentityMap(), c.identityMap);
        CMyUnkPtr<CBoundFieldView> view;
        ASSERT_TRUE(table->GetBoundField(1, view));
        CMyUnkPtr<CSpatialFieldIndex> index;
        ASSERT_TRUE(view->GetFieldIndex(index));
        struct Query {
            std::int64_t box[4];
            std::vector<std::uint32_t> blocks;
        };
        // Block 1, of kind 1, is a hit for every query here and block 2, of kind 0, for none.
        // Block 0 depends on its box: the stored upper edge of 10 is read as 11 and touching
        // counts, so a query from 11 still hits and one from 12 does not.
        const Query queries[] = {{{10, 10, 20, 20}, {0, 1}}, {{11, 11, 20, 20}, {0, 1}}, {{12, 12, 20, 20}, {1}}};
        for (const Query& q : queries) {
            CGridBox box;
            std::copy(q.box, q.box + 4, box.v);
            CMyUnkPtr<CBitSetSelection> hits;
            ASSERT_TRUE(index->Query(box, hits, nullptr));
            std::vector<std::uint32_t> got;
            // Bits are numbered by table block, so the expected lists hold for the reordered index
            // too.
            for (std::uint32_t b = 0; b < 3; ++b)
                if (hits->Bits().Test(b)) got.push_back(b);
            EXPECT_EQ(got, q.blocks) << q.box[0];
        }
        CGridBox box;
        int kind = -1;
        ASSERT_TRUE(index->GetBlockBox(0, &box, &kind));
        EXPECT_EQ(kind, 2);
        // The file says 10; the loaded box is one unit larger at its upper edge.
        EXPECT_EQ(box.v[2], 11);
        ASSERT_TRUE(index->GetBlockBox(2, &box, &kind));
        EXPECT_EQ(kind, 0);
        CMyUnkPtr<CBoundFieldView> none;
        EXPECT_FALSE(table->GetBoundField(0, none));
    }
    std::error_code ec;
    // With the error_code overload a failed removal does not throw out of the test.
    fs::remove(m_base + ".kvi", ec);
}

// Both builders write the section directory last, so every cut, even by one byte, damages it. The
// table is cut first, with no index beside it, and then the index beside a complete table.
TEST_F(HandBuiltTable, EveryTruncatedPrefixFails) {
    const Bytes kvo = Table({{"A", kInt, GUID{}}, {"SHAPE", kShape, GUID{}}}, {1, 1, 1});
    BYTE any[16];
    std::memset(any, 0xFF, 16);
    const Bytes kvi = Index(any, {0, 1, 2});
    for (std::size_t keep = 0; keep < kvo.size(); ++keep) {
        const auto path = Write(Bytes(kvo.begin(), kvo.begin() + static_cast<std::ptrdiff_t>(keep)));
        CSourceTableFactory factory(ValueSourceMaker());
        CMyUnkPtr<CRoutingTableBase> table;
        EXPECT_FALSE(factory.OpenAndRun(path.c_str(), table, nullptr)) << "table cut at " << keep;
    }
    const auto path = Write(kvo);
    // Starts at 0: an empty .kvi must fail, although a table with no .kvi at all opens.
    for (std::size_t keep = 0; keep < kvi.size(); ++keep) {
        std::ofstream(m_base + ".kvi", std::ios::binary).write(reinterpret_cast<const char*>(kvi.data()),
                                                               static_cast<std::streamsize>(keep));
        CSourceTableFactory factory(ValueSourceMaker());
        CMyUnkPtr<CRoutingTableBase> table;
        EXPECT_FALSE(factory.OpenAndRun(path.c_str(), table, nullptr)) << "index cut at " << keep;
    }
    std::error_code ec;
    fs::remove(m_base + ".kvi", ec);
}

TEST(BlockFieldCache, ChunkSizesAndBudget) {
    struct Case {
        std::uint32_t rows, columns, r, c, total, cached;
    };
    // A small table is one chunk of its own size. Larger ones are split into 500 rows by 10
    // columns: 2000 x 30 gives 4 * 3 = 12 chunks and 100000 x 40 gives 200 * 4 = 800, of which
    // only some are kept.
    const Case cases[] = {{100, 5, 100, 5, 1, 1}, {2000, 30, 500, 10, 12, 3}, {100000, 40, 500, 10, 800, 26}};
    for (const Case& k : cases) {
        // The stream pointer is empty, since only the sizes worked out by Init are looked at.
        CBlockFieldCache cache{CMyUnkPtr<CBitStream>()};
        cache.Init(k.rows, k.columns);
        EXPECT_EQ(cache.RowsPerChunk(), k.r);
        EXPECT_EQ(cache.ColumnsPerChunk(), k.c);
        EXPECT_EQ(cache.TotalChunks(), k.total);
        EXPECT_EQ(cache.CachedChunks(), k.cached);
    }
}

TEST_F(HandBuiltTable, CachedCellsMatchTheSection) {
    std::vector<Field> fields;
    for (int j = 0; j < 12; ++j) fields.push_back({"F", kInt, GUID{}});
    const auto path = Write(Table(fields, std::vector<std::uint32_t>(1200, 1)));
    CMyUnkPtr<CBitStream> stream;
    CreateCounted<CBitStream>(stream, 1);
    stream->Open(path.c_str(), 1024);
    stream->Seek(28);
    // The load order matters: the directory locates the sections, and the block directory is given
    // the dictionary loaded before it.
    stream->Seek(static_cast<std::uint32_t>(ReadVarUInt(*stream, 15)));
    CSectionDirectory sections;
    sections.Read(*stream);
    CFieldDictionary dictionary;
    dictionary.Load(*stream, sections, 1023, 0x200, nullptr, ValueSourceMaker());
    CTableBlockDirectory blocks;
    blocks.Load(*stream, sections, dictionary, 1, stream);
    // Row chunks of 500 blocks, column chunks of 10 fields: 6 chunks, 3 kept.
    for (std::uint32_t pass = 0; pass < 2; ++pass) {
        for (std::uint32_t i = 0; i < 1200; i += 7) {
            // Visits fields 0, 5 and 10, which crosses from the first column chunk to the second
            // in every row visited.
            for (std::uint32_t j = 0; j < 12; j += 5) {
                std::uint32_t cell = 0;
                ASSERT_TRUE(blocks.GetCell(i, j, &cell)) << i << " " << j;
                // Block 1197, field 10 must give 119710, a two-word cell; up to block 327 the
                // cells are single words.
                EXPECT_EQ(cell, i * 100 + j);
            }
        }
    }
    std::uint32_t cell = 0;
    // Valid blocks are 0 to 1199, so 1200 is the first to be refused.
    EXPECT_FALSE(blocks.GetCell(1200, 0, &cell));
    EXPECT_EQ(blocks.BlockToSelected(10, &cell), true);
    EXPECT_EQ(blocks.BlockToSelected(1200, &cell), false);
}

}  // namespace
