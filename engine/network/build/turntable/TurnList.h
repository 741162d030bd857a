// The turns the turn-table compiler hands between its stages: one turn is
// an ordered list of street records with an optional travel direction on
// its first one; the list keeps the turns, and its filter leaves only the
// turns the turn table file needs.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/runtime/MyUnknown.h"
#include "engine/network/build/tables/LookupTables.h"

namespace netbuild {

class CLogFileI;

// The messages of the turn-table steps: code texts formatted and handed to
// the sink's warning operation (no sink: nothing is sent). A sink that
// refuses a warning raises the engine error -16.
class CTurnMessages {
public:
    explicit CTurnMessages(CLogFileI* sink) : m_sink(sink) {}
    void Post(std::int32_t code, const std::u16string& text);
    void Warn(std::int32_t code, ...);
    // A detail message counted `count` (after its increase) is sent: a sink
    // and a count below the sink's limit.
    bool Detail(std::uint32_t count) const;
    CLogFileI* Sink() const noexcept { return m_sink; }

private:
    CLogFileI* m_sink;
};

// One turn: street records in sequence order, the direction of the first
// segment (1 forward, 0 backward, -1 none) and the turn ID.
class CTurnRecordList {
public:
    explicit CTurnRecordList(std::uint64_t turnId) : m_turnId(turnId) {}

    std::uint32_t GetCount() const noexcept { return static_cast<std::uint32_t>(m_records.size()); }
    // False when the index is not below the count.
    bool GetRecord(std::uint32_t index, std::int32_t* out) const;
    // False unless the direction is 0 or 1.
    bool GetDirection(std::int32_t* out) const;
    std::uint64_t GetTurnId() const noexcept { return m_turnId; }
    void AddRecord(std::int32_t record);
    void SetDirection(std::int32_t direction) noexcept { m_direction = direction; }
    const std::vector<std::int32_t>& Records() const noexcept { return m_records; }
    CMyUnknownI* GetCountedMember() { return &m_member; }

private:
    CMyUnkMember<CTurnRecordList> m_member{this, FALSE};
    std::vector<std::int32_t> m_records;
    std::int32_t m_direction = -1;
    std::uint64_t m_turnId;
};

// The order of two turns by their last records, -1, 0 or 1: records
// compared from the end (unsigned), and, where both first records are
// reached, the smaller direction first when both have one. 0 when either is
// empty or when the shorter turn's records are the last records of the
// longer one.
int CompareTurnSuffix(const CTurnRecordList& a, const CTurnRecordList& b);
// The order of usable turns: CompareTurnSuffix, then the record count, then
// a turn with a direction before one without, then the turn ID.
int CompareTurns(const CTurnRecordList& a, const CTurnRecordList& b);
// Exactly two records, and they differ.
bool IsTwoSegmentTurn(const CTurnRecordList& turn);

// A counted list of turns. Messages go to the sink when one is given (no
// sink: no messages); a sink that refuses a warning raises the engine error
// -16.
class CTurnList {
public:
    explicit CTurnList(CLogFileI* sink = nullptr) : m_messages(sink) {}

    std::uint32_t GetCount() const noexcept { return static_cast<std::uint32_t>(m_turns.size()); }
    // False when the index is not below the count.
    bool GetAt(std::uint32_t index, CMyUnkPtr<CTurnRecordList>& out) const;
    void Add(const CMyUnkPtr<CTurnRecordList>& turn);

    // Fills the list with the usable turns of `source`: turns listed in
    // `invalid` (the ascending turn IDs whose time-domain records were all
    // unreadable) without a record in `domains` are dropped (2011, 2013);
    // with `dropSimple`, two-segment turns without time domain are left to
    // the turn pair file; turns whose time-domain records disagree in type
    // are dropped (2012, 2014). The rest is sorted by CompareTurns and every
    // turn that ends with the turn before it is removed (2015, 2016).
    // `domains` may be null. The engine error -16 when `invalid` is not
    // ascending.
    void Filter(const CTurnList& source, CTurnEdgeTable* domains, const std::vector<std::uint64_t>& invalid,
                bool dropSimple);
    void RemoveContained();

    CMyUnknownI* GetCountedMember() { return &m_member; }

private:
    CMyUnkMember<CTurnList> m_member{this, FALSE};
    std::vector<CMyUnkPtr<CTurnRecordList>> m_turns;
    CTurnMessages m_messages;
};

}  // namespace netbuild
