// Points blocked on the edges of an opened network: each is kept on both
// directed edges of its level-0 edge and, through every level's map onto
// the level above, on the edges of the higher levels that carry it. A list
// per level answers whether a stretch of a directed edge is free.
//
// Positions are percent of the edge's length; a point given at p (measured
// from the digitised start) lies at p on the directed edge that runs along
// the digitised direction and at 100 - p on the other.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/runtime/MyUnknown.h"

// What the set asks of one level of the network.
class CBlockedLevelI {
public:
    virtual ~CBlockedLevelI() = default;
    // The two directed edges of edge number `edge`: along and against its
    // digitised direction; false when the level has no such edge.
    virtual bool GetDirectedEdges(std::uint32_t edge, std::uint32_t* along, std::uint32_t* against) = 0;
    // The directed edge of the level above that carries directed edge d,
    // and the span [first, second] (percent) that d covers of it; false
    // when d is not carried further.
    virtual bool MapToNextLevel(std::uint32_t d, std::uint32_t* next, double* first, double* second) = 0;
    virtual CMyUnknownI* GetCountedMember() = 0;
};

// The network's levels, lowest first.
class CBlockedLevelSourceI {
public:
    virtual ~CBlockedLevelSourceI() = default;
    virtual std::uint32_t GetLevelCount() = 0;
    // False when i is not below the level count.
    virtual bool GetLevel(std::uint32_t i, CMyUnkPtr<CBlockedLevelI>& out) = 0;
};

struct SBlockedPosition {
    std::uint32_t edge = 0;  // directed edge number
    float position = 0;      // percent
    std::uint32_t key = 0;
};

// The blocked points of one level, sorted by directed edge, then position.
class CBlockedPositionList {
public:
    // True when no point lies on directed edge e in [from, to].
    bool IsStretchFree(std::uint32_t e, float from, float to) const;
    // At its sorted place, before entries equal to it.
    void Insert(const SBlockedPosition& entry);
    // Removes every entry with the key; true when any was removed.
    bool RemoveKey(std::uint32_t key);
    void Clear() { m_entries.clear(); }
    const std::vector<SBlockedPosition>& Entries() const { return m_entries; }
    CMyUnknownI* GetCountedMember() { return &m_member; }

private:
    CMyUnkMember<CBlockedPositionList> m_member{this, FALSE};
    std::vector<SBlockedPosition> m_entries;
};

class CBlockedPositionSetI {
public:
    virtual ~CBlockedPositionSetI() = default;
    virtual bool AddPosition(std::uint32_t edge, float position, std::uint32_t key) = 0;
    virtual bool RemoveKey(std::uint32_t key) = 0;
    virtual void Clear() = 0;
};

class CBlockedPositionSet final : public CBlockedPositionSetI {
public:
    // One empty list per level of the source. The source (not owned: it is
    // the network that owns this set) must outlive the set's use of it.
    void Init(CBlockedLevelSourceI* source);
    // False when i is not below the level count.
    bool GetLevelList(std::uint32_t i, CMyUnkPtr<CBlockedPositionList>& out) const;
    std::uint32_t GetLevelCount() const { return static_cast<std::uint32_t>(m_lists.size()); }

    // Registers the point on level 0 in both directions and on every
    // higher level that carries it. Always true; a level or edge that the
    // source cannot give raises the plain exception.
    bool AddPosition(std::uint32_t edge, float position, std::uint32_t key) override;
    // From every level; true when anything was removed.
    bool RemoveKey(std::uint32_t key) override;
    void Clear() override;

private:
    CBlockedLevelSourceI* m_source = nullptr;
    std::vector<CMyUnkPtr<CBlockedPositionList>> m_lists;
};
