// Reads a turn restriction table (one record per segment of a turn: turn
// ID, sequence number, street ID and, on the first segment, the travel
// direction), finds the streets record of every segment by the streets
// table's street ID field, reports what it cannot use and hands out one
// turn per complete turn ID.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/network/build/tables/TableLoaders.h"
#include "engine/network/build/turntable/TurnList.h"

namespace netbuild {

class CSourceTableReader;

// The field names and direction texts of a turn restriction table.
struct STurnTableFields {
    std::u16string turnId, sequence, streetId, direction;
    std::u16string forward = u"T";   // the direction text meaning 1
    std::u16string backward = u"F";  // the direction text meaning 0
};

// One record of the turn restriction table.
struct SRestrictionKey {
    std::uint64_t turnId = 0;
    std::u16string streetId;
    std::uint32_t sequence = 0;
    std::int32_t direction = -1;  // of the first segment: 1, 0, or -1
    std::int32_t record = -1;     // streets record, -1 until found
};

class CTurnRestrictionReader {
public:
    // `sink` receives the messages (null: none); `stop` is asked before
    // every block of records and answers true to stop the run.
    CTurnRestrictionReader(const std::u16string& streets, CLogFileI* sink, StopSignal stop);

    // Reads the turns table, finds the streets, checks the sequence numbers
    // and builds the turns. False on a missing field, an unreadable table or
    // value, a streets table without geometry or a stop; no message then.
    bool Run(const std::u16string& turnsTable, const std::u16string& streetIdField, const STurnTableFields& fields);
    // The turns of the last successful run; false when there are none.
    bool GetResult(CMyUnkPtr<CTurnList>& out) const;

    // The steps of Run.
    void ReadKeys(CSourceTableReader& table);
    void ResolveStreets(CSourceTableReader& streets, const std::u16string& streetIdField);
    void Validate();
    void BuildTurns();

    const std::vector<SRestrictionKey>& Keys() const noexcept { return m_keys; }

private:
    void CheckStop() const;
    // The index after the keys of the turn starting at key i; true when all
    // of them have a streets record.
    bool IsTurnResolved(std::size_t i, std::size_t* end) const;

    std::u16string m_streets;
    CTurnMessages m_messages;
    StopSignal m_stop;
    STurnTableFields m_fields;
    std::vector<SRestrictionKey> m_keys;
    CMyUnkPtr<CTurnList> m_result;
};

}  // namespace netbuild
