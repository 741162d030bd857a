// Topology offset files typed by hand from their layout, their blocks, the
// trailer and the counted base.
#include <gtest/gtest.h>

#include <fstream>

#include "engine/network/model/ExtRouteFile.h"
#include "tests/engine/network/model/coders/IntColumnBits.h"
#include "tests/support/TempDir.h"

namespace {

using coderbits::Bits;
using coderbits::CombIntCode;
using coderbits::CombIntHead;
using coderbits::Failure;
using testsupport::TempDir;

constexpr std::uint32_t kLeaves = 32;

void Word(std::vector<BYTE>& out, std::uint32_t w) {
    for (int k = 0; k < 4; ++k) out.push_back(static_cast<BYTE>(w >> (8 * k)));
}

// Bytes of a bit string, padded to whole words.
std::vector<BYTE> Padded(const Bits& b) {
    std::vector<BYTE> out = b.Bytes();
    while (out.size() % 4) out.push_back(0);
    return out;
}

struct TpcParts {
    bool trailer = true;
    std::uint32_t flags = 1;
    std::uint32_t tag = 0x54525845;
    std::uint32_t version = 1;
};

// One block: values 5 5 5 9; items (10, 13, -1, bit 1, 'B'), (15, 18, 3,
// bit 0, 'B'); the pair (7, -2).
std::vector<BYTE> Tpc(const TpcParts& parts) {
    Bits s1;
    s1.B(false).B(false).V(0).B(true).V(0);  // run record: FlagB 0, A 0, C 1
    s1.Append(CombIntHead(true, 0, kLeaves)).Append(CombIntHead(true, 0, kLeaves));
    for (auto [v, n] : {std::pair{5, 2}, {9, 0}}) {
        CombIntCode(s1, v, kLeaves);
        CombIntCode(s1, n, kLeaves);
    }
    Bits s2;
    for (int c = 0; c < 3; ++c) s2.Append(CombIntHead(false, 0, kLeaves));
    s2.B(false).V(0).V(4);                        // COffsetValueMap (0, 0, 4)
    s2.Append(CombIntHead(true, 0, kLeaves));     // run counts
    s2.B(false).V(1);                             // CSignedValueMap: no repeat, 1 byte
    s2.N(2, 32).N(1, 32).N(1, 2).N(2, 2).N(0, 1).N(1, 1);  // tree: bit 0 leaf 0, bit 1 leaf 1
    s2.V(2).B(false).V(2).B(false).V(8).N('A', 8).B(false).V(0).N('B', 8);
    CombIntCode(s2, 10, kLeaves);
    CombIntCode(s2, 3, kLeaves);
    CombIntCode(s2, -1, kLeaves);
    s2.S("1");                        // word leaf 1: 'B'
    CombIntCode(s2, 1, kLeaves);      // delivered twice
    s2.B(true);                       // plain bit
    CombIntCode(s2, 5, kLeaves);
    CombIntCode(s2, 0, kLeaves);
    CombIntCode(s2, 4, kLeaves);
    s2.B(false);
    Bits s3;
    s3.Append(CombIntHead(false, 0, kLeaves));
    CombIntCode(s3, 7, kLeaves);
    CombIntCode(s3, -9, kLeaves);
    const std::vector<BYTE> b1 = Padded(s1), b2 = Padded(s2), b3 = Padded(s3);
    Bits counts;
    counts.V(4).V(0).V(2).V(7).V(1);
    const std::vector<BYTE> v = Padded(counts);
    const std::uint32_t block = 32 + 8;
    const std::uint32_t at1 = block + 12 + static_cast<std::uint32_t>(v.size());
    const std::uint32_t at2 = at1 + static_cast<std::uint32_t>(b1.size());
    const std::uint32_t at3 = at2 + static_cast<std::uint32_t>(b2.size());
    const std::uint32_t trailer = at3 + static_cast<std::uint32_t>(b3.size());
    std::vector<BYTE> out;
    for (std::uint32_t w : {parts.tag, parts.version, 11u, 2u, 1u, 64u, 0u, 0u}) Word(out, w);
    Word(out, block);
    Word(out, trailer);
    for (std::uint32_t w : {at1, at2, at3}) Word(out, w);
    for (const auto* part : {&v, &b1, &b2, &b3}) out.insert(out.end(), part->begin(), part->end());
    if (parts.trailer)
        for (std::uint32_t w : {0x4E4C4156u, 1u, 77u, parts.flags, 0u}) Word(out, w);
    return out;
}

std::u16string Write(const TempDir& dir, const std::vector<BYTE>& bytes, const char* name = "roads.tpc") {
    std::ofstream(dir.File(name), std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                           static_cast<std::streamsize>(bytes.size()));
    return dir.Win(name);
}

TEST(ExtRouteFile, HandTypedFileOpensAndItsBlockDecodes) {
    TempDir dir;
    CExtRouteFile f;
    f.Open(Write(dir, Tpc({})).c_str());
    ASSERT_TRUE(f.IsOpen());
    EXPECT_EQ(f.GetBlockCount(), 1u);
    EXPECT_EQ(f.GetEntryCount(), 11u);
    EXPECT_EQ(f.GetRecordCount(), 2u);
    EXPECT_EQ(f.GetValueWord(), 77u);
    EXPECT_FALSE(f.GetFlag0());
    EXPECT_TRUE(f.GetFlag1());
    std::uint32_t block = 0, index = 0;
    EXPECT_TRUE(f.SplitRecord(64 * 3 + 5, &block, &index));
    EXPECT_EQ(block, 3u);
    EXPECT_EQ(index, 5u);
    CExtRouteBlockRef b = f.OpenBlock(0);
    EXPECT_EQ(b->V1(), 4u);
    EXPECT_EQ(b->V2(), 0u);
    EXPECT_EQ(b->V3(), 2u);
    EXPECT_EQ(b->V4(), 7u);
    EXPECT_EQ(b->V5(), 1u);
    std::int32_t values[4];
    b->ReadValues(values);
    EXPECT_EQ(std::vector<std::int32_t>(values, values + 4), (std::vector<std::int32_t>{5, 5, 5, 9}));
    CExtRouteItem items[2];
    b->ReadItems(items);
    EXPECT_EQ(items[0].first, 10);
    EXPECT_EQ(items[0].second, 13);
    EXPECT_EQ(items[0].third, -1);
    EXPECT_EQ(items[0].bit, 1);
    EXPECT_EQ(items[0].value, 'B');
    EXPECT_EQ(items[1].first, 15);
    EXPECT_EQ(items[1].second, 18);
    EXPECT_EQ(items[1].third, 3);
    EXPECT_EQ(items[1].bit, 0);
    EXPECT_EQ(items[1].value, 'B');
    std::int32_t pairs[1][2];
    b->ReadPairs(pairs);
    EXPECT_EQ(pairs[0][0], 7);
    EXPECT_EQ(pairs[0][1], -2);
    EXPECT_EQ(Failure([&] { f.OpenBlock(1); }), "archive 5");
}

TEST(ExtRouteFile, TrailerDefaultsAndFlags) {
    TempDir dir;
    {
        CExtRouteFile f;
        f.Open(Write(dir, Tpc({.trailer = false}), "a.tpc").c_str());
        EXPECT_EQ(f.GetValueWord(), 256u);
        EXPECT_TRUE(f.GetFlag0());
        EXPECT_TRUE(f.GetFlag1());
    }
    CExtRouteFile f;
    f.Open(Write(dir, Tpc({.flags = 3}), "b.tpc").c_str());
    EXPECT_FALSE(f.GetFlag0());
    EXPECT_FALSE(f.GetFlag1());
}

TEST(ExtRouteFile, NoBlocksAndBadHeaders) {
    TempDir dir;
    {
        // B = 0: one offset, the trailer's, right after the table.
        std::vector<BYTE> out;
        for (std::uint32_t w : {0x54525845u, 1u, 0u, 0u, 0u, 64u, 0u, 0u, 36u}) Word(out, w);
        for (std::uint32_t w : {0x4E4C4156u, 1u, 5u, 0u, 0u}) Word(out, w);
        CExtRouteFile f;
        f.Open(Write(dir, out, "empty.tpc").c_str());
        EXPECT_EQ(f.GetBlockCount(), 0u);
        EXPECT_EQ(f.GetValueWord(), 5u);
        EXPECT_EQ(Failure([&] { f.OpenBlock(0); }), "archive 5");
    }
    for (TpcParts bad : {TpcParts{.tag = 0x54525846}, TpcParts{.version = 2}}) {
        CExtRouteFile f;
        const std::u16string path = Write(dir, Tpc(bad), "bad.tpc");
        EXPECT_EQ(Failure([&] { f.Open(path.c_str()); }), "archive 5");
        EXPECT_FALSE(f.IsOpen());
    }
}

// Every truncated prefix opens and reads, or fails with an exception.
TEST(ExtRouteFile, TruncatedFilesFailCleanly) {
    TempDir dir;
    const std::vector<BYTE> whole = Tpc({});
    for (std::size_t n = 0; n < whole.size(); n += 3) {
        const std::u16string path = Write(dir, std::vector<BYTE>(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(n)), "t.tpc");
        CExtRouteFile f;
        (void)Failure([&] {
            f.Open(path.c_str());
            CExtRouteBlockRef b = f.OpenBlock(0);
            std::vector<std::int32_t> values(b->V1());
            b->ReadValues(values.data());
            std::vector<CExtRouteItem> items(b->V3());
            b->ReadItems(items.data());
        });
    }
}

// Opening checks the header and the block table against the file's size,
// reading no block: every prefix of the file is refused and says what is
// wrong, except the one that ends where the trailer starts (a file without
// a trailer opens); so is each damaged word of the header and table.
TEST(ExtRouteFile, OpenRefusesHeadersAndBlockTablesThatDoNotFitTheFile) {
    TempDir dir;
    const std::vector<BYTE> whole = Tpc({});
    const std::size_t trailer = whole.size() - 20;
    for (std::size_t n = 0; n < whole.size(); ++n) {
        SCOPED_TRACE(n);
        const std::u16string path = Write(dir, std::vector<BYTE>(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(n)), "t.tpc");
        CExtRouteFile f;
        const std::string failure = Failure([&] { f.Open(path.c_str()); });
        EXPECT_EQ(failure, n == trailer ? "" : "archive 5");
        EXPECT_EQ(f.IsOpen(), n == trailer);
        EXPECT_EQ(f.Fault() == nullptr, n == trailer);
    }
    auto with = [&](std::size_t at, std::uint32_t w) {
        std::vector<BYTE> b = whole;
        for (int k = 0; k < 4; ++k) b[at + k] = static_cast<BYTE>(w >> (8 * k));
        return b;
    };
    const auto size = static_cast<std::uint32_t>(whole.size());
    const struct {
        std::vector<BYTE> bytes;
        const char16_t* fault;
    } cases[] = {
        {with(0, 0x54525846), u"not a topology file (no EXRT tag)"},
        {with(4, 2), u"a topology file of a version other than 1"},
        {with(16, 0x7FFFFFFF), u"the block table runs past the end of the file"},
        {with(20, 0), u"no records per block"},
        {with(12, 65), u"more records than its blocks hold"},
        {with(32, 36), u"a block starts inside the header or block table"},
        {with(36, 44), u"the block offsets overlap or go backwards"},
        {with(36, size + 4), u"the file ends inside its blocks"},
        {with(36, size - 10), u"the file ends inside its trailer"},
    };
    for (const auto& c : cases) {
        const std::u16string fault = c.fault;
        SCOPED_TRACE(std::string(fault.begin(), fault.end()));
        const std::u16string path = Write(dir, c.bytes, "d.tpc");
        CExtRouteFile f;
        EXPECT_EQ(Failure([&] { f.Open(path.c_str()); }), "archive 5");
        EXPECT_EQ(f.Fault() ? std::u16string(f.Fault()) : u"(none)", fault);
    }
}

class Counted final : public CVirtualRefCount {
public:
    explicit Counted(bool* gone) : m_gone(gone) {}
    ~Counted() override { *m_gone = true; }

private:
    bool* m_gone;
};

TEST(VirtualRefCount, CountsPast65535AndDeletesAtZero) {
    bool gone = false;
    auto* c = new Counted(&gone);
    for (std::uint32_t i = 0; i < 70000; ++i) c->AddRef();
    EXPECT_EQ(c->Count(), 70000u);
    for (std::uint32_t i = 0; i < 69999; ++i) c->Release();
    EXPECT_FALSE(gone);
    EXPECT_EQ(c->Release(), 0u);
    EXPECT_TRUE(gone);
    // An outer object counts for its parts.
    bool outerGone = false;
    auto* outer = new Counted(&outerGone);
    Counted inner(&gone);
    inner.SetOuter(outer);
    EXPECT_EQ(inner.AddRef(), 1u);
    EXPECT_EQ(outer->Count(), 1u);
    EXPECT_EQ(inner.Release(), 0u);
    EXPECT_TRUE(outerGone);
}

}  // namespace
