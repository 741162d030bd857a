/*
 * Holds the one calculator that turns coordinate pairs of the source data into miles.
 * SetUpDistanceCalculator has to succeed first; the measuring functions all end in
 * MeasureDistance, which returns false while no calculator is held. Failures during set-up are
 * logged and returned as false, not thrown, when they are class-library exceptions.
 */
#include "engine/network/build/driver/DistanceCalculator.h"

#include <string>

#include "engine/coordsys/systems/Distance.h"
#include "engine/coordsys/systems/PrjFile.h"
#include "engine/network/build/driver/BuildLog.h"
#include "engine/network/build/messages/BuildMessages.h"
#include "platform/mfc/exceptions.h"

namespace netbuild {

namespace {

CMyUnkPtr<CDistanceCalcI>& Calculator() {
    static CMyUnkPtr<CDistanceCalcI> calculator;
    return calculator;
}

}  // namespace

bool SetUpDistanceCalculator(const WCHAR* sourcePath) {
    // The old calculator goes first, so a failed set-up leaves none and distances cannot be
    // measured with an earlier build's coordinate system.
    Calculator() = CMyUnkPtr<CDistanceCalcI>();
    WCHAR prj[261] = {};
    bool found = false;
    try {
        found = sourcePath && FindPrjFile(prj, 261, sourcePath);
    } catch (CException* e) {
        e->Delete();
    }
    if (!found) {
        // The path follows the text; it is a value, never part of the format.
        const std::u16string text = BuildCodeText(77) + (sourcePath ? sourcePath : u"");
        CBuildLog::Message(u"%s", 77, text.c_str());
        return false;
    }
    try {
        CCoordSys description;
        LoadPrjFile(prj, description);
        SUnitInfo unit{};
        double factor = 0;
        // The linear factor is asked for first and marked 1, the angular one marked 0. A
        // description with neither throws, which ends in message 78 below.
        if (description.GetLinearUnitFactor(factor))
            unit = SUnitInfo{1, factor};
        else if (description.GetAngularUnitFactor(factor))
            unit = SUnitInfo{0, factor};
        else
            AfxThrowNotSupportedException();
        CMyUnkPtr<CDistanceCalcI> made;
        if (CreateMilesScaler(description, unit, made) != 1) AfxThrowNotSupportedException();
        Calculator() = made;
        return true;
    } catch (CException* e) {
        e->Delete();
        CBuildLog::Message(u"%s", 78, BuildCodeText(78).c_str());
        return false;
    }
}

bool MeasureDistance(const CDoublePoint& a, const CDoublePoint& b, double& out) {
    const CMyUnkPtr<CDistanceCalcI>& c = Calculator();
    return c && c->Distance(a, b, out);
}

bool MeasureScaledSegment(double x1, double y1, double x2, double y2, double scale, double originX, double originY,
                          double& out) {
    // With scale 0.5 and origin 100, a stored x of 20 is measured at 110.
    return MeasureDistance(CDoublePoint{scale * x1 + originX, scale * y1 + originY},
                           CDoublePoint{scale * x2 + originX, scale * y2 + originY}, out);
}

bool MeasureVertexList(const double* x, const double* y, int count, double& out) {
    double length = 0;
    for (int i = 0; i + 1 < count; ++i) {
        double d = 0;
        // One failed segment fails the whole list and leaves out unwritten, so no partial length
        // can be taken for the full one.
        if (!MeasureDistance(CDoublePoint{x[i], y[i]}, CDoublePoint{x[i + 1], y[i + 1]}, d)) return false;
        length += d;
    }
    out = length;
    return true;
}

}  // namespace netbuild
