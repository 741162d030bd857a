// Parcel editing: parcels are copied into the secondary job, edited and
// propagated there, and committed back into the main job, new corners
// joined to the job's points by a fitted similarity. A commit changes the
// main job entirely or not at all.
#pragma once

#include <cstdint>

#include "cadastral/geometry/Geodesy.h"
#include "cadastral/store/Records.h"

namespace cadastral {

struct CadastralJob;

namespace parcelflag {
// Set on a secondary-job parcel that is to be committed.
inline constexpr uint32_t kEdited = 1u << 7;
// The parcel the user opened for editing, among its group's copies.
inline constexpr uint32_t kEditedOriginal = 1u << 2;
}  // namespace parcelflag

struct EditEntry {
    ParcelRecord* parcel = nullptr;  // in the secondary job
    int32_t reopened = 0;            // 1: an existing parcel was copied in
    int32_t sourceJoined = 0;
    int32_t joinedCopy = 0;
    int32_t freshPlan = 0;  // 1: the commit looks the plan up again by name
    ParcelRecord* source = nullptr;  // in the main job
    EditEntry* next = nullptr;
};

struct EditState {
    int32_t first = 0;
    EditEntry* current = nullptr;
    EditEntry* entries = nullptr;
    int32_t selection = 0;
    int32_t count = 0;
};

// Frees the current job's parcels, plans and points; takes the main job's
// units flag and language module.
void ClearSecondaryJob();
void StartEditing();
void EndEditing(EditState* state);
// The engine's edit state, or null before the first start.
EditState* CurrentEditState();
EditEntry* AddEditEntry(EditState* state, ParcelRecord* parcel, ParcelRecord* source);
int FreeEditEntries(EditState* state);
void SelectEditEntry(EditState* state, const ParcelRecord* parcel);
int StartNewParcel(EditState* state, const ParcelRecord* templateParcel);
int StartNewParcelOnPlan(EditState* state, const PlanRecord* plan);
int EditParcel(EditState* state, ParcelRecord* parcel);
int AddParcelToGroup(EditState* state, ParcelRecord* parcel);
int JoinParcelToJob(ParcelRecord* edited, const ParcelRecord* source);
// The new number of the point in both jobs (0 on failure); the lines from
// first on take it.
int32_t CopyPointToMainJob(LineRecord* first, int32_t number, Vec2 location);
int CommitEditedParcel(EditEntry* entry);
// 0; 1 when any step failed, and then the main job is as it was.
int CommitEdits(CadastralJob* secondary, EditState* state);

}  // namespace cadastral
