#include "cadastral/com/Functions.h"

#include <cmath>
#include <new>
#include <string>

#include "cadastral/com/Server.h"
#include "cadastral/geometry/AngleText.h"
#include "cadastral/geometry/FigureFit.h"
#include "cadastral/geometry/Geodesy.h"
#include "cadastral/geometry/ParcelCoordinates.h"
#include "cadastral/geometry/ParcelEdits.h"
#include "cadastral/geometry/ParcelQueries.h"
#include "cadastral/geometry/Projection.h"
#include "cadastral/store/Points.h"
#include "cadastral/store/Values.h"
#include "cadastral/textjob/PointsSection.h"
#include "platform/com/ptr.h"
#include "platform/host/geometry/interfaces.h"
#include "platform/win32/bstr.h"

namespace cadastral {

namespace {

constexpr std::size_t kMessageRoom = 300;

class Functions final : public com::Object<ITovelFunctions, ITovelFunctionsLines, ITovelFunctionsJob> {
public:
    HRESULT MergePointsInEnvelope(IUnknown* envelope, double tolerance, BSTR* message) override {
        const EngineGuard guard;
        if (message == nullptr) return E_POINTER;
        *message = nullptr;
        Vec2 lower{kUnset, kUnset}, upper{kUnset, kUnset};
        if (envelope != nullptr && !Corners(envelope, lower, upper)) return E_INVALIDARG;
        if (!IsSet(lower.x) || job_ == nullptr) return S_OK;  // an empty box merges nothing
        char16_t text[kMessageRoom] = {};
        CurrentJobScope scope(job_);
        if (MeanClosePoints(job_, lower, upper, tolerance, text, kMessageRoom) == 0) return S_OK;
        *message = SysAllocString(text);
        return S_FALSE;
    }
    HRESULT MergePoints(LONG kept, LONG merged, BSTR* message) override {
        const EngineGuard guard;
        if (message == nullptr) return E_POINTER;
        *message = nullptr;
        char16_t text[kMessageRoom] = {};
        CurrentJobScope scope(job_);
        if (job_ != nullptr && MergeTwoPoints(job_, kept, merged, text, kMessageRoom) == 0) return S_OK;
        *message = SysAllocString(text);
        return S_FALSE;
    }
    HRESULT DiscardUnplacedParcels() override {
        const EngineGuard guard;
        if (job_ != nullptr) {
            CurrentJobScope scope(job_);
            DeleteUnjoinedParcels(job_);
        }
        return S_OK;
    }
    HRESULT DiscardSupersededParcels() override {
        const EngineGuard guard;
        if (job_ != nullptr) {
            CurrentJobScope scope(job_);
            DeleteUnjoinedDuplicates(job_);
        }
        return S_OK;
    }
    HRESULT ConnectPoints(LONG from, LONG to) override {
        const EngineGuard guard;
        if (job_ == nullptr) return S_FALSE;
        CurrentJobScope scope(job_);
        return ConnectJobPoints(job_, from, to) == -1 ? S_FALSE : S_OK;
    }
    HRESULT Inverse(LONG from, LONG to, double* gridBearing, double* gridDistance, double* groundDistance,
                    double* midBearing) override {
        const EngineGuard guard;
        if (!gridBearing || !gridDistance || !groundDistance || !midBearing) return E_POINTER;
        const PointRecord* a = Point(from);
        const PointRecord* b = Point(to);
        if (a == nullptr || b == nullptr) return S_FALSE;
        CurrentJobScope scope(job_);
        const Vec2 va{a->x, a->y}, vb{b->x, b->y};
        Vec2 u;
        double d = 0.0;
        BearingDistance(va, vb, u, d);
        const double unit[2] = {u.x, u.y};
        const double beta = BearingOfVector(unit);
        *gridBearing = beta;
        *gridDistance = d;
        if (!JobHasProjection()) {
            *groundDistance = d;
            *midBearing = beta;
            return S_OK;
        }
        *groundDistance = GroundDistance(from, to, nullptr);
        double cA = 0.0, cB = 0.0;
        AzimuthDifferences(va, vb, cA, cB);
        const double tA = ArcToChordCorrection(va.x, va.y, vb.x, vb.y);
        const double tB = ArcToChordCorrection(vb.x, vb.y, va.x, va.y);
        // The mean of the bearings from both ends; cB holds the half turn of
        // the reverse azimuth, so the second is turned back by it. Averaged
        // across the two as angles, so that bearings on both sides of north
        // do not meet half a turn away.
        const double fromA = beta - cA - tA;
        const double fromB = beta + kPi - cB - tB;
        *midBearing = NormalizeAngle(fromA + std::remainder(fromB - fromA, 2.0 * kPi) / 2.0);
        return S_OK;
    }
    HRESULT InverseWithOffset(LONG a, LONG b, LONG c, double* bearing, double* distance, double* offset) override {
        const EngineGuard guard;
        if (!bearing || !distance || !offset) return E_POINTER;
        const PointRecord* pa = Point(a);
        const PointRecord* pb = Point(b);
        const PointRecord* pc = Point(c);
        if (pa == nullptr || pb == nullptr || pc == nullptr) return S_FALSE;
        const Vec2 va{pa->x, pa->y}, vb{pb->x, pb->y}, vc{pc->x, pc->y};
        Vec2 u;
        double d = 0.0;
        BearingDistance(va, vb, u, d);
        const double unit[2] = {u.x, u.y};
        *bearing = BearingOfVector(unit);
        *distance = d;
        // The foot of C on the line AB: C moved along the turned unit vector.
        const Vec2 n = RotateUnit(u, kQuarterTurn);
        const double along = DotProduct(Vec2{va.x - vc.x, va.y - vc.y}, n);
        *offset = std::fabs(along);
        return S_OK;
    }
    HRESULT HeightFactor(double position[2], double height, double* factor) override {
        const EngineGuard guard;
        if (factor == nullptr) return E_POINTER;
        if (position == nullptr) return E_POINTER;
        CurrentJobScope scope(job_);
        *factor = JobHasProjection() ? HeightScaleFactor(Vec2{position[0], position[1]}, height) : 1.0;
        return S_OK;
    }
    HRESULT ParseDistanceText(BSTR text, double* value) override {
        const EngineGuard guard;
        if (value == nullptr) return E_POINTER;
        double v = *value;
        if (text == nullptr || FeetInchesToFeet(v, text, SysStringLen(text)) != 1) return S_FALSE;
        *value = v;
        return S_OK;
    }
    HRESULT MergeCentrePointsInEnvelope(IUnknown* envelope) override {
        const EngineGuard guard;
        if (envelope == nullptr) return E_POINTER;
        Vec2 lower, upper;
        if (!Corners(envelope, lower, upper)) return E_INVALIDARG;
        if (job_ == nullptr) return S_OK;
        CurrentJobScope scope(job_);
        return MeanCurveCentres(job_, lower, upper) == 0 ? S_OK : S_FALSE;
    }
    HRESULT AddConnectionLine(LONG from, LONG to, double bearing, double distance) override {
        const EngineGuard guard;
        if (Point(from) == nullptr) return E_FAIL;
        CurrentJobScope scope(job_);
        return AddConnectionLineToParcels(job_, from, to, bearing, distance) < 0 ? S_FALSE : S_OK;
    }
    HRESULT SetJob(CadastralJob* job) override {
        const EngineGuard guard;
        job_ = job;
        return S_OK;
    }
    void Keep(IUnknown* owner) { owner_ = owner; }

private:
    const PointRecord* Point(LONG number) const {
        if (job_ == nullptr) return nullptr;
        const PointRecord* p = GetPoint(job_, number);
        return p != nullptr && p->InUse() ? p : nullptr;
    }
    static bool Corners(IUnknown* envelope, Vec2& lower, Vec2& upper) {
        _com_ptr_t<IHostEnvelope> e(envelope);
        return e && SUCCEEDED(e->QueryCoords(&lower.x, &lower.y, &upper.x, &upper.y));
    }

    ServerObjectCount count_;
    CadastralJob* job_ = nullptr;
    _com_ptr_t<IUnknown> owner_;
};

}  // namespace

HRESULT CreateFunctionsObject(IUnknown** out) {
    if (out == nullptr) return E_POINTER;
    Functions* f = new (std::nothrow) Functions;
    *out = f ? static_cast<ITovelFunctions*>(f) : nullptr;
    return f ? S_OK : E_OUTOFMEMORY;
}

HRESULT CreateFunctionsObjectFor(CadastralJob* job, IUnknown* owner, IUnknown** out) {
    if (out == nullptr) return E_POINTER;
    Functions* f = new (std::nothrow) Functions;
    *out = nullptr;
    if (f == nullptr) return E_OUTOFMEMORY;
    f->SetJob(job);
    f->Keep(owner);
    *out = static_cast<ITovelFunctions*>(f);
    return S_OK;
}

}  // namespace cadastral
