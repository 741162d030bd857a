// One hierarchy level of an opened routing network: its files and blocks,
// the catalogue of its edge and turn attributes, the direction bits of its
// edges, its blocked positions and the turn enumerator a route search walks
// the level with.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/network/model/tables/EidIndex.h"
#include "engine/network/model/tables/TimeZoneTable.h"
#include "engine/network/weights/attributes/AttributeSet.h"
#include "engine/network/weights/attributes/TurnEnumerator.h"
#include "engine/network/weights/blocked/BlockedPositions.h"
#include "engine/network/weights/levels/FrontCaches.h"
#include "engine/network/weights/levels/LevelData.h"
#include "engine/network/weights/timedomains/TimeZoneConverter.h"
#include "engine/network/weights/turns/TurnData.h"

// Division of 32-bit numbers by one divisor 1 < d < 2^32 as a multiply:
// with the multiplier ceil(2^64 / d), n * multiplier / 2^64 exceeds n / d
// by less than 2^-32, less than any quotient's distance to the next whole
// number, so its whole part is n / d.
inline std::uint64_t DivisionMultiplier(std::uint32_t d) { return ~std::uint64_t{0} / d + 1; }
inline std::uint32_t DivideByMultiplier(std::uint32_t n, std::uint64_t multiplier) {
    __extension__ typedef unsigned __int128 Wide;
    return static_cast<std::uint32_t>((static_cast<Wide>(n) * multiplier) >> 64);
}

// One attribute of a level: kind 1 (edges) or 2 (turns) by which reader it
// has, its readers and the time-domain conditions over them.
class CLevelAttribute {
public:
    std::uint32_t GetKind() const { return m_kind; }
    const std::u16string& GetName() const { return m_name; }
    // The attribute's number in its set; 0 when added by query, 1 for "OneWay".
    std::uint32_t GetPosition() const { return m_position; }
    // kind 1: has an edge reader; kind 2: has a turn reader.
    bool HasData(std::uint32_t kind) const;
    float GetFactor() const { return m_factor; }
    CMyUnknownI* GetCountedMember() { return &m_member; }

    std::uint32_t m_kind = 99;  // the values' type code
    std::u16string m_name;
    std::uint32_t m_position = 0;
    float m_factor = 0;
    bool m_filled = false;
    CMyUnkPtr<CValueAccessorI> m_edge, m_counterpart, m_turn;
    CMyUnkPtr<CTurnValueAccessorI> m_turnPair;  // the two-edge form, for formulas
    CMyUnkPtr<CTimedValueI> m_edgeCondition, m_counterpartCondition, m_turnCondition;

private:
    CMyUnkMember<CLevelAttribute> m_member{this, FALSE};
};

// The catalogue of a level's attributes, in the order they were added.
class CLevelAttributeSet final : public CAttributeCatalogI {
public:
    std::uint32_t GetCount() override { return static_cast<std::uint32_t>(m_items.size()); }
    bool GetAttribute(std::uint32_t i, CMyUnkPtr<CLevelAttribute>& out) const;
    // The first attribute of that name, ignoring case.
    bool FindAttribute(const std::u16string& name, std::uint32_t* i) const;
    CLevelAttribute* Item(std::uint32_t i) const { return i < m_items.size() ? m_items[i].Object() : nullptr; }
    void Append(const CMyUnkPtr<CLevelAttribute>& item) { m_items.push_back(item); }
    bool GetName(std::uint32_t i, std::u16string* name) override;
    bool GetAccessors(const std::u16string& name, CMyUnkPtr<CValueAccessorI>& edge,
                      CMyUnkPtr<CTurnValueAccessorI>& turn) override;
    CMyUnknownI* GetCountedMember() { return &m_member; }

private:
    CMyUnkMember<CLevelAttributeSet> m_member{this, FALSE};
    std::vector<CMyUnkPtr<CLevelAttribute>> m_items;
};

// What the network reader gives a level reader to open its level.
struct CLevelOpenParams {
    std::u16string levelPath, alternativeFolder;
    std::uint32_t levelIndex = 0;
    // 1: the level's weights; 2: also its stored source fields and formulas.
    int roadKind = 1;
    CMyUnkPtr<CGroupTable> groups, defaultGroups;
    CMyUnkPtr<CLevelSourceI> source;  // may be empty
    CMyUnkPtr<CWeightNameList> weightNames;
    CMyUnkPtr<CLevelBlockCache> cache;
    CMyUnkPtr<CCountedFlags> options;
    CMyUnkPtr<CBlockedPositionList> blocked;
    CMyUnkPtr<CTurnWeights> turnWeights;
    CMyUnkPtr<CEidIndex> eids;             // may be empty
    CMyUnkPtr<CTimeZoneTable> timeZones;  // may be empty
    CMyUnkPtr<netturns::CLevelTurnData> turnData;  // may be empty
    bool noTurnAngles = false;             // the network's level flag
};

// A level reader made by a network reader is counted with the network:
// outer is the network's counted member, so a handle to the level (or to
// its embedded turn enumerator) keeps the network open; the network
// deletes its levels. Without outer the reader is a plain object.
class CRoutingLevelReader {
public:
    explicit CRoutingLevelReader(CMyUnknownI* outer = nullptr) : m_member(this, outer, TRUE) {}
    ~CRoutingLevelReader();
    CRoutingLevelReader(const CRoutingLevelReader&) = delete;
    CRoutingLevelReader& operator=(const CRoutingLevelReader&) = delete;

    // Opens the level once. The engine error -16 for attribute sets that do
    // not describe a routable level (no "Direction", "BlockID" or "Length"
    // with edge values, a missing coordinate pair); the level data's own
    // errors for missing or damaged files.
    void Open(const CLevelOpenParams& params);

    // True unless the list's entry `key` lies on the edge at or before the
    // position.
    bool IsPositionFree(std::uint32_t edge, std::uint32_t key, float position) const;
    // 0 records, 1 directed edges, 2 the level's turns, else 0.
    std::uint32_t GetCount(std::uint32_t kind) const;
    // Adds an edge attribute defined by kind (0-3; 2 a formula over the
    // catalogue's attributes) and value text through the edge attribute
    // set. False once the level is completed, when the set refuses the
    // definition or anything fails; the catalogue is then unchanged.
    bool AddAttribute(const std::u16string& name, std::int32_t kind, const std::u16string& text);
    // The two junctions of directed edge d as its topology block (the
    // record's BlockID) holds them, ordered by d's direction bit. Get: the
    // block's answer (true for an edge the block does not hold, the ends
    // untouched); Find: true only when the block holds the edge.
    bool GetBlockEntry(std::uint32_t directed, std::uint32_t* from, std::uint32_t* to);
    bool FindBlockEntry(std::uint32_t directed, std::uint32_t* from, std::uint32_t* to);
    // Element kinds the attribute reads take: 0 (none) and 1 (directed edges).
    static bool IsSupportedKind(std::uint32_t kind) { return kind == 0 || kind == 1; }
    // A query slot of the level interface without an answer of its own.
    static std::uint32_t ReservedQuery(std::uint32_t, std::uint32_t) { return 0; }
    // Whether the level has a link table (false for a null out pointer);
    // an element's link value (false without a link table or outside it).
    bool HasLinkTable(bool* has) const;
    bool ReadLinkValue(std::uint32_t element, std::uint32_t* value);

    // A walk of junction `at` (the enumerator is handed out only when it
    // starts); the From form arrives on directed edge `arriving` and gives
    // each offered edge the value of attribute `attribute`.
    // A handle `out` that already holds the level's own enumerator alone is
    // kept for the new walk.
    bool EnumerateTurns(const STurnJunction& at, CMyUnkPtr<CTurnEnumerator>& out) {
        if (!OwnEnumeratorFree(out)) return EnumerateTurnsSlow(at, out);
        CTopologyBlock* block = CompletedJunctionBlock(at.junction);
        if (!block || !m_enumerator.Begin(at, block)) return false;
        if (out.Object() != &m_enumerator) out = CMyUnkPtr<CTurnEnumerator>(&m_enumerator);
        return true;
    }
    bool EnumerateTurnsFrom(const STurnJunction& at, std::uint32_t arriving, std::uint32_t attribute,
                            CMyUnkPtr<CTurnEnumerator>& out) {
        CLevelAttribute* a = m_catalogue->Item(attribute);
        if (!a || !a->m_edge) return false;
        if (!OwnEnumeratorFree(out)) return EnumerateTurnsFromSlow(at, arriving, attribute, out);
        CTopologyBlock* block = CompletedJunctionBlock(at.junction);
        const bool isLength = static_cast<std::int32_t>(attribute) == m_length;
        if (!block || !m_enumerator.BeginFrom(at, arriving, block, a->m_edge, isLength)) return false;
        if (out.Object() != &m_enumerator) out = CMyUnkPtr<CTurnEnumerator>(&m_enumerator);
        return true;
    }

    bool FindAttribute(const std::u16string& name, std::uint32_t* i) const { return m_catalogue->FindAttribute(name, i); }
    std::uint32_t GetAttributeCount() const { return m_catalogue->GetCount(); }
    bool GetAttribute(std::uint32_t i, CMyUnkPtr<CLevelAttribute>& out) const {
        return m_catalogue->GetAttribute(i, out);
    }
    // Element kind 0: no value (open 0) and true; 1: directed edge (the
    // counterpart reader against the digitised direction); 2: turn. The At
    // form consults the reader only when the reader's condition at the
    // time leaves the value open.
    bool ReadAttributeValueAt(std::uint32_t element, std::uint32_t kind, std::uint32_t attribute, double time,
                              float* value, int* open);
    bool ReadAttributeValue(std::uint32_t element, std::uint32_t kind, std::uint32_t attribute, float* value,
                            int* open);
    bool ReadAttributeWord(std::uint32_t element, std::uint32_t kind, std::uint32_t attribute, std::uint32_t* word);

    bool GetSourceEdge(std::uint32_t directed, std::int32_t* id, std::uint32_t* against);
    bool GetDirectedEdge(std::int32_t id, std::uint32_t against, std::uint32_t* directed, std::uint32_t* passable);
    bool GetPassableDirections(std::int32_t id, std::uint32_t* count);
    bool IsEdgePassable(std::uint32_t directed, std::uint32_t* passable);
    bool IsAlongDigitising(std::uint32_t directed, std::uint32_t* along);

    bool GetRoadGroups(CMyUnkPtr<CGroupTable>& out) const { return m_level->GetGroups(out); }
    bool GetDefaultRoadGroups(CMyUnkPtr<CGroupTable>& out) const;
    bool GetSourceTable(CMyUnkPtr<CLevelSourceI>& out) const { return m_level->GetSourceTable(out); }
    std::uint32_t GetValueWord() const { return m_level->GetValueWord(); }
    bool HasTurnParticipation(bool* has) const;
    bool GetTurnParticipation(std::uint32_t directed, std::uint32_t* value);
    bool GetTimeZoneConverter(CMyUnkPtr<CTimeZoneConverter>& out) const;
    // Without exits the bit is 0 and the answer true.
    bool ReadExitValue(std::uint32_t n, bool* bit);
    bool ReadExitMapValue(std::uint32_t directed, std::uint32_t* mapped, double* first, double* second);
    std::uint32_t GetLevelIndex() const { return m_levelIndex; }
    void ReleaseBuffers();

    // Prepares the embedded enumerator; the catalogue is closed until Reset.
    bool Complete();
    void Reset();

    CLevelData& Level() { return *m_level.Get(); }
    // The level's turn data (may be empty); true.
    bool GetTurnData(CMyUnkPtr<netturns::CLevelTurnData>& out) const {
        out = m_turnData;
        return true;
    }
    CMyUnknownI* GetCountedMember() { return &m_member; }

private:
    void BuildCatalogue();
    void AddAttributeFromSource(CAttributeProviderI* set, std::uint32_t kind, const std::u16string& name,
                                std::uint32_t i);
    void AddOneWayAttribute();
    void LinkReverseAttributes();
    bool ReadStandardFields();
    bool CreateTimeDomainCondition(const std::u16string& name, std::uint32_t kind, CMyUnkPtr<CTimedValueI>& out);
    // The orientation bit and passable bits of a record.
    bool ReadDirection(std::uint32_t record, std::uint32_t* code);
    bool BlockEntry(std::uint32_t directed, std::uint32_t* from, std::uint32_t* to, bool* held);
    bool UsesCounterpart(std::uint32_t element, CLevelAttribute& a, bool* flag);
    bool ChooseReader(std::uint32_t element, std::uint32_t kind, std::uint32_t attribute, CValueAccessorI** reader,
                      CTimedValueI** condition, std::uint32_t* read);
    // time null: the condition is not consulted.
    bool ReadValue(std::uint32_t element, std::uint32_t kind, std::uint32_t attribute, const double* time,
                   float* value, int* open);
    bool GetTurnEnumerator(CMyUnkPtr<CTurnEnumerator>& out);
    bool PrepareTurnEnumerator(CTurnEnumerator& t);
    // The walks through GetTurnEnumerator: before Complete, or while another
    // handle holds the embedded enumerator.
    bool EnumerateTurnsSlow(const STurnJunction& at, CMyUnkPtr<CTurnEnumerator>& out);
    bool EnumerateTurnsFromSlow(const STurnJunction& at, std::uint32_t arriving, std::uint32_t attribute,
                                CMyUnkPtr<CTurnEnumerator>& out);
    // The embedded enumerator is prepared and held by no handle but `out`.
    bool OwnEnumeratorFree(const CMyUnkPtr<CTurnEnumerator>& out) {
        if (!m_completed) return false;
        // The embedded enumerator's member is a plain count: read it without a call.
        const LONG held =
            static_cast<const CMyUnknownSmpl*>(m_enumerator.GetCountedMember())->CMyUnknownSmpl::GetCount();
        // Free: held by none, or by `out` alone.
        return held == (out.Get() == m_enumerator.GetCountedMember() ? 1 : 0);
    }
    // Borrowed from the topology front cache.
    CTopologyBlock* JunctionBlock(std::uint32_t junction) {
        const std::uint32_t perBlock = m_level->Topology().GetRecordsPerBlock();
        return perBlock != 0 ? m_topology->Borrow(junction / perBlock) : nullptr;
    }
    // The same once completed, from the cache table itself: the records
    // per block and the multiplier that divides by them are taken by
    // Complete. A block found in the table stays in m_direct while the
    // table's generation stands still.
    CTopologyBlock* CompletedJunctionBlock(std::uint32_t junction) {
        if (m_perBlock == 0) return nullptr;
        const std::uint32_t n = m_perBlock == 1 ? junction : DivideByMultiplier(junction, m_perBlockMultiplier);
        if (n < m_direct.size() && m_direct[n] && *m_topologyGenerationNow == m_directGeneration) return m_direct[n];
        return DirectBlock(n);
    }
    CTopologyBlock* DirectBlock(std::uint32_t n);
    // Empties m_direct when the table's generation moved on.
    void SyncDirect();
    // Clears the entries of m_direct that are filled.
    void EmptyDirect();
    void ClearDirect();

    CMyUnkMember<CRoutingLevelReader> m_member;
    CVirtualRef<CLevelData> m_level;
    CVirtualRef<CLevelBlockLoader> m_loader;
    CMyUnkPtr<CCountedFlags> m_options;
    CVirtualRef<CAttributeSet> m_edges, m_turns;
    CVirtualRef<CAttributeSetI> m_weightSource;
    CVirtualRef<CTopologyFrontCache> m_topology;
    CVirtualRef<CExitBitTester> m_exits;
    CVirtualRef<CExitMapLookup> m_exitMap;
    std::unique_ptr<CLinkLookup> m_links;
    std::int32_t m_direction = -1, m_blockId = -1, m_length = -1, m_fromAzimuth = -1, m_toAzimuth = -1,
                 m_participation = -1;
    bool m_completed = false;
    std::uint32_t m_perBlock = 0;            // the topology's records per block, taken by Complete
    std::uint64_t m_perBlockMultiplier = 0;  // DivisionMultiplier(m_perBlock) when m_perBlock > 1
    // Topology blocks by number, plain pointers into the cache table that
    // hold while its generation is m_directGeneration; m_directUsed the
    // numbers filled.
    std::vector<CTopologyBlock*> m_direct;
    std::vector<std::uint32_t> m_directUsed;
    std::uint64_t m_directGeneration = 0;
    const std::uint64_t* m_topologyGenerationNow = nullptr;  // the table's counter, set by Complete
    std::uint32_t m_levelIndex = 0;
    CMyUnkPtr<CGroupTable> m_defaultGroups;
    CMyUnkPtr<CBlockedPositionList> m_blocked;
    CMyUnkPtr<CTurnWeights> m_turnWeights;
    CTurnEnumerator m_enumerator{&m_member};
    bool m_noTurnAngles = false;
    CMyUnkPtr<CLevelAttributeSet> m_catalogue{new CLevelAttributeSet};
    CMyUnkPtr<CEidIndex> m_eids;
    CMyUnkPtr<netturns::CLevelTurnData> m_turnData;
    CMyUnkPtr<CTimeZoneConverter> m_converter;
    CMyUnkPtr<CValueAccessorI> m_directionReader;
    CMyUnkPtr<CValueAccessorI> m_firstAzimuth, m_secondAzimuth;  // derived; empty without a source table
};
