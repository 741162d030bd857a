// TovelFunctions: point and line edits and the inverse on a packet's job.
#pragma once

#include "cadastral/store/Job.h"
#include "platform/com/unknown.h"
#include "platform/com/variant.h"

struct IHostEnvelope;

namespace cadastral {

inline constexpr IID IID_ITovelFunctions = {0x24EE9726, 0x39D8, 0x4451, {0x98, 0x60, 0x52, 0x2C, 0xAA, 0x53, 0x5E, 0x54}};
inline constexpr IID IID_ITovelFunctionsLines = {0x54B54662, 0x744B, 0x419D, {0x96, 0xCB, 0xE6, 0x68, 0xFA, 0x45, 0x11, 0x17}};
inline constexpr IID IID_ITovelFunctionsJob = {0x48041FCE, 0x1489, 0x411A, {0x92, 0xE9, 0x54, 0xAC, 0xF9, 0xC9, 0x6E, 0x3F}};

struct ITovelFunctions : IUnknown {
    static constexpr const IID& iid = IID_ITovelFunctions;
    virtual HRESULT MergePointsInEnvelope(IUnknown* envelope, double tolerance, BSTR* message) = 0;
    virtual HRESULT MergePoints(LONG kept, LONG merged, BSTR* message) = 0;
    virtual HRESULT DiscardUnplacedParcels() = 0;
    virtual HRESULT DiscardSupersededParcels() = 0;
    virtual HRESULT ConnectPoints(LONG from, LONG to) = 0;
    virtual HRESULT Inverse(LONG from, LONG to, double* gridBearing, double* gridDistance, double* groundDistance,
                            double* midBearing) = 0;
    virtual HRESULT InverseWithOffset(LONG a, LONG b, LONG c, double* bearing, double* distance, double* offset) = 0;
    virtual HRESULT HeightFactor(double position[2], double height, double* factor) = 0;
    virtual HRESULT ParseDistanceText(BSTR text, double* value) = 0;
    virtual HRESULT MergeCentrePointsInEnvelope(IUnknown* envelope) = 0;
};

struct ITovelFunctionsLines : IUnknown {
    static constexpr const IID& iid = IID_ITovelFunctionsLines;
    virtual HRESULT AddConnectionLine(LONG from, LONG to, double bearing, double distance) = 0;
};

struct ITovelFunctionsJob : IUnknown {
    static constexpr const IID& iid = IID_ITovelFunctionsJob;
    // The job the object works on (not counted: it must not outlive it).
    virtual HRESULT SetJob(CadastralJob* job) = 0;
};

// A new functions object, *out with one reference and no job.
HRESULT CreateFunctionsObject(IUnknown** out);
// A functions object on the job, holding a reference on its owner (the
// packet whose job it is) so that the job outlives it.
HRESULT CreateFunctionsObjectFor(CadastralJob* job, IUnknown* owner, IUnknown** out);

}  // namespace cadastral
