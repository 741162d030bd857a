// Coordinate-system objects: the coordinate system of a data set. Each owns
// one projection object that does the maths; a geographic object owns a
// datum; a projected object owns a geographic object for its geographic
// side and follows its spheroid (the geographic side notifies it of every
// datum or spheroid change).
//
// Stream forms (after the class name, which whoever stores the object
// writes): a 32-bit tag, then
//   CGeographicCS 0xFAE5CCDD  int32 datum code, the CNullProjection's state
//   CUnknownCS    0x23E5FF67  the CUnknownProjection's state
//   CEqDistCylCS  0x34E5ABEE  the geographic side's form, the projection's state
//   CAlbersCS     0xAAEEBBEE  as CEqDistCylCS
//   CRobinsonCS   0xEEAABBAA  as CEqDistCylCS
// A geographic object with a free datum has no datum code and is not saved
// (Save answers false with -9): only what can be loaded is written.
#pragma once

#include "engine/coordsys/geometry/NotifyList.h"
#include "engine/coordsys/projections/AlbersProjection.h"
#include "engine/coordsys/projections/EqDistCylProjection.h"
#include "engine/coordsys/projections/GeographicProjection.h"
#include "engine/coordsys/projections/RobinsonProjection.h"
#include "engine/coordsys/systems/Datum.h"
#include "engine/core/io/StreamReader.h"

class CGeographicCS;
struct CCoordSysClass;

class CCoordinateSystem {
public:
    CCoordinateSystem(const CCoordinateSystem&) = delete;
    CCoordinateSystem& operator=(const CCoordinateSystem&) = delete;
    virtual ~CCoordinateSystem();

    CMyUnknownI* GetCountedMember() { return &m_unk; }

    bool ForwardRect(CDoubleRect& r) { return Projection().ForwardRect(r); }
    bool ForwardArray(CDoublePoint* points, LONG count) { return Projection().ForwardArray(points, count); }
    bool Forward(CDoublePoint& p) { return Projection().Forward(p); }
    bool InverseRect(CDoubleRect& r) { return Projection().InverseRect(r); }
    bool InverseArray(CDoublePoint* points, LONG count) { return Projection().InverseArray(points, count); }
    bool Inverse(CDoublePoint& p) { return Projection().Inverse(p); }

    // Geographic: the central angle in the object's angular unit; others:
    // the plane distance (Albers: times the scale factor).
    virtual bool Distance(const CDoublePoint& a, const CDoublePoint& b, double& out) const;

    // Never throw: a failure is reported to the sink (may be null) and
    // answers false. LoadNamed takes the class name or the older name.
    bool LoadNamed(const WCHAR* name, IByteSource& source, CIMErrorInfo* errors);
    bool Load(IByteSource& source, CIMErrorInfo* errors);
    bool Save(IByteSink& sink, CIMErrorInfo* errors) const;

    const WCHAR* GetClassName() const;
    const CCoordSysClass& Class() const { return *m_class; }
    void GetProjection(CMyUnkPtr<CProjectionBase>& out) const { out = ProjectionHandle(); }
    virtual bool GetGeographicCS(CMyUnkPtr<CGeographicCS>& out) const;
    virtual bool GetDatum(CMyUnkPtr<CDatum>& out) const;
    virtual bool SetDatum(const CDatum& datum);
    virtual bool GetSpheroid(CMyUnkPtr<CSpheroid>& out) const;
    virtual bool SetSpheroid(const CSpheroid& spheroid);
    virtual bool GetUnitCode(LONG& code) const;
    virtual bool SetUnitCode(LONG code) { return Projection().SetUnit(code); }
    virtual double GetScaleFactor() const { return 1.0; }
    int GetPartCount() const { return 0; }

    // Same class, equal projections, equal datums (geographic) or geographic
    // sides (projected), and equal units.
    bool IsEqual(const CCoordinateSystem& other) const;
    bool Clone(CMyUnkPtr<CCoordinateSystem>& out, CIMErrorInfo* errors) const;

protected:
    explicit CCoordinateSystem(const CCoordSysClass& cls) : m_class(&cls) {}

    CProjectionBase& Projection() const { return *ProjectionHandle().Object(); }
    virtual const CMyUnkPtr<CProjectionBase>& ProjectionHandle() const = 0;
    virtual ULONG Tag() const = 0;
    virtual void LoadBody(IByteSource& source) = 0;
    virtual void SaveBody(IByteSink& sink) const = 0;
    // The state an older name stands for, from the rest of the stream.
    virtual void LoadOlder(IByteSource& source) = 0;
    virtual CCoordinateSystem* Copy() const = 0;

private:
    CMyUnkMember<CCoordinateSystem> m_unk{this, FALSE};
    const CCoordSysClass* m_class;
};

class CGeographicCS final : public CCoordinateSystem {
public:
    // Datum 2 (WGS 84), degrees, prime meridian 0.
    CGeographicCS();
    explicit CGeographicCS(LONG datumCode);
    // Datum from the DATUM element (free datums allowed), projection from
    // the description.
    explicit CGeographicCS(const CCoordSys& cs);
    CGeographicCS(const CGeographicCS& other);
    ~CGeographicCS() override;

    bool Distance(const CDoublePoint& a, const CDoublePoint& b, double& out) const override;
    bool GetGeographicCS(CMyUnkPtr<CGeographicCS>& out) const override;
    bool GetDatum(CMyUnkPtr<CDatum>& out) const override;
    bool SetDatum(const CDatum& datum) override;
    bool GetSpheroid(CMyUnkPtr<CSpheroid>& out) const override;
    bool SetSpheroid(const CSpheroid& spheroid) override;

    // The projected objects built on this one listen here.
    CNotifyList& Listeners() { return m_listeners; }

private:
    const CMyUnkPtr<CProjectionBase>& ProjectionHandle() const override { return m_projection; }
    ULONG Tag() const override { return 0xFAE5CCDD; }
    void LoadBody(IByteSource& source) override;
    void SaveBody(IByteSink& sink) const override;
    void LoadOlder(IByteSource& source) override;
    CCoordinateSystem* Copy() const override { return new CGeographicCS(*this); }
    void Notify();

    CMyUnkPtr<CDatum> m_datum;
    CMyUnkPtr<CProjectionBase> m_projection;
    CNotifyList m_listeners;
};

class CUnknownCS final : public CCoordinateSystem {
public:
    CUnknownCS();
    CUnknownCS(const CUnknownCS& other);

    bool GetUnitCode(LONG&) const override { return false; }
    bool SetUnitCode(LONG) override { return false; }

private:
    const CMyUnkPtr<CProjectionBase>& ProjectionHandle() const override { return m_projection; }
    ULONG Tag() const override { return 0x23E5FF67; }
    void LoadBody(IByteSource& source) override;
    void SaveBody(IByteSink& sink) const override;
    void LoadOlder(IByteSource&) override;
    CCoordinateSystem* Copy() const override { return new CUnknownCS(*this); }

    CMyUnkPtr<CProjectionBase> m_projection;
};

// Base of the three projected classes.
class CProjectedCS : public CCoordinateSystem {
public:
    ~CProjectedCS() override;

    bool Distance(const CDoublePoint& a, const CDoublePoint& b, double& out) const override;
    bool GetGeographicCS(CMyUnkPtr<CGeographicCS>& out) const override;
    bool GetDatum(CMyUnkPtr<CDatum>& out) const override { return m_geographic->GetDatum(out); }
    bool SetDatum(const CDatum& datum) override { return m_geographic->SetDatum(datum); }
    bool GetSpheroid(CMyUnkPtr<CSpheroid>& out) const override { return m_geographic->GetSpheroid(out); }
    bool SetSpheroid(const CSpheroid& spheroid) override { return m_geographic->SetSpheroid(spheroid); }
    // "Scale_Factor", else the two EPSG scale factors, else 1.
    double GetScaleFactor() const override;

    // The geographic side's spheroid has changed.
    void OnGeographicChanged();

protected:
    explicit CProjectedCS(const CCoordSysClass& cls) : CCoordinateSystem(cls) {}
    // The geographic side (its list gets this object's node), then the
    // projection, which takes the geographic side's spheroid axes.
    void Attach(CMyUnkPtr<CGeographicCS> geographic, CMyUnkPtr<CProjectionBase> projection);
    void CopyFrom(const CProjectedCS& other);

    // A new default projection of the class.
    virtual CMyUnkPtr<CProjectionBase> NewProjection() const = 0;

private:
    const CMyUnkPtr<CProjectionBase>& ProjectionHandle() const override { return m_projection; }
    void LoadBody(IByteSource& source) override;
    void SaveBody(IByteSink& sink) const override;
    void LoadOlder(IByteSource& source) override;

    CMyUnkPtr<CGeographicCS> m_geographic;
    CMyUnkPtr<CProjectionBase> m_projection;
    CNotifyNode m_node{this};  // after the geographic side: leaves its list first
};

// The three projected classes: default, from parameters (another projection
// object) and a datum code, from a description, copy.
template <class TProjection, ULONG TTag>
class CProjectedCSImpl final : public CProjectedCS {
public:
    CProjectedCSImpl();
    CProjectedCSImpl(const CProjectionBase& parameters, LONG datumCode);
    explicit CProjectedCSImpl(const CCoordSys& cs);
    CProjectedCSImpl(const CProjectedCSImpl& other);

private:
    ULONG Tag() const override { return TTag; }
    CCoordinateSystem* Copy() const override { return new CProjectedCSImpl(*this); }
    CMyUnkPtr<CProjectionBase> NewProjection() const override;
};

using CEqDistCylCS = CProjectedCSImpl<CEqDistCylProjection, 0x34E5ABEE>;
using CAlbersCS = CProjectedCSImpl<CAlbersEACProjection, 0xAAEEBBEE>;
using CRobinsonCS = CProjectedCSImpl<CRobinsonProjection, 0xEEAABBAA>;

// ---- Class records ----

struct CCoordSysClass {
    const WCHAR* className;
    const WCHAR* olderName;  // the projection object's class name
    ULONG flags;
    UINT textId;  // display text of the resource library
    const WCHAR* displayName;
    LONG acceptedTypes[2];  // -1: none
    void (*createDefault)(CMyUnkPtr<CCoordinateSystem>& out);
    // The unknown class's two factories throw the not-supported exception.
    void (*createFromParameters)(CMyUnkPtr<CCoordinateSystem>& out, const CProjectionBase& set, LONG datumCode);
    void (*createFromDescription)(CMyUnkPtr<CCoordinateSystem>& out, const CCoordSys& cs);

    bool AcceptsType(LONG type) const { return type >= 0 && (acceptedTypes[0] == type || acceptedTypes[1] == type); }
    // Exact comparison with the class name, then the older name.
    bool IsNamed(const WCHAR* name) const;
    // The type of the description's projection name (none: 16); false for a
    // name no table knows. Never throws.
    bool AcceptsDescription(const CCoordSys& cs) const;
    const CDescriptionTexts& Texts() const;
};

inline constexpr int kCoordSysClassCount = 5;
// The records, last registered first (the order the creation functions walk).
const CCoordSysClass* GetCoordSysClasses();

// ---- Creation ----

bool IsGeographicCS(const CCoordinateSystem& cs);
bool IsUnknownCS(const CCoordinateSystem& cs);
// {2, 0} for an unknown system or unit; else the unit's kind and factor.
SUnitInfo GetCSUnitInfo(const CCoordinateSystem& cs);
// The first record that accepts the description builds the object; none:
// the archive exception, cause 5.
void CreateCSFromDescription(CMyUnkPtr<CCoordinateSystem>& out, const CCoordSys& cs);
// A length-prefixed class name, then the object's stream form. An unknown
// name: the archive exception, cause 5; a failed load: CIMExceptionEx with
// the loader's code and texts.
void CreateCSFromStream(CMyUnkPtr<CCoordinateSystem>& out, IByteSource& source);
// The file's object and unit summary. A file that does not read or parse
// throws as LoadPrjFile does; a valid description that no class can build
// gives a CUnknownCS with the description's own unit summary.
void CreateCSFromPrjFile(CMyUnkPtr<CCoordinateSystem>& out, const WCHAR* path, SUnitInfo& unit);
// The coordinate system of a data set from its projection file: false (out
// untouched) when it has none; CIMExceptionEx -16 when the file cannot be
// read or parsed.
bool GetDataSetCoordSys(const WCHAR* dataSetPath, CMyUnkPtr<CCoordinateSystem>& out, SUnitInfo* unit);
