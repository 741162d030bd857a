// The engine's only way back to the packet object that owns the current
// job: change notification, modified query, parcel removal and progress.
#pragma once

#include <cstdint>

#include "platform/com/unknown.h"
#include "platform/com/variant.h"

namespace cadastral {

struct ParcelRecord;

// What the owning packet offers the engine; the packet object implements it
// with its modified property, its parcel deletion and its progress methods.
class JobOwner {
public:
    virtual HRESULT PutModified(VARIANT_BOOL value) = 0;
    virtual HRESULT GetModified(VARIANT_BOOL* value) = 0;
    virtual HRESULT DeleteParcel(int32_t objectId) = 0;
    virtual HRESULT SetLinkedObjectValues(int32_t minimum, int32_t maximum) = 0;
    virtual HRESULT SetLinkedObjectValue(int32_t value) = 0;
    virtual HRESULT QueryContinue(VARIANT_BOOL* goOn) = 0;
    // The spatial reference the packet holds (a new reference), or S_FALSE
    // and null when it holds none.
    virtual HRESULT GetSpatialReference(IUnknown** reference) {
        if (reference != nullptr) *reference = nullptr;
        return S_FALSE;
    }

protected:
    ~JobOwner() = default;
};

void NotifyJobChanged(int32_t flag);
int32_t IsJobChanged();
int32_t RemoveParcelThroughPacket(ParcelRecord* parcel);
void StartProgress(int32_t minimum, int32_t maximum);
int32_t ReportProgress(int32_t total, int32_t done);
int32_t ProgressStopRequested();
// The last percentage passed on (engine-wide); for tests.
int32_t& LastReportedPercentage();

}  // namespace cadastral
