/*
 * Keeps the frozen unit tables and converts values between units by the ratio of their factors.
 * Unit words are resolved by FindUnitRow or LookupLengthUnit, while CUnit turns a code, a name or
 * a factor into a table row. The CUnit setters all end in SetByCode, so a unit's code and factor
 * come from one row. The name index is filled by a startup step; until that has run SetByName
 * fails, while lookups by code or factor already work.
 */
#include "engine/coordsys/systems/Units.h"

#include <algorithm>
#include <array>

#include <unicode/uchar.h>
#include <unicode/ustring.h>

#include "engine/core/runtime/Startup.h"
#include "engine/core/text/CaseCompare.h"

namespace {

// Frozen: descriptors store these codes.
constexpr SUnitRow kUnitRows[kUnitRowCount] = {
    {1, u"inches", UnitKind::Length, 1.5782828282828283e-05},
    {3, u"feet", UnitKind::Length, 0.0001893939393939394},
    {4, u"yards", UnitKind::Length, 0.0005681818181818182},
    {5, u"miles", UnitKind::Length, 1.0},
    // 1852 m: the international nautical mile, in the table's metric miles.
    {6, u"nauticalmiles", UnitKind::Length, 1852.0 * kMilesPerMeter},
    {7, u"millimeters", UnitKind::Length, 6.213699494949485e-07},
    {8, u"centimeters", UnitKind::Length, 6.2136994949494845e-06},
    {9, u"meters", UnitKind::Length, 0.0006213699494949485},
    {10, u"kilometers", UnitKind::Length, 0.6213699494949485},
    {12, u"decimeters", UnitKind::Length, 6.213699494949485e-05},
    {20, u"seconds", UnitKind::Time, 1.0},
    {21, u"minutes", UnitKind::Time, 60.0},
    {22, u"hours", UnitKind::Time, 3600.0},
    {23, u"days", UnitKind::Time, 86400.0},
};

// Scans by code rather than indexing, because the codes have gaps (2, 11 and 13 to 19). Null for
// an unknown code, which ConvertUnits turns into false.
const SUnitRow* FindUnitRow(LONG code) {
    for (const SUnitRow& row : kUnitRows)
        if (row.code == code) return &row;
    return nullptr;
}

// Frozen: projection objects store these codes (row index = code, or code -
// 32000 for angular rows). Factors are the decimal values as given, not
// computed (the degree is not pi / 180).
constexpr SCoordUnitRow kLinearRows[kLinearUnitCount] = {
    {9001, u"metre", u"Meter", 1.0, 0},
    {9002, u"foot", u"Foot", 0.3048, 1},
    {9003, u"US survey foot", u"Foot_US", 0.304800609601219, 2},
    {9005, u"Clarke's foot", u"Foot_Clarke", 0.304797265, 3},
    {9014, u"fathom", u"Fathom", 1.8288, 4},
    {9030, u"nautical mile", u"Nautical_Mile", 1852.0, 5},
    {9031, u"German legal metre", u"Meter_German", 1.0000135965, 6},
    {9033, u"US survey chain", u"Chain_US", 20.1168402336805, 7},
    {9034, u"US survey link", u"Link_US", 0.201168402336805, 8},
    {9035, u"US survey mile", u"Mile_US", 1609.34721869444, 9},
    {9036, u"kilometre", u"Kilometer", 1000.0, 10},
    {9037, u"Clarke's yard", u"Yard_Clarke", 0.914391795, 11},
    {9038, u"Clarke's chain", u"Chain_Clarke", 20.11661949, 12},
    {9039, u"Clarke's link", u"Link_Clarke", 0.2011661949, 13},
    {9040, u"British yard (Sears 1922)", u"Yard_Sears", 0.914398414616029, 14},
    {9041, u"British foot (Sears 1922)", u"Foot_Sears", 0.304799471538676, 15},
    {9042, u"British chain (Sears 1922)", u"Chain_Sears", 20.1167651215526, 16},
    {9043, u"British link (Sears 1922)", u"Link_Sears", 0.201167651215526, 17},
    {9050, u"British yard (Benoit 1895 A)", u"Yard_Benoit_1895_A", 0.9143992, 18},
    {9051, u"British foot (Benoit 1895 A)", u"Foot_Benoit_1895_A", 0.304799733333333, 19},
    {9052, u"British chain (Benoit 1895 A)", u"Chain_Benoit_1895_A", 20.1167824, 20},
    {9053, u"British link (Benoit 1895 A)", u"Link_Benoit_1895_A", 0.201167824, 21},
    {9060, u"British yard (Benoit 1895 B)", u"Yard_Benoit_1895_B", 0.914399204289812, 22},
    {9061, u"British foot (Benoit 1895 B)", u"Foot_Benoit_1895_B", 0.304799734763271, 23},
    {9062, u"British chain (Benoit 1895 B)", u"Chain_Benoit_1895_B", 20.1167824943759, 24},
    {9063, u"British link (Benoit 1895 B)", u"Link_Benoit_1895_B", 0.201167824943759, 25},
    {9070, u"British foot (1865)", u"Foot_1865", 0.304800833333333, 26},
    {9080, u"Indian foot", u"Foot_Indian", 0.304799510248147, 27},
    {9081, u"Indian foot (1937)", u"Foot_Indian_1937", 0.30479841, 28},
    {9082, u"Indian foot (1962)", u"Foot_Indian_1962", 0.3047996, 29},
    {9083, u"Indian foot (1975)", u"Foot_Indian_1975", 0.3047995, 30},
    {9084, u"Indian yard", u"Yard_Indian", 0.914398530744441, 31},
    {9085, u"Indian yard (1937)", u"Yard_Indian_1937", 0.91439523, 32},
    {9086, u"Indian yard (1962)", u"Yard_Indian_1962", 0.9143988, 33},
    {9087, u"Indian yard (1975)", u"Yard_Indian_1975", 0.9143985, 34},
    {9093, u"Statute mile", u"", 1609.344, 35},
    {9094, u"Gold Coast foot", u"", 0.304799710181509, 36},
    {9204, u"Bin width 330 US survey feet", u"", 100.584201168402, 37},
    {9205, u"Bin width 165 US survey feet", u"", 50.2921005842012, 38},
    {9206, u"Bin width 82.5 US survey feet", u"", 25.1460502921006, 39},
    {9207, u"Bin width 37.5 metres", u"", 37.5, 40},
    {9208, u"Bin width 25 metres", u"", 25.0, 41},
    {9209, u"Bin width 12.5 metres", u"", 12.5, 42},
    {9210, u"Bin width 6.25 metres", u"", 6.25, 43},
    {9211, u"Bin width 3.125 metres", u"", 3.125, 44},
};

constexpr SCoordUnitRow kAngularRows[kAngularUnitCount] = {
    {9101, u"radian", u"Radian", 1.0, 32000},
    {9102, u"degree", u"Degree", 0.0174532925199433, 32001},
    {9103, u"arc-minute", u"Minute", 0.000290888208665721, 32002},
    {9104, u"arc-second", u"Second", 4.84813681109535e-06, 32003},
    {9105, u"grad", u"Grad", 0.0157079632679489, 32004},
    {9106, u"gon", u"Gon", 0.0157079632679489, 32005},
    {9109, u"microradian", u"Microradian", 1e-06, 32006},
    {9112, u"centesimal minute", u"Minute_Centesimal", 0.000157079632679489, 32007},
    {9113, u"centesimal second", u"Second_Centesimal", 1.57079632679489e-06, 32008},
    {9114, u"mil_6400", u"Mil_6400", 0.000981747704246809, 32009},
};

// The code is the array position: 9 gives the US survey mile, 32001 the second angular row, the
// degree. Inserting or reordering rows would therefore change what stored codes mean. Negative
// codes, 45 to 31999 and anything from 32010 up give null.
const SCoordUnitRow* CoordUnitRow(LONG code) {
    if (code >= 0 && code < kLinearUnitCount) return &kLinearRows[code];
    if (code >= kFirstAngularUnit && code < kFirstAngularUnit + kAngularUnitCount)
        return &kAngularRows[code - kFirstAngularUnit];
    return nullptr;
}

// ---- Unit name index ----
// Every non-empty EPSG and projection-file name of the rows with its code,
// sorted once case-insensitively (code-point order of the folded names) and
// searched by bisection. Built when the library starts.

struct SNameEntry {
    // Points into the constant tables, so copying the index copies no text.
    const WCHAR* name;
    LONG code;
};

// Two names for each of the 45 + 10 rows. The ten linear rows without a projection-file name leave
// 100 entries in use. Raise this when rows are added, since the build drops names beyond it
// without reporting an error.
constexpr int kNameIndexCapacity = 110;

struct CUnitNameIndex {
    std::array<SNameEntry, kNameIndexCapacity> entries{};
    int count = 0;
    // Tells an index that is not yet built, or already dropped, from a usable one.
    bool built = false;
};

// Constant-initialised, so code running before the startup step finds an empty, unbuilt index.
constinit CUnitNameIndex g_unitNames;

// The sort and the bisection must share this comparison; with a different order in either, the
// bisection would miss names that are present.
int CompareNames(const WCHAR* a, const WCHAR* b) { return u_strcasecmp(a, b, U_FOLD_CASE_DEFAULT); }

// Fills and sorts a local index and assigns it whole, so g_unitNames goes from empty to complete
// in one assignment.
bool BuildUnitNameIndex() {
    CUnitNameIndex index;
    auto add = [&index](const SCoordUnitRow& row) {
        for (const WCHAR* name : {row.epsgName, row.prjName})
            if (name[0] != 0 && index.count < kNameIndexCapacity) index.entries[index.count++] = {name, row.code};
    };
    for (const SCoordUnitRow& row : kLinearRows) add(row);
    for (const SCoordUnitRow& row : kAngularRows) add(row);
    std::stable_sort(index.entries.begin(), index.entries.begin() + index.count,
                     [](const SNameEntry& a, const SNameEntry& b) { return CompareNames(a.name, b.name) < 0; });
    index.built = true;
    g_unitNames = index;
    return true;
}

// Clears the built flag along with the entries, so later name lookups answer false.
void DropUnitNameIndex() { g_unitNames = CUnitNameIndex{}; }

QUILLON_STARTUP_STEP(unitNames, StartupStage::CoordinateSystems, "unit name index", &BuildUnitNameIndex,
                     &DropUnitNameIndex);

// Bisects the half-open range lo to hi, beginning at entry 50 of 100. Names that differ only in
// case, such as "foot" and "Foot", come from the same row, so it does not matter which one is hit.
// A name shared by two rows would make the resulting code depend on the search path.
bool FindUnitCodeByName(const WCHAR* name, LONG* code) {
    if (!name || !g_unitNames.built) return false;
    int lo = 0, hi = g_unitNames.count;
    while (lo < hi) {
        const int mid = lo + (hi - lo) / 2;
        const int c = CompareNames(g_unitNames.entries[mid].name, name);
        if (c == 0) {
            *code = g_unitNames.entries[mid].code;
            return true;
        }
        if (c < 0)
            lo = mid + 1;
        else
            hi = mid;
    }
    return false;
}

}  // namespace

// ---- Unit words ---------------------------------------------------------------------

const SUnitRow* GetUnitTable() { return kUnitRows; }

// Only the full plural names match: "Miles" gives 5, "mile" gives false. A null code pointer just
// tests whether the name exists.
bool LookupLengthUnit(const WCHAR* name, LONG* code) {
    if (!name) return false;
    for (const SUnitRow& row : kUnitRows) {
        if (WideStrCompareNoCase(row.name, name) == 0) {
            if (code) *code = row.code;
            return true;
        }
    }
    return false;
}

bool ConvertUnits(LONG fromCode, double value, LONG toCode, double* out) {
    const SUnitRow* from = FindUnitRow(fromCode);
    const SUnitRow* to = FindUnitRow(toCode);
    if (!from || !to || from->kind != to->kind) return false;
    // Both factors refer to the same base (mile or second), so it cancels out: 1.5 hours in
    // minutes is 3600 / 60 x 1.5 = 90.
    if (out) *out = from->factor / to->factor * value;
    return true;
}

// Goes through radians and overwrites the input: 100 grads become about 1.5708 radians and then 90
// degrees.
bool AngleToDegrees(const SUnitInfo& unit, double* value) {
    if (unit.kind != 0) return false;
    *value = unit.factor * *value * kDegreesPerRadian;
    return true;
}

bool LengthToMiles(const SUnitInfo& unit, double* value) {
    if (unit.kind != 1) return false;
    *value = unit.factor * *value * kMilesPerMeter;
    return true;
}

// Unlike the two conversions above, value is output only and its old content is ignored. The
// degree gives about 1,100,000 and the metre about 9.94 (0.00062137 x 16000).
bool ToInternalDistanceUnits(const SUnitInfo& unit, double* value) {
    switch (unit.kind) {
    case 0: *value = unit.factor * kDegreesPerRadian * kInternalUnitsPerDegree; return true;
    case 1: *value = kMilesPerMeter * unit.factor * kInternalUnitsPerMile; return true;
    default: return false;
    }
}

// ---- Coordinate-system units ----------------------------------------------------------

const SCoordUnitRow* GetLinearUnitTable() { return kLinearRows; }
const SCoordUnitRow* GetAngularUnitTable() { return kAngularRows; }

// The tolerance is absolute, not relative to the factor. With the default, 0.3048 finds the foot,
// but 0.30480061 misses the US survey foot because it is about 4e-10 off. The row handed back
// points into the caller's table.
bool FindUnitRowByFactor(double factor, double tolerance, const SCoordUnitRow* rows, int rowCount,
                         const SCoordUnitRow** row) {
    const double t = tolerance > 0 ? tolerance : 1e-11;
    for (int i = 0; i < rowCount; ++i) {
        if (rows[i].factor >= factor - t && rows[i].factor <= factor + t) {
            if (row) *row = &rows[i];
            return true;
        }
    }
    return false;
}

// The member defaults already describe the metre, so a failed SetByCode needs no handling here.
CUnit::CUnit(LONG code) noexcept { SetByCode(code); }

// The one place that writes the two members, and only after the row is found; a failed call keeps
// the previous unit intact.
bool CUnit::SetByCode(LONG code) noexcept {
    const SCoordUnitRow* row = CoordUnitRow(code);
    if (!row) return false;
    m_code = row->code;
    m_factor = row->factor;
    return true;
}

bool CUnit::SetByName(const WCHAR* name) {
    LONG code = 0;
    return FindUnitCodeByName(name, &code) && SetByCode(code);
}

// The tolerance of 0 selects the default of 1e-11.
bool CUnit::SetLinearByFactor(double factor) noexcept {
    const SCoordUnitRow* row = nullptr;
    return FindUnitRowByFactor(factor, 0, kLinearRows, kLinearUnitCount, &row) && SetByCode(row->code);
}

// Grad and gon have the same factor, and the first row wins, so that factor gives grad (32004).
// Gon can be set only by code or name.
bool CUnit::SetAngularByFactor(double factor) noexcept {
    const SCoordUnitRow* row = nullptr;
    return FindUnitRowByFactor(factor, 0, kAngularRows, kAngularUnitCount, &row) && SetByCode(row->code);
}

// Both checks come before the loop, so a refused call leaves no half-converted array. The early
// exit for equal codes also spares the values a multiply and divide that could alter their last
// bits. Example: 3 feet to metres is 3 x 0.3048 / 1 = 0.9144.
bool CUnit::ConvertValues(const CUnit& target, double* values, int count) const noexcept {
    if (m_code == target.m_code) return true;
    if (IsLinear() != target.IsLinear()) return false;
    for (int i = 0; i < count; ++i) values[i] = values[i] * m_factor / target.m_factor;
    return true;
}

// Both axes use the same ratio, so shapes keep their proportions.
bool CUnit::ConvertPoints(const CUnit& target, CDoublePoint* points, int count) const noexcept {
    if (m_code == target.m_code) return true;
    if (IsLinear() != target.IsLinear()) return false;
    for (int i = 0; i < count; ++i) {
        points[i].x = points[i].x * m_factor / target.m_factor;
        points[i].y = points[i].y * m_factor / target.m_factor;
    }
    return true;
}

bool CUnit::ConvertRects(const CUnit& target, CDoubleRect* rects, int count) const noexcept {
    if (m_code == target.m_code) return true;
    if (IsLinear() != target.IsLinear()) return false;
    for (int i = 0; i < count; ++i) {
        CDoubleRect& r = rects[i];
        // Skips just this rectangle; the ones after it are still converted.
        if (r.IsEmpty()) continue;
        for (double* v : {&r.left, &r.top, &r.right, &r.bottom}) *v = *v * m_factor / target.m_factor;
    }
    return true;
}

// Construction reads only the constant linear table, so these objects do not depend on the name
// index or on initialisation order.
CUnit g_moduleUnits[kModuleUnitCount] = {CUnit(0), CUnit(0), CUnit(0), CUnit(0)};
