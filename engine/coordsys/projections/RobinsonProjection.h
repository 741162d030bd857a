// Robinson projection by Stirling interpolation in Robinson's table of the
// parallels' relative length X and distance from the equator Y at 5-degree
// steps: x = X(φ) A Δλ, y = Y(φ) B sign(φ), with A = (π/180) 0.8487 R and
// B = 1.3523 R (R the semi-major axis in miles). The central meridian is 0.
//
// Saved state (little-endian): double -3997990.23549, central meridian (0),
// false easting (m), false northing (m); int32 linear unit code. Also read:
// double -3997990.12549, int32 built-in ellipsoid record (0-2); and the
// oldest layout, one double alone.
#pragma once

#include "engine/coordsys/projections/Projection.h"

class CRobinsonProjection final : public CPlanarProjection {
public:
    // Spheroid 3 (WGS 84), no false origin.
    explicit CRobinsonProjection(int editable);
    // Fitted to a geographic rectangle (which must be valid or empty, else -9).
    CRobinsonProjection(const CDoubleRect& extent, int editable);
    CRobinsonProjection(const CCoordSys& cs, int editable);
    CRobinsonProjection(const CProjectionBase& set, int editable);
    CRobinsonProjection(const CRobinsonProjection& other);

    CMyUnkPtr<CProjectionBase> CloneHandle() const override;
    const WCHAR* GetImplName() const override { return u"CRobinsonPTIm"; }
    LONG Load(IByteSource& source, LONG* datumCode) override;
    void Save(IByteSink& sink) const override;

    double ScaleA() const { return m_A; }
    double ScaleB() const { return m_B; }

private:
    bool ForwardMaths(CDoublePoint& p) const override;
    bool InverseMaths(CDoublePoint& p) const override;
    bool ForwardRectMaths(CDoubleRect& r) const override;
    bool InverseRectMaths(CDoubleRect& r) const override;
    bool ValidateParamValue(LONG id, double value) const override;
    void StoreParamValue(LONG id, double value) override;
    void ComputeConstants() override;
    void Finish();

    double m_lambda0 = 0;
    double m_A = 0, m_B = 0;
};
