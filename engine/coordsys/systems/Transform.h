// Transformations between two coordinate systems: filters with forward and
// inverse operations on rectangles, point arrays and points, built from four
// kinds of steps (identity, unit conversion, source to geographic degrees,
// geographic degrees to target) and chained when more than one is needed.
// No datum shift is made: datums of the North American 1927 family and of
// the North American 1983 / WGS 1984 family do not mix.
#pragma once

#include <vector>

#include "engine/coordsys/systems/CoordinateSystem.h"

class ITransformFilter {
public:
    virtual ~ITransformFilter() = default;
    CMyUnknownI* GetCountedMember() { return &m_unk; }

    virtual bool ForwardRect(CDoubleRect& r) = 0;
    virtual bool ForwardArray(CDoublePoint* points, LONG count) = 0;
    virtual bool Forward(CDoublePoint& p) = 0;
    // ForwardArray, refused unless the input is geographic where it must be.
    virtual bool ForwardArrayChecked(CDoublePoint* points, LONG count) = 0;
    virtual bool InverseRect(CDoubleRect& r) = 0;
    virtual bool InverseArray(CDoublePoint* points, LONG count) = 0;
    virtual bool Inverse(CDoublePoint& p) = 0;
    virtual bool InverseArrayChecked(CDoublePoint* points, LONG count) = 0;

private:
    CMyUnkMember<ITransformFilter> m_unk{this, FALSE};
};

class CIdentityFilter final : public ITransformFilter {
public:
    bool ForwardRect(CDoubleRect&) override { return true; }
    bool ForwardArray(CDoublePoint*, LONG) override { return true; }
    bool Forward(CDoublePoint&) override { return true; }
    bool ForwardArrayChecked(CDoublePoint*, LONG) override { return true; }
    bool InverseRect(CDoubleRect&) override { return true; }
    bool InverseArray(CDoublePoint*, LONG) override { return true; }
    bool Inverse(CDoublePoint&) override { return true; }
    bool InverseArrayChecked(CDoublePoint*, LONG) override { return true; }
};

// Two unit codes of one kind (else -9).
class CUnitFilter final : public ITransformFilter {
public:
    CUnitFilter(LONG sourceCode, LONG targetCode);
    bool ForwardRect(CDoubleRect& r) override { return m_source.ConvertRects(m_target, &r, 1); }
    bool ForwardArray(CDoublePoint* p, LONG n) override { return m_source.ConvertPoints(m_target, p, n); }
    bool Forward(CDoublePoint& p) override { return ForwardArray(&p, 1); }
    bool ForwardArrayChecked(CDoublePoint* p, LONG n) override { return ForwardArray(p, n); }
    bool InverseRect(CDoubleRect& r) override { return m_target.ConvertRects(m_source, &r, 1); }
    bool InverseArray(CDoublePoint* p, LONG n) override { return m_target.ConvertPoints(m_source, p, n); }
    bool Inverse(CDoublePoint& p) override { return InverseArray(&p, 1); }
    bool InverseArrayChecked(CDoublePoint* p, LONG n) override { return InverseArray(p, n); }

private:
    CUnit m_source, m_target;
};

// Geographic degrees to the system's coordinates (forward) and back. Each
// operation answers the system's own result.
class CToSystemFilter final : public ITransformFilter {
public:
    explicit CToSystemFilter(const CCoordinateSystem& system);
    bool ForwardRect(CDoubleRect& r) override { return m_system->ForwardRect(r); }
    bool ForwardArray(CDoublePoint* p, LONG n) override { return m_system->ForwardArray(p, n); }
    bool Forward(CDoublePoint& p) override { return m_system->Forward(p); }
    // Only valid geographic points.
    bool ForwardArrayChecked(CDoublePoint* p, LONG n) override;
    bool InverseRect(CDoubleRect& r) override { return m_system->InverseRect(r); }
    bool InverseArray(CDoublePoint* p, LONG n) override { return m_system->InverseArray(p, n); }
    bool Inverse(CDoublePoint& p) override { return m_system->Inverse(p); }
    // InverseArray, then: the result spans less than 100 by 90 degrees.
    bool InverseArrayChecked(CDoublePoint* p, LONG n) override;

private:
    CMyUnkPtr<CCoordinateSystem> m_system;
};

// The reverse of CToSystemFilter: the system's coordinates to degrees.
class CFromSystemFilter final : public ITransformFilter {
public:
    explicit CFromSystemFilter(const CCoordinateSystem& system) : m_to(system) {}
    bool ForwardRect(CDoubleRect& r) override { return m_to.InverseRect(r); }
    bool ForwardArray(CDoublePoint* p, LONG n) override { return m_to.InverseArray(p, n); }
    bool Forward(CDoublePoint& p) override { return m_to.Inverse(p); }
    bool ForwardArrayChecked(CDoublePoint* p, LONG n) override { return m_to.InverseArrayChecked(p, n); }
    bool InverseRect(CDoubleRect& r) override { return m_to.ForwardRect(r); }
    bool InverseArray(CDoublePoint* p, LONG n) override { return m_to.ForwardArray(p, n); }
    bool Inverse(CDoublePoint& p) override { return m_to.Forward(p); }
    bool InverseArrayChecked(CDoublePoint* p, LONG n) override { return m_to.ForwardArrayChecked(p, n); }

private:
    CToSystemFilter m_to;
};

// Forward through the steps first to last, inverse last to first; the first
// failure stops.
class CFilterChain final : public ITransformFilter {
public:
    explicit CFilterChain(std::vector<CMyUnkPtr<ITransformFilter>> steps) : m_steps(std::move(steps)) {}
    bool ForwardRect(CDoubleRect& r) override;
    bool ForwardArray(CDoublePoint* p, LONG n) override;
    bool Forward(CDoublePoint& p) override;
    bool ForwardArrayChecked(CDoublePoint* p, LONG n) override;
    bool InverseRect(CDoubleRect& r) override;
    bool InverseArray(CDoublePoint* p, LONG n) override;
    bool Inverse(CDoublePoint& p) override;
    bool InverseArrayChecked(CDoublePoint* p, LONG n) override;

    size_t StepCount() const { return m_steps.size(); }

private:
    template <class F>
    bool Forwards(F f);
    template <class F>
    bool Backwards(F f);

    std::vector<CMyUnkPtr<ITransformFilter>> m_steps;
};

bool IsSameDatum(const CCoordinateSystem& a, const CCoordinateSystem& b);
bool IsSameProjection(const CCoordinateSystem& a, const CCoordinateSystem& b);
// Geographic, in degrees, from Greenwich.
bool IsPlainGeographic(const CCoordinateSystem& cs);
// The datum family of a datum identifier (0: North American 1927 and
// Old Hawaiian; 1: North American 1983 and WGS 1984); -9 for another.
LONG GetDatumFamily(LONG datumId);
// "Scale_Factor", else the two EPSG scale factors, else 1.
double GetProjectionScaleFactor(const CProjectionBase& projection);

// Source -> target. An unknown system on either side, or a datum change
// between the families: the not-supported exception; datums without an
// identifier: -9.
void CreateTransformation(CMyUnkPtr<ITransformFilter>& out, const CCoordinateSystem& source,
                          const CCoordinateSystem& target);

// A system's distances in a linear unit.
class CDistanceScale {
public:
    // unitCode must be linear (else the not-supported exception). Linear
    // systems: one system unit in that unit; angular ones: radians per unit
    // x the datum's semi-major axis, in that unit.
    void Init(const CMyUnkPtr<CCoordinateSystem>& system, LONG unitCode);
    // The system's Distance times the factor.
    bool Distance(const CDoublePoint& a, const CDoublePoint& b, double& out) const;
    double Factor() const { return m_factor; }

private:
    CMyUnkPtr<CCoordinateSystem> m_system;
    bool m_noConversion = false;
    double m_factor = 1;
};
