#include "engine/network/model/tables/NetworkCache.h"

#include "engine/coordsys/systems/CoordinateSystem.h"
#include "engine/coordsys/systems/Distance.h"
#include "engine/coordsys/systems/PrjFile.h"
#include "engine/core/runtime/Exceptions.h"
#include "engine/core/text/CaseCompare.h"
#include "engine/network/config/descriptor/NetworkDescriptor.h"
#include "engine/network/model/tables/SourceTableList.h"
#include "engine/network/model/tables/TimeZoneTable.h"
#include "platform/mfc/exceptions.h"

bool CLevelTableList::GetAt(int index, CMyUnkPtr<CNetworkLevelTable>& out) const {
    if (index < 0 || index >= GetCount()) return false;
    out = m_tables[static_cast<std::size_t>(index)];
    return true;
}

namespace {

std::u16string WithExtension(const std::u16string& path, const char16_t* extension) {
    const std::size_t slash = path.find_last_of(u"/\\");
    const std::size_t dot = path.find_last_of(u'.');
    const bool hasDot = dot != std::u16string::npos && (slash == std::u16string::npos || dot > slash);
    return (hasDot ? path.substr(0, dot) : path) + extension;
}

}  // namespace

bool CNetworkCache::Open(const std::u16string& path, const netcfg::CNetworkDescriptor& descriptor,
                         const CFieldSourceMaker* sources, SNetworkObjects& out, CIMErrorInfo* error) {
    for (const SEntry& e : m_entries)
        if (WideStrCompareNoCase(e.key.c_str(), path.c_str()) == 0) {
            out = e.objects;
            return true;
        }
    try {
        SNetworkObjects built;
        Build(descriptor, sources, built);
        m_entries.push_back({path, built});
        out = built;
        return true;
    } catch (CException* e) {
        CIMExceptionEx::ReportTo(e, error);
        e->Delete();
        return false;
    }
}

void CNetworkCache::Build(const netcfg::CNetworkDescriptor& descriptor, const CFieldSourceMaker* sources,
                          SNetworkObjects& out) {
    CNetworkSourceOpener opener(sources);
    CMyUnkPtr<CSourceTableList> list;
    CIMErrorInfo error;
    if (!opener.OpenAll(descriptor, list, &error)) ThrowIMException(error.Code(), error.Text1(), error.Text2());
    LPCWSTR name = nullptr, firstPath = nullptr;
    CMyUnkPtr<ISourceTable> first;
    if (!descriptor.GetSource(0, &name, &firstPath) || !firstPath || !list->GetTable(0, first))
        AfxThrowMemoryException();

    // The coordinate system of the first source; the unit as its file gives it.
    WCHAR prj[261];
    if (!FindPrjFile(prj, 261, firstPath)) ThrowIMException(-14, firstPath, nullptr);
    CMyUnkPtr<CCoordinateSystem> system;
    SUnitInfo unit{2, 0};
    CreateCSFromPrjFile(system, prj, unit);
    double scale = 0;
    if ((unit.kind != 0 && unit.kind != 1) || !ToInternalDistanceUnits(unit, &scale)) AfxThrowNotSupportedException();
    CMyUnkPtr<CDistanceCalcI> calculator;
    if (!CreateDistanceCalculator(1, system, calculator) || !calculator) ThrowIMException(-16, prj, nullptr);

    CMyUnkPtr<CLevelTableList> levels;
    CreateCounted<CLevelTableList>(levels);
    const int count = descriptor.GetLevelCount();
    if (count > 0) {
        CMyUnkPtr<netexpr::CAttributeExpressionRegistry> registry;
        CreateCounted<netexpr::CAttributeExpressionRegistry>(registry);
        registry->Init(count);
        CMyUnkPtr<netexpr::CTermParserChain> chain = netexpr::MakeMainChain(list, calculator);
        const std::int32_t frame[4] = {unit.kind, 0, 0, 0};
        for (int i = 0; i < count; ++i) {
            CMyUnkPtr<ISourceTable> table = first;
            std::u16string tableName = firstPath;
            if (i > 0) {
                LPCWSTR level = nullptr;
                if (!descriptor.GetLevelName(i, &level) || !level || !sources) AfxThrowMemoryException();
                OpenKvoSourceTable(WithExtension(level, u".kvr"), *sources, table);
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
    opener.GetSpeedTable(out.defaultGroups);
    opener.GetSpeedTable2(out.groups);
    CreateCounted<CTimeZoneTable>(out.timeZones);
    out.timeZones->Load(*list);
}
