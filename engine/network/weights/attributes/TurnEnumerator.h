// The edges on which a route search can leave a junction of a level, each
// with its value of the searched attribute and the cost of the turn onto it.
#pragma once

#include <cstdint>

#include "engine/network/weights/attributes/AttributeSet.h"
#include "engine/network/weights/attributes/WeightAttributes.h"
#include "engine/network/weights/levels/LevelBlocks.h"
#include "engine/network/weights/levels/TurnWeights.h"

// Turn kind from the clock sectors (0 unknown, 1-12) of the arriving and
// the leaving edge.
int TurnKindOf(std::uint32_t from, std::uint32_t to);

// A junction and how to walk it.
struct STurnJunction {
    std::uint32_t junction = 0;
    std::uint32_t forward = 1;       // 1: the search leaves the junction; 0: backward
    std::uint32_t passableOnly = 1;  // the adjacency walk's filter
};

class CTurnEnumerator final {
public:
    // embedded: the last release never deletes (the level reader's own).
    explicit CTurnEnumerator(bool embedded = false) : m_member(this, embedded ? TRUE : FALSE) {}
    // Embedded in an object whose counted member is outer: a handle to the
    // enumerator holds the outer object.
    explicit CTurnEnumerator(CMyUnknownI* outer) : m_member(this, outer, TRUE) {}
    virtual ~CTurnEnumerator() { Clear(); }
    CTurnEnumerator(const CTurnEnumerator&) = delete;
    CTurnEnumerator& operator=(const CTurnEnumerator&) = delete;

    // Turn angles are used when the options allow turn-angle times, noAngles
    // is false and both azimuth accessors are given.
    bool Setup(CAttributeProviderI* edges, bool noAngles, const CMyUnkPtr<CCountedFlags>& options,
               const CMyUnkPtr<CTurnWeights>& weights, const CMyUnkPtr<CValueAccessorI>& direction,
               const CMyUnkPtr<CValueAccessorI>& firstAzimuth, const CMyUnkPtr<CValueAccessorI>& secondAzimuth);
    // False before Setup.
    bool Begin(const STurnJunction& at, CTopologyBlock* block);
    // plainTurns: no U-turn weight for going back on the arriving edge.
    bool BeginFrom(const STurnJunction& at, std::uint32_t arriving, CTopologyBlock* block,
                   const CMyUnkPtr<CValueAccessorI>& cost, bool plainTurns) {
        if (!m_ready) return false;
        Restart(at, block);
        m_arriving = true;
        m_arrivingEdge = arriving;
        if (m_cost.Object() != cost.Object()) TakeCost(cost);
        m_plainTurns = plainTurns;
        m_angleUse = !plainTurns && m_angleCapable && cost;
        m_uTurnEdge = plainTurns ? kNoEdge : arriving / 2;
        // kOnlyUTurn waits for Start's turn cursor; until then GetCost takes
        // the pair path, which gives the same answer.
        m_entryState = kEntry | (cost ? kValue : 0) | (block ? kTurn : 0);
        return true;
    }

    virtual bool Start(bool* end) {
        *end = false;
        m_entry = 0;
        if (!m_block) return false;
        m_openWalk = m_at.passableOnly != 0;
        if (!(m_openWalk ? m_block->BeginOpenSteps(m_at.junction, m_at.forward, &m_openAt, &m_openEnd)
                         : m_block->BeginAdjacency(m_at.junction, m_at.forward, m_iterator)))
            return false;
        if (!m_arriving) return true;
        if (!m_block->BeginTurns(m_arrivingEdge / 2, m_at.forward, m_turns)) return false;
        TakeTurns();
        return !m_angleUse || StartAngles();
    }
    // The next edge the edge set can select; at the group's end *end is set
    // and the answer is false.
    virtual bool Next(bool* end);
    // The getters of a positioned walk test one bit of m_entry each.
    virtual bool GetEdge(std::uint32_t* directed) {
        if (!(m_entry & kEntry)) return false;
        *directed = m_current;
        return true;
    }
    virtual bool GetOtherJunction(std::uint32_t* junction) {
        if (!(m_entry & kEntry)) return false;
        *junction = m_other;
        return true;
    }
    virtual bool GetEdgeValue(float* value) {
        if (!(m_entry & kValue)) return false;
        if (m_weightCost) return m_weightCost->GetValue(m_current / 2, value);
        return m_cost->GetValue(m_current / 2, value);
    }
    // -1.0 for a forbidden turn, else the turn's weight.
    virtual bool GetCost(float* cost) {
        if (m_entry & kFreeTurn) {
            *cost = 0.0f;
            return true;
        }
        if (!(m_entry & kTurn)) return false;
        // No turn pair at the arriving edge and no turn angles: only a
        // U-turn weighs.
        if (m_entry & kOnlyUTurn) {
            *cost = m_current / 2 == m_uTurnEdge ? GetTurnWeight(3) : 0.0f;
            return true;
        }
        return GetPairCost(cost);
    }
    virtual bool GetZero(std::uint32_t* out);
    // 1 when the current directed edge runs along its digitised direction.
    virtual bool GetTravelDirection(std::uint32_t* out);
    virtual bool IsSameEdge(std::uint32_t* out);
    CMyUnknownI* GetCountedMember() { return &m_member; }
    virtual void ReleaseBlock();
    virtual void Clear();
    // The clock sector (0 for a null azimuth) of a directed edge's end.
    virtual bool GetSector(std::uint32_t directed, bool forward, bool flag, std::uint16_t* sector);
    virtual float GetTurnWeight(int kind);

private:
    // m_entry's bits while Next's entry holds (m_entryState: what they
    // are for the walk). kValue: the walk arrives and has a cost accessor;
    // kTurn: it arrives and holds a block; kOnlyUTurn: also no turn pair
    // at the arriving edge and no turn angles; kFreeTurn (only with
    // kOnlyUTurn): also no U-turn weight, so every turn costs 0.
    static constexpr std::uint32_t kEntry = 1, kValue = 2, kTurn = 4, kOnlyUTurn = 8, kFreeTurn = 16;
    static constexpr std::uint32_t kNoEdge = 0xFFFFFFFF;

    void Restart(const STurnJunction& at, CTopologyBlock* block) {
        if (m_block.Get() != block) m_block = CVirtualRef<CTopologyBlock>(block);
        if (!block) m_openWalk = false;
        m_at = at;
        m_entry = 0;
    }
    // kOnlyUTurn from m_turns as it stands.
    void TakeTurns() {
        const bool onlyUTurn = m_turns.kind == 1 && m_turns.first < 0 && !m_angleUse;
        const std::uint32_t bits = onlyUTurn ? (m_uTurnEdge == kNoEdge ? kOnlyUTurn | kFreeTurn : kOnlyUTurn) : 0;
        m_entryState = (m_entryState & ~(kOnlyUTurn | kFreeTurn)) | bits;
    }
    void TakeCost(const CMyUnkPtr<CValueAccessorI>& cost);
    // The arriving edge's sector; false when it has none.
    bool StartAngles();
    bool GetPairCost(float* cost);

    CMyUnkMember<CTurnEnumerator> m_member;
    STurnJunction m_at;
    bool m_arriving = false;
    std::uint32_t m_arrivingEdge = 0;
    CMyUnkPtr<CValueAccessorI> m_cost;
    CWeightAccessor* m_weightCost = nullptr;  // m_cost when it reads a weights file: its read inline
    CVirtualRef<CAttributeProviderI> m_edges;
    CAttributeSet* m_edgeSet = nullptr;  // m_edges when it is a set: its selection inline
    CVirtualRef<CTopologyBlock> m_block;
    SAdjacencyIterator m_iterator;
    // The walk takes the block's open steps [m_openAt, m_openEnd) instead
    // of m_iterator; only while m_block holds a block.
    bool m_openWalk = false;
    const CTopologyBlock::OpenStep* m_openAt = nullptr;
    const CTopologyBlock::OpenStep* m_openEnd = nullptr;
    STurnCursor m_turns;
    std::uint16_t m_arrivingSector = 0;
    bool m_angleCapable = false;
    bool m_angleUse = false;
    CMyUnkPtr<CCountedFlags> m_options;
    CMyUnkPtr<CValueAccessorI> m_direction;
    CMyUnkPtr<CValueAccessorI> m_firstAzimuth, m_secondAzimuth;
    bool m_plainTurns = false;
    std::uint32_t m_uTurnEdge = kNoEdge;  // the edge whose U-turn weighs; kNoEdge with plain turns
    std::uint32_t m_current = 0, m_other = 0;
    // Word-sized: a byte store may alias any object, which would make the
    // inlined walk reload the other members after each store.
    std::uint32_t m_entry = 0;  // 0 without an entry
    std::uint32_t m_entryState = kEntry;
    bool m_ready = false;
    CMyUnkPtr<CTurnWeights> m_weights;
};

// The walk's steps, inline: a search calls them for every edge it reaches.
inline bool CTurnEnumerator::Next(bool* end) {
    *end = false;
    for (;;) {
        SAdjacentEdge step;
        if (m_openWalk) {
            const bool loaded = m_block->IsLoaded();
            if (m_openAt == m_openEnd || !loaded) {
                // The group's end, or a block no longer loaded.
                m_entry = 0;
                *end = loaded;
                return false;
            }
            step.to = m_openAt->to;
            step.directed = m_openAt->directed;
            ++m_openAt;
        } else {
            m_entry = 0;
            if (!m_block) return false;
            bool atEnd = false;
            if (!m_block->NextAdjacent(false, step, m_iterator, &atEnd)) return false;
            if (atEnd) {
                *end = true;
                return false;
            }
        }
        if (m_edgeSet ? !m_edgeSet->SelectElement(step.directed / 2)
                      : m_edges && !m_edges->SelectElement(step.directed / 2))
            continue;
        m_current = step.directed;
        m_other = step.to;
        m_entry = m_entryState;
        return true;
    }
}
