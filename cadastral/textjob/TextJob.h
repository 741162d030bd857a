// Opening, merging and saving a whole text job file (".acs").
#pragma once

#include <string>
#include <vector>

#include "cadastral/store/Job.h"

namespace cadastral {

// What a read refused: one "path:line: messages" per refused record; the
// failure text when the user stopped the read (the job is then unchanged).
struct TextJobReport {
    std::vector<std::u16string> refusals;
    std::u16string failure;
};

// Reads the file into the job (read aside and taken over whole on success):
// 0 on success (records refused and passed over are in the report), 1 when
// the file cannot be read, 2 when the user stopped at a refused record (the
// job is left as it was).
int OpenTextJob(CadastralJob* job, const std::u16string& path, int32_t referenceOffset, TextJobReport* report);
// Merges the file's points into the job; a failed or stopped read takes the
// new points out again. 0, 1 or 2 as OpenTextJob.
int MergeTextJob(CadastralJob* job, const std::u16string& path, int readControl, int readText, int readPoints,
                 TextJobReport* report);
// What a merge notes before it reads: the last parcel, control point and
// plan already in the job (null: none), and the base that the numbers of
// the new parcels are raised by.
struct MergeStart {
    ParcelRecord* lastParcel = nullptr;
    int32_t numberBase = 1;
    ControlPointRecord* lastControl = nullptr;
    PlanRecord* lastPlan = nullptr;
};
MergeStart NoteMergeStart(CadastralJob* job);
// The follow-up of a merge that read the file's points: new parcels that are
// not joined take the base on a positive number and go unless kept; new
// control points of a parcel go unless kept; the new records lose their
// database identifiers; points outside the working window leave the job.
void FinishMergeWithPoints(CadastralJob* job, ParcelRecord* lastParcel, int32_t base, ControlPointRecord* lastControl,
                           int keep, PlanRecord* lastPlan);
// The follow-up of a merge into a job that had points: new joined parcels
// become loose parcels of the group base, the others take the base and go
// unless kept; new control points stay only when tied to a parcel.
void FinishMergeWithoutPoints(CadastralJob* job, ParcelRecord* lastParcel, int32_t base,
                              ControlPointRecord* lastControl, int keep, PlanRecord* lastPlan);
// Lines of category 0 with a type take the category of the type, in the
// parcels behind last (all when null).
void LookUpLineCategories(CadastralJob* job, ParcelRecord* last);
// Writes the job through a temporary file beside the target, checking every
// write, and renames it over the target: 0, or 1 with the error (the old
// file is then untouched and no temporary is left).
int SaveTextJob(CadastralJob* job, const std::u16string& path, int32_t offset, std::u16string* error);
int SaveTextJobAs(CadastralJob* job, const std::u16string& path, std::u16string* error);
// The whole file text of the job (characters 0..255, LF line ends); false
// with the error when a record holds a character the file cannot hold.
bool TextJobContent(CadastralJob* job, int32_t offset, std::u16string& content, std::u16string* error);

}  // namespace cadastral
