/*
 * Checks the byte layout of a section file and of the index written beside a table. Files are
 * produced through CSectionFile or CKviWriter and taken as raw bytes; Directory then follows the
 * header slot to the directory behind the sections and turns it into a map from kind to extent.
 * The tests use those extents to decode single sections with CBitReader. The GUID source outlives
 * a single write, so the test that replaces it also resets it.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <vector>

#include "engine/codecs/kvi/KviWriter.h"
#include "engine/codecs/kvi/SectionFile.h"
#include "engine/core/io/Coding.h"

using namespace kvcodec;

namespace {

namespace fs = std::filesystem;

std::vector<BYTE> ReadAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::vector<BYTE>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Directory of a section file: kind -> {descriptor position, bytes up to the
// next section or the directory}.
std::map<int, std::pair<std::uint64_t, std::uint64_t>> Directory(const std::vector<BYTE>& f) {
    // The slot is the eight bytes at offset 28, directly before offset 36, where section data
    // begins.
    CBitReader h(f.data() + 28, 8);
    const std::uint64_t at = h.ReadVU15();
    CBitReader d(f.data() + at, f.size() - at);
    const std::uint64_t n = d.ReadVU7();
    std::vector<std::pair<int, std::uint64_t>> entries;
    for (std::uint64_t i = 0; i < n; ++i) {
        const GUID id = d.ReadGuid();
        entries.push_back({static_cast<int>(id.Data1), d.ReadVU15()});
    }
    std::map<int, std::pair<std::uint64_t, std::uint64_t>> out;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        // An entry stores a start but no length, so the length is the gap to the next start, and
        // the last section ends where the directory begins. This holds as long as entries are
        // listed in ascending file order.
        const std::uint64_t end = i + 1 < entries.size() ? entries[i + 1].second : at;
        out[entries[i].first] = {entries[i].second, end - entries[i].second};
    }
    return out;
}

struct TempDir {
    fs::path path;
    TempDir() {
        // mkdtemp overwrites the six X characters in place, so the template must be a writable
        // array, not a pointer to a literal.
        char t[] = "/tmp/sectionfileXXXXXX";
        path = mkdtemp(t);
    }
    ~TempDir() { fs::remove_all(path); }
};

bool WritePoints(const std::string& path) {
    CKviWriter w;
    if (!w.AddItem(1)) return false;
    SKviFieldDesc d;
    d.name = u"SHAPE";
    d.type = 8;
    d.resolution = 0.5;
    d.originX = -10;
    if (!w.RegisterItem(0, d)) return false;
    // Owns the shapes until Write has returned, so the pointers given to AddToIndex stay valid
    // throughout.
    std::vector<std::unique_ptr<coordsys::CShapeRecord>> keep;
    for (int b = 0; b < 3; ++b) {
        if (!w.BeginRecord(2)) return false;
        for (int r = 0; r < 2; ++r) {
            if (b == 1) {
                if (!w.AddToIndex(0, r, KviValue{})) return false;  // an empty block
                continue;
            }
            keep.push_back(std::make_unique<coordsys::CShapeRecord>(1, 0, false, 1, 2));
            // Block 0 gets x = -12.3 and -11.3 with y = 0; block 2 gets the same x values with y =
            // 8.4.
            keep.back()->x[0] = -12.3 + r;
            keep.back()->y[0] = 4.2 * b;
            if (!w.AddToIndex(0, r, static_cast<const coordsys::CShapeRecord*>(keep.back().get()))) return false;
        }
        if (!w.EndRecord()) return false;
    }
    return w.Write(path);
}

}  // namespace

TEST(SectionFile, DirectoryPositionInTheHeaderSlot) {
    CSectionFile f(kCodecVersion, kTableMagic);
    auto* blocks = f.SectionAs<CBlockSection>(0x14);
    ASSERT_NE(blocks, nullptr);
    CBlockRecord& b = blocks->NewChild();
    b.rows = 1;
    SMiniBlock m;
    m.data.assign(74505, 0x5A);  // 36 + 74505 + 24 bytes of descriptor = 0x12345
    b.miniBlocks.push_back(std::move(m));
    CMemoryOutputStream out;
    f.Write(out);
    const std::vector<BYTE>& bytes = out.Bytes();
    EXPECT_EQ(decore::LoadUInt32(bytes.data()), 0x4B564F32u);
    EXPECT_EQ(decore::LoadUInt32(bytes.data() + 4), 0x200u);
    // 0x12345 as the units 0xA345, 0x0002; the rest of the slot zero.
    EXPECT_EQ(std::vector<BYTE>(bytes.begin() + 28, bytes.begin() + 36),
              (std::vector<BYTE>{0x45, 0xA3, 0x02, 0x00, 0, 0, 0, 0}));
    EXPECT_EQ(b.miniBlocks[0].position, 36u);
    const auto dir = Directory(bytes);
    ASSERT_EQ(dir.size(), 1u);
    EXPECT_EQ(dir.at(0x14).first, 36u + 74505);

    CSectionFile old(0x0900, kTableMagic);
    CMemoryOutputStream none;
    // The version is refused before the first byte goes out, so the stream stays empty.
    EXPECT_THROW(old.Write(none), WKVO::KvoException);
    EXPECT_TRUE(none.Bytes().empty());
}

TEST(SectionFile, IndexOfOneShapeFieldAndThreeBlocks) {
    TempDir dir;
    const fs::path table = dir.path / "points.kvo";
    ASSERT_TRUE(WritePoints(table.string()));
    const std::vector<BYTE> kvi = ReadAll(dir.path / "points.kvi");
    ASSERT_GT(kvi.size(), 36u);
    EXPECT_EQ(decore::LoadUInt32(kvi.data()), 0x4B564932u);
    EXPECT_EQ(decore::LoadUInt32(kvi.data() + 24), 0x3FFu);
    const auto d = Directory(kvi);
    ASSERT_EQ(d.size(), 5u);
    EXPECT_EQ(d.at(0x34).second, 3u * 16);  // three block ids
    EXPECT_EQ(d.at(0x35).second, 16u);      // one field id
    EXPECT_EQ(d.at(0x36).second, 2u);       // one position
    // 0x31: no-id twice, 3 blocks, 1 field.
    const BYTE* info = kvi.data() + d.at(0x31).first;
    EXPECT_EQ(info[0], 0xFF);
    EXPECT_EQ(info[32], 3);
    EXPECT_EQ(info[33], 1);
    // 0x32: origin, scale, then kinds 2, 0 (the empty block), 2.
    const BYTE* e = kvi.data() + d.at(0x32).first;
    CBitReader r(e + 24, d.at(0x32).second - 24);
    EXPECT_EQ(r.ReadVU7(), 2u);
    // (-12.3 + 10) / 0.5 = -4.6 -> -5; (-11.3 + 10) / 0.5 = -2.6 -> -3.
    EXPECT_EQ(static_cast<std::int32_t>(r.ReadWord()), -5);
    // The y of block 0 is 4.2 * 0, so both rows store 0. Truncating x would have given -4 and -2
    // instead of -5 and -3.
    EXPECT_EQ(r.ReadWord(), 0u);
    EXPECT_EQ(static_cast<std::int32_t>(r.ReadWord()), -3);
    EXPECT_EQ(r.ReadWord(), 0u);
    EXPECT_EQ(r.ReadVU7(), 0u);
    EXPECT_EQ(r.ReadVU7(), 2u);
    CBitReader p(kvi.data() + d.at(0x36).first, 2);
    // Two bytes are one 15-bit unit, enough while the 0x32 section starts below 32768.
    EXPECT_EQ(p.ReadVU15(), d.at(0x32).first);
}

TEST(SectionFile, RepeatedWritesWithASeededGuidSourceAreIdentical) {
    TempDir dir;
    std::vector<std::vector<BYTE>> files;
    for (int run = 0; run < 2; ++run) {
        std::uint32_t next = 0;
        // The counter restarts at 0 in each run, so both runs draw the same identifiers. The
        // lambda refers to next, which dies with the loop body, so the source must be replaced
        // before another identifier is drawn.
        SetGuidSource([&next] { return GUID{++next, 0x1234, 0x5678, {1, 2, 3, 4, 5, 6, 7, 8}}; });
        const fs::path t = dir.path / ("run" + std::to_string(run) + ".kvo");
        ASSERT_TRUE(WritePoints(t.string()));
        files.push_back(ReadAll(t));
        files.push_back(ReadAll(dir.path / ("run" + std::to_string(run) + ".kvi")));
    }
    SetGuidSource(nullptr);
    // The order is table, index, table, index. The runs use different file names, so a name that
    // got into the bytes would show up here.
    EXPECT_EQ(files[0], files[2]);
    EXPECT_EQ(files[1], files[3]);
}
