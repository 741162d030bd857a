// Feature indexes: the small form without a prefix tree, the large form
// with one that leads to the same keys as the tree's own search, and the
// lists continued across indexes.
#include <gtest/gtest.h>

#include "engine/geocode/model/PrefixTree.h"
#include "engine/geocode/writer/FeatureIndexWriter.h"
#include "tests/engine/geocode/keytree/KeyTreeFixture.h"

namespace {

using namespace geocode;

// Writes two feature indexes one after the other, of 200 and 201 keys, and reads both back from
// the same bytes. Keys makes texts in ascending order with their group numbers. Word reads an
// index's first word, which is either the absent mark or the prefix tree's offset from the index's
// start; the key tree begins four bytes in. The last loop looks up prefixes in both trees and
// compares the positions they lead to.
std::vector<SFeatureKey> Keys(std::uint32_t n, const std::u16string& lead) {
    std::vector<SFeatureKey> keys;
    for (std::uint32_t i = 0; i < n; ++i) {
        std::u16string t = lead;
        t.push_back(static_cast<char16_t>(u'A' + (i / 100) % 26));
        t.push_back(static_cast<char16_t>(u'A' + (i / 10) % 10));
        t.push_back(static_cast<char16_t>(u'0' + i % 10));
        keys.push_back({t, i});
    }
    return keys;
}

// Little-endian. The top byte is made unsigned first, because a byte of 128 or more shifted left
// by 24 does not fit in an int.
std::uint32_t Word(const std::vector<std::uint8_t>& b, std::uint32_t at) {
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}

TEST(FeatureIndexWriter, SmallAndLargeForms) {
    const CCharMap map;
    const SIntListCodec& lists = geocode::testing::PlainLists();
    CLookupFileWriter w;
    w.U32(7);
    SIndexLists storages;
    const std::uint32_t small = WriteFeatureIndex(w, Keys(200, u"S"), map, false, storages, lists);
    const std::uint32_t large = WriteFeatureIndex(w, Keys(201, u"L"), map, false, storages, lists);
    const std::vector<std::uint8_t> bytes = w.Finish();
    EXPECT_EQ(Word(bytes, small), kAbsentPosition);
    const std::uint32_t x = Word(bytes, large);
    ASSERT_NE(x, kAbsentPosition);
    EXPECT_EQ(storages.keys.size(), 401u);

    CMemoryTextStorage keys;
    keys.texts = storages.keys;
    CMemoryValueStorage rids, cids;
    rids.values = storages.rids;
    cids.values = storages.cids;
    CLookupFileReader r(bytes.data(), bytes.size(), "index");
    const CPrefixMatcher matcher(map, true);
    // Both trees draw on the same lists, so a walk must give the tree's own lead letter and its
    // own count, not 401.
    for (const auto& [at, n, lead] : {std::tuple{small, 200u, u"S"}, std::tuple{large, 201u, u"L"}}) {
        CLookupBTree tree(r, at + 4, keys, &rids, cids, lists);
        STreePosition p = tree.First();
        std::uint32_t seen = 1;
        EXPECT_EQ(std::u16string(tree.Key(p)).substr(0, 1), std::u16string(lead));
        while (tree.Next(p)) ++seen;
        EXPECT_EQ(seen, n);
    }
    CLookupBTree tree(r, large + 4, keys, &rids, cids, lists);
    CPrefixTree trie(map, false);
    ASSERT_TRUE(trie.Read(r, large + x));
    std::uint32_t found = 0;
    for (const SFeatureKey& k : Keys(201, u"L"))
        for (std::size_t len = 0; len <= k.text.size(); ++len) {
            const std::u16string prefix = k.text.substr(0, len);
            std::vector<char16_t> next;
            std::uint32_t entry[2];
            if (!trie.Find(prefix.c_str(), next, entry)) continue;
            ++found;
            STreePosition s;
            ASSERT_TRUE(tree.Search(prefix.c_str(), matcher, s));
            EXPECT_EQ(entry[0], s.node);
            EXPECT_EQ(entry[1], s.index);
            EXPECT_EQ(std::u16string(tree.Key(s)).compare(0, len, prefix), 0);
        }
    // A shared prefix counts once for each key that has it, so one matched length per key gives at
    // most 201. A higher count needs some key matched at two lengths.
    EXPECT_GT(found, 201u);
}

}  // namespace
