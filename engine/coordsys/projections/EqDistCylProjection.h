// Equidistant cylindrical projection on a sphere of the spheroid's
// semi-major axis R (miles): x = sx (λ - λ0), y = sy φ, with
// sx = 2πR cos φ1 / 360 and sy = 2πR / 360. Type code 15 (also for
// descriptions of row 14).
//
// Saved state (little-endian):
//   double -9999999.45678, λ0, φ1, false easting (m), false northing (m);
//   int32 linear unit code.
// Also read: double -9999999.12345, int32 built-in record (0), λ0, φ1; and
// the oldest layout: λ0, φ1.
#pragma once

#include "engine/coordsys/projections/Projection.h"

class CEqDistCylProjection final : public CPlanarProjection {
public:
    // Sphere 32000, λ0 = φ1 = 0, no false origin.
    explicit CEqDistCylProjection(int editable);
    // From a description of row 14 or 15: its unit and parameters (EPSG
    // names first, then projection-file names); -9 when it is incomplete or
    // out of range.
    // Fitted to a geographic rectangle (which must be valid or empty, else -9).
    CEqDistCylProjection(const CDoubleRect& extent, int editable);
    CEqDistCylProjection(const CCoordSys& cs, int editable);
    // From another projection object of type 14 or 15.
    CEqDistCylProjection(const CProjectionBase& set, int editable);
    CEqDistCylProjection(const CEqDistCylProjection& other);

    CMyUnkPtr<CProjectionBase> CloneHandle() const override;
    const WCHAR* GetImplName() const override { return u"CEqDistCylPTIm"; }
    LONG Load(IByteSource& source, LONG* datumCode) override;
    void Save(IByteSink& sink) const override;

    double CentralMeridian() const { return m_lambda0; }
    double StandardParallel() const { return m_phi1; }

    // A standard parallel at a pole has no scale: refused.
    static bool IsValidDefinition(double lambda0, double phi1);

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
    double m_phi1 = 0;
    double m_sx = 0;
    double m_sy = 0;
};
