// Link files written from their layout, read block by block through the
// level block cache.
#include <gtest/gtest.h>

#include "engine/core/io/Coding.h"
#include "engine/network/weights/levels/LinkFiles.h"
#include "tests/engine/network/model/coders/IntColumnBits.h"
#include "tests/engine/network/weights/levels/LevelFileWriters.h"
#include "tests/support/TempDir.h"

namespace {

using coderbits::Bits;
using coderbits::CombIntCode;
using coderbits::CombIntHead;
using testsupport::TempDir;

// The head and each coded value must be given the same leaf count, or the block's bits would not
// match its head.
constexpr std::uint32_t kLeaves = 128;

void Word(std::string& out, std::uint32_t w) {
    BYTE b[4];
    decore::StoreUInt32(b, w);
    out.append(reinterpret_cast<const char*>(b), 4);
}

// A test case overrides single members by name and leaves the rest as a well-formed file would
// have them.
struct LinkParts {
    std::uint32_t perBlock = 4;
    std::uint32_t blocks = 0;  // 0: N / B + 1, an empty last block when B divides N
    std::uint32_t version = CLinkFile::kVersion;
};

// Header, directory at 20, block table, blocks of difference-coded values.
std::string LinkFile(const std::vector<std::uint32_t>& values, const LinkParts& parts = {}) {
    const auto n = static_cast<std::uint32_t>(values.size());
    // With 4 values per block, 10 values give 3 blocks, 8 give 3 with the last one empty, and 0
    // give one empty block.
    const std::uint32_t blocks = parts.blocks ? parts.blocks : n / parts.perBlock + 1;
    std::string out;
    // Eight words make a head of 32 bytes. The third word points to the directory at byte 20,
    // which holds the value count, values per block and block count; the block table follows at
    // 32. BadFilesDoNotOpen patches words by these offsets.
    for (std::uint32_t w : {CLinkFile::kTag, parts.version, 20u, 0xFFFFFFFFu, 0xFFFFFFFFu, n, parts.perBlock, blocks})
        Word(out, w);
    std::string body;
    std::vector<std::uint32_t> at;
    // Positions in the table count from the start of the file, so the blocks are gathered in body
    // first. With 3 blocks the first one starts at 32 + 12 = 44.
    const std::uint32_t start = 32 + 4 * blocks;
    for (std::uint32_t k = 0; k < blocks; ++k) {
        at.push_back(start + static_cast<std::uint32_t>(body.size()));
        Bits s = CombIntHead(false, 0, kLeaves);
        // Differences start again from 0 in each block, so that a block can be decoded without the
        // one before it.
        std::int64_t previous = 0;
        for (std::uint32_t i = k * parts.perBlock; i < std::min(n, (k + 1) * parts.perBlock); ++i) {
            // The subtraction wraps at 32 bits. In Values, 0xFFFFF000 is followed by 919: the
            // first is coded as -4096 and the second as 919 + 4096 = 5015.
            CombIntCode(s, static_cast<std::int32_t>(values[i] - static_cast<std::uint32_t>(previous)), kLeaves);
            previous = values[i];
        }
        // Zero bytes fill the block up to a multiple of 4. As the first block starts on such a
        // multiple too, each block begins on a word boundary.
        std::vector<BYTE> bytes = s.Bytes();
        while (bytes.size() % 4) bytes.push_back(0);
        body.append(bytes.begin(), bytes.end());
    }
    for (std::uint32_t p : at) Word(out, p);
    return out + body;
}

// Stands in for a level that has only link blocks. It counts each request that reaches it, so a
// test can tell cache hits from loads. The file must be open before the loader asks for a link
// block.
class CLinkLevel final : public CLevelBlockSourceI {
public:
    CVirtualRef<CLinkFile> file;
    int loads = 0;
    CCachedBlock* CreateBlock(ELevelBlock kind, std::uint32_t n) override {
        ++loads;
        return kind == ELevelBlock::Links ? file->CreateBlock(n) : nullptr;
    }
};

// Each third value has its high bits set, so the sequence jumps between both ends of the 32-bit
// range and its differences take both signs.
std::vector<std::uint32_t> Values(std::uint32_t n) {
    std::vector<std::uint32_t> v;
    for (std::uint32_t i = 0; i < n; ++i) v.push_back(i * 7919 % 1000 + (i % 3 == 0 ? 0xFFFFF000u : 0u));
    return v;
}

// The same 8 values appear once with a full last block and once with an empty block after it; both
// must give the same lookups.
TEST(LinkFile, BlocksAndLookups) {
    struct Case {
        std::uint32_t n;
        LinkParts parts;
        std::vector<std::uint32_t> counts;
    } cases[] = {
        {10, {}, {4, 4, 2}},
        {8, {.blocks = 2}, {4, 4}},  // the last block full
        {8, {}, {4, 4, 0}},          // the writer's empty last block
        {0, {}, {0}},
    };
    TempDir dir;
    for (const Case& c : cases) {
        const std::vector<std::uint32_t> values = Values(c.n);
        dir.Write("roads.ulc", LinkFile(values, c.parts));
        CLinkLevel level;
        ASSERT_TRUE(OpenLinkFile(level.file, dir.Win("roads.ulc").c_str())) << c.n;
        ASSERT_EQ(level.file->GetBlockCount(), c.counts.size()) << c.n;
        for (std::uint32_t k = 0; k < c.counts.size(); ++k) EXPECT_EQ(level.file->GetBlockValueCount(k), c.counts[k]);
        CMyUnkPtr<CLevelBlockCache> cache(new CLevelBlockCache);
        cache->Setup(65536, 1);
        CLevelBlockLoader loader;
        loader.Attach(&level, cache, 0);
        CLinkLookup lookup(level.file.Get(), &loader);
        // Backwards, so that each block is read at its own position.
        for (std::uint32_t i = c.n; i-- > 0;) {
            std::uint32_t v = 0;
            ASSERT_TRUE(lookup.Lookup(i, &v)) << c.n << " " << i;
            EXPECT_EQ(v, values[i]) << c.n << " " << i;
        }
        // One load for each block that holds values: 3 for 10 values, 2 for 8 and none for 0. The
        // empty last block is not loaded by these lookups.
        EXPECT_EQ(level.loads, static_cast<int>((c.n + 3) / 4));
        // The index just past the last value is refused and leaves the output as it was.
        std::uint32_t v = 123;
        EXPECT_FALSE(lookup.Lookup(c.n, &v));
        EXPECT_EQ(v, 123u);
    }
    std::uint32_t block = 0, position = 0;
    CVirtualRef<CLinkFile> file;
    dir.Write("roads.ulc", LinkFile(Values(10)));
    ASSERT_TRUE(OpenLinkFile(file, dir.Win("roads.ulc").c_str()));
    // With 4 values per block, index 9 is 2 * 4 + 1, so block 2, position 1.
    EXPECT_TRUE(file->SplitIndex(9, &block, &position));
    EXPECT_EQ(block, 2u);
    EXPECT_EQ(position, 1u);
    // Ten values fill blocks 0 to 2, so 3 is the first number out of range. It must throw rather
    // than return an empty reader.
    try {
        file->OpenBlock(3);
        ADD_FAILURE() << "block K opened";
    } catch (CException* e) {
        EXPECT_TRUE(e->IsKindOf(RUNTIME_CLASS(CArchiveException)));
        e->Delete();
    }
}

TEST(LinkFile, BadFilesDoNotOpen) {
    const std::string good = LinkFile(Values(10));
    // Works on a copy of the good file, so each patched case differs from a file that opens only
    // in the words it names.
    auto patched = [&](std::size_t at, std::uint32_t w) {
        std::string s = good, word;
        Word(word, w);
        return s.replace(at, 4, word);
    };
    // The good file has 10 values, 4 per block, in 3 blocks. Those hold at most 12, so a count of
    // 13 is refused. Offset 36 is the second entry of the block table, and "short" ends before the
    // directory at 20.
    const std::pair<const char*, std::string> cases[] = {
        {"version", LinkFile(Values(10), {.version = 0x01000001})},
        {"tag", patched(0, 0x434D4C56)},
        {"directory past the end", patched(8, 0x7FFFFFF0)},
        {"huge block count", patched(28, 0x3FFFFFFF)},
        {"more values than blocks hold", patched(20, 13)},
        {"no values per block", patched(24, 0)},
        // Counts the blocks could hold but the file cannot.
        {"huge value count", patched(24, 0x7FFFFFFF).replace(20, 4, std::string("\xF6\xFB\xFF\xFF", 4))},
        {"block past the end", patched(36, 0x10000)},
        {"short", good.substr(0, 12)},
    };
    TempDir dir;
    for (const auto& [what, bytes] : cases) {
        dir.Write("roads.ulc", bytes);
        CVirtualRef<CLinkFile> file;
        EXPECT_FALSE(OpenLinkFile(file, dir.Win("roads.ulc").c_str())) << what;
        // A failed open must also leave the reference empty, so that callers can test either one.
        EXPECT_FALSE(file) << what;
    }
}

TEST(LinkFile, ReadsWhatThePackedColumnWriterWrote) {
    TempDir dir;
    // 1024 values: two blocks, the second written empty; 0 values: one
    // empty block.
    for (std::uint32_t m : {2500u, 1024u, 1u, 0u}) {
        std::vector<std::uint32_t> values;
        // Each fifth value is all ones; the others come from a product that wraps at 32 bits and
        // is reduced below 900000, such as 335761 for i = 1. Neighbours therefore differ widely.
        for (std::uint32_t i = 0; i < m; ++i) values.push_back(i % 5 == 0 ? 0xFFFFFFFFu : i * 2654435761u % 900000u);
        dir.Write("roads.ulc", levelfiles::LinkFile(values));
        CLinkLevel level;
        ASSERT_TRUE(OpenLinkFile(level.file, dir.Win("roads.ulc").c_str())) << m;
        // This writer puts 1024 values in a block, so 2500 values give 3 blocks, 1024 give 2, and
        // both 1 and 0 give 1.
        EXPECT_EQ(level.file->GetBlockCount(), m / 1024 + 1);
        CMyUnkPtr<CLevelBlockCache> cache(new CLevelBlockCache);
        cache->Setup(1000, 1);  // three link blocks at a time
        CLevelBlockLoader loader;
        loader.Attach(&level, cache, 0);
        CLinkLookup lookup(level.file.Get(), &loader);
        for (std::uint32_t i = m; i-- > 0;) {
            std::uint32_t v = 0;
            ASSERT_TRUE(lookup.Lookup(i, &v)) << m << " " << i;
            ASSERT_EQ(v, values[i]) << m << " " << i;
        }
        // Opens the last block directly, past the cache and loader, as the lookups do not reach it
        // when it is empty. For 2500 values it holds 452.
        CVirtualRef<CLinkBlockReader> last = level.file->OpenBlock(m / 1024);
        std::uint32_t none = 0;
        EXPECT_EQ(last->GetCount(), m % 1024);
        // The temporary vector lives until the call has returned. An empty vector may give a null
        // pointer, so an empty block is given the address of a real word instead.
        EXPECT_TRUE(last->ReadValues(m % 1024 ? std::vector<std::uint32_t>(m % 1024).data() : &none));
    }
}

}  // namespace
