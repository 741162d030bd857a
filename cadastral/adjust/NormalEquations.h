// Normal equations of the parcel adjustment: numbering of the unknowns, the
// band of the normal matrix, forming in banded storage, and the square-root
// (Cholesky) factorisation with forward and back substitution.
//
// One observation equation per bearing and per distance, linearised once at
// the job's current coordinates:
//
//   ObservationEquation (14 four-byte fields, in this order)
//     int32  column[5]       from E, from N, orientation, to E, to N
//                            (1-based column, 0 = no unknown)
//     float  coefficient[5]  for those columns; 0 for an active control point
//     float  l               reduced misclosure (observed - computed, scaled)
//     float  w               weight
//     int32  fromPoint, toPoint
//
// A bearing carries the orientation coefficient -1.0, a distance 0.
//
// Banded storage (single precision): row r (1-based) of the upper triangle
// holds the diagonal and the elements to its right, min(B, N - r + 1) of
// them, rows one after the other:
//
//   start(r) = (r - 1) * B - (e - 2) * (e - 1) / 2   when e > 2, e = r - (N - B)
//   length(r) = B - (e - 1)                            when e > 1, else B
//
// element (r, c), c >= r, at start(r) + (c - r); the term count is
// start(N) + length(N).
//
// The workspace is sized from the job (points, parcels, two observations
// per line); the only fixed limit is kMaxBandTerms.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace cadastral::adjust {

// Message numbers of the string table used by this file.
enum SolverMessage : int32_t {
    kMsgNoColumns = 16,            // Failure to set column numbers
    kMsgNoMemory = 17,             // Failure to open RATA array
    kMsgFormFailed = 18,           // Failure to form Normal Equations
    kMsgSolveFailed = 19,          // Failure to solve Normal Equations
    kMsgBandTooWide = 21,          // Bandwidth (%1) > array size (%2)
    kMsgNoReference = 56,          // No reference for point no: %1, line %2-%3
    kMsgNoPoints = 82,             // There are no points in the job
    kMsgZeroDiagonal = 86,         // Zero on diagonal in column %1
    kMsgZeroDiagonalPoint = 87,    // at point number %1. Check observations to it
    kMsgAborting = 88,             // Aborting adjustment.
    kMsgDiagonalBecameZero = 89,   // Diagonal became zero in column %1
    kMsgCannotFindPoint = 90,      // Cannot find the point number ...
    kMsgNearPoint = 91,            // Error at or near point number %1
    kMsgPoorlyConnected = 92,
    kMsgCheckGeometry = 93,
    kMsgNearThisPoint = 94,
    kMsgCancelled = 117,           // Adjustment terminated by User
    kMsgJobTooLarge = 124,         // Job is too large
    kMsgFormingRow = 125,          // Fatal Error Forming Equations at row %1
    kMsgSolvingRow = 126,          // Fatal Error Solving Equations at row %1
};

// The band holds at most this many floats (600 MB); a larger job gets 124.
inline constexpr int64_t kMaxBandTerms = 150'000'000;
// A pivot at or below this fraction of its row's diagonal as formed counts
// as zero (about 8 float epsilons; a sound network stays far above it).
inline constexpr float kSingularPivot = 1e-6f;
// Spare floats allocated behind the band.
inline constexpr int32_t kSpareTerms = 100;

struct ObservationEquation {
    int32_t column[5] = {0, 0, 0, 0, 0};
    float coefficient[5] = {0, 0, 0, 0, 0};
    float l = 0;
    float w = 0;
    int32_t fromPoint = -1;
    int32_t toPoint = -1;
};
static_assert(sizeof(ObservationEquation) == 14 * 4);

// Positions within ObservationEquation::column.
enum ObservationSlot : int { kFromE = 0, kFromN = 1, kOrientation = 2, kToE = 3, kToN = 4 };

// One reduced parcel. key: before numbering the point number of the parcel's
// first network corner, after numbering minus the column of its orientation
// unknown. firstObservation: 1-based index of the parcel's first observation.
struct OrientationEntry {
    int32_t key = 0;
    int32_t firstObservation = 0;
};

// What the solver reports while it runs: numbered messages of kind 0 with
// their integer inserts (a number of 0 is an empty line), and the progress
// and cancel calls of the job's owning packet.
class SolverEvents {
public:
    virtual ~SolverEvents() = default;
    virtual void Message(int32_t number, std::span<const int32_t> inserts) = 0;
    virtual void StartProgress(int32_t minimum, int32_t maximum) = 0;
    virtual void ReportProgress(int32_t total, int32_t done) = 0;
    // True when the user asked the run to stop.
    virtual bool StopRequested() = 0;
};

// The adjustment workspace of one run. Made by CreateWorkspace with room for
// the job's points, parcels and observations; nothing grows during a run, so
// appending past the room is refused.
class AdjustmentWorkspace {
public:
    int32_t pointCount = 0;        // highest point number of the job
    int32_t cornerCount = 0;       // adjustment points
    int32_t controlCount = 0;      // active control points of the job
    int32_t observationCount = 0;  // bearings + distances
    int32_t bearingCount = 0;
    int32_t distanceCount = 0;
    int32_t matrixSize = 0;        // N
    int32_t bandwidth = 0;         // B
    int32_t termCount = 0;         // floats of the band (plus kSpareTerms once allocated)
    int32_t parcelCount = 0;       // orientation unknowns

    std::vector<OrientationEntry> orientation;  // size parcelCount
    // Point numbers of the adjustment points, ascending (cornerCount of them).
    std::vector<int32_t> adjustmentPoints;
    // Per adjustment point: its unknowns (2 free, 0 fixed) before numbering,
    // its easting column (northing = next) or 0 for a fixed point after.
    std::vector<int32_t> columns;
    std::vector<float> rhs;                        // right-hand side, then corrections
    std::vector<ObservationEquation> observations;  // observationCount of them
    std::unique_ptr<float[]> band;                  // termCount floats once allocated

    // Room given at creation.
    int32_t pointRoom() const { return pointRoom_; }
    int32_t parcelRoom() const { return parcelRoom_; }
    int32_t observationRoom() const { return observationRoom_; }

    // Appends an adjustment point (ascending numbers expected) with its
    // unknowns; false when the room is full.
    bool AddAdjustmentPoint(int32_t point, int32_t unknowns);
    // Appends an orientation entry; false when the room is full.
    bool AddOrientation(int32_t firstCorner, int32_t firstObservation);
    // Appends an observation; false when the room is full.
    bool AddObservation(const ObservationEquation& eq);

    // Element (row, col) of the band, 1-based, col >= row and within the
    // band; only after AllocateBand.
    float BandElement(int32_t row, int32_t col) const;

private:
    friend int CreateWorkspace(int32_t, int32_t, int32_t, std::unique_ptr<AdjustmentWorkspace>&);
    int32_t pointRoom_ = 0;
    int32_t parcelRoom_ = 0;
    int32_t observationRoom_ = 0;
};

// Makes a zero-filled workspace with room for points adjustment points (the
// job's highest point number), parcels orientation unknowns and observations
// observation records; 0, or 1 when memory runs out (nothing is kept).
int CreateWorkspace(int32_t points, int32_t parcels, int32_t observations,
                    std::unique_ptr<AdjustmentWorkspace>& out);

// Numbers the columns and measures the band. 0, or 1 with the message given.
int NumberUnknowns(AdjustmentWorkspace& ws, SolverEvents& events);

// Banded-storage offset of a 1-based row and its length; -1 for a row below
// 1 or above N, or when the row's end would pass the term count.
int64_t RowStart(const AdjustmentWorkspace& ws, int32_t row, int32_t& length);
// The same for a band of N rows and bandwidth B against a term limit.
int64_t RowStart(int32_t n, int32_t b, int64_t limit, int32_t row, int32_t& length);

// Allocates termCount floats set to 0; 0, or 1 when memory runs out.
int AllocateBand(AdjustmentWorkspace& ws);

// Forms the normal equations, one observation at a time into the rows it
// touches. 0, or 1 with the message given.
int FormNormalEquations(AdjustmentWorkspace& ws, SolverEvents& events);

// Factorises and solves; rhs then holds the corrections (tenths of the
// length unit; seconds of arc for an orientation column). 0, or 1 with the
// message given (a cancel gives 117).
int SolveNormalEquations(AdjustmentWorkspace& ws, SolverEvents& events);

// The calling order of a run after the observations are formed: numbering
// (16), term count + kSpareTerms, band (17), forming (18), solving (19).
// 0, or 1 with the solver's message and the stage message given.
int RunSolver(AdjustmentWorkspace& ws, SolverEvents& events);

// 1-based position of the first element equal to value, or 0.
int32_t FindInList(int32_t value, const int32_t* list, int32_t count);
// 0-based position of the first element equal to value, or -1.
int32_t IndexInList(int32_t value, const int32_t* list, int32_t count);

namespace testing {
// Makes the n-th allocation of the workspace or band from now fail (1 = the
// next one); 0 turns the fault off.
void FailAllocation(int n);
}  // namespace testing

}  // namespace cadastral::adjust
