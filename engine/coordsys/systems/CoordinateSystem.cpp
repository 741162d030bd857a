/*
 * Builds, loads, saves, compares and copies geographic, unknown and projected coordinate systems.
 * A table of class records drives creation: a description, a stream or a projection file is
 * matched against the records in order, and the matching one makes the object. A projected system
 * owns a geographic system and a projection, and listens to the former so that a changed datum or
 * spheroid reaches the latter. Loading, saving and cloning turn exceptions into false plus an
 * error record, and nested callers turn that record back into an exception.
 */
#include "engine/coordsys/systems/CoordinateSystem.h"

#include <cmath>
#include <string_view>

#include "engine/coordsys/geometry/GeoValues.h"
#include "engine/coordsys/systems/PrjFile.h"
#include "engine/core/io/Paths.h"
#include "engine/core/runtime/Exceptions.h"
#include "engine/core/text/CaseCompare.h"
#include "platform/mfc/exceptions.h"

namespace {

// The datum code used by default construction and wherever older data yields no datum of its own.
constexpr LONG kWgs84Datum = 2;

template <class T, class... A>
CMyUnkPtr<CProjectionBase> MakeProjection(A&&... args) {
    CMyUnkPtr<CProjectionBase> h(new T(std::forward<A>(args)...));
    return h;
}

// The object is finished in a local handle first, so a throwing constructor leaves out unchanged.
template <class T, class... A>
void Make(CMyUnkPtr<CCoordinateSystem>& out, A&&... args) {
    CMyUnkPtr<CCoordinateSystem> h(new T(std::forward<A>(args)...));
    out = std::move(h);
}

// Exact, case-sensitive comparison of the text rather than the pointers. Neither argument may be
// null; IsNamed checks its argument before coming here.
bool SameName(const WCHAR* a, const WCHAR* b) { return std::u16string_view(a) == std::u16string_view(b); }

// Index of a projected class's record in the class table.
template <class TProjection>
constexpr int kClassIndex = -1;
// These indexes must follow the order of the records in kClasses. Moving a record without changing
// its index would give a system another class's names and creators.
template <>
constexpr int kClassIndex<CRobinsonProjection> = 0;
template <>
constexpr int kClassIndex<CAlbersEACProjection> = 1;
template <>
constexpr int kClassIndex<CEqDistCylProjection> = 2;
constexpr int kUnknownClassIndex = 3;
constexpr int kGeographicClassIndex = 4;

template <class TProjection>
const CCoordSysClass& ClassOf() {
    return GetCoordSysClasses()[kClassIndex<TProjection>];
}

// Carries a failure out of a nested call that answered false, so that the enclosing Reporting can
// record it with the same code and texts.
void ThrowRecord(const CIMErrorInfo& e) { ThrowIMException(e.Code(), e.Text1(), e.Text2()); }

// Runs body and answers true if it returns; an exception it throws is written to errors and
// becomes false. Bodies therefore signal failure by throwing, not by a return value.
template <class F>
bool Reporting(CIMErrorInfo* errors, F&& body) {
    return Guarded(
        [&] {
            body();
            return true;
        },
        [&](CException* e) {
            CIMExceptionEx::ReportTo(e, errors);
            return false;
        });
}

// Tags are unsigned but stored as signed 32-bit values: 0xEEAABBAA goes out as -290800726, and
// ExpectTag casts it back before comparing.
void WriteTag(IByteSink& sink, ULONG tag) { WriteStoredInt32(sink, static_cast<LONG>(tag)); }

void ExpectTag(IByteSource& source, ULONG tag) {
    LONG value = 0;
    CStreamReader::ReadInt32(source, &value);
    CheckStoredValue(static_cast<ULONG>(value) == tag);
}

}  // namespace

// ---- CCoordinateSystem ----

CCoordinateSystem::~CCoordinateSystem() = default;

const WCHAR* CCoordinateSystem::GetClassName() const { return m_class->className; }

// Straight-line distance in the points' own unit, such as 5 between (0, 0) and (3, 4). Geographic
// and projected systems replace it.
bool CCoordinateSystem::Distance(const CDoublePoint& a, const CDoublePoint& b, double& out) const {
    out = std::hypot(b.x - a.x, b.y - a.y);
    return true;
}

// The name read from the stream also selects the layout. The current class name means a tagged
// record; the older name, that of the projection class, means data without a tag. For example
// "CAlbersCS" goes to Load and "CAlbersEACProjection" to LoadOlder.
bool CCoordinateSystem::LoadNamed(const WCHAR* name, IByteSource& source, CIMErrorInfo* errors) {
    return Reporting(errors, [&] {
        if (!m_class->IsNamed(name)) ThrowIMException(-9);
        if (SameName(name, m_class->className)) {
            // Load catches its own exceptions, so its failure has to be thrown again for the outer
            // Reporting to see it.
            CIMErrorInfo record;
            if (!Load(source, &record)) ThrowRecord(record);
        } else {
            LoadOlder(source);
        }
    });
}

// The tag is checked before the body is read, in the order Save writes them.
bool CCoordinateSystem::Load(IByteSource& source, CIMErrorInfo* errors) {
    return Reporting(errors, [&] {
        ExpectTag(source, Tag());
        LoadBody(source);
    });
}

bool CCoordinateSystem::Save(IByteSink& sink, CIMErrorInfo* errors) const {
    return Reporting(errors, [&] {
        WriteTag(sink, Tag());
        SaveBody(sink);
    });
}

// Defaults for a system without a datum: they answer false and leave the handle as it was.
bool CCoordinateSystem::GetGeographicCS(CMyUnkPtr<CGeographicCS>&) const { return false; }
bool CCoordinateSystem::GetDatum(CMyUnkPtr<CDatum>&) const { return false; }
bool CCoordinateSystem::SetDatum(const CDatum&) { return false; }
bool CCoordinateSystem::GetSpheroid(CMyUnkPtr<CSpheroid>&) const { return false; }
bool CCoordinateSystem::SetSpheroid(const CSpheroid&) { return false; }

bool CCoordinateSystem::GetUnitCode(LONG& code) const {
    code = Projection().GetUnit();
    return true;
}

// Compares the cheap parts first, then what the kind of system adds. Equal display names mean that
// both sides are of the same class, so the later tests of this object's kind hold for other as
// well.
bool CCoordinateSystem::IsEqual(const CCoordinateSystem& other) const {
    if (WideStrCompareNoCase(m_class->displayName, other.m_class->displayName) != 0) return false;
    if (!Projection().IsEqual(other.Projection())) return false;
    // An unknown system has no datum or geographic system to compare, so it must leave before the
    // branches below, which would answer false.
    if (IsUnknownCS(*this)) return true;
    if (IsGeographicCS(*this)) {
        CMyUnkPtr<CDatum> mine, theirs;
        if (!GetDatum(mine) || !other.GetDatum(theirs) || !mine->IsEqual(*theirs)) return false;
    } else {
        CMyUnkPtr<CGeographicCS> mine, theirs;
        // This calls IsEqual on two geographic systems, which take the datum branch, so the
        // recursion ends after one level.
        if (!GetGeographicCS(mine) || !other.GetGeographicCS(theirs) || !mine->IsEqual(*theirs)) return false;
        if (GetPartCount() != other.GetPartCount()) return false;
    }
    LONG a = 0, b = 0;
    // Both sides must give the same answer as well as the same code. If neither has a unit, a and
    // b are both still 0 unless the calls wrote to them.
    return GetUnitCode(a) == other.GetUnitCode(b) && a == b;
}

bool CCoordinateSystem::Clone(CMyUnkPtr<CCoordinateSystem>& out, CIMErrorInfo* errors) const {
    return Reporting(errors, [&] {
        CMyUnkPtr<CCoordinateSystem> h(Copy());
        out = std::move(h);
    });
}

// ---- CGeographicCS ----

CGeographicCS::CGeographicCS() : CGeographicCS(kWgs84Datum) {}

// A geographic system holds a null projection so that the shared code can ask Projection() for its
// unit and type as it does for projected systems.
CGeographicCS::CGeographicCS(LONG datumCode)
    : CCoordinateSystem(GetCoordSysClasses()[kGeographicClassIndex]), m_projection(MakeProjection<CNullProjection>(1)) {
    CreateDatumByCode(m_datum, datumCode);
}

CGeographicCS::CGeographicCS(const CCoordSys& cs)
    : CCoordinateSystem(GetCoordSysClasses()[kGeographicClassIndex]), m_projection(MakeProjection<CNullProjection>(cs, 1)) {
    CreateDatumFromWkt(m_datum, cs, true);
}

// A deep copy: projection and datum are cloned, so changing the copy's spheroid does not touch the
// original. The listeners are not copied, so projected systems attached to the original do not
// follow the copy.
CGeographicCS::CGeographicCS(const CGeographicCS& other)
    : CCoordinateSystem(other.Class()), m_projection(other.m_projection->CloneHandle()) {
    CIMErrorInfo errors;
    if (!other.m_datum->Clone(m_datum, &errors)) ThrowRecord(errors);
}

CGeographicCS::~CGeographicCS() = default;

// Great-circle distance on a sphere, given as an angle rather than a length. The points are taken
// in degrees, and the datum's axis and flattening play no part.
bool CGeographicCS::Distance(const CDoublePoint& a, const CDoublePoint& b, double& out) const {
    // The normalizing calls work in place, so they get copies.
    CDoublePoint p = a, q = b;
    for (CDoublePoint* x : {&p, &q}) {
        NormalizeLongitude(x->x);
        NormalizeGeographicPoint(*x);
    }
    const double k = kRadiansPerDegree;
    // Spherical law of cosines. Example: from (0, 0) to (90, 0) the first product is cos 90° = 0
    // and the second is 0, so c = 0 and the angle is pi/2, about 1.5708 radians.
    double c = std::cos(k * (q.x - p.x)) * std::cos(k * p.y) * std::cos(k * q.y) + std::sin(k * p.y) * std::sin(k * q.y);
    // Rounding can carry c a hair beyond ±1 for (nearly) equal or opposite points.
    c = std::fmax(-1.0, std::fmin(1.0, c));
    double angle = std::acos(c);
    // The conversion's answer becomes the method's answer, but out is written either way; callers
    // must test the result before using it.
    const bool ok = CUnit(32000).ConvertValues(CUnit(Projection().GetUnit()), &angle, 1);
    out = angle;
    return ok;
}

bool CGeographicCS::GetGeographicCS(CMyUnkPtr<CGeographicCS>& out) const {
    // Hands out this very object, not a copy. The cast is needed because the handle type is not
    // const.
    out = CMyUnkPtr<CGeographicCS>(const_cast<CGeographicCS*>(this));
    return true;
}

// The handle shares this system's datum. Changes belong in SetDatum or SetSpheroid, which also
// tell the attached projected systems.
bool CGeographicCS::GetDatum(CMyUnkPtr<CDatum>& out) const {
    out = m_datum;
    return true;
}

// The clone is made first, so a failure keeps the old datum. Notify has to come after the swap
// because listeners read the spheroid back from this object.
bool CGeographicCS::SetDatum(const CDatum& datum) {
    CMyUnkPtr<CDatum> copy;
    CIMErrorInfo errors;
    if (!datum.Clone(copy, &errors)) return false;
    m_datum = std::move(copy);
    Notify();
    return true;
}

bool CGeographicCS::GetSpheroid(CMyUnkPtr<CSpheroid>& out) const {
    m_datum->GetSpheroid(out);
    return true;
}

bool CGeographicCS::SetSpheroid(const CSpheroid& spheroid) {
    const bool ok = m_datum->SetSpheroid(spheroid);
    // Sent even when the datum refused the spheroid; listeners then simply read back what the
    // datum holds.
    Notify();
    return ok;
}

// The list holds untyped pointers that are cast back to CProjectedCS, so only nodes of projected
// systems may be appended, as Attach does.
void CGeographicCS::Notify() {
    if (!m_listeners.BeginWalk()) return;
    void* object = nullptr;
    while (m_listeners.Next(object)) static_cast<CProjectedCS*>(object)->OnGeographicChanged();
}

// Reads the datum code and then the projection, the order SaveBody writes. Both objects are built
// in locals and moved in together, so an exception on the way leaves the system as it was.
void CGeographicCS::LoadBody(IByteSource& source) {
    LONG code = 0;
    CStreamReader::ReadInt32(source, &code);
    CMyUnkPtr<CProjectionBase> projection = MakeProjection<CNullProjection>(1);
    projection->Load(source, nullptr);
    CMyUnkPtr<CDatum> datum;
    CreateDatumByCode(datum, code);
    m_projection = std::move(projection);
    m_datum = std::move(datum);
    Notify();
}

void CGeographicCS::SaveBody(IByteSink& sink) const {
    LONG code = 0;
    // Only the code of the datum is stored, so a datum that has none cannot be saved and ends in
    // error -9.
    if (!m_datum->GetCode(code)) ThrowIMException(-9);
    WriteStoredInt32(sink, code);
    m_projection->Save(sink);
}

// Reads nothing from the source: older geographic data leads to the default datum and a new null
// projection.
void CGeographicCS::LoadOlder(IByteSource&) {
    CMyUnkPtr<CDatum> datum;
    CreateDatumByCode(datum, kWgs84Datum);
    m_projection = MakeProjection<CNullProjection>(1);
    m_datum = std::move(datum);
    Notify();
}

// ---- CUnknownCS ----

CUnknownCS::CUnknownCS() : CCoordinateSystem(GetCoordSysClasses()[kUnknownClassIndex]), m_projection(MakeProjection<CUnknownProjection>()) {}

// Makes a new projection instead of cloning the other's; only the class record is taken over.
CUnknownCS::CUnknownCS(const CUnknownCS& other)
    : CCoordinateSystem(other.Class()), m_projection(MakeProjection<CUnknownProjection>()) {}

void CUnknownCS::LoadBody(IByteSource& source) {
    CMyUnkPtr<CProjectionBase> projection = MakeProjection<CUnknownProjection>();
    projection->Load(source, nullptr);
    m_projection = std::move(projection);
}

void CUnknownCS::SaveBody(IByteSink& sink) const { m_projection->Save(sink); }

void CUnknownCS::LoadOlder(IByteSource&) { m_projection = MakeProjection<CUnknownProjection>(); }

// ---- CProjectedCS ----

CProjectedCS::~CProjectedCS() = default;

bool CProjectedCS::GetGeographicCS(CMyUnkPtr<CGeographicCS>& out) const {
    out = m_geographic;
    return true;
}

// Tries parameter ids 4, 5 and 6 in that order and returns the first one that is set; with none
// set the scale is 1.0, which leaves distances unchanged.
double CProjectedCS::GetScaleFactor() const {
    double k = 1.0;
    for (LONG id : {4, 5, 6})
        if (FindSetParam(*m_projection, id, k)) return k;
    return 1.0;
}

// The projection keeps its own axis and flattening, so they must be pushed to it again whenever
// the geographic system changes. Called by Notify and at the end of Attach.
void CProjectedCS::OnGeographicChanged() {
    CMyUnkPtr<CSpheroid> spheroid;
    if (m_geographic->GetSpheroid(spheroid))
        m_projection->SetSpheroid(spheroid->GetSemiMajorAxis(), spheroid->GetFlattening());
}

// The order matters: the node is appended while the parameter still holds the geographic system,
// which the move empties, and both members must be in place before OnGeographicChanged uses them.
void CProjectedCS::Attach(CMyUnkPtr<CGeographicCS> geographic, CMyUnkPtr<CProjectionBase> projection) {
    geographic->Listeners().Append(m_node);
    m_geographic = std::move(geographic);
    m_projection = std::move(projection);
    OnGeographicChanged();
}

void CProjectedCS::CopyFrom(const CProjectedCS& other) {
    CMyUnkPtr<CCoordinateSystem> g;
    CIMErrorInfo errors;
    // The copy gets a geographic system of its own, so a datum change in one projected system does
    // not reach the other.
    if (!other.m_geographic->Clone(g, &errors)) ThrowRecord(errors);
    CMyUnkPtr<CGeographicCS> typed;
    // Clone returns a base-class handle; the downcast holds because a clone of a geographic system
    // is itself geographic.
    typed.Attach(static_cast<CGeographicCS*>(g.Object()), g.Get());
    Attach(std::move(typed), other.m_projection->CloneHandle());
}

// The geographic system comes first as a complete record with its own tag, then the projection's
// data. Attach runs only after both have been read.
void CProjectedCS::LoadBody(IByteSource& source) {
    CMyUnkPtr<CGeographicCS> geographic(new CGeographicCS);
    CIMErrorInfo record;
    if (!geographic->Load(source, &record)) ThrowRecord(record);
    CMyUnkPtr<CProjectionBase> projection = NewProjection();
    projection->Load(source, nullptr);
    Attach(std::move(geographic), std::move(projection));
}

void CProjectedCS::SaveBody(IByteSink& sink) const {
    CIMErrorInfo record;
    if (!m_geographic->Save(sink, &record)) ThrowRecord(record);
    m_projection->Save(sink);
}

// Older data starts with the projection, and the datum code comes out of the same Load call. A
// result other than 0 makes the code unusable: result 0 with datum 5 gives datum 5, while result 1
// gives kWgs84Datum.
void CProjectedCS::LoadOlder(IByteSource& source) {
    CMyUnkPtr<CProjectionBase> projection = NewProjection();
    LONG datum = kWgs84Datum;
    const LONG result = projection->Load(source, &datum);
    CMyUnkPtr<CGeographicCS> geographic(new CGeographicCS(result != 0 ? kWgs84Datum : datum));
    Attach(std::move(geographic), std::move(projection));
}

template <class TProjection, ULONG TTag>
CProjectedCSImpl<TProjection, TTag>::CProjectedCSImpl() : CProjectedCS(ClassOf<TProjection>()) {
    CMyUnkPtr<CGeographicCS> g(new CGeographicCS(kWgs84Datum));
    Attach(std::move(g), MakeProjection<TProjection>(1));
}

// Takes the projection settings from an existing projection and the datum from its code, the form
// the class table's second creator uses.
template <class TProjection, ULONG TTag>
CProjectedCSImpl<TProjection, TTag>::CProjectedCSImpl(const CProjectionBase& parameters, LONG datumCode)
    : CProjectedCS(ClassOf<TProjection>()) {
    CMyUnkPtr<CGeographicCS> g(new CGeographicCS(datumCode));
    Attach(std::move(g), MakeProjection<TProjection>(parameters, 1));
}

template <class TProjection, ULONG TTag>
CProjectedCSImpl<TProjection, TTag>::CProjectedCSImpl(const CCoordSys& cs) : CProjectedCS(ClassOf<TProjection>()) {
    CMyUnkPtr<CGeographicCS> g(new CGeographicCS(cs));
    Attach(std::move(g), MakeProjection<TProjection>(cs, 1));
}

// The base gets only the class record; CopyFrom then clones the parts and attaches this object's
// own listener node.
template <class TProjection, ULONG TTag>
CProjectedCSImpl<TProjection, TTag>::CProjectedCSImpl(const CProjectedCSImpl& other) : CProjectedCS(other.Class()) {
    CopyFrom(other);
}

// Lets the loading code in CProjectedCS create the right projection class without knowing the
// template argument.
template <class TProjection, ULONG TTag>
CMyUnkPtr<CProjectionBase> CProjectedCSImpl<TProjection, TTag>::NewProjection() const {
    return MakeProjection<TProjection>(1);
}

// The template's members are defined in this source file, so each projected class has to be
// instantiated here for other sources to link. A new projection also needs a class index and a
// record in kClasses.
template class CProjectedCSImpl<CEqDistCylProjection, 0x34E5ABEE>;
template class CProjectedCSImpl<CAlbersEACProjection, 0xAAEEBBEE>;
template class CProjectedCSImpl<CRobinsonProjection, 0xEEAABBAA>;

// Example: with a scale factor of 0.5, Albers points 1000 apart give 500; the other classes would
// give 1000.
bool CProjectedCS::Distance(const CDoublePoint& a, const CDoublePoint& b, double& out) const {
    // Only the Albers class scales its plane distances.
    const double k = m_projection->TypeCode() == kMethodAlbers ? GetScaleFactor() : 1.0;
    out = std::hypot(b.x - a.x, b.y - a.y) * k;
    return true;
}

// ---- Class records ----

namespace {

// Stands in for the creators the unknown system lacks: it can only be made by default, not from
// parameters or a description.
[[noreturn]] void NotSupported() { AfxThrowNotSupportedException(); }

// Registration order: geographic, unknown, equidistant cylindrical, Albers,
// Robinson; the list runs from the last to the first.
const CCoordSysClass kClasses[kCoordSysClassCount] = {
    {u"CRobinsonCS", u"CRobinsonProjection", 0, 145, u"Robinson", {kMethodRobinson, -1},
     [](CMyUnkPtr<CCoordinateSystem>& out) { Make<CRobinsonCS>(out); },
     [](CMyUnkPtr<CCoordinateSystem>& out, const CProjectionBase& set, LONG datum) { Make<CRobinsonCS>(out, set, datum); },
     [](CMyUnkPtr<CCoordinateSystem>& out, const CCoordSys& cs) { Make<CRobinsonCS>(out, cs); }},
    {u"CAlbersCS", u"CAlbersEACProjection", 0, 140, u"Albers_Equal_Area", {kMethodAlbersEpsg, kMethodAlbers},
     [](CMyUnkPtr<CCoordinateSystem>& out) { Make<CAlbersCS>(out); },
     [](CMyUnkPtr<CCoordinateSystem>& out, const CProjectionBase& set, LONG datum) { Make<CAlbersCS>(out, set, datum); },
     [](CMyUnkPtr<CCoordinateSystem>& out, const CCoordSys& cs) { Make<CAlbersCS>(out, cs); }},
    {u"CEqDistCylCS", u"CEqDistCylProjection", 0, 137, u"Equidistant_Cylindrical",
     {kMethodEqDistCylEpsg, kMethodEqDistCyl}, [](CMyUnkPtr<CCoordinateSystem>& out) { Make<CEqDistCylCS>(out); },
     [](CMyUnkPtr<CCoordinateSystem>& out, const CProjectionBase& set, LONG datum) {
         Make<CEqDistCylCS>(out, set, datum);
     },
     [](CMyUnkPtr<CCoordinateSystem>& out, const CCoordSys& cs) { Make<CEqDistCylCS>(out, cs); }},
    {u"CUnknownCS", u"CUnknownProjection", 2, 136, u"Unknown", {kMethodUnknown, -1},
     [](CMyUnkPtr<CCoordinateSystem>& out) { Make<CUnknownCS>(out); },
     [](CMyUnkPtr<CCoordinateSystem>&, const CProjectionBase&, LONG) { NotSupported(); },
     [](CMyUnkPtr<CCoordinateSystem>&, const CCoordSys&) { NotSupported(); }},
    {u"CGeographicCS", u"CNullProjection", 0, 135, u"Geographic", {kMethodGeographic, -1},
     [](CMyUnkPtr<CCoordinateSystem>& out) { Make<CGeographicCS>(out); },
     [](CMyUnkPtr<CCoordinateSystem>& out, const CProjectionBase&, LONG datum) { Make<CGeographicCS>(out, datum); },
     [](CMyUnkPtr<CCoordinateSystem>& out, const CCoordSys& cs) { Make<CGeographicCS>(out, cs); }},
};

}  // namespace

const CCoordSysClass* GetCoordSysClasses() { return kClasses; }

// A null name matches no class. The older name is accepted so that streams written under it still
// find their class.
bool CCoordSysClass::IsNamed(const WCHAR* name) const {
    return name && (SameName(name, className) || SameName(name, olderName));
}

bool CCoordSysClass::AcceptsDescription(const CCoordSys& cs) const {
    CWideString name;
    // A description without a projection name counts as geographic. One that names a method
    // FindProjectionMethod does not know is refused by every class.
    LONG type = kMethodGeographic;
    if (cs.GetProjectionName(name) && !FindProjectionMethod(name.GetString(), type)) return false;
    return AcceptsType(type);
}

const CDescriptionTexts& CCoordSysClass::Texts() const {
    // Built once, on the first call, with entries in the order of kClasses.
    static const CDescriptionTexts texts[kCoordSysClassCount] = {
        CDescriptionTexts::FromResources(kClasses[0].textId), CDescriptionTexts::FromResources(kClasses[1].textId),
        CDescriptionTexts::FromResources(kClasses[2].textId), CDescriptionTexts::FromResources(kClasses[3].textId),
        CDescriptionTexts::FromResources(kClasses[4].textId)};
    // The index is this record's position in the table, so the method may be called only on
    // elements of kClasses, not on a copied record.
    return texts[this - kClasses];
}

// ---- Creation ----

bool IsGeographicCS(const CCoordinateSystem& cs) {
    // Judged by the projection rather than by the class, so it works through the base interface
    // alone.
    CMyUnkPtr<CProjectionBase> p;
    cs.GetProjection(p);
    return !p->IsProjected();
}

bool IsUnknownCS(const CCoordinateSystem& cs) {
    CMyUnkPtr<CProjectionBase> p;
    cs.GetProjection(p);
    LONG type = -1;
    return p->GetTypeCode(type) && type == kMethodUnknown;
}

SUnitInfo GetCSUnitInfo(const CCoordinateSystem& cs) {
    LONG code = 0;
    CUnit unit;
    // An unknown system is reported as {2, 0.0} without looking at its unit; otherwise the first
    // value is 1 for a linear unit and 0 for an angular one.
    if (IsUnknownCS(cs) || !cs.GetUnitCode(code) || !unit.SetByCode(code)) return {2, 0.0};
    return {unit.IsLinear() ? 1 : 0, unit.Factor()};
}

// The first record that accepts the description decides, and no later one is tried if it fails.
// out is set only on success; with no match an archive exception is thrown.
void CreateCSFromDescription(CMyUnkPtr<CCoordinateSystem>& out, const CCoordSys& cs) {
    for (int i = 0; i < kCoordSysClassCount; ++i) {
        const CCoordSysClass& c = kClasses[i];
        if (!c.AcceptsDescription(cs)) continue;
        CMyUnkPtr<CCoordinateSystem> h;
        c.createFromDescription(h, cs);
        if (h.IsEmpty()) break;
        out = std::move(h);
        return;
    }
    AfxThrowArchiveException(CArchiveException::badIndex);
}

// The stream starts with a class name. The matching record makes a default object, which then
// loads itself; it is given the name again because that tells the current layout from the older
// one.
void CreateCSFromStream(CMyUnkPtr<CCoordinateSystem>& out, IByteSource& source) {
    CWideString name;
    CStreamReader::ReadString(source, name);
    for (int i = 0; i < kCoordSysClassCount; ++i) {
        const CCoordSysClass& c = kClasses[i];
        if (!c.IsNamed(name.GetString())) continue;
        CMyUnkPtr<CCoordinateSystem> h;
        c.createDefault(h);
        if (h.IsEmpty()) break;
        CIMErrorInfo record;
        if (!h->LoadNamed(name.GetString(), source, &record)) ThrowRecord(record);
        out = std::move(h);
        return;
    }
    AfxThrowArchiveException(CArchiveException::badIndex);
}

// A description that cannot be turned into a system is not an error here. The caller gets an
// unknown system, with the unit taken straight from the file's factors.
void CreateCSFromPrjFile(CMyUnkPtr<CCoordinateSystem>& out, const WCHAR* path, SUnitInfo& unit) {
    CCoordSys cs;
    // Outside the guard on purpose of control flow: a failure to load the file goes to the caller
    // instead of becoming an unknown system.
    LoadPrjFile(path, cs);
    CMyUnkPtr<CCoordinateSystem> h;
    const bool built = Guarded(
        [&] {
            CreateCSFromDescription(h, cs);
            unit = GetCSUnitInfo(*h);
            return true;
        },
        [] { return false; });
    if (!built) {
        Make<CUnknownCS>(h);
        // GetCSUnitInfo would answer {2, 0.0} for the unknown system, so the description is asked
        // instead: a linear factor of 0.3048 gives {1, 0.3048}.
        unit = cs.GetUnitInfo();
    }
    out = std::move(h);
}

// There are three outcomes: false when no projection file is found, error -16 when one is found
// but cannot be read, and true with the system. out and unit are written only in the last case,
// and unit may be null.
bool GetDataSetCoordSys(const WCHAR* dataSetPath, CMyUnkPtr<CCoordinateSystem>& out, SUnitInfo* unit) {
    WCHAR prj[kMaxPathUnits + 1];
    if (!FindPrjFile(prj, kMaxPathUnits + 1, dataSetPath)) return false;
    SUnitInfo found{2, 0.0};
    CMyUnkPtr<CCoordinateSystem> h;
    const bool read = Guarded(
        [&] {
            CreateCSFromPrjFile(h, prj, found);
            return true;
        },
        [] { return false; });
    if (!read) ThrowIMException(-16);
    out = std::move(h);
    if (unit) *unit = found;
    return true;
}
