// Exit bit sets and exit maps written from their layouts, read through the
// level block cache.
#include <gtest/gtest.h>

#include <fstream>

#include "engine/core/io/Coding.h"
#include "engine/network/weights/levels/ExitFiles.h"
#include "platform/mfc/exceptions.h"
#include "tests/engine/network/model/coders/IntColumnBits.h"
#include "tests/engine/network/weights/levels/LevelFileWriters.h"
#include "tests/support/TempDir.h"

namespace {

using coderbits::Bits;
using coderbits::CombIntCode;
using coderbits::CombIntHead;
using testsupport::TempDir;

// Appends exactly four bytes, so the offsets that BadFilesFailAndStayClosed patches can be counted
// in whole words.
void Word(std::string& out, std::uint32_t w) {
    BYTE b[4];
    decore::StoreUInt32(b, w);
    out.append(reinterpret_cast<const char*>(b), 4);
}

// An EXIT file of n bits with the given bits set.
std::string ExitFile(std::uint32_t n, const std::vector<std::uint32_t>& set, std::uint32_t tag = CExitFileHeader::kTag) {
    std::string out;
    Word(out, tag);
    Word(out, n);
    // Rounding up keeps a partly used last byte: 20 bits take 3 bytes, 200001 bits take 25001.
    std::string bits((n + 7) / 8, '\0');
    // Bit i sits in byte i / 8, lowest bit first: bit 9 is mask 2 of byte 1. The caller keeps the
    // numbers below n, since nothing here checks the index.
    for (std::uint32_t i : set) bits[i / 8] = static_cast<char>(bits[i / 8] | (1 << (i % 8)));
    return out + bits;
}

// Reads the block sources and the cache through one small level.
class CExitLevel final : public CLevelBlockSourceI {
public:
    // The test opens the file it needs before loading through the cache. A kind other than the two
    // below gets a null block.
    CExitBitFile bits;
    CExitMapFile map;
    CCachedBlock* CreateBlock(ELevelBlock kind, std::uint32_t n) override {
        if (kind == ELevelBlock::Exits) return bits.CreateBlock(n);
        if (kind == ELevelBlock::ExitMap) return map.CreateBlock(n);
        return nullptr;
    }
};

// Runs f; the exception's class name, or "" when none.
template <class F>
std::string Failure(F&& f) {
    // MFC exceptions are thrown as pointers, so they are caught as CException*. Anything not
    // derived from CException passes through and fails the test.
    try {
        f();
    } catch (CException* e) {
        // The class is read before Delete, as the object may be gone afterwards.
        std::string kind = e->IsKindOf(RUNTIME_CLASS(CFileException))      ? "file"
                           : e->IsKindOf(RUNTIME_CLASS(CArchiveException)) ? "archive"
                                                                            : "other";
        e->Delete();
        return kind;
    }
    return "";
}

// A block holds 200000 bits, which is 25000 bytes, and the data follows an 8-byte head. 450000
// bits are 56250 bytes: two full blocks, then 6250 bytes at 8 + 50000 = 50008. One bit over a full
// block, 200001, opens a second block of a single byte.
TEST(ExitBitFile, BlocksOfTwentyFiveThousandBytes) {
    struct Case {
        std::uint32_t bits;
        std::uint32_t blocks;
        std::uint32_t lastSize;
        std::uint64_t lastOffset;
    } cases[] = {{200000, 1, 25000, 8}, {200001, 2, 1, 25008}, {0, 0, 0, 0}, {450000, 3, 6250, 50008}};
    TempDir dir;
    for (const Case& c : cases) {
        dir.Write("roads.xts", ExitFile(c.bits, {}));
        CExitBitFile file;
        file.Open(dir.Win("roads.xts").c_str());
        const CExitFileHeader& h = file.Header();
        EXPECT_EQ(h.GetBitCount(), c.bits);
        ASSERT_EQ(h.GetBlockCount(), c.blocks) << c.bits;
        // With no blocks there is no last block to ask about, and blocks - 1 would wrap around.
        if (c.blocks == 0) continue;
        for (std::uint32_t b = 0; b + 1 < c.blocks; ++b) EXPECT_EQ(h.GetBlockSize(b), 25000u);
        EXPECT_EQ(h.GetBlockSize(c.blocks - 1), c.lastSize) << c.bits;
        EXPECT_EQ(h.GetBlockOffset(c.blocks - 1), c.lastOffset) << c.bits;
    }
    // Split and Compose are inverses: 450000 = 2 * 200000 + 50000.
    std::uint32_t block = 0, bit = 0;
    CExitBitNumbering numbering;
    numbering.Split(450000, &block, &bit);
    EXPECT_EQ(block, 2u);
    EXPECT_EQ(bit, 50000u);
    EXPECT_EQ(numbering.Compose(2, 50000), 450000u);
}

TEST(ExitBitFile, BitsReadThroughTheCacheAndAgainAfterADrop) {
    TempDir dir;
    // 199999 and 200000 lie on either side of the first block boundary, and 450009 is the last bit
    // of the file.
    const std::vector<std::uint32_t> set = {0, 9, 199999, 200000, 450001, 450009};
    dir.Write("roads.xts", ExitFile(450010, set));
    CExitLevel level;
    level.bits.Open(dir.Win("roads.xts").c_str());
    CMyUnkPtr<CLevelBlockCache> cache(new CLevelBlockCache);
    cache->Setup(65536, 1);
    CLevelBlockLoader loader;
    loader.Attach(&level, cache, 0);
    auto read = [&] {
        std::vector<std::uint32_t> found;
        const CExitBitNumbering numbering = level.bits.Header().CreateNumbering();
        // Blocks in reverse order: each reads at its own offset.
        for (std::uint32_t b = 3; b-- > 0;) {
            CVirtualRef<CExitBitBlock> block = loader.LoadAs<CExitBitBlock>(ELevelBlock::Exits, b);
            // A block that fails to load gives an empty list, which cannot equal the set. The type
            // is spelled out so that both returns of the lambda deduce the same one.
            if (!block) return std::vector<std::uint32_t>{};
            // Runs over a full block's bits even for the last block, which holds only 6252 bytes,
            // so IsSet must answer false past the stored data.
            for (std::uint32_t i = 0; i < CExitBitNumbering::kBitsPerBlock; ++i)
                if (block->IsSet(i)) found.insert(found.begin(), numbering.Compose(b, i));
        }
        // Inserting at the front leaves each block's bits in descending order, so they are sorted
        // before the comparison.
        std::sort(found.begin(), found.end());
        return found;
    };
    EXPECT_EQ(read(), set);
    EXPECT_EQ(cache->Table(ELevelBlock::Exits).GetUsedCount(), 3u);
    // With the table empty, the second read has to build its blocks from the file again and find
    // the same bits.
    loader.DropLevelBlocks();
    EXPECT_EQ(cache->Table(ELevelBlock::Exits).GetUsedCount(), 0u);
    EXPECT_EQ(read(), set);
    EXPECT_FALSE(loader.LoadAs<CExitBitBlock>(ELevelBlock::Exits, 3));  // past the last block
}

TEST(ExitBitFile, BadFilesFail) {
    TempDir dir;
    // 8 bytes of head and 3 of bits, 11 in all: cutting to 6 breaks the head, cutting to 10 loses
    // only the last byte of bits.
    const std::string good = ExitFile(20, {3});
    struct Case {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"tag", ExitFile(20, {3}, 0x54495846)},
        {"short head", good.substr(0, 6)},
        {"bits past the end", good.substr(0, 10)},
        // A count the file cannot hold fails at the header.
        {"huge count", ExitFile(8, {}).replace(4, 4, std::string(4, '\xFF'))},
    };
    for (const Case& c : cases) {
        dir.Write("roads.xts", c.bytes);
        CExitBitFile file;
        EXPECT_EQ(Failure([&] { file.Open(dir.Win("roads.xts").c_str()); }), "file") << c.what;
        EXPECT_FALSE(file.IsOpen());
    }
    // A file that does not exist is reported with the same exception class as a damaged one.
    CExitBitFile missing;
    EXPECT_EQ(Failure([&] { missing.Open(dir.Win("none.xts").c_str()); }), "file");
}

// ---- exit map ----------------------------------------------------------------

constexpr std::uint32_t kLeaves = 128;

// One exit map record as the tests state it, in absolute values; MapBlock turns them into
// differences. key is the looked-up number without its low bit, and a and b are positions in units
// of the file's scale.
struct MapRecord {
    std::uint32_t key, base, a, b;
    bool flag;
};

// One block: three difference columns begun in order, then per record its
// four values and the flag bit.
Bits MapBlock(const std::vector<MapRecord>& records) {
    Bits s;
    // All three column heads come before the first value, because the columns share one bit
    // stream.
    for (int c = 0; c < 3; ++c) s.Append(CombIntHead(false, 0, kLeaves));
    // Each block starts again from zero, so it can be decoded without the blocks before it. The
    // sums are 64-bit since differences may be negative: base 400 followed by 2 gives -398.
    std::int64_t key = 0, base = 0, pos = 0;
    for (const MapRecord& r : records) {
        CombIntCode(s, std::int64_t{r.key} - key, kLeaves);
        CombIntCode(s, std::int64_t{r.base} - base, kLeaves);
        // a and b share the third column, so a is coded against the previous record's b, and b
        // against a. The first block of kBlocks gives 250, 500, -750, 1000.
        CombIntCode(s, std::int64_t{r.a} - pos, kLeaves);
        CombIntCode(s, std::int64_t{r.b} - std::int64_t{r.a}, kLeaves);
        s.B(r.flag);
        key = r.key;
        base = r.base;
        pos = r.b;
    }
    return s;
}

// The head fields a test may set to something else; the defaults fit kBlocks, which has two
// records per block.
struct MapParts {
    std::uint32_t tag = CExitMapFile::kTag;
    std::uint32_t scale = 1000;
    std::uint32_t perBlock = 2;
    std::uint32_t firstKeyOfBlock0 = 0;
};

std::string MapFile(const std::vector<std::vector<MapRecord>>& blocks, const MapParts& parts = {}) {
    std::uint32_t count = 0;
    for (const auto& b : blocks) count += static_cast<std::uint32_t>(b.size());
    const auto nb = static_cast<std::uint32_t>(blocks.size());
    std::string out;
    for (std::uint32_t w : {parts.tag, count, nb, parts.perBlock, parts.scale}) Word(out, w);
    // Blocks after the first need at least one record, since their first key is read from it.
    for (std::uint32_t b = 0; b < nb; ++b) Word(out, b == 0 ? parts.firstKeyOfBlock0 : blocks[b][0].key);
    std::string body;
    std::vector<std::uint32_t> at;
    // Five head words, nb first keys and nb + 1 positions: with 3 blocks the first block starts at
    // byte 48. Positions count from the start of the file.
    const std::uint32_t start = 20 + 8 * nb + 4;
    for (const auto& b : blocks) {
        at.push_back(start + static_cast<std::uint32_t>(body.size()));
        std::vector<BYTE> bytes = MapBlock(b).Bytes();
        while (bytes.size() % 4) bytes.push_back(0);
        body.append(bytes.begin(), bytes.end());
    }
    // The extra position marks the end of the last block, so each block's extent is the gap
    // between two neighbours.
    at.push_back(start + static_cast<std::uint32_t>(body.size()));
    for (std::uint32_t p : at) Word(out, p);
    return out + body;
}

// Keys ascend within and across blocks, while bases and positions also fall, so that negative
// differences are coded. The last block is only partly filled.
const std::vector<std::vector<MapRecord>> kBlocks = {
    {{3, 10, 250, 750, true}, {8, 11, 0, 1000, false}},
    {{20, 400, 100, 300, true}, {21, 2, 5, 6, false}},
    {{900, 7, 1, 99999, true}},
};

TEST(ExitMapFile, LookupsInBlocksLoadedInAnyOrder) {
    TempDir dir;
    dir.Write("roads.imc", MapFile(kBlocks, {.firstKeyOfBlock0 = 3}));
    CExitLevel level;
    level.map.Open(dir.Win("roads.imc").c_str());
    ASSERT_EQ(level.map.GetBlockCount(), 3u);
    EXPECT_EQ(level.map.GetRecordCount(), 5u);
    CMyUnkPtr<CLevelBlockCache> cache(new CLevelBlockCache);
    // Two levels with this one as number 1, so block numbers and cache keys differ.
    cache->Setup(65536, 2);
    CLevelBlockLoader loader;
    loader.Attach(&level, cache, 1);
    auto find = [&](std::uint32_t n, std::uint32_t* mapped, double* p, double* q) {
        // The low bit of n is the direction and the rest is the key: 43 is key 21, direction 1.
        const std::uint32_t b = level.map.FindBlock(n >> 1);
        CVirtualRef<CExitMapBlock> block = loader.LoadAs<CExitMapBlock>(ELevelBlock::ExitMap, b);
        return block && block->Lookup(n, mapped, p, q);
    };
    // Keys below block 0's first key and between keys fall into the block
    // that covers them.
    EXPECT_EQ(level.map.FindBlock(0), 0u);
    EXPECT_EQ(level.map.FindBlock(19), 0u);
    EXPECT_EQ(level.map.FindBlock(20), 1u);
    EXPECT_EQ(level.map.FindBlock(0xFFFFFFFF), 2u);
    // A mapped number is twice the base plus the direction, which flag 0 flips. When the result is
    // odd, the positions are taken from 100 and change places. For 42: key 21, base 2, flag 0
    // gives 2 * 2 + 1 = 5, and 5 and 6 over scale 1000 become 100 - 0.006 = 99.994 and 99.995.
    struct Case {
        std::uint32_t n;
        std::uint32_t mapped;
        double p, q;
    } cases[] = {
        {1800, 14, 0.001, 99.999},  // the last block first
        {6, 20, 0.25, 0.75},        // flag 1: direction kept
        {7, 21, 99.25, 99.75},
        {40, 800, 0.1, 0.3},
        {42, 5, 99.994, 99.995},    // flag 0: direction swapped
        {43, 4, 0.005, 0.006},
        {16, 23, 99.0, 100.0},
        {17, 22, 0.0, 1.0},
    };
    for (const Case& c : cases) {
        std::uint32_t mapped = 0;
        double p = 0, q = 0;
        ASSERT_TRUE(find(c.n, &mapped, &p, &q)) << c.n;
        EXPECT_EQ(mapped, c.mapped) << c.n;
        EXPECT_DOUBLE_EQ(p, c.p) << c.n;
        EXPECT_DOUBLE_EQ(q, c.q) << c.n;
    }
    // A key without a record leaves the outputs untouched.
    std::uint32_t mapped = 77;
    double p = -1, q = -2;
    // Keys 0, 5, 22 and 901: before the first record, between two records, after the last of a
    // middle block and after the last of the file.
    for (std::uint32_t n : {0u, 10u, 44u, 1802u}) EXPECT_FALSE(find(n, &mapped, &p, &q)) << n;
    EXPECT_EQ(mapped, 77u);
    EXPECT_EQ(p, -1);
    EXPECT_EQ(q, -2);
    // Asking the file directly for a block past the end throws, unlike the loader, which returns
    // an empty reference.
    EXPECT_EQ(Failure([&] { level.map.OpenBlock(3); }), "archive");
    // Two sources opened before either decodes: each reads its own block.
    CVirtualRef<CExitMapBlockSource> first = level.map.OpenBlock(0), second = level.map.OpenBlock(1);
    CExitMapRecord records[2];
    ASSERT_TRUE(first->Decode(records));
    EXPECT_EQ(records[1].key, 8u);
    EXPECT_EQ(records[1].b, 1000u);
    ASSERT_TRUE(second->Decode(records));
    EXPECT_EQ(records[0].key, 20u);
    EXPECT_EQ(records[0].mappedBase, 400u);
}

// Every damaged map must be refused by Open itself, before a block is requested, and with an
// archive exception where the bit file raises a file exception.
TEST(ExitMapFile, BadFilesFailAndStayClosed) {
    const std::string good = MapFile(kBlocks);
    // Overwrites one word of the good file. replace returns a reference to the local s, but the
    // lambda's deduced return type is a plain string, so a copy goes out.
    auto patched = [&](std::size_t at, std::uint32_t w) {
        std::string s = good;
        std::string word;
        Word(word, w);
        return s.replace(at, 4, word);
    };
    // Head words lie at 0 tag, 4 record count, 8 block count, 12 records per block and 16 scale.
    // Three blocks of 2 hold at most 6 records, so a count of 7 cannot fit. Offset 20 + 12 + 8 is
    // the position of block 2, after the head, three first keys and two positions.
    struct Case {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"tag", MapFile(kBlocks, {.tag = 0x50414D49})},
        {"scale 0", MapFile(kBlocks, {.scale = 0})},
        {"short head", good.substr(0, 16)},
        {"tables past the end", patched(8, 0x10000000)},
        {"records beyond the blocks", patched(4, 7)},
        {"records per block 0", patched(12, 0)},
        {"block past the end", patched(20 + 12 + 4 * 2, static_cast<std::uint32_t>(good.size()) + 4)},
        {"huge records per block", patched(12, 0x40000000)},
    };
    TempDir dir;
    for (const Case& c : cases) {
        dir.Write("roads.imc", c.bytes);
        CExitMapFile map;
        EXPECT_EQ(Failure([&] { map.Open(dir.Win("roads.imc").c_str()); }), "archive") << c.what;
        EXPECT_FALSE(map.IsOpen()) << c.what;
    }
}

// Checks the reader against columns coded by CPackedIntColumn instead of the hand-built bits of
// MapBlock.
TEST(ExitMapFile, ReadsWhatThePackedColumnWriterWrote) {
    // Large keys and positions up to the 100 000 000 cap, blocks of 3.
    std::vector<std::vector<levelfiles::MapRecord>> blocks(4);
    std::uint32_t key = 5;
    for (std::uint32_t i = 0; i < 11; ++i) {
        // The step is at least 1, so keys strictly ascend. They end at 2815000016, still within 32
        // bits; the last three exceed 2^31 and so pass through the signed column as negative
        // numbers.
        key += 1 + i * 193000000u % 390000000u;
        // Eleven records fall into blocks of 3, 3, 3 and 2. a stays at or below 90000000 and b at
        // or above 99999990, so a < b in each record.
        blocks[i / 3].push_back({key, i * 48271u % 100000u, i * 9000000u, 100000000u - i, i % 2 == 0});
    }
    TempDir dir;
    dir.Write("roads.imc", levelfiles::ExitMap(blocks, 3));
    CExitMapFile map;
    map.Open(dir.Win("roads.imc").c_str());
    ASSERT_EQ(map.GetBlockCount(), 4u);
    ASSERT_EQ(map.GetRecordCount(), 11u);
    for (std::uint32_t b = 4; b-- > 0;) {
        CVirtualRef<CExitMapBlockSource> source = map.OpenBlock(b);
        ASSERT_EQ(source->GetRecordCount(), blocks[b].size());
        // Decode gets only a pointer, so the buffer is sized from the source's own record count
        // first.
        std::vector<CExitMapRecord> records(source->GetRecordCount());
        ASSERT_TRUE(source->Decode(records.data())) << b;
        for (std::size_t i = 0; i < records.size(); ++i) {
            const levelfiles::MapRecord& want = blocks[b][i];
            EXPECT_EQ(records[i].key, want.key);
            EXPECT_EQ(records[i].mappedBase, want.base);
            EXPECT_EQ(records[i].a, want.a);
            EXPECT_EQ(records[i].b, want.b);
            EXPECT_EQ(records[i].flag, want.flag ? 1 : 0);
            EXPECT_EQ(map.FindBlock(want.key), b);
        }
    }
    // Record 4 (flag 1): positions 36 000 000 and 99 999 996 of a scale of
    // 1 000 000 read as 36 and 99.999996 percent.
    CVirtualRef<CExitMapBlock> block(map.CreateBlock(1));
    CMyUnkPtr<CLevelBlockCache> cache(new CLevelBlockCache);
    cache->Setup(65536, 1);
    // Without a loader the block is bound and entered by hand, in that order. With a single level
    // the cache key is simply the block number, 1.
    block->Bind(&cache->Table(ELevelBlock::ExitMap), 1);
    block->Enter();
    std::uint32_t mapped = 0;
    double p = 0, q = 0;
    // Doubling the key gives direction 0. This key, 1150000010, still fits in 32 bits when
    // doubled, which the keys from record 8 on would not.
    ASSERT_TRUE(block->Lookup(2 * blocks[1][1].key, &mapped, &p, &q));
    EXPECT_EQ(mapped, 2 * blocks[1][1].base);
    EXPECT_DOUBLE_EQ(p, 36.0);
    EXPECT_DOUBLE_EQ(q, 99.999996);
}

}  // namespace
