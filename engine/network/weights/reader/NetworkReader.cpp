/*
 * Opens a routing network from a parameter map and hands out its hierarchy levels. The path's
 * extension picks one of two routes, a settings file or a descriptor, and both fill the same
 * members: group tables, level tables, distance calculator and level count. Open then makes one
 * level reader per level in index order, all on one block cache, whose size is fitted to the
 * opened levels unless the caller gave one. Inside, failures travel as exceptions; Create and
 * OpenRoutingNetwork turn them into false plus error information.
 */
#include "engine/network/weights/reader/NetworkReader.h"

#include <algorithm>
#include <limits>

#include "engine/coordsys/objects/PathResolver.h"
#include "engine/coordsys/systems/Distance.h"
#include "engine/core/runtime/Exceptions.h"
#include "engine/core/text/CaseCompare.h"
#include "engine/network/config/descriptor/NetworkDescriptor.h"
#include "engine/network/model/DbfSourceTable.h"
#include "engine/network/model/tables/NetworkSettings.h"
#include "engine/network/weights/ValueSources.h"
#include "platform/mfc/file.h"

namespace {

// Capacity in characters of the path buffers; the resolver is told the same number, so buffer and
// argument must change together.
constexpr int kResolveBuffer = 260;

// The extension is passed with its dot and compared with the text from the last dot on, so
// "net.rs.bak" counts as ".bak". A dot before the last separator belongs to a folder:
// "net.rs\data" has no extension.
bool HasExtension(const std::u16string& path, const char16_t* extension) {
    const std::size_t slash = path.find_last_of(u"\\/");
    const std::size_t dot = path.rfind(u'.');
    if (dot == std::u16string::npos || (slash != std::u16string::npos && dot < slash)) return false;
    return WideStrCompareNoCase(path.c_str() + dot, extension) == 0;
}

// The road-group table of a speed-class table: one value (the speed) and
// name per class.
CMyUnkPtr<CGroupTable> GroupsOf(const CMyUnkPtr<CSpeedClassTable>& speeds) {
    CMyUnkPtr<CGroupTable> out;
    // No speed table gives an empty handle, which OpenDescriptor stores as it is.
    if (!speeds) return out;
    CGroupTable* t = CreateCounted<CGroupTable>(out);
    if (!t->SetSize(speeds->GetCount())) AfxThrowNotSupportedException();
    for (std::uint32_t i = 0; i < speeds->GetCount(); ++i) {
        float v = 0;
        const std::u16string name = speeds->GetName(i);
        // One class that cannot be read or stored ends the whole open, so a table with gaps is not
        // handed on.
        if (!speeds->GetSpeed(i, &v) || !t->SetValue(i, v) || !t->SetName(i, name.c_str()))
            AfxThrowNotSupportedException();
    }
    return out;
}

// What the blocked-position set asks of a level, over its level reader.
class CBlockedLevel final : public CBlockedLevelI {
public:
    explicit CBlockedLevel(CMyUnkPtr<CRoutingLevelReader> level) : m_level(std::move(level)) {}
    bool GetDirectedEdges(std::uint32_t edge, std::uint32_t* along, std::uint32_t* against) override {
        // Edge ids are signed further down; an id above 2^31 - 1 would turn negative in the cast,
        // so it is refused here.
        if (edge > static_cast<std::uint32_t>(std::numeric_limits<std::int32_t>::max())) return false;
        // Both lookups need a place for the passable answer, but it is dropped: only the success
        // of the two calls decides the result.
        std::uint32_t passable = 0;
        return m_level->GetDirectedEdge(static_cast<std::int32_t>(edge), 0, along, &passable) &&
               m_level->GetDirectedEdge(static_cast<std::int32_t>(edge), 1, against, &passable);
    }
    bool MapToNextLevel(std::uint32_t d, std::uint32_t* next, double* first, double* second) override {
        return m_level->ReadExitMapValue(d, next, first, second);
    }
    CMyUnknownI* GetCountedMember() override { return &m_member; }

private:
    CMyUnkMember<CBlockedLevel> m_member{this, FALSE};
    // Levels are counted with the network, so holding this handle keeps the whole network open as
    // long as the adapter lives.
    CMyUnkPtr<CRoutingLevelReader> m_level;
};

// The body's answer; false with the exception reported to error (the memory
// exception's code for an allocation failure).
template <class F>
bool Reported(CIMErrorInfo* error, F&& body) {
    try {
        // A false from the body itself passes through without anything being written to error
        // here.
        return body();
    } catch (CException* e) {
        CIMExceptionEx::ReportTo(e, error);
        // MFC exceptions are thrown as pointers and belong to the handler that ends them, so this
        // one is deleted, but only after the report has read it.
        e->Delete();
    } catch (const std::bad_alloc&) {
        ReportErrorCode(error, -3);
    }
    return false;
}

}  // namespace

// On a hit, out points into the map's own string and holds only while that entry stays unchanged.
// On a miss out keeps its earlier value, so callers must look at the result before using it.
bool CStringMap::Lookup(int key, const WCHAR** out) const {
    const auto it = m_items.find(key);
    if (it == m_items.end()) return false;
    *out = it->second.c_str();
    return true;
}

// 1 is a settings file, 2 a descriptor, 0 neither; Open refuses 0. An exception during the test
// also ends as 0.
int GetRoutingFileKind(const std::u16string& path) {
    try {
        if (HasExtension(path, u".rni")) return 1;
        if (HasExtension(path, u".rs")) return 2;
    } catch (...) {
    }
    return 0;
}

// " +250x" gives 250, while "-5", "abc" and "0" give the default, as does a null text.
std::uint32_t BlockCacheSizeOf(const WCHAR* text) {
    if (!text) return kDefaultBlockCacheSize;
    // Decimal digits after an optional sign, as a C-library conversion
    // reads them; anything after them is ignored.
    const WCHAR* p = text;
    while (*p == u' ' || *p == u'\t') ++p;
    bool negative = false;
    // One sign at most is taken: in "+-5" the second sign stops the digit loop at once, the value
    // stays 0 and the default results.
    if (*p == u'+' || *p == u'-') negative = *p++ == u'-';
    std::uint64_t value = 0;
    for (; *p >= u'0' && *p <= u'9'; ++p) {
        value = value * 10 + static_cast<std::uint64_t>(*p - u'0');
        // Holding the value at one past the bound keeps a long run of digits from overflowing: the
        // next round multiplies at most bound + 1 by ten, which fits 64 bits, and is cut back
        // again. The extra one still marks the size as too large for the final test.
        if (value > kMaxBlockCacheSize) value = std::uint64_t{kMaxBlockCacheSize} + 1;
    }
    // Settled: a negative size, which would wrap to an unbounded table, and
    // 0 give the default; sizes past the bound are taken as the bound.
    if (negative || value == 0) return kDefaultBlockCacheSize;
    return value > kMaxBlockCacheSize ? kMaxBlockCacheSize : static_cast<std::uint32_t>(value);
}

CRoutingNetworkReader::~CRoutingNetworkReader() {
    // Levels first: they hold blocks of the shared cache and the tables.
    m_levels.clear();
}

bool CRoutingNetworkReader::Create(const CStringMap& params, const CMyUnkPtr<ISourceTable>& first,
                                   const CMyUnkPtr<CCountedCallback>& resolver,
                                   CMyUnkPtr<CRoutingNetworkReader>& out, CIMErrorInfo* error) {
    return Reported(error, [&] {
        CMyUnkPtr<CRoutingNetworkReader> reader;
        CreateCounted<CRoutingNetworkReader>(reader);
        // With neither a shared cache nor a descriptor, Open works on a cache of its own and loads
        // the descriptor from the path.
        reader->Open(params, nullptr, first, {}, resolver);
        // Assigned only once Open has returned: if it throws, out is unchanged and the half-opened
        // reader goes with the local handle.
        out = reader;
        return true;
    });
}

void CRoutingNetworkReader::Open(const CStringMap& params, CNetworkCache* cache,
                                 const CMyUnkPtr<ISourceTable>& first,
                                 const CMyUnkPtr<netcfg::CNetworkDescriptor>& descriptor,
                                 const CMyUnkPtr<CCountedCallback>& resolver) {
    m_resolver = resolver;
    m_descriptor = descriptor;
    const WCHAR* text = nullptr;
    if (!params.Lookup(kNetworkPathKey, &text)) AfxThrowNotSupportedException();
    m_path = text;
    if (!params.Lookup(kTurnSettingsKey, &text)) AfxThrowNotSupportedException();
    m_turnSettingsPath = text;
    const bool sized = params.Lookup(kCacheSizeKey, &text);
    // After a failed lookup text still points at the turn settings path, so null is passed
    // explicitly to get the default.
    m_cacheSize = BlockCacheSizeOf(sized ? text : nullptr);
    // Read by the same rules as the size: a budget of 0 or without digits becomes
    // kDefaultBlockCacheSize, which leaves no room for growth in FittedBlockCacheSize. The larger
    // default budget applies only when the key is absent.
    const std::uint32_t budget =
        params.Lookup(kCacheBudgetKey, &text) ? BlockCacheSizeOf(text) : kDefaultBlockCacheBudget;
    m_levelFlag = false;
    if (params.Lookup(kLevelFlagKey, &text)) {
        // Any decimal value other than 0.
        const WCHAR* p = text;
        while (*p == u' ' || *p == u'\t') ++p;
        if (*p == u'+' || *p == u'-') ++p;
        bool nonZero = false;
        // No number is built, so the length of the text does not matter: "007" and "-1" set the
        // flag, "0x1" does not, since the scan stops at the x.
        for (; *p >= u'0' && *p <= u'9'; ++p) nonZero = nonZero || *p != u'0';
        m_levelFlag = nonZero;
    }

    // Whichever route is taken sets m_levelCount, on which the vectors, the cache and the level
    // loop below depend.
    m_kind = GetRoutingFileKind(m_path);
    if (m_kind == 1)
        OpenSettingsFile(m_path, cache, first);
    else if (m_kind == 2)
        OpenDescriptor(m_path, cache, first);
    else
        AfxThrowNotSupportedException();

    // Must precede the level loop, where FillCommon takes each level's list of blocked positions
    // from this set.
    m_blocked.Init(this);
    m_levels.clear();
    // The slots start out null and are filled one by one, which is why GetLevel and ReleaseCaches
    // test them.
    m_levels.resize(m_levelCount);
    m_options.assign(m_levelCount, {});
    m_weightNames.assign(m_levelCount, {});

    CMyUnkPtr<CLevelBlockCache> blocks;
    CreateCounted<CLevelBlockCache>(blocks);
    blocks->Setup(m_cacheSize, m_levelCount);
    for (std::uint32_t i = 0; i < m_levelCount; ++i) {
        m_levels[i] = std::make_unique<CRoutingLevelReader>(&m_member);
        if (m_kind == 1)
            OpenSettingsLevel(i, blocks, *m_levels[i]);
        else
            OpenDescriptorLevel(i, blocks, *m_levels[i]);
    }
    // A size given by the caller is kept as it is. The fitting has to wait until the levels are
    // open, because the block counts come from their data.
    if (!sized) {
        // A fixed size thrashes on a large network: the tables are sized to
        // hold every block of the levels, within the budget.
        std::vector<SLevelBlockCount> counts;
        for (const auto& level : m_levels) {
            CLevelData& data = level->Level();
            SLevelBlockCount c;
            c.topology = data.Topology().GetBlockCount();
            // A level without a weights file adds 0 to that sum.
            if (netweights::CWeightsFileI* w = data.EdgeWeights()) c.edgeWeights = w->GetBlockCount();
            if (netweights::CWeightsFileI* w = data.TurnWeights()) c.turnWeights = w->GetBlockCount();
            counts.push_back(c);
        }
        const std::uint32_t fitted = FittedBlockCacheSize(counts, budget);
        if (fitted != m_cacheSize) {
            m_cacheSize = fitted;
            blocks->Setup(m_cacheSize, m_levelCount);
        }
    }
}

std::uint32_t FittedBlockCacheSize(const std::vector<SLevelBlockCount>& levels, std::uint32_t budget) {
    // Totals over all levels, one for each kind of block. They are 64 bits wide so that adding
    // many 32-bit counts cannot wrap.
    std::uint64_t topology = 0, edges = 0, turns = 0;
    for (const SLevelBlockCount& c : levels) {
        topology += c.topology;
        edges += c.edgeWeights;
        turns += c.turnWeights;
    }
    // A budget above the general bound is cut to it.
    const std::uint32_t top = std::min(budget, kMaxBlockCacheSize);
    auto holds = [&](std::uint32_t size) {
        return CLevelBlockCache::CapacityOf(ELevelBlock::Topology, size) >= topology &&
               CLevelBlockCache::CapacityOf(ELevelBlock::EdgeWeights, size) >= edges &&
               CLevelBlockCache::CapacityOf(ELevelBlock::TurnWeights, size) >= turns;
    };
    // The default is also the floor: a budget at or below it does not shrink the tables.
    if (holds(kDefaultBlockCacheSize) || top <= kDefaultBlockCacheSize) return kDefaultBlockCacheSize;
    // Not even the largest allowed size holds every block, so that size is used and some blocks
    // will not fit at the same time.
    if (!holds(top)) return top;
    // The smallest multiple of 100 above the default that holds them all.
    std::uint32_t low = kDefaultBlockCacheSize / 100, high = top / 100;
    // Bisection in units of 100; it relies on CapacityOf not falling as the size grows. From low 4
    // and high 9, mid is 6; if 600 holds, high becomes 6, then mid is 5; if 500 does not hold, low
    // becomes 5, the loop ends and 600 is returned.
    while (low + 1 < high) {
        const std::uint32_t mid = low + (high - low) / 2;
        (holds(mid * 100) ? high : low) = mid;
    }
    return high * 100;
}

std::u16string CRoutingNetworkReader::Resolve(const std::u16string& value, const char16_t* key) const {
    WCHAR buffer[kResolveBuffer];
    // A missing resolver counts as a failure too. The error carries the network file and the key,
    // so the user can see which entry did not resolve.
    if (!m_resolver || !m_resolver->ResolvePath(value.c_str(), buffer, kResolveBuffer))
        ThrowIMException(-1, m_path.c_str(), key);
    return buffer;
}

void CRoutingNetworkReader::OpenSettingsFile(const std::u16string& path, CNetworkCache* cache,
                                             const CMyUnkPtr<ISourceTable>& first) {
    // Stands in when the caller shares no cache and ends with this call, so whatever is needed
    // later is moved into members below.
    CNetworkCache local;
    CNetworkCache& c = cache ? *cache : local;
    SNetworkObjects objects;
    CIMErrorInfo error;
    if (!c.OpenSettings(path, first, 1, &ValueSourceMaker(), objects, &error))
        ThrowIMException(error.Code(), error.Text1(), error.Text2());
    m_levelTables = objects.levels;
    m_calculator = objects.calculator;

    m_settings = std::make_unique<SNetworkSettings>();
    ReadNetworkSettings(path.c_str(), *m_settings);
    m_levelCount = static_cast<std::uint32_t>(m_settings->levels.size());
    m_alternativeFolder.clear();
    // This folder is optional: if it does not resolve, it stays empty and the open goes on, unlike
    // the default groups below, whose failure throws.
    if (!m_settings->alternativeFolder.empty()) {
        WCHAR buffer[kResolveBuffer];
        if (m_resolver && m_resolver->ResolvePath(m_settings->alternativeFolder.c_str(), buffer, kResolveBuffer))
            m_alternativeFolder = buffer;
    }
    const std::u16string groupsPath = Resolve(m_settings->defaultGroups, u"[General] DefaultGroups");
    CFile file;
    if (!file.Open(groupsPath.c_str(), CFile::modeRead | CFile::shareDenyNone)) ThrowIMException(-14, groupsPath.c_str());
    file.SeekToBegin();
    CGroupTable* defaults = CreateCounted<CGroupTable>(m_defaultGroups);
    defaults->Read(file);
    // A second table filled from the first, so the current groups and the defaults are separate
    // objects.
    CGroupTable* groups = CreateCounted<CGroupTable>(m_groups);
    groups->CopyFrom(*defaults);
    file.Close();
}

void CRoutingNetworkReader::OpenDescriptor(const std::u16string& path, CNetworkCache* cache,
                                           const CMyUnkPtr<ISourceTable>& first) {
    // A descriptor passed to Open is used without reading the file again.
    if (!m_descriptor) {
        CMyUnkPtr<netcfg::CNetworkDescriptor> d;
        CreateCounted<netcfg::CNetworkDescriptor>(d);
        d->Load(path.c_str());
        m_descriptor = d;
    }
    CNetworkCache local;
    CNetworkCache& c = cache ? *cache : local;
    SNetworkObjects objects;
    CIMErrorInfo error;
    if (!c.Open(path, *m_descriptor, &ValueSourceMaker(), objects, &error, first))
        ThrowIMException(error.Code(), error.Text1(), error.Text2());
    m_levelTables = objects.levels;
    m_calculator = objects.calculator;
    m_timeZones = objects.timeZones;
    m_defaultGroups = GroupsOf(objects.defaultGroups);
    // Without groups of its own the network takes the defaults, but through a second GroupsOf
    // call, so the two members are still separate tables.
    m_groups = GroupsOf(objects.groups ? objects.groups : objects.defaultGroups);

    m_levelCount = static_cast<std::uint32_t>(m_descriptor->GetLevelCount());
    m_alternativeFolder.clear();
    LPCWSTR level0 = nullptr;
    if (!m_descriptor->GetLevelName(0, &level0) || !level0) AfxThrowNotSupportedException();
    // The turn file lies beside the first level's files (in the network
    // folder), not beside the descriptor.
    CreateCounted<netturns::CTurnData>(m_turnData);
    m_turnData->Load(level0, m_levelCount);

    CreateCounted<CEidIndexSet>(m_eidIndexes);
    const std::vector<SEidSource> sources = DescriptorEidSources(*m_descriptor);
    m_eidIndexes->Load(sources, ValueSourceMaker());
    // The first source whose lookup succeeds supplies m_eids and the rest are not tried;
    // OpenDescriptorLevel gives this one index to every level.
    for (const SEidSource& s : sources) {
        if (m_eidIndexes->Get(s.name, 1, m_eids)) break;
    }
}

// Sets the parameters both kinds of network share; path, road kind, options and weight names are
// left to the caller. The source is handed back as well, because its block size can be set only
// after the level has been opened.
void CRoutingNetworkReader::FillCommon(std::uint32_t i, const CMyUnkPtr<CLevelBlockCache>& cache,
                                       CLevelOpenParams& p, CMyUnkPtr<CTableLevelSource>& source) const {
    p.levelIndex = i;
    p.alternativeFolder = m_alternativeFolder;
    p.groups = m_groups;
    p.defaultGroups = m_defaultGroups;
    // The level's table as its source: fields, ids and shapes.
    CMyUnkPtr<ISourceTable> table;
    if (m_levelTables && m_levelTables->GetAt(static_cast<int>(i), table) && table) {
        CreateCounted<CTableLevelSource>(source);
        // A missing table, or one that does not open, is no error: the level is opened with an
        // empty source, and the caller then skips the block size.
        if (source->Open(table)) p.source = CMyUnkPtr<CLevelSourceI>(source.Object());
        else source.Reset();
    }
    p.cache = cache;
    if (!m_blocked.GetLevelList(i, p.blocked)) AfxThrowNotSupportedException();
    // Each level gets its own turn weights, read afresh from the same settings file.
    CTurnWeights* weights = CreateCounted<CTurnWeights>(p.turnWeights);
    weights->ReadSettings(m_turnSettingsPath.c_str());
    p.noTurnAngles = m_levelFlag;
}

void CRoutingNetworkReader::OpenSettingsLevel(std::uint32_t i, const CMyUnkPtr<CLevelBlockCache>& cache,
                                              CRoutingLevelReader& level) {
    const SNetworkLevelSettings& s = m_settings->levels[i];
    CLevelOpenParams p;
    p.roadKind = 1;
    p.levelPath = Resolve(s.tpc, (u"[" + LevelSectionName(i) + u"] TPC").c_str());
    // Exits lead to the next level, so the last one has none whatever its settings say: with three
    // levels, index 2 is opened without them.
    const bool last = i + 1 == m_levelCount;
    CreateCounted<CCountedFlags>(p.options, !s.disableExits && !last, s.enableAllTurns, !s.disableTurnAngleTime,
                                 !s.disableTurnGroupTime);
    CreateCounted<CWeightNameList>(p.weightNames, s.weights);
    CMyUnkPtr<CTableLevelSource> source;
    FillCommon(i, cache, p, source);
    // The level and GetLevelOptions share this one object; it is not a copy.
    m_options[i] = p.options;
    m_weightNames[i] = p.weightNames;
    level.Open(p);
    // The level's records lie in the table in record order, in blocks of
    // the level's size.
    if (source) source->SetLevelBlockSize(level.Level().Topology().GetRecordsPerBlock());
}

CMyUnkPtr<CCountedFlags> CRoutingNetworkReader::MakeLevelOptions(std::uint32_t i) const {
    bool allTurns = false, turnAngleTime = true;
    const int level = static_cast<int>(i);
    LPCWSTR name = nullptr, value = nullptr;
    // Names and values are compared ignoring case, and only "yes" for the one and "no" for the
    // other change a default. Nothing switches back, so an "EnableAllTurns" of "yes" followed by
    // "no" stays on. An entry with a null name or value is skipped without ending the scan.
    for (int j = 0; m_descriptor->GetLevelParam(level, j, &name, &value); ++j) {
        if (!name || !value) continue;
        if (WideStrCompareNoCase(name, u"EnableAllTurns") == 0 && WideStrCompareNoCase(value, u"yes") == 0)
            allTurns = true;
        if (WideStrCompareNoCase(name, u"UseTurnTime") == 0 && WideStrCompareNoCase(value, u"no") == 0)
            turnAngleTime = false;
    }
    CMyUnkPtr<CCountedFlags> out;
    // The first flag again keeps exits off the last level. The fourth, which a settings file can
    // switch on, is always off for a descriptor.
    CreateCounted<CCountedFlags>(out, i + 1 < m_levelCount, allTurns, turnAngleTime, false);
    return out;
}

void CRoutingNetworkReader::OpenDescriptorLevel(std::uint32_t i, const CMyUnkPtr<CLevelBlockCache>& cache,
                                                CRoutingLevelReader& level) {
    LPCWSTR name = nullptr;
    if (!m_descriptor->GetLevelName(static_cast<int>(i), &name) || !name) ThrowIMException(-9);
    CLevelOpenParams p;
    p.roadKind = 2;
    p.levelPath = name;
    p.options = MakeLevelOptions(i);
    // Left empty here, where a settings level passes the weight names it lists.
    CreateCounted<CWeightNameList>(p.weightNames);
    CMyUnkPtr<CTableLevelSource> source;
    FillCommon(i, cache, p, source);
    // Turn data, edge ids and time zones are handed over only on this route; a settings level
    // leaves all three empty.
    if (m_turnData) m_turnData->GetLevelTurnData(i, p.turnData);
    p.eids = m_eids;
    p.timeZones = m_timeZones;
    m_options[i] = p.options;
    m_weightNames[i] = p.weightNames;
    level.Open(p);
    // The level's records lie in the table in record order, in blocks of
    // the level's size.
    if (source) source->SetLevelBlockSize(level.Level().Topology().GetRecordsPerBlock());
}

bool CRoutingNetworkReader::GetLevel(std::uint32_t index, CMyUnkPtr<CRoutingLevelReader>& out) {
    if (index >= m_levelCount || index >= m_levels.size() || !m_levels[index]) return false;
    CRoutingLevelReader* level = m_levels[index].get();
    // The handle points at the level but counts on the network, so letting it go does not delete
    // the level, which m_levels owns.
    out.Attach(level, level->GetCountedMember());
    return true;
}

bool CRoutingNetworkReader::GetLevel(std::uint32_t i, CMyUnkPtr<CBlockedLevelI>& out) {
    CMyUnkPtr<CRoutingLevelReader> level;
    if (!GetLevel(i, level)) return false;
    // Every call makes a new adapter; out is left alone when the level does not exist.
    CreateCounted<CBlockedLevel>(out, level);
    return true;
}

bool CRoutingNetworkReader::GetBlockedPositions(CMyUnkPtr<CBlockedPositionSet>& out) {
    // The set is embedded in the reader, so its handle counts on the reader's own member and keeps
    // the network open.
    out.Attach(&m_blocked, &m_member);
    return true;
}

bool CRoutingNetworkReader::GetDistanceCalculator(CMyUnkPtr<CDistanceCalcI>& out) const {
    if (!m_calculator) return false;
    out = m_calculator;
    return true;
}

void CRoutingNetworkReader::ReleaseCaches() {
    // A slot can still be null if Open threw before reaching that level.
    for (const auto& level : m_levels)
        if (level) level->ReleaseBuffers();
    if (m_levelTables) m_levelTables->ReleaseBuffers();
}

CMyUnkPtr<CCountedFlags> CRoutingNetworkReader::GetLevelOptions(std::uint32_t index) const {
    // An index out of range gives an empty handle, not an error, so callers must test the result.
    return index < m_options.size() ? m_options[index] : CMyUnkPtr<CCountedFlags>();
}

CMyUnkPtr<CWeightNameList> CRoutingNetworkReader::GetWeightNames(std::uint32_t index) const {
    return index < m_weightNames.size() ? m_weightNames[index] : CMyUnkPtr<CWeightNameList>();
}

bool CRoutingNetworkReader::GetTurnData(CMyUnkPtr<netturns::CTurnData>& out) const {
    // out is overwritten even when the answer is false: the settings route loads no turn data,
    // which leaves it empty.
    out = m_turnData;
    return static_cast<bool>(out);
}

bool OpenRoutingNetwork(const CStringMap& params, const CMyUnkPtr<ISourceTable>& first,
                        CMyUnkPtr<CRoutingNetworkReader>& out, CIMErrorInfo* error) {
    // Create reports its own failures; this outer guard covers making the resolver.
    return Reported(error, [&] {
        CMyUnkPtr<CCountedCallback> resolver;
        CreateCounted<CCountedCallback>(resolver);
        return CRoutingNetworkReader::Create(params, first, resolver, out, error);
    });
}
