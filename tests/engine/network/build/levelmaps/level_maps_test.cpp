// The level map files written by their layouts and read back through the
// level readers; the compressed inter-level and junction maps from them.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/network/build/levelmaps/LevelMapCompressor.h"
#include "engine/network/build/levelmaps/LevelMapFiles.h"
#include "engine/network/weights/levels/ExitFiles.h"
#include "engine/network/weights/levels/LinkFiles.h"
#include "platform/mfc/file.h"
#include "tests/engine/network/build/Raises.h"
#include "tests/engine/network/build/RecordingSink.h"
#include "tests/engine/network/build/records/PackedSetFile.h"
#include "tests/support/TempDir.h"

using namespace netbuild;
using buildtest::ErrorOf;
using buildtest::FileBytes;
using buildtest::U32;

namespace {

bool HasName(const std::pair<LONG, std::u16string>& e, const std::u16string& name) {
    return e.first == -16 && e.second.find(name) != std::u16string::npos;
}

// Entry i: edge 3 i + 1, handle i / 3, thirds of the handle, direction i odd;
// entry 7 beyond the cap, entry 8 below the resolution.
std::vector<SInterLevelMapEntry> Entries(std::uint32_t n) {
    std::vector<SInterLevelMapEntry> out;
    for (std::uint32_t i = 0; i < n; ++i) {
        const float from = static_cast<float>(i % 3) * 33.25f;
        out.push_back({3 * i + 1, i / 3, from, from + 33.25f, static_cast<std::uint8_t>(i % 2)});
    }
    if (n > 8) {
        out[7].to = 150.0f;
        out[8].from = 0.0000004f;
    }
    return out;
}

struct LinkLevel final : CLevelBlockSourceI {
    CVirtualRef<CLinkFile> file;
    CCachedBlock* CreateBlock(ELevelBlock kind, std::uint32_t n) override {
        return kind == ELevelBlock::Links ? file->CreateBlock(n) : nullptr;
    }
};

TEST(LevelMapFiles, InterLevelMapBlocksAndIndex) {
    testsupport::TempDir dir("ilm");
    for (std::uint32_t n : {0u, 2000u, 2001u}) {
        const auto entries = Entries(n);
        WriteInterLevelMap(dir.Win("a.ilm"), entries);
        const std::string bytes = FileBytes(dir.File("a.ilm"));
        const std::uint32_t blocks = (n + 1999) / 2000;
        const std::uint32_t head[] = {0x50414D48, n, blocks, 2000, 24, 24 + 8 * blocks};
        for (std::size_t i = 0; i < std::size(head); ++i) EXPECT_EQ(U32(bytes, 4 * i), head[i]) << n << " " << i;
        ASSERT_EQ(bytes.size(), 24 + 8 * blocks + 20 * n);
        for (std::uint32_t b = 0; b < blocks; ++b) {
            EXPECT_EQ(U32(bytes, 24 + 8 * b), entries[2000 * b].edge);
            EXPECT_EQ(U32(bytes, 28 + 8 * b), 24 + 8 * blocks + 40000 * b);
        }
        if (n == 2001) {
            EXPECT_EQ(U32(bytes, 36), 24u + 16 + 40000);
            const std::size_t e = 24 + 16 + 20 * 5;
            EXPECT_EQ(U32(bytes, e), 16u);
            EXPECT_EQ(U32(bytes, e + 4), 1u);
            EXPECT_EQ(std::bit_cast<float>(U32(bytes, e + 8)), 66.5f);
            EXPECT_EQ(std::bit_cast<float>(U32(bytes, e + 12)), 99.75f);
            EXPECT_EQ(bytes.substr(e + 16, 4), std::string("\1\0\0\0", 4));
        }
    }
}

TEST(LevelMapFiles, InterLevelMapReaderFindsByKey) {
    testsupport::TempDir dir("ilr");
    auto entries = Entries(2001);
    for (auto& e : entries) e.edge += 10;  // block 0 starts above 0
    WriteInterLevelMap(dir.Win("a.ilm"), entries);
    CInterLevelMapReader reader;
    reader.Open(dir.Win("a.ilm"));
    ASSERT_EQ(reader.GetBlockCount(), 2u);
    EXPECT_EQ(reader.GetBlock(1).size(), 1u);
    std::uint32_t value = 0, first = 0, second = 0;
    std::uint8_t flags = 0;
    for (std::uint32_t i : {2000u, 7u, 8u, 1999u, 0u}) {
        ASSERT_TRUE(reader.Find(entries[i].edge, &value, &flags, &first, &second)) << i;
        EXPECT_EQ(value, entries[i].handle);
        EXPECT_EQ(flags, entries[i].direction);
        EXPECT_EQ(first, CInterLevelMapReader::ConvertFraction(entries[i].from));
        EXPECT_EQ(second, CInterLevelMapReader::ConvertFraction(entries[i].to));
    }
    EXPECT_FALSE(reader.Find(3, &value, &flags, &first, &second));   // below block 0's first key
    EXPECT_FALSE(reader.Find(entries[1999].edge + 1, &value, &flags, &first, &second));  // block 0's range
    EXPECT_FALSE(reader.Find(0xFFFFFFFF, &value, &flags, &first, &second));
    EXPECT_TRUE(buildtest::Raises([&] { reader.GetBlock(2); }));

    struct Case {
        float f;
        std::uint32_t want;
    } cases[] = {{150.0f, 100000000}, {100.0f, 100000000}, {0.0000004f, 0}, {33.25f, 33250000}, {-1.0f, 0},
                 {std::bit_cast<float>(0x7FC00000u), 0}};
    for (const Case& c : cases) EXPECT_EQ(CInterLevelMapReader::ConvertFraction(c.f), c.want) << c.f;

    dir.Write("bad.ilm", std::string("HMAQ") + std::string(20, '\0'));
    EXPECT_TRUE(buildtest::Raises([&] { reader.Open(dir.Win("bad.ilm")); }));
    dir.Write("short.ilm", FileBytes(dir.File("a.ilm")).substr(0, 24 + 16 + 20 * 2000));
    EXPECT_TRUE(buildtest::Raises([&] { reader.Open(dir.Win("short.ilm")); }));
    EXPECT_TRUE(buildtest::Raises([&] { reader.Open(dir.Win("none.ilm")); }));
}

TEST(LevelMapFiles, SegmentLevelExitAndJunctionFiles) {
    testsupport::TempDir dir("maps");
    // Segment map: sorted by handle, then from; one index word per handle.
    std::vector<SSegmentMapEntry> segments = {{5, 1, 50, 100, 1}, {4, 0, 0, 100, 0}, {6, 1, 0, 50, 0}};
    WriteSegmentMap(dir.Win("a.lsm"), segments);
    std::string bytes = FileBytes(dir.File("a.lsm"));
    ASSERT_EQ(bytes.size(), 12u + 60 + 8);
    EXPECT_EQ(U32(bytes, 0), 0x50414D53u);
    EXPECT_EQ(U32(bytes, 4), 3u);
    EXPECT_EQ(U32(bytes, 8), 2u);
    const std::uint32_t order[] = {4, 6, 5};
    for (std::uint32_t i = 0; i < 3; ++i) EXPECT_EQ(U32(bytes, 12 + 20 * i), order[i]);
    EXPECT_EQ(U32(bytes, 72), 0u);
    EXPECT_EQ(U32(bytes, 76), 1u);
    segments.push_back({9, 3, 0, 100, 1});  // handle 2 owns nothing
    EXPECT_TRUE(HasName(ErrorOf([&] { WriteSegmentMap(dir.Win("b.lsm"), segments); }), u"b.lsm"));
    EXPECT_FALSE(std::filesystem::exists(dir.File("b.lsm")));

    WriteLevelMap(dir.Win("a.lm"), {2, 3, 7});
    EXPECT_EQ(FileBytes(dir.File("a.lm")), std::string("LMAP\3\0\0\0\2\0\0\0\3\0\0\0\7\0\0\0", 20));
    WriteLevelMap(dir.Win("e.lm"), {});
    EXPECT_EQ(FileBytes(dir.File("e.lm")), std::string("LMAP\0\0\0\0", 8));
    {
        // Found by halving from where the header starts, here past 3 bytes.
        const std::vector<std::uint32_t> edges = {2, 3, 7, 8, 40, 41, 0xFFFFFFFF};
        WriteLevelMap(dir.Win("b.lm"), edges);
        dir.Write("c.lm", "abc" + FileBytes(dir.File("b.lm")));
        CFile file(dir.Win("c.lm").c_str(), CFile::modeRead | CFile::typeBinary);
        file.Seek(3, CFile::begin);
        CLevelMapReader reader;
        ASSERT_TRUE(reader.Load(&file));
        ASSERT_EQ(reader.GetCount(), edges.size());
        for (std::size_t k = 0; k < edges.size(); ++k) EXPECT_EQ(reader.Find(edges[k]), static_cast<std::int64_t>(k));
        for (std::uint32_t missing : {0u, 4u, 39u, 42u}) EXPECT_EQ(reader.Find(missing), -1) << missing;
        file.Seek(0, CFile::begin);
        EXPECT_FALSE(reader.Load(&file));
        CFile empty(dir.Win("e.lm").c_str(), CFile::modeRead | CFile::typeBinary);
        ASSERT_TRUE(reader.Load(&empty));
        EXPECT_EQ(reader.Find(0), -1);
    }

    // Exit map: bits read back through the exit bit set reader, also across
    // its 200000-bit blocks.
    const std::vector<std::uint32_t> exits = {0, 9, 199999, 200000, 200008};
    WriteExitMap(dir.Win("a.xts"), 200009, exits);
    EXPECT_EQ(FileBytes(dir.File("a.xts")).size(), 8u + 25002);
    CExitBitFile file;
    file.Open(dir.Win("a.xts").c_str());
    ASSERT_EQ(file.Header().GetBitCount(), 200009u);
    ASSERT_EQ(file.Header().GetBlockCount(), 2u);
    std::vector<std::uint32_t> found;
    for (std::uint32_t b = 0; b < 2; ++b) {
        CVirtualRef<CExitBlockSource> source = file.ReadExitBlock(b);
        std::vector<BYTE> block(source->GetBitCount() / 8);
        source->Read(block.data());
        for (std::uint32_t i = 0; i < source->GetBitCount(); ++i)
            if ((block[i / 8] >> (i % 8)) & 1) found.push_back(b * 200000 + i);
    }
    EXPECT_EQ(found, exits);
    file.Close();
    WriteExitMap(dir.Win("e.xts"), 13, {});
    EXPECT_EQ(FileBytes(dir.File("e.xts")), std::string("EXIT\15\0\0\0\0\0", 10));
    EXPECT_TRUE(HasName(ErrorOf([&] { WriteExitMap(dir.Win("e.xts"), 13, {13}); }), u"e.xts"));
    EXPECT_EQ(FileBytes(dir.File("e.xts")).size(), 10u);  // kept

    // Junction list.
    ASSERT_TRUE(CJunctionListFile::Write(dir.Win("a.ulj"), {7, 0xFFFFFFFE, 3}));
    bytes = FileBytes(dir.File("a.ulj"));
    EXPECT_EQ(bytes.substr(0, 12), std::string("\x96\x12\x29\x89\0\0\0\1\3\0\0\0", 12));
    CJunctionListFile list;
    list.Read(dir.Win("a.ulj"));
    EXPECT_EQ(list.List(), (std::vector<std::uint32_t>{7, 0xFFFFFFFE, 3}));
    EXPECT_FALSE(CJunctionListFile::Write(dir.Win("none/a.ulj"), {1}));
    const std::string bad[] = {bytes.substr(0, 20), "x" + bytes.substr(1), bytes.substr(0, 7) + "\2" + bytes.substr(8),
                               bytes.substr(0, 8)};
    for (const std::string& b : bad) {
        dir.Write("b.ulj", b);
        EXPECT_TRUE(HasName(ErrorOf([&] { list.Read(dir.Win("b.ulj")); }), u"b.ulj")) << b.size();
        EXPECT_FALSE(list.IsOpen());
    }
    std::size_t temps = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir.File(""))) temps += e.path().extension() == ".tmp";
    EXPECT_EQ(temps, 0u);
}

TEST(LevelMapCompressor, InterLevelMapReadBackThroughTheExitMapReader) {
    testsupport::TempDir dir("imc");
    for (std::uint32_t n : {9u, 4001u}) {
        const auto entries = Entries(n);
        WriteInterLevelMap(dir.Win("a.ilm"), entries);
        CInterLevelMapCompressor().Compress(dir.Win("a.ilm"), dir.Win("a.imc"), nullptr);
        const std::string bytes = FileBytes(dir.File("a.imc"));
        const std::uint32_t blocks = (n + 1999) / 2000;
        const std::uint32_t head[] = {0x50414D48, n, blocks, 2000, 1000000};
        for (std::size_t i = 0; i < std::size(head); ++i) EXPECT_EQ(U32(bytes, 4 * i), head[i]) << i;
        // One block: the first key, then a table of two words from byte 32.
        EXPECT_EQ(U32(bytes, 20 + 4 * blocks), 24 + 8 * blocks);
        EXPECT_EQ(U32(bytes, 20 + 8 * blocks), bytes.size());

        CExitMapFile map;
        map.Open(dir.Win("a.imc").c_str());
        ASSERT_EQ(map.GetBlockCount(), blocks);
        for (std::uint32_t b = blocks; b-- > 0;) {
            CVirtualRef<CExitMapBlockSource> source = map.OpenBlock(b);
            std::vector<CExitMapRecord> records(source->GetRecordCount());
            ASSERT_EQ(records.size(), std::min(2000u, n - 2000 * b));
            ASSERT_TRUE(source->Decode(records.data()));
            for (std::size_t i = 0; i < records.size(); ++i) {
                const SInterLevelMapEntry& e = entries[2000 * b + i];
                ASSERT_EQ(records[i].key, e.edge);
                ASSERT_EQ(records[i].mappedBase, e.handle);
                ASSERT_EQ(records[i].a, CInterLevelMapReader::ConvertFraction(e.from));
                ASSERT_EQ(records[i].b, CInterLevelMapReader::ConvertFraction(e.to));
                ASSERT_EQ(records[i].flag, e.direction);
            }
            if (n == 9) {
                EXPECT_EQ(records[7].b, 100000000u);
                EXPECT_EQ(records[8].a, 0u);
            }
        }
    }
    // No blocks: refused, naming the file; the older output stays.
    WriteInterLevelMap(dir.Win("e.ilm"), {});
    buildtest::RecordingSink sink;
    SetBuildLog(&sink);
    EXPECT_TRUE(HasName(ErrorOf([&] { CInterLevelMapCompressor().Compress(dir.Win("e.ilm"), dir.Win("a.imc"), nullptr); }),
                        u"e.ilm"));
    EXPECT_TRUE(HasName(ErrorOf([&] { CInterLevelMapCompressor().Compress(dir.Win("x.ilm"), dir.Win("a.imc"), nullptr); }),
                        u"imc"));
    SetBuildLog(nullptr);
    CExitMapFile map;
    map.Open(dir.Win("a.imc").c_str());
    EXPECT_EQ(map.GetRecordCount(), 4001u);
}

TEST(LevelMapCompressor, JunctionMapBlocksReadBackThroughTheLinkReader) {
    testsupport::TempDir dir("ulc");
    for (std::uint32_t m : {1024u, 0u, 2500u}) {
        std::vector<std::uint32_t> values;
        for (std::uint32_t i = 0; i < m; ++i) values.push_back(i * 2654435761u % 900000u + (i % 5 == 0 ? 0xFFFF0000u : 0));
        ASSERT_TRUE(CJunctionListFile::Write(dir.Win("a.ulj"), values));
        CJunctionMapWriter().Write(dir.Win("a.ulj"), dir.Win("a.ulc"), nullptr);
        const std::string bytes = FileBytes(dir.File("a.ulc"));
        const std::uint32_t k = m / 1024 + 1;
        const std::uint32_t head[] = {0x434D4C55, 0x01000000, 20, 0xFFFFFFFF, 0xFFFFFFFF, m, 1024, k, 32 + 4 * k};
        for (std::size_t i = 0; i < std::size(head); ++i) EXPECT_EQ(U32(bytes, 4 * i), head[i]) << m << " " << i;
        if (m == 1024) {
            EXPECT_EQ(k, 2u);
        }

        LinkLevel level;
        ASSERT_TRUE(OpenLinkFile(level.file, dir.Win("a.ulc").c_str())) << m;
        ASSERT_EQ(level.file->GetBlockCount(), k);
        EXPECT_EQ(level.file->GetBlockValueCount(k - 1), m % 1024);
        CMyUnkPtr<CLevelBlockCache> cache(new CLevelBlockCache);
        cache->Setup(65536, 1);
        CLevelBlockLoader loader;
        loader.Attach(&level, cache, 0);
        CLinkLookup lookup(level.file.Get(), &loader);
        for (std::uint32_t i = m; i-- > 0;) {
            std::uint32_t v = 0;
            ASSERT_TRUE(lookup.Lookup(i, &v)) << m << " " << i;
            ASSERT_EQ(v, values[i]) << m << " " << i;
        }
        std::uint32_t v = 0;
        EXPECT_FALSE(lookup.Lookup(m, &v));
    }
    // A list that does not load: refused, naming a file; the older output stays.
    dir.Write("b.ulj", "junk");
    buildtest::RecordingSink sink;
    SetBuildLog(&sink);
    EXPECT_TRUE(HasName(ErrorOf([&] { CJunctionMapWriter().Write(dir.Win("b.ulj"), dir.Win("a.ulc"), nullptr); }),
                        u"b.ulj"));
    SetBuildLog(nullptr);
    EXPECT_EQ(U32(FileBytes(dir.File("a.ulc")), 20), 2500u);
    std::size_t temps = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir.File(""))) temps += e.path().extension() == ".tmp";
    EXPECT_EQ(temps, 0u);
}

}  // namespace
