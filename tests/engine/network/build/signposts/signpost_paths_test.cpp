// Path matching of the signposts on a small hand-made network: grouping,
// street matching (case, white space, the later street), the touching
// check, the two sequence modes and the message counts.
#include <gtest/gtest.h>

#include <map>

#include "engine/network/build/messages/BuildMessages.h"
#include "engine/network/build/signposts/SignpostPaths.h"
#include "tests/engine/network/build/RecordingSink.h"

using namespace netbuild;

namespace {

// Streets as junction pairs; no upper level.
class Levels final : public ISignpostLevels {
public:
    explicit Levels(std::vector<STopologyEdge> streets) : m_streets(std::move(streets)) {}
    // False for a street number past the list, leaving out untouched.
    bool GetStreetJunctions(std::uint32_t s, STopologyEdge& out) override {
        if (s >= m_streets.size()) return false;
        out = m_streets[s];
        return true;
    }
    // Refusing each mapping keeps the path edges on level 0, which Edges checks.
    bool MapToUpperLevel(SSignpostPathEdge&, int) override { return false; }

private:
    std::vector<STopologyEdge> m_streets;
};

// Gives each id a single element of sequence 0 and type 1, with records numbered in list order.
// That is enough for the path tests, which need the ids to exist and not their texts.
CSignpostAttributeTable Signposts(std::vector<std::uint64_t> ids) {
    std::vector<SSignpostElement> elements;
    std::uint32_t record = 0;
    for (std::uint64_t id : ids) elements.push_back({id, 0, 1, record++});
    CSignpostAttributeTable t;
    t.Group(elements);
    return t;
}

// Tests compare the whole map, so a message with an unexpected code fails them just as a missing
// one does.
std::map<int, int> Codes(const buildtest::RecordingSink& sink) {
    std::map<int, int> n;
    for (const auto& [level, code, text] : sink.posts) ++n[code];
    return n;
}

// Comparable copy of a path edge without its level. The floats can be compared exactly because the
// expected ends are 0 and 1.
struct Edge {
    std::uint64_t id;
    std::int32_t sequence;
    std::uint32_t street;
    float from, to;
    bool operator==(const Edge&) const = default;
};

std::vector<Edge> Edges(CSignpostPathIndex& index) {
    std::vector<Edge> out;
    for (const SSignpostPathEdge& e : index.Edges()) {
        EXPECT_EQ(e.level, 0u);
        out.push_back({e.id, e.sequence, e.edge, e.from, e.to});
    }
    return out;
}

}  // namespace

TEST(SignpostPaths, GroupsElementsByIdThenSequence) {
    std::vector<SSignpostElement> elements = {{9, 2, 3, 0}, {4, 0, 1, 1}, {9, 1, 1, 2}, {9, 0, -1, 3}, {4, 1, 2, 4}};
    CSignpostAttributeTable t;
    t.Group(elements);
    ASSERT_EQ(t.GetCount(), 2u);
    EXPECT_TRUE(elements.empty());
    // The result is a position in the grouped list, which is sorted by id: 4 comes before 9
    // although 9 was given first. An unknown id gives -1.
    EXPECT_EQ(t.FindFirst(4), 0);
    EXPECT_EQ(t.FindFirst(9), 1);
    EXPECT_EQ(t.FindFirst(5), -1);
    // Sequence numbers compare unsigned: -1 comes last.
    const auto& nine = t.Signposts()[1].elements;
    ASSERT_EQ(nine.size(), 3u);
    // Signpost 9 has sequences 2, 1 and -1 in records 0, 2 and 3. Sorted as unsigned numbers they
    // run 1, 2, 4294967295, hence records 2, 0, 3.
    EXPECT_EQ(nine[0].record, 2u);
    EXPECT_EQ(nine[1].record, 0u);
    EXPECT_EQ(nine[2].record, 3u);
    int b = 0, w = 0;
    t.GetMaxElementCounts(&b, &w);
    EXPECT_EQ(b, 1);
    EXPECT_EQ(w, 1);
}

TEST(SignpostPaths, MatchesChecksAndCountsPaths) {
    buildtest::LogScope log;
    // 0: 0-1, 1: 1-2, 2: 3-2 (stored against the path), 3: 7-8 (apart),
    // 4: "B" again, 1-2: the later street wins.
    Levels levels({{0, 1}, {1, 2}, {3, 2}, {7, 8}, {1, 2}});
    // Street names match without regard to case or surrounding white space, so " A " is found by
    // "a". "b" and "B" are the same name, and street 4 replaces street 1.
    const std::vector<std::u16string> streets = {u" A ", u"b", u"c", u"d", u"B"};
    CSignpostAttributeTable signposts = Signposts({5, 6, 7, 8, 10});
    std::vector<SSignpostPathRow> rows = {
        {5, 2, u"b"},  {5, 1, u"a"},  {5, 3, u"C"},    // connected, the last edge backward
        {6, 1, u"a"},                                  // one segment: broken, no message
        {7, 1, u"a"},  {7, 2, u"d"},                   // apart: 2027 names "a"
        {8, 1, u"x"},  {8, 2, u"a"},                   // "x" not a street: 2026
        {10, 1, u"a"}, {10, 2, u" c"},                 // white space of the index stays: 2026
        {99, 1, u"a"},                                 // no such signpost: 2025
    };
    CSignpostPathIndex index;
    index.Load(rows, signposts);
    // Load has dropped the row of signpost 99. This is why message 2031 counts from 11 rows, but
    // 2032 and 2033 from the remaining 10.
    EXPECT_EQ(index.Rows().size(), 10u);
    index.MatchStreets(streets);
    index.ValidatePaths(levels);
    // Signpost 5 alone survives, in sequence order a, b, c. Street 2 is stored as 3-2 while the
    // path enters it at junction 2, so it runs from 1 to 0.
    EXPECT_EQ(Edges(index), (std::vector<Edge>{{5, 1, 0, 0, 1}, {5, 2, 4, 0, 1}, {5, 3, 2, 1, 0}}));
    // 2033 counts both broken paths, signposts 6 and 7, but 2027 appears once because a path of a
    // single segment gets no message of its own.
    const std::map<int, int> codes = Codes(log.sink);
    EXPECT_EQ(codes, (std::map<int, int>{{2025, 1}, {2026, 2}, {2027, 1}, {2031, 1}, {2032, 1}, {2033, 1}}));
    const std::map<int, std::u16string> texts = {
        {2027, u"Signposts path index: Segment ID=a of signpost ID=7 is not connected."},
        {2031, u"Signposts path index: 1 segment(s) from 11 were not found in signposts attributes table. Those "
               u"signposts were ignored"},
        {2032, u"Signposts path index: 2 segment(s) from 10 were not found in streets table. Those signposts were "
               u"ignored"},
        {2033, u"Signposts path index: 2 segment(s) from 10 are not connected. Those signposts were ignored"},
    };
    for (const auto& [level, code, text] : log.sink.posts) {
        // Codes without an entry, 2025 and 2026, are checked by count alone.
        if (const auto it = texts.find(code); it != texts.end()) {
            EXPECT_EQ(text, it->second);
        }
    }
    // Signposts without a valid path are removed from the table, five becoming one, and the
    // survivor gets its streets in path order.
    index.MarkSignpostEdges(signposts);
    ASSERT_EQ(signposts.GetCount(), 1u);
    EXPECT_EQ(signposts.Signposts()[0].streets, (std::vector<std::int32_t>{0, 4, 2}));
}

TEST(SignpostPaths, StartAndEndSegmentsWhenASequenceIsZero) {
    buildtest::LogScope log;
    // Streets a (0-1) and b (5-6) share no junction. The first case still expects both and no
    // message, so start and end segments need not touch.
    Levels levels({{0, 1}, {5, 6}, {1, 2}});
    const std::vector<std::u16string> streets = {u"a", u"b", u"c"};
    struct Case {
        const char* what;
        std::vector<SSignpostPathRow> rows;
        std::vector<Edge> edges;
    } cases[] = {
        {"start 1, end 0", {{1, 0, u"b"}, {1, 1, u"a"}, {1, 2, u"c"}}, {{1, 1, 0, 0, 1}, {1, 0, 1, 0, 1}}},
        // No row of sequence 1: the first row (after sorting) stands in.
        {"no start", {{1, 0, u"b"}, {1, 2, u"c"}, {1, 3, u"a"}}, {{1, 0, 1, 0, 1}, {1, 0, 1, 0, 1}}},
        // No row of sequence 0 in this signpost: its last row.
        {"no end", {{1, 1, u"a"}, {1, 2, u"c"}, {2, 0, u"b"}, {2, 1, u"a"}},
         {{1, 1, 0, 0, 1}, {1, 2, 2, 0, 1}, {2, 1, 0, 0, 1}, {2, 0, 1, 0, 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CSignpostAttributeTable signposts = Signposts({1, 2});
        CSignpostPathIndex index;
        index.Load(c.rows, signposts);
        index.MatchStreets(streets);
        index.ValidatePaths(levels);
        EXPECT_EQ(Edges(index), c.edges);
    }
    // The log spans the loop, so this covers all three cases.
    EXPECT_TRUE(Codes(log.sink).empty());
}

TEST(SignpostPaths, DetailMessagesStopBelowTheLimit) {
    buildtest::LogScope log;
    // With a limit of 10, nine of the twelve missing streets get a 2026 message. The summary 2032
    // is still posted, and its totals, 12 from 24, include the ones not reported singly.
    log.sink.limit = 10;
    Levels levels({{0, 1}});
    std::vector<std::uint64_t> ids;
    std::vector<SSignpostPathRow> rows;
    for (std::uint64_t id = 1; id <= 12; ++id) {
        ids.push_back(id);
        rows.push_back({id, 1, u"a"});
        rows.push_back({id, 2, u"missing"});
    }
    CSignpostAttributeTable signposts = Signposts(ids);
    CSignpostPathIndex index;
    index.Load(rows, signposts);
    index.MatchStreets({u"a"});
    index.ValidatePaths(levels);
    EXPECT_EQ(Codes(log.sink), (std::map<int, int>{{2026, 9}, {2032, 1}}));
    EXPECT_EQ(std::get<2>(log.sink.posts.back()),
              u"Signposts path index: 12 segment(s) from 24 were not found in streets table. Those signposts were "
              u"ignored");
    // No path edge at all: the step ends without signposts.
    bool none = false;
    // The step ends by throwing the int 0, not a CException, so a handler for engine errors would
    // not catch it.
    try {
        index.MarkSignpostEdges(signposts);
    } catch (int v) {
        none = v == 0;
    }
    EXPECT_TRUE(none);
}

TEST(SignpostPaths, AnEmptyPathIndexFails) {
    buildtest::LogScope log;
    CSignpostAttributeTable signposts = Signposts({1});
    CSignpostPathIndex index;
    bool failed = false;
    try {
        // The sole row belongs to signpost 2, which is not in the table. Dropping it (2025) leaves
        // no rows, so Load itself posts 2030 and throws, before any street is matched.
        index.Load({{2, 1, u"a"}}, signposts);
    } catch (CException* e) {
        e->Delete();
        failed = true;
    }
    EXPECT_TRUE(failed);
    EXPECT_EQ(Codes(log.sink), (std::map<int, int>{{2025, 1}, {2030, 1}}));
}

TEST(SignpostPaths, IdTextsAndNumbers) {
    // The largest 64-bit id is accepted, with white space around it; the text one higher is among
    // the refused ones below.
    EXPECT_EQ(SignpostTextToId(u" 18446744073709551615 "), UINT64_MAX);
    // Plain numbers are read leniently: reading stops at the first character that is not a digit,
    // and a text without digits gives 0. Ids are strict, as "12a" below shows.
    EXPECT_EQ(SignpostTextToInt(u" 42abc"), 42);
    EXPECT_EQ(SignpostTextToInt(u"-7"), -7);
    EXPECT_EQ(SignpostTextToInt(u"x"), 0);
    for (const char16_t* bad : {u"", u"12a", u"18446744073709551616", u"-1"}) {
        bool refused = false;
        try {
            SignpostTextToId(bad);
        } catch (CException* e) {
            e->Delete();
            refused = true;
        }
        // A failure prints the length of the text, which tells the four apart: 0, 3, 20 and 2.
        EXPECT_TRUE(refused) << std::string(bad, bad + std::char_traits<char16_t>::length(bad)).size();
    }
}
