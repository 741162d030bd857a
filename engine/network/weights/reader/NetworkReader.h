// An opened routing network: one counted object that holds a level reader
// per hierarchy level, the block cache they share, the level tables, the
// road-group tables, the distance calculator, the blocked positions and,
// for a descriptor-described network, the turn data, the element-id index
// and the time-zone table.
//
// A network is given as a settings file (".rni") or a descriptor (".rs").
// The level readers are counted with the network: a handle to a level keeps
// the whole network open, and the last release of any handle frees it.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/runtime/CIMError.h"
#include "engine/network/model/tables/EidIndex.h"
#include "engine/network/model/tables/NetworkCache.h"
#include "engine/network/weights/blocked/BlockedPositions.h"
#include "engine/network/weights/reader/LevelReader.h"
#include "engine/network/weights/reader/TableLevelSource.h"
#include "engine/network/weights/turns/TurnData.h"

class CCountedCallback;
class CDistanceCalcI;

// The open parameters, integer keys to texts:
//   1 the network file (".rni" or ".rs"), required;
//   3 the settings file with the section "TurnWeights" (may be empty), required;
//   4 the block cache size in entries (decimal; absent, 0, not a number or
//     out of range: 65536);
//   5 the level flag: any value but 0 makes every level's turn enumerator
//     work without turn-angle times.
class CStringMap {
public:
    void SetAt(int key, const std::u16string& value) { m_items[key] = value; }
    void RemoveKey(int key) { m_items.erase(key); }
    // False when the key is absent.
    bool Lookup(int key, const WCHAR** out) const;

private:
    std::map<int, std::u16string> m_items;
};

inline constexpr int kNetworkPathKey = 1;
inline constexpr int kTurnSettingsKey = 3;
inline constexpr int kCacheSizeKey = 4;
inline constexpr int kLevelFlagKey = 5;
// Without key 4 the cache is sized from the network's level files, up to
// the size key 6 gives (its text read as key 4's).
inline constexpr int kCacheBudgetKey = 6;

inline constexpr std::uint32_t kDefaultBlockCacheSize = 65536;
// Larger sizes are taken as this: the tables are sized from it up front.
inline constexpr std::uint32_t kMaxBlockCacheSize = 1u << 24;

// 1 for ".rni", 2 for ".rs" (any case), 0 for any other extension or none.
int GetRoutingFileKind(const std::u16string& path);

// The cache size that key 4's text gives.
std::uint32_t BlockCacheSizeOf(const WCHAR* text);

// The budget of a cache sized from the level files when key 6 is absent:
// every block of a network of about 8 million streets.
inline constexpr std::uint32_t kDefaultBlockCacheBudget = 1u << 22;
// Blocks of one level's files.
struct SLevelBlockCount {
    std::uint32_t topology = 0, edgeWeights = 0, turnWeights = 0;
};
// The smallest cache size whose tables hold every topology and weights
// block of the levels at once, at least the default size and at most the
// budget (a multiple of 100, as the tables are sized from size / 100).
std::uint32_t FittedBlockCacheSize(const std::vector<SLevelBlockCount>& levels, std::uint32_t budget);

class CRoutingNetworkReader final : public CBlockedLevelSourceI {
public:
    CRoutingNetworkReader() = default;
    ~CRoutingNetworkReader() override;
    CRoutingNetworkReader(const CRoutingNetworkReader&) = delete;
    CRoutingNetworkReader& operator=(const CRoutingNetworkReader&) = delete;

    // Opens the network into a new reader; false, reported to error (may be
    // null), with out unchanged on failure.
    static bool Create(const CStringMap& params, const CMyUnkPtr<ISourceTable>& first,
                       const CMyUnkPtr<CCountedCallback>& resolver, CMyUnkPtr<CRoutingNetworkReader>& out,
                       CIMErrorInfo* error);

    // Fills the reader; failures are exceptions: the not-supported
    // exception for a missing key 1 or 3, another file kind, a descriptor
    // without level 0; CIMExceptionEx -1 for a missing settings key or a
    // value the resolver refuses, -14 naming the "DefaultGroups" file when
    // it cannot be opened, -9 for a level the descriptor lacks, and the
    // network cache's and the level files' own errors.
    void Open(const CStringMap& params, CNetworkCache* cache, const CMyUnkPtr<ISourceTable>& first,
              const CMyUnkPtr<netcfg::CNetworkDescriptor>& descriptor, const CMyUnkPtr<CCountedCallback>& resolver);

    std::uint32_t GetLevelCount() override { return m_levelCount; }
    // False when index is not below the level count.
    bool GetLevel(std::uint32_t index, CMyUnkPtr<CRoutingLevelReader>& out);
    bool GetLevel(std::uint32_t i, CMyUnkPtr<CBlockedLevelI>& out) override;
    // The blocked positions, counted with the network; true.
    bool GetBlockedPositions(CMyUnkPtr<CBlockedPositionSet>& out);
    bool GetDistanceCalculator(CMyUnkPtr<CDistanceCalcI>& out) const;
    // Drops every level's decoded blocks and the level tables' buffered
    // records; nothing is closed.
    void ReleaseCaches();
    CMyUnknownI* GetCountedMember() { return &m_member; }

    int GetFileKind() const { return m_kind; }
    // The block cache's size: key 4's, else fitted to the level files.
    std::uint32_t GetCacheSize() const { return m_cacheSize; }
    bool GetLevelFlag() const { return m_levelFlag; }
    const std::u16string& GetAlternativeFolder() const { return m_alternativeFolder; }
    // The options a level was opened with (empty before the open).
    CMyUnkPtr<CCountedFlags> GetLevelOptions(std::uint32_t index) const;
    // The weight names a level was opened with (empty before the open).
    CMyUnkPtr<CWeightNameList> GetWeightNames(std::uint32_t index) const;
    bool GetTurnData(CMyUnkPtr<netturns::CTurnData>& out) const;

private:
    void OpenSettingsFile(const std::u16string& path, CNetworkCache* cache, const CMyUnkPtr<ISourceTable>& first);
    void OpenDescriptor(const std::u16string& path, CNetworkCache* cache, const CMyUnkPtr<ISourceTable>& first);
    void OpenSettingsLevel(std::uint32_t i, const CMyUnkPtr<CLevelBlockCache>& cache, CRoutingLevelReader& level);
    void OpenDescriptorLevel(std::uint32_t i, const CMyUnkPtr<CLevelBlockCache>& cache, CRoutingLevelReader& level);
    CMyUnkPtr<CCountedFlags> MakeLevelOptions(std::uint32_t i) const;
    // The parts both roads fill alike.
    void FillCommon(std::uint32_t i, const CMyUnkPtr<CLevelBlockCache>& cache, CLevelOpenParams& p,
                    CMyUnkPtr<CTableLevelSource>& source) const;
    // The resolver's answer for a settings value; CIMExceptionEx -1 naming
    // the key when it refuses.
    std::u16string Resolve(const std::u16string& value, const char16_t* key) const;

    CMyUnkMember<CRoutingNetworkReader> m_member{this, FALSE};
    std::u16string m_alternativeFolder, m_path, m_turnSettingsPath;
    int m_kind = 0;
    CMyUnkPtr<netcfg::CNetworkDescriptor> m_descriptor;
    CMyUnkPtr<CCountedCallback> m_resolver;
    bool m_levelFlag = false;
    std::uint32_t m_cacheSize = kDefaultBlockCacheSize;
    CMyUnkPtr<CLevelTableList> m_levelTables;
    std::uint32_t m_levelCount = 0;
    std::vector<std::unique_ptr<CRoutingLevelReader>> m_levels;
    CMyUnkPtr<CGroupTable> m_defaultGroups, m_groups;
    CBlockedPositionSet m_blocked;
    CMyUnkPtr<CDistanceCalcI> m_calculator;
    CMyUnkPtr<netturns::CTurnData> m_turnData;
    CMyUnkPtr<CEidIndexSet> m_eidIndexes;
    CMyUnkPtr<CEidIndex> m_eids;  // the first of the set; empty without one
    CMyUnkPtr<CTimeZoneTable> m_timeZones;
    // ".rni": the settings, read once.
    std::unique_ptr<SNetworkSettings> m_settings;
    std::vector<CMyUnkPtr<CCountedFlags>> m_options;
    std::vector<CMyUnkPtr<CWeightNameList>> m_weightNames;
};

// Opens the network that params name, with the caller's first source table
// (OpenNetworkSource) and the identity path resolver. True with the reader
// in out; false, reported to error (may be null), with out unchanged.
bool OpenRoutingNetwork(const CStringMap& params, const CMyUnkPtr<ISourceTable>& first,
                        CMyUnkPtr<CRoutingNetworkReader>& out, CIMErrorInfo* error);
