// The projection objects of geographic and unknown coordinate systems.
//
// CNullProjection (type 16): the planar side is longitude and latitude in
// the system's angular unit from its prime meridian p; the geographic side
// degrees from Greenwich. Saved state: int32 -18527010 (0xFEE54CDE),
// double p, int32 angular unit code.
//
// CUnknownProjection (type 17): converts nothing. Saved state: int32
// 585452760 (0x22E54CD8).
#pragma once

#include "engine/coordsys/projections/Projection.h"

class CNullProjection final : public CProjectionBase {
public:
    // Degrees, prime meridian 0.
    explicit CNullProjection(int editable);
    // The description's prime meridian and angular unit (by name, else by
    // factor); -9 when either is missing or the unit is not angular.
    CNullProjection(const CCoordSys& cs, int editable);
    // Another object of type 16: its parameter 0 (id 32000) is the meridian.
    CNullProjection(const CProjectionBase& set, int editable);
    CNullProjection(const CNullProjection& other);

    CMyUnkPtr<CProjectionBase> CloneHandle() const override;
    const WCHAR* GetImplName() const override { return u"CGeographicPTIm"; }
    bool SetUnit(LONG code) override;
    LONG GetUnit() const override { return m_unit.Code(); }
    void SetSpheroid(double, double) override {}
    LONG Load(IByteSource& source, LONG* datumCode) override;
    void Save(IByteSink& sink) const override;

    double PrimeMeridian() const { return m_primeMeridian; }

private:
    LONG MathsUnit() const override { return kDegreeUnit; }
    bool ForwardMaths(CDoublePoint& p) const override;
    bool InverseMaths(CDoublePoint& p) const override;
    bool ForwardRectMaths(CDoubleRect& r) const override;
    bool InverseRectMaths(CDoubleRect& r) const override;
    bool ValidateParamValue(LONG id, double value) const override;
    void StoreParamValue(LONG id, double value) override;
    // Outside -180..180: the not-supported exception.
    void SetPrimeMeridian(double longitude);

    CUnit m_unit{kDegreeUnit};
    double m_primeMeridian = 0;
    int m_editable;
};

class CUnknownProjection final : public CProjectionBase {
public:
    CUnknownProjection();
    // Another object of type 17; else -9.
    explicit CUnknownProjection(const CProjectionBase& set);
    // Never: the not-supported exception.
    explicit CUnknownProjection(const CCoordSys& cs);

    CMyUnkPtr<CProjectionBase> CloneHandle() const override;
    const WCHAR* GetImplName() const override { return u"CUnknownPTIm"; }
    bool SetUnit(LONG) override { return false; }
    LONG GetUnit() const override { return 0; }
    void SetSpheroid(double, double) override {}
    bool Forward(CDoublePoint&) override { return true; }
    bool ForwardArray(CDoublePoint*, LONG) override { return true; }
    bool ForwardRect(CDoubleRect&) override { return true; }
    bool Inverse(CDoublePoint&) override { return true; }
    bool InverseArray(CDoublePoint*, LONG) override { return true; }
    bool InverseRect(CDoubleRect&) override { return true; }
    LONG Load(IByteSource& source, LONG* datumCode) override;
    void Save(IByteSink& sink) const override;

private:
    bool ForwardMaths(CDoublePoint&) const override { return true; }
    bool InverseMaths(CDoublePoint&) const override { return true; }
    bool ForwardRectMaths(CDoubleRect&) const override { return true; }
    bool InverseRectMaths(CDoubleRect&) const override { return true; }
    void StoreParamValue(LONG, double) override {}
};
