// Projection objects: conversion between the geographic side (longitude and
// latitude in degrees on the projection's spheroid) and the planar side of
// one coordinate system, for points, point arrays and rectangles.
//
// Kinds and the method-table rows (type codes) they take:
//   CNullProjection       16          prime-meridian shift      (degrees)
//   CUnknownProjection    17          nothing
//   CEqDistCylProjection  14, 15      equidistant cylindrical   (sphere)
//   CAlbersEACProjection  12, 13      Albers equal-area conic   (ellipsoid)
//   CRobinsonProjection   11          Robinson table            (sphere)
//
// Generic conversions (M the kind's maths unit: US survey miles for the
// planar kinds, degrees for the geographic one; O the false origin in
// metres, converted into M; U the object's own unit):
//   forward: maths, + O, M -> U          inverse: U -> M, - O, maths
// An empty rectangle passes every conversion unchanged and succeeds; a
// rectangle that is one point is converted as that point, with the point's
// result.
//
// Saved states start with a marker of the kind (an int32 for the geographic
// and unknown kinds, a double for the planar ones); a loader that meets a
// wrong marker, an out-of-range value or an unknown code throws the archive
// exception with cause 5.
#pragma once

#include <vector>

#include "engine/coordsys/systems/CoordSys.h"
#include "engine/coordsys/systems/CsTables.h"
#include "engine/coordsys/systems/ProjParam.h"
#include "engine/coordsys/systems/Units.h"
#include "engine/core/geometry/Rectangles.h"
#include "engine/core/io/StreamReader.h"
#include "engine/core/runtime/CIMError.h"
#include "engine/core/runtime/MyUnknown.h"
#include "platform/win32/types.h"

// Unit code of the planar maths.
inline constexpr LONG kMathsUnit = 9;  // US survey mile
inline constexpr LONG kDegreeUnit = 32001;
// pi / 180, as the maths uses it.
inline constexpr double kRadiansPerDegree = 0.017453292519943295;

// Kinds of parameter entries: the range a new value must lie in.
enum class ParamKind : int { Longitude = 0, Latitude = 1, Positive = 2, Free = 3 };

struct CProjParamEntry {
    SHORT index;
    LONG id;
    int editable;
    ParamKind kind;
    CMyUnkPtr<CProjParamValue> value;
};

class CProjectionBase : private IProjParamListener {
public:
    CProjectionBase(const CProjectionBase&) = delete;
    CProjectionBase& operator=(const CProjectionBase&) = delete;
    virtual ~CProjectionBase();

    CMyUnknownI* GetCountedMember() { return &m_unk; }

    // Texts and names of the method row.
    const CWideString& GetText(int i) const;
    const WCHAR* GetName() const { return GetWktName(); }
    const WCHAR* GetEpsgName() const { return m_row->epsgName; }
    const WCHAR* GetWktName() const { return m_row->wktName; }
    bool GetTypeCode(LONG& code) const {
        code = m_typeCode;
        return true;
    }
    LONG TypeCode() const { return m_typeCode; }
    bool IsProjected() const { return m_typeCode != kMethodGeographic; }

    int GetParamCount() const { return static_cast<int>(m_entries.size()); }
    bool GetParam(int index, CMyUnkPtr<CProjParamValue>& out) const;
    // Same type code and equal parameter values index by index.
    bool IsEqual(const CProjectionBase& other) const;
    // A copy; a failure is reported to the sink and answers false.
    bool Clone(CMyUnkPtr<CProjectionBase>& out, CIMErrorInfo* errors) const;
    // A copy; throws on failure.
    virtual CMyUnkPtr<CProjectionBase> CloneHandle() const = 0;
    virtual const WCHAR* GetImplName() const = 0;

    virtual bool SetUnit(LONG code) = 0;
    virtual LONG GetUnit() const = 0;
    // Projected kinds: new axes (metres, flattening), constants recomputed.
    virtual void SetSpheroid(double semiMajorAxis, double flattening) = 0;

    virtual bool Forward(CDoublePoint& p);
    virtual bool ForwardArray(CDoublePoint* points, LONG count);
    virtual bool ForwardRect(CDoubleRect& r);
    virtual bool Inverse(CDoublePoint& p);
    // False when any point failed; the maths stops at the first failure.
    virtual bool InverseArray(CDoublePoint* points, LONG count);
    virtual bool InverseRect(CDoubleRect& r);

    // 1 after the kind's own layout or an old one; 0 after a built-in
    // layout, with the built-in record's datum code stored in *datumCode.
    virtual LONG Load(IByteSource& source, LONG* datumCode) = 0;
    virtual void Save(IByteSink& sink) const = 0;

protected:
    // Type code above 18: -9.
    explicit CProjectionBase(LONG typeCode);

    // The kind's maths in its maths unit.
    virtual LONG MathsUnit() const { return kMathsUnit; }
    virtual CDoublePoint FalseOriginMetres() const { return {0, 0}; }
    virtual bool ForwardMaths(CDoublePoint& p) const = 0;
    virtual bool InverseMaths(CDoublePoint& p) const = 0;
    virtual bool ForwardRectMaths(CDoubleRect& r) const = 0;
    virtual bool InverseRectMaths(CDoubleRect& r) const = 0;

    // Secondary parameter interface: may id take the value (after the
    // entry's range check), and the value has been stored.
    virtual bool ValidateParamValue(LONG id, double value) const;
    virtual void StoreParamValue(LONG id, double value) = 0;

    // Rebuilds the entries: one value object per entry, listening to this
    // object. A repeated id or index: -9.
    struct SEntrySpec {
        LONG id;
        int editable;
        ParamKind kind;
        double value;
    };
    void SetParamEntries(const std::vector<SEntrySpec>& specs);

    // The false origin in the maths unit ((0, 0) unchanged).
    CDoublePoint OriginInMathsUnit() const;

    LONG m_typeCode;
    const SProjectionMethodRow* m_row;

private:
    bool ValidateParam(LONG id, double value) override;
    void ParamChanged(LONG id, double value) override;

    CMyUnkMember<CProjectionBase> m_unk{this, FALSE};
    CProjParamList m_paramList{this};
    std::vector<CProjParamEntry> m_entries;  // after the list: values unlink first
};

// Base of the three projected kinds: a linear unit (default: US survey
// mile), the spheroid axes and the false origin in metres.
class CPlanarProjection : public CProjectionBase {
public:
    bool SetUnit(LONG code) override;
    LONG GetUnit() const override { return m_unit.Code(); }
    void SetSpheroid(double semiMajorAxis, double flattening) override;

    double SemiMajorAxis() const { return m_axis; }
    double Flattening() const { return m_flattening; }
    CDoublePoint FalseOrigin() const { return m_falseOrigin; }

protected:
    CPlanarProjection(LONG typeCode, int editable);
    CPlanarProjection(const CPlanarProjection& other);

    CDoublePoint FalseOriginMetres() const override { return m_falseOrigin; }
    // A single-point rectangle through the point maths: true when it was one
    // (result in *ok).
    bool PointRect(CDoubleRect& r, bool forward, bool* ok) const;
    virtual void ComputeConstants() = 0;
    // Axes of a spheroid row.
    void UseSpheroid(LONG id);

    CUnit m_unit{kMathsUnit};
    int m_editable;
    double m_axis = 0;
    double m_flattening = 0;
    CDoublePoint m_falseOrigin{0, 0};
};

// ---- Shared steps of the kinds ----

// Radius in maths units of an axis in metres.
double AxisInMathsUnit(double metres);
// Δλ = λ - λ0 brought into -180..180 by one turn.
double LongitudeOffset(double lambda, double lambda0);
// The method of a description's projection name; -9 when it has none or
// one that is not in accepted.
LONG MethodOfDescription(const CCoordSys& cs, std::initializer_list<LONG> accepted);
// The description's linear unit, by name, else by factor; -9 when it has
// none or it is not linear.
CUnit LinearUnitOfDescription(const CCoordSys& cs);
// The value of a parameter of a parameter-set object (another projection
// object) by id; false when it has none.
bool FindSetParam(const CProjectionBase& set, LONG id, double& value);

// Little-endian 32-bit write; throws CIMExceptionEx from the sink's record.
void WriteStoredInt32(IByteSink& sink, LONG value);
// Cause-5 archive exception unless ok.
void CheckStoredValue(bool ok);
