// The key tree writer's trees at fan-out 3: identifiers, records, children,
// parents and the writing order.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <sstream>

#include "engine/geocode/keytree/KeyTreeBuilder.h"

namespace {

// "id [records] children -> parent" per node, in writing order.
std::string Tree(std::uint32_t n, std::uint32_t f, geocode::SKeyTreeTrailer* trailer = nullptr) {
    // Records are the numbers 1 to n, so a record's value is also its rank and the expected
    // strings can be read as positions in the sorted list.
    std::vector<std::uint32_t> records;
    for (std::uint32_t i = 1; i <= n; ++i) records.push_back(i);
    std::ostringstream out;
    std::uint32_t position = 0;
    const auto t = geocode::BuildKeyTree<std::uint32_t>(records, f, [&](const geocode::SKeyTreeNode<std::uint32_t>& node) {
        out << node.id << " [";
        for (std::size_t i = 0; i < node.records.size(); ++i) out << (i ? "," : "") << node.records[i];
        out << "]";
        if (!node.children.empty()) {
            out << " children";
            for (std::uint32_t c : node.children) out << " " << c;
        }
        out << " -> " << node.parent << "; ";
        // The callback's result is taken as the position of the node just written. Here the first
        // node gets 16, the second 32 and so on, which makes a root written fifth lie at 80.
        return position += 16;
    });
    if (trailer) *trailer = t;
    return out.str();
}

TEST(KeyTreeBuilder, TreesAtFanOutThree) {
    // A root is its own parent. That is how a reader of these strings, and the walk in the test
    // below, recognises it.
    EXPECT_EQ(Tree(1, 60), "1 [1] -> 1; ");
    EXPECT_EQ(Tree(2, 3), "1 [1,2] -> 1; ");
    // A node holds at most two records at fan-out 3, so record 3 moves up into a new node 2.
    // Nothing lies to its right yet, so node 2 has one child for its one record, not two.
    EXPECT_EQ(Tree(3, 3), "1 [1,2] -> 2; 2 [3] children 1 -> 2; ");
    // Record 4 opens leaf 3. Node 2 is written before that leaf and already names it as a child,
    // so child identifiers can point forward in the stream.
    EXPECT_EQ(Tree(4, 3), "1 [1,2] -> 2; 2 [3] children 1 3 -> 2; 3 [4] -> 2; ");
    geocode::SKeyTreeTrailer nine;
    // Node 2 precedes node 4 in the stream.
    EXPECT_EQ(Tree(9, 3, &nine),
              "1 [1,2] -> 2; 3 [4,5] -> 2; 2 [3,6] children 1 3 4 -> 5; 4 [7,8] -> 2; 5 [9] children 2 -> 5; ");
    // The trailer lists identifiers in writing order, not in ascending order.
    EXPECT_EQ(nine.ids, (std::vector<std::uint32_t>{1, 3, 2, 4, 5}));
    EXPECT_EQ(nine.rootPosition, 80u);
    EXPECT_EQ(nine.lastId, 5u);
    geocode::SKeyTreeTrailer ten;
    EXPECT_EQ(Tree(10, 3, &ten),
              "1 [1,2] -> 2; 3 [4,5] -> 2; 2 [3,6] children 1 3 4 -> 5; 4 [7,8] -> 2; 5 [9] children 2 6 -> 5; "
              "6 [10] -> 5; ");
    // The last identifier belongs to the node with the last record. With nine records that is the
    // root, node 5; the tenth goes into a new leaf, node 6, under the same root.
    EXPECT_EQ(ten.lastId, 6u);
    // Two levels at fan-out 3 hold 2 records in the root and 2 in each of 3 leaves, 8 in all, so
    // the ninth record needs a third level.
    EXPECT_EQ(geocode::KeyTreeLevels(8, 3), 2u);
    EXPECT_EQ(geocode::KeyTreeLevels(9, 3), 3u);
    EXPECT_EQ(Tree(0, 3), "");
    // Fan-out 1 would leave f - 1 = 0 records per node, so it is refused.
    EXPECT_THROW(Tree(3, 1), std::invalid_argument);
}

}  // namespace

namespace {

// Every tree of up to 400 records at fan-outs 2..6 and some at 60 and 500:
// an in-order walk from the root yields the records in order, links agree
// both ways, nodes hold at most f - 1 records and 0, r or r + 1 children.
TEST(KeyTreeBuilder, EveryTreeIsAValidBTree) {
    for (std::uint32_t f : {2u, 3u, 4u, 5u, 6u, 60u, 500u})
        for (std::uint32_t n = 1; n <= (f >= 60 ? 40000u : 400u); n += (f >= 60 ? 997u : 1u)) {
            std::vector<std::uint32_t> records(n);
            for (std::uint32_t i = 0; i < n; ++i) records[i] = i;
            // Nodes are copied into a map by identifier because they arrive out of identifier
            // order and links may name nodes that come later. The checks therefore start only
            // after the whole tree is built.
            std::map<std::uint32_t, geocode::SKeyTreeNode<std::uint32_t>> nodes;
            const auto t = geocode::BuildKeyTree<std::uint32_t>(records, f, [&](const auto& node) {
                EXPECT_TRUE(nodes.emplace(node.id, node).second) << "node written twice";
                return static_cast<std::uint32_t>(nodes.size());
            });
            ASSERT_EQ(t.ids.size(), nodes.size());
            std::uint32_t rootId = 0;
            for (const auto& [id, node] : nodes) {
                ASSERT_LE(node.records.size(), f - 1);
                ASSERT_FALSE(node.records.empty());
                const std::size_t r = node.records.size(), ch = node.children.size();
                ASSERT_TRUE(ch == 0 || ch == r || ch == r + 1) << "f " << f << " n " << n << " node " << id;
                if (node.parent == id) rootId = id;
                for (std::uint32_t child : node.children) {
                    // This check must come before the next one: operator[] on the map would
                    // quietly insert an empty node for an unknown child.
                    ASSERT_TRUE(nodes.count(child)) << "f " << f << " n " << n << " child " << child;
                    ASSERT_EQ(nodes[child].parent, id) << "f " << f << " n " << n << " child " << child;
                }
            }
            ASSERT_NE(rootId, 0u);
            ASSERT_EQ(nodes.begin()->first, 1u);
            // In-order walk.
            std::vector<std::uint32_t> seen;
            // The lambda calls itself through the std::function it is stored in. The loop runs one
            // step past the last record to reach the child on its right; the two size tests skip
            // children a leaf or a node with r children does not have.
            std::function<void(std::uint32_t)> walk = [&](std::uint32_t id) {
                const auto& node = nodes[id];
                for (std::size_t i = 0; i <= node.records.size(); ++i) {
                    if (i < node.children.size()) walk(node.children[i]);
                    if (i < node.records.size()) seen.push_back(node.records[i]);
                }
            };
            walk(rootId);
            // Equality also rules out unreachable nodes and nodes reached twice, since their
            // records would be absent from the walk or repeated in it.
            ASSERT_EQ(seen, records) << "f " << f << " n " << n;
            ASSERT_EQ(nodes[t.lastId].records.back(), n - 1);
            ASSERT_EQ(nodes[1].records.front(), 0u);
        }
}

}  // namespace

namespace {

// The source form of the builder takes the record count up front and pulls records one at a time
// until the source returns false.
TEST(KeyTreeBuilder, FromASourceThatEndsEarly) {
    std::uint32_t next = 0;
    const std::function<bool(std::uint32_t&)> five = [&](std::uint32_t& r) {
        if (next >= 5) return false;
        r = next++;
        return true;
    };
    std::size_t nodes = 0;
    const std::function<std::uint32_t(const geocode::SKeyTreeNode<std::uint32_t>&)> count = [&](const auto&) {
        return static_cast<std::uint32_t>(++nodes);
    };
    EXPECT_EQ(geocode::BuildKeyTree<std::uint32_t>(5, five, 3, count).lastId, 3u);
    // The source keeps its place in this captured counter, so it must be rewound before the second
    // build. Then five records meet an announced count of six, and the builder throws instead of
    // finishing a shorter tree.
    next = 0;
    EXPECT_THROW(geocode::BuildKeyTree<std::uint32_t>(6, five, 3, count), std::runtime_error);
}

}  // namespace
