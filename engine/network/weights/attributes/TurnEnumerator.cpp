/*
 * Prepares the walk over a junction's edges and prices the turn onto the current one. Setup must
 * come first, then Begin or BeginFrom for a junction, then Start and Next; the bits in m_entry
 * decide which getters answer. Directed edge numbers carry the direction in their lowest bit, so
 * accessors are asked for the number halved. Turn cost joins the block's turn pair with a weight
 * picked by clock sectors or, without angles, by whether the edge is the arriving one.
 */
#include "engine/network/weights/attributes/TurnEnumerator.h"

#include <cmath>

namespace {

// Rows 1-12 of the turn kinds by sector: 0 straight on, 1 left, 2 right,
// 3 U-turn; sector 0 (unknown) gives 4.
constexpr char kTurnKinds[12][13] = {
    "322220001111", "132222000111", "113222200011", "111322220001", "111132222000", "011113222200",
    "001111322220", "000111132222", "200011113222", "220001111322", "222000111132", "222200011113",
};

}  // namespace

int TurnKindOf(std::uint32_t from, std::uint32_t to) {
    if (from == 0 || to == 0 || from > 12 || to > 12) return 4;
    // From sector 12, sector 3 reads '2' (right), 6 reads '0' (straight on), 9 reads '1' (left)
    // and 12 reads '3' (U-turn).
    return kTurnKinds[from - 1][to - 1] - '0';
}

bool CTurnEnumerator::Setup(CAttributeProviderI* edges, bool noAngles, const CMyUnkPtr<CCountedFlags>& options,
                            const CMyUnkPtr<CTurnWeights>& weights, const CMyUnkPtr<CValueAccessorI>& direction,
                            const CMyUnkPtr<CValueAccessorI>& firstAzimuth,
                            const CMyUnkPtr<CValueAccessorI>& secondAzimuth) {
    Clear();
    m_edges = CVirtualRef<CAttributeProviderI>(edges);
    // A borrowed pointer into the object m_edges holds, so the two must change together.
    m_edgeSet = dynamic_cast<CAttributeSet*>(edges);
    m_options = options;
    m_direction = direction;
    m_angleCapable = options && options->TurnAngleTimeEnabled() && !noAngles && firstAzimuth && secondAzimuth;
    // Without angle use the azimuths stay empty from Clear, and GetSector then fails.
    if (m_angleCapable) {
        m_firstAzimuth = firstAzimuth;
        m_secondAzimuth = secondAzimuth;
    }
    m_weights = weights;
    m_ready = true;
    return true;
}

bool CTurnEnumerator::Begin(const STurnJunction& at, CTopologyBlock* block) {
    if (!m_ready) return false;
    Restart(at, block);
    m_arriving = false;
    m_angleUse = false;
    m_cost = {};
    m_weightCost = nullptr;
    // With no arriving edge there is no turn and no cost accessor, so GetCost and GetEdgeValue
    // answer false throughout this walk.
    m_entryState = kEntry;
    return true;
}

void CTurnEnumerator::TakeCost(const CMyUnkPtr<CValueAccessorI>& cost) {
    m_cost = cost;
    m_weightCost = dynamic_cast<CWeightAccessor*>(m_cost.Object());
}

// Worked out once per Start and reused for each leaving edge. Sector 0, a null azimuth, is
// accepted and later leads to turn kind 4.
bool CTurnEnumerator::StartAngles() {
    return GetSector(m_arrivingEdge, m_at.forward == 1, true, &m_arrivingSector) && m_arrivingSector <= 12;
}

bool CTurnEnumerator::GetPairCost(float* cost) {
    double w = 0;
    if (!m_block->GetTurnCost(m_current / 2, m_turns, &w)) return false;
    // -1.0 marks a forbidden turn. When all turns are enabled it becomes 0 before the weights are
    // added, so such a turn still pays its turn weight.
    if (w == -1.0 && m_options && m_options->AllTurnsEnabled()) w = 0;
    if (w != -1.0) {
        if (m_angleUse) {
            std::uint16_t g = 0;
            if (!GetSector(m_current, m_at.forward == 1, false, &g) || g >= 13) return false;
            // A backward search meets the later edge of the route first, so the sectors swap
            // places.
            const int kind = m_at.forward == 1 ? TurnKindOf(m_arrivingSector, g) : TurnKindOf(g, m_arrivingSector);
            w += GetTurnWeight(kind);
        } else if (!m_plainTurns && m_current / 2 == m_arrivingEdge / 2) {
            // Without angles a U-turn is known by its edge alone: directed 14 and 15 are both edge
            // 7.
            w += GetTurnWeight(3);
        }
    }
    *cost = static_cast<float>(w);
    return true;
}

bool CTurnEnumerator::GetZero(std::uint32_t* out) {
    *out = 0;
    return true;
}

bool CTurnEnumerator::GetTravelDirection(std::uint32_t* out) {
    if (!m_direction || !(m_entry & kEntry)) return false;
    float d = 0;
    int isNull = 0;
    if (!m_direction->GetValueEx(m_current / 2, &d, &isNull) || isNull || !std::isfinite(d)) return false;
    // With d = 4 the bit is 1, so directed edge 10 gives 1 and 11 gives 0; with d = 0 it is the
    // other way round.
    const std::uint32_t bit2 = (static_cast<std::int64_t>(d) >> 2) & 1;
    // Along the digitised direction when the direction bit differs from bit 2.
    *out = (m_current & 1) ^ bit2;
    return true;
}

bool CTurnEnumerator::IsSameEdge(std::uint32_t* out) {
    if (!(m_entry & kEntry)) return false;
    *out = m_arriving && m_current / 2 == m_arrivingEdge / 2 ? 1 : 0;
    return true;
}

void CTurnEnumerator::ReleaseBlock() {
    m_block = {};
    m_openWalk = false;
    // Cleared in the current entry as well as the walk's state, so GetCost fails at once, while
    // GetEdge still answers for the current edge.
    m_entry &= ~(kTurn | kFreeTurn);
    m_entryState &= ~(kTurn | kFreeTurn);
}

void CTurnEnumerator::Clear() {
    ReleaseBlock();
    m_edges = {};
    m_edgeSet = nullptr;
    m_options = {};
    m_cost = {};
    m_weightCost = nullptr;
    m_direction = {};
    m_firstAzimuth = {};
    m_secondAzimuth = {};
    m_entry = 0;
    // GetEdgeValue uses m_cost without testing it, so this bit must go when m_cost is emptied.
    m_entryState &= ~kValue;
}

bool CTurnEnumerator::GetSector(std::uint32_t directed, bool forward, bool flag, std::uint16_t* sector) {
    if (!m_direction) return false;
    float d = 0;
    int isNull = 0;
    // The size limit keeps the conversion to an integer in range.
    if (!m_direction->GetValueEx(directed / 2, &d, &isNull) || isNull || !std::isfinite(d) || std::abs(d) > 2e9f)
        return false;
    // Each condition flips which end's azimuth is read. Directed edge 10 with d = 0, forward and
    // flag set gives s = 1, the first azimuth; with flag clear it gives the second.
    std::uint32_t s = directed & 1;
    if (((static_cast<std::int64_t>(d) >> 2) & 1) == 0) s ^= 1;
    if (!forward) s ^= 1;
    if (!flag) s ^= 1;
    CValueAccessorI* azimuth = s ? m_firstAzimuth.Object() : m_secondAzimuth.Object();
    if (!azimuth) return false;
    float a = 0;
    isNull = 0;
    if (!azimuth->GetValueEx(directed / 2, &a, &isNull)) return false;
    // A null azimuth is a valid answer, sector 0, unlike a failed read.
    if (isNull) {
        *sector = 0;
        return true;
    }
    if (!std::isfinite(a) || std::abs(a) > 2e9f) return false;
    std::int64_t angle = static_cast<std::int64_t>(a);
    if (angle < 0) angle += 360;
    // Sectors run clockwise while the angle grows the other way: 0 gives 3, 90 gives 12, 180 gives
    // 9, and -90, made 270, gives 6.
    const std::int64_t h = angle / 30;
    *sector = static_cast<std::uint16_t>(h < 3 ? 3 - h : 15 - h);
    return true;
}

// Without a weights object every turn kind weighs 0.
float CTurnEnumerator::GetTurnWeight(int kind) { return m_weights ? m_weights->GetWeight(kind) : 0.0f; }
