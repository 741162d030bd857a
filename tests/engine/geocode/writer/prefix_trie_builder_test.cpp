// The prefix trie builder: the worked example, thresholds, and the trie
// read back by the model's prefix tree agreeing with the key tree's search
// for every prefix, also for names outside the BMP.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "engine/geocode/writer/PrefixTrieBuilder.h"
#include "tests/engine/geocode/keytree/KeyTreeFixture.h"

namespace {

using namespace geocode;

bool NoSearch(const std::u16string&, STreePosition&) { return false; }

TEST(PrefixTrieBuilder, WorkedExample) {
    CCharMap map;
    CPrefixTrieBuilder b(map, true);
    const auto nodes = b.Build({u"AB", u"AC", u"BX"}, 1, {1, 0}, NoSearch);
    ASSERT_EQ(nodes.size(), 5u);
    const std::u16string symbols = {char16_t(nodes[1].symbol), char16_t(nodes[2].symbol), char16_t(nodes[3].symbol),
                                    char16_t(nodes[4].symbol)};
    EXPECT_EQ(symbols, u"ABCB");  // 1 "A", 2 "B", 3 "AC", 4 "AB"
    EXPECT_EQ(nodes[0].children, (std::vector<std::uint32_t>{1, 2}));
    EXPECT_EQ(nodes[1].children, (std::vector<std::uint32_t>{3, 4}));
    EXPECT_TRUE(nodes[2].children.empty());
    EXPECT_EQ(nodes[0].first, 1u);
}

TEST(PrefixTrieBuilder, RootAloneWritesNothing) {
    CCharMap map;
    CPrefixTrieBuilder b(map, false);
    CLookupFileWriter w;
    std::uint32_t at = 99;
    EXPECT_EQ(b.BuildAndWrite({}, 1, {1, 0}, NoSearch, w, &at), 1u);
    EXPECT_EQ(b.BuildAndWrite({u"A", u"B"}, 2, {1, 0}, NoSearch, w, &at), 1u);
    EXPECT_EQ(at, 99u);
    EXPECT_EQ(w.BitPosition(), 0u);
    // A key equal to a prefix counts but starts nothing deeper; empty keys
    // count at the root only; folded groups take the first key's unit.
    const auto nodes = b.Build({u"", u"A", u"AB", u"aC"}, 0, {1, 0}, NoSearch);
    ASSERT_EQ(nodes[0].children.size(), 1u);
    EXPECT_EQ(nodes[1].symbol, u'A');
    EXPECT_EQ(nodes[1].children.size(), 2u);
}

std::vector<SKeyValue> Records(std::vector<std::u16string> keys) {
    std::sort(keys.begin(), keys.end());
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    std::vector<SKeyValue> r;
    for (std::size_t i = 0; i < keys.size(); ++i) r.push_back({keys[i], static_cast<std::uint32_t>(i)});
    return r;
}

void CheckEveryPrefix(const std::vector<std::u16string>& input, std::uint32_t threshold) {
    const CCharMap map;
    const std::vector<SKeyValue> records = Records(input);
    geocode::testing::TreeFixture t(records, 5);
    std::vector<std::u16string> keys;
    for (const auto& r : records) keys.push_back(r.key);
    CPrefixTrieBuilder b(map, true);
    CLookupFileWriter w;
    std::uint32_t at = 0;
    const std::uint32_t n = b.BuildAndWrite(keys, threshold, t.tree->First(), TreeSearch(*t.tree, map, true), w, &at);
    ASSERT_GT(n, 1u);
    const std::vector<std::uint8_t> bytes = w.Finish();
    CLookupFileReader r(bytes.data(), bytes.size(), "trie");
    CPrefixTree tree(map, true);
    ASSERT_TRUE(tree.Read(r, at));
    const CPrefixMatcher matcher(map, false);
    std::size_t found = 0;
    for (const auto& key : keys)
        for (std::size_t len = 0; len <= key.size(); ++len) {
            const std::u16string prefix = key.substr(0, len);
            std::vector<char16_t> next;
            std::uint32_t entry[2];
            if (!tree.Find(prefix.c_str(), next, entry)) {
                // At threshold 0 every prefix of every key has its node.
                EXPECT_NE(threshold, 0u) << "no node for a prefix of " << len << " units";
                continue;
            }
            ++found;
            STreePosition p;
            ASSERT_TRUE(t.tree->Search(prefix.c_str(), matcher, p));
            EXPECT_EQ(entry[0], p.node);
            EXPECT_EQ(entry[1], p.index);
            // The next symbols are exactly the units that follow the prefix
            // in keys of that prefix, when the node was expanded.
            for (char16_t s : next) {
                const bool some = std::any_of(keys.begin(), keys.end(), [&](const std::u16string& k) {
                    return k.size() > len && k.compare(0, len, prefix) == 0 && k[len] == s;
                });
                EXPECT_TRUE(some);
            }
        }
    EXPECT_GT(found, keys.size());
}

TEST(PrefixTrieBuilder, TrieAgreesWithTheKeyTree) {
    std::mt19937 rng(3);
    std::vector<std::u16string> keys;
    for (int i = 0; i < 400; ++i) {
        std::u16string k;
        const int len = 1 + static_cast<int>(rng() % 5);
        for (int j = 0; j < len; ++j) k.push_back(static_cast<char16_t>(u'A' + rng() % 3));
        keys.push_back(k);
    }
    CheckEveryPrefix(keys, 3);
}

TEST(PrefixTrieBuilder, NamesOutsideTheBmp) {
    const std::u16string face = u"\U0001F600", other = u"\U0001F601";
    CheckEveryPrefix({face + u"A", face + u"B", other + u"C", u"X" + face, u"XY"}, 0);
}

}  // namespace
