// Point operations on the job's point table: insert, remove, walk, look up,
// snapshot, extent.
#pragma once

#include <cstdint>
#include <vector>

#include "cadastral/store/Job.h"

namespace cadastral {

// Stores a copy of record at its number (1..capacity) replacing what was
// there, its texts and attributes duplicated; the stored record, or null
// (nothing changed) for a number outside the table or short memory.
PointRecord* InsertPointInJob(CadastralJob* job, const PointRecord& record);
PointRecord* InsertPoint(const PointRecord& record);
// 0 when an in-use point was removed; 1 otherwise.
int RemovePoint(CadastralJob* job, int32_t number);
int RemovePointFromJob(int32_t number);
void RemoveAllPoints();
void RemovePointsByMark(CadastralJob* job, uint32_t markValue);
void SetPointMarks(CadastralJob* job, uint32_t markValue);
PointRecord* FirstPoint();
PointRecord* NextPoint();
PointRecord* FirstPointOfJob(CadastralJob* job);
int GetPointXYZInJob(CadastralJob* job, int32_t number, double& x, double& y, double& z);
int GetPointXYZ(int32_t number, double& x, double& y, double& z);

// The coordinates and heights of every point slot.
struct PointSnapshot {
    struct Entry {
        double x, y, z, z2;
        bool inUse;
    };
    std::vector<Entry> entries;
};
void SnapshotPoints(CadastralJob* job, PointSnapshot& snapshot);
void RestorePoints(CadastralJob* job, const PointSnapshot& snapshot);
// Lower-left and upper-right of all points; all unset without points.
void PointsExtent(double& xMin, double& yMin, double& xMax, double& yMax);
bool CopyPointTexts(PointRecord& record);
void FreePointTexts(PointRecord& record);

}  // namespace cadastral
