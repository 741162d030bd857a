// The prefix tree: its read from the file layout and the walk.
#include <gtest/gtest.h>

#include "engine/geocode/model/PrefixTree.h"

namespace {

using namespace geocode;

// root (0, 0) -> 'A' (1, 10) -> 'B' (1, 12); root -> 'C' (2, 0).
std::vector<SPrefixTreeNode> ExampleNodes() {
    return {{0, 0, 0, {1, 3}}, {u'A', 1, 10, {2}}, {u'B', 1, 12, {}}, {u'C', 2, 0, {}}};
}

std::vector<std::uint8_t> TreeBytes(const std::vector<SPrefixTreeNode>& nodes, std::uint32_t* position) {
    CLookupFileWriter w;
    w.U32(0xDEADBEEF);
    *position = WritePrefixTree(w, nodes);
    return w.Finish();
}

struct Loaded {
    std::vector<std::uint8_t> bytes;
    CLookupFileReader reader;
    CPrefixTree tree;
    bool read;
    Loaded(const std::vector<SPrefixTreeNode>& nodes, const CCharMap& map, bool caseSensitive, std::uint32_t at = 0)
        : bytes(TreeBytes(nodes, &at)), reader(bytes.data(), bytes.size(), "tree"), tree(map, caseSensitive),
          read(tree.Read(reader, at)) {}
};

TEST(PrefixTree, TheWalk) {
    CCharMap map;
    Loaded t(ExampleNodes(), map, false);
    ASSERT_TRUE(t.read);
    struct Case {
        const char16_t* text;
        bool found;
        std::uint32_t first, second;
        std::u16string next;
    } cases[] = {
        {u"", true, 0, 0, u"AC"}, {u"A", true, 1, 10, u"B"}, {u"AB", true, 1, 12, u""},
        {u"ABC", false, 0, 0, u""}, {u"X", false, 0, 0, u""}, {u"a", true, 1, 10, u"B"},
    };
    for (const Case& c : cases) {
        std::vector<char16_t> next{u'*'};
        std::uint32_t entry[2] = {77, 77};
        EXPECT_EQ(t.tree.Find(c.text, next, entry), c.found);
        std::u16string got(next.begin() + 1, next.end());
        EXPECT_EQ(got, c.next);
        if (c.found) {
            EXPECT_EQ(entry[0], c.first);
            EXPECT_EQ(entry[1], c.second);
        } else {
            EXPECT_EQ(entry[0], 77u);
        }
    }
}

TEST(PrefixTree, CaseAndDiacritics) {
    CCharMap map;
    const char16_t plain = u'A', marked = u'\u00C1';
    map.SetPairs(&plain, &marked, 1);
    Loaded exact(ExampleNodes(), map, true);
    Loaded folding(ExampleNodes(), map, false);
    std::vector<char16_t> next;
    std::uint32_t entry[2];
    EXPECT_FALSE(exact.tree.Find(u"a", next, entry));
    EXPECT_TRUE(folding.tree.Find(u"a", next, entry));
    EXPECT_TRUE(exact.tree.Find(u"\u00C1", next, entry));
    EXPECT_TRUE(folding.tree.Find(u"\u00C1B", next, entry));
    EXPECT_EQ(entry[1], 12u);
}

TEST(PrefixTree, FirstEqualChildWins) {
    CCharMap map;
    Loaded t({{0, 0, 0, {1, 2}}, {u'a', 5, 5, {}}, {u'A', 6, 6, {}}}, map, false);
    std::vector<char16_t> next;
    std::uint32_t entry[2];
    ASSERT_TRUE(t.tree.Find(u"A", next, entry));
    EXPECT_EQ(entry[0], 5u);
}

TEST(PrefixTree, BadChildIndexOrTruncationLeavesEmptyTree) {
    CCharMap map;
    Loaded bad({{0, 0, 0, {1}}, {u'A', 1, 1, {2}}}, map, false);
    EXPECT_FALSE(bad.read);
    EXPECT_FALSE(bad.tree.IsLoaded());
    EXPECT_TRUE(bad.tree.Nodes().empty());
    std::vector<char16_t> next;
    std::uint32_t entry[2];
    EXPECT_FALSE(bad.tree.Find(u"", next, entry));

    std::uint32_t at = 0;
    std::vector<std::uint8_t> bytes = TreeBytes(ExampleNodes(), &at);
    bytes.resize(bytes.size() - 4);
    CLookupFileReader r(bytes.data(), bytes.size(), "tree");
    CPrefixTree tree(map, false);
    EXPECT_FALSE(tree.Read(r, at));
}

TEST(PrefixTree, NamesOutsideTheBmpWalkEveryCodeUnit) {
    // The writer stores one level per code unit: "<U+1F600>X" is three levels.
    const std::u16string face = u"\U0001F600";
    CCharMap map;
    Loaded t({{0, 0, 0, {1}}, {face[0], 1, 1, {2}}, {face[1], 1, 2, {3}}, {u'X', 1, 3, {}}}, map, false);
    std::vector<char16_t> next;
    std::uint32_t entry[2];
    ASSERT_TRUE(t.tree.Find(face.c_str(), next, entry));
    EXPECT_EQ(entry[1], 2u);
    EXPECT_EQ(next, std::vector<char16_t>{u'X'});
    EXPECT_TRUE(t.tree.Find((face + u"X").c_str(), next, entry));
    EXPECT_EQ(entry[1], 3u);
}

}  // namespace
