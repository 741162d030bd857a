/*
 * Merges chains of candidate edges into single edges of the next level, called handles, wherever a
 * junction joins just two edges that agree in their attributes. Begin loads the candidate level
 * into memory, and Process counts the edges at the junctions, strikes out those that must stay,
 * walks the remaining chains, writes the new level and renumbers the turn pairs. The valency table
 * carries the decision between these steps: a count of 2 means that a chain runs through the
 * junction. BuildLevelMap is called separately after the run and works from the written files,
 * translating candidate edge numbers back to those of level n.
 */
#include "engine/network/build/hierarchy/TopologyGeneralizer.h"

#include <algorithm>

#include "engine/core/io/Coding.h"
#include "engine/core/runtime/Exceptions.h"
#include "engine/network/build/hierarchy/LevelFiles.h"
#include "engine/network/build/hierarchy/RoadClasses.h"
#include "engine/network/build/sources/SourceTableReader.h"
#include "engine/network/build/turns/TurnFiles.h"
#include "platform/mfc/exceptions.h"
#include "platform/mfc/file.h"

namespace netbuild {

using decore::LoadUInt32;

namespace {


// The low two bits tell the way of an edge: 1 runs from the lower-numbered junction to the higher,
// 2 the other way. Codes 0 and 3 name no single way and are not turned over.
std::uint8_t Code(const SWeightRecord& r) { return r.flags & 3; }
std::uint8_t DirectionBit(const SWeightRecord& r) { return (r.flags >> 2) & 1; }
std::uint32_t Lower(const STopologyEdge& e) { return std::min(e.from, e.to); }

// The fields of a record's end: its first end (the lower-numbered
// junction) or its second.
struct SEnd {
    std::int32_t x, y;
    std::uint8_t sector;
    std::uint16_t azimuth, valency;
};
SEnd EndOf(const SWeightRecord& r, bool first) {
    return first ? SEnd{r.x1, r.y1, r.sector1, r.azimuth1, r.valency1}
                 : SEnd{r.x2, r.y2, r.sector2, r.azimuth2, r.valency2};
}

}  // namespace

TopoGen::TopoGen() = default;
TopoGen::~TopoGen() = default;

bool TopoGen::Init(const SGeneralizationFiles& files, int level) {
    m_files = files;
    m_level = level;
    return true;
}

// Reads topology and weights completely, so the later steps index m_edges and m_records by
// candidate edge number without touching the files.
bool TopoGen::Begin() {
    try {
        const std::u16string section = LevelSection(m_level);
        const std::u16string condition = LevelParameter(section, u"Generalizer", 4096);
        // An empty condition puts no demand on the fields.
        m_hasCondition = condition.find_first_not_of(u" \t") != std::u16string::npos;
        // The condition is built only if it has text; CanMerge checks m_hasCondition before
        // evaluating it.
        if (m_hasCondition) m_condition.Create(condition);
        m_pairs = ParsePairFields(LevelParameter(section, u"PairFields", 4096));
        // A network without direction fields stores the pair "":"", which
        // names no field: it puts no demand on the edges.
        std::erase_if(m_pairs, [](const auto& p) { return p.first.empty() && p.second.empty(); });

        CTopologyFile topology;
        if (!topology.OpenRead(m_files.candidateTopology)) {
            ReportCode(51, m_files.candidateTopology.c_str());
            return false;
        }
        CWeightsFile weights;
        if (!weights.OpenRead(m_files.candidateWeights)) {
            ReportCode(51, m_files.candidateWeights.c_str());
            return false;
        }
        const std::uint32_t count = topology.GetEdgeCount();
        // Edge e and record e belong together by position alone, so unequal counts make the
        // candidate level unusable.
        if (weights.GetRecordCount() != count) {
            ReportCode(51, m_files.candidateWeights.c_str());
            return false;
        }
        m_edges.assign(count, {});
        m_records.assign(count, {});
        for (std::uint32_t e = 0; e < count; ++e)
            if (!topology.ReadEdge(e, m_edges[e]) || !weights.ReadRecord(e, m_records[e]))
                ThrowIMException(-16, m_files.candidateTopology.c_str());
        m_valency.assign(topology.GetJunctionCount(), {});
        // Checked once here, since the later steps index m_valency by junction number without a
        // test.
        for (const STopologyEdge& e : m_edges)
            if (e.from >= m_valency.size() || e.to >= m_valency.size())
                ThrowIMException(-16, m_files.candidateTopology.c_str());
        m_header[0] = weights.GetHeaderValue1();
        m_header[1] = weights.GetHeaderValue2();
        m_header[2] = weights.GetHeaderValue3();

        m_comparer.Set(nullptr, 0, 0);
        m_streets = std::make_unique<CSourceTableReader>();
        m_streets->Open(m_files.streets, LevelParameter(u"FieldNames", u"Shape", 261));
        m_classes = std::make_unique<CRoadClassLookup>();
        m_classes->Open(m_files.streets);
        AnnounceStart(1047);
        return true;
    } catch (CException* e) {
        e->Delete();
        return false;
    }
}

// The order is fixed: correction works on the counts, chains need the corrected table, and the
// turn pairs need the inter-level map that Generalize writes. A level without edges is an error
// here; the caller handles the empty case earlier.
bool TopoGen::Process() {
    if (m_edges.empty()) {
        ReportCode(175);
        return false;
    }
    CProgressRange range(m_progress);
    range.SetRange(0, 10);
    if (!BuildValencyTable()) return false;
    range.SetRange(10, 80);
    if (!CorrectValencyTable()) return false;
    range.SetRange(80, 95);
    if (!Generalize()) return false;
    range.SetRange(95, 100);
    return RemapTurnPairs();
}

bool TopoGen::End() {
    m_valency.clear();
    // CanMerge gives the comparer a plain pointer to the street table, so it is cleared before the
    // table is destroyed.
    m_comparer.Set(nullptr, 0, 0);
    m_streets.reset();
    m_classes.reset();
    AnnounceEnd(1048);
    return true;
}

// Only the first two edges of a junction are remembered, as the others are not needed once the
// count passes 2. A loop edge touches its junction twice: alone there it gives count 2 with first
// and second the same edge.
bool TopoGen::BuildValencyTable() {
    std::fill(m_valency.begin(), m_valency.end(), SValency());
    for (std::uint32_t e = 0; e < m_edges.size(); ++e)
        for (std::uint32_t j : {m_edges[e].from, m_edges[e].to}) {
            SValency& v = m_valency[j];
            ++v.count;
            if (v.count == 1) v.first = e;
            if (v.count == 2) v.second = e;
        }
    return true;
}

// Sets the count to 0 where two edges meet but may not be merged. From then on a count of 2 means
// "pass through" and any other value ends a chain, so the number is no longer a true valency. An
// exception from the comparison fails the step with code 176.
bool TopoGen::CorrectValencyTable() {
    try {
        for (SValency& v : m_valency)
            if (v.count == 2 && !CanMerge(v.first, v.second)) v.count = 0;
        return true;
    } catch (CException* e) {
        e->Delete();
    }
    ReportCode(176);
    return false;
}

// Tells whether travel can continue from one edge into the other. With edges 2-5 and 5-9, both of
// code 1, the first ends at 5 where the second starts, so they match. If the second has code 2 it
// runs from 9 to 5, both end at 5, and they do not.
bool TopoGen::DirectionsMatch(const SWeightRecord& a, const SWeightRecord& b, std::uint32_t ea,
                              std::uint32_t eb) const {
    const std::uint8_t c1 = Code(a), c2 = Code(b);
    // Codes 0 and 3 match only an equal code.
    if (c1 == 3 || c2 == 3 || c1 == 0 || c2 == 0) return c1 == c2;
    auto ends = [&](std::uint32_t e, std::uint8_t c) {
        std::uint32_t s = Lower(m_edges[e]), t = std::max(m_edges[e].from, m_edges[e].to);
        if (c == 2) std::swap(s, t);
        return std::pair{s, t};
    };
    const auto [s1, t1] = ends(ea, c1);
    const auto [s2, t2] = ends(eb, c2);
    return s1 == t2 || t1 == s2;
}

// Compares fields that come in pairs, one for each direction of the street. If the two streets run
// the same way, fx is compared with fx and fy with fy; if they oppose each other, fx of one is
// compared with fy of the other.
bool TopoGen::PairFieldsMatch(const SWeightRecord& a, const SWeightRecord& b, std::uint32_t ea, std::uint32_t eb) {
    if (m_pairs.empty()) return true;
    const STopologyEdge& x = m_edges[ea];
    const STopologyEdge& y = m_edges[eb];
    // True when one edge ends where the other begins. Bit 8 of flagByte reverses a street against
    // its edge, so a difference in that bit changes the answer, while two reversed streets cancel
    // out.
    bool same = x.to == y.from || x.from == y.to;
    if (((a.flagByte ^ b.flagByte) & 8) != 0) same = !same;
    m_comparer.Set(m_streets.get(), a.objectId, b.objectId);
    auto text = [&](std::uint32_t record, const std::u16string& field) {
        std::u16string out;
        // A field that cannot be read raises an exception rather than counting as different, so a
        // wrong field name stops the build instead of silently preventing merges.
        if (!m_comparer.GetText(record, field, out)) ThrowIMException(-16, field.c_str());
        return out;
    };
    for (const auto& [fx, fy] : m_pairs) {
        if (text(a.objectId, fx) != text(b.objectId, same ? fx : fy)) return false;
        if (text(a.objectId, fy) != text(b.objectId, same ? fy : fx)) return false;
    }
    return true;
}

// A record unknown to the street table throws, which CorrectValencyTable turns into a failed step.
bool TopoGen::IsRoundabout(const SWeightRecord& r) {
    std::int32_t code = kNoRoadClass;
    if (!m_classes->GetClass(r.objectId, &code)) ThrowIMException(-16);
    return code == kRoadClassRoundabout;
}

// All tests have to pass. The direction test comes first because it needs only data in memory,
// while the condition, the pair fields and the road class depend on the street table or its
// queries.
bool TopoGen::CanMerge(std::uint32_t ea, std::uint32_t eb) {
    const SWeightRecord& a = m_records[ea];
    const SWeightRecord& b = m_records[eb];
    if (!DirectionsMatch(a, b, ea, eb)) return false;
    if (m_hasCondition) {
        m_comparer.Set(m_streets.get(), a.objectId, b.objectId);
        if (!CProcessor::Evaluate(m_condition, m_comparer)) return false;
    }
    // A timeDomains value of 1 on either side prevents the merge even if both have it; time zones
    // only need to be equal.
    if (a.timeDomains == 1 || b.timeDomains == 1 || a.timeZone != b.timeZone) return false;
    if (!PairFieldsMatch(a, b, ea, eb)) return false;
    // Neither edge may be a roundabout, so two neighbouring roundabout edges stay separate as
    // well.
    return !IsRoundabout(a) && !IsRoundabout(b);
}

// Follows the chain from edge p through junction j and appends the edges it meets. Returns false
// on reaching a junction that ends the chain, and true on running into an edge already visited,
// which means that the chain closed on itself.
bool TopoGen::WalkChain(std::uint32_t p, std::uint32_t j, std::vector<std::uint32_t>& chain) {
    while (m_valency[j].count == 2) {
        const SValency& v = m_valency[j];
        const std::uint32_t c = v.first == p ? v.second : v.first;
        if (m_visited[c]) return true;
        m_visited[c] = true;
        chain.push_back(c);
        // Moves on to the far end of the edge just added.
        j = m_edges[c].from == j ? m_edges[c].to : m_edges[c].from;
        p = c;
    }
    return false;
}

// Builds handle h from the chain around seed edge s: collects the members, finds the two end
// junctions, sums up the record and notes which stretch of the handle each member covers. The
// handle number has to equal the current size of m_handles, because the handle is appended at the
// end.
void TopoGen::BuildChain(std::uint32_t h, std::uint32_t s) {
    std::vector<std::uint32_t> chain{s};
    m_visited[s] = true;
    const bool loop0 = WalkChain(s, m_edges[s].from, chain);
    // The first walk goes outward from the seed, so it is reversed before the second is added: s,
    // c1, c2 becomes c2, c1, s and then continues with d1, giving one run from end to end.
    std::reverse(chain.begin(), chain.end());
    // On a ring the first walk has already taken all the members, so this one stops at once and
    // also returns true.
    const bool loop1 = WalkChain(s, m_edges[s].to, chain);
    const bool closed = loop0 && loop1;

    const STopologyEdge& f = m_edges[chain.front()];
    const STopologyEdge& l = m_edges[chain.back()];
    std::uint32_t a, b;
    if (chain.size() == 1) {
        a = f.from;
        b = f.to;
    } else if (closed) {
        // A ring has no natural end; the junction shared by its first and last member serves as
        // both.
        a = b = (l.from == f.from || l.to == f.from) ? f.from : f.to;
    } else {
        // The outer end of an end member is the one whose count is not 2, as the inner one is
        // passed through.
        a = m_valency[f.from].count == 2 ? f.to : f.from;
        b = m_valency[l.from].count == 2 ? l.to : l.from;
    }
    // Handles run from the lower junction to the higher. The chain has to be reversed along with
    // the ends, or the member order and the positions below would run backwards.
    if (a > b) {
        std::swap(a, b);
        std::reverse(chain.begin(), chain.end());
    }

    // The handle's record.
    const SWeightRecord& first = m_records[chain.front()];
    const SWeightRecord& last = m_records[chain.back()];
    SWeightRecord r;
    // Length and time add up over the members. The other attributes come from the front member
    // after any reversal; the time zone is the same throughout, because CanMerge demands it at
    // each joint.
    for (std::uint32_t m : chain) {
        r.length += m_records[m].length;
        r.time += m_records[m].time;
    }
    r.roadClass = first.roadClass;
    r.dataState = first.dataState;
    r.timeZone = first.timeZone;
    r.timeDomains = first.timeDomains;
    // Code 3 on one member, or a handle that returns to its start, gives the whole handle code 3.
    bool anyClosed = a == b;
    for (std::uint32_t m : chain) anyClosed = anyClosed || Code(m_records[m]) == 3;
    // Tells whether the handle enters its front member at the lower junction. For a chain 9-4-12
    // it does not: the front member's code 1 means from 4 to 9, against the handle, so the handle
    // gets code 2.
    const bool aIsFirstEnd = a == Lower(m_edges[chain.front()]);
    std::uint8_t code = Code(first);
    if (anyClosed)
        code = 3;
    else if (!aIsFirstEnd && code != 0)
        code = static_cast<std::uint8_t>(3 - code);
    // The direction bit of a handle is always set; a street that lies the other way is expressed
    // through flagByte further down.
    r.flags = static_cast<std::uint8_t>(code | 4);
    // The end fields come from the outer ends of the chain, so the azimuth and sector of inner
    // junctions drop out.
    const SEnd e1 = EndOf(first, aIsFirstEnd);
    const SEnd e2 = EndOf(last, b == Lower(m_edges[chain.back()]));
    r.x1 = e1.x, r.y1 = e1.y, r.sector1 = e1.sector, r.azimuth1 = e1.azimuth, r.valency1 = e1.valency;
    r.x2 = e2.x, r.y2 = e2.y, r.sector2 = e2.sector, r.azimuth2 = e2.azimuth, r.valency2 = e2.valency;

    // The members' stretches of the handle.
    const double length = r.length;
    double cum = 0;
    std::uint32_t cur = a;
    for (std::size_t i = 0; i < chain.size(); ++i) {
        const std::uint32_t m = chain[i];
        const STopologyEdge& me = m_edges[m];
        double from = 0, to = 100;
        // Positions are percentages of the handle's length: members of 30, 50 and 20 cover 0 to
        // 30, 30 to 80 and 80 to 100. With a total of zero each member gets the full 0 to 100,
        // which avoids a division by zero.
        if (length != 0) {
            from = 100 * cum / length;
            cum += m_records[m].length;
            to = 100 * cum / length;
        }
        std::uint8_t flag;
        // Follows the junctions along the handle. The flag is 1 when the member is passed from its
        // lower junction to its higher one, whichever way the edge is stored.
        if (cur == me.from) {
            flag = me.from < me.to;
            cur = me.to;
        } else {
            flag = me.to < me.from;
            cur = me.from;
        }
        m_map[m] = {m, h, static_cast<float>(from), static_cast<float>(to), flag};
        if (i == 0) {
            r.objectId = m_records[m].objectId;
            r.flagByte = m_records[m].flagByte;
            // The handle refers to the street of its front member. Since its own direction bit is
            // fixed at 1, a mismatch between that member's bit and the way it is passed has to be
            // recorded by turning bit 8.
            if (DirectionBit(m_records[m]) != flag) r.flagByte ^= 8;
        }
    }
    m_handles.push_back({a, b});
    m_handleRecords.push_back(r);
}

// Starts a chain at each edge that is not yet part of one, so every edge ends up in exactly one
// handle and handles are numbered by their lowest member edge.
bool TopoGen::Generalize() {
    std::uint32_t s = 0;
    try {
        m_visited.assign(m_edges.size(), false);
        m_map.assign(m_edges.size(), {});
        m_handles.clear();
        m_handleRecords.clear();
        for (s = 0; s < m_edges.size(); ++s)
            if (!m_visited[s]) BuildChain(static_cast<std::uint32_t>(m_handles.size()), s);
        // Past the last edge, so that a failure while writing is reported with the edge count and
        // not with an edge number.
        s = static_cast<std::uint32_t>(m_edges.size());
        WriteLevel();
        return true;
    } catch (CException* e) {
        e->Delete();
    }
    ReportCode(177, static_cast<int>(s));
    return false;
}

// Junctions that a handle touches, renumbered in their order; the files
// of level n+1 and the inter-level map.
void TopoGen::WriteLevel() {
    std::vector<std::uint32_t> touched;
    for (const STopologyEdge& e : m_handles) {
        touched.push_back(e.from);
        touched.push_back(e.to);
    }
    std::sort(touched.begin(), touched.end());
    touched.erase(std::unique(touched.begin(), touched.end()), touched.end());

    CJunctionListFile candidates;
    candidates.Read(m_files.candidateJunctions);
    std::vector<std::uint32_t> list;
    for (std::uint32_t j : touched) {
        // The list has to cover the junction numbers in use, as the position in it is the
        // candidate number.
        if (j >= candidates.List().size()) ThrowIMException(-16, m_files.candidateJunctions.c_str());
        // Stores level n junction numbers, the values in the candidate list, and not the candidate
        // numbers themselves.
        list.push_back(candidates.List()[j]);
    }
    candidates.Close();
    if (!CJunctionListFile::Write(m_files.junctions, list)) ThrowIMException(-16, m_files.junctions.c_str());

    // With touched junctions {0, 3, 8}, junction 3 becomes 1. The order is preserved, so a
    // handle's first junction stays the lower one.
    auto number = [&](std::uint32_t j) {
        return static_cast<std::uint32_t>(std::lower_bound(touched.begin(), touched.end(), j) - touched.begin());
    };
    CTopologyFile topology;
    if (!topology.Create(m_files.topology, static_cast<std::uint32_t>(m_handles.size())))
        ThrowIMException(-16, m_files.topology.c_str());
    std::vector<STopologyEdge> edges(m_handles.size());
    for (std::uint32_t h = 0; h < m_handles.size(); ++h) edges[h] = {number(m_handles[h].from), number(m_handles[h].to)};
    if (!topology.WriteEdges(0, static_cast<std::uint32_t>(edges.size()), edges.data()))
        ThrowIMException(-16, m_files.topology.c_str());
    topology.SetJunctionCount(static_cast<std::uint32_t>(touched.size()));
    topology.Close();
    CWeightsFile weights;
    if (!weights.Create(m_files.weights, 0, m_header[0], m_header[1], m_header[2]))
        ThrowIMException(-16, m_files.weights.c_str());
    std::vector<BYTE> bytes(std::size_t{kWeightRecordBytes} * m_handleRecords.size());
    // Record k describes handle k, the same order in which the edges were written above.
    for (std::size_t k = 0; k < m_handleRecords.size(); ++k)
        EncodeWeightRecord(m_handleRecords[k], &bytes[k * kWeightRecordBytes]);
    if (!weights.AppendRecords(bytes.data(), static_cast<std::uint32_t>(m_handleRecords.size())))
        ThrowIMException(-16, m_files.weights.c_str());
    weights.Close();
    // At this point entry m describes candidate edge m; RemapTurnPairs indexes the map by that
    // position.
    WriteInterLevelMap(m_files.interLevelMap, m_map);
}

// Replaces the candidate edges of the pairs by their handles. A pair file without entries is
// passed on without reading the map.
bool TopoGen::RemapTurnPairs() {
    if (m_progress) m_progress->SetText(BuildCodeText(1055));
    try {
        BYTE header[12];
        std::vector<std::uint32_t> pairs;
        if (!ReadTurnPairFile(m_files.candidateTurnPairs, false, header, pairs)) return false;
        if (!pairs.empty()) {
            std::vector<SInterLevelMapEntry> map;
            try {
                map = ReadInterLevelMap(m_files.interLevelMap);
            } catch (CException* e) {
                e->Delete();
                ReportCode(179);
                return false;
            }
            for (std::uint32_t& edge : pairs) {
                // A number beyond the map shows that the pair file does not belong to this
                // candidate level.
                if (edge >= map.size()) {
                    ReportCode(57, m_files.candidateTurnPairs.c_str());
                    return false;
                }
                edge = map[edge].handle;
            }
            // Handle numbers do not follow edge order, so the pairs are sorted again by first and
            // then second edge. Pairs that have become equal are all kept.
            std::vector<std::pair<std::uint32_t, std::uint32_t>> sorted;
            for (std::size_t k = 0; k + 1 < pairs.size(); k += 2) sorted.emplace_back(pairs[k], pairs[k + 1]);
            std::sort(sorted.begin(), sorted.end());
            for (std::size_t k = 0; k < sorted.size(); ++k) {
                pairs[2 * k] = sorted[k].first;
                pairs[2 * k + 1] = sorted[k].second;
            }
        }
        WriteTurnPairFile(m_files.turnPairs, header, true, pairs);
        return true;
    } catch (CException* e) {
        e->Delete();
    }
    return false;
}

// Rewrites the inter-level map from candidate to level n edge numbers and derives the segment map
// from it. Works from the paths passed in and uses none of the data loaded by Begin, so it can
// follow a finished run.
bool TopoGen::BuildLevelMap(const std::u16string& interLevelMap, const std::u16string& levelMap,
                            const std::u16string& segmentMap, const std::u16string& weightsPath,
                            CBuildProgress* progress) {
    try {
        if (progress) progress->SetText(BuildCodeText(1098));
        std::vector<SInterLevelMapEntry> map;
        try {
            map = ReadInterLevelMap(interLevelMap);
        } catch (CException* e) {
            e->Delete();
            ReportCode(51, interLevelMap.c_str());
            return false;
        }
        CFile file;
        CFileException error;
        if (!file.Open(levelMap.c_str(), CFile::modeRead | CFile::shareDenyWrite | CFile::typeBinary, &error)) {
            ReportCode(51, levelMap.c_str());
            return false;
        }
        CLevelMapReader reader;
        // The level map names the level n edge of each candidate edge, so both files need the same
        // number of entries.
        if (!reader.Load(&file) || reader.GetCount() != map.size()) {
            ReportCode(58, levelMap.c_str());
            return false;
        }
        CWeightsFile weights;
        if (!weights.OpenRead(weightsPath)) {
            ReportCode(51, weightsPath.c_str());
            return false;
        }
        std::vector<std::uint32_t> edges(map.size());
        {
            std::vector<BYTE> bytes(4 * map.size());
            // The edge numbers are read directly as 32-bit values from byte 8 onward.
            file.Seek(8, CFile::begin);
            if (!bytes.empty() && file.Read(bytes.data(), static_cast<UINT>(bytes.size())) != bytes.size())
                ThrowIMException(-16, levelMap.c_str());
            for (std::size_t k = 0; k < edges.size(); ++k) edges[k] = LoadUInt32(bytes.data() + 4 * k);
        }
        file.Close();
        std::vector<SSegmentMapEntry> segments(map.size());
        for (std::size_t k = 0; k < map.size(); ++k) {
            SWeightRecord r;
            // The weights are those of level n, so they are read by the translated number and not
            // by k.
            if (!weights.ReadRecord(edges[k], r)) ThrowIMException(-16, weightsPath.c_str());
            // Entry k described candidate edge k until here. The level map is ascending, so the
            // entries stay sorted by edge, as the search in RemapTurnFeatures requires.
            map[k].edge = edges[k];
            // The last value is 1 when the edge's own direction bit agrees with the way the handle
            // passes it, so the street and the handle run alike.
            segments[k] = {edges[k], map[k].handle, map[k].from, map[k].to,
                           static_cast<std::uint8_t>(DirectionBit(r) == map[k].direction)};
            if (progress && k % 1024 == 0) progress->SetPosition(50.0 * static_cast<double>(k) / map.size());
        }
        weights.Close();
        if (progress) progress->SetText(BuildCodeText(1044));
        // Overwrites the file read at the start; from here on its entries are keyed by level n
        // edges.
        WriteInterLevelMap(interLevelMap, map);
        if (progress) progress->SetText(BuildCodeText(1046));
        WriteSegmentMap(segmentMap, std::move(segments));
        if (progress) {
            progress->SetText(BuildCodeText(1019));
            progress->SetPosition(100);
        }
        return true;
    } catch (CException* e) {
        e->Delete();
    }
    return false;
}

}  // namespace netbuild
