// CCoordSys: a coordinate system as a projection file states it.
//
// Fields and the presence bit each setter sets:
//   0x001 projected system name       0x040 linear unit name
//   0x002 projection (method) name    0x080 angular unit name
//   0x004 geographic system name      0x200 linear unit factor (m per unit, > 0)
//   0x008 datum name                  0x400 angular unit factor (rad per unit, > 0)
//   0x010 prime meridian name and longitude (in the angular unit, -180..180)
//   0x020 spheroid name
// The semi-major axis (0: not set) and the flattening (-1.0: not set) carry
// no bit; parameters are kept under their lower-cased names. Bit 0x100 is
// unused. The description holds texts and numbers only and computes nothing.
#pragma once

#include <vector>

#include "engine/coordsys/systems/Units.h"
#include "engine/core/text/WideString.h"
#include "platform/win32/types.h"

// Chained hash map from a text to a double: 17 buckets, created on the first
// insertion; hash = hash x 33 + code unit over the key, from 0. Keys are
// compared whole. Nothing enumerates it.
class CStrDoubleMap {
public:
    static constexpr ULONG kDefaultBuckets = 17;

    // The value slot of key, created (0.0) when absent.
    double& SetAt(const CWideString& key);
    // False when the key is absent (value untouched).
    bool Lookup(const CWideString& key, double& value) const;
    void RemoveAll() { m_buckets.clear(); }

private:
    struct Entry {
        CWideString key;
        double value;
    };
    static ULONG Hash(const CWideString& key);

    std::vector<std::vector<Entry>> m_buckets;
};

class CCoordSys {
public:
    enum : ULONG {
        kProjectedName = 0x001,
        kProjectionName = 0x002,
        kGeographicName = 0x004,
        kDatumName = 0x008,
        kPrimeMeridian = 0x010,
        kSpheroidName = 0x020,
        kLinearUnitName = 0x040,
        kAngularUnitName = 0x080,
        kLinearUnitFactor = 0x200,
        kAngularUnitFactor = 0x400,
    };

    CCoordSys() { Reset(); }
    ~CCoordSys() { Reset(); }
    CCoordSys(const CCoordSys&) = default;
    CCoordSys& operator=(const CCoordSys&) = default;

    // Flags 0, texts empty, prime meridian 0, axis 0, flattening -1.0, no
    // parameters.
    void Reset();

    void SetProjectedName(const WCHAR* text);
    void SetProjectionName(const WCHAR* text);
    void SetGeographicName(const WCHAR* text);
    void SetDatumName(const WCHAR* text);
    void SetSpheroidName(const WCHAR* text);
    // These four throw CIMExceptionEx -9 and change nothing for an empty
    // name, a factor not above 0 (NaN included) or a longitude outside
    // -180..180.
    void SetLinearUnitName(const WCHAR* text);
    void SetLinearUnitFactor(double factor);
    void SetAngularUnitName(const WCHAR* text);
    void SetAngularUnitFactor(double factor);
    void SetPrimeMeridian(const WCHAR* name, double longitude);
    // False and nothing stored for an axis not above 0 / a flattening below 0.
    bool SetSemiMajorAxis(double axis);
    bool SetFlattening(double flattening);
    // Stored under the lower-cased name; an existing value is replaced.
    void SetParameter(const WCHAR* name, double value);

    // Each copies its value out only when it answers true.
    bool GetProjectionName(CWideString& out) const;
    bool GetDatumName(CWideString& out) const;
    bool GetSpheroidName(CWideString& out) const;
    bool GetLinearUnitName(CWideString& out) const;
    bool GetLinearUnitFactor(double& out) const;
    bool GetAngularUnitName(CWideString& out) const;
    bool GetAngularUnitFactor(double& out) const;
    bool GetPrimeMeridian(CWideString& name, double& longitude) const;
    bool GetSemiMajorAxis(double& out) const;  // stored value not exactly 0
    bool GetFlattening(double& out) const;     // stored value not exactly -1.0
    bool GetParameter(const WCHAR* name, double& out) const;

    ULONG Flags() const noexcept { return m_flags; }

    // {1, linear factor} when there is a linear factor, else {0, angular
    // factor} when there is an angular one, else {2, 0}.
    SUnitInfo GetUnitInfo() const;

private:
    bool Has(ULONG bit) const noexcept { return (m_flags & bit) != 0; }
    static CWideString LowerName(const WCHAR* name);

    ULONG m_flags = 0;
    CWideString m_projectedName;
    CWideString m_projectionName;
    CWideString m_geographicName;
    CWideString m_datumName;
    CWideString m_linearUnitName;
    double m_linearUnitFactor = 0;
    CWideString m_angularUnitName;
    double m_angularUnitFactor = 0;
    CWideString m_primeMeridianName;
    double m_primeMeridian = 0;
    CWideString m_spheroidName;
    double m_semiMajorAxis = 0;
    double m_flattening = -1.0;
    CStrDoubleMap m_parameters;
};
