#include "engine/coordsys/systems/Distance.h"

#include <cmath>

#include "engine/coordsys/geometry/GeoValues.h"
#include "engine/core/runtime/Exceptions.h"
#include <cstdio>

namespace {

constexpr double kRadiusMilesPerMeter = 0.0006213765977145769;  // 1 / 1609.33

class CProjectedDistanceCalc final : public CDistanceCalcI {
public:
    explicit CProjectedDistanceCalc(const CMyUnkPtr<CCoordinateSystem>& system) {
        if (!IsGeographicCS(*system)) return;
        // The equidistant cylindrical system of the point -96 / 37.5 on the
        // data's datum.
        const CEqDistCylProjection parameters(CDoubleRect(-96, 37.5, -96, 37.5), 1);
        CMyUnkPtr<CCoordinateSystem> target(new CEqDistCylCS(parameters, 2));
        CMyUnkPtr<CDatum> datum;
        if (!system->GetDatum(datum) || !target->SetDatum(*datum)) ThrowIMException(-9);
        CreateTransformation(m_transform, *system, *target);
        m_scale.Init(target, kMathsUnit);
    }

    bool Distance(const CDoublePoint& a, const CDoublePoint& b, double& out) const override {
        if (m_transform.IsEmpty()) {
            out = std::hypot(b.x - a.x, b.y - a.y);
            return true;
        }
        CDoublePoint p = a, q = b;
        if (!m_transform->Forward(p) || !m_transform->Forward(q)) return false;
        return m_scale.Distance(p, q, out);
    }

private:
    CMyUnkPtr<ITransformFilter> m_transform;
    CDistanceScale m_scale;
};

class CNativeDistanceCalc final : public CDistanceCalcI {
public:
    explicit CNativeDistanceCalc(const CMyUnkPtr<CCoordinateSystem>& system) { m_scale.Init(system, kMathsUnit); }
    bool Distance(const CDoublePoint& a, const CDoublePoint& b, double& out) const override {
        return m_scale.Distance(a, b, out);
    }

private:
    CDistanceScale m_scale;
};

class CGeodesicDistanceCalc final : public CDistanceCalcI {
public:
    explicit CGeodesicDistanceCalc(const CMyUnkPtr<CCoordinateSystem>& system) : m_system(system) {
        m_geographic = IsGeographicCS(*system);
        if (!m_geographic) {
            m_scale.Init(system, kMathsUnit);
            return;
        }
        CMyUnkPtr<CSpheroid> spheroid;
        if (!system->GetSpheroid(spheroid)) ThrowIMException(-9);
        m_axis = spheroid->GetSemiMajorAxis();
        m_flattening = spheroid->GetFlattening();
    }

    bool Distance(const CDoublePoint& a, const CDoublePoint& b, double& out) const override {
        if (!m_geographic) return m_scale.Distance(a, b, out);
        // The data's angular unit to degrees from Greenwich.
        CDoublePoint p = a, q = b;
        if (!m_system->Inverse(p) || !m_system->Inverse(q)) return false;
        out = EllipsoidDistance(p, q, m_axis, m_flattening) * kMilesPerMeter;
        return std::isfinite(out);
    }

private:
    CMyUnkPtr<CCoordinateSystem> m_system;
    bool m_geographic = false;
    double m_axis = 0, m_flattening = 0;
    CDistanceScale m_scale;
};

// The great-circle angle between two points (radians) in the haversine
// form: the arccosine of the spherical law of cosines loses most of its
// digits on street segments (a 1 m segment is off by about 0.5 %, one under
// 10 cm measures 0), while this form keeps full precision at every length.
double CentralAngle(double x1, double y1, double x2, double y2) {
    const double sy = std::sin((y2 - y1) / 2), sx = std::sin((x2 - x1) / 2);
    const double h = sy * sy + std::cos(y1) * std::cos(y2) * sx * sx;
    return 2 * std::asin(std::sqrt(std::fmin(1.0, h)));
}

class CMilesDistanceCalc final : public CDistanceCalcI {
public:
    CMilesDistanceCalc(double radiusMiles, const SUnitInfo& unit) : m_radius(radiusMiles), m_unit(unit) {}

    bool Distance(const CDoublePoint& a, const CDoublePoint& b, double& out) const override {
        if (a.x == b.x && a.y == b.y) {
            out = 0;
            return true;
        }
        if (m_unit.kind == 1) {
            const double k = m_unit.factor * kMilesPerMeter;
            out = std::hypot((b.x - a.x) * k, (b.y - a.y) * k);
            return true;
        }
        if (m_unit.kind != 0) return false;
        const double d = m_unit.factor * kDegreesPerRadian;
        const double r = kRadiansPerDegree;
        const double ax = a.x * d, ay = a.y * d, bx = b.x * d, by = b.y * d;
        out = CentralAngle(r * ax, r * ay, r * bx, r * by) * m_radius;
        return true;
    }

private:
    double m_radius;
    SUnitInfo m_unit;
};

template <class T, class... A>
void Make(CMyUnkPtr<CDistanceCalcI>& out, A&&... args) {
    CMyUnkPtr<CDistanceCalcI> h(new T(std::forward<A>(args)...));
    out = std::move(h);
}

}  // namespace

double EllipsoidDistance(const CDoublePoint& a, const CDoublePoint& b, double semiMajorAxis, double flattening) {
    const double r = kRadiansPerDegree;
    // Reduced latitudes and the central angle between them (haversine form,
    // accurate for short lines).
    const double b1 = std::atan((1 - flattening) * std::tan(a.y * r));
    const double b2 = std::atan((1 - flattening) * std::tan(b.y * r));
    const double dl = (b.x - a.x) * r;
    const double h = std::pow(std::sin((b2 - b1) / 2), 2) + std::cos(b1) * std::cos(b2) * std::pow(std::sin(dl / 2), 2);
    const double sigma = 2 * std::asin(std::sqrt(std::fmin(1.0, std::fmax(0.0, h))));
    if (sigma == 0) return 0;
    const double p = (b1 + b2) / 2, q = (b2 - b1) / 2;
    const double half = sigma / 2;
    const double c2 = std::pow(std::cos(half), 2), s2 = std::pow(std::sin(half), 2);
    // Near the antipode cos(σ/2) vanishes; the spherical length is then
    // within the flattening of the answer.
    const double x = c2 > 1e-15 ? (sigma - std::sin(sigma)) * std::pow(std::sin(p) * std::cos(q), 2) / c2 : 0;
    const double y = (sigma + std::sin(sigma)) * std::pow(std::cos(p) * std::sin(q), 2) / s2;
    return semiMajorAxis * (sigma - flattening / 2 * (x + y));
}

int CreateDistanceCalculator(int version, const CMyUnkPtr<CCoordinateSystem>& system,
                             CMyUnkPtr<CDistanceCalcI>& out) {
    if (version < 0 || version > 2) {
        // The debugger output of the platform; standard error stands in for it.
        std::fputs("ERROR: Incorrect DistanceVersion\n", stderr);
        return 0;
    }
    if (system.IsEmpty()) return 0;
    return Guarded(
        [&] {
            CMyUnkPtr<CDistanceCalcI> h;
            switch (version) {
            case 1: Make<CProjectedDistanceCalc>(h, system); break;
            case 2: Make<CNativeDistanceCalc>(h, system); break;
            default: Make<CGeodesicDistanceCalc>(h, system); break;
            }
            out = std::move(h);
            return 1;
        },
        [] { return 0; });
}

int CreateMilesScaler(const CCoordSys& description, const SUnitInfo& unit, CMyUnkPtr<CDistanceCalcI>& out) {
    double axis = 0;
    if (!description.GetSemiMajorAxis(axis)) return 0;
    // The radius is converted with 1609.33 metres per mile, linear
    // coordinates with the survey mile of the unit table.
    Make<CMilesDistanceCalc>(out, axis * kRadiusMilesPerMeter, unit);
    return 1;
}
