/*
 * Turns lists of street records into level turns, one turn at a time. PlaceTurns has a helper
 * object load the records last first, orient them so that neighbours meet at a junction, and carry
 * the edges up the levels until none maps any further. A placed turn is stored twice on each level
 * it reaches, and each entry points by index at its counterpart one level down, so lower levels
 * are filled first. BuildTurnIndex finds turn IDs by position in the turn list, so it needs the
 * list in the order that produced the index.
 */
#include "engine/network/build/turntable/TurnPlacement.h"

#include "engine/core/runtime/Exceptions.h"
#include "engine/network/build/messages/BuildMessages.h"
#include "platform/mfc/exceptions.h"

namespace netbuild {

namespace {

// A turn's segments, the last first, with a slot per network level.
struct SSegment {
    std::vector<SLevelSlot> slots;
    std::int32_t record = -1;
    int direction = 1;
};

// One turn while it is being placed. Orient comes first, and MapToUpperLevels makes sense only if
// Valid still holds after it, because it climbs from the base edges that Orient chose. The network
// is held by reference and must outlive the object.
class CComplexTurn {
public:
    CComplexTurn(CTurnPlacementNetworkI& network, const CTurnRecordList& turn) : m_network(network) {
        const std::uint32_t n = turn.GetCount();
        const std::uint32_t levels = network.GetLevelCount();
        m_segments.resize(n);
        for (std::uint32_t i = 0; i < n; ++i) {
            // Record i goes to entry n-1-i: of three records, record 0 lands in entry 2 and record
            // 2 in entry 0. ConnectSegments and the reversed level turns rely on this order.
            SSegment& s = m_segments[n - 1 - i];
            s.slots.resize(levels);
            if (!turn.GetRecord(i, &s.record)) ThrowIMException(-16);
        }
    }

    bool Valid() const noexcept { return m_valid; }
    std::uint32_t Upper() const noexcept { return m_upper; }
    const std::vector<SSegment>& Segments() const noexcept { return m_segments; }

    void Orient(int d) {
        CTurnPlacementLevelI& base = Level(0);
        // With the direction unknown, forward is tried first and backward only when that chain
        // breaks, so a turn that joins both ways is placed with its first segment forward. A known
        // direction gets a single try.
        if (d == -1) {
            MapBaseSegments(base, 1);
            ConnectSegments(base, 1);
            if (!m_valid) {
                // The flag is the only thing to reset by hand: MapBaseSegments overwrites the edge
                // and direction of each segment, including those the first try turned round.
                m_valid = true;
                MapBaseSegments(base, 0);
                ConnectSegments(base, 0);
            }
        } else {
            MapBaseSegments(base, d);
            ConnectSegments(base, d);
        }
    }

    void MapToUpperLevels() {
        const std::uint32_t levels = m_network.GetLevelCount();
        for (std::uint32_t l = 0; l + 1 < levels; ++l) {
            CTurnPlacementLevelI& level = Level(l);
            bool mapped = false;
            for (SSegment& s : m_segments) {
                const SLevelSlot& here = s.slots[l];
                // A segment without an edge here has nothing to carry further, so its slots above
                // stay unset while the other segments may still climb.
                if (here.edge == -1) continue;
                std::int32_t upper = -1;
                double a = 0, b = 0;
                if (!level.MapToNextLevel(here.edge, &upper, &a, &b)) continue;
                SLevelSlot& up = s.slots[l + 1];
                up.edge = upper;
                // A base edge counts as a whole, so its stretch is taken as it comes. Higher up,
                // the stretch is scaled into the next edge: 20 to 60 percent of an edge that
                // itself covers 50 to 100 percent becomes 60 to 80.
                if (l == 0) {
                    up.position1 = static_cast<float>(a);
                    up.position2 = static_cast<float>(b);
                } else {
                    up.position1 = static_cast<float>(a + (b - a) * here.position1 * 0.01);
                    up.position2 = static_cast<float>(a + (b - a) * here.position2 * 0.01);
                }
                mapped = true;
            }
            // One mapped segment is enough for the next level to count as reached; with none, the
            // climb ends and m_upper stays at this level.
            if (!mapped) break;
            m_upper = l + 1;
        }
    }

private:
    CTurnPlacementLevelI& Level(std::uint32_t l) {
        CTurnPlacementLevelI* level = m_network.GetLevel(l);
        if (!level) ThrowIMException(-16);
        return *level;
    }

    void MapBaseSegments(CTurnPlacementLevelI& base, int d) {
        for (SSegment& s : m_segments) {
            s.direction = d;
            bool passable = false;
            if (!base.MapRecord(s.record, d, &s.slots[0].edge, &passable)) ThrowIMException(-16);
        }
    }

    // From the turn's first segment (the last entry) to its last.
    void ConnectSegments(CTurnPlacementLevelI& base, int d) {
        const std::size_t n = m_segments.size();
        // An empty turn has no first segment to start the chain from; marked invalid, it is
        // dropped by PlaceTurns.
        if (n == 0) {
            m_valid = false;
            return;
        }
        // The first segment keeps the direction it was mapped with; only later ones may be turned
        // round. From here on, end is the junction where the next segment has to start.
        std::uint32_t start = 0, end = 0;
        if (!base.GetJunctions(m_segments[n - 1].slots[0].edge, &start, &end)) {
            m_valid = false;
            return;
        }
        for (std::size_t j = n - 1; j-- > 0;) {
            SSegment& s = m_segments[j];
            std::uint32_t a = 0, b = 0;
            const bool found = base.GetJunctions(s.slots[0].edge, &a, &b);
            // With end at 7, a segment running from 9 to 7 fails a != end, is mapped the other way
            // as 7 to 9, and end moves on to 9. An edge with the same junction at both ends is
            // turned too, even if that junction is the right one. A turned segment is kept only if
            // it is passable and starts at end.
            if (!found || a == b || a != end) {
                // 1 - d swaps 1 and 0, which is why Orient replaces -1 before it calls this.
                s.direction = 1 - d;
                bool passable = false;
                if (!base.MapRecord(s.record, s.direction, &s.slots[0].edge, &passable)) ThrowIMException(-16);
                if (!passable) {
                    m_valid = false;
                    return;
                }
                if (!base.GetJunctions(s.slots[0].edge, &a, &b)) ThrowIMException(-16);
                if (a != end) {
                    m_valid = false;
                    return;
                }
            }
            end = b;
        }
    }

    CTurnPlacementNetworkI& m_network;
    std::vector<SSegment> m_segments;
    bool m_valid = true;
    std::uint32_t m_upper = 0;
};

}  // namespace

std::vector<std::vector<SLevelTurn>> PlaceTurns(const CTurnList& turns, CTurnPlacementNetworkI& network,
                                                CLogFileI* sink, const StopSignal& stop) {
    const std::uint32_t levels = network.GetLevelCount();
    if (levels == 0) ThrowIMException(-16);
    std::vector<std::vector<SLevelTurn>> sets(levels);
    // Each turn gives at most two base entries, one per order.
    sets[0].reserve(2 * static_cast<std::size_t>(turns.GetCount()));
    CTurnMessages messages(sink);
    std::uint32_t dropped = 0;
    for (std::uint32_t k = 0; k < turns.GetCount(); ++k) {
        if (stop && stop()) AfxThrowPlainException();
        CMyUnkPtr<CTurnRecordList> turn;
        if (!turns.GetAt(k, turn)) ThrowIMException(-16);
        CComplexTurn placed(network, *turn);
        std::int32_t d = -1;
        if (!turn->GetDirection(&d)) d = -1;
        placed.Orient(d);
        if (placed.Valid()) placed.MapToUpperLevels();
        if (!placed.Valid()) {
            if (messages.Detail(++dropped)) {
                const auto& segments = placed.Segments();
                const auto n = static_cast<int>(segments.size());
                messages.Post(2018, BuildCodeText(2018));
                messages.Warn(2019, n);
                for (int i = 0; i < n; ++i) {
                    // Counting back from the end lists the segments in travel order, with the
                    // directions they had when the chain broke.
                    const SSegment& s = segments[static_cast<std::size_t>(n - 1 - i)];
                    messages.Warn(2020, i, s.record, s.direction);
                }
            }
            continue;
        }
        // Level turns: the segments last first (reversed), then in travel
        // order; each links to its own representation one level down.
        const auto& segments = placed.Segments();
        const std::size_t n = segments.size();
        for (const bool reversed : {true, false}) {
            // Starting again at -1 keeps the two orders apart. If the sets are empty and a turn
            // reaches level 1, its reversed entries are number 0 on both levels and its
            // travel-order entries number 1, so the level 1 entries carry below 0 and 1.
            std::int32_t below = -1;
            for (std::uint32_t l = 0; l <= placed.Upper(); ++l) {
                SLevelTurn t;
                t.reversed = reversed;
                t.turnIndex = k;
                t.below = below;
                t.slots.resize(n);
                for (std::size_t j = 0; j < n; ++j) {
                    const SLevelSlot& slot = segments[j].slots[l];
                    // A segment missing on this level leaves its slot unset instead of closing the
                    // gap, so a slot position means the same segment on every level.
                    if (slot.edge != -1) t.slots[reversed ? j : n - 1 - j] = slot;
                }
                below = static_cast<std::int32_t>(sets[l].size());
                sets[l].push_back(std::move(t));
            }
        }
    }
    if (dropped > 0) messages.Warn(2017, static_cast<int>(dropped), static_cast<int>(turns.GetCount()));
    return sets;
}

void BuildTurnIndex(const std::vector<STurnIndexEntry>& index, const CTurnList& turns, CIdRecordTable& out) {
    for (const STurnIndexEntry& e : index) {
        CMyUnkPtr<CTurnRecordList> turn;
        if (!turns.GetAt(e.turnIndex, turn)) ThrowIMException(-16);
        const std::uint64_t id = turn->GetTurnId();
        // The 64-bit ID is passed as its low and then its high half: 0x100000002 becomes 2 and 1.
        out.Add(static_cast<std::uint32_t>(id), static_cast<std::uint32_t>(id >> 32), static_cast<std::int32_t>(e.level),
                static_cast<std::int32_t>(e.number));
    }
}

}  // namespace netbuild
