// Key tree blocks: the node header's bits, the node table after the nodes,
// prefix searches, walks in both directions, cursors on ranges, damaged
// blocks, and the derived storages.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "engine/geocode/keytree/KeyTreeFile.h"
#include "tests/engine/geocode/keytree/KeyTreeFixture.h"

namespace {

using namespace geocode;
using geocode::testing::PlainLists;
using geocode::testing::TreeFixture;

// Sorts the keys and gives the key of rank i the value 100 + i. Tests may list keys in any order
// and can check a found key's rank through its value.
std::vector<SKeyValue> Records(std::vector<std::u16string> keys) {
    std::sort(keys.begin(), keys.end());
    std::vector<SKeyValue> out;
    for (std::size_t i = 0; i < keys.size(); ++i) out.push_back({keys[i], static_cast<std::uint32_t>(100 + i)});
    return out;
}

TEST(NodeHeader, SixGroupsOfFiveBits) {
    CLookupFileWriter w;
    SNodeHeader h;
    h.value1 = 3;
    h.count1 = 2;
    WriteNodeHeader(w, h);
    // Six groups at six bits each make 36 bits. Count 1 is the fifth group, hence bit 4 * 6 = 24,
    // and Finish pads the header to two 32-bit words.
    EXPECT_EQ(w.BitPosition(), 36u);
    const auto b = w.Finish();
    EXPECT_EQ(b, (std::vector<std::uint8_t>{0x03, 0x00, 0x00, 0x02, 0, 0, 0, 0}));  // count 1 at bit 24
    CLookupFileReader r(b.data(), b.size(), "n");
    const SNodeHeader back = ReadNodeHeader(r, "n");
    EXPECT_EQ(back.value1, 3u);
    EXPECT_EQ(back.count1, 2u);
    EXPECT_EQ(back.start1, 0u);
    // Written through the tree writer, the next node starts at key 2.
    TreeFixture t(Records({u"A", u"B", u"C"}), 3);
    CLookupFileReader r2(t.bytes.data(), t.bytes.size(), "t");
    // The block opens with a four-byte offset word, so its first node starts at position + 4. At
    // fan-out 3 that node holds A and B.
    r2.Seek(t.position + 4, 4, "t");
    EXPECT_EQ(ReadNodeHeader(r2, "t").count1, 2u);
}

TEST(KeyTreeFile, NodeTableFollowsTheNodes) {
    std::vector<std::u16string> keys;
    // The keys are the digits 1 to 9, so each text shows its own rank and the tree has the shape
    // the builder test gives for nine records.
    for (int i = 1; i <= 9; ++i) keys.push_back(std::u16string(1, static_cast<char16_t>(u'0' + i)));
    TreeFixture t(Records(keys), 3);
    CLookupFileReader r(t.bytes.data(), t.bytes.size(), "t");
    r.Seek(t.position, 4, "t");
    const std::uint32_t table = r.U32("t");
    // Five nodes of 36 bits (two words) each follow the offset word.
    EXPECT_EQ(table, 4u + 5 * 8);
    // The offset word counts from the start of the block, not of the file, so the block's position
    // has to be added.
    r.Seek(t.position + table, 1, "t");
    const auto ids = PlainLists().read(r, "t");
    const auto positions = PlainLists().read(r, "t");
    EXPECT_EQ(ids, (std::vector<std::uint32_t>{1, 3, 2, 4, 5}));
    // The two lists run in parallel: entry i of one belongs to entry i of the other. Positions
    // count from the block's start, so the first node is at 4, after the offset word, and node 2,
    // third in the stream, is at 20.
    EXPECT_EQ(positions, (std::vector<std::uint32_t>{4, 12, 20, 28, 36}));
    // Root position, first node, last node: in this order.
    EXPECT_EQ(r.VU(5, "t"), 36u);
    EXPECT_EQ(r.VU(5, "t"), 1u);
    EXPECT_EQ(r.VU(5, "t"), 5u);
    // Keys in node order: 1,2 | 4,5 | 3,6 | 7,8 | 9.
    EXPECT_EQ(t.keys.texts, (std::vector<std::u16string>{u"1", u"2", u"4", u"5", u"3", u"6", u"7", u"8", u"9"}));
}

// A block written with its keys and child numbers listed from 0, then coded
// again at other starts, is the block written at those starts: in one node
// and in many, with headers that keep their words and ones that grow past
// them (the nodes, then the table, move).
TEST(KeyTreeFile, ARelocatedBlockIsTheBlockWrittenAtItsStarts) {
    // The starts are picked around the header's five-bit groups: 31 is the largest number that
    // fits in five bits, 32 the first that does not, and 1 << 25 needs 26 bits.
    struct SCase {
        std::size_t keys;
        std::uint32_t f, keyBase, childBase;
    };
    const SCase cases[] = {
        {1, 3, 0, 0},         {9, 3, 0, 0},        {9, 3, 31, 7},         {9, 3, 32, 1000},
        {1, 3, 1u << 25, 0},  {2, 500, 1u << 25, 1u << 20}, {9, 3, 1u << 20, 1u << 15}, {700, 4, 1u << 25, 1u << 20},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.keys << " keys, fan-out " << c.f << ", from key " << c.keyBase
                                          << " and child " << c.childBase);
        std::vector<std::u16string> texts;
        // Key i is k, a letter chosen by i % 26 and 1 + i / 26 letters z: 0 gives kAz, 26 gives
        // kAzz, 27 gives kBzz. No two indexes give the same key, even in the 700-key case.
        for (std::size_t i = 0; i < c.keys; ++i) texts.push_back(u"k" + std::u16string(1, static_cast<char16_t>(u'A' + i % 26)) +
                                                                 std::u16string(1 + i / 26, u'z'));
        const std::vector<SKeyValue> records = Records(texts);
        // Writes the same records on each call, since the index i starts again at 0. Key texts and
        // values are dropped because only the block, its child list and the reported nodes are
        // compared.
        const auto write = [&](CLookupFileWriter& w, std::uint32_t keyBase, std::vector<std::uint32_t>& children,
                               SKeyTreeNodes* nodes = nullptr) {
            std::size_t i = 0;
            std::vector<std::uint32_t> values;
            return WriteKeyTree(
                w, records.size(),
                [&](SKeyValue& r) {
                    if (i >= records.size()) return false;
                    r = records[i++];
                    return true;
                },
                c.f, keyBase, [](const std::u16string&) {}, values, children, FileNodeTableLists(), nodes);
        };
        // The nodes the writer reports are those read back from the block's
        // start, wherever the block starts.
        const auto sameNodes = [](const SKeyTreeNodes& a, const SKeyTreeNodes& b) {
            EXPECT_EQ(a.headers.size(), b.headers.size());
            // The loop stops at the shorter list, so a difference in length is reported by the
            // check above without reading past the end of either.
            for (std::size_t i = 0; i < std::min(a.headers.size(), b.headers.size()); ++i) {
                const SNodeHeader &x = a.headers[i], &y = b.headers[i];
                EXPECT_EQ(std::vector<std::uint32_t>({x.value1, x.value2, x.start1, x.start2, x.count1, x.count2}),
                          std::vector<std::uint32_t>({y.value1, y.value2, y.start1, y.start2, y.count1, y.count2}))
                    << "node " << i;
            }
            EXPECT_EQ(a.ids, b.ids);
            EXPECT_EQ(a.positions, b.positions);
            EXPECT_EQ(std::vector<std::uint32_t>({a.table, a.rootPosition, a.firstId, a.lastId}),
                      std::vector<std::uint32_t>({b.table, b.rootPosition, b.firstId, b.lastId}));
        };
        CLookupFileWriter apart, shifted;
        std::vector<std::uint32_t> ownChildren, shiftedChildren;
        SKeyTreeNodes reported, shiftedReported;
        write(apart, 0, ownChildren, &reported);
        const std::vector<std::uint8_t> block = apart.Finish();
        sameNodes(reported, ReadKeyTreeNodes(block.data(), block.size(), FileNodeTableLists()));
        shifted.U32(7);
        write(shifted, 0, shiftedChildren, &shiftedReported);
        const std::vector<std::uint8_t> shiftedBytes = shifted.Finish();
        // The reader is handed the block from byte 4 on. This works because offsets inside the
        // block count from its own start, so the word written ahead of it changes none of them.
        sameNodes(shiftedReported, ReadKeyTreeNodes(shiftedBytes.data() + 4, shiftedBytes.size() - 4, FileNodeTableLists()));

        CLookupFileWriter expected, relocated;
        expected.U32(7);
        relocated.U32(7);
        // The writer appends child numbers to this list, so filling it with childBase entries
        // beforehand makes the block's children start at that index.
        std::vector<std::uint32_t> children(c.childBase);
        EXPECT_EQ(write(expected, c.keyBase, children), 4u);
        // The child numbers themselves do not depend on the starts. Only their place in the list
        // does, so what follows the filler equals the list written from 0.
        EXPECT_EQ(std::vector<std::uint32_t>(children.begin() + c.childBase, children.end()), ownChildren);
        // Relocation works from the finished block and its reported nodes alone, without the
        // records. Both writers have one word in front, so both blocks start at 4 and the complete
        // byte sequences can be compared.
        EXPECT_EQ(RelocateKeyTree(relocated, reported, block.data(), block.size(), c.keyBase, c.childBase,
                                  FileNodeTableLists()),
                  4u);
        EXPECT_EQ(relocated.Finish(), expected.Finish());
    }
}

TEST(KeyTreeFile, SearchCases) {
    const CCharMap map;
    const CPrefixMatcher matcher(map, true);
    // At fan-out 3 the sorted keys fall into leaves ASH, BIRCH; ELM, MAIN; MAIN RD, MAIN ST and
    // OAK. CEDAR and MAIN AVE sit in the node above the first three, and MAPLE is the root.
    TreeFixture t(Records({u"ASH", u"MAIN RD", u"MAIN ST", u"OAK", u"MAPLE", u"MAIN", u"ELM", u"BIRCH", u"CEDAR",
                           u"MAIN AVE"}),
                  3);
    STreePosition p;
    // MAIN AVE in an inner node matches too, but MAIN in the leaf to its left comes first. A
    // search must not settle for the first match it meets on the way down.
    ASSERT_TRUE(t.tree->Search(u"main", matcher, p));
    EXPECT_EQ(std::u16string(t.tree->Key(p)), u"MAIN");
    // The trailing space rules out MAIN itself, so the answer is now the key in the inner node and
    // not one from a leaf.
    ASSERT_TRUE(t.tree->Search(u"MAIN ", matcher, p));
    EXPECT_EQ(std::u16string(t.tree->Key(p)), u"MAIN AVE");
    // Each key begins with the empty prefix, so the result is the first key of the tree.
    ASSERT_TRUE(t.tree->Search(u"", matcher, p));
    EXPECT_EQ(p, t.tree->First());
    EXPECT_FALSE(t.tree->Search(u"AA", matcher, p));  // before every key
    EXPECT_FALSE(t.tree->Search(u"ZZ", matcher, p));
    // MAINE would sort between MAIN ST and MAPLE. A following key exists, but it does not begin
    // with the prefix, so the search has to compare the key it lands on before reporting success.
    EXPECT_FALSE(t.tree->Search(u"MAINE", matcher, p));
    ASSERT_TRUE(t.tree->Search(u"OAK", matcher, p));
    EXPECT_EQ(p, t.tree->Last());
    // A single-node tree.
    TreeFixture one(Records({u"X"}), 60);
    ASSERT_TRUE(one.tree->Search(u"X", matcher, p));
    EXPECT_EQ(one.tree->Value(p), 100u);
}

// Every prefix of every key, at several fan-outs: the search finds the
// first key in order with that prefix; walks forward and back visit every
// key once, in order.
TEST(KeyTreeFile, SearchAndWalksAgreeWithTheSortedList) {
    // The fixed seed gives the same keys on every run.
    std::mt19937 rng(7);
    std::vector<std::u16string> keys;
    for (int i = 0; i < 700; ++i) {
        std::u16string k;
        const int n = 1 + static_cast<int>(rng() % 6);
        // Four letters and lengths of one to six produce many keys that are prefixes of others,
        // and many prefixes shared by long runs of keys.
        for (int j = 0; j < n; ++j) k += static_cast<char16_t>(u'A' + rng() % 4);
        keys.push_back(k);
    }
    std::sort(keys.begin(), keys.end());
    // Duplicates are removed so that each key has one rank, which the value check below relies on.
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    const CCharMap map;
    const CPrefixMatcher matcher(map, false);
    for (std::uint32_t f : {2u, 3u, 4u, 7u, 60u, 500u}) {
        TreeFixture t(Records(keys), f);
        std::vector<std::u16string> forward;
        STreePosition p = t.tree->First();
        // First already stands on a key, so the body runs before the first step. Next moves the
        // position and returns false once there is no further key; Prev does the same backwards.
        do forward.push_back(t.tree->Key(p));
        while (t.tree->Next(p));
        ASSERT_EQ(forward, keys) << f;
        std::vector<std::u16string> backward;
        p = t.tree->Last();
        do backward.push_back(t.tree->Key(p));
        while (t.tree->Prev(p));
        std::reverse(backward.begin(), backward.end());
        ASSERT_EQ(backward, keys) << f;
        for (const std::u16string& k : keys)
            for (std::size_t l = 1; l <= k.size(); ++l) {
                const std::u16string prefix = k.substr(0, l);
                // The prefix comes from an existing key, so the first key not less than it is sure
                // to begin with it. That makes lower_bound a valid model of the search.
                const auto first = std::lower_bound(keys.begin(), keys.end(), prefix);
                ASSERT_TRUE(t.tree->Search(prefix.c_str(), matcher, p));
                ASSERT_EQ(std::u16string(t.tree->Key(p)), *first) << f;
                ASSERT_EQ(t.tree->Value(p), 100u + (first - keys.begin()));
            }
    }
}

TEST(ListCursor, StopsAfterItsEndOrItsPrefix) {
    std::vector<std::u16string> keys;
    // The keys run from KA0 to KE9, ten per letter, so KB3 has index 13 and KC7 index 27.
    for (int i = 0; i < 50; ++i) keys.push_back(u"K" + std::u16string(1, static_cast<char16_t>(u'A' + i / 10)) +
                                                std::u16string(1, static_cast<char16_t>(u'0' + i % 10)));
    TreeFixture t(Records(keys), 3);
    const CCharMap map;
    const CPrefixMatcher matcher(map, false);
    STreePosition from, to;
    ASSERT_TRUE(t.tree->Search(u"KB3", matcher, from));
    ASSERT_TRUE(t.tree->Search(u"KC7", matcher, to));
    CListCursor range(*t.tree, from, to);
    std::vector<std::u16string> seen;
    for (STreePosition p; range.Next(p);) seen.push_back(t.tree->Key(p));
    EXPECT_TRUE(range.IsAtEnd());
    // Both ends belong to the range: keys 13 to 27, fifteen in all, which is why the iterator end
    // is 28.
    EXPECT_EQ(seen, std::vector<std::u16string>(keys.begin() + 13, keys.begin() + 28));
    // From the prefix search: no end, the prefix stops it.
    ASSERT_TRUE(t.tree->Search(u"KD", matcher, from));
    // An empty end position means no end. The cursor then runs until the predicate refuses a key,
    // here KE0 at index 40.
    CListCursor prefix(*t.tree, from, {}, [&](const char16_t* k) { return matcher.Accepts(u"KD", k); });
    seen.clear();
    for (STreePosition p; prefix.Next(p);) seen.push_back(t.tree->Key(p));
    EXPECT_EQ(seen, std::vector<std::u16string>(keys.begin() + 30, keys.begin() + 40));
    // The whole tree, and a one-key range.
    CListCursor all(*t.tree, t.tree->First());
    std::size_t n = 0;
    for (STreePosition p; all.Next(p);) ++n;
    EXPECT_EQ(n, keys.size());
    // Equal ends make a range of one key: the first Next delivers it and the second returns false.
    CListCursor single(*t.tree, to, to);
    STreePosition p;
    EXPECT_TRUE(single.Next(p));
    EXPECT_FALSE(single.Next(p));
}

TEST(KeyTreeFile, DamagedBlocksFail) {
    std::vector<std::u16string> keys;
    for (int i = 0; i < 40; ++i) keys.push_back(std::u16string(1, static_cast<char16_t>(u'A' + i)));
    TreeFixture t(Records(keys), 4);
    // Every truncation fails to open, or fails on the first walk.
    const auto good = t.bytes;
    // The cut moves in whole words. The condition n + 4 <= size leaves out the full length, which
    // would open and walk without an error.
    for (std::size_t n = 0; n + 4 <= good.size(); n += 4) {
        t.bytes.assign(good.begin(), good.begin() + n);
        EXPECT_THROW(
            {
                t.Open();
                STreePosition p = t.tree->First();
                while (t.tree->Next(p)) {
                }
            },
            CLookupFileError)
            << n;
    }
    // Lists of different lengths: the identifier list loses its last entry.
    t.bytes = good;
    CLookupFileReader r(good.data(), good.size(), "t");
    r.Seek(t.position, 4, "t");
    const std::uint32_t table = r.U32("t");
    t.bytes[t.position + table] = static_cast<std::uint8_t>(t.bytes[t.position + table] - 1);
    EXPECT_THROW(t.Open(), CLookupFileError);
    // A node whose keys lie past the key storage.
    t.bytes = good;
    // The block itself is intact again, but it refers to 40 keys and only 10 remain. The error
    // comes from matching the nodes against the storages, not from the block's bytes.
    t.keys.texts.resize(10);
    t.values.values.resize(10);
    EXPECT_THROW(
        {
            t.Open();
            STreePosition p = t.tree->First();
            while (t.tree->Next(p)) {
            }
        },
        CLookupFileError);
}

TEST(DerivedStorages, ComposedAndJoined) {
    CMemoryValueStorage index, ids0, ids1;
    CMemoryTextStorage main, empty;
    main.texts = {u"Oak", u"Main"};
    empty.texts = {u"", u"ST"};
    // The index picks a row, each identifier list turns the row into a text number for its column,
    // and the texts are joined with character 13. Entry 1 is row 0: number 0 gives Oak, number 1
    // gives ST.
    index.values = {1, 0};
    ids0.values = {0, 1};
    ids1.values = {1, 0};
    CComposedStorage composed(ids0, main);
    EXPECT_EQ(std::u16string(composed.Get(1)), u"Main");
    CJoinedKeyStorage joined(index, {&ids0, &ids1}, {&main, &empty}, 13);
    EXPECT_EQ(joined.GetCount(), 2u);
    // The separator stays even when the text after it is empty.
    EXPECT_EQ(std::u16string(joined.Get(0)), u"Main\r");   // row a = 1: Main and the empty text
    EXPECT_EQ(std::u16string(joined.Get(1)), u"Oak\rST");
    // The joined storage reads the lists at the time of the call, so this later change takes
    // effect. Row 1 now asks for text 7 of a storage with two texts and has to fail.
    ids1.values = {1, 7};
    EXPECT_THROW(joined.Get(0), CLookupFileError);
    // The identifier list has two entries, so index 2 is already past its end.
    EXPECT_THROW(composed.Get(2), CLookupFileError);
}

}  // namespace
