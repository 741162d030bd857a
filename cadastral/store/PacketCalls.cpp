/*
 * Passes engine calls on to the owner of the current job, which Owner looks up afresh for each
 * call. Without a current job or an owner the notifications do nothing, and the functions with a
 * result answer a fixed value of their own.
 */
#include "cadastral/store/PacketCalls.h"

#include <cstdlib>

#include "cadastral/store/Job.h"

namespace cadastral {

namespace {
JobOwner* Owner() {
    CadastralJob* job = CurrentJob();
    return job == nullptr ? nullptr : job->owner();
}
int32_t g_lastPercentage = 0;
}  // namespace

int32_t& LastReportedPercentage() { return g_lastPercentage; }

void NotifyJobChanged(int32_t flag) {
    if (JobOwner* owner = Owner()) owner->PutModified(flag != 0 ? VARIANT_TRUE : VARIANT_FALSE);
}

int32_t IsJobChanged() {
    JobOwner* owner = Owner();
    if (owner == nullptr) return 0;
    VARIANT_BOOL value = VARIANT_FALSE;
    owner->GetModified(&value);
    return value == VARIANT_TRUE ? 1 : 0;
}

int32_t RemoveParcelThroughPacket(ParcelRecord* parcel) {
    JobOwner* owner = Owner();
    if (owner == nullptr || parcel == nullptr) return 1;
    return owner->DeleteParcel(parcel->objectId) == S_OK ? 0 : 1;
}

void StartProgress(int32_t minimum, int32_t maximum) {
    if (JobOwner* owner = Owner()) owner->SetLinkedObjectValues(minimum, maximum);
}

int32_t ReportProgress(int32_t total, int32_t done) {
    JobOwner* owner = Owner();
    if (owner == nullptr || total <= 0) return 1;
    // Working in double keeps done * 100 from overflowing 32 bits.
    int32_t percentage = static_cast<int32_t>(static_cast<double>(done) * 100.0 / static_cast<double>(total));
    // Only steps of two points or more, up or down, reach the owner. After 0, 3 of 200 gives 1 and
    // is held back, while 4 of 200 gives 2 and is sent.
    if (std::abs(static_cast<int64_t>(percentage) - g_lastPercentage) >= 2) {
        g_lastPercentage = percentage;
        owner->SetLinkedObjectValue(percentage);
    }
    return 0;
}

int32_t ProgressStopRequested() {
    JobOwner* owner = Owner();
    // No owner means stop, whereas a query that fails below means go on.
    if (owner == nullptr) return 1;
    VARIANT_BOOL goOn = VARIANT_TRUE;
    if (owner->QueryContinue(&goOn) != S_OK) return 0;
    return goOn == VARIANT_TRUE ? 0 : 1;
}

}  // namespace cadastral
