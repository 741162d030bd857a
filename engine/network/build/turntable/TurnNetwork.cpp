/*
 * Opens a routing network and presents it to the turn placement through small interfaces. Each
 * level is wrapped in an adapter that maps street records to directed edges, edges to their
 * junctions, and edges to the level above. Street time zones are read through the adapter of level
 * 0. Opening fails with the engine error -16, naming the descriptor and the cause, while later
 * queries answer false when they find nothing.
 */
#include "engine/network/build/turntable/TurnNetwork.h"

#include <vector>

#include "engine/core/runtime/CIMError.h"
#include "engine/core/runtime/Exceptions.h"
#include "engine/network/model/SourceTables.h"
#include "engine/network/model/tables/NetworkCache.h"
#include "engine/network/weights/ValueSources.h"
#include "engine/network/weights/attributes/TurnEnumerator.h"
#include "engine/network/weights/reader/LevelReader.h"
#include "engine/network/weights/reader/NetworkReader.h"

namespace netbuild {

namespace {

// Directed edges numbered one after another share a block of this many.
constexpr std::uint32_t kEdgesPerBlock = 1024;

// Adapts one level of the network. The edge ends are gathered once at construction, so junction
// queries need no further access to the reader.
class CReaderLevel final : public CTurnPlacementLevelI {
public:
    // The parameter has been moved from when the body runs, so the body works on the member.
    CReaderLevel(CMyUnkPtr<CRoutingLevelReader> level, const std::u16string& path)
        : m_level(std::move(level)), m_path(path) {
        // The ends of every directed edge, from a walk of every junction.
        const std::uint32_t edges = m_level->GetCount(1), junctions = m_level->GetCount(0);
        // Edges that no junction walk reaches keep these markers, and GetJunctions refuses them.
        m_ends.assign(edges, {kNone, kNone});
        for (std::uint32_t j = 0; j < junctions; ++j) {
            CMyUnkPtr<CTurnEnumerator> t;
            bool end = false;
            if (!m_level->EnumerateTurns({j, 1, 0}, t) || !t->Start(&end)) Fail(u"a junction cannot be walked");
            while (t->Next(&end)) {
                std::uint32_t d = 0, other = 0;
                if (!t->GetEdge(&d) || !t->GetOtherJunction(&other)) Fail(u"a junction cannot be walked");
                // The junction being walked is the start of the edge, the opposite one its end.
                // Edge numbers beyond the level's count are ignored so that they cannot write
                // outside the table.
                if (d < edges) m_ends[d] = {j, other};
            }
        }
    }

    // Finds the directed edge for a record and a travel direction, 1 meaning along the digitising.
    // The reader's own mapping is tried first, then the numbering rule. A closed edge is still a
    // success, with passable set to false; the outputs are written only on success.
    bool MapRecord(std::int32_t record, int direction, std::int32_t* edge, bool* passable) override {
        std::uint32_t directed = 0, open = 0;
        if (!m_level->GetDirectedEdge(record, direction == 1 ? 0 : 1, &directed, &open)) {
            // A level without an id map keeps the streets' record order: the
            // record's two directed edges are 2r and 2r + 1.
            if (record < 0 || 2 * static_cast<std::uint64_t>(record) + 1 >= m_ends.size()) return false;
            // Which of the two edges runs along the digitising is asked of the level, not assumed.
            // Record 5 has edges 10 and 11, and the one whose flag agrees with the direction is
            // taken.
            bool matched = false;
            for (std::uint32_t d = 2 * static_cast<std::uint32_t>(record); d <= 2 * static_cast<std::uint32_t>(record) + 1;
                 ++d) {
                std::uint32_t along = 0;
                if (!m_level->IsAlongDigitising(d, &along)) return false;
                if ((along != 0) != (direction == 1)) continue;
                directed = d;
                matched = true;
            }
            // The reader's mapping also delivers the open flag; on this path it has to be fetched
            // separately.
            if (!matched || !m_level->IsEdgePassable(directed, &open)) return false;
        }
        *edge = static_cast<std::int32_t>(directed);
        *passable = open != 0;
        return true;
    }
    // Answers from the table built at construction. Numbers outside it and edges without known
    // ends give false and leave the outputs alone.
    bool GetJunctions(std::int32_t edge, std::uint32_t* start, std::uint32_t* end) override {
        if (edge < 0 || static_cast<std::size_t>(edge) >= m_ends.size()) return false;
        const auto& [a, b] = m_ends[static_cast<std::size_t>(edge)];
        if (a == kNone || b == kNone) return false;
        *start = a;
        *end = b;
        return true;
    }
    // Gives the edge of the next level that covers this one. The two positions go straight to the
    // reader, so they mean something only when the result is true.
    bool MapToNextLevel(std::int32_t edge, std::int32_t* upper, double* start, double* end) override {
        std::uint32_t mapped = 0;
        if (edge < 0 || !m_level->ReadExitMapValue(static_cast<std::uint32_t>(edge), &mapped, start, end)) return false;
        // The marker value says that the edge has no counterpart above.
        if (mapped == kNone) return false;
        *upper = static_cast<std::int32_t>(mapped);
        return true;
    }
    CRoutingLevelReader& Reader() { return *m_level.Object(); }

private:
    static constexpr std::uint32_t kNone = 0xFFFFFFFFu;
    [[noreturn]] void Fail(const char16_t* cause) const { ThrowIMException(-16, m_path.c_str(), cause); }

    CMyUnkPtr<CRoutingLevelReader> m_level;
    std::u16string m_path;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> m_ends;
};

// The zone of a street record: "TimeZoneID" on its forward edge.
class CReaderZones final : public CTurnZoneSourceI {
public:
    // The attribute is looked up once. Without it the source stays unusable, and each zone query
    // answers false.
    explicit CReaderZones(CReaderLevel& level) : m_level(level) {
        m_has = m_level.Reader().FindAttribute(u"TimeZoneID", &m_attribute);
    }
    bool HasZoneField() override { return m_has; }
    // A street has one zone whatever the travel direction, so the forward edge stands for the
    // record. Whether that edge is passable plays no part: a closed street still has a zone.
    bool GetZone(std::int32_t record, double* value, bool* null) override {
        std::int32_t edge = -1;
        bool passable = false;
        if (!m_has || !m_level.MapRecord(record, 1, &edge, &passable)) return false;
        float v = 0;
        int open = 0;
        if (!m_level.Reader().ReadAttributeValue(static_cast<std::uint32_t>(edge), 1, m_attribute, &v, &open))
            return false;
        *null = open != 0;
        *value = v;
        return true;
    }

private:
    CReaderLevel& m_level;
    bool m_has = false;
    std::uint32_t m_attribute = 0;
};

// Owns the opened network and the adapters. The pointers it hands out are borrowed and end with
// this object.
class CReaderNetwork final : public CTurnNetworkI {
public:
    // The source is opened first because the network is built on it. Any failure throws, so a
    // constructed object has at least one level and a zone reader.
    explicit CReaderNetwork(const std::u16string& descriptor) {
        auto fail = [&](const char16_t* cause) { ThrowIMException(-16, descriptor.c_str(), cause); };
        CSourceTableFactory factory(ValueSourceMaker());
        CMyUnkPtr<ISourceTable> first;
        CIMErrorInfo error;
        if (!OpenNetworkSource(descriptor, factory, first, &error)) fail(u"the network's source cannot be opened");
        CStringMap params;
        params.SetAt(kNetworkPathKey, descriptor);
        params.SetAt(kTurnSettingsKey, u"");
        if (!OpenRoutingNetwork(params, first, m_network, &error)) fail(u"the network cannot be opened");
        for (std::uint32_t l = 0; l < m_network->GetLevelCount(); ++l) {
            CMyUnkPtr<CRoutingLevelReader> level;
            if (!m_network->GetLevel(l, level)) fail(u"a level cannot be opened");
            m_levels.push_back(std::make_unique<CReaderLevel>(level, descriptor));
        }
        // Must precede the zone reader, which takes a reference to level 0.
        if (m_levels.empty()) fail(u"the network has no level");
        m_zones = std::make_unique<CReaderZones>(*m_levels[0]);
    }
    std::uint32_t GetLevelCount() override { return static_cast<std::uint32_t>(m_levels.size()); }
    // Null for a level number not below the count.
    CTurnPlacementLevelI* GetLevel(std::uint32_t level) override {
        return level < m_levels.size() ? m_levels[level].get() : nullptr;
    }
    // Edges 0 to 1023 give key 0, edge 2500 gives key 2. The edge number must not be negative.
    std::uint32_t GetEdgeBlockKey(std::int32_t edge) override {
        return static_cast<std::uint32_t>(edge) / kEdgesPerBlock;
    }
    // Null tells the caller that the network has no zone attribute, so it needs no second test.
    CTurnZoneSourceI* GetZoneSource() override { return m_zones->HasZoneField() ? m_zones.get() : nullptr; }

private:
    // Members are destroyed in reverse order: the zone reader goes before the level it refers to,
    // and the levels go before the network.
    CMyUnkPtr<CRoutingNetworkReader> m_network;
    std::vector<std::unique_ptr<CReaderLevel>> m_levels;
    std::unique_ptr<CReaderZones> m_zones;
};

}  // namespace

// The caller owns the result. Failures arrive as the engine error, not as a null pointer.
std::unique_ptr<CTurnNetworkI> OpenTurnNetwork(const std::u16string& descriptorPath) {
    return std::make_unique<CReaderNetwork>(descriptorPath);
}

}  // namespace netbuild
