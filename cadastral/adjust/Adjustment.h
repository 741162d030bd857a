// The least-squares parcel adjustment of a job: every selected parcel is
// reduced to bearing and distance observations between its network corners
// (one orientation unknown per parcel), the normal equations are solved
// once, the corrections are applied and listed, and the run is summarised.
//
// A run never leaves its result in the job: RunAdjustment hands back the
// coordinates before and after and puts the job back as it was (points,
// parcel scale, rotation and accuracy, control points), so that the caller
// can accept (AcceptAdjustment) or reject the result.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "cadastral/adjust/NormalEquations.h"
#include "cadastral/store/Job.h"
#include "cadastral/store/Points.h"

namespace cadastral::adjust {

// Control point flags the run reads besides controlflag::kActive.
namespace adjustcontrol {
inline constexpr uint32_t kExcluded = 1u << 4;
inline constexpr uint32_t kBoundaryHold = 1u << 5;
}  // namespace adjustcontrol

// Parcel flag: left out of the adjustment although joined.
inline constexpr uint32_t kParcelExcluded = 1u << 5;

// Figures of the last run, for its callers and tests.
struct AdjustmentFigures {
    int32_t errors = 0;  // rejected observations and stopped legs
    int32_t bearings = 0, distances = 0, unknowns = 0, bandwidth = 0, redundancy = 0;
    int32_t bearingsExceeding = 0, distancesExceeding = 0;
    int32_t linePointErrorsAfter = 0;  // the line point tests after forcing
    int64_t terms = 0;
    // Corrections by point number (job length unit) of the free points.
    std::vector<std::pair<int32_t, std::pair<double, double>>> corrections;
    // With keepEquations: the numbered observation equations and the
    // solution by column (tenths of the length unit; seconds), as solved.
    bool keepEquations = false;
    std::vector<ObservationEquation> observations;
    std::vector<float> solution;
    std::vector<std::pair<int32_t, int32_t>> columns;  // (point, easting column) of the free points
};

// A run's result when its listing file could not be written whole (the
// message list names the file, and the partial file is removed).
inline constexpr int kListingNotWritten = 2;

// The run on the job with its options (message list and coordinates change;
// use RunAdjustment). output receives the message list as text, listing the
// listing body. 0 completed, 1 failed or cancelled, kListingNotWritten.
int AdjustJob(CadastralJob* job, std::u16string& output, std::u16string& listing,
              AdjustmentFigures* figures = nullptr);

// The packet's entry: clears the message list, checks the unit codes, runs
// AdjustJob, takes the before and after snapshots and puts the job back as
// it was. 0 completed, 1 failed (snapshots made as far as the run got),
// kListingNotWritten (nothing to accept).
int RunAdjustment(CadastralJob* job, std::u16string& output, PointSnapshot& before, PointSnapshot& after,
                  AdjustmentFigures* figures = nullptr);

// Makes the result of a run the job's: the listing first (the temporary
// listing renamed over the listing; on failure nothing else is changed and
// error says why, result 1), then the label points of the joined parcels
// move with their parcels, the after snapshot becomes the coordinates, texts
// not tied to a point and strings are transformed by ControlTransform, and
// the message list is emptied. 0 on success.
int AcceptAdjustment(CadastralJob* job, const PointSnapshot& after, std::u16string& error);
// The same without the listing: the job takes the result; the caller puts
// the listing in place (AcceptListing) when it installs the job.
int ApplyAdjustment(CadastralJob* job, const PointSnapshot& after, std::u16string& error);

// The unit codes an adjust call passes: unknown ones become 9001, 1 and 9.
void SetAdjustmentUnits(AdjustmentOptions& options, int32_t distance, int32_t direction, int32_t area);

// Makes the packet's adjustment methods run through this library.
void InstallPacketAdjustment();

}  // namespace cadastral::adjust
