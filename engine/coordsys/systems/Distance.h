// Distance calculators: two points in a data set's coordinates to their
// distance in US survey miles (the versions a network's settings select
// keep their own rules, see below).
//
//   version 1  CProjectedDistanceCalc: geographic data projected onto an
//              equidistant cylindrical system at -96 / 37.5 degrees and
//              measured there in miles; projected data: the plain
//              coordinate distance in the data's own units.
//   version 2  CNativeDistanceCalc: the system's own distance (the central
//              angle for geographic data) times its factor to miles.
//   default    (no version stored) CGeodesicDistanceCalc: geographic data:
//              the distance on the datum's ellipsoid (Lambert's formula,
//              within 0.01 % of the geodesic); projected data: the plane
//              distance converted to miles.
#pragma once

#include "engine/coordsys/systems/CoordSys.h"
#include "engine/coordsys/systems/Transform.h"

inline constexpr int kDefaultDistanceVersion = 0;

class CDistanceCalcI {
public:
    virtual ~CDistanceCalcI() = default;
    virtual bool Distance(const CDoublePoint& a, const CDoublePoint& b, double& out) const = 0;
    CMyUnknownI* GetCountedMember() { return &m_unk; }

private:
    CMyUnkMember<CDistanceCalcI> m_unk{this, FALSE};
};

// 1 and the calculator for versions 0 (none stored), 1 and 2; any other
// version, or a failure while building, answers 0 and leaves out as it was.
int CreateDistanceCalculator(int version, const CMyUnkPtr<CCoordinateSystem>& system,
                             CMyUnkPtr<CDistanceCalcI>& out);
// Distances from a projection file's description and unit summary: linear
// coordinates in miles, angular ones along a sphere of the description's
// semi-major axis. 0 without a semi-major axis.
int CreateMilesScaler(const CCoordSys& description, const SUnitInfo& unit, CMyUnkPtr<CDistanceCalcI>& out);

// Distance in metres between two geographic points (degrees) on an
// ellipsoid, by Lambert's formula for long lines.
double EllipsoidDistance(const CDoublePoint& a, const CDoublePoint& b, double semiMajorAxis, double flattening);
