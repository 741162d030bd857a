// The objects a routing network needs from its data set (the level
// tables, the coordinate unit, the distance calculator, the road-group and
// time-zone tables), built once per network path and shared by every later
// open of that path through the same cache.
#pragma once

#include <string>
#include <vector>

#include "engine/coordsys/systems/Units.h"
#include "engine/core/runtime/CIMError.h"
#include "engine/network/model/tables/NetworkLevelTable.h"

class CDistanceCalcI;
class CFieldSourceMaker;
class CSpeedClassTable;
class CTimeZoneTable;
namespace netcfg {
class CNetworkDescriptor;
}

// The level tables of a network, in level order.
class CLevelTableList {
public:
    int GetCount() const { return static_cast<int>(m_tables.size()); }
    bool GetAt(int index, CMyUnkPtr<CNetworkLevelTable>& out) const;
    void Append(const CMyUnkPtr<CNetworkLevelTable>& table) { m_tables.push_back(table); }
    CMyUnknownI* GetCountedMember() { return &m_member; }

private:
    CMyUnkMember<CLevelTableList> m_member{this, FALSE};
    std::vector<CMyUnkPtr<CNetworkLevelTable>> m_tables;
};

struct SNetworkObjects {
    CMyUnkPtr<CLevelTableList> levels;
    // Kind 1 for a linear unit, 0 for an angular one; its factor.
    SUnitInfo unit{2, 0};
    CMyUnkPtr<CDistanceCalcI> calculator;
    CMyUnkPtr<CSpeedClassTable> defaultGroups, groups;  // empty without speed tables
    CMyUnkPtr<CTimeZoneTable> timeZones;
};

class CNetworkCache {
public:
    // The objects of the network at path, described by descriptor; Kvo
    // tables get their values from sources. Level 0 is the first source
    // table, every other level the ".kvr" table beside its level file.
    // Built on the first open of the path (any case), then copied. False,
    // reported to error and nothing kept, on failure: engine -14 without a
    // projection file, not-supported for a system without a unit, the
    // opens' own errors otherwise.
    bool Open(const std::u16string& path, const netcfg::CNetworkDescriptor& descriptor,
              const CFieldSourceMaker* sources, SNetworkObjects& out, CIMErrorInfo* error);
    std::size_t GetCount() const { return m_entries.size(); }
    void Clear() { m_entries.clear(); }

private:
    void Build(const netcfg::CNetworkDescriptor& descriptor, const CFieldSourceMaker* sources, SNetworkObjects& out);

    struct SEntry {
        std::u16string key;
        SNetworkObjects objects;
    };
    std::vector<SEntry> m_entries;
};
