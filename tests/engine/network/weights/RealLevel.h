// A real level for the level readers' tests: a streets set of
// tests/data/streets built through steps 1-5 of the network build, its
// topology compressed, its weights written as ".wt2" or ".wtc", with the
// work files' edges and weight records kept for comparison.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/network/build/compression/TopologyCompressor.h"
#include "engine/network/build/driver/RouteBuilder.h"
#include "engine/network/build/levelweights/EdgeAttributeWriter.h"
#include "engine/network/build/levelweights/WeightsCompressor.h"
#include "engine/network/build/topology/BlockFile.h"
#include "engine/network/build/topology/Topology.h"
#include "engine/network/build/turns/TurnFiles.h"
#include "engine/network/build/weights/WeightsFile.h"
#include "extractor/kvowriter/ShapefileLoader.h"
#include "platform/win32/paths.h"
#include "tests/engine/network/build/ParameterScope.h"
#include "tests/engine/network/build/RecordingSink.h"
#include "tests/support/TempDir.h"

namespace weightstest {

struct SRealLevelOptions {
    bool oneWays = true;         // one-way codes from the field "oneway" (0-3)
    bool wt2 = true;             // the edge attribute file, else the compressed weights
    std::uint32_t blockSize = 0;  // junctions per topology block; 0: the driver's 2048
    std::uint32_t trailerFlags = 3;  // the topology trailer's flag word
    bool turnWeights = false;    // a copy of the ".wtc" as the level's turn weights
};

struct SRealLevel {
    std::u16string tpc;  // the level path
    std::uint32_t junctions = 0;
    std::vector<netbuild::STopologyEdge> edges;
    std::vector<netbuild::SWeightRecord> records;
};

class NullPacket final : public netbuild::IBuildPacket {
public:
    void SetPosition(int) override {}
    void SetText(const std::u16string&) override {}
    bool CancelRequested() override { return false; }
};

inline void AppendTrailer(const std::string& path, std::uint32_t flags) {
    std::ofstream out(path, std::ios::binary | std::ios::app);
    for (std::uint32_t w : {0x4E4C4156u, 1u, 256u, flags, 0u})
        for (int k = 0; k < 4; ++k) out.put(static_cast<char>(w >> (8 * k)));
}

// `layer` names a set below tests/data/streets ("berlin_adlershof/streets").
// The level files are "<dir>/level.tpc" with "level.wt2" or "level.wtc".
inline SRealLevel BuildRealLevel(testsupport::TempDir& dir, const std::string& layer, const SRealLevelOptions& o = {}) {
    using namespace netbuild;
    SRealLevel out;
    const std::string source = std::string(QUILLON_TEST_DATA_DIR) + "/streets/" + layer;
    auto table = shptable::Load(source, 0x200);
    shptable::Write(table, dir.File("streets"), 0x200, std::max(1, (table.rows + 7) / 8));
    buildtest::ParameterScope params;
    params.set.SetParam(u"SpeedClasses", u"SelectRadio", u"0");
    params.set.SetParam(u"Main", u"NumLevels", u"1");
    if (o.oneWays) params.OneWayFields();
    buildtest::RecordingSink log;
    NullPacket packet;
    SRouteBuildTask task;
    task.parameters = &params.source;
    task.packet = &packet;
    task.log = &log;
    task.outputFolder = dir.Win() + u"\\";
    task.sourcePath = dir.Win("streets.kvo");
    EXPECT_TRUE(RunRouteBuild(task));

    const std::u16string work = dir.Win("$R_TEMP$") + u"\\streets";
    const std::u16string blocks = work + u".tpb", participation = work + u".tpt";
    if (o.blockSize) {
        // The driver's blocks made again, the weight records stamped anew.
        EXPECT_TRUE(BuildExtendedTopology(work + u".tpl", work + u".tns", work + u".tps", blocks, work + u".wts",
                                          work + u".ftn", participation, o.blockSize, task.sourcePath, nullptr));
    }
    out.tpc = dir.Win("level.tpc");
    EXPECT_TRUE(CompressTopology(blocks, out.tpc, nullptr));
    AppendTrailer(dir.File("level.tpc"), o.trailerFlags);

    if (!std::filesystem::exists(win32::HostPath(participation))) {
        EXPECT_TRUE(CTurnParticipationBuilder().Save(participation));
    }
    if (o.wt2) {
        SLevelOptions options;
        options.sectors = options.length = options.staticTime = 1;  // blocks of 1000 records
        CEdgeAttributeWriter().Write(work + u".wts", dir.Win("level.wt2"), participation, nullptr, options);
    }
    if (!o.wt2 || o.turnWeights) CWeightsCompressor().Compress(work + u".wts", dir.Win("level.wtc"), nullptr, true);
    if (o.turnWeights) std::filesystem::copy_file(dir.File("level.wtc"), dir.File("leveltn.wtc"));
    if (o.wt2 && o.turnWeights) std::filesystem::remove(dir.File("level.wtc"));
    SetBuildLog(nullptr);

    CTopologyFile t;
    EXPECT_TRUE(t.OpenRead(work + u".tpl"));
    out.junctions = t.GetJunctionCount();
    out.edges.resize(t.GetEdgeCount());
    for (std::uint32_t i = 0; i < out.edges.size(); ++i) EXPECT_TRUE(t.ReadEdge(i, out.edges[i]));
    CWeightsFile w;
    EXPECT_TRUE(w.OpenRead(work + u".wts"));
    out.records.resize(w.GetRecordCount());
    for (std::uint32_t i = 0; i < out.records.size(); ++i) EXPECT_TRUE(w.ReadRecord(i, out.records[i]));
    return out;
}

}  // namespace weightstest
