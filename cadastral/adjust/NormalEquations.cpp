/*
 * Turns weighted observation equations into least-squares corrections: it numbers the unknowns,
 * sums the upper triangle of the normal matrix into a band, factorises that in place and solves
 * for the unknowns. RunSolver drives the stages and the workspace carries the state between them.
 * NumberUnknowns sets matrixSize, bandwidth and termCount, from which RowStart locates a row, so
 * numbering must come before allocation, forming and solving. Numbering also overwrites its own
 * input (unknown counts and parcel keys), so a workspace has to be refilled before it is numbered
 * again. A stage that returns 1 ends the run.
 */
#include "cadastral/adjust/NormalEquations.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <new>
#include <numeric>

namespace cadastral::adjust {

namespace {

// Countdown to the allocation that fails; 0 means no fault is set. It is global, so a count that
// has not run out carries over into the next workspace or run.
int g_failAllocationIn = 0;

// Every allocation of a run passes here, so a test can make any one fail.
void CheckAllocation() {
    // With a count of 3, two calls pass and leave 2 and 1; the third reaches 0 and throws. The
    // count then rests at 0, so later calls pass again.
    if (g_failAllocationIn > 0 && --g_failAllocationIn == 0) throw std::bad_alloc();
}

// The span refers to the caller's temporary list, which lives until the call ends. A receiver that
// wants the inserts later has to copy them.
void Say(SolverEvents& events, int32_t number, std::initializer_list<int32_t> inserts = {}) {
    events.Message(number, std::span<const int32_t>(inserts.begin(), inserts.size()));
}

// Position of a point in the ascending adjustment point list, or -1.
int32_t PositionOf(const AdjustmentWorkspace& ws, int32_t point) {
    // The search stops at cornerCount, not at the end of the vector, because the unused room
    // behind it is filled with -1 and would break the ascending order that lower_bound needs.
    const auto first = ws.adjustmentPoints.begin();
    const auto last = first + ws.cornerCount;
    const auto it = std::lower_bound(first, last, point);
    return it != last && *it == point ? static_cast<int32_t>(it - first) : -1;
}

// The free adjustment point whose easting column is column, or 0. A fixed
// point has column 0 and never matches.
int32_t FreePointWithColumn(const AdjustmentWorkspace& ws, int32_t column) {
    // Callers can pass 0 or -1, and 0 would otherwise match the first fixed point.
    if (column < 1) return 0;
    for (int32_t k = 0; k < ws.cornerCount; ++k)
        if (ws.columns[k] == column) return ws.adjustmentPoints[k];
    return 0;
}

// Columns of the two coordinates of a point for one observation: the
// point's easting column and the next, or 0 and 0 for a fixed point.
// False when the point is not an adjustment point.
bool PointColumns(const AdjustmentWorkspace& ws, int32_t point, int32_t& east, int32_t& north) {
    const int32_t k = PositionOf(ws, point);
    if (k < 0) return false;
    const int32_t c = ws.columns[k];
    east = c;
    north = c == 0 ? 0 : c + 1;
    return true;
}

}  // namespace

namespace testing {
void FailAllocation(int n) { g_failAllocationIn = n; }
}  // namespace testing

// A duplicate or lower number is refused as well as a full table: PositionOf searches by
// bisection, and NumberUnknowns merges the points with the sorted parcel keys in a single pass.
bool AdjustmentWorkspace::AddAdjustmentPoint(int32_t point, int32_t unknowns) {
    if (cornerCount >= pointRoom_) return false;
    if (cornerCount > 0 && adjustmentPoints[cornerCount - 1] >= point) return false;
    adjustmentPoints[cornerCount] = point;
    columns[cornerCount] = unknowns;
    ++cornerCount;
    return true;
}

bool AdjustmentWorkspace::AddOrientation(int32_t firstCorner, int32_t firstObservation) {
    if (parcelCount >= parcelRoom_) return false;
    orientation[parcelCount] = {firstCorner, firstObservation};
    ++parcelCount;
    return true;
}

bool AdjustmentWorkspace::AddObservation(const ObservationEquation& eq) {
    if (observationCount >= observationRoom_) return false;
    observations[observationCount] = eq;
    ++observationCount;
    return true;
}

float AdjustmentWorkspace::BandElement(int32_t row, int32_t col) const {
    int32_t length = 0;
    const int64_t start = RowStart(*this, row, length);
    return band[start + (col - row)];
}

int CreateWorkspace(int32_t points, int32_t parcels, int32_t observations,
                    std::unique_ptr<AdjustmentWorkspace>& out) {
    out.reset();
    if (points < 0 || parcels < 0 || observations < 0) return 1;
    try {
        CheckAllocation();
        auto ws = std::make_unique<AdjustmentWorkspace>();
        ws->pointRoom_ = points;
        ws->parcelRoom_ = parcels;
        ws->observationRoom_ = observations;
        CheckAllocation();
        ws->orientation.resize(parcels);
        CheckAllocation();
        ws->adjustmentPoints.assign(points, -1);
        CheckAllocation();
        ws->columns.resize(points);
        // At most two unknowns per point and one per parcel.
        CheckAllocation();
        // The cast comes before the doubling, so the product is not formed in 32 bits.
        ws->rhs.resize(2 * static_cast<size_t>(points) + parcels);
        CheckAllocation();
        ws->observations.resize(observations);
        // Ownership passes to the caller only after the last allocation; a failure before this
        // frees the partial workspace and leaves out empty.
        out = std::move(ws);
        return 0;
    } catch (const std::bad_alloc&) {
        return 1;
    }
}

// Rows have B elements until the right edge of the matrix cuts them short. For N = 5 and B = 3,
// rows 1 to 3 start at 0, 3 and 6 with length 3, row 4 (e = 2) starts at 9 with length 2, and row
// 5 (e = 3) starts at 12 - 1 = 11 with length 1. The amount subtracted is the number of elements
// that earlier short rows lack. On failure length is 0.
int64_t RowStart(int32_t n, int32_t b, int64_t limit, int32_t row, int32_t& length) {
    length = 0;
    if (row < 1 || row > n || b < 1) return -1;
    const int64_t e = static_cast<int64_t>(row) - (static_cast<int64_t>(n) - b);
    int64_t start = (static_cast<int64_t>(row) - 1) * b;
    if (e > 2) start -= (e - 2) * (e - 1) / 2;
    const int64_t len = e > 1 ? b - (e - 1) : b;
    if (len < 1 || start + len > limit) return -1;
    length = static_cast<int32_t>(len);
    return start;
}

int64_t RowStart(const AdjustmentWorkspace& ws, int32_t row, int32_t& length) {
    return RowStart(ws.matrixSize, ws.bandwidth, ws.termCount, row, length);
}

int NumberUnknowns(AdjustmentWorkspace& ws, SolverEvents& events) {
    ws.matrixSize = 0;
    ws.bandwidth = 0;
    ws.termCount = 0;
    std::vector<int32_t> byKey;
    std::vector<int32_t> startsAt;
    try {
        CheckAllocation();
        byKey.resize(ws.parcelCount);
        CheckAllocation();
        // One entry more than the observations, so the 1-based observation number is the index; -1
        // means that no parcel starts there.
        startsAt.assign(static_cast<size_t>(ws.observationCount) + 1, -1);
    } catch (const std::bad_alloc&) {
        Say(events, kMsgNoMemory);
        return 1;
    }

    // 1. Columns by ascending point number; a parcel's orientation unknown
    // follows the columns of its first network corner (entries of one corner
    // in table order).
    std::iota(byKey.begin(), byKey.end(), 0);
    // Sorts indices and leaves the orientation table in place, because the entries are still
    // addressed by table position below. The merge needs the keys ascending, like the points.
    std::stable_sort(byKey.begin(), byKey.end(), [&](int32_t a, int32_t b) {
        return ws.orientation[a].key < ws.orientation[b].key;
    });
    size_t next = 0;
    for (int32_t k = 0; k < ws.cornerCount; ++k) {
        const int32_t point = ws.adjustmentPoints[k];
        // Taken before parcel unknowns are added, so a point's own columns come first. Example:
        // points 10 (free), 20 (fixed) and 30 (free), with parcels at corners 10 and 20. Point 10
        // gets columns 1 and 2, its parcel 3, point 20 none, its parcel 4, and point 30 gets 5 and
        // 6, so N = 6.
        const int32_t first = ws.matrixSize + 1;
        const int32_t unknowns = ws.columns[k];
        ws.matrixSize += unknowns;
        while (next < byKey.size() && ws.orientation[byKey[next]].key < point) ++next;
        while (next < byKey.size() && ws.orientation[byKey[next]].key == point) {
            ++ws.matrixSize;
            // The minus sign marks the entry as numbered. A parcel whose corner is missing from
            // the point list is passed over and keeps its positive key, which the observation loop
            // checks.
            ws.orientation[byKey[next]].key = -ws.matrixSize;
            ++next;
        }
        ws.columns[k] = unknowns == 0 ? 0 : first;
    }

    // 2. and 3. Columns of each observation.
    for (int32_t e = 0; e < ws.parcelCount; ++e) {
        const int32_t j = ws.orientation[e].firstObservation;
        // A start outside the observations is ignored. If two parcels name the same start, the
        // later table entry wins.
        if (j >= 1 && j <= ws.observationCount) startsAt[j] = e;
    }
    int32_t inForce = -1;
    for (int32_t j = 1; j <= ws.observationCount; ++j) {
        ObservationEquation& eq = ws.observations[j - 1];
        // A parcel stays in force until another one starts, so its observations must lie together.
        // With starts at 1 and 9, observations 1 to 8 belong to the first parcel.
        if (startsAt[j] >= 0) inForce = startsAt[j];
        // The exact comparison works because LinearBearing stores the literal -1.0f, while a
        // distance leaves this coefficient at 0 and so takes no orientation column.
        if (eq.coefficient[kOrientation] == -1.0f && inForce >= 0) {
            const int32_t key = ws.orientation[inForce].key;
            if (key > 0) {
                // The parcel's first corner never became an adjustment point.
                Say(events, kMsgNoReference, {key, eq.fromPoint, eq.toPoint});
                return 1;
            }
            eq.column[kOrientation] = -key;
        }
        // A line due north or east has one zero coefficient: either non-zero
        // one gives the point its unknowns.
        if (eq.coefficient[kFromE] != 0.0f || eq.coefficient[kFromN] != 0.0f) {
            if (!PointColumns(ws, eq.fromPoint, eq.column[kFromE], eq.column[kFromN])) {
                Say(events, kMsgNoReference, {eq.fromPoint, eq.fromPoint, eq.toPoint});
                return 1;
            }
        }
        if (eq.coefficient[kToE] != 0.0f || eq.coefficient[kToN] != 0.0f) {
            if (!PointColumns(ws, eq.toPoint, eq.column[kToE], eq.column[kToN])) {
                Say(events, kMsgNoReference, {eq.toPoint, eq.fromPoint, eq.toPoint});
                return 1;
            }
        }
        // 4. The band covers every observation's column span.
        int32_t lo = 0, hi = 0;
        for (int32_t c : eq.column) {
            if (c == 0) continue;
            lo = lo == 0 ? c : std::min(lo, c);
            hi = std::max(hi, c);
        }
        // Forming multiplies pairs of columns of one observation, and these lie at most hi - lo
        // apart. An observation with columns 1, 2, 3, 5 and 6 therefore needs a bandwidth of 6.
        if (hi != 0) ws.bandwidth = std::max(ws.bandwidth, hi - lo + 1);
    }
    // With unknowns but no observation touching them the width would stay 0, RowStart would refuse
    // it, and the job would be reported as too large. A width of 1 lets forming report the zero
    // diagonal instead.
    if (ws.matrixSize > 0) ws.bandwidth = std::max(ws.bandwidth, 1);

    // 5. and 6.
    if (ws.bandwidth > ws.matrixSize) {
        Say(events, kMsgBandTooWide, {ws.bandwidth, ws.matrixSize});
        return 1;
    }
    // Without unknowns numbering still succeeds with termCount 0; FormNormalEquations then reports
    // that there are no points.
    if (ws.matrixSize > 0) {
        int32_t length = 0;
        // The end of the last row is the size of the whole band: N = 5 and B = 3 give 11 + 1 = 12
        // terms. termCount is not known yet, so the fixed maximum serves as the limit, which also
        // keeps the sum within 32 bits.
        const int64_t start = RowStart(ws.matrixSize, ws.bandwidth, kMaxBandTerms, ws.matrixSize, length);
        if (start < 0) {
            Say(events, kMsgJobTooLarge);
            return 1;
        }
        ws.termCount = static_cast<int32_t>(start + length);
    }
    return 0;
}

int AllocateBand(AdjustmentWorkspace& ws) {
    ws.band.reset();
    if (ws.termCount < 0) return 1;
    try {
        CheckAllocation();
        ws.band.reset(new float[static_cast<size_t>(ws.termCount)]());
        return 0;
    } catch (const std::bad_alloc&) {
        return 1;
    }
}

int FormNormalEquations(AdjustmentWorkspace& ws, SolverEvents& events) {
    const int32_t n = ws.matrixSize;
    if (n <= 0) {
        Say(events, kMsgNoPoints);
        return 1;
    }
    // Solving overwrites both arrays with the factor and the corrections, so forming has to start
    // from zero rather than add to what they hold.
    std::fill(ws.rhs.begin(), ws.rhs.begin() + n, 0.0f);
    std::fill(ws.band.get(), ws.band.get() + ws.termCount, 0.0f);

    // Each element receives the additions of the observations in their order
    // and, within one, in column order: the same sums, bit for bit, as a scan
    // of every observation for every row.
    for (int32_t j = 0; j < ws.observationCount; ++j) {
        const ObservationEquation& eq = ws.observations[j];
        // The columns are checked before this observation adds anything, because they serve as
        // indices into rhs and the band.
        for (int32_t c : eq.column) {
            if (c < 0 || c > n) {
                Say(events, kMsgFormingRow, {c});
                return 1;
            }
        }
        for (int p = 0; p < 5; ++p) {
            const int32_t row = eq.column[p];
            if (row == 0 || std::find(eq.column, eq.column + p, row) != eq.column + p) continue;
            int32_t length = 0;
            const int64_t start = RowStart(ws, row, length);
            if (start < 0) {
                Say(events, kMsgFormingRow, {row});
                return 1;
            }
            const float ap = eq.coefficient[p];
            // Example: w = 0.25, l = 2 and coefficients -0.6 and 0.6 in columns 1 and 4. Row 1
            // gains -0.3 on the right side, 0.09 on the diagonal and -0.09 at (1, 4); row 4 gains
            // 0.3 and 0.09.
            ws.rhs[row - 1] += eq.w * ap * eq.l;
            for (int q = 0; q < 5; ++q) {
                const int32_t c = eq.column[q];
                // Drops the lower triangle, whose elements are stored through their mirror image,
                // and also column 0, since row is at least 1.
                if (c < row) continue;
                // An element past the row's length would be added into the row stored after it.
                if (c - row >= length) {
                    Say(events, kMsgFormingRow, {row});
                    return 1;
                }
                ws.band[start + (c - row)] += eq.coefficient[q] * ap * eq.w;
            }
        }
    }

    for (int32_t i = 0; i < n; ++i) {
        int32_t length = 0;
        const int64_t start = RowStart(ws, i + 1, length);
        if (start < 0) {
            Say(events, kMsgFormingRow, {i + 1});
            return 1;
        }
        // The diagonal is a sum of weighted squares, so with positive weights a zero means that no
        // observation bears on this unknown. The negated comparison also catches NaN.
        if (!(ws.band[start] > 0.0f)) {
            Say(events, kMsgZeroDiagonal, {i});
            int32_t point = FreePointWithColumn(ws, i);
            if (point == 0) point = FreePointWithColumn(ws, i - 1);
            Say(events, kMsgZeroDiagonalPoint, {point});
            Say(events, kMsgAborting);
            Say(events, 0);
            return 1;
        }
    }
    return 0;
}

int SolveNormalEquations(AdjustmentWorkspace& ws, SolverEvents& events) {
    const int32_t n = ws.matrixSize;
    if (n <= 0) {
        Say(events, kMsgNoPoints);
        return 1;
    }
    float* const band = ws.band.get();
    float* const rhs = ws.rhs.data();
    // A pivot that fell to rounding level against its row's first diagonal
    // is a singular network (no datum, a point fixed by too little): in
    // single precision it rarely comes out exactly zero.
    std::unique_ptr<float[]> first(new (std::nothrow) float[static_cast<std::size_t>(n)]);
    if (first == nullptr) {
        Say(events, kMsgNoMemory);
        return 1;
    }
    for (int32_t i = 0; i < n; ++i) {
        int32_t length = 0;
        const int64_t start = RowStart(ws, i + 1, length);
        // Saved before the elimination, which reduces the later diagonals step by step and would
        // leave nothing to compare a pivot with.
        first[i] = start < 0 ? 0.0f : band[start];
    }
    events.StartProgress(0, 100);
    for (int32_t i = 0; i < n; ++i) {
        events.ReportProgress(n, i);
        if (events.StopRequested()) {
            Say(events, kMsgCancelled);
            return 1;
        }
        int32_t length = 0;
        const int64_t start = RowStart(ws, i + 1, length);
        if (start < 0) {
            Say(events, kMsgSolvingRow, {i + 1});
            return 1;
        }
        float* const row = band + start;
        const float d = row[0];
        // The limit follows the scale of the row: a diagonal formed as 400 counts as vanished at
        // about 0.0004. A NaN fails the first test, so it does not reach the square root.
        if (!(d > 0.0f) || d <= first[i] * kSingularPivot) {
            Say(events, kMsgDiagonalBecameZero, {i});
            int32_t point = FreePointWithColumn(ws, i);
            if (point == 0) {
                for (int32_t k = 0; k < ws.cornerCount; ++k) {
                    const int32_t c = ws.columns[k];
                    if (c != 0 && (c == i - 1 || c == i + 1 || c == i - 2 || c == i + 2))
                        point = ws.adjustmentPoints[k];
                }
            }
            if (point != 0)
                Say(events, kMsgNearPoint, {point});
            else
                Say(events, kMsgCannotFindPoint);
            Say(events, kMsgPoorlyConnected);
            Say(events, kMsgCheckGeometry);
            Say(events, kMsgNearThisPoint);
            return 1;
        }
        const float s = std::sqrt(d);
        const float inv = 1.0f / s;
        // Scaling the right side with its row performs the forward substitution during the
        // factorisation. Example: matrix (4, 2; 2, 5) with right side (8, 9). Row 1 becomes (2, 1)
        // and 4, the second diagonal 5 - 1 = 4 and its right side 9 - 4 = 5, then 2 and 2.5. Going
        // back gives 2.5 / 2 = 1.25 and (4 - 1.25) / 2 = 1.375.
        rhs[i] *= inv;
        for (int32_t k = 0; k < length; ++k) row[k] *= inv;
        for (int32_t jj = 1; jj < length; ++jj) {
            const float u = row[jj];
            // A zero factor would subtract nothing, so skipping it leaves the result unchanged and
            // saves the pass over the row.
            if (u == 0.0f) continue;
            int32_t lengthJ = 0;
            const int64_t startJ = RowStart(ws, i + 1 + jj, lengthJ);
            // From its element jj on, row i has length - jj elements, and the target row must hold
            // at least as many. The factor thus fits in the band of the matrix and needs no second
            // array.
            if (startJ < 0 || lengthJ < length - jj) {
                Say(events, kMsgSolvingRow, {i + 1});
                return 1;
            }
            float* const target = band + startJ;
            const float* const source = row + jj;
            const int32_t m = length - jj;
            for (int32_t k = 0; k < m; ++k) target[k] -= u * source[k];
            rhs[i + jj] -= rhs[i] * u;
        }
    }
    // Runs from the last row up, because a row needs the finished corrections of the unknowns to
    // its right.
    for (int32_t i = n - 1; i >= 0; --i) {
        int32_t length = 0;
        const int64_t start = RowStart(ws, i + 1, length);
        if (start < 0) {
            Say(events, kMsgSolvingRow, {i + 1});
            return 1;
        }
        const float* const row = band + start;
        // The same as the row's stored length: for N = 5, B = 3 and i = 3 it is 2, the diagonal
        // and one element.
        const int32_t m = std::min(n - i, ws.bandwidth);
        for (int32_t k = 1; k < m; ++k) rhs[i] -= rhs[i + k] * row[k];
        rhs[i] /= row[0];
    }
    return 0;
}

int RunSolver(AdjustmentWorkspace& ws, SolverEvents& events) {
    if (NumberUnknowns(ws, events) != 0) {
        Say(events, kMsgNoColumns);
        return 1;
    }
    // From here termCount includes the spare floats, so AllocateBand provides them and forming
    // clears them; row positions depend on N and B and do not move.
    ws.termCount += kSpareTerms;
    if (AllocateBand(ws) != 0) {
        Say(events, kMsgNoMemory);
        return 1;
    }
    if (FormNormalEquations(ws, events) != 0) {
        Say(events, kMsgFormFailed);
        return 1;
    }
    if (SolveNormalEquations(ws, events) != 0) {
        Say(events, kMsgSolveFailed);
        return 1;
    }
    return 0;
}

// A miss gives -1 + 1 = 0.
int32_t FindInList(int32_t value, const int32_t* list, int32_t count) {
    return IndexInList(value, list, count) + 1;
}

// Scans from the front, so the list needs no order, unlike the one PositionOf searches. A count of
// 0 gives -1 without reading the list.
int32_t IndexInList(int32_t value, const int32_t* list, int32_t count) {
    for (int32_t i = 0; i < count; ++i)
        if (list[i] == value) return i;
    return -1;
}

}  // namespace cadastral::adjust
