// Sets of object-id ranges, and record ids grouped by table block.
//
// A CRangeSet holds disjoint ranges {low, high} (signed), in ascending order.
// Search relation: a is below b when a.high < b.high and a.low < b.low, above
// in the mirror case, and otherwise they match (one holds the other, or they
// share a bound). Add merges a new range with the stored range it matches
// and that range's neighbours where they touch (overlap or adjoin); a range
// that matches nothing is stored as it is, so single ids added one by one
// stay one range each.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "engine/core/runtime/MyUnknown.h"

namespace geocode {

struct SRange {
    std::int32_t low = 1;
    std::int32_t high = 0;  // high < low: empty
    bool Empty() const { return high < low; }
    bool operator==(const SRange& o) const { return low == o.low && high == o.high; }
};

class CRangeSet {
public:
    static bool Touches(const SRange& a, const SRange& b);
    void Add(const SRange& r);
    void Clear() { m_ranges.clear(); }
    std::size_t GetCount() const { return m_ranges.size(); }
    std::vector<SRange> Ranges() const;
    using RangeMap = std::map<std::int32_t, std::int32_t>;
    // In ascending order; low -> high.
    const RangeMap& Map() const { return m_ranges; }

private:
    // The first stored range that matches r, or end().
    RangeMap::iterator FindMatch(const SRange& r);
    RangeMap m_ranges;
};

// Record id <-> {block, row in block}.
class CIdCrackerI {
public:
    // False for an id or a block/row the table does not have.
    virtual bool CrackId(std::uint32_t id, std::uint32_t* block, std::uint32_t* row) const = 0;
    virtual bool MakeId(std::uint32_t block, std::uint32_t row, std::uint32_t* id) const = 0;
    virtual CMyUnknownI* GetCountedMember() = 0;

protected:
    virtual ~CIdCrackerI() = default;
};

// Browses object ids of one block in ascending order.
class CObjectIdBrowser {
public:
    explicit CObjectIdBrowser(const CRangeSet& set) : m_set(set) {}
    // Starts at the first id; false when the set is gone.
    bool Reset();
    // False when done (an id browser is done until Reset).
    bool Next(std::uint32_t* id);
    bool IsDone() const { return m_done; }
    CMyUnknownI* GetCountedMember() { return &m_member; }

private:
    CMyUnkMember<CObjectIdBrowser> m_member{this, FALSE};
    const CRangeSet& m_set;
    std::map<std::int32_t, std::int32_t>::const_iterator m_next;
    SRange m_current;
    std::int64_t m_id = 0;
    bool m_done = true;
};

// Record ids grouped by block: blocks in ascending unsigned id, the ids of a
// block ascending, repeated ids once. Browsers handed out point into this
// object, which must outlive them.
class CBlockIdBrowser {
public:
    // Cracks every id; false (and not ready) when one does not crack.
    bool Build(const std::vector<std::uint32_t>& ids, const CIdCrackerI& cracker);
    // False when not ready; otherwise back to the first block.
    bool Reset();
    // The next block's id and an id browser on it (not yet Reset); false at
    // the end.
    bool Next(std::uint32_t* block, CMyUnkPtr<CObjectIdBrowser>& ids);
    bool IsDone() const { return !m_ready || m_current == m_blocks.end(); }
    std::size_t BlockCount() const { return m_blocks.size(); }
    CMyUnknownI* GetCountedMember() { return &m_member; }

private:
    CMyUnkMember<CBlockIdBrowser> m_member{this, FALSE};
    std::map<std::uint32_t, CRangeSet> m_blocks;
    std::map<std::uint32_t, CRangeSet>::const_iterator m_current = m_blocks.end();
    bool m_ready = false;
};

}  // namespace geocode
