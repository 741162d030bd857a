// NIMS name indexes: the three entry layouts typed from their description,
// dense keys, the enumerator over the key table, and damage.
#include <gtest/gtest.h>

#include "engine/network/weights/index/NimsIndex.h"
#include "tests/engine/network/model/coders/CoderBits.h"
#include "tests/engine/network/weights/index/NimsWriter.h"

namespace {

using coderbits::Failure;
using nimstest::CNimsWriter;
using Ids = std::vector<std::uint32_t>;

// The temporary owner s must let go with release() after Attach has taken the object and its
// counted member. Without that, s would destroy the stream at the end of this function and the
// returned handle would point at freed memory.
CMyUnkPtr<CBitStream> Stream(const CNimsWriter& w) {
    auto s = coderbits::StreamOf(w.Bytes());
    CMyUnkPtr<CBitStream> h;
    h.Attach(s.get(), s->GetCountedMember());
    s.release();
    return h;
}

// A failed Reset gives the single marker 0xDEAD, so a test can tell it from a list that is merely
// empty.
Ids Drain(IRecordIterator& it) {
    Ids out;
    if (!it.Reset()) return {0xDEAD};
    std::uint32_t v = 0;
    while (it.Next(&v)) out.push_back(v);
    return out;
}

// Failure comes back in the same type as a result: whichever step fails, the error code becomes
// the one element of the list. A code of -9 is cast to 4294967287 and then compares equal to
// kMinus9.
Ids SubList(CNimsIndex& index, std::uint64_t key, std::uint32_t sub) {
    CMyUnkPtr<CNimsEntry> entry;
    CIMErrorInfo error;
    if (!index.GetList(key, entry, &error)) return {static_cast<std::uint32_t>(error.Code())};
    CMyUnkPtr<IRecordIterator> list;
    if (!entry->GetSubList(sub, list, &error)) return {static_cast<std::uint32_t>(error.Code())};
    return Drain(*list);
}

// A failed open is recorded but does not stop the test, and the handle is returned either way. A
// caller that must not go on without an index has to check IsEmpty itself, as the first test does.
CMyUnkPtr<CNimsIndex> Open(const CMyUnkPtr<CBitStream>& s, std::uint32_t at = 0) {
    CMyUnkPtr<CNimsIndex> index;
    CIMErrorInfo error;
    EXPECT_TRUE(OpenNimsIndex(s, at, index, &error)) << error.Code();
    return index;
}

const std::uint32_t kMinus9 = static_cast<std::uint32_t>(-9);

TEST(NimsIndex, LayoutAValueLists) {
    for (bool shortIds : {false, true}) {
        CNimsWriter w;
        const std::uint32_t positions = w.Header(1, shortIds ? 2 : 0, 1, {3, 9}, 2);
        const std::uint32_t e0 = w.ValueEntry({{3, {10, 12}}, {5, {7}}}, shortIds);
        const std::uint32_t e1 = w.ValueEntry({{9, {65535}}}, shortIds);
        // Entry offsets are known after the entries are written, so Header returns where the
        // position table lies and the words are patched in afterwards. Slots are four bytes apart
        // and follow the key order: slot 0 for key 3, slot 1 for key 9.
        w.SetWord(positions, e0);
        w.SetWord(positions + 4, e1);
        auto index = Open(Stream(w));
        ASSERT_FALSE(index.IsEmpty());
        // Splitter type 1, the third header argument, gives the divisor 256; the dense index below
        // uses type 100 and gets 1.
        EXPECT_EQ(index->GetSplitter().GetDivisor(), 256u);
        EXPECT_EQ(SubList(*index, 3, 3), (Ids{10, 12}));
        EXPECT_EQ(SubList(*index, 3, 5), (Ids{7}));
        EXPECT_EQ(SubList(*index, 9, 9), (Ids{65535}));
        EXPECT_EQ(SubList(*index, 4, 3), (Ids{kMinus9}));   // between two keys
        EXPECT_EQ(SubList(*index, 3, 4), (Ids{kMinus9}));   // sub-key missing
        // The low 32 bits of this key are 3, so a lookup that cut the key to 32 bits would wrongly
        // find key 3's entry.
        EXPECT_EQ(SubList(*index, (1ull << 32) | 3, 3), (Ids{kMinus9}));
        CMyUnkPtr<CNimsEntry> entry;
        ASSERT_TRUE(index->GetList(3, entry, nullptr));
        EXPECT_TRUE(entry->Contains(3, 12));
        // Near misses: 11 falls between the ids 10 and 12, and 4 falls between the sub-keys 3 and
        // 5.
        EXPECT_FALSE(entry->Contains(3, 11));
        EXPECT_FALSE(entry->Contains(4, 10));
        // The enumerator walks key 3's list of key 3, then key 9's of 9.
        CMyUnkPtr<IRecordIterator> all;
        CreateCounted<CNimsEnumerator>(all)->Load(Stream(w), 0);
        // Id 7 is absent because it sits under sub-key 5 of key 3, and the enumerator takes the
        // sub-list whose number equals the key.
        EXPECT_EQ(Drain(*all), (Ids{10, 12, 65535}));
        EXPECT_TRUE(all->IsEnd());
    }
}

TEST(NimsIndex, DenseKeysNeedNoKeyTable) {
    CNimsWriter w;
    const std::uint32_t positions = w.Header(1, 1, 100, {}, 3);
    // With no key list the slot number is the key: slot 2 holds id 102 and answers key 2. Key 3 is
    // one past the last slot and must give -9, not a read beyond the table.
    for (std::uint32_t k = 0; k < 3; ++k) w.SetWord(positions + 4 * k, w.ValueEntry({{0, {100 + k}}}, false));
    auto index = Open(Stream(w));
    EXPECT_EQ(index->GetSplitter().GetDivisor(), 1u);
    EXPECT_EQ(SubList(*index, 2, 0), (Ids{102}));
    EXPECT_EQ(SubList(*index, 0, 0), (Ids{100}));
    EXPECT_EQ(SubList(*index, 3, 0), (Ids{kMinus9}));
}

TEST(NimsIndex, LayoutCSets) {
    CNimsWriter w;
    const std::uint32_t positions = w.Header(3, 0, 4, {1}, 1);
    // The first id given is the largest, which kind 3 requires; the answer still comes out
    // ascending as 2, 5, 9.
    const std::uint32_t list = w.IdSet({9, 2, 5});
    // Forty bits do not fit one 32-bit word. Bit 33, id 133, proves that the run is read past its
    // first word.
    std::vector<bool> bits(40, false);
    bits[0] = bits[7] = bits[33] = true;  // ids 100, 107, 133
    const std::uint32_t run = w.BitRun(100, bits);
    // All eight bits are set, so a wrong answer for a neighbour of the run can come from the range
    // check alone and not from a clear bit.
    std::vector<bool> eight(8, true);
    const std::uint32_t full = w.BitRun(100, eight);
    w.SetWord(positions, w.PositionEntry({{1, list}, {2, run}, {3, full}}));
    auto index = Open(Stream(w));
    EXPECT_EQ(SubList(*index, 1, 1), (Ids{2, 5, 9}));
    EXPECT_EQ(SubList(*index, 1, 2), (Ids{100, 107, 133}));
    CMyUnkPtr<CNimsEntry> entry;
    ASSERT_TRUE(index->GetList(1, entry, nullptr));
    EXPECT_TRUE(entry->Contains(1, 5));
    EXPECT_FALSE(entry->Contains(1, 6));
    EXPECT_TRUE(entry->Contains(2, 133));
    EXPECT_TRUE(entry->Contains(2, 107));
    EXPECT_FALSE(entry->Contains(2, 108));
    // s = 100, c = 8: 99 and 108 lie outside the run.
    EXPECT_FALSE(entry->Contains(3, 99));
    EXPECT_FALSE(entry->Contains(3, 108));
    EXPECT_TRUE(entry->Contains(3, 100));
    EXPECT_TRUE(entry->Contains(3, 107));
}

TEST(NimsIndex, LayoutBNestedLists) {
    CNimsWriter w;
    const std::uint32_t positions = w.Header(2, 0, 0, {6}, 1);
    // The nested index: a value-list index of keys 1 and 2.
    w.Align();
    // The start is taken after aligning and before the nested header is written, because this
    // offset is what the outer entry stores for sub-key 6.
    const std::uint32_t nested = w.Pos();
    const std::uint32_t np = w.Header(1, 0, 0, {1, 2}, 2);
    w.SetWord(np, w.ValueEntry({{1, {3, 4}}}, false));
    w.SetWord(np + 4, w.ValueEntry({{2, {8}}}, false));
    w.SetWord(positions, w.PositionEntry({{6, nested}}));
    auto index = Open(Stream(w));
    // The sub-list is the nested index read through: key 1 gives 3 and 4, then key 2 gives 8.
    EXPECT_EQ(SubList(*index, 6, 6), (Ids{3, 4, 8}));
    CMyUnkPtr<CNimsEntry> entry;
    ASSERT_TRUE(index->GetList(6, entry, nullptr));
    EXPECT_TRUE(entry->Contains(6, 8));
    EXPECT_FALSE(entry->Contains(6, 5));
}

TEST(NimsIndex, HeadAndDamage) {
    // Returns 0 for an index that opened, so damage that goes unnoticed shows up as 0 against the
    // expected negative code.
    auto fails = [](CNimsWriter& w) {
        CMyUnkPtr<CNimsIndex> index;
        CIMErrorInfo error;
        const bool ok = OpenNimsIndex(Stream(w), 0, index, &error);
        return ok ? 0 : error.Code();
    };
    {
        CNimsWriter w;
        w.Header(4, 0, 0, {1}, 1);
        EXPECT_EQ(fails(w), -10);  // the archive exception, cause 5
    }
    {
        CNimsWriter w;
        w.Header(1, 0, 7, {1}, 1);  // splitter type 7
        EXPECT_EQ(fails(w), -5);
    }
    {
        CNimsWriter w;
        // An index without entries is refused with the same code as an unknown splitter type.
        w.Header(1, 0, 0, {}, 0);
        EXPECT_EQ(fails(w), -5);
    }
    {
        CNimsWriter w;
        // A key may not occur twice.
        w.Header(1, 0, 0, {5, 5}, 2);
        EXPECT_EQ(fails(w), -10);
    }
    {
        // An entry count far beyond the file: refused before allocating.
        CNimsWriter w;
        // At four bytes a slot, 0x40000000 entries need 2^32 bytes, which wraps to 0 in 32-bit
        // arithmetic. A size check done in 32 bits would let this count through.
        for (std::uint32_t x : {0x534D494Eu, 0u, 1u, 0u, 0u, 0x40000000u}) w.Word(x);
        EXPECT_EQ(fails(w), -10);
    }
    {
        // A sub-key block whose counts overrun the file.
        CNimsWriter w;
        const std::uint32_t positions = w.Header(1, 0, 0, {1}, 1);
        w.Align();
        const std::uint32_t entry = w.Pos();
        // Reserves the entry's first word; the block is written behind it and its position patched
        // in on the next line.
        w.Word(0);
        w.SetWord(entry, w.Sequence({1, 1, 0x7FFFFFF0}));
        w.SetWord(positions, entry);
        // Opening succeeds because the header is sound. The counts inside an entry are checked
        // when GetList reads that entry.
        auto index = Open(Stream(w));
        CMyUnkPtr<CNimsEntry> e;
        CIMErrorInfo error;
        EXPECT_FALSE(index->GetList(1, e, &error));
        EXPECT_EQ(error.Code(), -10);
    }
    {
        // Kind 3: an id above the first is damage.
        CNimsWriter w;
        const std::uint32_t positions = w.Header(3, 0, 0, {1}, 1);
        const std::uint32_t list = w.IdSet({4, 9});
        w.SetWord(positions, w.PositionEntry({{1, list}}));
        auto index = Open(Stream(w));
        CMyUnkPtr<CNimsEntry> e;
        CIMErrorInfo error;
        EXPECT_FALSE(index->GetList(1, e, &error));
        EXPECT_EQ(error.Code(), -10);
    }
    // No position is set for key 1, and GetList gets null for its error object while its result is
    // ignored. The check therefore rests on what Failure reports about the body.
    EXPECT_EQ(Failure([] {
                  CNimsWriter w;
                  w.Header(1, 0, 0, {1}, 1);
                  CMyUnkPtr<CNimsIndex> index;
                  CreateCounted<CNimsIndex>(index)->Open(Stream(w), 0);
                  CMyUnkPtr<CNimsEntry> e;
                  index->GetList(1, e, nullptr);  // entry at 0 is the header
              }),
              "");
}

TEST(NimsIndex, FindBlockSearch) {
    const std::vector<int> keys = {2, 4, 6, 8, 10};
    auto find = [&](int key, std::size_t n) {
        // The callback tells where the key lies relative to block i: -1 before it, 1 after it, 0
        // inside it. FindBlock returns the index of the hit, or -1.
        return FindBlock(static_cast<std::uint32_t>(n), [&](std::uint32_t i) { return key < keys[i] ? -1 : key > keys[i] ? 1 : 0; });
    };
    // Prefixes of zero to five keys cover the empty table and both odd and even counts, while keys
    // 0 to 12 cover every hit, every gap and both outer sides. A linear scan gives the expected
    // index: key 6 is -1 among the first two keys and 2 among the first three.
    for (std::size_t n = 0; n <= keys.size(); ++n)
        for (int key = 0; key <= 12; ++key) {
            std::int64_t want = -1;
            for (std::size_t i = 0; i < n; ++i)
                if (keys[i] == key) want = static_cast<std::int64_t>(i);
            EXPECT_EQ(find(key, n), want) << key << " in " << n;
        }
}

}  // namespace
