/*
 * Implements two projection objects that need no map formulas: one shifts longitudes by a prime
 * meridian, the other leaves coordinates alone. For the first, the public conversions of
 * CProjectionBase handle the angular unit and call the maths hooks here, which work in degrees.
 * The meridian is held twice, in m_primeMeridian for the maths and in a parameter entry for
 * callers; SetPrimeMeridian and StoreParamValue keep the two equal. Load reads the fields in the
 * order Save writes them, after a marker that identifies the kind.
 */
#include "engine/coordsys/projections/GeographicProjection.h"

#include "engine/coordsys/geometry/GeoValues.h"
#include "engine/core/runtime/Exceptions.h"
#include "platform/mfc/exceptions.h"

namespace {

constexpr LONG kNullMarker = -18527010;
constexpr LONG kUnknownMarker = 585452760;
constexpr LONG kPrimeMeridianParam = 32000;

bool IsAngularCode(LONG code) {
    CUnit unit;
    return unit.SetByCode(code) && !unit.IsLinear();
}

}  // namespace

// ---- CNullProjection ----

CNullProjection::CNullProjection(int editable) : CProjectionBase(kMethodGeographic), m_editable(editable) {
    if (editable != 0 && editable != 1) ThrowIMException(-9);
    SetPrimeMeridian(0);
}

CNullProjection::CNullProjection(const CCoordSys& cs, int editable)
    : CProjectionBase(kMethodGeographic), m_editable(editable) {
    if (editable != 0 && editable != 1) ThrowIMException(-9);
    CWideString name;
    double meridian = 0, factor = 0;
    if (!cs.GetPrimeMeridian(name, meridian)) ThrowIMException(-9);
    CUnit unit;
    // The name wins over the factor: a name that resolves to a linear unit ends in -9 below,
    // without a try at the factor.
    const bool found = (cs.GetAngularUnitName(name) && unit.SetByName(name.GetString())) ||
                       (cs.GetAngularUnitFactor(factor) && unit.SetAngularByFactor(factor));
    if (!found || unit.IsLinear()) ThrowIMException(-9);
    m_unit = unit;
    SetPrimeMeridian(meridian);
}

CNullProjection::CNullProjection(const CProjectionBase& set, int editable)
    : CProjectionBase(kMethodGeographic), m_editable(editable) {
    CMyUnkPtr<CProjParamValue> p;
    double meridian = 0;
    // Only the meridian is taken over; m_unit keeps its default, degrees, whatever unit the other
    // object uses.
    if ((editable != 0 && editable != 1) || set.TypeCode() != kMethodGeographic || !set.GetParam(0, p) ||
        p->Id() != kPrimeMeridianParam || !p->GetValue(meridian))
        ThrowIMException(-9);
    SetPrimeMeridian(meridian);
}

CNullProjection::CNullProjection(const CNullProjection& other)
    : CProjectionBase(kMethodGeographic), m_unit(other.m_unit), m_editable(other.m_editable) {
    SetPrimeMeridian(other.m_primeMeridian);
}

CMyUnkPtr<CProjectionBase> CNullProjection::CloneHandle() const {
    CMyUnkPtr<CProjectionBase> h(new CNullProjection(*this));
    return h;
}

void CNullProjection::SetPrimeMeridian(double longitude) {
    if (!IsValidLongitude(longitude)) AfxThrowNotSupportedException();
    // The entries come first: if building them throws, m_primeMeridian still matches the old ones.
    // m_editable must already be set, since it goes into the entry.
    SetParamEntries({{kPrimeMeridianParam, m_editable, ParamKind::Longitude, longitude}});
    m_primeMeridian = longitude;
}

bool CNullProjection::SetUnit(LONG code) {
    if (!IsAngularCode(code)) return false;
    m_unit = CUnit(code);
    return true;
}

bool CNullProjection::ValidateParamValue(LONG, double value) const {
    return m_editable == 1 && IsValidLongitude(value);
}

// Writes the field directly; going through SetPrimeMeridian would replace the very entry whose
// value is being changed.
void CNullProjection::StoreParamValue(LONG, double value) { m_primeMeridian = value; }

bool CNullProjection::ForwardMaths(CDoublePoint& p) const {
    // With a meridian of 2.5, longitude -179 gives -181.5, which wraps to 178.5.
    if (m_primeMeridian != 0) p.x = LongitudeOffset(p.x, m_primeMeridian);
    return true;
}

bool CNullProjection::InverseMaths(CDoublePoint& p) const {
    // Checked before the shift, so the range applies to the longitude counted from the prime
    // meridian.
    if (!IsValidGeographicPoint(p)) return false;
    if (m_primeMeridian != 0) p.x = LongitudeOffset(p.x, -m_primeMeridian);
    return true;
}

bool CNullProjection::ForwardRectMaths(CDoubleRect& r) const {
    if (m_primeMeridian == 0) return true;
    // Both sides move by the same amount and may leave -180..180, hence the wrap afterwards.
    r.left -= m_primeMeridian;
    r.right -= m_primeMeridian;
    WrapLongitudeRange(r);
    return true;
}

bool CNullProjection::InverseRectMaths(CDoubleRect& r) const {
    if (r.IsEmpty()) return true;
    if (!IsValidGeographicRect(r)) return false;
    if (m_primeMeridian == 0) return true;
    r.left += m_primeMeridian;
    r.right += m_primeMeridian;
    WrapLongitudeRange(r);
    return true;
}

void CNullProjection::Save(IByteSink& sink) const {
    WriteStoredInt32(sink, kNullMarker);
    CStreamWriter::WriteDouble(sink, m_primeMeridian);
    WriteStoredInt32(sink, m_unit.Code());
}

LONG CNullProjection::Load(IByteSource& source, LONG*) {
    LONG marker = 0, code = 0;
    double meridian = 0;
    CStreamReader::ReadInt32(source, &marker);
    CheckStoredValue(marker == kNullMarker);
    CStreamReader::ReadDouble(source, &meridian);
    CStreamReader::ReadInt32(source, &code);
    // The code is checked before anything is stored, and SetPrimeMeridian checks the longitude
    // before it touches the entries, so a refused state leaves meridian and unit as they were.
    CheckStoredValue(IsAngularCode(code));
    SetPrimeMeridian(meridian);
    m_unit = CUnit(code);
    return 1;
}

// ---- CUnknownProjection ----

CUnknownProjection::CUnknownProjection() : CProjectionBase(kMethodUnknown) {}

CUnknownProjection::CUnknownProjection(const CProjectionBase& set) : CProjectionBase(kMethodUnknown) {
    if (set.TypeCode() != kMethodUnknown) ThrowIMException(-9);
}

CUnknownProjection::CUnknownProjection(const CCoordSys&) : CProjectionBase(kMethodUnknown) {
    AfxThrowNotSupportedException();
}

CMyUnkPtr<CProjectionBase> CUnknownProjection::CloneHandle() const {
    // There is no state to carry over, so a fresh object is a full copy.
    CMyUnkPtr<CProjectionBase> h(new CUnknownProjection);
    return h;
}

void CUnknownProjection::Save(IByteSink& sink) const { WriteStoredInt32(sink, kUnknownMarker); }

LONG CUnknownProjection::Load(IByteSource& source, LONG*) {
    LONG marker = 0;
    CStreamReader::ReadInt32(source, &marker);
    CheckStoredValue(marker == kUnknownMarker);
    return 1;
}
