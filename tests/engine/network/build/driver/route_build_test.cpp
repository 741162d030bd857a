// Steps 1-3 of the build on real streets tables (each converted from its
// shapefile), checked against an independent reading of the shapefile
// (tests/engine/network/build/junctions/node_streets.py): junctions by exact
// end-point equality, the incidence of every street, and each weight
// record's sectors, bearing codes, length and one-way code.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <map>
#include <queue>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "engine/core/io/Coding.h"
#include "engine/network/build/driver/RouteBuilder.h"
#include "engine/network/build/eid/OneWayTimeDomainOutput.h"
#include "engine/network/build/restrictions/RestrictionAttributes.h"
#include "engine/network/build/signposts/SignpostStep.h"
#include "engine/network/build/driver/BuildContext.h"
#include "engine/network/build/levelmaps/LevelMapCompressor.h"
#include "engine/network/build/levelmaps/LevelMapFiles.h"
#include "engine/network/build/sources/SourceTableReader.h"
#include "engine/network/build/tables/OneWays.h"
#include "engine/network/build/timedomains/TimeDomainParser.h"
#include "engine/network/build/topology/BlockFile.h"
#include "engine/network/build/topology/Topology.h"
#include "engine/network/build/weights/WeightsFile.h"
#include "engine/network/weights/levels/LevelBlocks.h"
#include "engine/network/weights/levels/ExitFiles.h"
#include "engine/network/weights/levels/LevelData.h"
#include "engine/network/weights/levels/LinkFiles.h"
#include "engine/network/weights/levels/WeightsBlocks.h"
#include "engine/network/weights/weightfiles/WeightsFiles.h"
#include "engine/network/weights/reader/LevelReader.h"
#include "engine/network/weights/ValueSources.h"
#include "engine/network/model/tables/EidIndex.h"
#include "extractor/kvowriter/ShapefileLoader.h"
#include "engine/table/Formatters.h"
#include "extractor/kvowriter/TableReadBack.h"
#include "platform/win32/paths.h"
#include "shapefil.h"
#include "tests/engine/network/build/BlockFileCheck.h"
#include "tests/engine/network/build/CompressedTopologyCheck.h"
#include "tests/engine/network/build/ParameterScope.h"
#include "tests/engine/network/build/PrivatePostgres.h"
#include "tests/engine/network/build/RecordingSink.h"
#include "tests/engine/network/build/SmallTable.h"
#include "tests/engine/network/build/ValencyCount.h"
#include "tests/support/TempDir.h"

using namespace netbuild;

namespace {

// The build's miles are survey miles of 6336 / 3937 km.
constexpr double kMile = 6336000.0 / 3937.0;

// Receives the build's progress: it keeps each position and text it is given and can turn one
// chosen text into a cancel request. Once `cancel` is set nothing here clears it, so a packet that
// has cancelled one build would cancel the next one too; a test that builds again after a cancel
// takes a new packet.
class Packet final : public IBuildPacket {
public:
    void SetPosition(int p) override { positions.push_back(p); }
    void SetText(const std::u16string& t) override {
        texts.push_back(t);
        // The emptiness test is needed because find() of an empty string succeeds at position 0,
        // which would cancel at the first text. A part of a text is enough: "Sorting Junctions"
        // also matches a text with a step number in front.
        if (!cancelOn.empty() && t.find(cancelOn) != std::u16string::npos) cancel = true;
    }
    bool CancelRequested() override { return cancel; }
    std::vector<int> positions;
    std::vector<std::u16string> texts;
    std::u16string cancelOn;
    bool cancel = false;
};

// One row of the script's output for one street record, in the direction the line was digitised:
// part count, the node numbers of its two ends, a sector and a bearing code at each end, the
// length and the one-way code. A nonzero `near` tells Compare to leave the angles of that row
// unchecked.
struct Line {
    int parts = 0, first = 0, last = 0, sector1 = 0, sector2 = 0, code1 = 0, code2 = 0, near = 0;
    double length = 0;
    std::string oneWay;
};

struct Noding {
    int nodes = 0;
    std::vector<Line> lines;
};

std::string Source(const char* layer) { return std::string(QUILLON_TEST_DATA_DIR) + "/streets/" + layer; }

// The streets table of the layer in the folder: "<name>.kvo" with its .prj.
std::u16string Convert(testsupport::TempDir& dir, const std::string& source, const std::string& name) {
    auto table = shptable::Load(source, 0x200);
    shptable::Write(table, dir.File(name), 0x200, std::max(1, (table.rows + 7) / 8));
    return dir.Win(name + ".kvo");
}

// Runs the independent script on the shapefile and reads its result. The script gets the offsets
// and scale of the converted table, so that it can work on the same coordinate grid as the build;
// `oneWay` names the field to read codes from, or is null for none.
Noding Node(testsupport::TempDir& dir, const std::string& shp, const std::u16string& table, const char* oneWay) {
    CSourceTableReader reader;
    reader.Open(table, u"");
    double ox = 0, oy = 0;
    reader.GetOffsets(&ox, &oy);
    char args[128];
    // 17 significant digits bring each double back unchanged in the script. Such a number takes at
    // most 24 characters, so three of them with four blanks and the end mark need 77 of the 128
    // bytes. The blank at the end separates the optional field name.
    std::snprintf(args, sizeof args, " %.17g %.17g %.17g ", ox, oy, reader.GetScale());
    const std::string script = std::string(QUILLON_TEST_DATA_DIR) + "/../engine/network/build/junctions/node_streets.py";
    const std::string command =
        "/usr/bin/python3 " + script + " " + shp + " " + dir.File("noding.txt") + args + (oneWay ? oneWay : "");
    // A failed command is reported but does not end the function, which has a value to return. If
    // it left no file, `nodes` is 0 and `lines` is empty, and the size comparison in the caller
    // then fails.
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    Noding n;
    std::ifstream in(dir.File("noding.txt"));
    in >> n.nodes;
    Line l;
    // Extraction skips line ends as it does blanks, so a row has to carry all ten values. An empty
    // one-way code would take the first number of the next row and shift everything after it. The
    // loop ends at the first value that is missing or does not parse.
    while (in >> l.parts >> l.first >> l.last >> l.sector1 >> l.sector2 >> l.code1 >> l.code2 >> l.near >> l.length >>
           l.oneWay)
        n.lines.push_back(l);
    return n;
}

// What the tests compare of one level: its junction count, the two ends of each edge and the
// weight record of each edge. Both vectors are indexed by edge number, and on the first level
// several tests also take that number as the street record number.
struct Built {
    std::uint32_t junctions = 0;
    std::vector<STopologyEdge> edges;
    std::vector<SWeightRecord> weights;
};

// The topology and weights of a level: `suffix` "" for the first, "2" ...
Built ReadBuilt(testsupport::TempDir& dir, const std::string& name, const std::string& suffix = "") {
    Built b;
    const std::u16string work = dir.Win("$R_TEMP$") + u"\\" + win32::FromHostPath(name + suffix);
    CTopologyFile t;
    EXPECT_TRUE(t.OpenRead(work + u".tpl"));
    b.junctions = t.GetJunctionCount();
    b.edges.resize(t.GetEdgeCount());
    for (std::uint32_t i = 0; i < b.edges.size(); ++i) EXPECT_TRUE(t.ReadEdge(i, b.edges[i]));
    CWeightsFile w;
    EXPECT_TRUE(w.OpenRead(work + u".wts"));
    b.weights.resize(w.GetRecordCount());
    for (std::uint32_t i = 0; i < b.weights.size(); ++i) EXPECT_TRUE(w.ReadRecord(i, b.weights[i]));
    return b;
}

// Runs one whole build into the test's folder and returns the build's own verdict. The parameter
// set, log and packet belong to the caller and must outlive the call. Reports of successive builds
// mix if the same log is passed twice, hence the new sinks in the tests that build again.
bool Build(buildtest::ParameterScope& params, buildtest::RecordingSink& log, Packet& packet, testsupport::TempDir& dir,
         const std::u16string& table) {
    SRouteBuildTask task;
    task.parameters = &params.source;
    task.packet = &packet;
    task.log = &log;
    task.outputFolder = dir.Win() + u"\\";
    task.sourcePath = table;
    const bool ok = RunRouteBuild(task);
    // Log and parameter source are set through process-wide calls and point at objects of the
    // calling test. They are cleared before returning, so a later report or lookup cannot reach an
    // object that has gone. A test that calls a build step directly afterwards has to set the
    // source again.
    SetBuildLog(nullptr);
    SetBuildParameterSource(nullptr);
    return ok;
}

void Defaults(buildtest::ParameterScope& p) {
    // One level has to be asked for: with no NumLevels set the build takes two, as StepSettings
    // shows. Tests of upper levels set the number again after this call, the later value replacing
    // this one.
    p.set.SetParam(u"SpeedClasses", u"SelectRadio", u"0");
    p.set.SetParam(u"Main", u"NumLevels", u"1");
}

// A one-to-one map between our junction numbers and another's node numbers,
// built as the streets' ends are matched.
class JunctionMatch {
public:
    JunctionMatch(std::uint32_t junctions, int nodes)
        : m_ours(junctions, -1), m_theirs(static_cast<std::size_t>(nodes), -1) {}
    void operator()(std::uint32_t j, int node) {
        ASSERT_LT(j, m_ours.size());
        ASSERT_GE(node, 0);
        ASSERT_LT(static_cast<std::size_t>(node), m_theirs.size());
        // The first meeting binds the pair in both tables, and later ones must agree with it. Both
        // directions are needed: `m_ours` catches one junction that stands for two nodes,
        // `m_theirs` two junctions that stand for one node. After (5, 9), a call with (5, 10)
        // fails on the first check and one with (6, 9) on the second.
        int& ours = m_ours[j];
        int& theirs = m_theirs[static_cast<std::size_t>(node)];
        if (ours < 0) ours = node;
        if (theirs < 0) theirs = static_cast<int>(j);
        EXPECT_EQ(ours, node);
        EXPECT_EQ(theirs, static_cast<int>(j));
    }

private:
    std::vector<int> m_ours, m_theirs;
};

// One-ways on, from the field "oneway" coded 1, 2, 3 and 0.
void OneWayFields(buildtest::ParameterScope& p) {
    // These field values equal the two low flag bits the build stores: 1 for open from first to
    // last point, 2 for the reverse, 3 for both and 0 for neither. Compare relies on that when it
    // holds a code against the script's number without a table between them.
    p.set.SetParam(u"Main", u"OneWays", u"1");
    p.set.SetParam(u"FieldNames", u"OneWay", u"oneway");
    p.set.SetParam(u"OneWayFormat", u"FromTo", u"1");
    p.set.SetParam(u"OneWayFormat", u"ToFrom", u"2");
    p.set.SetParam(u"OneWayFormat", u"Opened", u"3");
    p.set.SetParam(u"OneWayFormat", u"Closed", u"0");
}

// Junctions, incidence and weight records against the independent reading.
// Angles on a bin edge are left to the caller (a grid has only those).
void Compare(const Built& b, const Noding& n, bool planar, bool oneWays, bool anglesOnEdges = false) {
    ASSERT_EQ(b.edges.size(), n.lines.size());
    ASSERT_EQ(b.weights.size(), n.lines.size());
    EXPECT_EQ(b.junctions, static_cast<std::uint32_t>(n.nodes));
    // Junction numbers may differ between build and script, so equal incidence is proved by
    // matching the ends street by street. Together with the equal counts above this shows that no
    // junction was merged or split.
    JunctionMatch match(b.junctions, n.nodes);
    int checkedAngles = 0;
    for (std::size_t i = 0; i < n.lines.size(); ++i) {
        SCOPED_TRACE("record " + std::to_string(i));
        const Line& l = n.lines[i];
        ASSERT_EQ(l.parts, 1);
        // The edge keeps the digitised direction, first point to last point; only the weight
        // record may be turned, which is undone below.
        match(b.edges[i].from, l.first);
        match(b.edges[i].to, l.last);
        // The record in digitised order again.
        SWeightRecord r = b.weights[i];
        // Bit 4 says that the record is stored in digitised order, which is the case when the
        // first junction has the lower number. A closed loop, with equal ends, counts as turned
        // because the comparison is strict.
        const bool kept = r.flags & 4;
        EXPECT_EQ(kept, b.edges[i].from < b.edges[i].to);
        int code = r.flags & 3;
        if (!kept) {
            // A turned record has its ends exchanged, so sectors and bearings change places and a
            // one-way code changes direction: 1 becomes 2 and 2 becomes 1. Codes 0 and 3 read the
            // same both ways. For a line from junction 8 to junction 3, for example, the stored
            // sector1 is the one at junction 3, the line's last point.
            std::swap(r.sector1, r.sector2);
            std::swap(r.azimuth1, r.azimuth2);
            code = code == 1 ? 2 : code == 2 ? 1 : code;
        }
        // An angle right at the border of two bins can fall on either side by the last bit of a
        // computation, so such rows are counted out rather than compared.
        if (!l.near) {
            EXPECT_EQ(r.sector1, l.sector1);
            EXPECT_EQ(r.sector2, l.sector2);
            EXPECT_EQ(r.azimuth1, l.code1);
            EXPECT_EQ(r.azimuth2, l.code2);
            ++checkedAngles;
        }
        // Both sides are turned into miles: the stored length is miles times 16093.3, and the
        // script's is divided by kMile, the metres in a mile. So only layers with planar
        // coordinates in metres take part. 100 m are about 0.0621 miles, stored as about 1000. The
        // tolerance grows with the length.
        if (planar) {
            EXPECT_NEAR(r.length / 16093.3, l.length / kMile, 1e-9 * (1 + l.length));
        }
        EXPECT_EQ(code, oneWays ? std::stoi(l.oneWay) : 3);
    }
    if (!anglesOnEdges) {
        // Keeps the check from passing by skipping: of 3,000 lines more than 2,700 must have had
        // their angles compared.
        EXPECT_GT(checkedAngles, static_cast<int>(n.lines.size()) * 9 / 10);
    }
}

}  // namespace

TEST(RouteBuild, StepSettings) {
    // Each case sets at most one key and leaves the others at their defaults. The block counts are
    // held between 2 and 32, and -1 ends at the upper limit, not the lower; levels are held
    // between 1 and 10. The total is 4 + 4 * levels: 1 gives 8, 2 gives 12 and 10 gives 44.
    struct Case {
        const char16_t *section, *key, *value;
        std::uint32_t xBlocks, yBlocks;
        int levels, total;
    } cases[] = {
        {u"Main", u"NumLevels", nullptr, 8, 8, 2, 12},  // defaults
        {u"Main", u"NumLevels", u"0", 8, 8, 1, 8},
        {u"Main", u"NumLevels", u"-3", 8, 8, 1, 8},
        {u"Main", u"NumLevels", u"11", 8, 8, 10, 44},
        {u"JunctionBuilder", u"XBlocks", u"1", 2, 8, 2, 12},
        {u"JunctionBuilder", u"XBlocks", u"40", 32, 8, 2, 12},
        {u"JunctionBuilder", u"XBlocks", u"-1", 32, 8, 2, 12},
        {u"JunctionBuilder", u"YBlocks", u"0", 8, 2, 2, 12},
    };
    for (const Case& c : cases) {
        buildtest::ParameterScope p;
        if (c.value) p.set.SetParam(c.section, c.key, c.value);
        const SStepSettings s = ReadStepSettings();
        SCOPED_TRACE(win32::HostPath(c.key) + " " + (c.value ? win32::HostPath(c.value) : ""));
        EXPECT_EQ(s.xBlocks, c.xBlocks);
        EXPECT_EQ(s.yBlocks, c.yBlocks);
        EXPECT_EQ(s.levels, c.levels);
        EXPECT_EQ(s.total, c.total);
        EXPECT_EQ(s.startStep, 1);
    }
}

TEST(RouteBuild, RealStreetsAgainstAnIndependentNoding) {
    // One planar layer without one-ways, and three with one-way codes whose lengths are not
    // compared. The block numbers differ from layer to layer while the checks stay the same, so
    // the result must not depend on how the area is divided.
    struct Case {
        const char* layer;
        const char* name;
        bool planar, oneWays;
        int junctions;  // -1: whatever the independent noding finds
        int blocks;
    } cases[] = {
        {"ontario_roads/roads", "roads", true, false, 3145, 8},  // the 3,145 points of its nodes.shp
        {"berlin_adlershof/streets", "streets", false, true, 1033, 16},
        {"west_oakland/streets", "streets", false, true, -1, 2},
        {"kirchberg/streets", "streets", false, true, -1, 32},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.layer);
        testsupport::TempDir dir("routebuild");
        const std::u16string table = Convert(dir, Source(c.layer), c.name);
        buildtest::ParameterScope params;
        Defaults(params);
        const std::u16string blocks = win32::FromHostPath(std::to_string(c.blocks));
        params.set.SetParam(u"JunctionBuilder", u"XBlocks", blocks.c_str());
        params.set.SetParam(u"JunctionBuilder", u"YBlocks", blocks.c_str());
        if (c.oneWays) OneWayFields(params);
        buildtest::RecordingSink log;
        Packet packet;
        ASSERT_TRUE(Build(params, log, packet, dir, table));
        for (const auto& [level, code, text] : log.posts) EXPECT_EQ(level, 0) << win32::HostPath(text);
        const Noding n = Node(dir, Source(c.layer) + ".shp", table, c.oneWays ? "oneway" : nullptr);
        if (c.junctions >= 0) {
            EXPECT_EQ(n.nodes, c.junctions);
        }
        Compare(ReadBuilt(dir, c.name), n, c.planar, c.oneWays);
        // The adjacency of every junction in the adjacency table and the blocks.
        const std::string work = dir.File("$R_TEMP$/") + c.name;
        const buildtest::BlockFileSummary summary =
            buildtest::BlockFileCheck(work + ".tpl", work + ".wts", work + ".tns", work + ".tps", work + ".tpb").Run(2048);
        // The block count is rounded up: 3,145 junctions at 2,048 a block need (3145 + 2047) /
        // 2048 = 2.
        EXPECT_EQ(summary.blocks, (n.nodes + 2047u) / 2048);
        // The compressed topology of step 6, read back through the router's reader.
        buildtest::CheckCompressedTopology(work + ".tpb", work + ".wts", dir.Win(std::string(c.name) + ".tpc"));
        // Opened as level data: every edge's ends and direction code.
        CVirtualRef<CLevelData> level(new CLevelData);
        level->Open(dir.Win(std::string(c.name) + ".tpc"), u"", true);
        CMyUnkPtr<CLevelBlockCache> cache(new CLevelBlockCache);
        cache->Setup(65536, 1);
        CLevelBlockLoader loader;
        loader.Attach(level.Get(), cache, 0);
        std::uint32_t direction = 0;
        ASSERT_TRUE(level->EdgeWeights()->FindAttribute(u"Direction", &direction));
        CTopologyFile tpl;
        CWeightsFile wts;
        ASSERT_TRUE(tpl.OpenRead(win32::FromHostPath(work + ".tpl")));
        ASSERT_TRUE(wts.OpenRead(win32::FromHostPath(work + ".wts")));
        for (std::uint32_t e = 0; e < tpl.GetEdgeCount(); ++e) {
            STopologyEdge edge;
            SWeightRecord r;
            ASSERT_TRUE(tpl.ReadEdge(e, edge));
            ASSERT_TRUE(wts.ReadRecord(e, r));
            const std::uint32_t lo = std::min(edge.from, edge.to), hi = std::max(edge.from, edge.to);
            // The topology block is that of the lower junction, with 2,048 junctions a block: an
            // edge between 2,100 and 5,000 is looked up in block 1.
            CVirtualRef<CTopologyBlock> topo = loader.LoadAs<CTopologyBlock>(ELevelBlock::Topology, lo / 2048);
            ASSERT_TRUE(topo);
            SAdjacentEdge ends;
            bool passable = false;
            // Each edge has two directed numbers. 2 * e + 1 runs from the higher junction to the
            // lower, so `ends` comes back as (hi, lo) and the passability is flag bit 2, the code
            // against the stored order.
            ASSERT_TRUE(topo->GetEdgeEnds(2 * e + 1, ends, &passable));
            ASSERT_EQ(ends.from, hi) << "edge " << e;
            ASSERT_EQ(ends.to, lo) << "edge " << e;
            ASSERT_EQ(passable, (r.flags & 2) != 0) << "edge " << e;
            std::uint32_t block = 0, slot = 0;
            ASSERT_TRUE(level->EdgeWeights()->SplitRecord(e, &block, &slot));
            CVirtualRef<CWeightsCachedBlock> weights = loader.LoadAs<CWeightsCachedBlock>(ELevelBlock::EdgeWeights, block);
            ASSERT_TRUE(weights);
            float v = -1;
            ASSERT_TRUE(weights->Block()->GetValue(slot, direction, &v));
            // The direction attribute holds the stored-order bit together with the two one-way
            // bits, hence the mask 7 and not 3. Values come back as floats, which hold such small
            // numbers exactly.
            ASSERT_EQ(v, static_cast<float>(r.flags & 7)) << "edge " << e;
        }
        // The junction files are gone; the side tables stand in the output folder.
        EXPECT_FALSE(std::filesystem::exists(dir.File("$R_TEMP$/j_1000.jnc")));
        EXPECT_TRUE(std::filesystem::exists(dir.File("speedskvo.kvo")));
        EXPECT_TRUE(std::filesystem::exists(dir.File("routedirection.kvo")));
        EXPECT_EQ(packet.texts.back(), u"Building completed successfully");
    }
}

// pgRouting's topology of the source shapefile at tolerance 0, on a server of
// the test's own: the same junctions and the same two junctions per street.
TEST(RouteBuild, OntarioJunctionsAsPgRoutingTopology) {
    // A machine without the server software skips the test, with the missing piece named, instead
    // of failing it.
    if (const std::string missing = buildtest::PrivatePostgres::Missing(); !missing.empty())
        GTEST_SKIP() << "PostgreSQL with PostGIS and pgRouting is not installed (no " << missing << ")";
    testsupport::TempDir dir("routepgr");
    const std::u16string table = Convert(dir, Source("ontario_roads/roads"), "roads");
    buildtest::ParameterScope params;
    Defaults(params);
    buildtest::RecordingSink log;
    Packet packet;
    ASSERT_TRUE(Build(params, log, packet, dir, table));
    const Built b = ReadBuilt(dir, "roads");

    buildtest::PrivatePostgres pg(dir);
    std::string serverLog;
    ASSERT_TRUE(pg.Start(serverLog)) << serverLog;
    ASSERT_TRUE(pg.Shell(pg.Psql() + " -c 'CREATE EXTENSION postgis; CREATE EXTENSION pgrouting;'"));
    // Simple lines in record order (gid = record + 1), coordinates as stored.
    ASSERT_TRUE(pg.Shell("/usr/bin/shp2pgsql -S -D -s 0 -g geom '" + Source("ontario_roads/roads") + ".shp' roads 2>/dev/null | " +
                         pg.Psql() + " >/dev/null"));
    std::string rows;
    // The topology call fills the two new columns with the vertex numbers of each street's ends. A
    // tolerance of 0 joins only end points that are equal, which is the rule the build is checked
    // for.
    ASSERT_TRUE(pg.Query("ALTER TABLE roads ADD COLUMN source integer, ADD COLUMN target integer;"
                         "SELECT pgr_createTopology('roads', 0, 'geom', 'gid', clean := true);",
                         rows));
    EXPECT_EQ(rows, "OK\n");
    ASSERT_TRUE(pg.Query("SELECT count(*) FROM roads_vertices_pgr", rows));
    const int vertices = std::stoi(rows);
    EXPECT_EQ(vertices, 3145);
    EXPECT_EQ(b.junctions, static_cast<std::uint32_t>(vertices));
    // The ORDER BY is needed: without it the server may return the rows in any order, and the loop
    // takes row n for record n.
    ASSERT_TRUE(pg.Query("SELECT gid, source, target FROM roads ORDER BY gid", rows));
    std::istringstream in(rows);
    // One slot more than there are vertices: the match accepts numbers below its size, and the
    // highest vertex number equals the count. Slot 0 stays unused.
    JunctionMatch match(b.junctions, vertices + 1);  // pgRouting counts from 1
    std::size_t streets = 0;
    for (std::string line; std::getline(in, line); ++streets) {
        int gid = 0, source = 0, target = 0;
        ASSERT_EQ(std::sscanf(line.c_str(), "%d|%d|%d", &gid, &source, &target), 3) << line;
        // Numbers without a gap prove that the import dropped no record, so that gid - 1 may index
        // the edges.
        ASSERT_EQ(static_cast<std::size_t>(gid), streets + 1);
        ASSERT_LT(streets, b.edges.size());
        SCOPED_TRACE("record " + std::to_string(streets));
        match(b.edges[streets].from, source);
        match(b.edges[streets].to, target);
    }
    EXPECT_EQ(streets, b.edges.size());
}

TEST(RouteBuild, TenByTenGrid) {
    testsupport::TempDir dir("routegrid");
    {
        SHPHandle shp = SHPCreate(dir.File("grid").c_str(), SHPT_ARC);
        DBFHandle dbf = DBFCreate(dir.File("grid").c_str());
        ASSERT_TRUE(shp && dbf);
        DBFAddField(dbf, "id", FTInteger, 9, 0);
        int id = 0;
        // Ten rows of nine segments and ten columns of nine give 180 edges over 10 x 10 corner
        // points. `across` 0 draws the segment along row i; 1 swaps x and y and so draws the same
        // piece along column i.
        for (int i = 0; i < 10; ++i)
            for (int j = 0; j < 9; ++j)
                for (int across = 0; across < 2; ++across) {
                    // Rows east, columns north; every other one digitised back.
                    double x[2] = {100.0 * j, 100.0 * (j + 1)}, y[2] = {100.0 * i, 100.0 * i};
                    if (across) std::swap(x, y);
                    // Half of the segments run backwards, so that lines digitised both ways occur.
                    // For i = 0, j = 1 the row segment goes from (200, 0) to (100, 0).
                    if ((i + j) % 2) {
                        std::swap(x[0], x[1]);
                        std::swap(y[0], y[1]);
                    }
                    SHPObject* o = SHPCreateSimpleObject(SHPT_ARC, 2, x, y, nullptr);
                    SHPWriteObject(shp, -1, o);
                    SHPDestroyObject(o);
                    DBFWriteIntegerAttribute(dbf, id, 0, id);
                    ++id;
                }
        SHPClose(shp);
        DBFClose(dbf);
        // The coordinates above are meant as metres, so the grid borrows the projection of the
        // Ontario layer, whose lengths are also compared as metres.
        std::filesystem::copy_file(Source("ontario_roads/roads") + ".prj", dir.File("grid.prj"));
    }
    testsupport::TempDir out("routegridout");
    const std::u16string table = Convert(out, dir.File("grid"), "grid");
    buildtest::ParameterScope params;
    Defaults(params);
    buildtest::RecordingSink log;
    Packet packet;
    ASSERT_TRUE(Build(params, log, packet, out, table));
    const Built b = ReadBuilt(out, "grid");
    EXPECT_EQ(b.junctions, 100u);
    ASSERT_EQ(b.edges.size(), 180u);
    // The last argument drops the demand for nine tenths checked angles, since each direction here
    // is a multiple of 90 degrees. The sectors are checked one by one below instead.
    Compare(b, Node(out, dir.File("grid.shp"), table, nullptr), true, false, true);
    // Every segment is 100 m; sectors 1 and 7 east-west, 4 and 10 north-south.
    for (const SWeightRecord& r : b.weights) {
        EXPECT_NEAR(r.length / 16093.3, 100 / kMile, 1e-9);
        // The two ends of a straight segment look in opposite directions, six of twelve sectors
        // apart, so the numbers of each pair differ by 6. Which one comes first depends on which
        // junction has the lower number.
        EXPECT_TRUE((r.sector1 == 1 && r.sector2 == 7) || (r.sector1 == 7 && r.sector2 == 1) ||
                    (r.sector1 == 4 && r.sector2 == 10) || (r.sector1 == 10 && r.sector2 == 4));
    }
}

TEST(RouteBuild, CancelInsideTheSortingStep) {
    testsupport::TempDir dir("routecancel");
    const std::u16string table = Convert(dir, Source("kirchberg/streets"), "streets");
    buildtest::ParameterScope params;
    Defaults(params);
    buildtest::RecordingSink log;
    Packet packet;
    // The request rises when the second step announces itself, so the build stops with the results
    // of step 1 already on disk.
    packet.cancelOn = u"Sorting Junctions";
    EXPECT_FALSE(Build(params, log, packet, dir, table));
    ASSERT_FALSE(log.posts.empty());
    EXPECT_EQ(log.posts.back(), (buildtest::RecordingSink::Post{2, 199, u"Build cancelled."}));
    bool reported = false;
    for (const auto& post : log.posts) reported |= std::get<2>(post) == u"Step 2: Sorting Junctions";
    EXPECT_TRUE(reported);
    EXPECT_EQ(packet.texts.back(), u"Build cancelled.");
    // What the earlier step left: the weights and the 64 junction files.
    std::vector<std::string> left;
    for (const auto& e : std::filesystem::directory_iterator(dir.File("$R_TEMP$")))
        left.push_back(e.path().filename().string());
    std::sort(left.begin(), left.end());
    // No block counts are set, so the defaults of 8 by 8 apply: 64 junction files, numbered 1000
    // to 1063, and one weights file make 65. The sort above puts the weights last, since j comes
    // before s.
    ASSERT_EQ(left.size(), 65u);
    EXPECT_EQ(left.front(), "j_1000.jnc");
    EXPECT_EQ(left[63], "j_1063.jnc");
    EXPECT_EQ(left.back(), "streets.wts");

    // RemoveTempDir deletes the work folder, also after a cancel.
    params.set.SetParam(u"Main", u"RemoveTempDir", u"1");
    Packet again;
    again.cancelOn = u"Sorting Junctions";
    buildtest::RecordingSink log2;
    EXPECT_FALSE(Build(params, log2, again, dir, table));
    EXPECT_FALSE(std::filesystem::exists(dir.File("$R_TEMP$")));
}

TEST(RouteBuild, StepsBeforeTheStartStepAreSkipped) {
    testsupport::TempDir dir("routeskip");
    const std::u16string table = Convert(dir, Source("kirchberg/streets"), "streets");
    buildtest::ParameterScope params;
    Defaults(params);
    // A one-level build has 8 steps, so a start at 9 skips all of them. The build still succeeds
    // and still reports its source and the elapsed time.
    params.set.SetParam(u"Main", u"StartStep", u"9");
    buildtest::RecordingSink log;
    Packet packet;
    ASSERT_TRUE(Build(params, log, packet, dir, table));
    std::vector<std::u16string> statuses;
    for (const auto& [level, code, text] : log.posts) statuses.push_back(text);
    ASSERT_GE(statuses.size(), 10u);
    EXPECT_EQ(statuses[0], u"Source: " + table);
    EXPECT_EQ(statuses[1], u"Step 1: skipped");
    EXPECT_EQ(statuses[3], u"Step 3: skipped");
    EXPECT_EQ(statuses[4], u"Step 4: skipped");
    EXPECT_EQ(statuses[5], u"Step 5: skipped");
    EXPECT_EQ(statuses[6], u"Step 6: skipped");
    EXPECT_EQ(statuses[7], u"Step 7: skipped");  // signposts
    EXPECT_EQ(statuses[8], u"Step 8: skipped");  // restriction attributes
    EXPECT_EQ(statuses[9].substr(0, 14), u"Elapsed time: ");
    // Step 1 writes this table, so its absence shows that a skipped step does no work, not just
    // that it reports differently.
    EXPECT_FALSE(std::filesystem::exists(dir.File("routedirection.kvo")));
}

namespace {

// Berlin-Adlershof's prohibited turns: the street record and junction ends
// of each street by its id, and each turn's two streets and node.
struct BerlinTurns {
    struct Turn {
        int from, to, node;
    };
    // Maps a street id to its record number, from-node and to-node, in that order. The streets of
    // a turn are given by such ids and have to be looked up here before they can index edges.
    std::map<int, std::array<int, 3>> streets;
    std::vector<Turn> turns;
};

BerlinTurns ReadBerlinTurns() {
    BerlinTurns b;
    auto& streets = b.streets;
    auto& turns = b.turns;
    {
        DBFHandle dbf = DBFOpen((Source("berlin_adlershof/streets") + ".dbf").c_str(), "rb");
        EXPECT_TRUE(dbf);
        // The function returns a value, so it cannot use ASSERT; a file that does not open gives
        // an empty or half-filled result and a recorded failure. The caller that indexes by the
        // number of turns asserts that number first.
        if (!dbf) return b;
        const int id = DBFGetFieldIndex(dbf, "id"), from = DBFGetFieldIndex(dbf, "fnode"),
                  to = DBFGetFieldIndex(dbf, "tnode");
        for (int r = 0; r < DBFGetRecordCount(dbf); ++r)
            streets[DBFReadIntegerAttribute(dbf, r, id)] = {r, DBFReadIntegerAttribute(dbf, r, from),
                                                            DBFReadIntegerAttribute(dbf, r, to)};
        DBFClose(dbf);
    }
    DBFHandle dbf = DBFOpen((Source("berlin_adlershof/prohibited_turns") + ".dbf").c_str(), "rb");
    EXPECT_TRUE(dbf);
    if (!dbf) return b;
    for (int r = 0; r < DBFGetRecordCount(dbf); ++r)
        turns.push_back({DBFReadIntegerAttribute(dbf, r, DBFGetFieldIndex(dbf, "from_seg")),
                         DBFReadIntegerAttribute(dbf, r, DBFGetFieldIndex(dbf, "to_seg")),
                         DBFReadIntegerAttribute(dbf, r, DBFGetFieldIndex(dbf, "node"))});
    DBFClose(dbf);
    return b;
}

// The turns as "turns.dbf" in the folder (ID, SEQN, STREETID, DIR; two
// records per turn) and the parameters that name it.
void WriteTurnsTable(testsupport::TempDir& dir, const BerlinTurns& b, buildtest::ParameterScope& params) {
    {
        DBFHandle dbf = DBFCreate(dir.File("turns").c_str());
        ASSERT_TRUE(dbf);
        DBFAddField(dbf, "ID", FTInteger, 9, 0);
        DBFAddField(dbf, "SEQN", FTInteger, 4, 0);
        DBFAddField(dbf, "STREETID", FTString, 12, 0);
        DBFAddField(dbf, "DIR", FTString, 1, 0);
        int row = 0;
        // Second segments first: the conversion orders a turn's records.
        for (int pass = 1; pass >= 0; --pass)
            for (std::size_t k = 0; k < b.turns.size(); ++k) {
                const BerlinTurns::Turn& t = b.turns[k];
                DBFWriteIntegerAttribute(dbf, row, 0, static_cast<int>(k) + 101);
                // Pass 1 writes the second street with SEQN 2, pass 0 the first with SEQN 1. All
                // second streets therefore come before all first ones, and a reader that trusted
                // the row order would get each turn backwards.
                DBFWriteIntegerAttribute(dbf, row, 1, 1 + pass);
                DBFWriteStringAttribute(dbf, row, 2, std::to_string(pass ? t.to : t.from).c_str());
                // Only the first street gets a direction. It is T when the turn's node is the
                // street's to-node and F otherwise: for a street from node 5 to node 9, a turn at
                // 9 gives T. at() is needed because the map is const; it throws for an id that is
                // not there.
                DBFWriteStringAttribute(dbf, row, 3, pass ? "" : b.streets.at(t.from)[2] == t.node ? "T" : "F");
                ++row;
            }
        DBFClose(dbf);
    }
    params.set.SetParam(u"Files", u"TurnsFile", dir.Win("turns.dbf").c_str());
    params.set.SetParam(u"FieldNames", u"TurnsID", u"id");
    params.set.SetParam(u"FieldNames", u"TurnID", u"ID");
    params.set.SetParam(u"FieldNames", u"SequenceN", u"SEQN");
    params.set.SetParam(u"FieldNames", u"StreetID", u"STREETID");
    params.set.SetParam(u"FieldNames", u"ShapeDirection", u"DIR");
}

}  // namespace

// The prohibited turns of Berlin-Adlershof, written as a turns table of two
// records per turn, reach the turn files and the blocks of their junctions.
TEST(RouteBuild, ProhibitedTurnsReachTheBlocksOfTheirJunctions) {
    testsupport::TempDir dir("routeturns");
    const std::u16string table = Convert(dir, Source("berlin_adlershof/streets"), "streets");
    BerlinTurns berlin = ReadBerlinTurns();
    auto& streets = berlin.streets;
    const auto& turns = berlin.turns;
    using Turn = BerlinTurns::Turn;
    ASSERT_EQ(turns.size(), 23u);
    buildtest::ParameterScope params;
    Defaults(params);
    OneWayFields(params);
    params.set.SetParam(u"JunctionBuilder", u"XBlocks", u"16");
    params.set.SetParam(u"JunctionBuilder", u"YBlocks", u"16");
    WriteTurnsTable(dir, berlin, params);
    buildtest::RecordingSink log;
    Packet packet;
    ASSERT_TRUE(Build(params, log, packet, dir, table));
    for (const auto& [level, code, text] : log.posts) EXPECT_EQ(level, 0) << win32::HostPath(text);

    const std::string work = dir.File("$R_TEMP$/streets");
    const Built built = ReadBuilt(dir, "streets");
    // Returns the file both as 32-bit words, low byte first, and as bytes. Bytes left over at the
    // end do not make a word and are dropped, so the true size can only be read from the byte
    // vector; the ".ftn" check needs that, because its last part is one byte per segment. The cast
    // on the top byte keeps the shift out of the sign bit.
    auto words = [](const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::vector<std::uint8_t> b{std::istreambuf_iterator<char>(in), {}};
        std::vector<std::uint32_t> w(b.size() / 4);
        for (std::size_t i = 0; i < w.size(); ++i)
            w[i] = b[4 * i] | b[4 * i + 1] << 8 | b[4 * i + 2] << 16 | static_cast<std::uint32_t>(b[4 * i + 3]) << 24;
        return std::pair{w, b};
    };
    // Every turn oriented: two segments, the second leaving the junction of
    // the turn's node.
    const auto [ftn, ftnBytes] = words(work + ".ftn");
    ASSERT_GE(ftn.size(), 4u);
    ASSERT_EQ(ftn[2], 23u);
    ASSERT_EQ(ftn[3], 46u);
    // Four header words, one word per turn, then five bytes per segment: a street number and one
    // byte more. That is 16 + 92 + 230 = 338 bytes.
    ASSERT_EQ(ftnBytes.size(), 16u + 4 * 23 + 5 * 46);
    std::vector<std::array<std::uint32_t, 2>> pairs;
    for (std::size_t k = 0; k < turns.size(); ++k) {
        SCOPED_TRACE(k);
        const Turn& t = turns[k];
        // Turns name streets by id, the build by record number; the map leads from one to the
        // other.
        const auto from = static_cast<std::uint32_t>(streets[t.from][0]), to = static_cast<std::uint32_t>(streets[t.to][0]);
        EXPECT_EQ(ftn[4 + k], 2u);
        // The 23 words after the header are segment counts, and as each of them is 2, the two
        // streets of turn k lie at words 27 + 2k and 28 + 2k.
        EXPECT_EQ(ftn[4 + 23 + 2 * k], from);
        EXPECT_EQ(ftn[4 + 23 + 2 * k + 1], to);
        // The junction of the node: the end of the first street the node is.
        const STopologyEdge& a = built.edges[from];
        // Edges keep the digitised order, so the from-node of a street is the junction at `from`
        // and the to-node the one at `to`.
        const std::uint32_t junction = streets[t.from][1] == t.node ? a.from : a.to;
        const STopologyEdge& b = built.edges[to];
        EXPECT_TRUE(b.from == junction || b.to == junction);
        // A turn back into the same street is in the oriented file but makes no pair, which is how
        // 23 turns come down to the 8 pairs checked below.
        if (from != to) {
            pairs.push_back({from, to});
            // Two streets between the same two junctions: a pair names no
            // node, so either end may hold it.
            const bool both = (a.from == b.from && a.to == b.to) || (a.from == b.to && a.to == b.from);
            if (both)
                EXPECT_TRUE(TurnJunction(a, b) == a.from || TurnJunction(a, b) == a.to);
            else
                EXPECT_EQ(TurnJunction(a, b), junction);
        }
    }
    // The pair file: the turns between two different streets, in turn order.
    const auto [tns, tnsBytes] = words(work + ".tns");
    ASSERT_EQ(pairs.size(), 8u);
    ASSERT_EQ(tns.size(), 3 + 2 * pairs.size());
    EXPECT_EQ(tns[1], 8u);
    for (std::size_t k = 0; k < pairs.size(); ++k) EXPECT_EQ((std::array{tns[3 + 2 * k], tns[4 + 2 * k]}), pairs[k]);
    // The driver's blocks, and blocks of 64 junctions: each block holds
    // exactly the pairs at its own junctions.
    EXPECT_EQ(buildtest::BlockFileCheck(work + ".tpl", work + ".wts", work + ".tns", work + ".tps", work + ".tpb")
                  .Run(2048)
                  .turns,
              8u);
    const std::u16string w = win32::FromHostPath(work);
    // The same step is called directly with a block size of 64 and with output names of its own,
    // so the driver's block file is not overwritten. With small blocks a pair has to be found in
    // the block of its junction, which one large block could not show.
    ASSERT_TRUE(BuildExtendedTopology(w + u".tpl", w + u".tns", w + u"64.tps", w + u"64.tpb", w + u".wts", w + u".ftn",
                                      w + u"64.tpt", 64, table, nullptr));
    const buildtest::BlockFileSummary small =
        buildtest::BlockFileCheck(work + ".tpl", work + ".wts", work + ".tns", work + "64.tps", work + "64.tpb").Run(64);
    EXPECT_EQ(small.blocks, (built.junctions + 63) / 64);
    EXPECT_EQ(small.turns, 8u);

    // Built again without the turns table: the earlier turn files are gone
    // and no block holds a turn.
    params.set.SetParam(u"Files", u"TurnsFile", u"");
    buildtest::RecordingSink again;
    // The same work folder is used, so the turn files of the first build are there when this one
    // starts; leaving them would feed old turns into the new blocks.
    ASSERT_TRUE(Build(params, again, packet, dir, table));
    EXPECT_FALSE(std::filesystem::exists(work + ".tns"));
    EXPECT_FALSE(std::filesystem::exists(work + ".ftn"));
    EXPECT_EQ(buildtest::BlockFileCheck(work + ".tpl", work + ".wts", work + ".tns", work + ".tps", work + ".tpb")
                  .Run(2048)
                  .turns,
              0u);
}

TEST(RouteBuild, FoldersMustStayInsideTheOutputFolder) {
    testsupport::TempDir dir("routeconfine");
    const std::u16string table = Convert(dir, Source("kirchberg/streets"), "streets");
    // Four ways out of the output folder: up by a relative path, an absolute host path, a path
    // with a drive letter, and one that goes down one folder and up two. Each ends the build with
    // code 200 as the last report.
    for (const char16_t* temp : {u"..\\elsewhere", u"/tmp", u"C:\\temp", u"a\\..\\..\\b"}) {
        buildtest::ParameterScope params;
        Defaults(params);
        params.set.SetParam(u"Main", u"TempFolder", temp);
        buildtest::RecordingSink log;
        Packet packet;
        EXPECT_FALSE(Build(params, log, packet, dir, table)) << win32::HostPath(temp);
        EXPECT_EQ(std::get<1>(log.posts.back()), 200);
    }
    buildtest::ParameterScope params;
    Defaults(params);
    params.set.SetParam(u"Main", u"TempFolder", u"scratch");
    params.set.SetParam(u"Files", u"IncludeFile", u"..\\streets.kvo");
    buildtest::RecordingSink log;
    Packet packet;
    EXPECT_FALSE(Build(params, log, packet, dir, table));
    EXPECT_EQ(std::get<1>(log.posts[1]), 202);
    params.set.SetParam(u"Files", u"IncludeFile", u"");
    buildtest::RecordingSink log2;
    EXPECT_TRUE(Build(params, log2, packet, dir, table));
    EXPECT_TRUE(std::filesystem::exists(dir.File("scratch/$R_TEMP$/streets.tpl")));
}

TEST(RouteBuild, DisabledStreetsAreClosed) {
    testsupport::TempDir dir("routedisabler");
    const std::string source = Source("west_oakland/streets");
    const std::u16string table = Convert(dir, source, "streets");
    buildtest::ParameterScope params;
    Defaults(params);
    // One-ways are not switched on here, so a street not caught by the expression must be open
    // both ways. The field `oneway` serves merely as data to select by, and the script's reading
    // of it says independently which streets have to be caught.
    params.set.SetParam(u"JunctionBuilder", u"Disabler", u"oneway = \"1\"");
    buildtest::RecordingSink log;
    Packet packet;
    ASSERT_TRUE(Build(params, log, packet, dir, table));
    const Built b = ReadBuilt(dir, "streets");
    const Noding n = Node(dir, source + ".shp", table, "oneway");
    ASSERT_EQ(b.weights.size(), n.lines.size());
    int closed = 0;
    for (std::size_t i = 0; i < n.lines.size(); ++i) {
        const bool disabled = n.lines[i].oneWay == "1";
        EXPECT_EQ(b.weights[i].flags & 3, disabled ? 0 : 3) << i;
        closed += disabled;
    }
    EXPECT_EQ(closed, 17);

    // An expression the table cannot evaluate ends the step with code 210.
    params.set.SetParam(u"JunctionBuilder", u"Disabler", u"nofield = = 3");
    buildtest::RecordingSink bad;
    EXPECT_FALSE(Build(params, bad, packet, dir, table));
    // Only errors, level 2, are collected: first the expression's own code, then the general 200
    // that ends the build.
    std::vector<int> codes;
    for (const auto& post : bad.posts)
        if (std::get<0>(post) == 2) codes.push_back(std::get<1>(post));
    EXPECT_EQ(codes, (std::vector<int>{210, 200}));
}

TEST(RouteBuild, TimeZonesGoToTheWeightsAndTheUsedZonesTable) {
    testsupport::TempDir dir("routezones");
    const std::u16string table = Convert(dir, Source("kirchberg/streets"), "streets");
    std::uint32_t count = 0;
    {
        CSourceTableReader r;
        r.Open(table, u"");
        count = r.GetCount();
    }
    // With more than three streets each of the zones 300, 301 and 302 occurs, and street 1, whose
    // mapping is taken away below, exists.
    ASSERT_GT(count, 3u);
    buildtest::SColumn objects{"ObjectID", false, {}}, zoneIds{"ZoneID", false, {}};
    for (std::uint32_t i = 0; i < count; ++i) {
        objects.values.push_back(std::to_string(i));
        zoneIds.values.push_back(std::to_string(300 + i % 3));
    }
    buildtest::WriteTable(dir, "objectzones", {objects, zoneIds}, 64);
    // The rows are out of order and one zone, 999, belongs to no street, so the output can only
    // match if the build sorts the zones and drops the unused one.
    buildtest::WriteTable(dir, "zones", {{"Zone_ID", false, {"302", "300", "999", "301"}},
                                         {"Shift", false, {"120", "-300", "0", "60"}}});
    buildtest::ParameterScope params;
    Defaults(params);
    params.set.SetParam(u"TimeZones", u"MappingPath", dir.Win("objectzones.kvo").c_str());
    params.set.SetParam(u"TimeZones", u"CalculatorType", u"DirectObjectID");
    params.set.SetParam(u"TimeZones", u"ZonesPath", dir.Win("zones.kvo").c_str());
    params.set.SetParam(u"TimeZones", u"Output", u"usedzones.kvo");
    buildtest::RecordingSink log;
    Packet packet;
    ASSERT_TRUE(Build(params, log, packet, dir, table));
    const Built b = ReadBuilt(dir, "streets");
    ASSERT_EQ(b.weights.size(), count);
    for (std::uint32_t i = 0; i < count; ++i) EXPECT_EQ(b.weights[i].timeZone, 300 + i % 3) << i;
    const shptable::ReadTableData used = shptable::ReadTable(dir.File("usedzones.kvo"));
    ASSERT_EQ(used.fields.size(), 2u);
    EXPECT_EQ(used.fields[0].integers, (std::vector<std::int64_t>{300, 301, 302}));  // 999 unused
    ASSERT_EQ(used.fields[1].doubles.size(), 3u);
    // Shifts are given in minutes and stored as fractions of a day: -300 minutes are -300 / 1440 =
    // -0.2083, and 120 are 0.0833.
    EXPECT_NEAR(used.fields[1].doubles[0], -300.0 / 1440, 1e-8);
    EXPECT_NEAR(used.fields[1].doubles[2], 120.0 / 1440, 1e-8);

    // A street without a zone (262), a zone not in the zone table (263), no
    // zone table (261): the junction step stops.
    struct Case {
        const char* zoneTable;
        std::string missingObject;
        int code;
    };
    buildtest::WriteTable(dir, "fewzones", {{"Zone_ID", false, {"300", "301"}}, {"Shift", false, {"0", "0"}}});
    // Each case breaks one link of the chain from street to zone to shift. The object table is
    // written anew for each of them, so the change made for the first case is gone in the others.
    for (const Case& c : {Case{"zones.kvo", "1", 262}, Case{"fewzones.kvo", "", 263}, Case{"", "", 261}}) {
        buildtest::SColumn o = objects;
        // Street 1 loses its row: its number is replaced by count + 5, which no street has.
        if (!c.missingObject.empty()) o.values[1] = std::to_string(count + 5);
        buildtest::WriteTable(dir, "objectzones", {o, zoneIds}, 64);
        params.set.SetParam(u"TimeZones", u"ZonesPath", *c.zoneTable ? dir.Win(c.zoneTable).c_str() : u"");
        buildtest::RecordingSink bad;
        EXPECT_FALSE(Build(params, bad, packet, dir, table));
        bool reported = false;
        for (const auto& post : bad.posts) reported = reported || std::get<1>(post) == c.code;
        EXPECT_TRUE(reported) << c.code;
    }

    params.set.SetParam(u"TimeZones", u"MappingPath", u"");
    // Removed by hand, since the first build left it there; otherwise its presence would say
    // nothing about the build that follows.
    std::filesystem::remove(dir.File("usedzones.kvo"));
    buildtest::RecordingSink off;
    ASSERT_TRUE(Build(params, off, packet, dir, table));
    for (const SWeightRecord& w : ReadBuilt(dir, "streets").weights) EXPECT_EQ(w.timeZone, 0xFFFF);
    EXPECT_FALSE(std::filesystem::exists(dir.File("usedzones.kvo")));
}

namespace {

// Runs the command-line lister on a table of the folder and returns what it prints. The output
// goes through a file in the same folder, which the next call overwrites. The exit status is
// checked as well, because a command can print something and still fail.
std::string Kvoinfo(const testsupport::TempDir& dir, const std::string& table) {
    const std::string out = dir.File(".kvoinfo");
    const std::string command = std::string(QUILLON_KVOINFO) + " -al " + dir.File(table) + " >" + out;
    const int st = std::system(command.c_str());
    EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0) << command;
    std::ifstream in(out);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

// The speed table, the zones used and the route directions of step 1, read
// back through the table driver and listed by kvoinfo -al value for value.
TEST(RouteBuild, SideTablesReadBackAndListedByKvoinfo) {
    testsupport::TempDir dir("routesidetables");
    const std::u16string table = Convert(dir, Source("kirchberg/streets"), "streets");
    buildtest::ParameterScope params;
    Defaults(params);
    params.set.SetParam(u"SpeedClasses", u"SelectRadio", u"3");
    params.set.SetParam(u"SpeedClasses", u"SpeedClassField", u"maxspeed");
    params.set.SetParam(u"SpeedClasses", u"SpeedFactor", u"1");
    params.set.SetParam(u"SpeedClasses", u"TimeFactor", u"1");
    params.set.SetParam(u"SpeedClasses", u"SpeedTableSpeedFactor", u"1");
    // Per class the lower bound, the upper bound, the description and the speed. The section name
    // is made from the index, giving SpeedClass1 and SpeedClass2.
    const char16_t* classes[][4] = {{u"30", u"30", u"Zone30", u"30"}, {u"50", u"70", u"Town", u"50"}};
    for (int i = 0; i < 2; ++i) {
        const std::u16string section = u"SpeedClass" + std::u16string(1, static_cast<char16_t>(u'1' + i));
        params.set.SetParam(section.c_str(), u"From", classes[i][0]);
        params.set.SetParam(section.c_str(), u"To", classes[i][1]);
        params.set.SetParam(section.c_str(), u"Description", classes[i][2]);
        params.set.SetParam(section.c_str(), u"Speed", classes[i][3]);
    }
    params.set.SetParam(u"RouteDir1", u"Code", u"N");
    params.set.SetParam(u"RouteDir1", u"Text", u"Nordwärts");
    params.set.SetParam(u"RouteDir2", u"Code", u"SW");
    params.set.SetParam(u"RouteDir2", u"Text", u"Südwest");
    buildtest::SColumn objects{"ObjectID", false, {}}, zoneIds{"ZoneID", false, {}};
    // A street without a row would stop the build with code 262, so the 2,000 rows have to cover
    // each street of the layer. Odd records get zone 300, even ones zone 1.
    for (int i = 0; i < 2000; ++i) {
        objects.values.push_back(std::to_string(i));
        zoneIds.values.push_back(i % 2 ? "300" : "1");
    }
    buildtest::WriteTable(dir, "objectzones", {objects, zoneIds}, 256);
    buildtest::WriteTable(dir, "zones", {{"Zone_ID", false, {"300", "1"}}, {"Shift", false, {"-300", "90"}}});
    params.set.SetParam(u"TimeZones", u"MappingPath", dir.Win("objectzones.kvo").c_str());
    params.set.SetParam(u"TimeZones", u"CalculatorType", u"DirectObjectID");
    params.set.SetParam(u"TimeZones", u"ZonesPath", dir.Win("zones.kvo").c_str());
    params.set.SetParam(u"TimeZones", u"Output", u"usedzones.kvo");
    buildtest::RecordingSink log;
    Packet packet;
    ASSERT_TRUE(Build(params, log, packet, dir, table));

    struct Expected {
        const char* table;
        std::vector<std::string> names;
        std::vector<std::vector<std::string>> rows;  // as kvoinfo lists them
    };
    // The speed table gets a row "OtherRoads" that no class asked for, and the directions a last
    // row "*" with an empty text. The shifts are fractions of a day: 90 / 1440 = 0.0625. Zones
    // come out by number, although the input has 300 first.
    const Expected expected[] = {
        {"speedskvo.kvo",
         {"NAME", "SPEED", "FCCFrom", "FCCTo", "Query"},
         {{"Zone30", "30", "30", "30", "maxspeed Between '30' And '30'"},
          {"Town", "50", "50", "70", "maxspeed Between '50' And '70'"},
          {"OtherRoads", "5", "*", "", ""}}},
        {"usedzones.kvo", {"Zone_ID", "Shift"}, {{"1", "0.0625"}, {"300", "-0.20833333"}}},
        {"routedirection.kvo", {"VALUE", "TEXT"}, {{"N", "Nordw\u00e4rts"}, {"SW", "S\u00fcdwest"}, {"*", ""}}},
    };
    for (const Expected& e : expected) {
        SCOPED_TRACE(e.table);
        const shptable::ReadTableData t = shptable::ReadTable(dir.File(e.table));
        ASSERT_EQ(t.fields.size(), e.names.size());
        ASSERT_EQ(t.rows, static_cast<int>(e.rows.size()));
        for (std::size_t f = 0; f < e.names.size(); ++f) EXPECT_EQ(t.fields[f].name, e.names[f]);
        // kvoinfo's rows: "  NAME = value", texts quoted.
        std::istringstream listed(Kvoinfo(dir, e.table));
        std::vector<std::vector<std::string>> rows;
        // A line beginning with "Row " opens a record; a field line starts with two blanks and
        // holds " = ". Whatever comes before the first record is passed over, because `rows` is
        // still empty then.
        for (std::string line; std::getline(listed, line);) {
            if (line.rfind("Row ", 0) == 0) rows.emplace_back();
            const std::size_t eq = line.find(" = ");
            if (rows.empty() || line.rfind("  ", 0) != 0 || eq == std::string::npos) continue;
            std::string v = line.substr(eq + 3);
            // Texts lose their quotes here, so an empty text, listed as two quotes, becomes an
            // empty string. The size test keeps a value that is a single quote from being cut.
            if (v.size() >= 2 && v.front() == '"' && v.back() == '"') v = v.substr(1, v.size() - 2);
            rows.back().push_back(v);
        }
        // Compared as text, so the number of digits kvoinfo prints counts as well. The typed
        // comparison below allows for rounding: -0.20833333 is within 1e-8 of -300 / 1440.
        EXPECT_EQ(rows, e.rows);
        for (std::size_t f = 0; f < e.names.size(); ++f) {
            const shptable::ReadField& field = t.fields[f];
            for (std::size_t r = 0; r < e.rows.size(); ++r) {
                const std::string& want = e.rows[r][f];
                if (field.type == kvodb_utils::kFieldInt32) {
                    EXPECT_EQ(std::to_string(field.integers.at(r)), want) << f << " " << r;
                } else if (field.type == kvodb_utils::kFieldDouble || field.type == kvodb_utils::kFieldFixed) {
                    EXPECT_NEAR(field.doubles.at(r), std::stod(want), 1e-8) << f << " " << r;
                } else {
                    ASSERT_EQ(field.type, kvodb_utils::kFieldText);
                    ASSERT_EQ(field.texts.size(), e.rows.size());
                    std::string got;
                    ASSERT_TRUE(win32::Utf8FromUtf16(field.texts[r], got));
                    EXPECT_EQ(got, want) << f << " " << r;
                }
            }
        }
    }
}

// The "id" of every street record, in record order.
std::vector<std::string> StreetIds(const std::u16string& table) {
    std::vector<std::string> ids;
    CSourceTableReader r;
    r.Open(table, u"");
    const int id = r.FindField(u"id");
    EXPECT_GE(id, 0);
    // The index test stands in the loop condition because the function cannot ASSERT: without the
    // field the loop does not run and the result is empty.
    for (std::uint32_t i = 0; id >= 0 && i < r.GetCount(); ++i) {
        r.Seek(i);
        std::u16string text;
        EXPECT_TRUE(r.GetValueText(id, text));
        ids.push_back(win32::HostPath(text));
    }
    return ids;
}

// The values of a named attribute of every edge of a first level, read
// through the level reader (empty when the level has no such attribute).
std::vector<float> EdgeAttributeValues(const std::u16string& tpc, const char16_t* name) {
    CVirtualRef<CLevelData> level(new CLevelData);
    level->Open(tpc, u"", true);
    CMyUnkPtr<CLevelBlockCache> cache(new CLevelBlockCache);
    cache->Setup(65536, 1);
    CLevelBlockLoader loader;
    loader.Attach(level.Get(), cache, 0);
    netweights::CWeightsFileI& w = *level->EdgeWeights();
    std::uint32_t index = ~0u;
    std::vector<float> out;
    // A missing attribute gives an empty vector, so a comparison with one value per edge fails
    // instead of reading from a column number that was not set.
    if (!w.FindAttribute(name, &index)) return out;
    for (std::uint32_t j = 0; j < w.GetRecordCount(); ++j) {
        std::uint32_t b = 0, slot = 0;
        EXPECT_TRUE(w.SplitRecord(j, &b, &slot));
        CVirtualRef<CWeightsCachedBlock> cached = loader.LoadAs<CWeightsCachedBlock>(ELevelBlock::EdgeWeights, b);
        EXPECT_TRUE(cached);
        float v = -2;
        int isNull = -1;
        // After a failed read a value is still pushed, so that each later one keeps the index of
        // its edge. The short circuit keeps a null block from being used.
        if (!cached || !cached->Block()->GetValueEx(slot, index, &v, &isNull)) ADD_FAILURE() << "edge " << j;
        out.push_back(v);
    }
    return out;
}

// The one-way time domains of the streets through step 1: the streets with
// records in the time-domain table get the flag in their weight record and
// their records, in street order, in the one-way time-domain work file.
TEST(RouteBuild, OneWayTimeDomainsGoToTheWeightsAndTheWorkFile) {
    testsupport::TempDir dir("routeowtd");
    const std::u16string table = Convert(dir, Source("kirchberg/streets"), "streets");
    const std::vector<std::string> ids = StreetIds(table);
    ASSERT_GT(ids.size(), 6u);
    // Streets 5 and 2 (rows out of street order), and an identifier no
    // street has.
    buildtest::WriteTable(dir, "td",
                          {{"LINK", false, {ids[5], ids[2], "987654321", ids[5], ids[2]}},
                           {"SEQ", false, {"2", "1", "1", "1", "2"}},
                           {"TD", true, {"[(M6){M3}]", "[(h7){h2}]", "[(h7){h2}]", "[(h16){h3}]", "[(h23){h2}]"}},
                           {"OW", true, {"1", "2", "1", "0", "3"}}});
    buildtest::ParameterScope params;
    Defaults(params);
    OneWayFields(params);
    params.TimeDomainTable(dir.Win("td.kvo"), u"id");
    params.set.SetParam(u"OneWaysTimeDomain", u"Output", u"streets_owtd.kvr");
    buildtest::RecordingSink log;
    Packet packet;
    ASSERT_TRUE(Build(params, log, packet, dir, table));
    const Built b = ReadBuilt(dir, "streets");
    ASSERT_EQ(b.weights.size(), ids.size());
    // The flag follows the street, not the number of rows: streets 2 and 5 have two rows each and
    // still hold 1. The identifier that no street has leaves no trace.
    for (std::uint32_t i = 0; i < ids.size(); ++i) EXPECT_EQ(b.weights[i].timeDomains, i == 2 || i == 5 ? 1 : 0) << i;
    auto range = [](const char16_t* text) {
        std::vector<STimeRangeWords> w;
        EXPECT_TRUE(ParseTimeDomain(text, w));
        return w.at(0);
    };
    using R = COneWayTimeDomainCollector::SRecord;
    // Expected in street order and, within a street, in SEQ order, though the table has both
    // mixed: street 5 comes with its second row first. The last number is the row's OW code, kept
    // as it is.
    const std::pair<std::uint32_t, std::pair<const char16_t*, std::uint32_t>> want[] = {
        {2, {u"[(h7){h2}]", 2}}, {2, {u"[(h23){h2}]", 3}}, {5, {u"[(h16){h3}]", 0}}, {5, {u"[(M6){M3}]", 1}}};
    std::vector<R> expected;
    for (const auto& [street, td] : want) {
        const STimeRangeWords w = range(td.first);
        expected.push_back({street, w.start, w.end, td.second});
    }
    const std::u16string work = dir.Win("$R_TEMP$") + u"\\streets.owtd";
    EXPECT_EQ(COneWayTimeDomainCollector::Read(work), expected);

    // A binding without its value field stops the junction step (211).
    params.set.SetParam(u"OneWaysTimeDomain", u"FieldValue", u"");
    buildtest::RecordingSink bad;
    EXPECT_FALSE(Build(params, bad, packet, dir, table));
    bool reported = false;
    for (const auto& post : bad.posts) reported = reported || std::get<1>(post) == 211;
    EXPECT_TRUE(reported);
}

namespace {

// Every edge's values read through the level data and its weights file
// equal its weight record: the direction code and block as stored; on a
// ".wt2" the bearings outward from each end (null when one is missing),
// length, static time and the two valencies, each oriented by the stored
// order bit. A first level's ".wtc" has no sector columns.
void CheckEdgeValues(CLevelData& level, const std::vector<SWeightRecord>& records, bool attributes) {
    CMyUnkPtr<CLevelBlockCache> cache(new CLevelBlockCache);
    cache->Setup(65536, 1);
    CLevelBlockLoader loader;
    loader.Attach(&level, cache, 0);
    netweights::CWeightsFileI& w = *level.EdgeWeights();
    ASSERT_EQ(w.GetRecordCount(), records.size());
    // Starts from an impossible column number, so that a name that is not found does not pass for
    // column 0.
    auto index = [&w](const char16_t* name) {
        std::uint32_t i = ~0u;
        EXPECT_TRUE(w.FindAttribute(name, &i)) << win32::HostPath(name);
        return i;
    };
    const std::uint32_t direction = index(u"Direction"), block = index(u"BlockID");
    std::uint32_t fromAz = 0, toAz = 0, length = 0, time = 0, fromValency = 0, toValency = 0;
    if (attributes) {
        fromAz = index(u"FromAzimuth");
        toAz = index(u"ToAzimuth");
        length = index(u"Length");
        time = index(u"StaticTime");
        fromValency = index(u"FromStaticValency");
        toValency = index(u"ToStaticValency");
    } else {
        for (const char16_t* name : {u"FromAzimuth", u"ToAzimuth", u"FromStaticValency"})
            EXPECT_FALSE(w.FindAttribute(name, &fromValency)) << win32::HostPath(name);
    }
    // Written as its bits because the lengths below are compared for equality: a decimal that
    // rounds to a neighbouring double could change the last bit of the float.
    const double mile = std::bit_cast<double>(0x3F445C7C153520ECull);
    // Rounds half up after scaling and does not go below 1, so a very short edge does not come out
    // as zero. With scale 0.1 a length of 1234 gives 123.4 and so 123; a length of 3 gives 0.3,
    // rounds to 0 and is raised to 1.
    auto rounded = [](double v, double scale) {
        const double t = std::trunc(v * scale + 0.5);
        return t < 1 ? 1.0 : t;
    };
    for (std::uint32_t j = 0; j < records.size(); ++j) {
        const SWeightRecord& r = records[j];
        const bool stored = r.flags & 4;
        std::uint32_t b = 0, slot = 0;
        ASSERT_TRUE(w.SplitRecord(j, &b, &slot));
        CVirtualRef<CWeightsCachedBlock> cached = loader.LoadAs<CWeightsCachedBlock>(ELevelBlock::EdgeWeights, b);
        ASSERT_TRUE(cached) << "edge " << j;
        netweights::CWeightsBlockI& values = *cached->Block();
        auto value = [&](std::uint32_t attribute, bool* null) {
            float v = -1;
            // -1 is neither answer, so only a value the call really wrote as 1 counts as null.
            int isNull = -1;
            EXPECT_TRUE(values.GetValueEx(slot, attribute, &v, &isNull)) << "edge " << j << " attribute " << attribute;
            *null = isNull == 1;
            return v;
        };
        bool null = false;
        ASSERT_EQ(value(direction, &null), static_cast<float>(r.flags & 7)) << "edge " << j;
        ASSERT_EQ(value(block, &null), static_cast<float>(r.edgeValue)) << "edge " << j;
        if (!attributes) continue;
        bool fromNull = false, toNull = false;
        const float from = value(fromAz, &fromNull), to = value(toAz, &toNull);
        // Bearing codes count steps of 5 degrees, 0 to 71, and 72 stands for no bearing. One
        // missing end makes both values null, not just its own.
        const bool none = r.azimuth1 == 72 || r.azimuth2 == 72;
        ASSERT_EQ(fromNull, none) << "edge " << j;
        ASSERT_EQ(toNull, none) << "edge " << j;
        if (!none) {
            // The record holds its values from the lower junction; the stored-order bit says
            // whether that is the edge's own first end. When it is not, the two bearings change
            // places: azimuth1 = 10 and azimuth2 = 46 then read as 230 degrees at the start and 50
            // at the end.
            ASSERT_EQ(from, 5.0f * (stored ? r.azimuth1 : r.azimuth2)) << "edge " << j;
            ASSERT_EQ(to, 5.0f * (stored ? r.azimuth2 : r.azimuth1)) << "edge " << j;
        }
        ASSERT_EQ(value(length, &null), static_cast<float>(rounded(r.length, 0.1) * mile)) << "edge " << j;
        // Stored in tenths after rounding: a time of 260 gives 2.6, rounds to 3 and is read back
        // as 0.3.
        ASSERT_EQ(value(time, &null), static_cast<float>(rounded(r.time, 0.01) * 0.1)) << "edge " << j;
        ASSERT_EQ(value(fromValency, &null), stored ? r.valency1 : r.valency2) << "edge " << j;
        ASSERT_EQ(value(toValency, &null), stored ? r.valency2 : r.valency1) << "edge " << j;
    }
}

// Maps of a level above made from the level's own data, beside its files:
// the junctions of three or more edges as exits (".xts") and as the
// junctions of the level above (".ulc"), and every pair of edges as one
// edge above, each half of it (".imc").
struct UpperMaps {
    // `exit` has one entry per junction, and `junctions` lists the numbers of those set, in rising
    // order; the place in that list is the junction's number in the level above.
    std::vector<bool> exit;
    std::vector<std::uint32_t> junctions;
    std::vector<SInterLevelMapEntry> entries;
};

UpperMaps WriteUpperMaps(const std::vector<STopologyEdge>& edges, std::uint32_t junctionCount,
                         const std::u16string& work, const std::u16string& base) {
    UpperMaps m;
    // Counts edge ends, not neighbours, so a closed loop adds 2 to its junction.
    std::vector<std::uint32_t> degree(junctionCount);
    for (const STopologyEdge& e : edges) {
        ++degree[e.from];
        ++degree[e.to];
    }
    m.exit.assign(junctionCount, false);
    for (std::uint32_t j = 0; j < junctionCount; ++j)
        if (degree[j] >= 3) {
            m.exit[j] = true;
            m.junctions.push_back(j);
        }
    // Edges 2k and 2k + 1 become the halves of upper edge k. Edge 5 gets handle 2, the stretch 0.5
    // to 1 and direction 1; edge 4 the same handle, 0 to 0.5 and direction 0. The two halves need
    // not touch in the real network, since the maps only have to be read back as written. With an
    // odd number of edges the last upper edge has its first half alone.
    for (std::uint32_t i = 0; i < edges.size(); ++i)
        m.entries.push_back({i, i / 2, (i % 2) * 0.5f, (i % 2) * 0.5f + 0.5f, static_cast<std::uint8_t>(i % 2)});
    WriteExitMap(base + u".xts", junctionCount, m.junctions);
    // Map and junction list go through a plain work file that is then turned into the stored form,
    // while the exits are written straight beside the level. A work file must exist before its
    // converter runs.
    WriteInterLevelMap(work + u".ilm", m.entries);
    CInterLevelMapCompressor().Compress(work + u".ilm", base + u".imc", nullptr);
    EXPECT_TRUE(CJunctionListFile::Write(work + u".ulj", m.junctions));
    CJunctionMapWriter().Write(work + u".ulj", base + u".ulc", nullptr);
    return m;
}

void CheckUpperMaps(CLevelData& level, const UpperMaps& m) {
    ASSERT_TRUE(level.HasExits());
    ASSERT_TRUE(level.HasExitMap());
    ASSERT_TRUE(level.HasLinks());
    CMyUnkPtr<CLevelBlockCache> cache(new CLevelBlockCache);
    cache->Setup(65536, 1);
    CLevelBlockLoader loader;
    loader.Attach(&level, cache, 0);
    for (std::uint32_t j = 0; j < m.exit.size(); ++j) {
        // Exits are bits in blocks of 200,000 junctions: junction 200,001 is bit 1 of block 1.
        CVirtualRef<CExitBitBlock> bits = loader.LoadAs<CExitBitBlock>(ELevelBlock::Exits, j / 200000);
        ASSERT_TRUE(bits);
        ASSERT_EQ(bits->IsSet(j % 200000), m.exit[j]) << "junction " << j;
    }
    // `n` runs on across the blocks, so the records have to follow in the order they were written,
    // wherever one block ends and the next begins. The check after the loop catches a map that
    // ends early.
    std::size_t n = 0;
    for (std::uint32_t b = 0; b < level.ExitMap().GetBlockCount(); ++b) {
        CVirtualRef<CExitMapBlock> block = loader.LoadAs<CExitMapBlock>(ELevelBlock::ExitMap, b);
        ASSERT_TRUE(block);
        for (std::uint32_t i = 0; i < block->GetCount(); ++i, ++n) {
            ASSERT_LT(n, m.entries.size());
            const SInterLevelMapEntry& e = m.entries[n];
            const CExitMapRecord& r = block->Record(i);
            ASSERT_EQ(r.key, e.edge);
            ASSERT_EQ(r.mappedBase, e.handle);
            ASSERT_EQ(r.a, CInterLevelMapReader::ConvertFraction(e.from));
            ASSERT_EQ(r.b, CInterLevelMapReader::ConvertFraction(e.to));
            ASSERT_EQ(r.flag, e.direction);
        }
    }
    EXPECT_EQ(n, m.entries.size());
    CLinkLookup links(level.Links(), &loader);
    // A link leads from a junction number above down to the one in this level: if the first
    // junction with three edge ends is 7, looking up 0 gives 7.
    for (std::uint32_t i = 0; i < m.junctions.size(); ++i) {
        std::uint32_t v = 0;
        ASSERT_TRUE(links.Lookup(i, &v)) << i;
        ASSERT_EQ(v, m.junctions[i]) << i;
    }
}

std::vector<std::pair<std::uint32_t, std::uint32_t>> ReadTurnPairs(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<std::uint8_t> b{std::istreambuf_iterator<char>(in), {}};
    auto word = [&](std::size_t at) {
        return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
    };
    std::vector<std::pair<std::uint32_t, std::uint32_t>> pairs;
    // A file that does not exist or is shorter than its 12 header bytes gives no pairs.
    if (b.size() < 12) return pairs;
    // The count in the header is not enough alone: the second condition stops at the end of a
    // shorter file. Pair 1, for example, lies at bytes 20 and 24.
    for (std::uint32_t i = 0; i < word(4) && 12 + 8 * i + 8 <= b.size(); ++i)
        pairs.emplace_back(word(12 + 8 * i), word(16 + 8 * i));
    return pairs;
}

}  // namespace

// A whole first-level build (steps 1-6) of real streets: the compressed
// topology, weights and edge attributes open through the level data,
// beside the level and from the alternative folder, and every edge reads
// back as its weight record, the static valencies included, which equal a
// count over the work files. Berlin-Adlershof with its one-way streets and
// prohibited turns, Ontario without either.
TEST(RouteBuild, FirstLevelFilesOpenAndReadBackAsTheWorkFiles) {
    // The flag bits are inverted: a set bit says that something is missing. Berlin has one-ways
    // and turns and so 0, Ontario has neither and so 1 + 2 = 3.
    struct Case {
        const char* layer;
        const char* name;
        bool berlin;
        std::uint32_t flags;  // of the value file header closing the ".tpc"
    } cases[] = {
        {"berlin_adlershof/streets", "streets", true, 0},
        {"ontario_roads/roads", "roads", false, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.layer);
        testsupport::TempDir dir("routelevel");
        const std::u16string table = Convert(dir, Source(c.layer), c.name);
        buildtest::ParameterScope params;
        Defaults(params);
        // Times from the streets' speed field: the edge attributes carry them.
        params.set.SetParam(u"SpeedClasses", u"SelectRadio", u"2");
        params.set.SetParam(u"SpeedClasses", u"SpeedClassField", u"kmh");
        params.set.SetParam(u"SpeedClasses", u"SpeedField", u"kmh");
        params.set.SetParam(u"SpeedClasses", u"SpeedFactor", u"1");
        params.set.SetParam(u"SpeedClasses", u"TimeFactor", u"1");
        params.set.SetParam(u"SpeedClasses", u"SpeedTableSpeedFactor", u"1");
        if (c.berlin) {
            OneWayFields(params);
            WriteTurnsTable(dir, ReadBerlinTurns(), params);
        }
        buildtest::RecordingSink log;
        Packet packet;
        ASSERT_TRUE(Build(params, log, packet, dir, table));
        for (const auto& [level, code, text] : log.posts) EXPECT_NE(level, 2) << code << " " << win32::HostPath(text);
        bool compressing = false;
        for (const auto& [level, code, text] : log.posts) compressing = compressing || text == u"Step 6: Compressing routing index";
        EXPECT_TRUE(compressing);
        EXPECT_EQ(packet.texts.back(), u"Building completed successfully");

        const std::string name = c.name;
        const std::u16string work = dir.Win("$R_TEMP$") + u"\\" + win32::FromHostPath(name);
        const std::u16string base = dir.Win(name);
        const Built built = ReadBuilt(dir, name);
        ASSERT_FALSE(built.weights.empty());
        // A first level has no maps of its own.
        for (const char* ext : {".xts", ".imc", ".ulc"}) EXPECT_FALSE(dir.Exists(name + ext)) << ext;
        {
            CExtRouteFile tpc;
            tpc.Open((base + u".tpc").c_str());
            const std::string val = dir.Read("$R_TEMP$/" + name + ".val");
            // The ".val" work file is five words long; its third is the value word that the
            // finished topology has to carry.
            ASSERT_EQ(val.size(), 20u);
            EXPECT_EQ(tpc.GetValueWord(), decore::LoadUInt32(reinterpret_cast<const BYTE*>(val.data()) + 8));
            // Each flag tells what is present: one-way information, a turn table.
            EXPECT_EQ(tpc.GetFlag0(), (c.flags & 1) == 0);
            EXPECT_EQ(tpc.GetFlag1(), (c.flags & 2) == 0);
        }

        // The valencies against a count over the work files.
        std::vector<std::uint8_t> codes;
        for (const SWeightRecord& r : built.weights) codes.push_back(r.flags & 3);
        const auto pairs = c.berlin ? ReadTurnPairs(dir.File("$R_TEMP$/" + name + ".tns"))
                                    : std::vector<std::pair<std::uint32_t, std::uint32_t>>{};
        EXPECT_EQ(pairs.size(), c.berlin ? 8u : 0u);
        // The count is made per directed edge: slot 2e + 1 belongs to the end stored as valency1,
        // 2e to valency2. It starts from edges, one-way codes and turn pairs, not from the
        // valencies the build wrote, so an error in the build's own counting shows.
        const std::vector<std::uint16_t> want = buildtest::CountValencies(built.edges, codes, pairs, 2048);
        std::size_t counted = 0, cut = 0;
        for (std::uint32_t e = 0; e < built.weights.size(); ++e) {
            ASSERT_EQ(built.weights[e].valency1, want[2 * e + 1]) << "edge " << e;
            ASSERT_EQ(built.weights[e].valency2, want[2 * e]) << "edge " << e;
            counted += want[2 * e] + want[2 * e + 1];
        }
        if (c.berlin) {
            // The prohibited turns lower some counts.
            const std::vector<std::uint16_t> free = buildtest::CountValencies(built.edges, codes, {}, 2048);
            // A prohibited turn can only take away, so no difference is negative; with 8 pairs at
            // least 8 must be gone.
            for (std::size_t k = 0; k < free.size(); ++k) cut += free[k] - want[k];
            EXPECT_GE(cut, 8u);
        }
        EXPECT_GT(counted, built.weights.size());

        {
            CVirtualRef<CLevelData> level(new CLevelData);
            level->Open(base + u".tpc", u"", true);
            EXPECT_EQ(level->GetRecordCount(), built.junctions);
            // This has to run before WriteUpperMaps puts the map files beside the level.
            EXPECT_FALSE(level->HasExits() || level->HasExitMap() || level->HasLinks());
            CheckEdgeValues(*level.Get(), built.weights, true);
        }
        // The maps of a level above, made from this level, open beside it.
        std::vector<STopologyEdge> edges = built.edges;
        const UpperMaps maps = WriteUpperMaps(edges, built.junctions, work, base);
        {
            CVirtualRef<CLevelData> level(new CLevelData);
            level->Open(base + u".tpc", u"", true);
            CheckUpperMaps(*level.Get(), maps);
        }
        {
            CVirtualRef<CLevelData> level(new CLevelData);
            // With false as the last argument the exits and the exit map stay closed although
            // their files are there, while the links still open.
            level->Open(base + u".tpc", u"", false);
            EXPECT_FALSE(level->HasExits());
            EXPECT_FALSE(level->HasExitMap());
            EXPECT_TRUE(level->HasLinks());
        }
        // All six from the alternative folder.
        std::filesystem::create_directory(dir.File("alt"));
        // The files are moved, not copied, so none of them is left beside the base path and a
        // level that opens must have got them from the alternative folder.
        for (const char* ext : {".tpc", ".wtc", ".wt2", ".xts", ".imc", ".ulc"})
            std::filesystem::rename(dir.File(name + ext), dir.File("alt/" + name + ext));
        {
            CVirtualRef<CLevelData> level(new CLevelData);
            level->Open(base + u".tpc", dir.Win("alt"), true);
            CheckEdgeValues(*level.Get(), built.weights, true);
            CheckUpperMaps(*level.Get(), maps);
        }
        // Without the edge attributes, the compressed weights.
        std::filesystem::remove(dir.File("alt/" + name + ".wt2"));
        {
            CVirtualRef<CLevelData> level(new CLevelData);
            level->Open(base + u".tpc", dir.Win("alt"), true);
            CheckEdgeValues(*level.Get(), built.weights, false);
        }
    }
}

namespace {

// Shortest distances over undirected edges from one junction.
std::vector<double> Distances(std::uint32_t junctions, const std::vector<STopologyEdge>& edges,
                              const std::vector<double>& lengths, std::uint32_t from) {
    // Entered at both ends, as the edges have no direction here. Parallel edges stay separate
    // entries, and the shorter one wins in the search.
    std::vector<std::vector<std::pair<std::uint32_t, double>>> adjacent(junctions);
    for (std::size_t e = 0; e < edges.size(); ++e) {
        adjacent[edges[e].from].emplace_back(edges[e].to, lengths[e]);
        adjacent[edges[e].to].emplace_back(edges[e].from, lengths[e]);
    }
    std::vector<double> d(junctions, std::numeric_limits<double>::infinity());
    using Item = std::pair<double, std::uint32_t>;
    std::priority_queue<Item, std::vector<Item>, std::greater<>> queue;
    d[from] = 0;
    queue.emplace(0, from);
    while (!queue.empty()) {
        const auto [dist, j] = queue.top();
        queue.pop();
        // When a shorter way is found the old queue entry is not removed, a second one is added;
        // the longer one is recognised here by its distance and dropped.
        if (dist > d[j]) continue;
        // Stores the new distance and queues it in one expression, so the queue entry and d[k] are
        // the same double and the test above for outdated entries is exact.
        for (const auto& [k, w] : adjacent[j])
            if (dist + w < d[k]) queue.emplace(d[k] = dist + w, k);
    }
    return d;
}

// `from` is a byte offset that skips the header: 8 bytes for ".lm", 12 for ".ulj". Bytes at the
// end that do not fill a word are left out.
std::vector<std::uint32_t> FileWords(testsupport::TempDir& dir, const std::string& name, std::size_t from) {
    const std::string bytes = dir.Read(name);
    std::vector<std::uint32_t> out;
    for (std::size_t i = from; i + 4 <= bytes.size(); i += 4)
        out.push_back(decore::LoadUInt32(reinterpret_cast<const BYTE*>(bytes.data()) + i));
    return out;
}

}  // namespace

TEST(RouteBuild, ThreeLevelsOfMainRoadsRouteLikeTheirSubgraph) {
    // The lists and the filters say the same thing twice, once for the test's own scan of the
    // source and once in the build's language, so they have to be changed together. Each level 3
    // selects a part of its level 2, because a level is made from the one below and an edge that
    // stayed behind cannot rise later.
    struct Case {
        const char* layer;
        const char* name;
        const char* field;
        std::vector<std::string> level2, level3;  // values of the field
        const char16_t *filter2, *filter3;
    } cases[] = {
        {"ontario_roads/roads", "roads", "rclass", {"1", "2"}, {"1"}, u"rclass <= \"2\"", u"rclass = \"1\""},
        {"berlin_adlershof/streets", "streets", "type",
         {"highway.primary", "highway.secondary", "highway.tertiary"}, {"highway.primary", "highway.secondary"},
         u"type = \"highway.primary\" OR type = \"highway.secondary\" OR type = \"highway.tertiary\"",
         u"type = \"highway.primary\" OR type = \"highway.secondary\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.layer);
        testsupport::TempDir dir("routelevels");
        const std::u16string table = Convert(dir, Source(c.layer), c.name);
        buildtest::ParameterScope params;
        Defaults(params);
        params.set.SetParam(u"Main", u"NumLevels", u"3");
        params.set.SetParam(u"Level2", u"Filter", c.filter2);
        params.set.SetParam(u"Level3", u"Filter", c.filter3);
        buildtest::RecordingSink log;
        Packet packet;
        ASSERT_TRUE(Build(params, log, packet, dir, table));
        for (const auto& [level, code, text] : log.posts) EXPECT_NE(level, 2) << code << " " << win32::HostPath(text);
        std::vector<std::u16string> texts;
        for (const auto& p : log.posts) texts.push_back(std::get<2>(p));
        // Each upper level has four steps, after the six of the first: level 2 has 7 to 10 and
        // level 3 has 11 to 14.
        for (const char16_t* want : {u"Step 7: Building Level Topology (Level 2)", u"Step 9: Compressing Route (Level 2)",
                                     u"Step 11: Building Level Topology (Level 3)",
                                     u"Step 13: Compressing Route (Level 3)"})
            EXPECT_NE(std::find(texts.begin(), texts.end(), want), texts.end()) << win32::HostPath(want);

        // The source's field values and whether each record's line closes on itself.
        const std::string stem = Source(c.layer);
        DBFHandle dbf = DBFOpen((stem + ".dbf").c_str(), "rb");
        SHPHandle shp = SHPOpen((stem + ".shp").c_str(), "rb");
        ASSERT_TRUE(dbf && shp);
        const int field = DBFGetFieldIndex(dbf, c.field);
        std::vector<std::string> values;
        std::vector<bool> closed;
        for (int r = 0; r < DBFGetRecordCount(dbf); ++r) {
            values.push_back(DBFReadStringAttribute(dbf, r, field));
            SHPObject* o = SHPReadObject(shp, r);
            // First and last vertex are compared for equality, the same rule by which the build
            // joins end points. A single vertex is not taken for a loop.
            closed.push_back(o->nVertices > 1 && o->padfX[0] == o->padfX[o->nVertices - 1] &&
                             o->padfY[0] == o->padfY[o->nVertices - 1]);
            SHPDestroyObject(o);
        }
        DBFClose(dbf);
        SHPClose(shp);
        auto trimmed = [](std::string s) {
            // dBASE pads its texts with blanks. A text of blanks alone is emptied by the first
            // erase; the second then starts at npos + 1 = 0 and has nothing to do.
            s.erase(0, s.find_first_not_of(' '));
            s.erase(s.find_last_not_of(' ') + 1);
            return s;
        };

        const std::string work = "$R_TEMP$/" + std::string(c.name);
        for (int level = 2; level <= 3; ++level) {
            SCOPED_TRACE(level);
            // Level 2 is made from the first level, whose files have no number, and level 3 from
            // the files numbered 2.
            const std::string below = level == 2 ? "" : std::to_string(level - 1), up = std::to_string(level);
            const Built lower = ReadBuilt(dir, c.name, below), upper = ReadBuilt(dir, c.name, up);
            ASSERT_FALSE(upper.edges.empty());

            // The edges that went up: those of the level's classes that are no closed loops.
            const auto& classes = level == 2 ? c.level2 : c.level3;
            std::vector<std::uint32_t> want;
            for (std::uint32_t e = 0; e < lower.weights.size(); ++e) {
                // On an upper level the edge number is no longer the record number, so class and
                // loop test go by objectId.
                const std::uint32_t r = lower.weights[e].objectId;
                const bool in = std::find(classes.begin(), classes.end(), trimmed(values.at(r))) != classes.end();
                if (in && !closed[r]) want.push_back(e);
            }
            // `want` is filled in rising edge order and compared as a whole, so the file must list
            // the same edges in the same order, without doubles.
            EXPECT_EQ(FileWords(dir, work + below + ".lm", 8), want);

            // Every upper edge is the chain of lower edges the map gives: lengths add
            // up, and the stretches cover 0-100 % without gaps.
            const std::vector<SInterLevelMapEntry> map = ReadInterLevelMap(dir.Win(work + below + ".ilm"));
            ASSERT_EQ(map.size(), want.size());
            std::vector<std::vector<SInterLevelMapEntry>> members(upper.edges.size());
            for (std::size_t k = 0; k < map.size(); ++k) {
                EXPECT_EQ(map[k].edge, want[k]);
                ASSERT_LT(map[k].handle, members.size());
                members[map[k].handle].push_back(map[k]);
            }
            for (std::size_t h = 0; h < members.size(); ++h) {
                auto& m = members[h];
                ASSERT_FALSE(m.empty()) << h;
                // Map entries come in edge order, which need not be the order along the chain, so
                // they are sorted by where they begin.
                std::sort(m.begin(), m.end(), [](const auto& a, const auto& b) { return a.from < b.from; });
                double sum = 0;
                for (const auto& e : m) sum += lower.weights[e.edge].length;
                EXPECT_NEAR(sum, upper.weights[h].length, 1e-6 * std::max(1.0, sum)) << h;
                EXPECT_NEAR(m.front().from, 0, 1e-4);
                EXPECT_NEAR(m.back().to, 100, 1e-4);
                // Each piece must begin where the one before ends. Pieces of 300 and 100 units
                // give 0 to 75 and 75 to 100, or 0 to 25 and 25 to 100 if the shorter one comes
                // first.
                for (std::size_t i = 1; i < m.size(); ++i) EXPECT_NEAR(m[i].from, m[i - 1].to, 1e-3) << h;
            }

            // Distances between upper junctions equal those over the lower subgraph.
            const std::vector<std::uint32_t> ulj = FileWords(dir, work + up + ".ulj", 12);
            ASSERT_EQ(ulj.size(), upper.junctions);
            // The risen lower edges alone, still under the lower junction numbers. Junctions they
            // do not touch stay in the graph without edges and are not reached.
            std::vector<STopologyEdge> sub;
            std::vector<double> subLengths, upLengths;
            for (std::uint32_t e : want) {
                sub.push_back(lower.edges[e]);
                subLengths.push_back(lower.weights[e].length);
            }
            for (const SWeightRecord& r : upper.weights) upLengths.push_back(r.length);
            // A fixed seed of a generator defined by the standard gives the same start junctions
            // in every run, so a failure can be repeated.
            std::mt19937 random(7);
            for (int trial = 0; trial < 8; ++trial) {
                const std::uint32_t a = random() % upper.junctions;
                const auto dUp = Distances(upper.junctions, upper.edges, upLengths, a);
                const auto dSub = Distances(lower.junctions, sub, subLengths, ulj[a]);
                for (std::uint32_t b = 0; b < upper.junctions; ++b) {
                    // Unreached junctions are handled apart, since the difference of two
                    // infinities is not a number and cannot be held against a tolerance.
                    if (std::isinf(dUp[b])) {
                        EXPECT_TRUE(std::isinf(dSub[ulj[b]]));
                        continue;
                    }
                    EXPECT_NEAR(dUp[b], dSub[ulj[b]], 1e-6 * std::max(1.0, dUp[b])) << a << " " << b;
                }
            }
            // Without one-ways, time zones or roundabouts every junction of two
            // edge ends joins its edges: the chains are the components of the
            // edges joined there.
            std::vector<std::uint32_t> parent(sub.size());
            for (std::uint32_t i = 0; i < parent.size(); ++i) parent[i] = i;
            // Walks up to the root of the set and lets the entries it passes point at their
            // grandparents on the way, which keeps later walks short.
            auto root = [&](std::uint32_t i) {
                while (parent[i] != i) i = parent[i] = parent[parent[i]];
                return i;
            };
            std::vector<std::vector<std::uint32_t>> ends(lower.junctions);
            for (std::uint32_t i = 0; i < sub.size(); ++i) {
                ends[sub[i].from].push_back(i);
                ends[sub[i].to].push_back(i);
            }
            // Starts with one chain per edge and takes one off for each junction that joins two
            // different sets. In a ring of three edges with no other edge at its corners, two
            // corners join and the third finds a single set already, leaving 3 - 2 = 1 chain.
            std::size_t chains = sub.size(), inner = 0;
            for (const auto& e : ends) {
                // Three or more edge ends are a branching and one is a dead end; neither joins
                // anything. The two ends may also be those of one edge, which the comparison of
                // roots below passes over.
                if (e.size() != 2) continue;
                ++inner;
                const std::uint32_t x = root(e[0]), y = root(e[1]);
                if (x != y) {
                    parent[x] = y;
                    --chains;
                }
            }
            EXPECT_EQ(upper.edges.size(), chains);
            // At least one junction must have been passed through, or the equal counts would prove
            // nothing about joining.
            if (level == 2) {
                EXPECT_GT(inner, 0u);
            }
        }
        // The first level gets exits once there is a level above it, so ".xts" stands without a
        // number here, though a one-level build writes none.
        for (const char* f : {".xts", "2.tpc", "2.wt2", "3.tpc", "2.imc", "3.ulc", "2.prj"})
            EXPECT_TRUE(dir.Exists(std::string(c.name) + f)) << f;
    }
}

// Degree-2 chains of the real hierarchy: over every record of ontario_roads
// (1,720 junctions of two street ends), level 2 has as many edges as the
// oracle script counts chains, with the "Generalizer" on `route` and
// without one; with it no edge joins pieces of two routes.
TEST(RouteBuild, ChainsOfTheRealHierarchyAsTheOracleCountsThem) {
    const std::string oracle = std::string(QUILLON_TEST_DATA_DIR) + "/../engine/network/oracle/route_oracle.py";
    const std::string stem = Source("ontario_roads/roads");
    std::vector<std::string> routes;
    {
        DBFHandle dbf = DBFOpen((stem + ".dbf").c_str(), "rb");
        ASSERT_TRUE(dbf);
        const int field = DBFGetFieldIndex(dbf, "route");
        for (int r = 0; r < DBFGetRecordCount(dbf); ++r) routes.push_back(DBFReadStringAttribute(dbf, r, field));
        DBFClose(dbf);
    }
    // The empty name stands for a build without a generalizer. The script is then given an empty
    // argument, for which the quotes in the command are needed, or the shell would drop it.
    for (const char* fields : {"route", ""}) {
        SCOPED_TRACE(fields);
        std::string counted;
        {
            const std::string command = "/usr/bin/python3 '" + oracle + "' '" + stem + ".shp' --count-chains '" + fields + "'";
            std::FILE* p = popen(command.c_str(), "r");
            ASSERT_TRUE(p);
            // Zeroed and read once: the script's answer is its first line, and with no line
            // `counted` stays empty and the parse below fails.
            char line[200] = {};
            if (std::fgets(line, sizeof line, p)) counted = line;
            ASSERT_EQ(pclose(p), 0) << command;
        }
        unsigned points = 0, merged = 0, chains = 0;
        ASSERT_EQ(std::sscanf(counted.c_str(), "points %u merged %u chains %u", &points, &merged, &chains), 3) << counted;
        EXPECT_EQ(points, 1720u);

        testsupport::TempDir dir("routechains");
        const std::u16string table = Convert(dir, stem, "roads");
        buildtest::ParameterScope params;
        Defaults(params);
        params.set.SetParam(u"Main", u"NumLevels", u"2");
        params.set.SetParam(u"Level2", u"Filter", u"rclass >= \"0\"");
        if (*fields) params.set.SetParam(u"Level2", u"Generalizer", u"'route' == \"route\"");
        buildtest::RecordingSink log;
        Packet packet;
        ASSERT_TRUE(Build(params, log, packet, dir, table));
        const Built lower = ReadBuilt(dir, "roads"), upper = ReadBuilt(dir, "roads", "2");
        ASSERT_EQ(lower.weights.size(), routes.size());
        EXPECT_EQ(upper.edges.size(), chains);
        // Each merge makes one edge out of two, so the edges lost between the levels are the
        // merges the script counted.
        EXPECT_EQ(lower.weights.size() - upper.edges.size(), merged);
        if (*fields) {
            std::map<std::uint32_t, std::string> routeOf;
            for (const SInterLevelMapEntry& m : ReadInterLevelMap(dir.Win("$R_TEMP$/roads.ilm"))) {
                const std::string& r = routes.at(lower.weights.at(m.edge).objectId);
                // emplace keeps the route of the first piece seen for a handle and returns the
                // entry either way, so each further piece is compared with that first one.
                const auto [it, first] = routeOf.emplace(m.handle, r);
                EXPECT_EQ(it->second, r) << "edge " << m.handle << " joins two routes";
            }
            EXPECT_EQ(routeOf.size(), upper.edges.size());
        }
    }
}

TEST(RouteBuild, AFeaturelessUpperLevelEndsTheHierarchy) {
    testsupport::TempDir dir("routenolevel");
    const std::u16string table = Convert(dir, Source("ontario_roads/roads"), "roads");
    buildtest::ParameterScope params;
    Defaults(params);
    params.set.SetParam(u"Main", u"NumLevels", u"3");
    // This selects no street, so level 2 stays empty. The filter of level 3 would find some, but a
    // level is made from the one below it and cannot exist without it.
    params.set.SetParam(u"Level2", u"Filter", u"rclass = \"99\"");
    params.set.SetParam(u"Level3", u"Filter", u"rclass = \"1\"");
    buildtest::RecordingSink log;
    Packet packet;
    ASSERT_TRUE(Build(params, log, packet, dir, table));
    int warnings = 0;
    for (const auto& [level, code, text] : log.posts) {
        EXPECT_NE(level, 2) << code;
        // Three levels make 4 + 12 = 16 steps. The last two do not belong to a level, so 7 to 14
        // are the ones to drop, and the network is left with one level.
        if (code == 2006) {
            ++warnings;
            EXPECT_EQ(level, 1);
            EXPECT_EQ(text, u"Network hierarchy level 2 has no features. Result network hierarchy will contain 1 "
                            u"levels. Building steps from 7 to 14 will be skipped.");
        }
        // A step of a dropped level is passed over without even a "skipped" report, unlike a step
        // before the start step.
        EXPECT_EQ(text.find(u"Step 8"), std::u16string::npos);
        EXPECT_EQ(text.find(u"Level 3"), std::u16string::npos);
    }
    EXPECT_EQ(warnings, 1);
    EXPECT_TRUE(dir.Exists("roads.tpc"));
    for (const char* f : {"roads2.tpc", "roads2.prj", "roads3.tpc"}) EXPECT_FALSE(dir.Exists(f)) << f;
}

// The one-way time domains of a first-level build (synthetic ranges on real
// streets) written as the EID table beside the source and flagged in the
// edge attribute file: the table equals the work file with each code turned
// to the weight record's first end, its index answers like a scan, kvoinfo
// lists it, and the level reader finds "onewaytdflag" set exactly on the
// streets with time domains.
TEST(RouteBuild, OneWayTimeDomainsBecomeTheEidTableAndTheEdgeFlags) {
    testsupport::TempDir dir("routeeid");
    const std::u16string table = Convert(dir, Source("kirchberg/streets"), "streets");
    const std::vector<std::string> ids = StreetIds(table);
    ASSERT_GT(ids.size(), 12u);
    buildtest::WriteTable(dir, "td",
                          {{"LINK", false, {ids[3], ids[7], ids[7], ids[11]}},
                           {"SEQ", false, {"1", "1", "2", "1"}},
                           {"TD", true, {"[(h7){h2}]", "[(h7){h2}]", "[(h18){h1}]", "[(h7){h2}]"}},
                           {"OW", true, {"1", "2", "0", "1"}}});
    buildtest::ParameterScope params;
    Defaults(params);
    OneWayFields(params);
    params.TimeDomainTable(dir.Win("td.kvo"), u"id");
    params.set.SetParam(u"OneWaysTimeDomain", u"Output", u"streets_owtd.kvr");
    buildtest::RecordingSink log;
    Packet packet;
    ASSERT_TRUE(Build(params, log, packet, dir, table));
    const Built built = ReadBuilt(dir, "streets");
    const std::u16string work = dir.Win("$R_TEMP$") + u"\\streets";

    // One row per record of the work file, in the column order EID, Level, Value, Start, Stop;
    // level 0 is the first level.
    std::vector<std::vector<std::int64_t>> want;
    for (const auto& r : COneWayTimeDomainCollector::Read(work + u".owtd")) {
        // The work file has the code in digitised direction, the table needs it from the lower
        // junction. A turned record therefore exchanges 1 and 2, as 3 - code does, while 0 and 3
        // stay. The stored-order bit is added as 4: code 1 is written as 2 on a turned edge and as
        // 5 on a kept one.
        const bool stored = built.weights.at(r.street).flags & 4;
        std::uint32_t code = r.value & 3;
        if (!stored && (code == 1 || code == 2)) code = 3 - code;
        want.push_back({r.street, 0, (stored ? 4 : 0) + code, r.first, r.second});
    }
    ASSERT_EQ(want.size(), 4u);
    const shptable::ReadTableData t = shptable::ReadTable(dir.File("streets_owtd.kvr"));
    ASSERT_EQ(t.rows, 4);
    // The table is read back by column; pushing field after field onto each row turns it into
    // rows, with the fields in table order.
    std::vector<std::vector<std::int64_t>> got(4);
    for (const auto& f : t.fields)
        for (int r = 0; r < t.rows; ++r) got[static_cast<std::size_t>(r)].push_back(f.integers[static_cast<std::size_t>(r)]);
    EXPECT_EQ(got, want);
    const std::string listing = Kvoinfo(dir, "streets_owtd.kvr");
    for (const char* column : {"EID", "Level", "Value", "Start", "Stop"})
        EXPECT_NE(listing.find(column), std::string::npos) << column << "\n" << listing;
    // The ".idi" file has to name the index file by its bare file name, with no folder in front.
    EXPECT_NE(dir.Read("streets_owtd.idi").find("path=\"streets_owtd.ixx\""), std::string::npos);

    std::vector<float> flags(built.weights.size(), 0.0f);
    // Street 7 has two rows and still one flag. On a first level the edge number is the record
    // number, so the places in `ids` serve as edge numbers.
    flags[3] = flags[7] = flags[11] = 1.0f;
    EXPECT_EQ(EdgeAttributeValues(dir.Win("streets.tpc"), u"onewaytdflag"), flags);
}

// Restriction attributes on a first-level build of real streets: a flag
// from a selection (lanes >= 2) and a max-allowed value from a numeric
// field (kmh, null value -1) read back through the level reader equal a
// scan of the source's dBASE file.
TEST(RouteBuild, RestrictionAttributesReadBackAsAScanOfTheSource) {
    testsupport::TempDir dir("routerestrict");
    const std::string source = Source("berlin_adlershof/streets");
    const std::u16string table = Convert(dir, source, "streets");
    buildtest::ParameterScope params;
    Defaults(params);
    buildtest::RecordingSink log;
    Packet packet;
    ASSERT_TRUE(Build(params, log, packet, dir, table));
    SetBuildParameterSource(&params.source);  // the build let go of it
    params.set.SetParam(u"Attribute1", u"Name", u"Wide");
    params.set.SetParam(u"Attribute1", u"Type", u"restriction");
    params.set.SetParam(u"Attribute1", u"Value", u"lanes >= \"2\"");
    params.set.SetParam(u"Attribute2", u"Name", u"MaxSpeed");
    params.set.SetParam(u"Attribute2", u"Type", u"restriction_maxallowed");
    params.set.SetParam(u"Attribute2", u"Value", u"kmh");
    params.set.SetParam(u"Attribute2", u"NullValue", u"-1");
    // The closing step is called by itself on the finished edge attribute file. It takes the
    // tables and the attribute files as two lists, one entry per level, here one each.
    ASSERT_TRUE(BuildRestrictionAttributes({table}, {dir.Win("streets.wt2")}));

    DBFHandle dbf = DBFOpen((source + ".dbf").c_str(), "rb");
    ASSERT_TRUE(dbf);
    const int lanes = DBFGetFieldIndex(dbf, "lanes"), kmh = DBFGetFieldIndex(dbf, "kmh");
    std::vector<float> wide, speed;
    for (int r = 0; r < DBFGetRecordCount(dbf); ++r) {
        // Null is tested for first, since the number read from such a field gives no sign of it. A
        // street without a lane count is not wide, while one without a speed gets the null value
        // -1 from the parameters. Decimals of the speed are cut, not rounded: 70.75 gives 70.
        wide.push_back(!DBFIsAttributeNULL(dbf, r, lanes) && DBFReadIntegerAttribute(dbf, r, lanes) >= 2 ? 1.0f : 0.0f);
        speed.push_back(DBFIsAttributeNULL(dbf, r, kmh) ? -1.0f
                                                        : static_cast<float>(std::trunc(DBFReadDoubleAttribute(dbf, r, kmh))));
    }
    DBFClose(dbf);
    // Both results must occur, otherwise an attribute that is the same on all edges would pass.
    std::size_t flagged = 0;
    for (float w : wide) flagged += w == 1.0f;
    ASSERT_GT(flagged, 10u);
    ASSERT_LT(flagged, wide.size());

    EXPECT_EQ(EdgeAttributeValues(dir.Win("streets.tpc"), u"Wide"), wide);
    EXPECT_EQ(EdgeAttributeValues(dir.Win("streets.tpc"), u"MaxSpeed"), speed);
}

namespace {

// The segment map as stored: {edge, handle, from, to, same direction}.
std::vector<SSegmentMapEntry> SegmentMapEntries(testsupport::TempDir& dir, const std::string& name) {
    const std::string bytes = dir.Read(name);
    const auto* b = reinterpret_cast<const BYTE*>(bytes.data());
    std::vector<SSegmentMapEntry> out;
    EXPECT_EQ(decore::LoadUInt32(b), kSegmentMapTag);
    const std::uint32_t n = decore::LoadUInt32(b + 4);
    for (std::uint32_t k = 0; k < n; ++k) {
        // The header is 12 bytes: tag, count and one word that is not looked at. Each entry then
        // takes 20 bytes, of which the last four are the direction byte and three bytes passed
        // over, so entry 1 begins at byte 32.
        const BYTE* e = b + 12 + 20 * k;
        out.push_back({decore::LoadUInt32(e), decore::LoadUInt32(e + 4), std::bit_cast<float>(decore::LoadUInt32(e + 8)),
                       std::bit_cast<float>(decore::LoadUInt32(e + 12)), e[16]});
    }
    return out;
}

using Polyline = std::vector<std::array<double, 2>>;

Polyline PointsOf(const decore::shp_t& shape) {
    Polyline out(static_cast<std::size_t>(shape.GetPointCount()));
    // A point is two doubles of 8 bytes, copied byte by byte so that the alignment of the source
    // pointer does not matter.
    for (std::size_t i = 0; i < out.size(); ++i) std::memcpy(out[i].data(), shape.GetPoint(static_cast<std::int32_t>(i)), 16);
    return out;
}

const shptable::ReadField& TableField(const shptable::ReadTableData& t, const std::string& name) {
    for (const auto& f : t.fields)
        if (f.name == name) return f;
    ADD_FAILURE() << "no field " << name;
    return t.fields.at(0);
}

// The pieces of every upper edge in handle order.
std::vector<std::vector<SSegmentMapEntry>> PiecesByHandle(const std::vector<SSegmentMapEntry>& entries, std::size_t handles) {
    std::vector<std::vector<SSegmentMapEntry>> out(handles);
    for (const auto& e : entries) {
        EXPECT_LT(e.handle, handles);
        // Entries keep their stored order inside a handle. That order is the one in which the
        // lines are joined, so back() is the piece at the end of the chain, from which the
        // carried-up fields come.
        if (e.handle < handles) out[e.handle].push_back(e);
    }
    return out;
}

}  // namespace

// Each upper level's geometry table (read back through the table driver):
// one row per edge whose polyline is its pieces' lines joined in handle
// order (each turned by its direction flag), whose LENGTH is the edge's
// length and whose "Fields" columns come from its last piece; the stretches
// that the signposts' MapToUpperLevel gives cover each upper edge without
// gaps and add up to its length.
TEST(RouteBuild, UpperLevelGeometryTablesAreTheirPiecesJoined) {
    struct Case {
        const char* layer;
        const char* name;
        const char16_t *filter2, *filter3, *fields;
        const char* text;   // a text column carried up
        const char* fixed;  // a decimal column (dBASE N 8.2) carried up as fixed-point, or null
    } cases[] = {
        {"ontario_roads/roads", "roads", u"rclass <= \"2\"", u"rclass = \"1\"", u"[route]:STR:0;[rclass]:NUM:4", "route",
         nullptr},
        {"berlin_adlershof/streets", "streets",
         u"type = \"highway.primary\" OR type = \"highway.secondary\" OR type = \"highway.tertiary\"",
         u"type = \"highway.primary\" OR type = \"highway.secondary\"", u"[name]:STR:0;'type':STR:40;[kmh]:FIXED:8", "name", "kmh"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.layer);
        testsupport::TempDir dir("routegeometry");
        const std::u16string table = Convert(dir, Source(c.layer), c.name);
        double grid = 0;
        {
            CSourceTableReader r;
            r.Open(table, u"");
            grid = r.GetScale();
        }
        buildtest::ParameterScope params;
        Defaults(params);
        params.set.SetParam(u"Main", u"NumLevels", u"3");
        params.set.SetParam(u"Level2", u"Filter", c.filter2);
        params.set.SetParam(u"Level3", u"Filter", c.filter3);
        params.set.SetParam(u"Main", u"Fields", c.fields);
        buildtest::RecordingSink log;
        Packet packet;
        std::int32_t signposts = -1;
        {
            // The task is filled in by hand because Build has no place for `signpostsBuilt`. The
            // log is let go of at the end, as it is there.
            SRouteBuildTask task;
            task.parameters = &params.source;
            task.packet = &packet;
            task.log = &log;
            task.outputFolder = dir.Win() + u"\\";
            task.sourcePath = table;
            task.signpostsBuilt = &signposts;
            ASSERT_TRUE(RunRouteBuild(task));
            SetBuildLog(nullptr);
        }
        EXPECT_EQ(signposts, 1);  // no signposts asked for
        for (const auto& [level, code, text] : log.posts) EXPECT_NE(level, 2) << code << " " << win32::HostPath(text);
        std::vector<std::u16string> texts;
        for (const auto& p : log.posts) texts.push_back(std::get<2>(p));
        for (const char16_t* want : {u"Step 10: Building Level Data (Level 2)", u"Step 14: Building Level Data (Level 3)",
                                     u"Step 15: Building Signposts", u"Step 16: Building restriction attributes"})
            EXPECT_NE(std::find(texts.begin(), texts.end(), want), texts.end()) << win32::HostPath(want);

        // Level 1's lines and text values from the source files.
        const std::string stem = Source(c.layer);
        std::vector<Polyline> lines;
        std::vector<std::string> values;
        std::vector<double> decimals;
        {
            DBFHandle dbf = DBFOpen((stem + ".dbf").c_str(), "rb");
            SHPHandle shp = SHPOpen((stem + ".shp").c_str(), "rb");
            ASSERT_TRUE(dbf && shp);
            const int field = DBFGetFieldIndex(dbf, c.text);
            const int fixed = c.fixed ? DBFGetFieldIndex(dbf, c.fixed) : -1;
            for (int r = 0; r < DBFGetRecordCount(dbf); ++r) {
                std::string v = DBFReadStringAttribute(dbf, r, field);
                v.erase(v.find_last_not_of(' ') + 1);
                values.push_back(v);
                if (fixed >= 0) decimals.push_back(DBFReadDoubleAttribute(dbf, r, fixed));
                SHPObject* o = SHPReadObject(shp, r);
                Polyline p;
                for (int i = 0; i < o->nVertices; ++i) p.push_back({o->padfX[i], o->padfY[i]});
                lines.push_back(std::move(p));
                SHPDestroyObject(o);
            }
            DBFClose(dbf);
            SHPClose(shp);
        }
        const Built first = ReadBuilt(dir, c.name);
        std::vector<double> lowerLength;
        for (const auto& w : first.weights) lowerLength.push_back(w.length);
        {
            std::vector<Polyline> byEdge;
            std::vector<std::string> valueByEdge;
            std::vector<double> decimalByEdge;
            // The values were read in record order and are needed in edge order, so each edge
            // fetches its own through objectId. From here on `lines`, `values`, `decimals` and
            // `lowerLength` describe the level below the one being checked.
            for (const auto& w : first.weights) {
                byEdge.push_back(lines.at(w.objectId));
                valueByEdge.push_back(values.at(w.objectId));
                if (c.fixed) decimalByEdge.push_back(decimals.at(w.objectId));
            }
            lines = std::move(byEdge);
            values = std::move(valueByEdge);
            decimals = std::move(decimalByEdge);
        }

        SSignpostLevelFiles files;
        {
            const SLevelFileLists l = LevelFileLists(dir.Win(c.name), dir.Win("$R_TEMP$") + u"\\" + win32::FromHostPath(c.name),
                                                     dir.Win(c.name), 3);
            files.topology = l.topology;
            files.weights = l.weights;
            files.interLevelMaps = l.interLevelMaps;
        }
        std::unique_ptr<ISignpostLevels> levels = OpenSignpostLevels(files);

        const std::string work = "$R_TEMP$/" + std::string(c.name);
        for (int level = 2; level <= 3; ++level) {
            SCOPED_TRACE(level);
            const std::string below = level == 2 ? "" : std::to_string(level - 1);
            const Built upper = ReadBuilt(dir, c.name, std::to_string(level));
            const shptable::ReadTableData t = shptable::ReadTable(dir.File(c.name + std::to_string(level) + ".kvr"));
            ASSERT_EQ(static_cast<std::size_t>(t.rows), upper.weights.size());
            ASSERT_GE(t.fields.size(), 5u);
            EXPECT_EQ(t.fields[1].name, t.fields[0].name + "1");
            EXPECT_EQ(t.fields[2].name, "LENGTH");
            const auto& shapes = t.fields[0].shapes;
            const auto& ends = t.fields[1].shapes;
            const auto& length = TableField(t, "LENGTH").integers;
            const auto& text = TableField(t, c.text).texts;
            const shptable::ReadField* fixed = c.fixed ? &TableField(t, c.fixed) : nullptr;
            if (fixed) {
                EXPECT_EQ(fixed->decimals, 2);
            }
            // The segment map belongs to the level below and names its edges; it says which of
            // them, in which order and turned or not, make up each upper edge.
            const auto pieces = PiecesByHandle(SegmentMapEntries(dir, work + below + ".lsm"), upper.weights.size());

            std::vector<Polyline> upperLines;
            std::vector<std::string> upperValues;
            std::vector<double> upperLength, upperDecimals;
            std::size_t joined = 0;
            for (std::size_t h = 0; h < pieces.size(); ++h) {
                ASSERT_FALSE(pieces[h].empty()) << h;
                Polyline want;
                for (const auto& p : pieces[h]) {
                    Polyline line = lines.at(p.edge);
                    // Direction 1 keeps the piece as it lies, any other value turns it so that it
                    // starts where the piece before ended.
                    if (p.direction != 1) std::reverse(line.begin(), line.end());
                    if (!want.empty()) {
                        // On the third level both lines come from the table of the second, each
                        // with its own rounding to the grid, hence twice the grid step.
                        EXPECT_NEAR(want.back()[0], line.front()[0], 2 * grid) << h;
                        EXPECT_NEAR(want.back()[1], line.front()[1], 2 * grid) << h;
                        // The shared point is in both lines and must appear once: pieces of 3 and
                        // 4 points join to 6.
                        line.erase(line.begin());
                    }
                    want.insert(want.end(), line.begin(), line.end());
                }
                joined += pieces[h].size() > 1;
                const Polyline got = PointsOf(shapes.at(h));
                ASSERT_EQ(got.size(), want.size()) << h;
                for (std::size_t i = 0; i < got.size(); ++i) {
                    EXPECT_NEAR(got[i][0], want[i][0], grid + 1e-9) << h << " " << i;
                    EXPECT_NEAR(got[i][1], want[i][1], grid + 1e-9) << h << " " << i;
                }
                const Polyline e = PointsOf(ends.at(h));
                ASSERT_EQ(e.size(), 2u);
                EXPECT_EQ(e.front(), got.front());
                EXPECT_EQ(e.back(), got.back());
                // LENGTH: the edge's length in ten-thousandths of a mile,
                // truncated (the weights hold miles x 16093.3).
                const double miles = upper.weights[h].length;
                // Truncation loses up to one unit, which is the 1e-4; the second part allows for
                // the relative error of long edges. A stored length of 16093.3 is one mile and
                // gives about 10000.
                EXPECT_NEAR(length.at(h) / 1e4, miles / 16093.3, 1e-4 + 1e-6 * miles / 16093.3) << h;
                double sum = 0;
                for (const auto& p : pieces[h]) sum += lowerLength.at(p.edge);
                EXPECT_NEAR(sum, miles, 1e-6 * std::max(1.0, miles)) << h;
                // Fields are not merged along a chain: the last piece in joining order decides.
                EXPECT_EQ(shptable::Utf8(text.at(h)), values.at(pieces[h].back().edge)) << h;
                // The decimals kept: 70.25 stays 70.25, not 70.
                if (fixed) {
                    EXPECT_EQ(fixed->doubles.at(h), decimals.at(pieces[h].back().edge)) << h;
                }
                // What the table gave, not what was expected, is carried on, since the next level
                // is made from this table.
                upperLines.push_back(got);
                upperValues.push_back(shptable::Utf8(text.at(h)));
                upperLength.push_back(miles);
                if (fixed) upperDecimals.push_back(fixed->doubles.at(h));
            }
            if (level == 2) {
                EXPECT_GT(joined, 0u);  // rows of several pieces
            }

            // MapToUpperLevel of each lower edge gives its handle and its
            // stretch; the stretches of a handle cover 0-1 and add up.
            std::vector<std::vector<std::pair<float, float>>> stretches(upper.weights.size());
            std::vector<double> sums(upper.weights.size(), 0.0);
            const std::vector<SInterLevelMapEntry> map = ReadInterLevelMap(dir.Win(work + below + ".ilm"));
            ASSERT_FALSE(map.empty());
            for (const SInterLevelMapEntry& m : map) {
                // Levels count from 0 here, so level - 2 is the level below the one checked. The
                // edge goes in as a whole, 0 to 1, and is overwritten with the upper edge, its
                // level and the stretch.
                SSignpostPathEdge edge;
                edge.edge = m.edge;
                edge.level = static_cast<std::uint32_t>(level - 2);
                edge.from = 0;
                edge.to = 1;
                ASSERT_TRUE(levels->MapToUpperLevel(edge, 1)) << m.edge;
                EXPECT_EQ(edge.level, static_cast<std::uint32_t>(level - 1));
                ASSERT_EQ(edge.edge, m.handle) << m.edge;
                // The map holds percent, the path edge fractions: 40 to 60 must come back as 0.4
                // to 0.6.
                EXPECT_NEAR(edge.from, m.from / 100, 1e-6) << m.edge;
                EXPECT_NEAR(edge.to, m.to / 100, 1e-6) << m.edge;
                stretches[edge.edge].emplace_back(edge.from, edge.to);
                sums[edge.edge] += lowerLength.at(m.edge);
            }
            for (std::size_t h = 0; h < stretches.size(); ++h) {
                auto& s = stretches[h];
                ASSERT_FALSE(s.empty()) << h;
                std::sort(s.begin(), s.end());
                EXPECT_NEAR(s.front().first, 0, 1e-6) << h;
                EXPECT_NEAR(s.back().second, 1, 1e-6) << h;
                for (std::size_t i = 1; i < s.size(); ++i) EXPECT_NEAR(s[i].first, s[i - 1].second, 1e-5) << h;
                EXPECT_NEAR(sums[h], upperLength[h], 1e-6 * std::max(1.0, upperLength[h])) << h;
            }
            // The top level maps nowhere.
            if (level == 3) {
                SSignpostPathEdge top;
                top.level = 2;
                EXPECT_FALSE(levels->MapToUpperLevel(top, 1));
            }
            // The level just checked becomes the level below for the next pass, in handle order,
            // which is its edge order.
            lines = std::move(upperLines);
            values = std::move(upperValues);
            lowerLength = std::move(upperLength);
            decimals = std::move(upperDecimals);
        }
    }
}

// The closing steps over the three levels of berlin_adlershof with
// one-ways. Restriction attributes (a flag from lanes >= 2, a max-allowed
// value from kmh with null value -1) on every level, read through the
// level reader, equal a scan of the source: on an upper level, of the
// street its edge's last piece comes from (the level table carries the
// fields up). One-way time domains (synthetic: a few real one-way streets
// closed from 07:00 for two hours) become the EID table and the
// "onewaytdflag" field: through the level reader those edges are closed at
// 07:30 and open at 10:00 in their own direction, on every level they
// reach.
TEST(RouteBuild, RestrictionsAndOneWayTimeDomainsReachEveryLevel) {
    testsupport::TempDir dir("routeclosing");
    const std::string source = Source("berlin_adlershof/streets");
    const std::u16string table = Convert(dir, source, "streets");
    const std::vector<std::string> ids = StreetIds(table);

    std::vector<int> lanes, oneway;
    std::vector<float> kmh;
    std::vector<std::string> types;
    {
        DBFHandle dbf = DBFOpen((source + ".dbf").c_str(), "rb");
        ASSERT_TRUE(dbf);
        const int l = DBFGetFieldIndex(dbf, "lanes"), k = DBFGetFieldIndex(dbf, "kmh"),
                  o = DBFGetFieldIndex(dbf, "oneway"), t = DBFGetFieldIndex(dbf, "type");
        for (int r = 0; r < DBFGetRecordCount(dbf); ++r) {
            // A null lane count becomes -1, which fails the test for two lanes or more, and a null
            // speed becomes the null value set in the parameters, so the comparisons need no
            // special case.
            lanes.push_back(DBFIsAttributeNULL(dbf, r, l) ? -1 : DBFReadIntegerAttribute(dbf, r, l));
            kmh.push_back(DBFIsAttributeNULL(dbf, r, k) ? -1.0f
                                                        : static_cast<float>(std::trunc(DBFReadDoubleAttribute(dbf, r, k))));
            oneway.push_back(DBFReadIntegerAttribute(dbf, r, o));
            std::string v = DBFReadStringAttribute(dbf, r, t);
            v.erase(v.find_last_not_of(' ') + 1);
            types.push_back(v);
        }
        DBFClose(dbf);
    }
    // Two one-way main roads (they reach the upper levels) and one minor one.
    std::vector<std::uint32_t> closed;
    // The first pass looks for main roads until there are 2, the second for other streets until
    // there are 3, so `closed` holds two main roads and then one minor one. One-ways of either
    // direction will do; two-way streets are left out, because the final counts need one open
    // direction each.
    for (int want : {0, 1}) {
        for (std::uint32_t r = 0; r < types.size() && closed.size() < (want ? 3u : 2u); ++r) {
            const bool main = types[r] == "highway.primary" || types[r] == "highway.secondary";
            if ((oneway[r] == 1 || oneway[r] == 2) && main == (want == 0)) closed.push_back(r);
        }
    }
    ASSERT_EQ(closed.size(), 3u);
    std::vector<std::string> links, seq, td, ow;
    // OW code 0 closes the street in the given hours; the range starts at 07:00 and lasts two
    // hours.
    for (std::uint32_t r : closed) links.push_back(ids[r]), seq.push_back("1"), td.push_back("[(h7){h2}]"), ow.push_back("0");
    buildtest::WriteTable(dir, "td", {{"LINK", false, links}, {"SEQ", false, seq}, {"TD", true, td}, {"OW", true, ow}});

    buildtest::ParameterScope params;
    Defaults(params);
    OneWayFields(params);
    params.set.SetParam(u"Main", u"NumLevels", u"3");
    params.set.SetParam(u"Level2", u"Filter",
                        u"type = \"highway.primary\" OR type = \"highway.secondary\" OR type = \"highway.tertiary\"");
    params.set.SetParam(u"Level3", u"Filter", u"type = \"highway.primary\" OR type = \"highway.secondary\"");
    params.set.SetParam(u"Main", u"Fields", u"[lanes]:NUM:4;[kmh]:NUM:8");
    params.set.SetParam(u"Attribute1", u"Name", u"Wide");
    params.set.SetParam(u"Attribute1", u"Type", u"restriction");
    params.set.SetParam(u"Attribute1", u"Value", u"lanes >= \"2\"");
    params.set.SetParam(u"Attribute2", u"Name", u"MaxSpeed");
    params.set.SetParam(u"Attribute2", u"Type", u"restriction_maxallowed");
    params.set.SetParam(u"Attribute2", u"Value", u"kmh");
    params.set.SetParam(u"Attribute2", u"NullValue", u"-1");
    params.TimeDomainTable(dir.Win("td.kvo"), u"id");
    params.set.SetParam(u"OneWaysTimeDomain", u"Output", u"streets_owtd.kvr");
    buildtest::RecordingSink log;
    Packet packet;
    ASSERT_TRUE(Build(params, log, packet, dir, table));
    for (const auto& [level, code, text] : log.posts) EXPECT_NE(level, 2) << code << " " << win32::HostPath(text);
    ASSERT_TRUE(dir.Exists("streets_owtd.kvr"));

    CMyUnkPtr<CEidIndex> eids;
    CreateCounted<CEidIndex>(eids);
    eids->Load(dir.Win("streets_owtd.kvr"), ValueSourceMaker());
    ASSERT_TRUE(eids->IsLoaded());

    // The source record behind each edge of a level: level 1 its own, an
    // upper edge that of its last piece.
    std::vector<std::uint32_t> record;
    for (const SWeightRecord& w : ReadBuilt(dir, "streets").weights) record.push_back(w.objectId);
    // Level-1 edges with time domains, then their upper edges.
    std::vector<bool> timed(record.size(), false);
    for (std::uint32_t e = 0; e < record.size(); ++e)
        timed[e] = std::find(closed.begin(), closed.end(), record[e]) != closed.end();
    int closedSeen[3] = {0, 0, 0};
    // Times are days with the hours as fraction: 07:30 is 7.5 / 24 = 0.3125 and lies in the closed
    // hours from 07:00 to 09:00, while 10:00 lies after them.
    const double at0730 = 45000 + 7.5 / 24, at1000 = 45000 + 10.0 / 24;
    for (int level = 1; level <= 3; ++level) {
        SCOPED_TRACE(level);
        if (level > 1) {
            const std::string below = level == 2 ? "" : std::to_string(level - 1);
            // `record` and `timed` still describe the level below at this point, which is why they
            // are replaced only after the loop: on the third level they lead through the second
            // back to the source.
            const auto pieces =
                PiecesByHandle(SegmentMapEntries(dir, "$R_TEMP$/streets" + below + ".lsm"),
                               ReadBuilt(dir, "streets", std::to_string(level)).weights.size());
            std::vector<std::uint32_t> up;
            std::vector<bool> upTimed;
            for (const auto& p : pieces) {
                up.push_back(record.at(p.back().edge));
                bool any = false;
                // One closed piece closes the whole chain, as a route over the upper edge has to
                // pass it. The carried-up fields, in contrast, come from the last piece alone.
                for (const auto& e : p) any = any || timed.at(e.edge);
                upTimed.push_back(any);
            }
            record = std::move(up);
            timed = std::move(upTimed);
        }
        CLevelOpenParams p;
        p.levelPath = dir.Win(level == 1 ? "streets.tpc" : "streets" + std::to_string(level) + ".tpc");
        // Levels count from 0, as in the Level column of the time-domain table.
        p.levelIndex = static_cast<std::uint32_t>(level - 1);
        p.cache = CMyUnkPtr<CLevelBlockCache>(new CLevelBlockCache);
        p.cache->Setup(16, 1);
        p.options = CMyUnkPtr<CCountedFlags>(new CCountedFlags(false, false, false, false));
        p.turnWeights = CMyUnkPtr<CTurnWeights>(new CTurnWeights);
        p.eids = eids;
        CRoutingLevelReader reader;
        reader.Open(p);
        std::uint32_t wide = 0, speed = 0, oneWay = 0;
        ASSERT_TRUE(reader.FindAttribute(u"Wide", &wide));
        ASSERT_TRUE(reader.FindAttribute(u"MaxSpeed", &speed));
        ASSERT_TRUE(reader.FindAttribute(u"OneWay", &oneWay));
        // Counted in directed edges, two for each record: 2 * e and 2 * e + 1.
        ASSERT_EQ(reader.GetCount(1), 2 * record.size());
        std::size_t flagged = 0;
        for (std::uint32_t e = 0; e < record.size(); ++e) {
            const std::uint32_t r = record[e];
            float v = -5;
            int open = 0;
            ASSERT_TRUE(reader.ReadAttributeValue(2 * e, 1, wide, &v, &open));
            EXPECT_EQ(v, lanes[r] >= 2 ? 1.0f : 0.0f) << e;
            flagged += v == 1.0f;
            // Neither attribute depends on the direction, so one is read through the even number
            // and the other through the odd one.
            ASSERT_TRUE(reader.ReadAttributeValue(2 * e + 1, 1, speed, &v, &open));
            EXPECT_EQ(v, kmh[r]) << e;
            for (std::uint32_t d = 2 * e; d < 2 * e + 2; ++d) {
                std::uint32_t passable = 9;
                ASSERT_TRUE(reader.IsEdgePassable(d, &passable));
                float morning = -1, later = -1;
                ASSERT_TRUE(reader.ReadAttributeValueAt(d, 1, oneWay, at0730, &morning, &open));
                ASSERT_TRUE(reader.ReadAttributeValueAt(d, 1, oneWay, at1000, &later, &open));
                // At 10:00 the street follows its plain one-way code: 1 in a passable direction, 0
                // in the other.
                EXPECT_EQ(later, passable ? 1.0f : 0.0f) << d;
                EXPECT_EQ(morning, timed[e] ? 0.0f : later) << d;
                // Counts only directions that are closed by the time domain and would otherwise be
                // open. A one-way street has one of those, so three streets give three on the
                // first level.
                if (timed[e] && passable) ++closedSeen[level - 1];
            }
        }
        EXPECT_GT(flagged, 0u);
        EXPECT_LT(flagged, record.size());
    }
    // Each closed street is open one way; the main roads are on every level.
    EXPECT_EQ(closedSeen[0], 3);
    // At least and not exactly two: the minor street may be a tertiary road, which also rises to
    // level 2.
    EXPECT_GE(closedSeen[1], 2);
    EXPECT_GE(closedSeen[2], 2);
}

// A restart right after a level's data step runs that step again (the next
// level reads its table); one that starts later leaves the table alone.
TEST(RouteBuild, LevelDataStepRunsWhenTheBuildRestartsRightAfterIt) {
    testsupport::TempDir dir("routerestart");
    const std::u16string table = Convert(dir, Source("ontario_roads/roads"), "roads");
    // The order matters: the whole build comes first and leaves the work files that the two
    // restarts continue from.
    for (const char16_t* start : {u"1", u"11", u"12"}) {
        SCOPED_TRACE(win32::HostPath(start));
        buildtest::ParameterScope params;
        Defaults(params);
        params.set.SetParam(u"Main", u"NumLevels", u"2");
        params.set.SetParam(u"Level2", u"Filter", u"rclass <= \"2\"");
        params.set.SetParam(u"Main", u"StartStep", start);
        // Deleted each time, so that the table is there afterwards only if this run wrote it. On
        // the first pass there is nothing to delete, which remove() accepts.
        std::filesystem::remove(dir.File("roads2.kvr"));
        buildtest::RecordingSink log;
        Packet packet;
        ASSERT_TRUE(Build(params, log, packet, dir, table));
        // Two levels make 12 steps, and the level data step is number 10. A start at 11 still runs
        // it, a start at 12 reports it as skipped. The u16string makes this a comparison of texts
        // and not of pointers.
        const bool runs = start != std::u16string(u"12");
        bool ran = false, skipped = false;
        for (const auto& p : log.posts) {
            ran |= std::get<2>(p) == u"Step 10: Building Level Data (Level 2)";
            skipped |= std::get<2>(p) == u"Step 10: skipped";
        }
        EXPECT_EQ(ran, runs);
        EXPECT_EQ(skipped, !runs);
        EXPECT_EQ(dir.Exists("roads2.kvr"), runs);
    }
}

// The files of a directory whose names end in `suffix`, by name.
std::map<std::string, std::vector<char>> FilesEndingIn(testsupport::TempDir& dir, const std::string& suffix) {
    std::map<std::string, std::vector<char>> out;
    for (const auto& e : std::filesystem::directory_iterator(dir.File(""))) {
        const std::string name = e.path().filename().string();
        // The length test guards the subtraction, which would wrap for a name shorter than the
        // suffix.
        if (name.size() < suffix.size() || name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
            continue;
        std::ifstream in(e.path(), std::ios::binary);
        out[name].assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return out;
}

// A build started again at a closing step runs it over the edge attribute
// files of the whole build, which already hold its fields: it clears and
// sets them again, and the files come out as the whole build wrote them.
TEST(RouteBuild, ClosingStepsRunAgainOverTheirOwnOutput) {
    testsupport::TempDir dir("routeclosingagain");
    const std::u16string table = Convert(dir, Source("berlin_adlershof/streets"), "streets");
    const std::vector<std::string> ids = StreetIds(table);
    ASSERT_GT(ids.size(), 10u);
    buildtest::SColumn objects{"ObjectID", false, {}}, zoneIds{"ZoneID", false, {}};
    for (std::uint32_t i = 0; i < ids.size(); ++i) {
        objects.values.push_back(std::to_string(i));
        zoneIds.values.push_back(std::to_string(300 + i % 3));
    }
    buildtest::WriteTable(dir, "objectzones", {objects, zoneIds}, 64);
    buildtest::WriteTable(dir, "zones", {{"Zone_ID", false, {"302", "300", "301"}},
                                         {"Shift", false, {"120", "-300", "60"}}});
    // Synthetic time domains on the first three streets.
    std::vector<std::string> links, seq, td, ow;
    for (std::uint32_t r = 0; r < 3; ++r)
        links.push_back(ids[r]), seq.push_back("1"), td.push_back("[(h7){h2}]"), ow.push_back("0");
    buildtest::WriteTable(dir, "td", {{"LINK", false, links}, {"SEQ", false, seq}, {"TD", true, td}, {"OW", true, ow}});

    std::map<std::string, std::vector<char>> full;
    for (const char16_t* start : {u"1", u"11", u"12"}) {
        SCOPED_TRACE(win32::HostPath(start));
        buildtest::ParameterScope params;
        Defaults(params);
        OneWayFields(params);
        params.set.SetParam(u"Main", u"NumLevels", u"2");
        params.set.SetParam(u"Main", u"StartStep", start);
        params.set.SetParam(u"Level2", u"Filter", u"type = \"highway.primary\" OR type = \"highway.secondary\"");
        params.set.SetParam(u"Main", u"Fields", u"[lanes]:NUM:4;[kmh]:NUM:8");
        params.set.SetParam(u"Attribute1", u"Name", u"Wide");
        params.set.SetParam(u"Attribute1", u"Type", u"restriction");
        params.set.SetParam(u"Attribute1", u"Value", u"lanes >= \"2\"");
        params.set.SetParam(u"Attribute2", u"Name", u"MaxSpeed");
        params.set.SetParam(u"Attribute2", u"Type", u"restriction_maxallowed");
        params.set.SetParam(u"Attribute2", u"Value", u"kmh");
        params.set.SetParam(u"Attribute2", u"NullValue", u"-1");
        params.set.SetParam(u"TimeZones", u"MappingPath", dir.Win("objectzones.kvo").c_str());
        params.set.SetParam(u"TimeZones", u"CalculatorType", u"DirectObjectID");
        params.set.SetParam(u"TimeZones", u"ZonesPath", dir.Win("zones.kvo").c_str());
        params.set.SetParam(u"TimeZones", u"Output", u"usedzones.kvo");
        params.TimeDomainTable(dir.Win("td.kvo"), u"id");
        params.set.SetParam(u"OneWaysTimeDomain", u"Output", u"streets_owtd.kvr");
        buildtest::RecordingSink log;
        Packet packet;
        // The result is kept until the reports have been looked through, since an ASSERT on it at
        // once would leave the test without showing why the build failed.
        const bool built = Build(params, log, packet, dir, table);
        for (const auto& [level, code, text] : log.posts) EXPECT_NE(level, 2) << code << " " << win32::HostPath(text);
        ASSERT_TRUE(built);
        bool restrictionsRan = false;
        // With two levels step 12 is the last one, the restriction attributes. A report that
        // starts with its number and is not the skip report shows that it ran, even at the latest
        // start.
        for (const auto& p : log.posts) restrictionsRan |= std::get<2>(p).rfind(u"Step 12: ", 0) == 0 &&
                                                           std::get<2>(p) != u"Step 12: skipped";
        EXPECT_TRUE(restrictionsRan);
        std::map<std::string, std::vector<char>> files = FilesEndingIn(dir, ".wt2");
        ASSERT_EQ(files.size(), 2u);  // two levels' edge attributes
        // The time-domain table gets new ids at every write: its rows are compared.
        ASSERT_TRUE(dir.Exists("streets_owtd.kvr"));
        // The rows are written out as one text and put among the files under a name of its own, so
        // that the loop below compares them like the rest.
        const shptable::ReadTableData eids = shptable::ReadTable(dir.File("streets_owtd.kvr"));
        std::string rows;
        for (const shptable::ReadField& f : eids.fields) {
            rows += f.name + ":";
            for (std::int64_t v : f.integers) rows += " " + std::to_string(v);
            for (const std::u16string& v : f.texts) rows += " " + win32::HostPath(v);
            rows += "\n";
        }
        EXPECT_GT(eids.rows, 0);
        files["rows of streets_owtd.kvr"].assign(rows.begin(), rows.end());
        // The first pass only keeps its files; the later ones, which ran over these same files,
        // are compared with them.
        if (full.empty()) {
            full = files;
            continue;
        }
        for (const auto& [name, bytes] : full) {
            ASSERT_TRUE(files.count(name)) << name;
            const std::vector<char>& again = files[name];
            // Both ends are given, so that files of different length can be compared. The position
            // found serves the message only; the verdict comes from comparing the whole content.
            const auto at = std::mismatch(bytes.begin(), bytes.end(), again.begin(), again.end());
            EXPECT_TRUE(again == bytes) << name << " differs from the whole build's at byte "
                                        << (at.first - bytes.begin()) << " of " << bytes.size() << " / " << again.size();
        }
    }
}
