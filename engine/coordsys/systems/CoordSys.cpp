/*
 * Stores the names, unit factors, ellipsoid values and projection parameters of a coordinate
 * system and tells set values from unset ones. Most setters store a value and raise its presence
 * bit in m_flags, and the matching getter copies out only when the bit is up. Axis and flattening
 * use a reserved value instead of a bit. Parameters go into a small hash map under lower-cased
 * names, so setting and getting must both pass through LowerName.
 */
#include "engine/coordsys/systems/CoordSys.h"

#include "engine/coordsys/geometry/GeoValues.h"
#include "engine/core/runtime/Exceptions.h"

// ---- CStrDoubleMap ----

ULONG CStrDoubleMap::Hash(const CWideString& key) {
    // Unsigned arithmetic wraps on long keys. Example: "ab" gives 97 * 33 + 98 = 3299, and 3299 %
    // 17 puts it in bucket 1.
    ULONG hash = 0;
    for (const WCHAR* p = key.GetString(); *p; ++p) hash = hash * 33 + *p;
    return hash;
}

// The returned reference points into a bucket's vector, so a later insertion or RemoveAll can
// invalidate it; write through it at once.
double& CStrDoubleMap::SetAt(const CWideString& key) {
    if (m_buckets.empty()) m_buckets.resize(kDefaultBuckets);
    std::vector<Entry>& bucket = m_buckets[Hash(key) % m_buckets.size()];
    for (Entry& e : bucket)
        if (e.key == key) return e.value;
    bucket.push_back(Entry{key, 0.0});
    return bucket.back().value;
}

bool CStrDoubleMap::Lookup(const CWideString& key, double& value) const {
    // Without buckets the modulo below would divide by zero.
    if (m_buckets.empty()) return false;
    for (const Entry& e : m_buckets[Hash(key) % m_buckets.size()]) {
        if (e.key == key) {
            value = e.value;
            return true;
        }
    }
    return false;
}

// ---- CCoordSys ----

void CCoordSys::Reset() {
    // The constructor and destructor call this too, so a new field needs its unset value here.
    m_flags = 0;
    for (CWideString* s : {&m_projectedName, &m_projectionName, &m_geographicName, &m_datumName, &m_linearUnitName,
                           &m_angularUnitName, &m_primeMeridianName, &m_spheroidName})
        s->Empty();
    m_linearUnitFactor = 0;
    m_angularUnitFactor = 0;
    m_primeMeridian = 0;
    m_semiMajorAxis = 0;
    m_flattening = -1.0;
    m_parameters.RemoveAll();
}

void CCoordSys::SetProjectedName(const WCHAR* text) {
    m_projectedName = text;
    m_flags |= kProjectedName;
}

void CCoordSys::SetProjectionName(const WCHAR* text) {
    m_projectionName = text;
    m_flags |= kProjectionName;
}

void CCoordSys::SetGeographicName(const WCHAR* text) {
    m_geographicName = text;
    m_flags |= kGeographicName;
}

void CCoordSys::SetDatumName(const WCHAR* text) {
    m_datumName = text;
    m_flags |= kDatumName;
}

void CCoordSys::SetSpheroidName(const WCHAR* text) {
    m_spheroidName = text;
    m_flags |= kSpheroidName;
}

void CCoordSys::SetLinearUnitName(const WCHAR* text) {
    // Checked before anything is stored, so a throw leaves the old name and its bit as they were.
    if (!text || !*text) ThrowIMException(-9);
    m_linearUnitName = text;
    m_flags |= kLinearUnitName;
}

void CCoordSys::SetLinearUnitFactor(double factor) {
    // Written as a negated comparison because NaN fails every ordered comparison and would slip
    // past factor <= 0.
    if (!(factor > 0)) ThrowIMException(-9);
    m_linearUnitFactor = factor;
    m_flags |= kLinearUnitFactor;
}

void CCoordSys::SetAngularUnitName(const WCHAR* text) {
    if (!text || !*text) ThrowIMException(-9);
    m_angularUnitName = text;
    m_flags |= kAngularUnitName;
}

void CCoordSys::SetAngularUnitFactor(double factor) {
    if (!(factor > 0)) ThrowIMException(-9);
    m_angularUnitFactor = factor;
    m_flags |= kAngularUnitFactor;
}

void CCoordSys::SetPrimeMeridian(const WCHAR* name, double longitude) {
    // Only the longitude is checked; name and longitude share one bit and are stored together.
    if (!IsValidLongitude(longitude)) ThrowIMException(-9);
    m_primeMeridianName = name;
    m_primeMeridian = longitude;
    m_flags |= kPrimeMeridian;
}

bool CCoordSys::SetSemiMajorAxis(double axis) {
    // Refusing 0 keeps it free to mean "not set" in GetSemiMajorAxis.
    if (!(axis > 0)) return false;
    m_semiMajorAxis = axis;
    return true;
}

bool CCoordSys::SetFlattening(double flattening) {
    // 0, a perfect sphere, is accepted. Negative values are refused, so -1.0 can come only from
    // Reset and stays usable as the unset mark.
    if (!(flattening >= 0)) return false;
    m_flattening = flattening;
    return true;
}

CWideString CCoordSys::LowerName(const WCHAR* name) {
    CWideString key(name);
    key.MakeLower();
    return key;
}

void CCoordSys::SetParameter(const WCHAR* name, double value) { m_parameters.SetAt(LowerName(name)) = value; }

namespace {

// Leaves out untouched when the value is absent, so a caller may preset a default.
template <class T>
bool CopyIf(bool present, const T& value, T& out) {
    if (present) out = value;
    return present;
}

}  // namespace

bool CCoordSys::GetProjectionName(CWideString& out) const { return CopyIf(Has(kProjectionName), m_projectionName, out); }
bool CCoordSys::GetDatumName(CWideString& out) const { return CopyIf(Has(kDatumName), m_datumName, out); }
bool CCoordSys::GetSpheroidName(CWideString& out) const { return CopyIf(Has(kSpheroidName), m_spheroidName, out); }
bool CCoordSys::GetLinearUnitName(CWideString& out) const { return CopyIf(Has(kLinearUnitName), m_linearUnitName, out); }
bool CCoordSys::GetLinearUnitFactor(double& out) const {
    return CopyIf(Has(kLinearUnitFactor), m_linearUnitFactor, out);
}
bool CCoordSys::GetAngularUnitName(CWideString& out) const {
    return CopyIf(Has(kAngularUnitName), m_angularUnitName, out);
}
bool CCoordSys::GetAngularUnitFactor(double& out) const {
    return CopyIf(Has(kAngularUnitFactor), m_angularUnitFactor, out);
}

bool CCoordSys::GetPrimeMeridian(CWideString& name, double& longitude) const {
    if (!Has(kPrimeMeridian)) return false;
    name = m_primeMeridianName;
    longitude = m_primeMeridian;
    return true;
}

bool CCoordSys::GetSemiMajorAxis(double& out) const { return CopyIf(m_semiMajorAxis != 0, m_semiMajorAxis, out); }
bool CCoordSys::GetFlattening(double& out) const { return CopyIf(m_flattening != -1.0, m_flattening, out); }

bool CCoordSys::GetParameter(const WCHAR* name, double& out) const {
    return m_parameters.Lookup(LowerName(name), out);
}

SUnitInfo CCoordSys::GetUnitInfo() const {
    // The linear factor wins when both are set: 0.3048 linear and 0.01745 angular give {1,
    // 0.3048}.
    if (Has(kLinearUnitFactor)) return {1, m_linearUnitFactor};
    if (Has(kAngularUnitFactor)) return {0, m_angularUnitFactor};
    return {2, 0.0};
}
