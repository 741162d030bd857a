// Record sources over arrays, run stores, concatenations, pairs, converters
// and a counter.
#include <gtest/gtest.h>

#include <string>

#include "engine/geocode/sources/RecordSources.h"

namespace {

using namespace geocode;

template <class T>
using Src = CMyUnkPtr<CLookupSourceI<T>>;

// The tests pass named vectors declared before the source, so the data outlives it. Do not pass a
// temporary unless CArraySource is known to copy.
template <class T>
Src<T> Array(const std::vector<T>& v) {
    return Src<T>(new CArraySource<T>(v));
}

TEST(RecordSources, ArraysAndConcatenations) {
    const std::vector<std::uint32_t> none, some = {4, 5, 6};
    auto empty = Array(none);
    // An empty source starts successfully and is at its end at once; Next then returns false, and
    // v is never read.
    EXPECT_TRUE(empty->Begin());
    EXPECT_TRUE(empty->AtEnd());
    std::uint32_t v;
    EXPECT_FALSE(empty->Next(v));

    CMyUnkPtr<CConcatSource<std::uint32_t>> concat(new CConcatSource<std::uint32_t>);
    std::vector<std::uint32_t> out;
    EXPECT_FALSE(ReadAll(*concat, out));  // not set up: reads nothing
    // Empty arrays on both sides check that the concatenation steps over a source without records
    // at the start and at the end.
    ASSERT_TRUE(concat->SetSources({Array(none), Array(some), Array(none)}));
    ASSERT_TRUE(ReadAll(*concat, out));
    EXPECT_EQ(out, some);
    out.clear();
    ASSERT_TRUE(ReadAll(*concat, out));  // Begin starts over
    EXPECT_EQ(out, some);
    ASSERT_TRUE(concat->SetSources({Array(none), Array(none)}));
    EXPECT_TRUE(concat->Begin());
    EXPECT_TRUE(concat->AtEnd());
    EXPECT_FALSE(concat->Next(v));
    // An empty list counts as set up, so Begin succeeds here, unlike for the fresh object above.
    ASSERT_TRUE(concat->SetSources({}));
    EXPECT_TRUE(concat->Begin());
    EXPECT_TRUE(concat->AtEnd());
}

struct KeyValue {
    std::u16string text;
    std::uint32_t value = 0;
};

TEST(RecordSources, PairsConvertersAndCounters) {
    const std::vector<std::u16string> texts = {u"a", u"b", u"c"};
    const std::vector<std::uint32_t> values = {7, 8};
    // Three texts meet two values: the pairs end with the shorter source, and "c" is never
    // delivered.
    CPairSource<KeyValue, std::u16string, std::uint32_t> pair(Array(texts), Array(values));
    std::vector<KeyValue> pairs;
    ASSERT_TRUE(pair.Begin());
    for (KeyValue kv; !pair.AtEnd() && pair.Next(kv);) pairs.push_back(kv);
    ASSERT_EQ(pairs.size(), 2u);
    EXPECT_EQ(pairs[1].text, u"b");
    EXPECT_EQ(pairs[1].value, 8u);

    // Counts from its start value, giving 10 and then 11. It is not at its end afterwards, so do
    // not hand it to ReadAll.
    CCounterSource counter(10);
    std::uint32_t v = 0;
    ASSERT_TRUE(counter.Begin());
    counter.Next(v);
    counter.Next(v);
    EXPECT_EQ(v, 11u);
    EXPECT_FALSE(counter.AtEnd());

    // The converter adds 1 to the length, so each one-letter text gives 2.
    CConvertingSource<std::u16string, std::uint32_t> lengths(
        Array(texts), [](const std::u16string& t, std::uint32_t& n) { n = static_cast<std::uint32_t>(t.size()) + 1; });
    std::vector<std::uint32_t> out;
    ASSERT_TRUE(ReadAll(lengths, out));
    EXPECT_EQ(out, (std::vector<std::uint32_t>{2, 2, 2}));
}

// Stores a value as its four bytes in memory order, which is enough as the same process reads them
// back.
struct U32Codec {
    static void Write(CByteStreamI& s, std::uint32_t v) { s.Write(&v, 4); }
    static void Read(CByteStreamI& s, std::uint32_t& v) {
        if (s.Read(&v, 4) != 4) ThrowNotSupportedIfZero(0);
    }
};

TEST(RecordSources, RunStoreWithAMaximumCount) {
    CMyUnkPtr<CByteStreamI> store = CreateTempStream(64);
    for (std::uint32_t i = 0; i < 8; ++i) U32Codec::Write(*store, i * 3);
    // Writing left the position behind the last value, and Open reads from the current position.
    store->Seek(0, CByteStreamI::kBegin);
    CRunStoreSource<std::uint32_t, U32Codec> five;
    // The maximum ends the source after 12, although three more values follow.
    ASSERT_TRUE(five.Open(store, 5));
    std::vector<std::uint32_t> out;
    ASSERT_TRUE(ReadAll(five, out));
    EXPECT_EQ(out, (std::vector<std::uint32_t>{0, 3, 6, 9, 12}));
    EXPECT_TRUE(five.AtEnd());
    CRunStoreSource<std::uint32_t, U32Codec> all;
    store->Seek(8, CByteStreamI::kBegin);  // from the store's position on
    // Eight bytes skip the values 0 and 3. A maximum of 0 sets no limit, so the remaining six are
    // read.
    ASSERT_TRUE(all.Open(store, 0));
    out.clear();
    ASSERT_TRUE(ReadAll(all, out));
    EXPECT_EQ(out, (std::vector<std::uint32_t>{6, 9, 12, 15, 18, 21}));
    CRunStoreSource<std::uint32_t, U32Codec> unopened;
    EXPECT_FALSE(unopened.Begin());
}

}  // namespace
