// Turn restrictions of the extracted streets as the temporary tables the
// network build reads:
//
//   turns (one row per street of a turn): ID N10 (the turn's number), SEQN
//     N5, STREETID N15 (the street's object id in the extracted table), DIR C1
//     ("T" along the street's direction, "F" against it, empty for a pair)
//   turn time domains: OID N10, ID N10, SEQN N5, TDOMAIN C255, VALUE C1
//     ("R" restricted, "T" passable during the periods)
//
// Two sources: the network source's turn features (several streets, stored
// first to last, written last to first: SEQN m .. 1), and the street pairs
// of the service's lowest level's topology offset file (SEQN 1, 2). A turn
// with a street that was not extracted is left out whole; its number stays
// used.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/extensions/routing/ExtractedOIDsMap.h"
#include "engine/extensions/routing/ExtractorSupport.h"
#include "engine/extensions/routing/RebuildTempFolder.h"

class CEidIndex;

namespace routingext {

// The turn features of a network source.
class CTurnFeatureSourceI {
public:
    virtual ~CTurnFeatureSourceI() = default;
    struct SEdge {
        std::int32_t sourceId = 0;
        bool alongDirection = false;
    };
    // The class number of the source's turn features.
    virtual int GetClass() = 0;
    virtual int GetCount(int turnClass) = 0;
    // Turn i of the class: its kind and its streets in stored order; false
    // when it cannot be read.
    virtual bool GetTurn(int turnClass, int i, int* kind, std::vector<SEdge>& edges) = 0;
    // The element id of turn i's rows in the service's turn time-domain
    // table.
    virtual std::int64_t GetTimeDomainKey(int /*turnClass*/, int i) { return i; }
};

struct STurnsContext {
    CMyUnkPtr<CDDAExtractedOIDsMap> map;
    std::u16string turnTable, timeDomainTable;  // empty until written
    dda::IDDAProgressDialog* dialog = nullptr;
    std::u16string level0;  // the lowest level's topology offset file
    std::u16string service;
    std::u16string timeDomainHref;  // of "TurnRestriction"; empty: none
    // Null: the network source has no turn features (a Kvo table).
    CTurnFeatureSourceI* turnFeatures = nullptr;
    CRebuildTempFolder* temp = nullptr;
    // The extracted table's object id of each row; empty: the row number is
    // the id.
    std::vector<std::u16string> objectIds;
};

class CTurnsExtractor {
public:
    explicit CTurnsExtractor(STurnsContext& context) : m_context(context) {}
    virtual ~CTurnsExtractor() = default;
    // True when done; false on any failure (a topology file that does not
    // open among them), with both tables deleted.
    bool Run();

private:
    void ComplexTurns(CExtractProgress& progress);
    void SimpleTurns(CExtractProgress& progress);
    bool WriteTurn(const std::vector<CTurnFeatureSourceI::SEdge>& edges);
    void WriteTimeDomains(CEidIndex& index, std::int64_t key);
    // The object id of an extracted row; false when the row has none.
    bool ObjectId(int row, std::u16string* id) const;

    STurnsContext& m_context;
    std::int32_t m_turn = 0, m_timeDomainRecord = 0;
    CMyUnkPtr<CDbfTable> m_turns, m_timeDomains;
};

}  // namespace routingext
