/*
 * Gathers a level's edge and turn attributes into one catalogue and reads values for directed
 * edges and turns through it. Open builds the level, its loader, the attribute sets and the
 * catalogue in that order. Directed edge d belongs to record d / 2; its low bit and the record's
 * Direction code together decide the direction of travel, and so whether an attribute or its
 * counterpart is read. Complete then prepares the embedded turn enumerator, sizes the table of
 * direct topology blocks and closes the catalogue to AddAttribute. That table holds bare pointers,
 * which stand only while the loader's topology generation stays the same.
 */
#include "engine/network/weights/reader/LevelReader.h"

#include <cmath>

#include "engine/core/runtime/Exceptions.h"
#include "engine/core/text/CaseCompare.h"
#include "engine/network/weights/attributes/DirectionEvaluators.h"
#include "engine/network/weights/attributes/ExpressionAttributes.h"
#include "engine/network/weights/attributes/LevelAttributeSets.h"
#include "engine/network/weights/attributes/WeightedAttributes.h"
#include "engine/network/weights/timedomains/TimeDomainEvaluator.h"

namespace {

// {attribute, counterpart, required}
struct SReversePair {
    const char16_t* attribute;
    const char16_t* counterpart;
    bool required;
};
// Linking works one way per row, so each pair appears in both orders. A missing coordinate pair
// makes the level inconsistent; the other rows are passed over when an attribute is absent.
constexpr SReversePair kReversePairs[] = {
    {u"FromX", u"ToX", true},
    {u"FromY", u"ToY", true},
    {u"ToX", u"FromX", true},
    {u"ToY", u"FromY", true},
    {u"FromAzimuth", u"ToAzimuth", false},
    {u"ToAzimuth", u"FromAzimuth", false},
    {u"FromSector", u"ToSector", false},
    {u"ToSector", u"FromSector", false},
    {u"FromStaticValency", u"ToStaticValency", false},
    {u"ToStaticValency", u"FromStaticValency", false},
};

[[noreturn]] void Inconsistent() { ThrowIMException(-16); }

// A stored value truncated to a code; false when it is none.
bool ToCode(float v, std::uint32_t* code) {
    // The upper bound is 2 to the power 32, the first float that no longer fits the code. The cast
    // is undefined outside this range and for NaN, so the test must come first.
    if (!std::isfinite(v) || v < 0.0f || v >= 4294967296.0f) return false;
    *code = static_cast<std::uint32_t>(v);
    return true;
}

// Settled: C1, see design/routing.md. Directed edge d runs along its
// digitised direction when its direction bit differs from the orientation
// bit (bit 2).
bool IsAlong(std::uint32_t code, std::uint32_t directed) { return (directed & 1u) != ((code >> 2) & 1u); }

}  // namespace

bool CLevelAttribute::HasData(std::uint32_t kind) const {
    if (kind == 1) return static_cast<bool>(m_edge);
    if (kind == 2) return static_cast<bool>(m_turn);
    return false;
}

bool CLevelAttributeSet::GetAttribute(std::uint32_t i, CMyUnkPtr<CLevelAttribute>& out) const {
    if (i >= m_items.size()) return false;
    out = m_items[i];
    return true;
}

bool CLevelAttributeSet::FindAttribute(const std::u16string& name, std::uint32_t* i) const {
    for (std::size_t k = 0; k < m_items.size(); ++k) {
        // The first match wins and case does not count, so an item appended later under an equal
        // name cannot be reached by name.
        if (WideStrCompareNoCase(m_items[k]->GetName().c_str(), name.c_str()) == 0) {
            *i = static_cast<std::uint32_t>(k);
            return true;
        }
    }
    return false;
}

bool CLevelAttributeSet::GetName(std::uint32_t i, std::u16string* name) {
    if (i >= m_items.size()) return false;
    *name = m_items[i]->GetName();
    return true;
}

bool CLevelAttributeSet::GetAccessors(const std::u16string& name, CMyUnkPtr<CValueAccessorI>& edge,
                                      CMyUnkPtr<CTurnValueAccessorI>& turn) {
    std::uint32_t i = 0;
    // An attribute known just for turns counts as not found here. The turn accessor handed out may
    // be empty, since an edge attribute need not have one.
    if (!FindAttribute(name, &i) || !m_items[i]->m_edge) return false;
    edge = m_items[i]->m_edge;
    turn = m_items[i]->m_turnPair;
    return true;
}

CRoutingLevelReader::~CRoutingLevelReader() {
    // The cached blocks are let go while the loader, sets and topology members still exist; the
    // embedded enumerator is cleared after that.
    ReleaseBuffers();
    m_enumerator.Clear();
}

// The steps depend on each other: the sets and side tables attach to the level and loader, the
// catalogue reads the sets, and the standard fields are looked up in the catalogue. An exception
// passes on with the members built so far still in place, which ReleaseBuffers allows for by
// testing each pointer.
void CRoutingLevelReader::Open(const CLevelOpenParams& p) {
    m_levelIndex = p.levelIndex;
    m_options = p.options;
    m_blocked = p.blocked;
    m_turnWeights = p.turnWeights;
    m_eids = p.eids;
    m_turnData = p.turnData;

    m_level = CVirtualRef<CLevelData>(new CLevelData);
    m_level->Open(p.levelPath, p.alternativeFolder, p.groups, p.source,
                  m_options && m_options->ExitsEnabled());
    m_level->SetWeightNames(p.weightNames);
    m_loader = CVirtualRef<CLevelBlockLoader>(new CLevelBlockLoader);
    m_loader->Attach(m_level.Get(), p.cache, p.levelIndex);
    m_defaultGroups = p.defaultGroups;

    if (p.roadKind == 2) {
        CVirtualRef<CStoredAttributeSet> stored(new CStoredAttributeSet);
        stored->Attach(m_level.Get(), m_loader.Get());
        CVirtualRef<CExpressionAttributeSet> formulas(new CExpressionAttributeSet);
        formulas->Attach(stored.Get());
        m_weightSource = CVirtualRef<CAttributeSetI>(formulas.Get());
    }
    m_edges = BuildEdgeAttributeSet(*m_level.Get(), m_weightSource.Get(), p.weightNames, m_loader.Get());
    m_turns = BuildTurnAttributeSet(*m_level.Get(), m_loader.Get());

    // The converter has to be ready before BuildCatalogue, because each time domain condition made
    // there is given it. When Init fails the level still opens and the conditions get whatever
    // m_converter holds.
    if (p.timeZones) {
        CMyUnkPtr<CTimeZoneConverter> converter(new CTimeZoneConverter);
        if (converter->Init(p.timeZones, m_edges.Get(), m_turns.Get())) m_converter = converter;
    }

    m_topology = CVirtualRef<CTopologyFrontCache>(new CTopologyFrontCache);
    m_topology->AttachLevel(m_level.Get(), m_loader.Get());
    if (m_level->HasExits()) {
        m_exits = CVirtualRef<CExitBitTester>(new CExitBitTester);
        m_exits->AttachLevel(m_level.Get(), m_loader.Get());
    }
    if (m_level->HasExitMap()) {
        m_exitMap = CVirtualRef<CExitMapLookup>(new CExitMapLookup);
        m_exitMap->AttachLevel(m_level.Get(), m_loader.Get());
    }
    if (m_level->HasLinks()) m_links = std::make_unique<CLinkLookup>(m_level->Links(), m_loader.Get());

    // Settled: C2, see design/routing.md: turn angles come from the bearings
    // derived from the shapes, in digitised order, when the level has them.
    if (m_level->GetSourceFieldCount() > 0) {
        CVirtualRef<CWeightedAttributeSet> derived(new CWeightedAttributeSet);
        derived->Init(m_level.Get(), p.weightNames, m_loader.Get());
        std::uint32_t from = 0, to = 0;
        // The two bearings are kept as a pair or not at all. PrepareTurnEnumerator tests just the
        // first one before falling back to the catalogue, so a first without a second would block
        // that fallback.
        if (derived->FindAttribute(u"FromAzimuth", &from) && derived->FindAttribute(u"ToAzimuth", &to) &&
            !(derived->CreateAccessor(from, m_firstAzimuth) && derived->CreateAccessor(to, m_secondAzimuth))) {
            m_firstAzimuth.Reset();
            m_secondAzimuth.Reset();
        }
    }

    m_noTurnAngles = p.noTurnAngles;
    BuildCatalogue();
    if (!ReadStandardFields()) Inconsistent();
    // ReadStandardFields has just proved that Direction exists with an edge accessor, so the index
    // and the item can be used unchecked. Keeping the accessor saves a catalogue lookup at each
    // direction read.
    m_directionReader = m_catalogue->Item(static_cast<std::uint32_t>(m_direction))->m_edge;
}

// Edge attributes enter first, and a repeated edge name is skipped, so its first use counts.
// OneWay and the reverse links come last because they look up edge items by name.
void CRoutingLevelReader::BuildCatalogue() {
    std::uint32_t known = 0;
    for (std::uint32_t i = 0; i < m_edges->GetAttributeCount(); ++i) {
        std::u16string name;
        if (!m_edges->GetAttributeName(i, &name)) Inconsistent();
        if (!m_catalogue->FindAttribute(name, &known)) AddAttributeFromSource(m_edges.Get(), 1, name, i);
    }
    for (std::uint32_t i = 0; i < m_turns->GetAttributeCount(); ++i) {
        std::u16string name;
        if (!m_turns->GetAttributeName(i, &name)) Inconsistent();
        if (!m_catalogue->FindAttribute(name, &known)) {
            AddAttributeFromSource(m_turns.Get(), 2, name, i);
            continue;
        }
        CMyUnkPtr<CValueAccessorI> reader;
        if (!m_turns->CreateAccessor(i, reader)) Inconsistent();
        CLevelAttribute* item = m_catalogue->Item(known);
        // An item that came from the edge set has no turn accessor and stays as it is. An item
        // added by an earlier turn attribute of the same name takes the new accessor, so among
        // equal turn names the last one wins.
        if (!item->m_turn) continue;
        item->m_turn = reader;
        // CreateTimeDomainCondition leaves its result untouched when the name has no time domains.
        // Without the reset the condition of the replaced accessor would stay.
        item->m_turnCondition.Reset();
        CreateTimeDomainCondition(name, 2, item->m_turnCondition);
    }
    if (m_level->Topology().GetFlag0()) AddOneWayAttribute();
    LinkReverseAttributes();
}

// Kind 1 fills the edge side of the new item and kind 2 the turn side. Kind code, scale and
// accessor must be available, or the level is inconsistent; the item joins the catalogue after all
// of them have been read.
void CRoutingLevelReader::AddAttributeFromSource(CAttributeProviderI* set, std::uint32_t kind,
                                                 const std::u16string& name, std::uint32_t i) {
    CMyUnkPtr<CLevelAttribute> a(new CLevelAttribute);
    if (!set->GetAttributeKind(i, &a->m_kind) || !set->GetAttributeScale(i, &a->m_factor)) Inconsistent();
    CMyUnkPtr<CValueAccessorI> reader;
    if (!set->CreateAccessor(i, reader)) Inconsistent();
    a->m_name = name;
    a->m_position = i;
    a->m_filled = true;
    CMyUnkPtr<CTimedValueI> condition;
    // The result is not tested: a plain attribute leaves the condition empty, and ReadValue then
    // goes straight to the accessor.
    CreateTimeDomainCondition(name, kind, condition);
    if (kind == 1) {
        a->m_edge = reader;
        a->m_edgeCondition = condition;
    } else {
        a->m_turn = reader;
        a->m_turnCondition = condition;
    }
    // Optional: an attribute without a turn accessor is still added.
    set->CreateTurnAccessor(i, a->m_turnPair);
    m_catalogue->Append(a);
}

// Builds OneWay from the Direction code instead of a stored column. Two evaluators share the one
// code accessor, one for each side, and UsesCounterpart picks between them by the direction of
// travel. The attribute therefore needs no row in kReversePairs.
void CRoutingLevelReader::AddOneWayAttribute() {
    std::uint32_t d = 0;
    if (!m_catalogue->FindAttribute(u"Direction", &d) || !m_catalogue->Item(d)->m_edge) Inconsistent();
    const CMyUnkPtr<CValueAccessorI> code = m_catalogue->Item(d)->m_edge;
    CMyUnkPtr<CLevelAttribute> a(new CLevelAttribute);
    a->m_kind = 2;
    a->m_name = u"OneWay";
    a->m_position = 1;
    a->m_factor = 1.0f;
    a->m_filled = true;
    a->m_edge = CMyUnkPtr<CValueAccessorI>(new CDirectionEvaluator(code, 0));
    a->m_counterpart = CMyUnkPtr<CValueAccessorI>(new CDirectionEvaluator(code, 1));
    CMyUnkPtr<CTimedValueI> condition;
    // The time-dependent form is split in the same way, both sides wrapping one condition. It
    // exists when the edge set carries the flag attribute for OneWay.
    if (CreateTimeDomainCondition(u"OneWay", 1, condition)) {
        a->m_edgeCondition = CMyUnkPtr<CTimedValueI>(new CTimedDirectionEvaluator(condition, 0));
        a->m_counterpartCondition = CMyUnkPtr<CTimedValueI>(new CTimedDirectionEvaluator(condition, 1));
    }
    m_catalogue->Append(a);
}

// Gives each end-dependent attribute the accessor of its opposite end. Reading FromX on an edge
// travelled against its digitised direction then yields the stored ToX, which is where that
// traversal starts.
void CRoutingLevelReader::LinkReverseAttributes() {
    for (const SReversePair& row : kReversePairs) {
        std::uint32_t a = 0, c = 0;
        const bool hasA = m_catalogue->FindAttribute(row.attribute, &a) && m_catalogue->Item(a)->m_edge;
        const bool hasC = m_catalogue->FindAttribute(row.counterpart, &c);
        if (!hasA || !hasC) {
            if (row.required) Inconsistent();
            continue;
        }
        CLevelAttribute* counterpart = m_catalogue->Item(c);
        // A counterpart that is in the catalogue without edge data is an error even in an optional
        // row; just a missing one may be skipped.
        if (!counterpart->m_edge) Inconsistent();
        m_catalogue->Item(a)->m_counterpart = counterpart->m_edge;
    }
}

bool CRoutingLevelReader::ReadStandardFields() {
    // Writes the index on success alone, so a missing optional field leaves its member as it was.
    // The readers of these members take a negative index as absent.
    auto find = [this](const char16_t* name, std::int32_t* out) {
        std::uint32_t i = 0;
        if (!m_catalogue->FindAttribute(name, &i) || !m_catalogue->Item(i)->m_edge) return false;
        *out = static_cast<std::int32_t>(i);
        return true;
    };
    // These three must exist as edge attributes: Direction decides every traversal question,
    // BlockID leads to the topology block, and Length is recognised by index when turns are
    // enumerated.
    if (!find(u"Direction", &m_direction) || !find(u"BlockID", &m_blockId) || !find(u"Length", &m_length))
        return false;
    find(u"FromAzimuth", &m_fromAzimuth);
    find(u"ToAzimuth", &m_toAzimuth);
    find(u"TurnParticipationType", &m_participation);
    return true;
}

// Answers false with the result untouched when there is no time domain data, the kind is neither
// edge nor turn, or the attribute carries no flag.
bool CRoutingLevelReader::CreateTimeDomainCondition(const std::u16string& name, std::uint32_t kind,
                                                    CMyUnkPtr<CTimedValueI>& out) {
    if (!m_eids || (kind != 1 && kind != 2)) return false;
    CAttributeProviderI* set = kind == 1 ? static_cast<CAttributeProviderI*>(m_edges.Get()) : m_turns.Get();
    if (!set) return false;
    // An attribute has time domains when its set carries its flag attribute.
    std::uint32_t flag = 0;
    if (!set->FindAttribute((name + kTimeDomainFlagSuffix).c_str(), &flag)) return false;
    CTimeDomainEvaluator* e = new CTimeDomainEvaluator;
    // The reference takes hold of the evaluator before Init runs, so an exception there releases
    // it.
    CMyUnkPtr<CTimedValueI> held(e);
    e->Init(m_eids, m_levelIndex, name, set, m_converter, kind);
    out = held;
    return true;
}

bool CRoutingLevelReader::IsPositionFree(std::uint32_t edge, std::uint32_t key, float position) const {
    if (!m_blocked || key >= m_blocked->Entries().size()) return true;
    const SBlockedPosition& e = m_blocked->Entries()[key];
    // An entry closes its edge from its own position onwards. With edge 7 blocked at 0.4, position
    // 0.6 on edge 7 is not free, while 0.3 is, and so is any position on another edge. A key
    // without an entry is free.
    return !(e.edge == edge && e.position <= position);
}

std::uint32_t CRoutingLevelReader::GetCount(std::uint32_t kind) const {
    if (kind == 0) return m_level->GetRecordCount();
    // Edges are counted as directed ones, two for each entry: 100 entries give 200.
    if (kind == 1) return 2 * m_level->GetEntryCount();
    if (kind == 2) return m_turnData ? m_turnData->GetTurnCount() : 0;
    return 0;
}

// Defines an attribute on the edge set and adds it to the catalogue, which works until Complete
// has run. The item is appended last, so a failure on the way leaves the catalogue as it was,
// though the edge set may already have taken the request.
bool CRoutingLevelReader::AddAttribute(const std::u16string& name, std::int32_t kind, const std::u16string& text) {
    if (m_completed || name.empty()) return false;
    try {
        SAttributeRefresh request;
        request.definer = m_catalogue.Object();
        request.name = name;
        request.kind = kind;
        request.text = text;
        if (!m_edges->Refresh(request)) return false;
        std::uint32_t i = 0;
        CMyUnkPtr<CLevelAttribute> a(new CLevelAttribute);
        if (!m_edges->FindAttribute(name.c_str(), &i) || !m_edges->GetAttributeKind(i, &a->m_kind) ||
            !m_edges->GetAttributeScale(i, &a->m_factor) || !m_edges->CreateAccessor(i, a->m_edge) || !a->m_edge)
            return false;
        a->m_name = name;
        a->m_position = 0;
        a->m_filled = true;
        CreateTimeDomainCondition(name, 1, a->m_edgeCondition);
        m_edges->CreateTurnAccessor(i, a->m_turnPair);
        m_catalogue->Append(a);
        return true;
    } catch (CException* e) {
        e->Delete();
        return false;
    }
}

// Goes from the directed edge to its record's BlockID value, from there to the topology block, and
// asks that block for the two ends. True with held false means that the block was read but does
// not hold the edge; from and to are then untouched.
bool CRoutingLevelReader::BlockEntry(std::uint32_t directed, std::uint32_t* from, std::uint32_t* to, bool* held) {
    *held = false;
    CLevelAttribute* a = m_catalogue->Item(static_cast<std::uint32_t>(m_blockId));
    float v = 0;
    std::uint32_t block = 0;
    if (!a || !a->m_edge || !a->m_edge->GetValue(directed / 2, &v) || !ToCode(v, &block)) return false;
    CVirtualRef<CTopologyBlock> b = m_topology->Get(block);
    if (!b) return false;
    SAdjacentEdge ends;
    ends.directed = ~directed;  // set by the block only when it holds the edge
    bool passable = false;
    if (!b->GetEdgeEnds(directed, ends, &passable)) return false;
    if (ends.directed == directed) {
        *held = true;
        *from = ends.from;
        *to = ends.to;
    }
    return true;
}

bool CRoutingLevelReader::GetBlockEntry(std::uint32_t directed, std::uint32_t* from, std::uint32_t* to) {
    bool held = false;
    // Answers true even when the block lacks the edge, so a caller that needs the ends to be set
    // should use FindBlockEntry.
    return BlockEntry(directed, from, to, &held);
}

bool CRoutingLevelReader::FindBlockEntry(std::uint32_t directed, std::uint32_t* from, std::uint32_t* to) {
    bool held = false;
    return BlockEntry(directed, from, to, &held) && held;
}

bool CRoutingLevelReader::HasLinkTable(bool* has) const {
    if (!has) return false;
    *has = m_links != nullptr;
    return true;
}

bool CRoutingLevelReader::ReadLinkValue(std::uint32_t element, std::uint32_t* value) {
    return m_links && m_links->Lookup(element, value);
}

bool CRoutingLevelReader::EnumerateTurnsSlow(const STurnJunction& at, CMyUnkPtr<CTurnEnumerator>& out) {
    CMyUnkPtr<CTurnEnumerator> t;
    if (!GetTurnEnumerator(t)) return false;
    CTopologyBlock* block = JunctionBlock(at.junction);
    if (!block || !t->Begin(at, block)) return false;
    // The caller's reference changes once the walk has begun. On any earlier return the local
    // reference goes and the embedded enumerator becomes available again.
    out = std::move(t);
    return true;
}

bool CRoutingLevelReader::EnumerateTurnsFromSlow(const STurnJunction& at, std::uint32_t arriving,
                                                 std::uint32_t attribute, CMyUnkPtr<CTurnEnumerator>& out) {
    CLevelAttribute* a = m_catalogue->Item(attribute);
    if (!a || !a->m_edge) return false;
    CMyUnkPtr<CTurnEnumerator> t;
    if (!GetTurnEnumerator(t)) return false;
    CTopologyBlock* block = JunctionBlock(at.junction);
    // The enumerator is told when the attribute is the length, which is known by its catalogue
    // index rather than by name.
    const bool isLength = static_cast<std::int32_t>(attribute) == m_length;
    if (!block || !t->BeginFrom(at, arriving, block, a->m_edge, isLength)) return false;
    out = std::move(t);
    return true;
}

bool CRoutingLevelReader::GetTurnEnumerator(CMyUnkPtr<CTurnEnumerator>& out) {
    // A count above zero means that a caller still holds the embedded enumerator, perhaps in the
    // middle of a walk. A nested walk then gets one of its own, prepared from scratch, and any
    // exception while making it becomes false.
    if (m_enumerator.GetCountedMember()->GetCount() != 0) {
        try {
            CMyUnkPtr<CTurnEnumerator> t(new CTurnEnumerator);
            if (!PrepareTurnEnumerator(*t)) return false;
            out = t;
            return true;
        } catch (...) {
            return false;
        }
    }
    // Before Complete the catalogue can still grow, so the embedded enumerator is prepared at each
    // request. Afterwards the preparation made by Complete is reused.
    if (!m_completed && !PrepareTurnEnumerator(m_enumerator)) return false;
    // Taking this reference raises the count tested above, which marks the embedded enumerator as
    // in use until the caller lets go.
    out = CMyUnkPtr<CTurnEnumerator>(&m_enumerator);
    return true;
}

bool CRoutingLevelReader::PrepareTurnEnumerator(CTurnEnumerator& t) {
    const std::uint32_t n = m_catalogue->GetCount();
    CMyUnkPtr<CValueAccessorI> first = m_firstAzimuth, second = m_secondAzimuth;
    // Without bearings from the shapes, the stored azimuths serve, but just when both exist.
    // Otherwise Setup receives two empty accessors.
    if (!first && m_fromAzimuth >= 0 && m_toAzimuth >= 0 && static_cast<std::uint32_t>(m_fromAzimuth) < n &&
        static_cast<std::uint32_t>(m_toAzimuth) < n) {
        first = m_catalogue->Item(static_cast<std::uint32_t>(m_fromAzimuth))->m_edge;
        second = m_catalogue->Item(static_cast<std::uint32_t>(m_toAzimuth))->m_edge;
    }
    return t.Setup(m_edges.Get(), m_noTurnAngles, m_options, m_turnWeights, m_directionReader, first, second);
}

// Ends the building phase. The level counts as completed even if the enumerator could not be
// prepared; the result reports that failure.
bool CRoutingLevelReader::Complete() {
    const bool ok = PrepareTurnEnumerator(m_enumerator);
    m_perBlock = m_level.Get() ? m_level->Topology().GetRecordsPerBlock() : 0;
    // The multiplier is made for divisors above 1; for 0 and 1 it stays 0.
    m_perBlockMultiplier = m_perBlock > 1 ? DivisionMultiplier(m_perBlock) : 0;
    ClearDirect();
    if (m_perBlock != 0 && m_loader) {
        // Keeps the address of the loader's counter, so a later check for removed blocks costs one
        // comparison. The table gets one empty slot for each topology block.
        m_topologyGenerationNow = m_loader->GetGenerationCounter(ELevelBlock::Topology);
        m_directGeneration = *m_topologyGenerationNow;
        m_direct.assign(m_level->Topology().GetBlockCount(), nullptr);
    } else {
        // A zero block size goes with an empty direct table.
        m_perBlock = 0;
    }
    m_completed = true;
    return ok;
}

// Undoes Complete: attributes may be added again, and the embedded enumerator is prepared anew at
// its next use.
void CRoutingLevelReader::Reset() {
    m_enumerator.Clear();
    ClearDirect();
    m_completed = false;
}

void CRoutingLevelReader::ClearDirect() {
    m_direct.clear();
    m_directUsed.clear();
}

// Clears just the slots that were filled and keeps the table's size, so the cost follows the
// blocks used and not the level's block count. Each number in m_directUsed must lie inside the
// table, which DirectBlock checks before adding it.
void CRoutingLevelReader::EmptyDirect() {
    for (std::uint32_t n : m_directUsed) m_direct[n] = nullptr;
    m_directUsed.clear();
}

// Drops all direct pointers as soon as the topology generation has moved, since any of them may
// then name a block that is gone. Complete must have set the counter's address before this runs.
void CRoutingLevelReader::SyncDirect() {
    if (*m_topologyGenerationNow == m_directGeneration) return;
    EmptyDirect();
    m_directGeneration = *m_topologyGenerationNow;
}

// Loads topology block n and remembers its bare pointer for later use. The caller gets no
// reference, so the pointer serves until topology blocks are next taken out; null means that the
// load failed.
CTopologyBlock* CRoutingLevelReader::DirectBlock(std::uint32_t n) {
    SyncDirect();
    CTopologyBlock* block = nullptr;
    {
        // The loader answers from the table, so the table holds the block
        // once this reference goes.
        const CVirtualRef<CCachedBlock> held = m_loader->Load(ELevelBlock::Topology, n);
        block = dynamic_cast<CTopologyBlock*>(held.Get());
    }
    // The load may have taken blocks out.
    SyncDirect();
    // The slot is filled after the second sync, which would otherwise wipe it again whenever the
    // load had moved the generation. A number is noted when its slot was empty, so it enters the
    // used list once.
    if (block && n < m_direct.size()) {
        if (!m_direct[n]) m_directUsed.push_back(n);
        m_direct[n] = block;
    }
    return block;
}

bool CRoutingLevelReader::ReadDirection(std::uint32_t record, std::uint32_t* code) {
    float v = 0;
    return m_directionReader && m_directionReader->GetValue(record, &v) && ToCode(v, code);
}

bool CRoutingLevelReader::UsesCounterpart(std::uint32_t element, CLevelAttribute& a, bool* flag) {
    *flag = false;
    // An attribute that reads the same both ways needs no Direction value, so it stays readable
    // even where that value is not.
    if (!a.m_counterpart) return true;
    std::uint32_t code = 0;
    if (!ReadDirection(element / 2, &code)) return false;
    // Settled: C1: the counterpart (FromX -> ToX, ...) serves the traversal
    // against the digitised direction.
    *flag = !IsAlong(code, element);
    return true;
}

// Finds the accessor, the optional time condition and the number to read them with. Edge data is
// stored per record, so a directed edge is halved; a turn number is used as it stands. The
// pointers are bare and belong to the catalogue item. With code 0, element 11 runs along record 5
// and takes the attribute itself, while element 10 runs against it and takes the counterpart if
// there is one.
bool CRoutingLevelReader::ChooseReader(std::uint32_t element, std::uint32_t kind, std::uint32_t attribute,
                                       CValueAccessorI** reader, CTimedValueI** condition, std::uint32_t* read) {
    CLevelAttribute* a = m_catalogue->Item(attribute);
    if (!a) return false;
    if (kind == 1) {
        if (!a->m_edge) return false;
        bool counterpart = false;
        if (!UsesCounterpart(element, *a, &counterpart)) return false;
        *reader = counterpart ? a->m_counterpart.Object() : a->m_edge.Object();
        *condition = counterpart ? a->m_counterpartCondition.Object() : a->m_edgeCondition.Object();
        *read = element / 2;
        return true;
    }
    if (kind == 2) {
        if (!a->m_turn) return false;
        *reader = a->m_turn.Object();
        *condition = a->m_turnCondition.Object();
        *read = element;
        return true;
    }
    return false;
}

// Reads the time-dependent value when a time is given and the attribute has a condition, else the
// plain one. open becomes 1 for a plain value that is not null; a timed value, a null and kind 0
// all give 0. For kind 0 the value is left untouched.
bool CRoutingLevelReader::ReadValue(std::uint32_t element, std::uint32_t kind, std::uint32_t attribute,
                                    const double* time, float* value, int* open) {
    if (kind == 0) {
        *open = 0;
        return true;
    }
    CValueAccessorI* reader = nullptr;
    CTimedValueI* condition = nullptr;
    std::uint32_t n = 0;
    if (!ChooseReader(element, kind, attribute, &reader, &condition, &n)) return false;
    int isNull = 0;
    if (time && condition) {
        if (!condition->Evaluate(n, time, value, &isNull)) return false;
        // A null answer means that no time domain applies at this time, so the plain value below
        // is read instead.
        if (!isNull) {
            *open = 0;
            return true;
        }
    }
    if (!reader->GetValueEx(n, value, &isNull)) return false;
    *open = isNull ? 0 : 1;
    return true;
}

bool CRoutingLevelReader::ReadAttributeValueAt(std::uint32_t element, std::uint32_t kind, std::uint32_t attribute,
                                               double time, float* value, int* open) {
    return ReadValue(element, kind, attribute, &time, value, open);
}

bool CRoutingLevelReader::ReadAttributeValue(std::uint32_t element, std::uint32_t kind, std::uint32_t attribute,
                                             float* value, int* open) {
    // The null time makes ReadValue pass over any condition.
    return ReadValue(element, kind, attribute, nullptr, value, open);
}

bool CRoutingLevelReader::ReadAttributeWord(std::uint32_t element, std::uint32_t kind, std::uint32_t attribute,
                                            std::uint32_t* word) {
    float v = 0;
    int open = 0;
    if (!ReadAttributeValue(element, kind, attribute, &v, &open)) return false;
    *word = 0;
    // A null value gives the word 0 and success, while a negative value or one that is not finite
    // fails. Without a time, open is 0 just for a null or for kind 0.
    if (open && !ToCode(v, word)) return false;
    return true;
}

// Turns a directed edge into its source id and a flag for travel against the digitised direction.
// GetDirectedEdge goes the other way.
bool CRoutingLevelReader::GetSourceEdge(std::uint32_t directed, std::int32_t* id, std::uint32_t* against) {
    std::uint32_t code = 0;
    if (!ReadDirection(directed / 2, &code)) return false;
    if (!m_level->MapRecordToId(static_cast<std::int32_t>(directed / 2), id)) return false;
    *against = IsAlong(code, directed) ? 0 : 1;
    return true;
}

// With record 5 and code 1, along gives low bit 1, so directed edge 11, which is not passable
// because bit 1 of the code is clear; against gives edge 10, which is. With code 5 the orientation
// bit is set, and along becomes edge 10.
bool CRoutingLevelReader::GetDirectedEdge(std::int32_t id, std::uint32_t against, std::uint32_t* directed,
                                          std::uint32_t* passable) {
    std::int32_t record = 0;
    std::uint32_t code = 0;
    // A negative record must be refused here, as the cast below would turn -1 into 4294967295.
    if (!m_level->MapIdToRecord(id, &record) || record < 0) return false;
    if (!ReadDirection(static_cast<std::uint32_t>(record), &code)) return false;
    // Settled: C1: along (against 0) is the direction bit that differs from bit 2.
    const std::uint32_t d = ((code >> 2) & 1u) ^ (against ? 0u : 1u);
    *directed = static_cast<std::uint32_t>(record) * 2 + d;
    *passable = (code >> d) & 1u;
    return true;
}

// Adds the two passability bits of the code: 3 gives 2, 2 gives 1, and 4, which has just the
// orientation bit, gives 0.
bool CRoutingLevelReader::GetPassableDirections(std::int32_t id, std::uint32_t* count) {
    std::int32_t record = 0;
    std::uint32_t code = 0;
    if (!m_level->MapIdToRecord(id, &record) || record < 0) return false;
    if (!ReadDirection(static_cast<std::uint32_t>(record), &code)) return false;
    *count = (code & 1u) + ((code >> 1) & 1u);
    return true;
}

// Bits 0 and 1 of the code belong to the directed edges with low bit 0 and 1. The orientation bit
// plays no part here.
bool CRoutingLevelReader::IsEdgePassable(std::uint32_t directed, std::uint32_t* passable) {
    std::uint32_t code = 0;
    if (!ReadDirection(directed / 2, &code)) return false;
    *passable = (code >> (directed & 1u)) & 1u;
    return true;
}

bool CRoutingLevelReader::IsAlongDigitising(std::uint32_t directed, std::uint32_t* along) {
    std::uint32_t code = 0;
    if (!ReadDirection(directed / 2, &code)) return false;
    *along = IsAlong(code, directed) ? 1 : 0;
    return true;
}

bool CRoutingLevelReader::GetDefaultRoadGroups(CMyUnkPtr<CGroupTable>& out) const {
    if (!m_defaultGroups) return false;
    out = m_defaultGroups;
    return true;
}

bool CRoutingLevelReader::HasTurnParticipation(bool* has) const {
    if (!has) return false;
    *has = m_participation >= 0;
    return true;
}

// One stored code packs two 2-bit values, the lower pair for low bit 0 and the next pair for low
// bit 1. Code 9 gives 1 for the even directed edge and 2 for the odd one. The accessor needs no
// test, because the index is set just for an item that has one.
bool CRoutingLevelReader::GetTurnParticipation(std::uint32_t directed, std::uint32_t* value) {
    if (m_participation < 0 || !value) return false;
    float v = 0;
    std::uint32_t code = 0;
    if (!m_catalogue->Item(static_cast<std::uint32_t>(m_participation))->m_edge->GetValue(directed / 2, &v) ||
        !ToCode(v, &code))
        return false;
    *value = ((directed & 1u) ? code >> 2 : code) & 3u;
    return true;
}

bool CRoutingLevelReader::GetTimeZoneConverter(CMyUnkPtr<CTimeZoneConverter>& out) const {
    if (!m_converter) return false;
    out = m_converter;
    return true;
}

bool CRoutingLevelReader::ReadExitValue(std::uint32_t n, bool* bit) {
    // A level without exits answers successfully that the bit is clear.
    if (!m_exits) {
        *bit = false;
        return true;
    }
    return m_exits->TestExitBit(n, bit);
}

bool CRoutingLevelReader::ReadExitMapValue(std::uint32_t directed, std::uint32_t* mapped, double* first,
                                           double* second) {
    // Unlike ReadExitValue, a missing map is a failure here, and the outputs stay unset.
    return m_exitMap && m_exitMap->LookupExit(directed, mapped, first, second);
}

void CRoutingLevelReader::ReleaseBuffers() {
    // The embedded enumerator, when no caller holds it, lets go of the
    // block it walked last, so that the block goes with the cache's
    // rather than at the next walk; a held one may be inside a walk.
    if (m_enumerator.GetCountedMember()->GetCount() == 0) m_enumerator.ReleaseBlock();
    // The direct table is emptied right after the blocks are dropped, since its bare pointers may
    // no longer name anything. The pointer tests matter because the destructor also comes here for
    // a reader that was never opened or whose Open threw.
    if (m_loader) m_loader->DropLevelBlocks();
    EmptyDirect();
    if (m_level) m_level->FlushSource();
    if (m_edges) m_edges->ReleaseElement();
    if (m_topology) m_topology->Clear();
    if (m_exits) m_exits->Clear();
    if (m_exitMap) m_exitMap->Clear();
    if (m_turnData) m_turnData->ReleaseBlocks();
}
