// The signposts step over a level-1 build of the real Berlin-Adlershof
// streets. The signposts themselves are synthetic (no real signpost data
// is at hand): exits named after the streets of their paths, each path a
// walk the test makes along the built topology.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "engine/core/geometry/shp.h"
#include "engine/network/build/driver/DistanceCalculator.h"
#include "engine/network/build/driver/RouteBuilder.h"
#include "engine/network/build/signposts/SignpostStep.h"
#include "engine/network/build/signposts/SignpostTables.h"
#include "engine/network/build/sources/SourceTableReader.h"
#include "engine/network/build/topology/Topology.h"
#include "engine/network/weights/weightfiles/WeightsFiles.h"
#include "extractor/kvowriter/ShapefileLoader.h"
#include "extractor/kvowriter/TableReadBack.h"
#include "platform/win32/paths.h"
#include "shapefil.h"
#include "tests/engine/network/build/ParameterScope.h"
#include "tests/engine/network/build/RecordingSink.h"
#include "tests/engine/network/build/SmallTable.h"
#include "tests/engine/network/build/signposts/SyntheticSignposts.h"
#include "tests/engine/network/weights/RealLevel.h"
#include "tests/support/TempDir.h"

using namespace netbuild;

namespace {

// The path carries no extension: the readers below add .dbf or .prj themselves, and SHPOpen takes
// the bare base name.
std::string Source() { return std::string(QUILLON_TEST_DATA_DIR) + "/streets/berlin_adlershof/streets"; }

// One record of the street shapefile. The x and y lists run in parallel, in degrees, with x the
// longitude and y the latitude, as Metres expects.
struct Street {
    std::string id, name;
    std::vector<double> x, y;
};

// Reads the attribute table and the shapes side by side by record number, so a street's index in
// the result is its record number. The test uses that same index as the edge number.
std::vector<Street> ReadStreets() {
    std::vector<Street> out;
    DBFHandle dbf = DBFOpen((Source() + ".dbf").c_str(), "rb");
    SHPHandle shp = SHPOpen(Source().c_str(), "rb");
    EXPECT_TRUE(dbf && shp);
    // EXPECT_TRUE does not stop the function, so a failed open returns an empty list here. The
    // size check at the start of the test then ends the run before streets are indexed.
    if (!dbf || !shp) return out;
    const int idField = DBFGetFieldIndex(dbf, "id"), nameField = DBFGetFieldIndex(dbf, "name");
    for (int r = 0; r < DBFGetRecordCount(dbf); ++r) {
        Street s;
        // DBFReadStringAttribute returns a pointer into a buffer that a later read may reuse, so
        // the text is copied into the street at once.
        s.id = DBFReadStringAttribute(dbf, r, idField);
        s.name = DBFReadStringAttribute(dbf, r, nameField);
        SHPObject* o = SHPReadObject(shp, r);
        s.x.assign(o->padfX, o->padfX + o->nVertices);
        s.y.assign(o->padfY, o->padfY + o->nVertices);
        SHPDestroyObject(o);
        out.push_back(std::move(s));
    }
    DBFClose(dbf);
    SHPClose(shp);
    return out;
}

// Great-circle metres on the mean sphere.
double Metres(double x1, double y1, double x2, double y2) {
    // The haversine formula: the arguments are degrees and d turns them into radians. One degree
    // of latitude on the same meridian gives b = 0 and 2 * r * 0.5 degrees, about 111195 m.
    constexpr double r = 6371008.8, d = 3.14159265358979323846 / 180;
    const double a = std::sin((y2 - y1) * d / 2), b = std::sin((x2 - x1) * d / 2);
    return 2 * r * std::asin(std::sqrt(a * a + std::cos(y1 * d) * std::cos(y2 * d) * b * b));
}

// The drawn fraction at measured fraction f, measured here.
double OwnPosition(const Street& s, double f) {
    // m holds each segment's length in metres and p its length in plain degrees. The two fractions
    // differ because a degree of longitude is shorter on the ground than a degree of latitude.
    // With m = 100, 300 and p = 1, 2, f = 0.5 gives t = 200; the first segment leaves t = 100, and
    // the result is (1 + 2 * 100 / 300) / 3 = 0.556.
    std::vector<double> m, p;
    double M = 0, P = 0;
    for (std::size_t i = 0; i + 1 < s.x.size(); ++i) {
        m.push_back(Metres(s.x[i], s.y[i], s.x[i + 1], s.y[i + 1]));
        p.push_back(std::hypot(s.x[i + 1] - s.x[i], s.y[i + 1] - s.y[i]));
        M += m.back();
        P += p.back();
    }
    double t = M * f, before = 0;
    for (std::size_t i = 0; i < m.size(); ++i) {
        // The last segment takes whatever is left, so rounding that pushes t slightly past its
        // length still yields a position. The final return is reached only by a line without
        // segments.
        if (t <= m[i] || i + 1 == m.size()) return (before + p[i] * t / m[i]) / P;
        t -= m[i];
        before += p[i];
    }
    return 1;
}

using signtest::Walk;

// A walk over the built topology's edges, named streets only after the first.
Walk MakeWalk(const std::vector<STopologyEdge>& edges, std::uint32_t first, std::size_t n,
              const std::vector<Street>& names) {
    // Hands the topology to the shared walk builder as look-ups by edge number. names is indexed
    // by that same number, so it must hold an entry for each edge the walk may try.
    return signtest::MakeWalk(
        static_cast<std::uint32_t>(edges.size()), first, n, [&](std::uint32_t e) { return edges[e].from; },
        [&](std::uint32_t e) { return edges[e].to; }, [&](std::uint32_t e) { return e == first || !names[e].name.empty(); });
}

}  // namespace

// The stages build on each other and share one folder and one parameter set. The first build
// writes the tables and flags that are checked next, the case table then runs further builds over
// the same streets, and the cancel at the end is compared with what the last successful case left
// behind.
TEST(Signposts, SyntheticExitsOnRealStreets) {
    testsupport::TempDir dir("signposts");
    weightstest::SRealLevelOptions options;
    options.oneWays = false;
    const std::vector<STopologyEdge> edges = weightstest::BuildRealLevel(dir, "berlin_adlershof/streets", options).edges;
    const std::u16string streetsTable = dir.Win("streets.kvo"), work = dir.Win("$R_TEMP$") + u"\\streets";
    buildtest::ParameterScope params;
    const std::vector<Street> streets = ReadStreets();
    // Record number and edge number must agree, since streets is indexed by edge from here on.
    ASSERT_EQ(streets.size(), edges.size());

    // Two kept signposts (walks of 3 and 2 named streets), one of a single
    // segment (dropped: not connected), one naming a segment no street has
    // (dropped), and a path row of a signpost without attributes.
    Walk three, two;
    // A start whose walk comes back empty is passed over, and the search goes on until a walk is
    // found. The size checks below catch a search that ran out of edges.
    for (std::uint32_t e = 0; e < edges.size() && three.streets.empty(); ++e)
        if (!streets[e].name.empty()) three = MakeWalk(edges, e, 3, streets);
    // Starts at the middle of the edge list. The flag check further down expects the two walks to
    // begin on different streets.
    for (std::uint32_t e = edges.size() / 2; e < edges.size() && two.streets.empty(); ++e)
        if (!streets[e].name.empty()) two = MakeWalk(edges, e, 2, streets);
    ASSERT_EQ(three.streets.size(), 3u);
    ASSERT_EQ(two.streets.size(), 2u);

    signtest::SSignpostTables tables;
    // Signpost 1001: exit, two branches, one toward (given out of order).
    tables.Element("1001", 3, 1, streets[three.streets[2]].name, "S");
    // The third argument is the kind of element: 0 the exit, 1 a branch, 2 a toward. Branches are
    // numbered by sequence, not by row order: sequence 2 becomes Branch1, and the "S" of sequence
    // 3, though written first, ends up in Branch2Dir.
    tables.Element("1001", 1, 0, "Exit " + streets[three.streets[0]].name, "");
    tables.Element("1001", 2, 1, streets[three.streets[1]].name, "N");
    tables.Element("1001", 4, 2, "Adlershof", "");
    // Signpost 1002: six branches, no toward, no exit name.
    for (int k = 1; k <= 6; ++k) tables.Element("1002", k, 1, "Branch " + std::to_string(k), k % 2 ? "E" : "W");
    tables.Element("1003", 1, 0, "single", "");
    tables.Element("1004", 1, 0, "unknown segment", "");
    // Path sequences count from 1, while the walk's list counts from 0. A segment is named by the
    // street's id text, not by its edge number.
    for (std::size_t k = 0; k < 3; ++k) tables.Path("1001", static_cast<int>(k + 1), streets[three.streets[k]].id);
    for (std::size_t k = 0; k < 2; ++k) tables.Path("1002", static_cast<int>(k + 1), streets[two.streets[k]].id);
    tables.Path("1003", 1, streets[two.streets[0]].id);
    tables.Path("1004", 1, streets[three.streets[0]].id);
    tables.Path("1004", 2, "999999999");
    tables.Path("2000", 1, streets[three.streets[0]].id);
    tables.Write(dir, "sign_attributes", "sign_paths");

    auto& p = params.set;
    // The path table takes its name from this one: signs.kvo brings signsq.kvo beside it, and the
    // index files carry the signsq stem too.
    p.SetParam(u"Signposts", u"Output", u"signs.kvo");
    p.SetParam(u"Signposts", u"Table", dir.Win("sign_attributes.kvo").c_str());
    p.SetParam(u"Signposts", u"ID", u"SIGN_ID");
    p.SetParam(u"Signposts", u"SEQ_NUM", u"SEQ_NUM");
    p.SetParam(u"Signposts", u"TYPE", u"ELEM_TYPE");
    p.SetParam(u"Signposts", u"TEXT", u"TEXT");
    p.SetParam(u"Signposts", u"LNG", u"LNG");
    p.SetParam(u"Signposts", u"DIR", u"DIR");
    p.SetParam(u"Signposts", u"TOWARD_TYP", u"TOW_TYP");
    p.SetParam(u"Signposts", u"Index_Table", dir.Win("sign_paths.kvo").c_str());
    p.SetParam(u"Signposts", u"Index_ID", u"SIGN_ID");
    // The two input tables name their sequence columns differently: SEQ_NUM in the attribute
    // table, SEQ in the path table.
    p.SetParam(u"Signposts", u"Index_SEQ_NUM", u"SEQ");
    p.SetParam(u"Signposts", u"Index_SEG_ID", u"SEG_ID");
    // The street field that the SEG_ID values are matched with, the same "id" that ReadStreets
    // reads.
    p.SetParam(u"Signposts", u"Segment_ID", u"id");

    // The topology and weights come from the $R_TEMP$ subfolder, the streets table and streets.wt2
    // from the folder itself. The step changes streets.wt2: it carries the SignpostFlag attribute
    // read back below.
    SSignpostLevelFiles files;
    files.topology = work + u".tpl";
    files.weights = {work + u".wts"};
    files.tables = {streetsTable};
    files.edgeAttributes = {dir.Win("streets.wt2")};
    buildtest::LogScope log;
    ASSERT_TRUE(SetUpDistanceCalculator(streetsTable.c_str()));
    int built = -1;
    ASSERT_TRUE(BuildSignposts(files, &built));
    // Not a count of signposts: two are kept here and the value is still 1. When all are dropped,
    // a case below expects 0.
    EXPECT_EQ(built, 1);
    // Counts the posts per message code. Comparing whole maps makes an extra code, a missing one
    // or a second post of the same code fail.
    std::map<int, int> codes;
    for (const auto& [level, code, t] : log.sink.posts) ++codes[code];
    EXPECT_EQ(codes, (std::map<int, int>{{2025, 1}, {2026, 1}, {2031, 1}, {2032, 1}, {2033, 1}}));

    // The path table: 3 + 2 rows, by sequence; one block per sequence.
    const shptable::ReadTableData paths = shptable::ReadTable(dir.File("signsq.kvo"));
    ASSERT_EQ(paths.rows, 5);
    EXPECT_EQ(paths.blocks, 3);
    ASSERT_EQ(paths.fields.size(), 8u);
    const char* names[8] = {"SignpostID", "Sequence", "EdgeFCID", "EdgeFID", "EdgeFrmPos", "EdgeToPos", "SMFrmPos", "SMToPos"};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(paths.fields[static_cast<std::size_t>(i)].name, names[i]);
    struct Expected {
        int sign, sequence;
        std::uint32_t street;
        bool forward;
    };
    // Rows are ordered by sequence, then by street number within a sequence. Sequences 1 and 2
    // hold a row of each signpost and sequence 3 only one of the longer walk, which makes 2 + 2 +
    // 1 = 5.
    std::vector<Expected> expected;
    for (int s = 1; s <= 3; ++s) {
        std::vector<Expected> at;
        if (s <= 3) at.push_back({0, s, three.streets[s - 1], three.forward[s - 1]});
        if (s <= 2) at.push_back({1, s, two.streets[s - 1], two.forward[s - 1]});
        std::sort(at.begin(), at.end(), [](const Expected& a, const Expected& b) { return a.street < b.street; });
        expected.insert(expected.end(), at.begin(), at.end());
    }
    for (std::size_t r = 0; r < 5; ++r) {
        SCOPED_TRACE(r);
        const Expected& e = expected[r];
        // The output numbers the kept signposts from 0, so 1001 becomes 0 and 1002 becomes 1,
        // matching their rows in the feature table.
        EXPECT_EQ(paths.fields[0].integers[r], e.sign);
        EXPECT_EQ(paths.fields[1].integers[r], e.sequence);
        EXPECT_EQ(paths.fields[2].integers[r], 0);
        EXPECT_EQ(paths.fields[3].integers[r], e.street);
        // Fields 4 and 6 are the start positions, 5 and 7 the ends. A street walked along its
        // drawn direction runs from 0 to 1, one walked against it from 1 to 0.
        for (std::size_t f : {4u, 6u}) EXPECT_EQ(paths.fields[f].doubles[r], e.forward ? 0.0 : 1.0);
        for (std::size_t f : {5u, 7u}) EXPECT_EQ(paths.fields[f].doubles[r], e.forward ? 1.0 : 0.0);
    }

    // The path table's four indexes and their descriptor.
    for (const char* index : {"signsqedgefid.ixx", "signsqsequence.ixx", "signsqedgefcid.ixx", "signsqsignpostid.ixx"})
        EXPECT_TRUE(std::filesystem::exists(dir.File(index))) << index;
    {
        // Opened as binary so that the \r\n line ends reach the comparison unchanged. The expected
        // text ends in a space, with no line end after it.
        std::ifstream in(dir.File("signsq.idi"), std::ios::binary);
        const std::string idi{std::istreambuf_iterator<char>(in), {}};
        EXPECT_EQ(idi,
                  "<?xml version=\"1.0\"?>\r\n<KVOINDEXDESCRIPTORFILE>\r\n  <ATTRIBUTEINDEXES>\r\n"
                  "    <ATTRIBUTEINDEX path=\"signsqedgefid.ixx\"/>\r\n"
                  "    <ATTRIBUTEINDEX path=\"signsqsequence.ixx\"/>\r\n"
                  "    <ATTRIBUTEINDEX path=\"signsqedgefcid.ixx\"/>\r\n"
                  "    <ATTRIBUTEINDEX path=\"signsqsignpostid.ixx\"/>\r\n"
                  "  </ATTRIBUTEINDEXES>\r\n</KVOINDEXDESCRIPTORFILE> ");
        // Each index line has 31 fixed characters, and the four file names add 17, 18, 18 and 20,
        // for 317 bytes in all.
        EXPECT_EQ(idi.size(), 71u + 49u + 4 * 31 + 17 + 18 + 18 + 20);  // header, footer, lines
    }

    // The feature table: two rows; the sixth branch after every toward of
    // 1..5; 3 B + 3 T + 2 items.
    const shptable::ReadTableData signs = shptable::ReadTable(dir.File("signs.kvo"));
    {
        std::ifstream a(dir.File("signs.prj")), b(Source() + ".prj");
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(a), {}), std::string(std::istreambuf_iterator<char>(b), {}));
    }
    ASSERT_EQ(signs.rows, 2);
    std::vector<std::string> fieldNames;
    for (const auto& f : signs.fields) fieldNames.push_back(f.name);
    // The columns follow the largest signposts: six branches because of 1002, one toward because
    // of 1001. The list comes to 23 names, the same as 3 * 6 + 3 * 1 + 2, where the 2 are ExitName
    // and Shape.
    std::vector<std::string> want = {"ExitName"};
    for (int k = 1; k <= 5; ++k) want.push_back("Branch" + std::to_string(k)), want.push_back("Branch" + std::to_string(k) + "Dir");
    want.push_back("Toward1");
    want.push_back("Branch6");
    want.push_back("Branch6Dir");
    for (int k = 1; k <= 6; ++k) want.push_back("Branch" + std::to_string(k) + "Lng");
    want.push_back("Toward1Lng");
    want.push_back("Toward1Typ");
    want.push_back("Shape");
    EXPECT_EQ(fieldNames, want);
    ASSERT_EQ(signs.fields.size(), 3u * 6 + 3 * 1 + 2);
    // An unknown name falls back to the first field, so the returned reference stays valid; the
    // field count asserted above ensures there is one.
    auto field = [&](const char* name) -> const shptable::ReadField& {
        for (const auto& f : signs.fields)
            if (f.name == name) return f;
        return signs.fields[0];
    };
    EXPECT_EQ(shptable::Utf8(field("ExitName").texts[0]), "Exit " + streets[three.streets[0]].name);
    EXPECT_EQ(shptable::Utf8(field("Branch1").texts[0]), streets[three.streets[1]].name);
    EXPECT_EQ(shptable::Utf8(field("Branch2Dir").texts[0]), "S");
    EXPECT_EQ(shptable::Utf8(field("Toward1").texts[0]), "Adlershof");
    EXPECT_EQ(field("Toward1Typ").integers[0], 4);
    // Signpost 1002 has no toward, so its type reads as 0.
    EXPECT_EQ(field("Toward1Typ").integers[1], 0);
    EXPECT_EQ(shptable::Utf8(field("Branch6").texts[1]), "Branch 6");
    EXPECT_EQ(shptable::Utf8(field("Branch6Dir").texts[1]), "W");
    EXPECT_EQ(shptable::Utf8(field("Branch6Lng").texts[1]), "GER");
    // The shape: one part per street, the street's own points.
    const auto& shapes = field("Shape").shapes;
    ASSERT_EQ(shapes.size(), 2u);
    for (std::size_t s = 0; s < 2; ++s) {
        const Walk& w = s == 0 ? three : two;
        ASSERT_EQ(shapes[s].GetPartCount(), static_cast<std::int32_t>(w.streets.size()));
        for (std::size_t k = 0; k < w.streets.size(); ++k) {
            const Street& st = streets[w.streets[k]];
            ASSERT_EQ(shapes[s].GetPartPointCount(static_cast<std::int32_t>(k)), static_cast<std::int32_t>(st.x.size()));
        }
        // Runs on across the parts, because GetPoint takes an index into the whole shape. Points
        // are expected in the street's drawn order even where the walk goes against it; the
        // direction shows only in the path table's positions.
        std::int32_t at = 0;
        for (std::uint32_t street : w.streets) {
            const Street& st = streets[street];
            for (std::size_t i = 0; i < st.x.size(); ++i, ++at) {
                double xy[2];
                std::memcpy(xy, shapes[s].GetPoint(at), sizeof xy);
                EXPECT_NEAR(xy[0], st.x[i], 1e-6);
                EXPECT_NEAR(xy[1], st.y[i], 1e-6);
            }
        }
    }

    // "SignpostFlag" on the first street of each kept path.
    auto flaggedEdges = [&] {
        CMyUnkPtr<netweights::CWeightsFileI> wt2;
        netweights::OpenWeightsFile(dir.Win("streets.wt2"), wt2);
        std::uint32_t flag = 0;
        EXPECT_TRUE(wt2->FindAttribute(u"SignpostFlag", &flag));
        std::vector<std::uint32_t> flagged;
        CMyUnkPtr<netweights::CWeightsBlockI> block;
        std::uint32_t current = ~0u;
        for (std::uint32_t j = 0; j < wt2->GetRecordCount(); ++j) {
            std::uint32_t b = 0, slot = 0;
            wt2->SplitRecord(j, &b, &slot);
            // A block is opened only when the record falls into another one; the start value ~0u
            // makes the first record open its block.
            if (b != current) wt2->OpenBlock(current = b, block);
            float v = 0;
            if (block->GetValue(slot, flag, &v) && v != 0) flagged.push_back(j);
        }
        return flagged;
    };
    std::vector<std::uint32_t> firsts = {three.streets[0], two.streets[0]};
    std::sort(firsts.begin(), firsts.end());
    EXPECT_EQ(flaggedEdges(), firsts);

    // Positions along a line of several points: the measured fraction
    // turned into the drawn one, as measured here.
    CSourceTableReader reader;
    // The geometry gets a list of readers, one here, and the 0 passed to GetGeometryPosition picks
    // it. Streets under four points are skipped.
    reader.Open(streetsTable, u"");
    CSignpostGeometry geometry({&reader});
    int checked = 0;
    for (std::uint32_t e = 0; e < streets.size() && checked < 20; ++e) {
        if (streets[e].x.size() < 4) continue;
        ++checked;
        for (float f : {0.0f, 0.37f, 0.81f, 1.0f}) {
            SCOPED_TRACE(e);
            EXPECT_NEAR(geometry.GetGeometryPosition(0, e, f), OwnPosition(streets[e], f), 2e-4) << f;
        }
    }
    // Without this the loop would pass quietly if the data held too few long streets.
    EXPECT_EQ(checked, 20);

    // Nothing to do, failures, and every signpost dropped.
    struct Case {
        const char* what;
        const char16_t* output;
        const char16_t* table;
        bool ok;
        int built;
        const char* written;
    } cases[] = {
        {"no output", u"", u"missing.kvo", true, 1, nullptr},
        {"output outside the folder", u"../out.kvo", nullptr, false, 0, nullptr},
        {"attribute table missing", u"fail.kvo", u"missing.kvo", false, 0, nullptr},
        {"all dropped", u"drop.kvo", nullptr, true, 0, nullptr},
        {"built again", u"again.kvo", nullptr, true, 1, "again.kvo"},
    };
    // Each signpost gets a single segment here, so both are dropped as not connected. The drop.kvo
    // case reads this path table.
    buildtest::WriteTable(dir, "single_paths", {{"SIGN_ID", true, {"1001", "1002"}}, {"SEQ", false, {"1", "1"}},
                                                {"SEG_ID", true, {streets[0].id, streets[1].id}}});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        log.sink.posts.clear();
        // Counts the entries directly in the folder, not those in subfolders. A case that writes
        // nothing must leave the number unchanged.
        const auto before = std::distance(std::filesystem::directory_iterator(dir.File("")), {});
        p.SetParam(u"Signposts", u"Output", c.output);
        // A case that names a table gets the missing one, and nullptr stands for the real one. The
        // temporary strings live until SetParam returns.
        p.SetParam(u"Signposts", u"Table", c.table ? dir.Win("missing.kvo").c_str() : dir.Win("sign_attributes.kvo").c_str());
        p.SetParam(u"Signposts", u"Index_Table",
                   std::u16string(c.output) == u"drop.kvo" ? dir.Win("single_paths.kvo").c_str()
                                                          : dir.Win("sign_paths.kvo").c_str());
        built = -1;
        EXPECT_EQ(BuildSignposts(files, &built), c.ok);
        EXPECT_EQ(built, c.built);
        bool failed = false;
        // Message 239 must be posted exactly when the build returns false.
        for (const auto& [level, code, t] : log.sink.posts) failed |= code == 239;
        EXPECT_EQ(failed, !c.ok);
        const auto after = std::distance(std::filesystem::directory_iterator(dir.File("")), {});
        if (c.written) {
            EXPECT_TRUE(std::filesystem::exists(dir.File(c.written)));
            EXPECT_EQ(flaggedEdges(), firsts);  // the earlier run's flags replaced
        } else {
            EXPECT_EQ(after, before);
        }
    }
    // A cancel while the streets are matched passes through and leaves the
    // earlier outputs as they were.
    class Cancel final : public CBuildProgress {
    public:
        void SetText(std::u16string) override {}
        void SetPosition(double percent) override {
            // Recorded before the throw, so the position that triggers the cancel is in the list
            // too. 29 itself still passes.
            positions.push_back(percent);
            if (percent > 29) throw kBuildCancelled;
        }
        void Show(int) override {}
        std::vector<double> positions;
    } cancel;
    p.SetParam(u"Signposts", u"Output", u"again.kvo");
    p.SetParam(u"Signposts", u"Table", dir.Win("sign_attributes.kvo").c_str());
    p.SetParam(u"Signposts", u"Index_Table", dir.Win("single_paths.kvo").c_str());
    auto bytes = [&](const char* name) {
        std::ifstream in(dir.File(name), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    // Taken after the "built again" case, the last one to write again.kvo and its path table. The
    // cancelled run aims at the same output name, so a partial write would show as a difference.
    const std::string table = bytes("again.kvo"), paths2 = bytes("againq.kvo"), wt2 = bytes("streets.wt2");
    int signal = 0;
    try {
        BuildSignposts(files, &built, &cancel);
    } catch (int s) {
        signal = s;
    }
    EXPECT_EQ(signal, kBuildCancelled);
    // The third position is 29 plus one street's share of 39; with 390 streets it would be 29.1.
    // The cancel thus strikes at the first step of the matching.
    EXPECT_EQ(cancel.positions, (std::vector<double>{20, 29, 29 + 39.0 / streets.size()}));
    EXPECT_EQ(bytes("again.kvo"), table);
    EXPECT_EQ(bytes("againq.kvo"), paths2);
    EXPECT_EQ(bytes("streets.wt2"), wt2);
}
