// The job's control point list: points of known coordinates, each maybe tied
// to a job point and to a parcel by lot and plan. Insertion order; one
// engine-wide walk cursor per job.
#pragma once

#include <cstdint>

#include "cadastral/store/Records.h"

namespace cadastral {

struct CadastralJob;

namespace controlflag {
inline constexpr uint32_t kUpdated = 1u << 0;
inline constexpr uint32_t kMergeRemove = 1u << 2;
inline constexpr uint32_t kExcludedFromListing = 1u << 4;
}  // namespace controlflag

// Status of a control point after the transformation.
namespace controlstatus {
inline constexpr int32_t kUsed = 0;
inline constexpr int32_t kInactive = 1;
inline constexpr int32_t kRejected = 2;
}  // namespace controlstatus

// The point type of a job point that a control point names.
inline constexpr int32_t kControlPointKind = 2;

// Every insertion, removal or replacement of records of the job's list gives
// the job a new stamp, unique engine-wide, so that a walk kept across calls
// sees that the list changed under it. Code that links or unlinks records
// itself takes the head through ControlPointListForChange.
void NoteControlPointsChanged(CadastralJob* job);
ControlPointRecord** ControlPointListForChange(CadastralJob* job);

void InitControlPoint(ControlPointRecord& record);
void FreeControlPoint(ControlPointRecord* record);
// A copy appended to the job; the existing one when a control point of that
// name (exact) is there; null for a null record or name, or short memory.
ControlPointRecord* AddControlPoint(CadastralJob* job, const ControlPointRecord* record);
ControlPointRecord* FirstControlPoint();
ControlPointRecord* NextControlPoint();
ControlPointRecord* LastControlPoint();
ControlPointRecord* FindControlPointByNumber(int32_t number);
ControlPointRecord* FindControlPointByName(const char16_t* name);
ControlPointRecord* FindControlPointInJob(CadastralJob* job, int32_t number);
// 1 when an active control point without lot/plan sits on the number.
int IsHeldControlPoint(int32_t number);
// Removals clear the job point's control kind and name.
int RemoveControlPoint(CadastralJob* job, ControlPointRecord* record);
void RemoveControlPointsOfPoint(CadastralJob* job, int32_t number);
void RemoveControlPointsByMark(CadastralJob* job, uint32_t mark);
void FreeAllControlPoints(CadastralJob* job);
void SetControlMarks(CadastralJob* job, uint32_t mark);
// Moves the control point to another job point (0 or below: none).
void LinkControlPoint(CadastralJob* job, int32_t number, ControlPointRecord* record);

}  // namespace cadastral
