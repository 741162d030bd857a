// Albers equal-area conic projection on the ellipsoid, with a scale factor.
// Type code 13 (also for descriptions of row 12). Maths in US survey miles.
//
// Saved state (little-endian):
//   double -1234989.2378, φ1, φ2, λ0, φ0, k, false easting (m),
//   false northing (m); int32 linear unit code.
// Also read: double -1234989.1237, int32 built-in ellipsoid record (0-2),
// φ1, φ2, λ0, φ0; and the oldest layout: φ1, φ2, λ0, φ0.
#pragma once

#include "engine/coordsys/projections/Projection.h"

class CAlbersEACProjection final : public CPlanarProjection {
public:
    // Spheroid 3 (WGS 84), λ0 = 0, φ0 = φ1 = φ2 = 45, k = 1.
    explicit CAlbersEACProjection(int editable);
    // Fitted to a geographic rectangle (which must be valid or empty, else -9).
    CAlbersEACProjection(const CDoubleRect& extent, int editable);
    CAlbersEACProjection(const CCoordSys& cs, int editable);
    CAlbersEACProjection(const CProjectionBase& set, int editable);
    CAlbersEACProjection(const CAlbersEACProjection& other);

    CMyUnkPtr<CProjectionBase> CloneHandle() const override;
    const WCHAR* GetImplName() const override { return u"CAlbersPTIm"; }
    LONG Load(IByteSource& source, LONG* datumCode) override;
    void Save(IByteSink& sink) const override;

    double ConeConstant() const { return m_n; }
    double Rho0() const { return m_rho0; }

    struct SParams {
        double lambda0, phi0, phi1, phi2, k;
    };
    static bool IsValid(const SParams& p);

private:
    bool ForwardMaths(CDoublePoint& p) const override;
    bool InverseMaths(CDoublePoint& p) const override;
    bool ForwardRectMaths(CDoubleRect& r) const override;
    bool InverseRectMaths(CDoubleRect& r) const override;
    void StoreParamValue(LONG id, double value) override;
    void ComputeConstants() override;
    void ComputeParamConstants();
    void Finish();
    double Q(double sinPhi) const;
    // Forward maths of a longitude offset already taken from λ0.
    bool Project(double dLambda, double phi, CDoublePoint& out) const;

    SParams m_p{0, 45, 45, 45, 1};
    // Spheroid constants.
    double m_a = 0, m_e = 0, m_oneMinusE2 = 1, m_halfInvE = 0, m_qp = 2;
    // Parameter constants.
    double m_n = 0, m_c = 0, m_aOverN = 0, m_rho0 = 0;
    double m_cutLongitudes[4] = {};
    int m_cutCount = 0;
};
