// Edits that change how parcels and points are tied to the job: unjoining a
// parcel from the job's points and merging two points into one.
#pragma once

#include <cstddef>
#include <cstdint>

#include "cadastral/store/Job.h"

namespace cadastral {

// The links of a job's strings and texts to its points, set by the code that
// owns those records; a null entry means the job holds none.
struct PointLinkHooks {
    // Removes and frees every string of the job named name.
    void (*removeStringsNamed)(CadastralJob* job, const char16_t* name) = nullptr;
    // True when a segment of a string of the job uses the point.
    bool (*stringUsesPoint)(CadastralJob* job, int32_t number) = nullptr;
    // Every string segment's from, to and centre point equal to from becomes to.
    void (*renumberStringPoint)(CadastralJob* job, int32_t from, int32_t to) = nullptr;
    // Every text entity on point from moves to point to.
    void (*renumberTextPoint)(CadastralJob* job, int32_t from, int32_t to) = nullptr;
};
// The hooks on the job's own string and text lists (the start value).
PointLinkHooks DefaultPointLinkHooks();
void SetPointLinkHooks(const PointLinkHooks& hooks);
const PointLinkHooks& GetPointLinkHooks();

inline constexpr std::size_t kParcelLabelRoom = 98;
// "lot/plan", or the one of the two that is 1 to 48 characters long (the lot
// first); empty when neither is. The label is cut to room - 1 characters.
void ParcelLabel(const ParcelRecord* parcel, char16_t* out, std::size_t room);

// Cuts a parcel of the current job loose from the job's points: 0, or 1 when
// the parcel is missing or its lines use 1000 or more points. Group id 0
// renumbers its lines to local points 1, 2, 3 ...
int UnjoinParcel(ParcelRecord* parcel, int32_t groupId);

// Makes point merged one with point kept: 0, or 1 with the reason in message
// (room characters). Every refusal is found before anything changes.
int MergeTwoPoints(CadastralJob* job, int32_t kept, int32_t merged, char16_t* message, std::size_t room);

}  // namespace cadastral
