/*
 * Writes index files, compares them byte for byte or through searches, and damages them to see how
 * the reader reacts. A value goes through an encoder to a key and through a cracker to a high and
 * a low part; Entries sorts these and numbers the blocks, one for each high part, and WriteIndex
 * drives the writer in its required order. The reader then searches by value and hands out record
 * ids through First and Next. Further tests cover errors in the writer's call order, foreign
 * files, random damage and reuse of a reader after a failure.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "engine/Bixx/encoders/Encoders.h"
#include "engine/Bixx/ixx/IxxFileReader.h"
#include "engine/Bixx/ixx/IxxFileWriter.h"
#include "engine/core/runtime/Exceptions.h"
#include "tests/support/TempDir.h"
#include "tests/support/Text.h"

namespace {

using namespace kvo2x0ixx;
using decore::gis_variant_t;
using testsupport::TempDir;

using Bytes = std::vector<std::uint8_t>;

// Binary mode keeps the bytes as they are on platforms that translate line ends. A file that can't
// be opened yields an empty vector, which then fails the comparison.
Bytes ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}
// The stream is a temporary, so it is flushed and closed at the end of the statement and the file
// is complete when a reader opens it.
void WriteAll(const std::string& path, const Bytes& b) {
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(b.data()),
                                                                 static_cast<std::streamsize>(b.size()));
}
void Put(Bytes& b, std::initializer_list<int> v) {
    for (int x : v) b.push_back(static_cast<std::uint8_t>(x));
}
// The first three members are stored low byte first, the last eight bytes as they stand:
// 0x11223344 becomes 44 33 22 11.
void PutGuid(Bytes& b, const GUID& g) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(g.Data1 >> (8 * i)));
    Put(b, {g.Data2 & 0xFF, g.Data2 >> 8, g.Data3 & 0xFF, g.Data3 >> 8});
    b.insert(b.end(), g.Data4, g.Data4 + 8);
}
// Section ids in the directory are 16 bytes wide: one letter and 15 zeros.
void PutDirId(Bytes& b, int letter) {
    b.push_back(static_cast<std::uint8_t>(letter));
    b.insert(b.end(), 15, 0);
}

// Three different values, so that a GUID written in the wrong place shows up in the byte
// comparison.
const GUID kIndexGuid = {0x11223344, 0x5566, 0x7788, {1, 2, 3, 4, 5, 6, 7, 8}};
const GUID kTableGuid = {0xAABBCCDD, 0x1111, 0x2222, {9, 9, 9, 9, 9, 9, 9, 9}};
const GUID kFieldGuid = {0x01020304, 0x0506, 0x0708, {0xA, 0xB, 0xC, 0xD, 0xE, 0xF, 0x10, 0x11}};

// Owns one reference to each of the pair and releases both at the end of the block; the writer
// calls only borrow them.
struct Encoded {
    IEncoder* encoder;
    ICracker* cracker;
    ~Encoded() {
        encoder->Release();
        cracker->Release();
    }
};

// A UintEncoder over one integer field and a DivCracker.
Encoded NumberCoders(std::uint32_t flags, const char* divisor, int kind = 2) {
    Encoded e{CreateKeyEncoder(UintEncoder::kClassId, 0), CreateKeyCracker(DivCracker::kClassId)};
    FieldDescription f;
    f.id = kFieldGuid;
    f.name = "ROAD_";
    f.kind = kind;
    // EXPECT is needed here, as the fatal ASSERT macros work only in functions that return void.
    EXPECT_TRUE(e.encoder->Setup(flags, decore::str_t(), {f}));
    EXPECT_TRUE(e.cracker->Setup(flags, divisor));
    return e;
}

// Entries sorted by (high, low, value) with their block numbers and the
// key counts of their blocks, as the builder hands them to the writer.
std::vector<IxxEntry> Entries(std::vector<IxxEntry> e) {
    // The writer relies on this order: equal high keys must be neighbours to share a block, and
    // equal low keys to share a record list.
    std::sort(e.begin(), e.end(), [](const IxxEntry& a, const IxxEntry& b) {
        return std::tie(a.high, a.low, a.value) < std::tie(b.high, b.low, b.value);
    });
    std::uint32_t block = 0;
    // Takes one run of equal high keys per pass; i is moved on to the end of the run at the
    // bottom. High keys 1, 1, 1, 2 give block numbers 0, 0, 0, 1.
    for (std::size_t i = 0; i < e.size();) {
        std::size_t j = i;
        // Being a set, this counts distinct low keys, not entries: three entries with low key 5
        // give a keyCount of 1. The count is known only after the whole run is read, hence the
        // second loop that fills it in.
        std::set<std::uint64_t> lows;
        while (j < e.size() && e[j].high == e[i].high) lows.insert(e[j++].low);
        for (std::size_t k = i; k < j; ++k) e[k].block = block, e[k].keyCount = static_cast<std::uint32_t>(lows.size());
        ++block;
        i = j;
    }
    return e;
}

// Expects entries as Entries returns them. Flags and block count are set before the prefix, then
// prefix, header, blocks and pointers follow in that order; the writer raises an exception for a
// section out of turn.
void WriteIndex(const std::u16string& path, std::uint32_t flags, std::uint32_t options, IEncoder* enc,
                ICracker* cr, const std::vector<IxxEntry>& entries) {
    CIxxFileWriter w;
    w.Open(path.c_str());
    w.SetTableGuid(kTableGuid);
    w.SetIndexGuid(kIndexGuid);
    // The encoder's own flag bits are added, so UintEncoder with width 0x04 is stored as 0x06.
    w.SetFlags(flags | enc->GetFlags(), options);
    // Blocks are numbered from 0 without gaps, so the last entry's number plus one is the count.
    w.SetBlockCount(entries.empty() ? 0 : entries.back().block + 1);
    w.WritePrefix();
    w.WriteHeader(enc, cr);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (i == 0) w.BeginBlock(entries[i]);
        // A false result means the entry belongs to the next block and was not stored. It has to
        // be offered again after BeginBlock, or the first record of each later block would be
        // lost.
        if (!w.AddEntry(entries[i])) {
            w.BeginBlock(entries[i]);
            ASSERT_TRUE(w.AddEntry(entries[i]));
        }
    }
    // Inside the loop BeginBlock follows directly on the previous block, but the last one has to
    // be ended by hand before the pointers are written.
    w.EndBlock();
    w.WritePointers();
    w.Close();
}

TEST(IxxFile, GoldenLayout) {
    TempDir dir("ixxgold");
    const std::u16string path = testsupport::Wide(dir.File("g.ixx"));
    Encoded c = NumberCoders(0x04, "1000");
    // Keys 1005 (records 3 and 7, 7 twice) and 2001 (record 9).
    const auto entries = Entries({{0, 0, 1, 5, 3}, {0, 0, 1, 5, 7}, {0, 0, 1, 5, 7}, {0, 0, 2, 1, 9}});
    WriteIndex(path, 0x04, 0, c.encoder, c.cracker, entries);

    Bytes g;
    // The first 38 bytes are magic and version (8), index GUID (16), four zeros, and the directory
    // position in 10 bytes. The positions used below all follow from adding up such sizes.
    Put(g, {'2', 'X', 'D', 'I', 0x00, 0x02, 0, 0});
    PutGuid(g, kIndexGuid);
    Put(g, {0, 0, 0, 0});
    Put(g, {0xD2, 0x00, 0, 0, 0, 0, 0, 0, 0, 0});  // directory at 210
    // Header at 38.
    PutGuid(g, kTableGuid);
    // These 16 bytes of 0xFF stand between the table GUID and the encoder's class id.
    g.insert(g.end(), 16, 0xFF);
    PutGuid(g, UintEncoder::kClassId);
    // The encoder's block is preceded by its length; for UintEncoder it is just the 16 bytes of
    // the field GUID.
    Put(g, {16});
    PutGuid(g, kFieldGuid);
    PutGuid(g, DivCracker::kClassId);
    // A length byte, then the divisor low byte first: 0x03E8 is 1000.
    Put(g, {2, 0xE8, 0x03});
    Put(g, {0x06, 2});  // flags: 32-bit keys and the encoder's numeric bit; 2 blocks
    // Guards the hand-counted offsets: 38 for the prefix plus 86 for the header is where the first
    // block starts.
    ASSERT_EQ(g.size(), 124u);
    // Block 0 at 124: K 1, slot 27; values 3 7; key 5; count 2; directory.
    Put(g, {1, 27, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    // Record 7 was entered twice but is stored once, so the count is 2. The slot value 27 is the
    // block directory's distance from the block start: 11 bytes of block head plus these 16.
    Put(g, {3, 0, 0, 0, 7, 0, 0, 0, 5, 0, 0, 0, 2, 0, 0, 0});
    // Offsets inside a block count from its start: values at 11, keys at 11 + 2*4 = 19, counts at
    // 19 + 4 = 23.
    Put(g, {3, 70, 11, 0, 71, 19, 0, 72, 23, 0});
    // Block 1 at 161: value 9; key 1; count 1.
    Put(g, {1, 23, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    Put(g, {9, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0});
    Put(g, {3, 70, 11, 0, 71, 15, 0, 72, 19, 0});
    // Pointers at 194: high keys 1 2; block positions 124 161.
    Put(g, {1, 0, 0, 0, 2, 0, 0, 0, 124, 0, 0, 0, 161, 0, 0, 0});
    // Directory at 210.
    Put(g, {4});
    // File positions: header 38, blocks 124, high keys 194, and block positions 202, which is 194
    // plus two keys of 4 bytes.
    PutDirId(g, 0x41), Put(g, {38, 0});
    PutDirId(g, 0x42), Put(g, {124, 0});
    PutDirId(g, 0x44), Put(g, {194, 0});
    PutDirId(g, 0x45), Put(g, {202, 0});
    EXPECT_EQ(ReadAll(dir.File("g.ixx")), g);

    CIxxFileReader r;
    ASSERT_TRUE(r.Open(path.c_str()));
    const gis_variant_t v = gis_variant_t::FromInt32(1005);
    // 1005 splits into high 1 and low 5; the result counts distinct records, so it is 2 although
    // three entries went in.
    ASSERT_EQ(r.Search(&v, 1), 2);
    std::uint32_t id = 0;
    ASSERT_TRUE(r.First(&id));
    EXPECT_EQ(id, 3u);
    ASSERT_TRUE(r.Next(&id));
    EXPECT_EQ(id, 7u);
    EXPECT_FALSE(r.Next(&id));
    // Its high key 1 exists and low key 6 does not, so the block is found and the miss happens
    // inside it. After a miss First must not return an id of the earlier search.
    const gis_variant_t missing = gis_variant_t::FromInt32(1006);
    EXPECT_EQ(r.Search(&missing, 1), 0);
    EXPECT_FALSE(r.First(&id));
    const gis_variant_t null{};
    EXPECT_EQ(r.Search(&null, 1), 0);  // no key: no result, no error
    EXPECT_EQ(r.IsIdTypeClear(), 1);
    GUID field{};
    ASSERT_TRUE(r.GetFieldId(&field));
    EXPECT_TRUE(field == kFieldGuid);
    r.Close();

    // Every truncated prefix is refused.
    for (std::size_t cut = 0; cut < g.size(); ++cut) {
        WriteAll(dir.File("cut.ixx"), Bytes(g.begin(), g.begin() + static_cast<std::ptrdiff_t>(cut)));
        CIxxFileReader t;
        EXPECT_THROW(
            {
                t.Open(testsupport::Wide(dir.File("cut.ixx")).c_str());
                t.Search(&v, 1);
                t.Search(&missing, 1);
            },
            decore::Exception)
            << cut;
        t.Close();
    }
}

TEST(IxxFile, BitmapListGolden) {
    TempDir dir("ixxbitmap");
    const std::u16string path = testsupport::Wide(dir.File("b.ixx"));
    // With divisor 65536 any 16-bit key has high part 0, so all entries land in one block.
    Encoded c = NumberCoders(0x00, "65536");
    const auto entries = Entries({{0, 0, 0, 7, 10}, {0, 0, 0, 7, 11}, {0, 0, 0, 7, 13}});
    WriteIndex(path, 0x200 | 0x400, 0, c.encoder, c.cracker, entries);
    const Bytes file = ReadAll(dir.File("b.ixx"));
    // The block: K 1, slot, then the list: kind 2, first 10, one byte 00000101.
    const Bytes list = {2, 10, 0x05};
    // Adds up the prefix and header sizes. Unlike the first layout, the divisor 65536 takes 4
    // bytes instead of 2, and the flags take two bytes because 0x200 and 0x400 do not fit in one.
    // The list begins 11 bytes into the block.
    const std::size_t block = 38 + 16 + 16 + 16 + 1 + 16 + 16 + 1 + 4 + 2 + 1;
    // Must stop the test on failure, since the iterators below would otherwise run past the end of
    // the vector.
    ASSERT_GT(file.size(), block + 14);
    // Bit n of the bitmap stands for the first record plus 1 plus n: bits 0 and 2 after 10 give 11
    // and 13, and the clear bit 1 leaves out 12.
    EXPECT_EQ(Bytes(file.begin() + static_cast<std::ptrdiff_t>(block + 11), file.begin() + static_cast<std::ptrdiff_t>(block + 14)), list);
    CIxxFileReader r;
    r.Open(path.c_str());
    const gis_variant_t v = gis_variant_t::FromInt32(7);
    ASSERT_EQ(r.Search(&v, 1), 3);
    std::uint32_t id = 0;
    std::vector<std::uint32_t> ids;
    for (bool more = r.First(&id); more; more = r.Next(&id)) ids.push_back(id);
    EXPECT_EQ(ids, (std::vector<std::uint32_t>{10, 11, 13}));
    r.Close();
}

TEST(IxxFile, KeysCutToTheWidthAreFoundOnBothSides) {
    TempDir dir("ixxmask");
    const std::u16string path = testsupport::Wide(dir.File("m.ixx"));
    Encoded c = NumberCoders(0x00, "65536");
    // -1 passes the 16-bit check as all one bits; 40000 is above 32767.
    std::vector<IxxEntry> raw;
    for (std::int32_t v : {-1, 40000, 5}) {
        const gis_variant_t value = gis_variant_t::FromInt32(v);
        std::uint64_t key = 0, high = 0, low = 0;
        ASSERT_EQ(c.encoder->Encode(&value, 1, &key, nullptr), kKey);
        c.cracker->Crack(key, &high, &low);
        // The parts are cut to 16 bits as the file stores them, and the record id is the value cut
        // likewise: -1 becomes 65535. Block and keyCount stay 0 until Entries fills them in.
        raw.push_back({0, 0, high & 0xFFFF, low & 0xFFFF, static_cast<std::uint32_t>(v & 0xFFFF)});
    }
    WriteIndex(path, 0x00, 0, c.encoder, c.cracker, Entries(raw));
    CIxxFileReader r;
    r.Open(path.c_str());
    for (std::int32_t v : {-1, 40000, 5}) {
        const gis_variant_t value = gis_variant_t::FromInt32(v);
        EXPECT_EQ(r.Search(&value, 1), 1) << v;
    }
    r.Close();
}

TEST(IxxFile, WriterErrorsLeaveTheTargetAsItWas) {
    TempDir dir("ixxerr");
    const std::u16string path = testsupport::Wide(dir.File("e.ixx"));
    // Known old content lets the test tell an untouched target from one that was emptied or
    // replaced.
    WriteAll(dir.File("e.ixx"), Bytes{'o', 'l', 'd'});
    Encoded c = NumberCoders(0x04, "10");
    {
        CIxxFileWriter w;
        w.Open(path.c_str());
        // The path is read while the writer is still good, because the check after the failure
        // needs it.
        const std::u16string temp = w.TemporaryPath();
        w.SetFlags(0x04, 0);
        w.SetBlockCount(3);
        w.WritePrefix();
        w.WriteHeader(c.encoder, c.cracker);
        w.BeginBlock({0, 1, 0, 1, 1});
        try {
            // Block 2 right after block 0 leaves out block 1, which the writer refuses.
            w.BeginBlock({2, 1, 2, 1, 1});
            FAIL() << "no error";
        } catch (const decore::Exception& e) {
            EXPECT_STREQ(e.Message().c_str(), "IxxWriter error: High Key Block(s) missed");
        }
        const std::string host(temp.begin(), temp.end());
        // The writer is still alive at this point, so the failure itself removes the temporary
        // file, not the destructor.
        EXPECT_FALSE(std::filesystem::exists(host));
    }
    EXPECT_EQ(ReadAll(dir.File("e.ixx")), (Bytes{'o', 'l', 'd'}));
    {
        CIxxFileWriter w;
        w.Open(testsupport::Wide(dir.File("new.ixx")).c_str());
        w.SetFlags(0x04, 0);
        w.SetBlockCount(2);
        w.WritePrefix();
        w.WriteHeader(c.encoder, c.cracker);
        w.BeginBlock({0, 1, 0, 1, 1});
        w.AddEntry({0, 1, 0, 1, 1});
        EXPECT_FALSE(std::filesystem::exists(dir.File("new.ixx")));  // the lock creates nothing
        try {
            // The block has not been ended, so the pointers come too early.
            w.WritePointers();
            FAIL() << "no error";
        } catch (const decore::Exception& e) {
            EXPECT_STREQ(e.Message().c_str(), "IxxWriter error: Section order is out of lane (Pointers)");
        }
        // Closing after a failed step must not bring an unfinished file into place; the check
        // below looks for it.
        w.Close();
    }
    EXPECT_FALSE(std::filesystem::exists(dir.File("new.ixx")));
    {
        CIxxFileWriter w;
        try {
            w.Open(path.c_str());
            w.WritePrefix();
            // A section can be written only once: the second prefix is out of turn.
            w.WritePrefix();
            FAIL() << "no error";
        } catch (const decore::Exception& e) {
            EXPECT_STREQ(e.Message().c_str(), "IxxWriter error: Section order is out of lane (Prefix)");
        }
    }
}

TEST(IxxFile, ReaderRefusesForeignFiles) {
    TempDir dir("ixxbad");
    // Differs from a good file only in the fourth letter, J for I.
    Bytes magic = {'2', 'X', 'D', 'J', 0, 2, 0, 0};
    WriteAll(dir.File("magic.ixx"), magic);
    CIxxFileReader r;
    try {
        r.Open(testsupport::Wide(dir.File("magic.ixx")).c_str());
        FAIL();
    } catch (const decore::Exception& e) {
        EXPECT_STREQ(e.Message().c_str(), "IxxReader: Wrong magic word");
    }
    // A directory without "A".
    Bytes noHeader = {'2', 'X', 'D', 'I', 0, 2, 0, 0};
    // GUID and the four zeros, which brings the file to 28 bytes. The 10-byte directory position
    // ends at 38, so the directory follows at once, with a single entry for the blocks.
    noHeader.insert(noHeader.end(), 20, 0);
    Put(noHeader, {38, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    Put(noHeader, {1});
    PutDirId(noHeader, 0x42), Put(noHeader, {38, 0});
    WriteAll(dir.File("nohead.ixx"), noHeader);
    CIxxFileReader r2;
    try {
        r2.Open(testsupport::Wide(dir.File("nohead.ixx")).c_str());
        FAIL();
    } catch (const decore::Exception& e) {
        EXPECT_STREQ(e.Message().c_str(), "Ixxreader: Header section not found");
    }
}

// Every combination of the list flags and every key width over real
// columns: each distinct value finds exactly the records that hold it.
struct Column {
    std::string name;
    std::vector<gis_variant_t> values;
    GUID encoder;
    int kind;
};

std::vector<Column> RealColumns() {
    std::vector<Column> cols(3);
    cols[0] = {"ROAD_", {}, UintEncoder::kClassId, 5};
    cols[1] = {"CLASS", {}, UintEncoder::kClassId, 2};
    cols[2] = {"GEONAME", {}, CharCodeEncoder::kClassId, 7};
    std::ifstream roads(std::string(QUILLON_TEST_DATA_DIR) + "/index/roads_road_class.txt");
    std::string line;
    while (std::getline(roads, line)) {
        const std::size_t tab = line.find('\t');
        const std::string road = line.substr(0, tab);
        // An empty road number becomes a null value, which gives no key, so these records must not
        // turn up in any search. The other numbers stay text and UintEncoder converts them.
        cols[0].values.push_back(road.empty() ? gis_variant_t() : gis_variant_t::FromString(road.c_str()));
        cols[1].values.push_back(gis_variant_t::FromInt32(std::stoi(line.substr(tab + 1))));
    }
    std::ifstream places(std::string(QUILLON_TEST_DATA_DIR) + "/index/popplaces_geoname.txt");
    while (std::getline(places, line)) cols[2].values.push_back(gis_variant_t::FromString(line.c_str()));
    // The counts catch a missing or shortened data file, with which the tests built on these
    // columns would pass while checking little or nothing.
    EXPECT_EQ(cols[0].values.size(), 3982u);
    EXPECT_EQ(cols[2].values.size(), 192u);
    return cols;
}

TEST(IxxFile, EveryFlagCombinationRoundTripsOnRealColumns) {
    TempDir dir("ixxreal");
    const auto columns = RealColumns();
    int files = 0;
    for (const Column& col : columns) {
        for (std::uint32_t width : {0x00u, 0x04u, 0x08u}) {
            // Each of the four bits of combo switches one flag, so with three columns and three
            // widths the loops write 3 * 3 * 16 = 144 files.
            for (std::uint32_t combo = 0; combo < 16; ++combo) {
                const std::uint32_t flags = width | ((combo & 1) ? 0x20 : 0) | ((combo & 2) ? 0x100 : 0) |
                                            ((combo & 4) ? 0x200 : 0) | ((combo & 8) ? 0x400 : 0);
                IEncoder* enc = CreateKeyEncoder(col.encoder, 0);
                ICracker* cr = CreateKeyCracker(DivCracker::kClassId);
                FieldDescription f;
                f.id = kFieldGuid;
                f.name = col.name.c_str();
                f.kind = col.kind;
                // One character takes one byte of the key, so this fills each width completely.
                // UintEncoder gets the same parameter document and must still accept it.
                const int chars = width == 0x00 ? 2 : width == 0x04 ? 4 : 8;
                const std::string params = "<params>" + std::to_string(chars) + "</params>";
                ASSERT_TRUE(enc->Setup(flags, params.c_str(), {f}));
                ASSERT_TRUE(cr->Setup(flags, width == 0x00 ? "256" : "40000"));
                // The model: stored (high, low) -> record identifiers; the first
                // record of each key searches for it.
                const std::uint64_t mask = StoredKeyMask(flags);
                // An independent picture of what the index should hold. The ordered set drops
                // duplicates and sorts the ids, which is also the order First and Next must
                // deliver.
                std::map<std::pair<std::uint64_t, std::uint64_t>, std::set<std::uint32_t>> model;
                std::map<std::pair<std::uint64_t, std::uint64_t>, std::size_t> probe;
                std::vector<IxxEntry> raw;
                for (std::size_t i = 0; i < col.values.size(); ++i) {
                    std::uint64_t key = 0, high = 0, low = 0;
                    if (enc->Encode(&col.values[i], 1, &key, nullptr) != kKey) continue;
                    cr->Crack(key, &high, &low);
                    // Distinct keys may fall together once they are cut to the stored width, so
                    // the model groups by the cut parts just as the file does.
                    const auto stored = std::make_pair(high & mask, low & mask);
                    // Ids run 1, 4, 7 and so on, which leaves gaps between neighbouring records,
                    // so list forms that store runs or bitmaps meet missing ids too.
                    raw.push_back({0, 0, stored.first, stored.second, static_cast<std::uint32_t>(i * 3 + 1)});
                    model[stored].insert(static_cast<std::uint32_t>(i * 3 + 1));
                    // emplace leaves an existing entry alone, which is what keeps the first record
                    // as the probe.
                    probe.emplace(stored, i);
                }
                const std::u16string path = testsupport::Wide(dir.File("r" + std::to_string(files++) + ".ixx"));
                WriteIndex(path, flags, combo & 1, enc, cr, Entries(raw));
                CIxxFileReader r;
                ASSERT_TRUE(r.Open(path.c_str()));
                // 0x72D covers the width bits, the four switched flags and bit 0x01, which must be
                // clear. It leaves out 0x02, which an encoder may add by itself.
                EXPECT_EQ(r.GetFlags() & 0x72D, flags);
                for (const auto& [stored, i] : probe) {
                    const int n = r.Search(&col.values[i], 1);
                    std::vector<std::uint32_t> ids;
                    std::uint32_t id = 0;
                    for (bool more = r.First(&id); more; more = r.Next(&id)) ids.push_back(id);
                    const auto& want = model[stored];
                    ASSERT_EQ(ids, std::vector<std::uint32_t>(want.begin(), want.end()))
                        << col.name << " flags " << std::hex << flags << " record " << std::dec << i;
                    ASSERT_EQ(n, static_cast<int>(want.size()));
                }
                EXPECT_EQ(r.SearchKey(~0ull - 7, 3), 0);  // a key in no block
                r.Close();
                enc->Release();
                cr->Release();
            }
        }
    }
}

}  // namespace

namespace {

// Seeded mutations of a real index: every damaged copy is refused with an
// engine exception or searched within the file, never read outside it.
TEST(IxxFile, MutatedFilesFailCleanly) {
    TempDir dir("ixxmut");
    const auto columns = RealColumns();
    const Column& col = columns[1];  // CLASS
    // A fixed seed gives the same damage on each run, so a failing round can be repeated.
    std::mt19937 rng(26);
    for (std::uint32_t flags : {0x04u, 0x04u | 0x100 | 0x200 | 0x400, 0x08u | 0x20 | 0x100, 0x00u | 0x400}) {
        IEncoder* enc = CreateKeyEncoder(UintEncoder::kClassId, 0);
        ICracker* cr = CreateKeyCracker(DivCracker::kClassId);
        FieldDescription f;
        f.kind = 2;
        ASSERT_TRUE(enc->Setup(flags, decore::str_t(), {f}));
        // A small divisor spreads even small class numbers over several blocks: 1 goes to high 0,
        // 2 and 3 to high 1, 4 to high 2.
        ASSERT_TRUE(cr->Setup(flags, "2"));
        std::vector<IxxEntry> raw;
        for (std::size_t i = 0; i < col.values.size(); ++i) {
            std::uint64_t key = 0, high = 0, low = 0;
            enc->Encode(&col.values[i], 1, &key, nullptr);
            cr->Crack(key, &high, &low);
            raw.push_back({0, 0, high, low, static_cast<std::uint32_t>(i)});
        }
        WriteIndex(testsupport::Wide(dir.File("m.ixx")), flags, 0, enc, cr, Entries(raw));
        const Bytes good = ReadAll(dir.File("m.ixx"));
        for (int round = 0; round < 300; ++round) {
            Bytes bad = good;
            const int edits = 1 + static_cast<int>(rng() % 4);
            // An edit may hit the same byte twice or write the value already there, so a copy can
            // come out undamaged. That is why the loop does not demand an exception.
            for (int e = 0; e < edits; ++e) bad[rng() % bad.size()] = static_cast<std::uint8_t>(rng());
            WriteAll(dir.File("bad.ixx"), bad);
            CIxxFileReader r;
            try {
                r.Open(testsupport::Wide(dir.File("bad.ixx")).c_str());
                for (int c = 1; c <= 4; ++c) {
                    const gis_variant_t v = gis_variant_t::FromInt32(c);
                    // Results are ignored, since changed bytes may still form a readable index.
                    // Only the engine's own exception is caught; any other type escapes and fails
                    // the test.
                    r.Search(&v, 1);
                }
            } catch (const decore::Exception&) {
            }
            r.Close();
        }
        enc->Release();
        cr->Release();
    }
}

}  // namespace

namespace {

// The index of GoldenLayout (keys 1005 and 2001) with its positions section
// cut to one entry of two: the directory's "E" (its last field) moved on by 4.
Bytes DamagedPositionsIndex(TempDir& dir) {
    Encoded c = NumberCoders(0x04, "1000");
    // Leaving out the doubled record 7 changes nothing in the layout, because duplicates are
    // stored once.
    const auto entries = Entries({{0, 0, 1, 5, 3}, {0, 0, 1, 5, 7}, {0, 0, 2, 1, 9}});
    WriteIndex(testsupport::Wide(dir.File("good.ixx")), 0x04, 0, c.encoder, c.cracker, entries);
    Bytes b = ReadAll(dir.File("good.ixx"));
    // The file ends with the two-byte position of that section, low byte first. 202 becomes 206,
    // and with the directory at 210 only 4 bytes, one position, remain.
    b[b.size() - 2] = static_cast<std::uint8_t>(b[b.size() - 2] + 4);
    return b;
}

TEST(IxxFile, DamagedPositionsThenSecondSearch) {
    TempDir dir("ixxpos");
    WriteAll(dir.File("bad.ixx"), DamagedPositionsIndex(dir));
    CIxxFileReader r;
    // Opening succeeds, because the damage is noticed only when a search needs the positions.
    ASSERT_TRUE(r.Open(testsupport::Wide(dir.File("bad.ixx")).c_str()));
    // 3001 has high key 3, for which there is no block; on a sound file this would be a plain
    // miss, but here it must fail too.
    const gis_variant_t found = gis_variant_t::FromInt32(1005), missing = gis_variant_t::FromInt32(3001);
    // The reader stays damaged: every later search fails the same way, the
    // search of a high key the damaged section holds as well.
    for (const gis_variant_t* v : {&found, &found, &missing, &found}) {
        try {
            r.Search(v, 1);
            // ADD_FAILURE lets the remaining searches run, where FAIL would leave the test.
            ADD_FAILURE() << "a damaged index searched";
        } catch (const decore::Exception& e) {
            EXPECT_STREQ(e.Message().c_str(), "IxxReader: Damaged index file");
        }
    }
    std::uint32_t id = 0;
    // A failed search leaves no result set behind.
    EXPECT_FALSE(r.First(&id));
    r.Close();
    // Opened on the sound file, the same reader searches.
    ASSERT_TRUE(r.Open(testsupport::Wide(dir.File("good.ixx")).c_str()));
    EXPECT_EQ(r.Search(&found, 1), 2);
    r.Close();
}

}  // namespace
