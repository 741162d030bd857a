#include "cadastral/adjust/NormalEquations.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>

#include "tests/cadastral/adjust/SolverSupport.h"

namespace cadastral::adjust {
namespace {

using test::RecordingEvents;
using test::Said;

// An observation from one point to another with its five coefficients
// (from E, from N, orientation, to E, to N).
ObservationEquation Line(int32_t from, int32_t to, std::array<float, 5> a, float l = 0, float w = 1) {
    ObservationEquation eq;
    eq.fromPoint = from;
    eq.toPoint = to;
    std::copy(a.begin(), a.end(), eq.coefficient);
    eq.l = l;
    eq.w = w;
    return eq;
}

TEST(RowStart, OffsetsAndLengthsOverTheBandShapes) {
    struct Case {
        int32_t n, b, row;
        int64_t start;
        int32_t length;
    };
    // e = row - (n - b); rows with e > 1 shorten, e > 2 also shift the start.
    const Case cases[] = {
        {1, 1, 1, 0, 1},
        {5, 1, 5, 4, 1},                       // diagonal only
        {7, 5, 1, 0, 5}, {7, 5, 3, 10, 5},     // e = -1, 1: full rows
        {7, 5, 4, 15, 4},                      // e = 2: shorter, start unshifted
        {7, 5, 5, 19, 3}, {7, 5, 6, 22, 2},    // e = 3, 4
        {7, 5, 7, 24, 1},                      // last row; 25 terms
        {5, 5, 1, 0, 5}, {5, 5, 2, 5, 4}, {5, 5, 3, 9, 3}, {5, 5, 5, 14, 1},  // B = N: 15 terms
        {40000, 103, 39999, 39998LL * 103 - 100 * 101 / 2, 2},
        {40000, 40000, 40000, 39999LL * 40000 - 39998LL * 39999 / 2, 1},  // past 32 bits
    };
    for (const Case& c : cases) {
        int32_t length = -7;
        EXPECT_EQ(RowStart(c.n, c.b, kMaxBandTerms * 100, c.row, length), c.start)
            << c.n << " " << c.b << " " << c.row;
        EXPECT_EQ(length, c.length) << c.n << " " << c.b << " " << c.row;
    }
    int32_t length = 0;
    EXPECT_EQ(RowStart(7, 5, 100, 0, length), -1);
    EXPECT_EQ(RowStart(7, 5, 100, 8, length), -1);
    EXPECT_EQ(RowStart(7, 5, 25, 7, length), 24);  // ends exactly at the limit
    EXPECT_EQ(RowStart(7, 5, 24, 7, length), -1);  // would pass it
}

// A hand-worked job: point 1 is control; 2, 3 and 4 are free; one parcel
// whose first corner is point 2. The coefficients are binary fractions, so
// every sum is exact in single precision.
//   columns: 1, 2 point 2; 3 orientation; 4, 5 point 3; 6, 7 point 4.
struct SmallJob {
    std::unique_ptr<AdjustmentWorkspace> ws;
    SmallJob() {
        if (CreateWorkspace(4, 1, 8, ws) != 0) return;  // an injected allocation fault
        ws->pointCount = 4;
        ws->AddAdjustmentPoint(1, 0);
        ws->AddAdjustmentPoint(2, 2);
        ws->AddAdjustmentPoint(3, 2);
        ws->AddAdjustmentPoint(4, 2);
        ws->controlCount = 1;
        ws->AddOrientation(2, 1);
        // from E, from N, orientation, to E, to N; l; w
        Add(1, 2, {0, 0, -1, 1, -2}, 2, 1);           // bearing from the control point
        Add(2, 3, {-0.5f, 0, 0, 0.5f, 0}, 1, 4);      // distance due east: one zero coefficient
        Add(3, 1, {2, 1, -1, 0, 0}, -1, 0.25f);
        Add(3, 1, {0, 1, 0, 0, 0}, 0.5f, 1);
        Add(2, 3, {1, 1, -1, -1, -1}, 0, 1);
        Add(3, 4, {-1, 0, 0, 1, 0}, 1, 1);
        Add(3, 4, {0, 2, -1, 0, -2}, 0, 1);
        Add(1, 4, {0, 0, 0, 0.5f, 0.5f}, 0.25f, 2);
    }
    void Add(int32_t from, int32_t to, std::array<float, 5> a, float l, float w) {
        ASSERT_TRUE(ws->AddObservation(Line(from, to, a, l, w)));
    }
};

TEST(NormalEquations, HandWorkedJobNumbersFormsAndSolves) {
    SmallJob job;
    AdjustmentWorkspace& ws = *job.ws;
    RecordingEvents events;
    ASSERT_EQ(NumberUnknowns(ws, events), 0);
    EXPECT_TRUE(events.said.empty());
    EXPECT_EQ(ws.matrixSize, 7);
    EXPECT_EQ(ws.bandwidth, 5);
    EXPECT_EQ(ws.termCount, 25);
    EXPECT_EQ(ws.orientation[0].key, -3);
    EXPECT_EQ(ws.columns, (std::vector<int32_t>{0, 1, 4, 6}));
    const int32_t expectColumns[8][5] = {{0, 0, 3, 1, 2}, {1, 2, 0, 4, 5}, {4, 5, 3, 0, 0}, {4, 5, 0, 0, 0},
                                         {1, 2, 3, 4, 5}, {4, 5, 0, 6, 7}, {4, 5, 3, 6, 7}, {0, 0, 0, 6, 7}};
    for (int j = 0; j < 8; ++j)
        for (int p = 0; p < 5; ++p) EXPECT_EQ(ws.observations[j].column[p], expectColumns[j][p]) << j << " " << p;

    ws.termCount += kSpareTerms;
    ASSERT_EQ(AllocateBand(ws), 0);
    ASSERT_EQ(FormNormalEquations(ws, events), 0);
    // Upper triangle by rows, worked by hand from the records above.
    const float expectBand[25] = {3, -1, -2, -2, -1,       5, 1, -1, -1, 0,  3.25f, 0.5f, -1.25f, 0, 2,
                                  4, 1.5f, -1, 0,          6.25f, 0, -4,     1.5f, 0.5f,     4.5f};
    for (int k = 0; k < 25; ++k) EXPECT_EQ(ws.band[k], expectBand[k]) << k;
    const float expectRhs[7] = {0, -4, -1.75f, 0.5f, 0.25f, 1.25f, 0.25f};
    for (int k = 0; k < 7; ++k) EXPECT_EQ(ws.rhs[k], expectRhs[k]) << k;
    EXPECT_EQ(ws.BandElement(5, 7), -4.0f);

    ASSERT_EQ(SolveNormalEquations(ws, events), 0);
    // Exact solution: -853/180, -64/45, -701/180, -493/180, 17/36, -323/180, 433/180.
    const double exact[7] = {-853.0 / 180, -64.0 / 45, -701.0 / 180, -493.0 / 180, 17.0 / 36, -323.0 / 180, 433.0 / 180};
    for (int k = 0; k < 7; ++k) EXPECT_NEAR(ws.rhs[k], exact[k], 2e-5 * 5) << k;
    EXPECT_TRUE(events.said.empty());
    EXPECT_EQ(events.starts, 1);
    EXPECT_EQ(events.reported, (std::vector<int32_t>{0, 1, 2, 3, 4, 5, 6}));
}

TEST(NormalEquations, PerObservationFormingIsBitIdenticalToTheRowScan) {
    for (uint32_t seed : {1u, 2u, 3u}) {
        test::FabricSpec spec;
        spec.seed = seed;
        spec.lotsPerRow = 2 + static_cast<int>(seed);
        spec.lotCells = 2 + static_cast<int>(seed % 3);
        test::Fabric fabric = test::MakeFabric(spec);
        AdjustmentWorkspace& ws = *fabric.ws;
        RecordingEvents events;
        ASSERT_TRUE(test::NumberAndForm(ws, events));
        const std::vector<float> band(ws.band.get(), ws.band.get() + ws.termCount);
        const std::vector<float> rhs(ws.rhs.begin(), ws.rhs.begin() + ws.matrixSize);
        ASSERT_EQ(AllocateBand(ws), 0);
        ASSERT_TRUE(test::FormByRowScan(ws));
        EXPECT_EQ(std::memcmp(band.data(), ws.band.get(), band.size() * sizeof(float)), 0) << seed;
        EXPECT_EQ(std::memcmp(rhs.data(), ws.rhs.data(), rhs.size() * sizeof(float)), 0) << seed;
    }
}

// One free point tied to control by a single distance due east: its
// northing column gets nothing on the diagonal.
TEST(NormalEquations, CornerTiedByOneDistanceStopsForming) {
    std::unique_ptr<AdjustmentWorkspace> ws;
    ASSERT_EQ(CreateWorkspace(8, 0, 1, ws), 0);
    ws->AddAdjustmentPoint(3, 0);
    ws->AddAdjustmentPoint(8, 2);
    ws->AddObservation(Line(3, 8, {0, 0, 0, 1, 0}, 1));
    RecordingEvents events;
    EXPECT_EQ(RunSolver(*ws, events), 1);
    EXPECT_EQ(events.said, (std::vector<Said>{{86, {1}}, {87, {8}}, {88, {}}, {0, {}}, {18, {}}}));
}

// A network without control: two free points joined by a distance east
// and one north. Forming passes; the free translation makes the pivot of
// point 2's easting (column 3, row 2) exactly zero, and point 2 (column 3)
// is the last point within two columns of it.
TEST(NormalEquations, NetworkWithoutControlNamesThePointNearTheZeroPivot) {
    std::unique_ptr<AdjustmentWorkspace> ws;
    ASSERT_EQ(CreateWorkspace(2, 0, 2, ws), 0);
    ws->AddAdjustmentPoint(1, 2);
    ws->AddAdjustmentPoint(2, 2);
    ws->AddObservation(Line(1, 2, {-1, 0, 0, 1, 0}));
    ws->AddObservation(Line(1, 2, {0, -1, 0, 0, 1}));
    RecordingEvents events;
    EXPECT_EQ(RunSolver(*ws, events), 1);
    EXPECT_EQ(events.said,
              (std::vector<Said>{{89, {2}}, {91, {2}}, {92, {}}, {93, {}}, {94, {}}, {19, {}}}));
}

TEST(NormalEquations, ZeroPivotWithNoPointNearGivesMessage90) {
    // Only orientation unknowns near the failing column: two parcels whose
    // bearings share nothing but orientation columns 1 and 2.
    std::unique_ptr<AdjustmentWorkspace> ws;
    ASSERT_EQ(CreateWorkspace(9, 2, 2, ws), 0);
    ws->AddAdjustmentPoint(1, 0);
    ws->AddAdjustmentPoint(2, 0);
    ws->AddOrientation(1, 1);
    ws->AddOrientation(2, 2);
    ws->AddObservation(Line(1, 2, {0, 0, -1, 0, 0}));
    ws->AddObservation(Line(1, 2, {0, 0, -1, 0, 0}));
    RecordingEvents events;
    ASSERT_TRUE(test::NumberAndForm(*ws, events));
    ws->band[0] = -1.0f;  // a pivot that went negative
    EXPECT_EQ(SolveNormalEquations(*ws, events), 1);
    EXPECT_EQ(events.numbers(), (std::vector<int32_t>{89, 90, 92, 93, 94}));
    EXPECT_EQ(events.said[0].inserts, (std::vector<int32_t>{0}));
}

TEST(NormalEquations, NotANumberPivotFailsLikeANegativeOne) {
    SmallJob job;
    RecordingEvents events;
    ASSERT_TRUE(test::NumberAndForm(*job.ws, events));
    job.ws->band[0] = std::nanf("");
    EXPECT_EQ(SolveNormalEquations(*job.ws, events), 1);
    EXPECT_EQ(events.said.front(), (Said{89, {0}}));
}

TEST(NormalEquations, UnknownPointFailsNumberingWithMessage56) {
    SmallJob job;
    job.ws->observations[5].toPoint = 9;  // 3 -> 9: no such adjustment point
    RecordingEvents events;
    EXPECT_EQ(RunSolver(*job.ws, events), 1);
    EXPECT_EQ(events.said, (std::vector<Said>{{56, {9, 3, 9}}, {16, {}}}));
}

TEST(NormalEquations, OrientationOfAParcelWithoutANumberedCornerIsRefused) {
    SmallJob job;
    job.ws->orientation[0].key = 7;  // not an adjustment point
    RecordingEvents events;
    EXPECT_EQ(NumberUnknowns(*job.ws, events), 1);
    EXPECT_EQ(events.said, (std::vector<Said>{{56, {7, 1, 2}}}));
}

TEST(NormalEquations, NoUnknownsGivesMessage82) {
    std::unique_ptr<AdjustmentWorkspace> ws;
    ASSERT_EQ(CreateWorkspace(0, 0, 0, ws), 0);
    RecordingEvents events;
    ASSERT_EQ(NumberUnknowns(*ws, events), 0);
    EXPECT_EQ(ws->matrixSize, 0);
    EXPECT_EQ(RunSolver(*ws, events), 1);
    EXPECT_EQ(events.said, (std::vector<Said>{{82, {}}, {18, {}}}));
    RecordingEvents solving;
    EXPECT_EQ(SolveNormalEquations(*ws, solving), 1);
    EXPECT_EQ(solving.said, (std::vector<Said>{{82, {}}}));
}

// A parcel whose first corner comes early in the numbering but whose
// bearings run between late points: the band spans from the orientation
// column to the last point's northing.
TEST(NormalEquations, FarOrientationColumnWidensTheBand) {
    std::unique_ptr<AdjustmentWorkspace> ws;
    ASSERT_EQ(CreateWorkspace(50, 1, 1, ws), 0);
    for (int p = 1; p <= 50; ++p) ws->AddAdjustmentPoint(p, p == 1 ? 0 : 2);
    ws->AddOrientation(1, 1);  // orientation column 1
    ws->AddObservation(Line(49, 50, {1, 0, -1, 0, 1}));
    RecordingEvents events;
    ASSERT_EQ(NumberUnknowns(*ws, events), 0);
    EXPECT_EQ(ws->matrixSize, 99);
    EXPECT_EQ(ws->observations[0].column[kOrientation], 1);
    EXPECT_EQ(ws->observations[0].column[kToN], 99);
    EXPECT_EQ(ws->bandwidth, 99);
}

// A full band (B = N) of N = 17,320 holds 149,999,860 terms; 17,322 holds
// 150,034,503.
TEST(NormalEquations, BandTermLimitOnBothSidesOfTheEdge) {
    for (const auto& [points, fits] : {std::pair{8661, false}, std::pair{8660, true}}) {
        std::unique_ptr<AdjustmentWorkspace> ws;
        ASSERT_EQ(CreateWorkspace(points, 0, 1, ws), 0);
        for (int p = 1; p <= points; ++p) ws->AddAdjustmentPoint(p, 2);
        ws->AddObservation(Line(1, points, {-1, 0, 0, 0, 1}));  // spans every column
        RecordingEvents events;
        EXPECT_EQ(NumberUnknowns(*ws, events), fits ? 0 : 1) << points;
        EXPECT_EQ(ws->bandwidth, ws->matrixSize);
        const int64_t n = ws->matrixSize;
        if (fits)
            EXPECT_EQ(ws->termCount, n * (n + 1) / 2);
        else
            EXPECT_EQ(events.said, (std::vector<Said>{{124, {}}}));
    }
}

TEST(NormalEquations, CancelStopsAtTheCurrentRow) {
    SmallJob job;
    RecordingEvents events;
    events.stopAtCall = 3;
    EXPECT_EQ(RunSolver(*job.ws, events), 1);
    EXPECT_EQ(events.said, (std::vector<Said>{{117, {}}, {19, {}}}));
    EXPECT_EQ(events.reported, (std::vector<int32_t>{0, 1, 2, 3}));
}

TEST(NormalEquations, ObservationColumnOutsideTheMatrixIsRefusedWhenForming) {
    SmallJob job;
    RecordingEvents events;
    ASSERT_TRUE(test::NumberAndAllocate(*job.ws, events));
    job.ws->observations[2].column[kOrientation] = 8;  // past N = 7
    EXPECT_EQ(FormNormalEquations(*job.ws, events), 1);
    EXPECT_EQ(events.said, (std::vector<Said>{{125, {8}}}));
}

// Every allocation of a run failing in turn: the run reports message 17 (or
// the workspace is not made) and nothing leaks.
TEST(NormalEquations, AllocationFailureGivesMessage17) {
    int failed = 0;
    for (int n = 1; n <= 12; ++n) {
        testing::FailAllocation(n);
        SmallJob job;
        if (!job.ws) {
            ++failed;
            continue;
        }
        RecordingEvents events;
        const int result = RunSolver(*job.ws, events);
        if (result != 0) {
            ++failed;
            // The band gives 17 as its stage message; numbering's own lists
            // give 17 and then the stage message 16.
            const std::vector<int32_t> numbers = events.numbers();
            EXPECT_TRUE(numbers == std::vector<int32_t>{17} || numbers == (std::vector<int32_t>{17, 16})) << n;
        }
    }
    testing::FailAllocation(0);
    EXPECT_EQ(failed, 9);  // six workspace allocations, two of numbering, the band
}

TEST(NormalEquations, WorkspaceRefusesAppendsPastItsRoom) {
    std::unique_ptr<AdjustmentWorkspace> ws;
    ASSERT_EQ(CreateWorkspace(2, 1, 1, ws), 0);
    EXPECT_TRUE(ws->AddAdjustmentPoint(5, 2));
    EXPECT_FALSE(ws->AddAdjustmentPoint(5, 2));  // not ascending
    EXPECT_TRUE(ws->AddAdjustmentPoint(6, 0));
    EXPECT_FALSE(ws->AddAdjustmentPoint(7, 2));
    EXPECT_TRUE(ws->AddOrientation(5, 1));
    EXPECT_FALSE(ws->AddOrientation(6, 1));
    EXPECT_TRUE(ws->AddObservation({}));
    EXPECT_FALSE(ws->AddObservation({}));
}

TEST(NormalEquations, ListSearches) {
    const int32_t list[] = {4, 9, 4, 2};
    EXPECT_EQ(FindInList(4, list, 4), 1);
    EXPECT_EQ(FindInList(2, list, 4), 4);
    EXPECT_EQ(FindInList(7, list, 4), 0);
    EXPECT_EQ(IndexInList(9, list, 4), 1);
    EXPECT_EQ(IndexInList(2, list, 3), -1);
}

}  // namespace
}  // namespace cadastral::adjust
