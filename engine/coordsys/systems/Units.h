// Units of measure.
//
// Two families live here:
//
// 1. The engine's unit words (configuration and descriptors name lengths and
//    times by them): a 14-row table of {code, name, kind, factor}; length
//    factors are miles per unit, time factors seconds per unit. The codes are
//    stored in descriptors and are frozen. Distances on the routing network
//    are measured in the internal unit of 1/16000 mile; angular coordinates
//    scale at 1,100,000 internal units per degree.
//
// 2. CUnit, the unit of a coordinate system: a code and the factor that turns
//    one unit into metres (codes 0-44, linear) or radians (codes
//    32000-32009, angular). The codes are stored with projection objects and
//    are frozen as well.
#pragma once

#include "engine/core/geometry/Rectangles.h"
#include "platform/win32/types.h"

// ---- Unit words ---------------------------------------------------------------------

enum class UnitKind : LONG { Length = 0, Time = 1 };

struct SUnitRow {
    LONG code;
    const WCHAR* name;
    UnitKind kind;
    double factor;  // miles per unit (length) or seconds per unit (time)
};

// The 14 rows in table order (codes 2 and 11 do not exist).
inline constexpr int kUnitRowCount = 14;
const SUnitRow* GetUnitTable();

// Metric factors use the US survey mile.
inline constexpr double kMilesPerMeter = 0.0006213699494949485;
inline constexpr double kDegreesPerRadian = 57.29577951308232;
inline constexpr double kInternalUnitsPerMile = 16000.0;
inline constexpr double kInternalUnitsPerDegree = 1100000.0;

// The unit of a coordinate system as the distance code sees it: kind 0
// angular (factor = radians per unit), 1 linear (factor = metres per unit),
// any other kind unknown.
struct SUnitInfo {
    LONG kind;
    double factor;
};

// Code of the first row whose name equals `name` ignoring case (time units
// included); false when none matches or name is null.
bool LookupLengthUnit(const WCHAR* name, LONG* code);
// out = factor(from) / factor(to) x value; false for an unknown code or
// units of different kinds (out untouched).
bool ConvertUnits(LONG fromCode, double value, LONG toCode, double* out);
// Angular unit: value becomes degrees; otherwise false, value unchanged.
bool AngleToDegrees(const SUnitInfo& unit, double* value);
// Linear unit: value becomes miles; otherwise false, value unchanged.
bool LengthToMiles(const SUnitInfo& unit, double* value);
// Size of one coordinate unit in internal distance units; false for a kind
// other than 0 and 1 (value untouched).
bool ToInternalDistanceUnits(const SUnitInfo& unit, double* value);

// ---- Coordinate-system units ----------------------------------------------------------

struct SCoordUnitRow {
    LONG epsgCode;
    const WCHAR* epsgName;
    const WCHAR* prjName;  // name in projection files; empty for codes 35-44
    double factor;         // metres or radians per unit
    LONG code;
};

inline constexpr int kLinearUnitCount = 45;
inline constexpr int kAngularUnitCount = 10;
inline constexpr LONG kFirstAngularUnit = 32000;

// Rows in code order: linear codes 0-44, angular codes 32000-32009.
const SCoordUnitRow* GetLinearUnitTable();
const SCoordUnitRow* GetAngularUnitTable();

// The first row (in code order) whose factor lies within the tolerance of
// `factor`, both ends included; a tolerance not above 0 means 1e-11.
bool FindUnitRowByFactor(double factor, double tolerance, const SCoordUnitRow* rows, int rowCount,
                         const SCoordUnitRow** row);

class CUnit {
public:
    // The metre.
    constexpr CUnit() noexcept = default;
    // The row of the code; any other code gives the metre.
    explicit CUnit(LONG code) noexcept;

    LONG Code() const noexcept { return m_code; }
    double Factor() const noexcept { return m_factor; }
    // Every code above 31999 counts as angular.
    bool IsLinear() const noexcept { return m_code < kFirstAngularUnit; }

    // Each answers false and leaves the unit unchanged when nothing matches.
    bool SetByCode(LONG code) noexcept;
    // EPSG or projection-file name, any capitalisation.
    bool SetByName(const WCHAR* name);
    // Takes the row's code and factor (not the given factor).
    bool SetLinearByFactor(double factor) noexcept;
    bool SetAngularByFactor(double factor) noexcept;

    // value x this factor / target factor. Same code: nothing changes, true;
    // linear against angular: false, nothing changes.
    bool ConvertValues(const CUnit& target, double* values, int count) const noexcept;
    // The same for both coordinates of each point, and for the four values
    // of each rectangle; an empty rectangle is left as it is.
    bool ConvertPoints(const CUnit& target, CDoublePoint* points, int count) const noexcept;
    bool ConvertRects(const CUnit& target, CDoubleRect* rects, int count) const noexcept;

private:
    LONG m_code = 0;
    double m_factor = 1.0;
};

// Unit objects of the coordinate-system code, the metre (code 0) until set.
inline constexpr int kModuleUnitCount = 4;
extern CUnit g_moduleUnits[kModuleUnitCount];
