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
#include "engine/network/model/tables/NetworkSettings.h"

class CDistanceCalcI;
class CFieldSourceMaker;
class CSpeedClassTable;
class CTimeZoneTable;
namespace netcfg {
class CNetworkDescriptor;
}

// The level tables of a network, in level order: level tables over the
// sources of a descriptor-described network, the tables themselves for a
// settings-described one.
class CLevelTableList {
public:
    int GetCount() const { return static_cast<int>(m_levels.size()); }
    // False at or past the count, or for a level that has no level table.
    bool GetAt(int index, CMyUnkPtr<CNetworkLevelTable>& out) const;
    // The level's table (a level table's own source); false at or past the count.
    bool GetAt(int index, CMyUnkPtr<ISourceTable>& out) const;
    void Append(const CMyUnkPtr<CNetworkLevelTable>& table) { m_levels.push_back({table->Table(), table}); }
    void Append(const CMyUnkPtr<ISourceTable>& table) { m_levels.push_back({table, {}}); }
    // Drops what every level table keeps of its last query.
    void ReleaseBuffers();
    CMyUnknownI* GetCountedMember() { return &m_member; }

private:
    struct SLevel {
        CMyUnkPtr<ISourceTable> table;
        CMyUnkPtr<CNetworkLevelTable> levelTable;
    };
    CMyUnkMember<CLevelTableList> m_member{this, FALSE};
    std::vector<SLevel> m_levels;
};

// What a network's opens share. A settings-described network has no
// road-group or time-zone tables here.
struct SNetworkObjects {
    CMyUnkPtr<CLevelTableList> levels;
    // Kind 1 for a linear unit, 0 for an angular one; its factor.
    SUnitInfo unit{2, 0};
    CMyUnkPtr<CDistanceCalcI> calculator;
    CMyUnkPtr<CSpeedClassTable> defaultGroups, groups;  // empty without speed tables
    CMyUnkPtr<CTimeZoneTable> timeZones;
};

class CCoordinateSystem;
class CSourceTableFactory;

// The first source table of the network that the descriptor at path
// describes (source 0), opened through factory with the scale of its
// coordinate unit, as a table of its fields (shapes in real coordinates).
// False, reported to error: the descriptor's and the factory's errors,
// engine -14 without a projection file, not-supported for a system without
// a unit.
bool OpenNetworkSource(const std::u16string& path, CSourceTableFactory& factory, CMyUnkPtr<ISourceTable>& out,
                       CIMErrorInfo* error);

// A level of a settings-described network shown through the fields its
// field section lists (CSectionNetworkTable): "L" lengths by calculator,
// "EL" lengths by converter. False, reported to error, when the section
// does not describe the table.
bool CreateSettingsLevelTable(const CMyUnkPtr<ISourceTable>& source, const CMyUnkPtr<CDistanceCalcI>& calculator,
                              const CMyUnkPtr<CDistanceCalcI>& converter, const CFieldSectionLookup& section,
                              CMyUnkPtr<ISourceTable>& out, CIMErrorInfo* error);

// The distance calculator of a settings-described network: [General]
// DistanceVersion 1 (also without the key) or 2 of the coordinate-system
// services; not-supported for any other version, the memory exception
// when the calculator cannot be made.
void MakeDistanceCalculator(const WCHAR* settingsPath, const CMyUnkPtr<CCoordinateSystem>& system,
                            CMyUnkPtr<CDistanceCalcI>& out);

class CNetworkCache {
public:
    // The objects of the network at path, described by descriptor; Kvo
    // tables get their values from sources. Level 0 is first, or without
    // it the descriptor's first source table, named by the source's name;
    // every other level the ".kvr" table beside its level file, named "net". Built on the first open of the
    // path (any case), then copied. False, reported to error and nothing
    // kept, on failure: engine -14 without a projection file, not-supported
    // for a system without a unit, the opens' own errors otherwise.
    bool Open(const std::u16string& path, const netcfg::CNetworkDescriptor& descriptor,
              const CFieldSourceMaker* sources, SNetworkObjects& out, CIMErrorInfo* error,
              const CMyUnkPtr<ISourceTable>& first = {});
    // The objects of the network whose settings file (".rni", see
    // NetworkSettings.h) is at path: level 0 is first, every later level
    // the table of its section's KVO with the KVI spatial index and the
    // SMUnit scale. Kind 1 shows each level through the fields that the
    // level's section ("Level1" for level 0, ...) of the FieldsDesc file
    // lists; kind 0 shows each table's own fields. The coordinate system
    // is ProjectionDesc's, else geographic on WGS 84. Built on the first
    // open of the path (any case) with the kind, then copied. False,
    // reported to error and nothing kept, on failure: the settings
    // reader's errors, not-supported for an unusable projection file, a
    // system without a unit or another kind, the opens' own errors.
    bool OpenSettings(const std::u16string& path, const CMyUnkPtr<ISourceTable>& first, int kind,
                      const CFieldSourceMaker* sources, SNetworkObjects& out, CIMErrorInfo* error);
    std::size_t GetCount() const { return m_entries.size(); }
    void Clear() { m_entries.clear(); }

private:
    void Build(const netcfg::CNetworkDescriptor& descriptor, const CFieldSourceMaker* sources,
               const CMyUnkPtr<ISourceTable>& given, SNetworkObjects& out);
    void BuildSettings(const std::u16string& path, const CMyUnkPtr<ISourceTable>& first, int kind,
                       const CFieldSourceMaker* sources, SNetworkObjects& out);
    bool Find(const std::u16string& path, bool settings, int kind, SNetworkObjects& out) const;

    struct SEntry {
        std::u16string key;
        bool settings = false;
        int kind = 0;
        SNetworkObjects objects;
    };
    std::vector<SEntry> m_entries;
};
