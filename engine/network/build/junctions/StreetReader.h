// The street reader of the junction step: each record of the streets table
// as an edge (end geometry, length in miles, one-way code, elevation levels,
// travel time and speed class), configured by the build parameters.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/network/build/junctions/JunctionStep.h"
#include "engine/network/build/sources/SourceTableReader.h"
#include "engine/network/build/tables/LookupTables.h"
#include "engine/network/build/tables/OneWays.h"
#include "engine/network/build/tables/SpeedClasses.h"

namespace netbuild {

class CZoneIdCalculator;
class CTimeZoneTable;

class CJunctionStreetReader final : public CStreetEdgeSource {
public:
    // Opens the table with the "FieldNames" "Shape" field and reads the
    // parameters; the engine error -16 for a refused travel-time mode or
    // factor. `classes` (read) serves mode 3.
    void Init(const std::u16string& streetsPath, const CSpeedClassSet* classes);
    void GetExtent(double* xmin, double* ymin, double* xmax, double* ymax) override;
    double GetScale() override { return m_table.GetScale(); }
    std::uint32_t GetCount() override { return m_table.GetCount(); }
    // The next read returns record 0; the time domains collected so far
    // are dropped (a second pass collects them again).
    void Rewind() override;
    // Raises the engine error -16 (after the report of the fault) for a
    // missing field, a value that cannot be read or a shape that is not one
    // part of at least two vertices.
    bool ReadNext(SStreetEdge& edge) override;
    CSourceTableReader& Table() { return m_table; }
    // Each street gets the zone of the calculator, which must be a zone of
    // the table: else codes 262 or 263 and the engine error -16.
    void SetTimeZones(CZoneIdCalculator* calculator, CTimeZoneTable* zones) {
        m_zoneIds = calculator;
        m_zones = zones;
    }
    // True and the collector of the streets' one-way time domains when a
    // time-domain table is bound and at least one street has records.
    bool GetTimeDomainCollector(CMyUnkPtr<COneWayTimeDomainCollector>& out) const;
    // The field types the speed classes ask for.
    class CFieldTypes;

private:
    void CheckFields();
    bool ReadEdge(SStreetEdge& edge);
    bool Text(int field, std::u16string& out) { return m_table.GetValueText(field, out); }

    CSourceTableReader m_table;
    std::uint32_t m_current = 0;
    bool m_checked = false;
    bool m_oneWays = false, m_elevations = false;
    SNetworkParam m_oneWayTexts;
    std::u16string m_oneWayName, m_fromName, m_toName, m_className, m_valueName;
    int m_oneWayField = -1, m_fromField = -1, m_toField = -1, m_classField = -1, m_valueField = -1;
    int m_mode = 0;
    double m_speedFactor = 1, m_timeFactor = 1;
    CMyUnkPtr<CSpeedClassLookup> m_lookup;
    CZoneIdCalculator* m_zoneIds = nullptr;
    CTimeZoneTable* m_zones = nullptr;
    std::vector<std::int32_t> m_xy;
    // Bound one-way time domains: the table, the streets key field, the
    // collector of every street's records.
    std::unique_ptr<CTurnEdgeTable> m_timeDomains;
    std::u16string m_keyName;
    int m_keyField = -1;
    CMyUnkPtr<COneWayTimeDomainCollector> m_collector;
};

// The streets table's fields as the speed classes see them: integers type 0,
// floating-point numbers type 1, numbers stored as text 2 and 3, texts 4.
class CJunctionStreetReader::CFieldTypes final : public IStreetFieldTypes {
public:
    explicit CFieldTypes(const CSourceTableReader& table) : m_table(table) {}
    bool FindField(const std::u16string& name, int* typeCode, int* size) override;

private:
    const CSourceTableReader& m_table;
};

// The step root of the junction step over the streets table: the speed
// table, the reader and the builder; the streets' one-way time domains,
// when any, into the work file at timeDomainsPath. Codes 209 and 210 as
// BuildJunctions, 211 for a class-library exception of the speed classes,
// the reader or the time-domain work file.
bool BuildJunctionsFromTable(const std::u16string& streetsPath, const std::u16string& weightsPath,
                             const std::u16string& speedTablePath, const std::u16string& workFolder, int xBlocks,
                             int yBlocks, CBuildProgress* progress, const std::u16string& timeDomainsPath = {});

}  // namespace netbuild
