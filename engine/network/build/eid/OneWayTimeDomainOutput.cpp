/*
 * Carries one-way time ranges from the street edges up through the network levels, then writes
 * them as a table and flags the edges concerned. LiftOneWayTimeDomains builds one vector ordered
 * by level and edge, and the later steps depend on that order: the highest level is read from the
 * last record, and repeated edges are found by comparing neighbours. WriteOneWayTimeDomainOutput
 * packs edge and level into one key, hands the records to WriteEidTable and afterwards marks each
 * level's run of records in its attribute file.
 */
#include "engine/network/build/eid/OneWayTimeDomainOutput.h"

#include <algorithm>

#include "engine/core/runtime/Exceptions.h"
#include "engine/network/build/driver/BuildParameters.h"
#include "engine/network/build/eid/EidTable.h"
#include "engine/network/build/levelmaps/LevelMapFiles.h"
#include "engine/network/build/records/PackedRecordSet.h"
#include "engine/network/build/tables/LookupTables.h"
#include "engine/network/build/tables/OneWays.h"
#include "engine/network/build/weights/WeightsFile.h"
#include "platform/mfc/exceptions.h"
#include "platform/win32/files.h"

namespace netbuild {
namespace {

[[noreturn]] void Refuse(const std::u16string& file, const std::u16string& what) {
    ThrowIMException(-16, (file + u": " + what).c_str());
}

// Seen from the other end, codes 1 and 2 trade places, while 0 (closed) and 3 (open both ways)
// read the same.
std::uint32_t SwapEnds(std::uint32_t code) { return code == 1 ? 2 : code == 2 ? 1 : code; }

// An edge's records keep their order; levels stay where they are.
void SortLevel(std::vector<SOneWayTimeDomainEdge>& records, std::size_t begin) {
    std::stable_sort(records.begin() + static_cast<std::ptrdiff_t>(begin), records.end(),
                     [](const SOneWayTimeDomainEdge& a, const SOneWayTimeDomainEdge& b) { return a.edge < b.edge; });
}

void MarkLevel(const std::u16string& path, const std::vector<SOneWayTimeDomainEdge>& records, std::size_t begin,
               std::size_t end) {
    // The caller passes an empty path when its list has no file for the level. The range must hold
    // at least one record, since records[begin] supplies the level for the message.
    if (path.empty()) {
        const std::string level = std::to_string(records[begin].level);
        Refuse(u"onewaytdflag", u"no edge attribute file for level " + std::u16string(level.begin(), level.end()));
    }
    CPackedRecordSet set;
    if (!set.Open(path)) Refuse(path, set.LastError());
    VARIANT value{};
    value.vt = VT_I4;
    value.lVal = 0;
    int field = -1;
    // The field is set up with 0 before the loop writes 1 for the edges of this range.
    if (!set.AddOrResetField(99, u"onewaytdflag", 11, 0, false, false, value, &field)) Refuse(path, set.LastError());
    value.lVal = 1;
    for (std::size_t i = begin; i < end; ++i) {
        // The range is sorted by edge, so an edge with several time ranges shows up as neighbours
        // and is written once.
        if (i > begin && records[i].edge == records[i - 1].edge) continue;
        if (!set.SetValue(field, records[i].edge, value)) Refuse(path, set.LastError());
    }
    if (!set.Save()) Refuse(path, set.LastError());
}

}  // namespace

int LevelBits(std::uint32_t level) {
    // Counts the shifts until nothing is left: level 5 (binary 101) gives 3, level 1 gives 1.
    int bits = 0;
    while (level >> bits) ++bits;
    return bits;
}

std::uint64_t EidKey(std::uint32_t edge, std::uint32_t level, int bits) {
    // The level must fit in `bits`, or it would run into the edge number. Edge 5 on level 2 with 2
    // bits gives 5 * 4 + 2 = 22.
    return static_cast<std::uint64_t>(edge) << bits | level;
}

std::vector<SOneWayTimeDomainEdge> LiftOneWayTimeDomains(const std::u16string& workFile,
                                                         const std::vector<std::u16string>& interLevelMaps,
                                                         const std::u16string& weightsPath) {
    const std::vector<COneWayTimeDomainCollector::SRecord> work = COneWayTimeDomainCollector::Read(workFile);
    std::vector<SOneWayTimeDomainEdge> records;
    records.reserve(work.size());
    {
        CWeightsFile weights;
        if (!weights.OpenRead(weightsPath)) Refuse(weightsPath, u"cannot open the weights work file");
        SWeightRecord w;
        for (const auto& r : work) {
            if (!weights.ReadRecord(r.street, w)) Refuse(weightsPath, u"cannot read a weight record");
            const std::uint32_t code = r.value & 3;
            // Bit 2 of the weight record's flags decides how the code is taken over: code 1
            // becomes 5 when it is set and 2 when it is clear.
            const bool stored = (w.flags & 4) != 0;
            records.push_back({r.street, 0, r.first, r.second, stored ? 4 + code : SwapEnds(code)});
        }
    }
    SortLevel(records, 0);
    std::size_t levelBegin = 0;
    for (std::size_t level = 0; level < interLevelMaps.size(); ++level) {
        // Both bounds are fixed before the loop because push_back lengthens the vector:
        // [levelBegin, levelEnd) is the level being read, and everything from `next` on belongs to
        // the level above.
        const std::size_t levelEnd = records.size();
        const std::size_t next = records.size();
        CInterLevelMapReader map;
        map.Open(interLevelMaps[level]);
        for (std::size_t i = levelBegin; i < levelEnd; ++i) {
            std::uint32_t upper = 0, first = 0, second = 0;
            std::uint8_t sameDirection = 0;
            // An edge that the map does not carry to the next level ends here, so its records
            // appear on no higher level either.
            if (!map.Find(records[i].edge, &upper, &sameDirection, &first, &second)) continue;
            const std::uint32_t code = records[i].flags & 3;
            // The upper edge may run against the lower one, and its code is then mirrored: flags 5
            // (code 1) become 4 + 2 = 6. The values are copied into `lifted` before push_back,
            // which may move the vector's storage.
            const SOneWayTimeDomainEdge lifted{upper, static_cast<std::uint32_t>(level + 1), records[i].first,
                                               records[i].second, 4 + (sameDirection != 0 ? code : SwapEnds(code))};
            records.push_back(lifted);
        }
        map.Close();
        SortLevel(records, next);
        levelBegin = next;
    }
    return records;
}

void WriteOneWayTimeDomainOutput(const std::u16string& sourceBase, const std::u16string& workFile,
                                 const std::vector<std::u16string>& interLevelMaps, const std::u16string& weightsPath,
                                 const std::vector<std::u16string>& edgeAttributeFiles) {
    if (GetFileAttributesW(workFile.c_str()) == INVALID_FILE_ATTRIBUTES) return;
    std::u16string output;
    if (!GetBuildParamText(u"OneWaysTimeDomain", u"Output", output) || output.empty())
        ThrowIMException(-16, u"OneWaysTimeDomain: Output is not set");
    // The output name is joined to the source's folder, separator included. A source without any
    // separator leaves the name as it is.
    const std::size_t slash = sourceBase.find_last_of(u"\\/:");
    const std::u16string outputPath =
        (slash == std::u16string::npos ? std::u16string() : sourceBase.substr(0, slash + 1)) + output;

    const std::vector<SOneWayTimeDomainEdge> records = LiftOneWayTimeDomains(workFile, interLevelMaps, weightsPath);
    if (records.empty()) return;
    // Levels were appended in ascending order, so the last record holds the highest one, and its
    // bit count is wide enough for every key.
    const int bits = LevelBits(records.back().level);
    CTurnEdgeTable table;
    CIdRecordTable edges;
    for (std::size_t i = 0; i < records.size(); ++i) {
        const SOneWayTimeDomainEdge& r = records[i];
        const std::uint64_t key = EidKey(r.edge, r.level, bits);
        table.Add(static_cast<std::uint32_t>(key), static_cast<std::uint32_t>(key >> 32), r.first, r.second, r.flags);
        // One identifier per edge and level. CollectEidRows fetches all records of a key for each
        // identifier, so adding one per record would turn an edge's 2 records into 4 rows.
        if (i == 0 || r.edge != records[i - 1].edge || r.level != records[i - 1].level)
            edges.Add(static_cast<std::uint32_t>(key), static_cast<std::uint32_t>(key >> 32),
                      static_cast<std::int32_t>(r.level), static_cast<std::int32_t>(r.edge));
    }
    WriteEidTable(outputPath, table, edges, {}, nullptr, false);

    // Each pass covers the run of records of one level. Levels without records have no run, so
    // their attribute files are not touched.
    for (std::size_t begin = 0; begin < records.size();) {
        std::size_t end = begin;
        while (end < records.size() && records[end].level == records[begin].level) ++end;
        const std::uint32_t level = records[begin].level;
        MarkLevel(level < edgeAttributeFiles.size() ? edgeAttributeFiles[level] : std::u16string(), records, begin, end);
        begin = end;
    }
}

}  // namespace netbuild
