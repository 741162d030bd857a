/*
 * Checks the conversion of a turns table into two files: w.ftn with the oriented street paths and
 * w.tns with plain pairs of streets. TurnFixture writes the streets table, edge file and weights
 * file and sets the field names; a test then adds its own turns table, may change parameters, and
 * calls Run. The results are read back with ReadTurnFile and ReadPairs, and Codes gives the
 * messages posted on the way. The last test covers the case-insensitive ID filter by itself.
 */
#include <gtest/gtest.h>

#include <array>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "engine/network/build/topology/Topology.h"
#include "engine/network/build/turns/NoCaseIdFilter.h"
#include "engine/network/build/turns/TurnConversion.h"
#include "engine/network/build/turns/TurnFiles.h"
#include "engine/network/build/weights/WeightsFile.h"
#include "tests/engine/network/build/ParameterScope.h"
#include "tests/engine/network/build/RecordingSink.h"
#include "tests/engine/network/build/SmallTable.h"
#include "tests/support/TempDir.h"

using namespace netbuild;

namespace {

using Segments = std::vector<std::pair<std::int32_t, std::uint8_t>>;

std::vector<Segments> ReadTurnFile(const std::u16string& path) {
    CMyUnkPtr<CTurnPathList> list;
    EXPECT_TRUE(CTurnFileIO().ReadTurns(path, list));
    std::vector<Segments> out;
    // A failed read is already recorded above; returning here avoids using a list that was not
    // delivered.
    if (!list) return out;
    for (std::size_t i = 0; i < list->GetCount(); ++i) {
        CMyUnkPtr<CTurnPath> t;
        list->GetAt(i, t);
        Segments s;
        for (std::size_t k = 0; k < t->GetSegmentCount(); ++k) s.emplace_back(t->GetRecord(k), t->GetDirection(k));
        out.push_back(s);
    }
    return out;
}

std::vector<std::array<std::uint32_t, 2>> ReadPairs(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    const std::vector<std::uint8_t> b{std::istreambuf_iterator<char>(in), {}};
    auto word = [&](std::size_t at) {
        // The top byte is widened to unsigned first, because as a plain int a byte of 128 or more
        // shifted by 24 would not fit.
        return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
    };
    std::vector<std::array<std::uint32_t, 2>> out;
    EXPECT_GE(b.size(), 12u);
    // The expectation above does not stop the function, and word(4) would read past the end of a
    // shorter file.
    if (b.size() < 12) return out;
    // The count in the header must account for the exact file size: three pairs make 12 + 24 = 36
    // bytes. The 64-bit factor keeps a large damaged count from wrapping round to a matching size.
    EXPECT_EQ(b.size(), 12u + 8ull * word(4));
    for (std::size_t at = 12; at + 8 <= b.size(); at += 8) out.push_back({word(at), word(at + 4)});
    return out;
}

// Six streets: 0 (0-1), "ab12" (1-2), 2 (2-3, stored against its travel
// order), 3 (5-6, apart) and two streets "dup" (3-4).
struct TurnFixture {
    testsupport::TempDir dir{"turnconvert"};
    buildtest::ParameterScope params;
    buildtest::LogScope log;

    TurnFixture() {
        // The row number is the street number used in the edge, weights and turn files. The last
        // two rows share an ID on purpose, to show which of them a turn is matched to.
        buildtest::WriteTable(dir, "streets", {{"id", true, {"s0", "ab12", "s2", "s3", "dup", "dup"}}});
        const std::array<STopologyEdge, 6> edges = {{{0, 1}, {1, 2}, {2, 3}, {5, 6}, {3, 4}, {3, 4}}};
        CTopologyFile t;
        EXPECT_TRUE(t.Create(Win("w.tpl"), 6));
        for (std::uint32_t i = 0; i < 6; ++i) EXPECT_TRUE(t.WriteEdge(i, edges[i]));
        // The edges use junctions 0 to 6, so the count is 7.
        t.SetJunctionCount(7);
        t.Close();
        CWeightsFile w;
        EXPECT_TRUE(w.Create(Win("w.wts"), 6, 0, 0, 0));
        w.Close();
        EXPECT_TRUE(w.OpenReadWrite(Win("w.wts")));
        for (std::uint32_t i = 0; i < 6; ++i) {
            SWeightRecord r;
            // Bit 2 marks a street stored in its digitised order. Only street 2 lacks it, so
            // travel along its digitised direction comes out as direction 0 instead of 1.
            r.flags = i == 2 ? 0 : 4;
            EXPECT_TRUE(w.WriteRecord(i, r));
        }
        w.Close();
        // The values are column names. TurnsID names the ID column of the streets table, whereas
        // TurnID and the three after it name columns of the turns table.
        params.set.SetParam(u"FieldNames", u"TurnsID", u"id");
        params.set.SetParam(u"FieldNames", u"TurnID", u"ID");
        params.set.SetParam(u"FieldNames", u"SequenceN", u"SEQN");
        params.set.SetParam(u"FieldNames", u"StreetID", u"STREETID");
        params.set.SetParam(u"FieldNames", u"ShapeDirection", u"DIR");
    }
    std::u16string Win(const std::string& name) { return dir.Win(name); }
    bool Run(const std::string& turns = "turns.kvo") {
        return ConvertTurns(Win("streets.kvo"), Win(turns), Win("w.tns"), Win("w.ftn"), Win("w.tpl"),
                            Win("w.wts"), nullptr);
    }
    std::vector<int> Codes() const {
        std::vector<int> codes;
        for (const auto& [level, code, text] : log.sink.posts) codes.push_back(code);
        return codes;
    }
};

}  // namespace

TEST(TurnConversion, TurnsOrientedAndPairsWithoutTimeDomains) {
    TurnFixture f;
    // Turn 1 in three records out of order, interleaved with turn 2, whose
    // second street is missing; 3 undetermined and only connecting with
    // direction 0; 4 onto the later "dup"; 5 back onto the same street; 6
    // not connecting; 7 with a time domain.
    buildtest::WriteTable(f.dir, "turns",
                          {{"ID", false, {"1", "2", "1", "2", "1", "3", "3", "4", "4", "5", "5", "6", "6", "7", "7"}},
                           {"SEQN", false, {"3", "1", "1", "2", "2", "1", "2", "1", "2", "1", "2", "1", "2", "1", "2"}},
                           {"STREETID", true,
                            {"s2", "s3", " S0 ", "missing", "AB12", "ab12", "s0", "s2", "DUP", "s0", "s0", "s0", "s3",
                             "s0", "ab12"}},
                           {"DIR", true, {"", "t", "T", "", "F", "x", "", "T", "", "T", "", "T", "", "T", ""}}});
    // Turn 7 is listed twice and 99 belongs to no turn; neither stops the conversion. A turn with
    // a time domain stays in w.ftn, but its pair {0, 1} is left out of w.tns.
    buildtest::WriteTable(f.dir, "domains", {{"TURN", false, {"7", "99", "7"}}});
    f.params.set.SetParam(u"TurnsTimeDomain", u"Table", f.Win("domains.kvo").c_str());
    f.params.set.SetParam(u"TurnsTimeDomain", u"FieldID", u"TURN");
    ASSERT_TRUE(f.Run());
    // Records are grouped by ID and ordered by SEQN, and IDs match regardless of case and outer
    // blanks, so " S0 " is street 0. Turn 1 leaves street 0 at junction 1 and passes 1 and 2 in
    // turn; the "F" on its second record does not alter that. Turn 3 has no usable direction, but
    // its streets meet at junction 1, so both are run backwards. Turn 5 goes out on street 0 and
    // back. Turns 2 and 6 are dropped.
    const std::vector<Segments> expected = {
        {{0, 1}, {1, 1}, {2, 0}},  // street 2 stored against its travel order
        {{1, 0}, {0, 0}},
        {{2, 0}, {5, 1}},
        {{0, 1}, {0, 0}},
        {{0, 1}, {1, 1}},
    };
    EXPECT_EQ(ReadTurnFile(f.Win("w.ftn")), expected);
    // The pairs are written before the orientation: turn 6 stays in them.
    EXPECT_EQ(ReadPairs(f.dir.File("w.tns")), (std::vector<std::array<std::uint32_t, 2>>{{1, 0}, {2, 5}, {0, 3}}));
    EXPECT_EQ(f.Codes(), (std::vector<int>{194, 2028}));
    EXPECT_FALSE(f.dir.Exists("w.ftn.tmp"));
}

TEST(TurnConversion, FailuresAreReported) {
    struct Case {
        const char* name;
        std::vector<buildtest::SColumn> columns;
        const char16_t* turnsId;
        // Codes in the order posted. Where there are two, the first tells the cause and the second
        // the step that gave up because of it.
        std::vector<int> codes;
    } cases[] = {
        // The dBASE table the Kvo table was made from: no shape field.
        {"one field", {{"ID", false, {"1"}}}, u"id", {191, 186}},
        {"no direction field",
         {{"ID", false, {"1"}}, {"SEQN", false, {"1"}}, {"STREETID", true, {"s0"}}},
         u"id",
         {235, 186}},
        {"no TurnsID", {{"ID", false, {"1"}}, {"SEQN", false, {"1"}}}, u"", {185}},
        {"streets without the field",
         {{"ID", false, {"1"}}, {"SEQN", false, {"1"}}, {"STREETID", true, {"s0"}}, {"DIR", true, {"T"}}},
         u"nofield",
         {192, 187}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new fixture per case gives an empty folder and log, so neither files nor messages
        // carry over.
        TurnFixture f;
        buildtest::WriteTable(f.dir, "turns", c.columns);
        // Replaces the name set by the fixture, so it has to come after the fixture is built and
        // before Run.
        f.params.set.SetParam(u"FieldNames", u"TurnsID", c.turnsId);
        EXPECT_FALSE(f.Run(c.columns.size() == 1 ? "turns_src.dbf" : "turns.kvo"));
        EXPECT_EQ(f.Codes(), c.codes);
        EXPECT_FALSE(f.dir.Exists("w.ftn"));
    }
    TurnFixture f;
    EXPECT_FALSE(f.Run());  // no turns table
    EXPECT_EQ(f.Codes(), std::vector<int>{184});
}

// The filter may only err on one side: false means that no ID matches and the full compare can be
// skipped, while true still needs that compare. It does not trim, so "12 " is ruled out although
// "12" is present. One ID beyond ASCII makes the filter answer true even for the plain probe "13",
// since case folding can join such letters to ASCII ones, as the Kelvin sign U+212A to k.
TEST(TurnConversion, NoCaseIdFilterRulesOutOnlyIdsThatMatchNone) {
    struct Case {
        std::vector<std::u16string> ids;
        const char16_t* probe;
        bool mayMatch;
    } cases[] = {
        {{u"12", u"Ab7"}, u"12", true},
        {{u"12", u"Ab7"}, u"aB7", true},
        {{u"12", u"Ab7"}, u"AB7", true},
        {{u"12", u"Ab7"}, u"13", false},
        {{u"12", u"Ab7"}, u"12 ", false},
        {{u"12", u"Ab7"}, u"", false},
        {{u"", u"x"}, u"", true},
        {{}, u"12", false},
        // Text beyond ASCII is left to the full compare, on either side.
        {{u"12", u"Ab7"}, u"\u00c4b7", true},
        {{u"STRASSE"}, u"stra\u00dfe", true},
        {{u"stra\u00dfe", u"12"}, u"13", true},
        {{u"\u212a1"}, u"k2", true},
    };
    for (const Case& c : cases) {
        CNoCaseIdFilter filter;
        // All IDs go in before the probe, since an answer of false holds only for the IDs added so
        // far.
        for (const std::u16string& id : c.ids) filter.Add(id);
        EXPECT_EQ(filter.MayMatch(c.probe), c.mayMatch) << std::string(c.probe, c.probe + std::char_traits<char16_t>::length(c.probe));
    }
}
