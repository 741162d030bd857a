/*
 * Builds the shared objects of a network from either a descriptor or a settings file and keeps
 * them by path. An open first searches the kept entries; on a miss it builds into a local object
 * and stores that only when the build has finished. Both builds settle the coordinate system and
 * unit first, since the distance calculator depends on them, and then open the levels in order.
 * Inside the builds failures travel as exceptions, and a common wrapper at the public functions
 * turns them into a false result with the error filled in.
 */
#include "engine/network/model/tables/NetworkCache.h"

#include "engine/coordsys/systems/CoordinateSystem.h"
#include "engine/coordsys/systems/Distance.h"
#include "engine/coordsys/systems/PrjFile.h"
#include "engine/coordsys/systems/Spheroid.h"
#include "engine/core/runtime/Exceptions.h"
#include "engine/core/text/CaseCompare.h"
#include "engine/network/config/descriptor/NetworkDescriptor.h"
#include "engine/network/model/SourceTables.h"
#include "engine/network/model/tables/NetworkSettings.h"
#include "engine/network/model/tables/SectionNetworkTable.h"
#include "engine/network/model/tables/SourceTableList.h"
#include "engine/network/model/tables/TimeZoneTable.h"
#include "platform/mfc/exceptions.h"

// Also false for a level appended as a plain table, as those of a settings-described network are;
// the other overload still returns its table.
bool CLevelTableList::GetAt(int index, CMyUnkPtr<CNetworkLevelTable>& out) const {
    if (index < 0 || index >= GetCount() || !m_levels[static_cast<std::size_t>(index)].levelTable) return false;
    out = m_levels[static_cast<std::size_t>(index)].levelTable;
    return true;
}

bool CLevelTableList::GetAt(int index, CMyUnkPtr<ISourceTable>& out) const {
    if (index < 0 || index >= GetCount()) return false;
    out = m_levels[static_cast<std::size_t>(index)].table;
    return true;
}

void CLevelTableList::ReleaseBuffers() {
    // Levels appended as plain tables have no level table and are passed over.
    for (SLevel& level : m_levels)
        if (level.levelTable) level.levelTable->ResetQuery();
}

namespace {

std::u16string WithExtension(const std::u16string& path, const char16_t* extension) {
    const std::size_t slash = path.find_last_of(u"/\\");
    const std::size_t dot = path.find_last_of(u'.');
    // A dot counts as the start of an extension only after the last slash: "a.b/net" becomes
    // "a.b/net.kvr", while "dir/net.x" becomes "dir/net.kvr".
    const bool hasDot = dot != std::u16string::npos && (slash == std::u16string::npos || dot > slash);
    return (hasDot ? path.substr(0, dot) : path) + extension;
}

// The system of a projection file and its unit as the file gives it
// (systems this library cannot build keep their file's unit); the scale of
// one unit in internal distance units. Not-supported for a unit of neither
// kind.
double ReadUnit(const WCHAR* prj, CMyUnkPtr<CCoordinateSystem>& system, SUnitInfo& unit) {
    CreateCSFromPrjFile(system, prj, unit);
    double scale = 0;
    // Callers preset the unit to kind 2, which this test refuses, so a unit that was never filled
    // in ends here instead of giving a scale of 0.
    if ((unit.kind != 0 && unit.kind != 1) || !ToInternalDistanceUnits(unit, &scale)) AfxThrowNotSupportedException();
    return scale;
}

// The projection file of a data set: ".kvo.prj" first; engine -14 without one.
std::u16string DataSetPrjFile(const WCHAR* dataSet) {
    WCHAR prj[261];
    if (!FindPrjFile(prj, 261, dataSet)) ThrowIMException(-14, dataSet, nullptr);
    return prj;
}

template <class Body>
bool Reported(CIMErrorInfo* error, Body&& body) {
    // The body returns nothing, so throwing is its only way to fail; an error it merely stores in
    // a local object would be reported as success.
    return Guarded(
        [&] {
            body();
            return true;
        },
        [&](CException* e) {
            CIMExceptionEx::ReportTo(e, error);
            return false;
        });
}

}  // namespace

bool OpenNetworkSource(const std::u16string& path, CSourceTableFactory& factory, CMyUnkPtr<ISourceTable>& out,
                       CIMErrorInfo* error) {
    return Reported(error, [&] {
        netcfg::CNetworkDescriptor descriptor;
        descriptor.Load(path.c_str());
        LPCWSTR name = nullptr, source = nullptr;
        if (!descriptor.GetSource(0, &name, &source) || !source) AfxThrowMemoryException();
        // The open is tried first: its refusal comes before the projection's.
        CMyUnkPtr<CTableSource> opened;
        CIMErrorInfo refused;
        // The factory reports through an error object; it is rethrown as an exception so that the
        // wrapper passes its code and texts on to the caller's error.
        if (!factory.Open(source, opened, &refused)) ThrowIMException(refused.Code(), refused.Text1(), refused.Text2());
        CMyUnkPtr<CCoordinateSystem> system;
        SUnitInfo unit{2, 0};
        // The scale must be set before the table is opened through the same factory. It stays set
        // on the caller's factory after the return.
        factory.SetScale(ReadUnit(DataSetPrjFile(source).c_str(), system, unit));
        CMyUnkPtr<ISourceTable> table;
        OpenKvoSourceTable(source, factory, {}, table);
        // Assigned last, so a failed open leaves the caller's pointer alone.
        out = table;
    });
}

bool CreateSettingsLevelTable(const CMyUnkPtr<ISourceTable>& source, const CMyUnkPtr<CDistanceCalcI>& calculator,
                              const CMyUnkPtr<CDistanceCalcI>& converter, const CFieldSectionLookup& section,
                              CMyUnkPtr<ISourceTable>& out, CIMErrorInfo* error) {
    return Reported(error, [&] {
        CMyUnkPtr<ISourceTable> made;
        // The table is initialised before it is handed out; if Init throws, out keeps its old
        // value.
        CreateCounted<CSectionNetworkTable>(made)->Init(source, section, calculator, converter);
        out = made;
    });
}

void MakeDistanceCalculator(const WCHAR* settingsPath, const CMyUnkPtr<CCoordinateSystem>& system,
                            CMyUnkPtr<CDistanceCalcI>& out) {
    CMyUnkPtr<CDistanceCalcI> made;
    // A refusal and a success that yields no calculator are treated alike, so callers can use the
    // result without testing it.
    if (!CreateDistanceCalculator(ReadDistanceVersion(settingsPath), system, made) || !made) AfxThrowMemoryException();
    out = made;
}

// The kind matters for settings entries only, so one settings path can have an entry per kind.
// Paths are compared as text apart from case: a relative and an absolute spelling of the same file
// are two entries. The copy handed out shares the counted objects with the entry.
bool CNetworkCache::Find(const std::u16string& path, bool settings, int kind, SNetworkObjects& out) const {
    for (const SEntry& e : m_entries)
        if (e.settings == settings && (!settings || e.kind == kind) &&
            WideStrCompareNoCase(e.key.c_str(), path.c_str()) == 0) {
            out = e.objects;
            return true;
        }
    return false;
}

bool CNetworkCache::Open(const std::u16string& path, const netcfg::CNetworkDescriptor& descriptor,
                         const CFieldSourceMaker* sources, SNetworkObjects& out, CIMErrorInfo* error,
                         const CMyUnkPtr<ISourceTable>& first) {
    // On a hit the descriptor, the sources and the given first table are not looked at; the caller
    // gets the tables of the open that built the entry.
    if (Find(path, false, 0, out)) return true;
    return Reported(error, [&] {
        // Built apart from the cache and the caller's object, so an exception halfway leaves both
        // as they were.
        SNetworkObjects built;
        Build(descriptor, sources, first, built);
        m_entries.push_back({path, false, 0, built});
        out = built;
    });
}

bool CNetworkCache::OpenSettings(const std::u16string& path, const CMyUnkPtr<ISourceTable>& first, int kind,
                                 const CFieldSourceMaker* sources, SNetworkObjects& out, CIMErrorInfo* error) {
    // The kind is part of the lookup because it decides which tables the levels hold: the tables
    // themselves for 0, views through a field section for 1.
    if (Find(path, true, kind, out)) return true;
    return Reported(error, [&] {
        SNetworkObjects built;
        BuildSettings(path, first, kind, sources, built);
        m_entries.push_back({path, true, kind, built});
        out = built;
    });
}

// Fills out only at its end. The first table is required as soon as there is a level, and the
// sources are required even when level 0 is the only one.
void CNetworkCache::BuildSettings(const std::u16string& path, const CMyUnkPtr<ISourceTable>& first, int kind,
                                  const CFieldSourceMaker* sources, SNetworkObjects& out) {
    SNetworkSettings settings;
    ReadNetworkTableSettings(path.c_str(), settings);
    CMyUnkPtr<CCoordinateSystem> system;
    SUnitInfo unit{2, 0};
    CCoordSys description;
    if (!settings.projectionDesc.empty()) {
        // The file is read twice for two uses: the description goes to the miles scaler, the
        // system to the distance calculator. Whatever goes wrong in either read becomes the one
        // not-supported exception below.
        const bool read = Guarded(
            [&] {
                LoadPrjFile(settings.projectionDesc.c_str(), description);
                CreateCSFromPrjFile(system, settings.projectionDesc.c_str(), unit);
                return true;
            },
            [] { return false; });
        if (!read) AfxThrowNotSupportedException();
    } else {
        // Without a projection file the description receives just the semi-major axis of the
        // default system's spheroid, so that the miles scaler has a radius to work with.
        system = CMyUnkPtr<CCoordinateSystem>(new CGeographicCS);
        unit = GetCSUnitInfo(*system);
        CMyUnkPtr<CSpheroid> spheroid;
        if (system->GetSpheroid(spheroid)) description.SetSemiMajorAxis(spheroid->GetSemiMajorAxis());
    }
    CMyUnkPtr<CDistanceCalcI> calculator, converter;
    MakeDistanceCalculator(path.c_str(), system, calculator);
    double scale = 0;
    // This serves as a test that the unit can be converted; the levels are opened with the scales
    // of their own settings, not with this one.
    if ((unit.kind != 0 && unit.kind != 1) || !ToInternalDistanceUnits(unit, &scale)) AfxThrowNotSupportedException();
    // Lengths in miles along the system's sphere, for "EL" fields.
    CreateMilesScaler(description, unit, converter);
    if (!sources) AfxThrowMemoryException();
    CSourceTableFactory factory(*sources);

    CMyUnkPtr<CLevelTableList> levels;
    CreateCounted<CLevelTableList>(levels);
    for (std::size_t e = 0; e < settings.levels.size(); ++e) {
        const SNetworkLevelSettings& level = settings.levels[e];
        CMyUnkPtr<ISourceTable> table = first;
        if (e == 0) {
            if (!table) AfxThrowMemoryException();
        } else {
            // One factory serves all levels, so the scale has to be set anew before each open;
            // otherwise a level would be read with the scale of the one before.
            factory.SetScale(level.scale);
            OpenKvoSourceTable(level.kvo, factory, level.kvi, table);
        }
        if (kind == 1) {
            CMyUnkPtr<ISourceTable> shown;
            CIMErrorInfo error;
            // The section is chosen by the level's position. The local error is turned into an
            // exception, because the surrounding wrapper reacts to exceptions only.
            if (!CreateSettingsLevelTable(table, calculator, converter,
                                          OpenFieldSection(settings.fieldsDesc, LevelSectionName(e)), shown, &error))
                ThrowIMException(error.Code(), error.Text1(), error.Text2());
            table = shown;
        } else if (kind != 0) {
            AfxThrowNotSupportedException();
        }
        levels->Append(table);
    }
    out.levels = levels;
    out.unit = unit;
    out.calculator = calculator;
}

// Opens every source of the descriptor first, since the expression parsers, the road groups and
// the time zones all draw on that list. Out is filled after the levels are complete.
void CNetworkCache::Build(const netcfg::CNetworkDescriptor& descriptor, const CFieldSourceMaker* sources,
                          const CMyUnkPtr<ISourceTable>& given, SNetworkObjects& out) {
    CNetworkSourceOpener opener(sources);
    CMyUnkPtr<CSourceTableList> list;
    CIMErrorInfo error;
    if (!opener.OpenAll(descriptor, list, &error)) ThrowIMException(error.Code(), error.Text1(), error.Text2());
    LPCWSTR name = nullptr, firstPath = nullptr;
    CMyUnkPtr<ISourceTable> first;
    // The list must have a first table even if the caller gives one, which then merely replaces it
    // as level 0. The projection file is still looked up by the path of source 0.
    if (!descriptor.GetSource(0, &name, &firstPath) || !name || !firstPath || !list->GetTable(0, first))
        AfxThrowMemoryException();
    if (given) first = given;

    // The coordinate system of the first source; the unit as its file gives it.
    const std::u16string prj = DataSetPrjFile(firstPath);
    CMyUnkPtr<CCoordinateSystem> system;
    SUnitInfo unit{2, 0};
    const double scale = ReadUnit(prj.c_str(), system, unit);
    CMyUnkPtr<CDistanceCalcI> calculator;
    // The version is fixed at 1 here, while a settings-described network reads it from its file.
    if (!CreateDistanceCalculator(1, system, calculator) || !calculator) ThrowIMException(-16, prj.c_str(), nullptr);

    CMyUnkPtr<CLevelTableList> levels;
    CreateCounted<CLevelTableList>(levels);
    const int count = descriptor.GetLevelCount();
    // A descriptor without levels is no error: the level list stays empty and the other objects
    // are still made.
    if (count > 0) {
        CMyUnkPtr<netexpr::CAttributeExpressionRegistry> registry;
        CreateCounted<netexpr::CAttributeExpressionRegistry>(registry);
        registry->Init(count);
        // The registry and the parser chain are made once and passed to every level table. The
        // chain needs the source list and the calculator, so both must exist by now.
        CMyUnkPtr<netexpr::CTermParserChain> chain = netexpr::MakeMainChain(list, calculator);
        const std::int32_t frame[4] = {unit.kind, 0, 0, 0};
        for (int i = 0; i < count; ++i) {
            CMyUnkPtr<ISourceTable> table = first;
            // By its source's name, the table part of the fields its items read.
            std::u16string tableName = name;
            if (i > 0) {
                LPCWSTR level = nullptr;
                // The value sources are needed only from level 1 on; with level 0 alone they may
                // be null here.
                if (!descriptor.GetLevelName(i, &level) || !level || !sources) AfxThrowMemoryException();
                CSourceTableFactory factory(*sources);
                factory.SetScale(scale);
                // The table and its spatial index sit beside the level file and differ in
                // extension alone: a level "dir/net.x" opens "dir/net.kvr" with "dir/net.kvi".
                // They are read with the scale of the first source's unit.
                OpenKvoSourceTable(WithExtension(level, u".kvr"), factory, WithExtension(level, u".kvi"), table);
                tableName = u"net";
            }
            CMyUnkPtr<CNetworkLevelTable> levelTable;
            CreateCounted<CNetworkLevelTable>(levelTable);
            if (!levelTable->Open(i, table, tableName, frame, i, registry, chain, &error))
                ThrowIMException(error.Code(), error.Text1(), error.Text2());
            levels->Append(levelTable);
        }
    }
    out.levels = levels;
    out.unit = unit;
    out.calculator = calculator;
    // The speed tables come from the opener, which has gathered them while opening the sources, so
    // this has to follow OpenAll.
    opener.GetSpeedTable(out.defaultGroups);
    opener.GetSpeedTable2(out.groups);
    CreateCounted<CTimeZoneTable>(out.timeZones);
    // Loading is the last step that can fail; an exception here still prevents the cache entry,
    // because the caller stores it only after the build returns.
    out.timeZones->Load(*list);
}
