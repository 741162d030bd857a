// Arbitrary bytes as one file of a small level, picked by the first byte:
// 0 ".tpc", 1 ".wtc", 2 ".wt2", 3 ".xts", 4 ".imc", 5 and 6 ".ulc", 7 the
// road-group table. The level's other files are built once per process by
// the build's own writers; the level is opened through its level data and
// the first blocks of every kind are read through the level block cache.
//
// Kind 6 opens the level with exits off. The fuzzed file lies beside the
// level path; the built files lie in the
// alternative folder, where the level data finds the ones missing beside
// it. The built level has no ".wt2", so a fuzzed ".wtc" is the one opened.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <new>
#include <string>
#include <vector>

#include "engine/core/io/Coding.h"
#include "engine/network/build/compression/TopologyCompressor.h"
#include "engine/network/build/levelmaps/LevelMapCompressor.h"
#include "engine/network/build/levelmaps/LevelMapFiles.h"
#include "engine/network/build/levelweights/EdgeAttributeWriter.h"
#include "engine/network/build/levelweights/WeightsCompressor.h"
#include "engine/network/build/topology/BlockFile.h"
#include "engine/network/build/topology/Topology.h"
#include "engine/network/build/turns/TurnFiles.h"
#include "engine/network/build/weights/WeightsFile.h"
#include "engine/network/weights/levels/LevelBlocks.h"
#include "engine/network/weights/levels/LevelData.h"
#include "engine/network/weights/levels/WeightsBlocks.h"
#include "fuzz/FuzzTarget.h"
#include "platform/mfc/exceptions.h"
#include "platform/mfc/file.h"
#include "platform/win32/paths.h"
#include "tests/engine/network/weights/levels/LevelFileWriters.h"

namespace {

// Opens a small level in which one file is replaced by the input, and reads a bounded part of it.
// The first byte modulo eight gives the kind, which is also the position in kExtension, so the two
// lists must keep the same order. Run clears what the last input left, writes the one file and
// opens the level, with the folder from BuiltLevel supplying the rest; ReadBlocks then walks the
// blocks. If that folder could not be built, inputs do nothing. A CException or a failed
// allocation ends the input as a refusal.
enum : std::uint8_t {
    kTopology = 0,
    kCompressedWeights = 1,
    kAttributes = 2,
    kExits = 3,
    kExitMap = 4,
    kLinks = 5,
    kLinks2 = 6,
    kGroups = 7,
};
// Both link kinds write the same ".ulc" and differ only in the last argument Run gives to Open.
const char* const kExtension[] = {".tpc", ".wtc", ".wt2", ".xts", ".imc", ".ulc", ".ulc", ".tbl"};

std::u16string Win(const std::string& path) { return win32::FromHostPath(path); }

// The temporary stream closes at the end of the statement, so a reader opened next sees all the
// bytes.
void Put(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Nine junctions in blocks of four, eleven edges (a loop, parallel edges),
// two turn pairs; exits at junctions 1 and 7; an inter-level map and a
// junction list of 1,030 values for the ".imc" and the ".ulc". Writes
// s.tpc, s.wtc, s.xts, s.imc and s.ulc into `level`, s.wt2 into `extra`.
bool BuildLevel(const std::string& level, const std::string& extra) {
    using namespace netbuild;
    // Uncompressed and intermediate files stay in this folder, which is removed once the level is
    // complete. Each step reads files that earlier steps wrote, so the order is fixed.
    const std::string w = level + "/work";
    std::filesystem::create_directories(w);
    std::filesystem::create_directories(extra);
    const std::vector<STopologyEdge> edges = {{0, 1}, {1, 2}, {2, 2}, {3, 5}, {0, 5}, {4, 1},
                                              {5, 3}, {2, 4}, {6, 7}, {7, 8}, {8, 6}};
    const auto n = static_cast<std::uint32_t>(edges.size());
    CTopologyFile t;
    if (!t.Create(Win(w + "/s.tpl"), n)) return false;
    for (std::uint32_t i = 0; i < n; ++i)
        if (!t.WriteEdge(i, edges[i])) return false;
    // The edges use junctions 0 to 8, so the count is nine; an edge to a higher junction needs a
    // higher count here.
    t.SetJunctionCount(9);
    t.Close();
    CWeightsFile wf;
    if (!wf.Create(Win(w + "/s.wts"), n, 0, 0, 0)) return false;
    for (std::uint32_t i = 0; i < n; ++i) {
        SWeightRecord r;
        // The low two bits cycle through 0 to 3 and every third edge also gets 4: edge 3 has 7,
        // edge 4 has 0.
        r.flags = static_cast<std::uint8_t>((i % 4) | (i % 3 == 0 ? 4 : 0));
        r.length = 10.0 + i;
        r.time = 2.0 + i;
        // Sectors stay within 1 to 12, the second running five ahead and wrapping: edge 10 gets 11
        // and 4. The azimuths below stay within 0 to 72; edge 10 gets 70 and 37.
        r.sector1 = static_cast<std::uint8_t>(1 + i % 12);
        r.sector2 = static_cast<std::uint8_t>(1 + (i + 5) % 12);
        r.azimuth1 = static_cast<std::uint16_t>(i * 7 % 73);
        r.azimuth2 = static_cast<std::uint16_t>(i * 11 % 73);
        if (!wf.WriteRecord(i, r)) return false;
    }
    wf.Close();
    // Twelve header bytes and four words make 28 bytes. The string gets its full size first
    // because word() stores in place and does not extend it.
    std::string tns(12 + 16, '\0');
    auto word = [&](std::size_t at, std::uint32_t v) { decore::StoreUInt32(reinterpret_cast<BYTE*>(&tns[at]), v); };
    word(0, kTurnPairFileTag);
    word(4, 2);
    // The words at offsets 12, 16, 20 and 24 form the pairs (0, 4) and (3, 6).
    for (std::uint32_t i = 0, pairs[] = {0, 4, 3, 6}; i < 4; ++i) word(12 + 4 * i, pairs[i]);
    Put(w + "/s.tns", tns);
    // This step leaves s.tpb for CompressTopology and s.tpt for the attribute writer, so it must
    // come before both. The 4 is the number of junctions in a block.
    if (!BuildExtendedTopology(Win(w + "/s.tpl"), Win(w + "/s.tns"), Win(w + "/s.tps"), Win(w + "/s.tpb"),
                               Win(w + "/s.wts"), Win(w + "/s.ftn"), Win(w + "/s.tpt"), 4, u"", nullptr))
        return false;
    if (!CompressTopology(Win(w + "/s.tpb"), Win(level + "/s.tpc"), nullptr)) return false;
    std::string trailer;
    for (std::uint32_t v : {0x4E4C4156u, 1u, 256u, 3u, 0u}) levelfiles::Word(trailer, v);
    // Append mode keeps the compressed topology already in the file, so this has to follow
    // CompressTopology.
    std::ofstream(level + "/s.tpc", std::ios::binary | std::ios::app) << trailer;
    CWeightsCompressor().Compress(Win(w + "/s.wts"), Win(level + "/s.wtc"), nullptr, true);
    SLevelOptions options;
    options.sectors = options.length = options.staticTime = 1;
    options.blockSize2048 = 1;
    // The result goes into the extra folder and is used only as a seed, never as part of the built
    // level.
    CEdgeAttributeWriter().Write(Win(w + "/s.wts"), Win(extra + "/s.wt2"), Win(w + "/s.tpt"), nullptr, options);

    WriteExitMap(Win(level + "/s.xts"), 9, {1, 7});
    std::vector<SInterLevelMapEntry> map;
    // Edges are added in ascending order, two to each target: edge 7 becomes {7, 3, 0.75, 1, 1}.
    for (std::uint32_t e = 0; e < n; ++e) map.push_back({e, e / 2, 0.25f * (e % 4), 1.0f, static_cast<std::uint8_t>(e & 1)});
    WriteInterLevelMap(Win(w + "/s.ilm"), map);
    CInterLevelMapCompressor().Compress(Win(w + "/s.ilm"), Win(level + "/s.imc"), nullptr);
    std::vector<std::uint32_t> list;
    // The values jump about within 0 to 1000: index 28 gives 1036 % 1001 = 35. As 37 and 1001
    // share no factor, the first 1,001 values all differ and the last 29 repeat the first 29.
    for (std::uint32_t i = 0; i < 1030; ++i) list.push_back(i * 37 % 1001);
    if (!CJunctionListFile::Write(Win(w + "/s.ulj"), list)) return false;
    CJunctionMapWriter().Write(Win(w + "/s.ulj"), Win(level + "/s.ulc"), nullptr);
    std::filesystem::remove_all(w);
    return true;
}

// The built level's folder, made on first use; empty when it cannot be made.
const std::string& BuiltLevel() {
    // The static keeps a failure too: after one failed build the name stays empty and no later
    // input tries again.
    static const std::string folder = [] {
        const std::string f = fuzz::ScratchFolder() + "/built";
        try {
            if (BuildLevel(f, fuzz::ScratchFolder() + "/extra")) return f;
        } catch (CException* e) {
            // MFC exceptions are thrown by pointer, so the catcher has to delete them.
            e->Delete();
        }
        std::fprintf(stderr, "level_files: the fixed level cannot be built\n");
        return std::string();
    }();
    return folder;
}

// The counts come from the level's files and may be huge, so each loop over one also has a small
// cap of its own. A block that does not load is passed over and the next one is tried.
void ReadBlocks(CLevelData& level) {
    CMyUnkPtr<CLevelBlockCache> cache(new CLevelBlockCache);
    cache->Setup(1000, 1);
    CLevelBlockLoader loader;
    loader.Attach(&level, cache, 0);
    const std::uint32_t topologyBlocks = level.Topology().GetBlockCount();
    for (std::uint32_t n = 0; n < topologyBlocks && n < 4; ++n) {
        CVirtualRef<CTopologyBlock> b = loader.LoadAs<CTopologyBlock>(ELevelBlock::Topology, n);
        if (!b) continue;
        const std::uint32_t first = b->GetFirstJunction();
        // Subtracting first keeps the test right when junction numbers wrap: with first at
        // 0xFFFFFFFE, j = 0 still counts as the third junction. A test against first plus the
        // count could overflow.
        for (std::uint32_t j = first; j - first < b->GetJunctionCount() && j - first < 64; ++j) {
            for (std::uint32_t mode : {0u, 1u}) {
                SAdjacencyIterator it;
                if (!b->BeginAdjacency(j, mode, it)) continue;
                SAdjacentEdge e;
                bool end = false;
                for (int k = 0; k < 64 && b->NextAdjacent(mode == 0, e, it, &end) && !end; ++k) {
                    bool passable = false;
                    b->GetEdgeEnds(e.directed, e, &passable);
                    STurnCursor cursor;
                    double cost = 0;
                    // Halving drops the direction bit, so directed edges 6 and 7 are both edge 3,
                    // and the turn asked for leads to edge 4. The cursor is used only if
                    // BeginTurns filled it.
                    if (b->BeginTurns(e.directed / 2, 1, cursor)) b->GetTurnCost(e.directed / 2 + 1, cursor, &cost);
                }
            }
        }
    }
    for (std::uint32_t kind : {1u, 2u}) {
        CMyUnkPtr<netweights::CWeightsFileI> weights;
        if (!level.GetWeights(kind, weights)) continue;
        for (std::uint32_t n = 0; n < weights->GetBlockCount() && n < 4; ++n) {
            // The cast gives null for a block of another type; the test of b in the loop below
            // then skips its attributes.
            CVirtualRef<CWeightsCachedBlock> b = CVirtualRef<CWeightsCachedBlock>(
                dynamic_cast<CWeightsCachedBlock*>(loader.LoadWeightsBlock(n, kind).Get()));
            float v = 0;
            int isNull = 0;
            for (std::uint32_t a = 0; b && a < weights->GetAttributeCount() && a < 16; ++a)
                b->Block()->GetValueEx(n, a, &v, &isNull);
        }
    }
    if (level.HasExits())
        for (std::uint32_t n = 0; n < level.ExitBits().Header().GetBlockCount() && n < 4; ++n)
            if (CVirtualRef<CExitBitBlock> b = loader.LoadAs<CExitBitBlock>(ELevelBlock::Exits, n)) b->IsSet(n * 9);
    if (level.HasExitMap()) {
        std::uint32_t mapped = 0;
        double p = 0, q = 0;
        for (std::uint32_t n = 0; n < level.ExitMap().GetBlockCount() && n < 4; ++n) {
            CVirtualRef<CExitMapBlock> b = loader.LoadAs<CExitMapBlock>(ELevelBlock::ExitMap, n);
            // The count is tested first because an empty block has no record 0. The lookup takes a
            // directed edge: a record with key 3 is asked for as 7.
            if (b && b->GetCount() > 0) b->Lookup(2 * b->Record(0).key + 1, &mapped, &p, &q);
        }
    }
    if (level.HasLinks()) {
        CLinkLookup lookup(level.Links(), &loader);
        std::uint32_t v = 0;
        // One lookup is made at the first value of each block: with 512 values in a block, n = 3
        // asks for value 1536.
        for (std::uint32_t n = 0; n < level.Links()->GetBlockCount() && n < 4; ++n)
            lookup.Lookup(n * level.Links()->GetValuesPerBlock(), &v);
    }
}

void Run(std::uint8_t kind, const std::uint8_t* data, std::size_t size) {
    const std::string& built = BuiltLevel();
    if (built.empty()) return;
    const std::string here = fuzz::ScratchFolder() + "/level";
    std::filesystem::create_directories(here);
    // All extensions are cleared, not just this kind's, or a file from an earlier input would be
    // opened along with this one.
    for (const char* extension : kExtension) std::remove((here + "/s" + extension).c_str());
    const std::string file = here + "/s" + kExtension[kind];
    Put(file, std::string(reinterpret_cast<const char*>(data), size));
    CMyUnkPtr<CGroupTable> groups;
    // The group table is read here and handed to Open as an object. The level gets a copy, so
    // CopyFrom runs on whatever Read accepted. For the other kinds groups stays null.
    if (kind == kGroups) {
        CMyUnkPtr<CGroupTable> table(new CGroupTable);
        CFile f(Win(file).c_str(), CFile::modeRead);
        table->Read(f);
        groups = CMyUnkPtr<CGroupTable>(new CGroupTable);
        groups->CopyFrom(*table.Object());
    }
    CVirtualRef<CLevelData> level(new CLevelData);
    level->Open(Win(here + "/s.tpc"), Win(built), groups, {}, kind != kLinks2);
    ReadBlocks(*level.Get());
    CMyUnkPtr<CGroupTable> g;
    // The test for a count above zero keeps the index of the last value from wrapping below zero.
    if (level->GetGroups(g) && g->GetCount() > 0) {
        float v = 0;
        g->GetValue(g->GetCount() - 1, &v);
    }
}

// The kind goes in front because the target takes it off again: kind 4 with bytes {7, 8} gives {4,
// 7, 8}.
std::vector<std::uint8_t> Tagged(std::uint8_t kind, const std::vector<std::uint8_t>& bytes) {
    std::vector<std::uint8_t> out = {kind};
    out.insert(out.end(), bytes.begin(), bytes.end());
    return out;
}

}  // namespace

QUILLON_FUZZ_SEEDS(level_files) {
    const std::string& built = BuiltLevel();
    // If the level could not be built, the seeds composed by hand below are still written.
    if (!built.empty()) {
        for (std::uint8_t kind : {kTopology, kCompressedWeights, kExits, kExitMap, kLinks})
            w.Put("level_files", Tagged(kind, fuzz::FileBytes(built + "/s" + kExtension[kind])));
        w.Put("level_files", Tagged(kAttributes, fuzz::FileBytes(fuzz::ScratchFolder() + "/extra/s.wt2")));
    }
    // Two blocks of at most two records, with first numbers rising across them: 3, 8, then 20. The
    // second block is left partly filled.
    std::vector<std::vector<levelfiles::MapRecord>> blocks = {{{3, 10, 250, 750, true}, {8, 11, 0, 1000, false}},
                                                               {{20, 400, 100, 300, true}}};
    const auto bytes = [](const std::string& s) { return std::vector<std::uint8_t>(s.begin(), s.end()); };
    w.Put("level_files", Tagged(kExitMap, bytes(levelfiles::ExitMap(blocks, 2))));
    w.Put("level_files", Tagged(kLinks2, bytes(levelfiles::LinkFile({7, 8, 9}, 2))));
    std::string groups;
    // The last word, 3, is the length of the "abc" that follows. The text is not padded, so the
    // next words start at the odd offset 27.
    for (std::uint32_t x : {0x354524C4u, 2u, 0u, 0x42480000u, 0u, 3u}) levelfiles::Word(groups, x);
    groups += "abc";
    for (std::uint32_t x : {0x41F00000u, 0u, 0u}) levelfiles::Word(groups, x);
    w.Put("level_files", Tagged(kGroups, bytes(groups)));
}

QUILLON_FUZZ_TARGET(level_files) {
    if (size == 0) return 0;
    try {
        Run(data[0] % 8, data + 1, size - 1);
    } catch (CException* e) {
        e->Delete();
    } catch (const std::bad_alloc&) {
    }
    return 0;
}
