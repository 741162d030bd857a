/*
 * Runs the layer walk over small in-memory trees and the application choice over a table of
 * situations. Check hands a Node tree to CheckLayerKinds through two callbacks, one listing a
 * layer's children and one giving its facts, and records each name whose facts were asked for. The
 * tests read that record to tell how far the walk went and where it stopped. ChooseApplication
 * gets hand-made verdicts instead, so its table depends on no tree.
 */
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "launcher/choice/Choice.h"

namespace {

using launcher::LayerFacts;
using launcher::LayerVerdicts;
using launcher::Target;

struct Node {
    std::string name;
    bool group = false;
    LayerFacts facts;
    std::vector<std::shared_ptr<Node>> kids;
    // A tree 20,000 deep is taken apart in a loop: recursion through the
    // nested releases would exhaust the stack of an instrumented build.
    ~Node() {
        std::vector<std::shared_ptr<Node>> pending = std::move(kids);
        while (!pending.empty()) {
            std::shared_ptr<Node> n = std::move(pending.back());
            pending.pop_back();
            // Only a node this loop alone owns gives up its kids. The check matters while trees
            // are built: the declared destructor leaves Node no move constructor, so make_shared
            // copies the temporary, which then dies while the new node shares its kids. Without
            // the count, that death would strip the grandchildren out of the live tree.
            if (n && n.use_count() == 1)
                for (std::shared_ptr<Node>& k : n->kids) pending.push_back(std::move(k));
        }
    }
};
using Layer = std::shared_ptr<Node>;

Layer Leaf(std::string name, bool globeOnly = false, bool globeProperty = false) {
    return std::make_shared<Node>(Node{std::move(name), false, {globeOnly, globeProperty}, {}});
}
Layer Group(std::vector<Layer> kids) { return std::make_shared<Node>(Node{"group", true, {}, std::move(kids)}); }

// Groups nested `depth` deep around one globe-only leaf.
Layer Nested(int depth) {
    // The leaf is globe-only, so mapCompatible turns false exactly when the walk gets down to it.
    Layer l = Leaf("deep", true);
    for (int i = 0; i < depth; ++i) l = Group({l});
    return l;
}

struct Walk {
    bool ok;
    LayerVerdicts verdicts;
    std::vector<std::string> visited;
};

Walk Check(const Layer& root) {
    Walk w;
    w.ok = launcher::CheckLayerKinds(
        root,
        [](const Layer& l, std::vector<Layer>& out) {
            // The kids are copied, so the tree stays whole. Neither callback tests for null:
            // CheckLayerKinds must skip null layers before calling them, which the null root and
            // null child below rely on.
            out = l->kids;
            return l->group;
        },
        [&](const Layer& l) {
            // A group would show up here as "group"; the expected lists hold leaves alone, so
            // groups must not be asked for facts.
            w.visited.push_back(l->name);
            return l->facts;
        },
        w.verdicts);
    return w;
}

TEST(CheckLayerKinds, WalksGroupsInOrderAndStopsWhenSettled) {
    Walk w = Check(Group({Leaf("a"), Group({Leaf("b"), Leaf("c", false, true)}), Leaf("d")}));
    EXPECT_TRUE(w.ok);
    EXPECT_EQ(w.visited, (std::vector<std::string>{"a", "b", "c", "d"}));
    EXPECT_TRUE(w.verdicts.usesGlobe);
    EXPECT_TRUE(w.verdicts.mapCompatible);

    // "a" clears mapCompatible and "b" sets usesGlobe. Neither verdict can change after that, so
    // "c" is not visited. In the tree above mapCompatible was still open after "c", so "d" was.
    w = Check(Group({Leaf("a", true), Leaf("b", false, true), Leaf("c")}));
    EXPECT_EQ(w.visited, (std::vector<std::string>{"a", "b"}));
    EXPECT_TRUE(w.verdicts.usesGlobe);
    EXPECT_FALSE(w.verdicts.mapCompatible);

    w = Check(nullptr);
    EXPECT_TRUE(w.ok);
    EXPECT_TRUE(w.visited.empty());
    w = Check(Group({nullptr, Leaf("x")}));
    EXPECT_EQ(w.visited, std::vector<std::string>{"x"});
}

// Deep nesting neither overflows the stack nor counts: past the limit the
// file is unreadable and keeps the starting verdicts.
TEST(CheckLayerKinds, NestingIsBounded) {
    Walk w = Check(Nested(launcher::kMaxGroupDepth));
    EXPECT_TRUE(w.ok);
    EXPECT_FALSE(w.verdicts.mapCompatible);
    // One level past the limit must fail just as a depth far past it does.
    for (int depth : {launcher::kMaxGroupDepth + 1, 20000}) {
        w = Check(Nested(depth));
        EXPECT_FALSE(w.ok) << depth;
        EXPECT_TRUE(w.visited.empty());
        EXPECT_TRUE(w.verdicts.mapCompatible);
        EXPECT_FALSE(w.verdicts.usesGlobe);
    }
}

TEST(ChooseApplication, Table) {
    struct Case {
        bool map, globe, installed, usesGlobe, mapCompatible;
        Target want;
    } cases[] = {
        // No globe application: everything to the map.
        {false, false, false, true, false, Target::Map},
        {false, true, false, true, false, Target::Map},
        // A globe-only layer: the globe even when only the map runs.
        {true, false, true, false, false, Target::Globe},
        {false, false, true, false, false, Target::Globe},
        // Exactly one running: that one.
        {true, false, true, true, true, Target::Map},
        {false, true, true, false, true, Target::Globe},
        // Both or neither: by the globe properties.
        {false, false, true, false, true, Target::Map},
        {false, false, true, true, true, Target::Globe},
        {true, true, true, false, true, Target::Map},
        {true, true, true, true, true, Target::Globe},
    };
    for (const Case& c : cases) {
        launcher::Situation s;
        s.mapRunning = c.map;
        s.globeRunning = c.globe;
        s.globeInstalled = c.installed;
        // In the order usesGlobe, mapCompatible, as in the last two flags of a Case.
        s.verdicts = {c.usesGlobe, c.mapCompatible};
        EXPECT_EQ(launcher::ChooseApplication(s), c.want)
            << c.map << c.globe << c.installed << c.usesGlobe << c.mapCompatible;
    }
    EXPECT_EQ(std::u16string(launcher::ServiceName(Target::Map)), u"Dorvane");
    EXPECT_EQ(std::u16string(launcher::ServiceName(Target::Globe)), u"Orbisk");
}

}  // namespace
