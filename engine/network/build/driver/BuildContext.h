// The build context: the names of a network level's work and output files
// and the options of every level. The three bases of the names are
// made by the driver: <src> the source path without extension, <work> the
// work folder and the source name, <out> the output folder and the source
// name. Level 1's own files carry no level number; higher levels and every
// file of the next level carry it ("<work>3.tpl"), the next level's
// candidates after an underscore ("<work>_4.tpl").
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace netbuild {

class CBuildProgress;

// The files of the level being built (a).
struct SCurrentLevelFiles {
    std::u16string descriptor;          // <src>.rs
    std::u16string values;              // <work>.val (never numbered)
    std::u16string oneWayTimeDomains;   // <work>.owtd (never numbered)
    std::u16string streets;             // <src>.kvo, <out>a.kvr
    std::u16string exc;                 // <out>.exc, <work>a.exc
    std::u16string inc;                 // the Files / IncludeFile parameter, <work>a.inc
    std::u16string turnPairs;           // .tns
    std::u16string turns;               // .ftn
    std::u16string shapes;              // <out> .sh
    std::u16string weights;             // .wts
    std::u16string compressedWeights;   // <out> .wtc
    std::u16string topology;            // .tpl
    std::u16string adjacencyWork;       // .adj
    std::u16string adjacency;           // .tps
    std::u16string topologyBlocks;      // .tpb
    std::u16string compressedTopology;  // <out> .tpc
    std::u16string levelMap;            // .lm
    std::u16string exitMap;             // <out> .xts
    std::u16string interLevelMap;       // .ilm
    std::u16string compressedInterLevelMap;  // <out> .imc
    std::u16string segmentMap;          // .lsm
    std::u16string tpe;                 // .tpe
    std::u16string turnParticipation;   // .tpt
    std::u16string turnParticipationLevel1;  // <work>.tpt, set for level 1 only
    std::u16string edgeAttributesLevel1;     // <out>.wt2, set for level 1 only
};

// The files of the next level (b = a + 1), always numbered.
struct SNextLevelFiles {
    std::u16string streets;                  // <out>b.kvr
    std::u16string candidateTopology;        // <work>_b.tpl
    std::u16string candidateWeights;         // <work>_b.wts
    std::u16string candidateTurnPairs;       // <work>_b.tns
    std::u16string candidateJunctions;       // <work>_b.ulj
    std::u16string topology;                 // <work>b.tpl
    std::u16string weights;                  // <work>b.wts
    std::u16string compressedWeights;        // <out>b.wtc
    std::u16string turnPairs;                // <work>b.tns
    std::u16string adjacency;                // <work>b.tps
    std::u16string topologyBlocks;           // <work>b.tpb
    std::u16string compressedTopology;       // <out>b.tpc
    std::u16string shapes;                   // <out>b.sh
    std::u16string levelMap;                 // <work>b.lm
    std::u16string exitMap;                  // <out>b.xts
    std::u16string interLevelMap;            // <work>b.ilm
    std::u16string compressedInterLevelMap;  // <out>b.imc
    std::u16string segmentMap;               // <work>b.lsm
    std::u16string exc;                      // <work>b.exc
    std::u16string inc;                      // <work>b.inc
    std::u16string ext;                      // <work>b.ext
    std::u16string projection;               // <out>b.prj
    std::u16string edgeAttributes;           // <out>b.wt2
    std::u16string junctions;                // <work>b.ulj
    std::u16string levelJunctionMap;         // <out>b.ulc
    std::u16string turns;                    // <work>b.ftn
    std::u16string turnParticipation;        // <work>b.tpt
};

// What the edge attribute writer stores for one level.
struct SLevelOptions {
    std::int32_t sectors = 0, length = 0, staticTime = 0, roadClass = 0, endCoordinates = 0, blockSize2048 = 0,
                 coarseTimeScale = 0;
    bool operator==(const SLevelOptions&) const = default;
};

// The files and flags of one level compression. The maps are empty on the
// first level.
struct SLevelCompression {
    std::u16string topologyBlocks;           // <work>.tpb
    std::u16string compressedTopology;       // <out>.tpc
    std::u16string weights;                  // <work>.wts
    std::u16string compressedWeights;        // <out>.wtc
    std::u16string edgeAttributes;           // <out>.wt2
    std::u16string turnParticipation;        // <work>.tpt
    std::u16string interLevelMap;            // <work>n.ilm
    std::u16string compressedInterLevelMap;  // <out>n.imc
    std::u16string junctionList;             // <work>.ulj
    std::u16string levelJunctionMap;         // <out>.ulc
    bool sectors = false;  // sector columns in the compressed weights
    bool oneWays = false;  // "Main" "OneWays" is 1
    bool turns = false;    // "Files" "TurnsFile" is set
    std::uint32_t levelIndex = 0;
};

// The files of every built level, level 1 first, for the closing steps.
struct SLevelFileLists {
    std::u16string sourceBase;              // <src>
    std::u16string topology;                // level 1's <work>.tpl
    std::u16string oneWayTimeDomains;       // <work>.owtd
    std::vector<std::u16string> tables;     // <src>.kvo, then <out>L.kvr
    std::vector<std::u16string> weights;    // <work>.wts, <work>L.wts
    std::vector<std::u16string> interLevelMaps;  // <work>.ilm .. <work>(N-1).ilm
    std::vector<std::u16string> edgeAttributes;  // <out>.wt2, <out>L.wt2
};
SLevelFileLists LevelFileLists(const std::u16string& source, const std::u16string& work,
                               const std::u16string& output, int levels);

class CRouteBuildContext {
public:
    // Fills the names of level `level` (from 1) and of the one above it.
    // The level-1 include file is the "Files" / "IncludeFile" parameter.
    void SetFileNames(const std::u16string& source, const std::u16string& work, const std::u16string& output,
                      int level);
    // One record per level (index 0: level 1): sectors and length always;
    // static time unless "SpeedClasses" "SelectRadio" is 0; end coordinates
    // from level 2; blocks of 2048 on level 1.
    void BuildLevelOptions(int levels);

    // The level compression step (compression/LevelCompression.cpp): true
    // when every file was written; false after code 225 in the log. The
    // cancel signal passes on. A failure or cancel once the writers have
    // begun leaves none of the level's output files; a bad value file
    // touches none.
    bool CompressLevel(const SLevelCompression& files, CBuildProgress* progress);
    // The 20-byte header of the value file (".val") into the context: true
    // when it is read whole with the tag "VALN" and version 1.
    bool ReadValueFileHeader(const std::u16string& path);
    // The header held, its flags word set to bit 0 without one-way
    // information and bit 1 without a turn table, appended to the existing
    // file; false when it cannot be written.
    bool AppendValueFileHeader(const std::u16string& path, bool oneWays, bool turns);
    const std::array<std::uint8_t, 20>& ValueFileHeader() const { return m_valueHeader; }

    // Level `level` from the level below (hierarchy/LevelHierarchy.cpp),
    // over the names of SetFileNames(..., level - 1): true when it was
    // built or has no features (the flag tells which); false after code
    // 220, 221, 222 or 223 in the log.
    bool BuildUpperLevel(int level, const std::u16string& streets, const std::u16string& include,
                         const std::u16string& exclude, CBuildProgress* progress, bool* noFeatures);
    // The geometry table of level `level` (geometry/LevelGeometry.cpp)
    // from the level below's table and segment map: false after code 226
    // in the log.
    bool BuildLevelGeometry(int level, const std::u16string& source, const std::u16string& segmentMap,
                            const std::u16string& output, CBuildProgress* progress);
    // The restriction attributes of every level, then the one-way time
    // domains and the time zones of the edges
    // (restrictions/RestrictionStep.cpp): false after a message in the log.
    bool BuildRestrictionAttributes(const SLevelFileLists& files, CBuildProgress* progress);
    // The turns of a level carried up to the handles of the next one; a
    // missing turn file gives an empty one.
    bool RemapTurnFeatures(const std::u16string& turns, const std::u16string& nextTurns,
                           const std::u16string& interLevelMap);

    SCurrentLevelFiles current;
    SNextLevelFiles next;
    std::vector<SLevelOptions> levelOptions;

private:
    std::array<std::uint8_t, 20> m_valueHeader{};
};

// A table of the output folder ("speedskvo.kvo", "routedirection.kvo"):
// the folder of the output base (its text up to the last separator) and
// the name.
std::u16string OutputFolderTable(const std::u16string& output, const char16_t* name);

}  // namespace netbuild
