/*
 * Runs whole adjustments on small synthetic lot fabrics and checks the return code, messages,
 * figures, listing file and job contents. The first fixture calls RunAdjustment and
 * AcceptAdjustment directly on a job, while the last one reaches the same work through the
 * ICadastralAdjustment interface of a packet. A run leaves its result in the `after` snapshot and
 * a temporary listing; only acceptance moves the coordinates into the job and gives the listing
 * its final name. Tests that expect an untouched job save it before and after the run and compare
 * the two files byte for byte. Tests that build a new fabric in a loop clear the job and reset its
 * defaults first, since a fixture holds a single job.
 */
#include "cadastral/adjust/Adjustment.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <tuple>

#include "cadastral/adjust/ListingPaths.h"
#include "cadastral/com/Packet.h"
#include "cadastral/geometry/Geodesy.h"
#include "cadastral/geometry/PlanFigure.h"
#include "cadastral/store/Drawing.h"
#include "cadastral/textjob/JobParameters.h"
#include "cadastral/textjob/TextJob.h"
#include "platform/win32/files.h"
#include "platform/win32/paths.h"
#include "tests/cadastral/adjust/Fabric.h"
#include "tests/cadastral/store/JobFixture.h"

namespace cadastral::adjust {
namespace {

namespace fs = std::filesystem;
using test::Fabric;
using test::FabricOptions;

// Replaces each UTF-16 unit from 128 up with one '?', so the length stays the same and searches
// for plain ASCII text still work.
std::string Narrow(const std::u16string& s) {
    std::string out;
    for (char16_t c : s) out.push_back(c < 128 ? static_cast<char>(c) : '?');
    return out;
}

// Binary mode keeps line ends as they are on disk, which the byte comparisons of saved jobs need.
// A file that cannot be opened reads as an empty string.
std::string ReadAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class Adjustment : public test::JobTest {
protected:
    void SetUp() override {
        test::JobTest::SetUp();
        ResetJobToDefaults(&job);
        // The process id keeps test programs running side by side apart. Tests within one process
        // share the name, so TearDown has to remove the directory with its listings before the
        // next test looks for files that must not exist.
        dir = fs::temp_directory_path() / ("adjustment_test_" + std::to_string(::getpid()));
        fs::create_directories(dir);
    }
    void TearDown() override {
        fs::remove_all(dir);
        test::JobTest::TearDown();
    }
    // Takes the final name of the listing. A run writes beside it with the extension .tmp, so
    // "run.lst" shows up as "run.tmp" until the adjustment is accepted.
    void Listing(const std::string& name) {
        ASSERT_EQ(SetListingPaths(&job, win32::FromHostPath((dir / name).string())), S_OK);
    }
    // Writes the job as text and returns the file's bytes, so two calls around a run show whether
    // anything in the saved job changed. It uses EXPECT because the ASSERT macros cannot be used
    // in a function that returns a value.
    std::string Saved(const std::string& name) {
        const fs::path p = dir / name;
        std::u16string error;
        EXPECT_EQ(SaveTextJob(&job, win32::FromHostPath(p.string()), 0, &error), 0) << Narrow(error);
        return ReadAll(p);
    }
    // Returns the code of RunAdjustment: the tests expect 0 for a completed run, 1 for a failed or
    // cancelled one and kListingNotWritten when the listing could not be opened. Each call passes
    // the same two snapshots, so `after` should be read before the next run.
    int Run(std::string& out, AdjustmentFigures* figures = nullptr) {
        std::u16string text;
        const int rc = RunAdjustment(&job, text, before, after, figures);
        out = Narrow(text);
        return rc;
    }
    // Entries are indexed by point number less one. The squared miss in x and y is summed and
    // divided by the number of points, not of coordinates: a miss of 3 mm by 4 mm at each point
    // gives 5 mm.
    double RmsOf(const Fabric& f, const PointSnapshot& s) {
        double sum = 0;
        for (const auto& p : f.Points()) {
            const auto& e = s.entries[p.number - 1];
            sum += (e.x - p.trueX) * (e.x - p.trueX) + (e.y - p.trueY) * (e.y - p.trueY);
        }
        return std::sqrt(sum / f.Points().size());
    }
    // The search goes on one character after the last hit, so overlapping hits count too: "aa" is
    // found twice in "aaa".
    static int Count(const std::string& text, const std::string& what) {
        int n = 0;
        for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
        return n;
    }

    fs::path dir;
    // Both are handed to RunAdjustment; `after` holds the adjusted positions and is what
    // AcceptAdjustment applies to the job.
    PointSnapshot before, after;
};

TEST_F(Adjustment, CleanFabricCompletesCloserToTheTruthAndLeavesTheJob) {
    // 45 x 45 = 2,025 points.
    FabricOptions o;
    // These count lots, not points, so 44 each way gives 45 points each way.
    o.across = 44;
    o.deep = 44;
    o.rotation = 0.01;
    Fabric fabric(o);
    fabric.Build(&job);
    Listing("run.lst");
    const std::string saved = Saved("before.acs");
    // Taken before the run as the yardstick for two checks: the adjusted points must be at least
    // twice as close to the truth, and the job itself must still show this value.
    const double start = fabric.RmsError(&job);
    std::string out;
    AdjustmentFigures figures;
    ASSERT_EQ(Run(out, &figures), 0) << out;
    // Searching backwards from position 0 can only match at the very start, so this tests that the
    // text begins with the heading.
    EXPECT_EQ(out.rfind("  ADJUSTMENT COMPLETED", 0), 0u) << out;
    EXPECT_NE(out.find("Do you Accept the Adjustment?"), std::string::npos);
    EXPECT_EQ(figures.errors, 0);
    // Four lines per lot, a bearing and a distance each; one orientation per
    // lot; the 4 control corners carry no unknowns.
    const int lots = 44 * 44, points = 45 * 45;
    EXPECT_EQ(figures.bearings, 4 * lots);
    EXPECT_EQ(figures.distances, 4 * lots);
    EXPECT_EQ(figures.unknowns, 2 * (points - 4) + lots);
    // Observations less unknowns: 8 x 1,936 = 15,488 observations against 2 x 2,021 + 1,936 =
    // 5,978 unknowns leave 9,510.
    EXPECT_EQ(figures.redundancy, 8 * lots + 2 * (4 - points) - lots);
    const double adjusted = RmsOf(fabric, after);
    EXPECT_LT(adjusted, start / 2) << adjusted << " " << start;
    EXPECT_LT(adjusted, 0.005);
    // The job is as it was until accepted; the listing only under its
    // temporary name.
    EXPECT_DOUBLE_EQ(fabric.RmsError(&job), start);
    EXPECT_EQ(Saved("after.acs"), saved);
    EXPECT_TRUE(fs::exists(dir / "run.tmp"));
    EXPECT_FALSE(fs::exists(dir / "run.lst"));
    const std::string listing = ReadAll(dir / "run.tmp");
    EXPECT_NE(listing.find("Fixed Point  CP1"), std::string::npos);
    EXPECT_NE(listing.find("Plan: DP1  Parcel: 1"), std::string::npos);

    std::u16string error;
    // Acceptance must bring the job to exactly the accuracy measured on the snapshot, rename the
    // listing and leave no messages on the job.
    ASSERT_EQ(AcceptAdjustment(&job, after, error), 0) << Narrow(error);
    EXPECT_DOUBLE_EQ(fabric.RmsError(&job), adjusted);
    EXPECT_TRUE(fs::exists(dir / "run.lst"));
    EXPECT_FALSE(fs::exists(dir / "run.tmp"));
    EXPECT_EQ(job.messages(), nullptr);
}

TEST_F(Adjustment, BlundersAreFlaggedAndFailTheRun) {
    struct Case {
        int blunders;
        const char* message;
    };
    // The wording differs between one error and several, so both forms are run.
    for (const Case c : {Case{1, "One data error or a large residual has been found"},
                         Case{3, "3 data errors or large residuals have been found"}}) {
        ClearJob(&job);
        ResetJobToDefaults(&job);
        FabricOptions o;
        o.across = o.deep = 44;
        Fabric fabric(o);
        fabric.Build(&job);
        Listing("blunder.lst");
        int placed = 0;
        int lot = 0;
        // Walks the parcel list and lengthens the second line of lots 0, 397 and 794 by one metre,
        // stopping once enough are placed. With one blunder only lot 0 is touched. The fabric has
        // 1,936 lots, so all three positions exist.
        for (ParcelRecord* p = job.parcels(); p != nullptr && placed < c.blunders; p = p->next, ++lot)
            if (lot % 397 == 0) {
                p->lines->next->distance += 1.0;
                ++placed;
            }
        const std::string saved = Saved("before.acs");
        std::string out;
        ASSERT_EQ(Run(out), 1) << out;
        EXPECT_EQ(out.rfind(" ADJUSTMENT FAILED", 0), 0u) << out;
        // Each flagged observation carries one "## " mark, so the count shows that the good lines
        // next to a blunder are not flagged with it.
        EXPECT_EQ(Count(out, "## "), c.blunders) << out;
        EXPECT_NE(out.find(c.message), std::string::npos) << out;
        EXPECT_EQ(Saved("after.acs"), saved);
        // A failed run keeps its temporary listing, unlike a run whose listing level is below
        // zero.
        EXPECT_TRUE(fs::exists(dir / "blunder.tmp"));
    }
}

TEST_F(Adjustment, NetworkFaultsFailWithTheirMessages) {
    {
        FabricOptions o;
        // Without control nothing fixes where the network lies, so the normal equations are
        // singular and the solver meets a zero on the diagonal.
        o.control = false;
        Fabric fabric(o);
        fabric.Build(&job);
        std::string out;
        ASSERT_EQ(Run(out), 1);
        EXPECT_NE(out.find("Diagonal became zero in column"), std::string::npos) << out;
        EXPECT_NE(out.find("Error at or near point number"), std::string::npos) << out;
        EXPECT_NE(out.find("Failure to solve Normal Equations"), std::string::npos) << out;
    }
    {
        ClearJob(&job);
        ResetJobToDefaults(&job);
        Fabric fabric(FabricOptions{});
        fabric.Build(&job);
        // A lot of its own far away.
        for (int32_t n = 900; n < 904; ++n) Put(n, 400000 + (n % 2) * 10, 6100000 + (n / 2 % 2) * 10);
        auto* parcel = new ParcelRecord;
        parcel->name = DupText(u"99");
        parcel->flags = parcelflag::kJoined;
        // The lot shares the fabric's first plan, which is why the message names it 99/DP1.
        parcel->plan = job.plans();
        // The corners form a 10 m square with 902 above 900 and 903 above 901. Going 900, 901,
        // 903, 902 follows the sides; numeric order would cut across a diagonal.
        const int32_t c[4] = {900, 901, 903, 902};
        for (int k = 0; k < 4; ++k) {
            LineRecord l;
            l.from = c[k];
            // The modulo sends the last line from 902 back to 900 and so closes the lot.
            l.to = c[(k + 1) % 4];
            l.bearing = k * M_PI / 2;
            l.distance = 10;
            AppendLineCopy(parcel, l);
        }
        AppendParcel(&job, parcel);
        std::string out;
        ASSERT_EQ(Run(out), 1);
        EXPECT_NE(out.find("Parcel 99/DP1 not connected to Network at line 900-901"), std::string::npos) << out;
    }
}

TEST_F(Adjustment, CancelStopsTheSolverAndChangesNothing) {
    Fabric fabric(FabricOptions{});
    fabric.Build(&job);
    const std::string saved = Saved("before.acs");
    owner.hasProgress = true;
    // The owner's reply to the progress call stands for the user's choice; VARIANT_FALSE ends the
    // run with the same code as a failed one.
    owner.answer = VARIANT_FALSE;
    std::string out;
    ASSERT_EQ(Run(out), 1);
    EXPECT_NE(out.find("*** Adjustment terminated by User"), std::string::npos) << out;
    EXPECT_EQ(Saved("after.acs"), saved);
}

TEST_F(Adjustment, MiscloseRatiosFromAHundredThousandReadHigh) {
    // Exact plan dimensions close every lot: no ratio below 1/100000.
    // Millimetre noise on 100 m perimeters gives ratios near 1/30000.
    struct Case {
        bool noise;
        // One bound matters in each case: without noise all 24 lots must read High, with noise at
        // least one must show a ratio. The total of 24 further down accounts for the other lots.
        int highAtLeast, ratiosAtLeast;
    } cases[] = {{false, 24, 0}, {true, 0, 1}};
    for (const Case& c : cases) {
        ClearJob(&job);
        ResetJobToDefaults(&job);
        FabricOptions o;
        o.noise = o.bearingNoise = c.noise;
        Fabric(o).Build(&job);
        Listing("ratio.lst");
        std::string out;
        ASSERT_EQ(Run(out), 0) << out;
        const std::string listing = ReadAll(dir / "ratio.tmp");
        const int high = Count(listing, "   Acc:High   Computed Area:"), ratios = Count(listing, "   Acc:1/");
        EXPECT_GE(high, c.highAtLeast) << listing;
        EXPECT_GE(ratios, c.ratiosAtLeast) << listing;
        EXPECT_EQ(high + ratios, 24) << listing;  // one misclose line per lot
    }
}

TEST_F(Adjustment, ListingLevelBelowZeroWritesNoFile) {
    Fabric fabric(FabricOptions{});
    fabric.Build(&job);
    Listing("quiet.lst");
    // The level governs the listing file only. The statistical summary still comes back in the
    // messages, and the name set just above is not used.
    job.adjustmentOptions()->ListingLevel = -1;
    std::string out;
    ASSERT_EQ(Run(out), 0) << out;
    EXPECT_NE(out.find("Adjustment Statistical Summary"), std::string::npos);
    EXPECT_FALSE(fs::exists(dir / "quiet.tmp"));
}

// A listing that cannot be written fails the completed run as well as the
// failed one: its own result, the file named in the messages.
TEST_F(Adjustment, AListingThatCannotBeWrittenFailsTheRun) {
    for (const bool control : {true, false}) {
        ClearJob(&job);
        ResetJobToDefaults(&job);
        FabricOptions o;
        o.control = control;  // without control the run fails
        Fabric(o).Build(&job);
        Listing("blocked.lst");
        // The hook sees each file operation; a non-zero result makes it fail with that error and 0
        // lets it go ahead. Matching the ending of the temporary name blocks the listing alone.
        win32::testing::SetFileFault([](win32::FileOp op, const std::u16string& path) -> DWORD {
            return op == win32::FileOp::Open && path.ends_with(u"blocked.tmp") ? ERROR_DISK_FULL : 0;
        });
        std::string out;
        const int rc = Run(out);
        // Removed before the checks, so that no later file work in the process meets the fault.
        win32::testing::SetFileFault(nullptr);
        // The same code is expected with and without control: a listing that cannot be written
        // takes precedence over both 0 and 1.
        EXPECT_EQ(rc, kListingNotWritten) << control << out;
        EXPECT_NE(out.find("The listing " + Narrow(job.adjustmentOptions()->ListingTempPath) + " cannot be written"),
                  std::string::npos)
            << out;
        EXPECT_FALSE(fs::exists(dir / "blocked.tmp"));
    }
}

TEST_F(Adjustment, SummaryWithoutFreePointsHasNoMeanCorrection) {
    Fabric fabric(FabricOptions{});
    fabric.Build(&job);
    // The default fabric has 7 x 5 = 35 points, and its corners 1, 7, 29 and 35 are control
    // already. Adding the other 31 leaves no free point, hence no shifts to average.
    for (const auto& p : fabric.Points())
        if (p.number != 1 && p.number != 7 && p.number != 29 && p.number != 35) fabric.AddControl(&job, p.number);
    std::string out;
    ASSERT_EQ(Run(out), 0) << out;
    EXPECT_NE(out.find("Av shift E=none  N=none"), std::string::npos) << out;
}

TEST_F(Adjustment, HoldBoundaryHoldsTheOuterCornersForOneRun) {
    FabricOptions o;
    o.control = false;
    Fabric fabric(o);
    fabric.Build(&job);
    // A control point whose lot/plan names no parcel stays in the job.
    fabric.AddControl(&job, 9);
    ReplaceText(job.controlPoints()->lotPlan, u"77/DP404");
    // Clearing the flags also takes away kActive, so this control point fixes nothing and the
    // listing must not contain a "Fixed Point".
    job.controlPoints()->flags = 0;
    Listing("hold.lst");
    // The held boundary supplies the datum that the fabric lacks here. The same fabric without it
    // fails with a zero diagonal.
    job.adjustmentOptions()->HoldBoundary = 1;
    const std::string saved = Saved("before.acs");
    std::string out;
    ASSERT_EQ(Run(out), 0) << out;
    EXPECT_NE(out.find("Hold Boundary   : Yes"), std::string::npos) << out;
    const std::string listing = ReadAll(dir / "hold.tmp");
    // 6 x 4 lots: 20 points on the outer edge, 15 inside.
    EXPECT_EQ(Count(listing, "Job Boundary Point"), 20) << listing;
    EXPECT_EQ(Count(listing, "Fixed Point"), 0);
    int controls = 0;
    for (const ControlPointRecord* c = job.controlPoints(); c != nullptr; c = c->next) ++controls;
    // Only the control point added above is left, so the 20 boundary points held during the run
    // have not stayed in the job's list.
    EXPECT_EQ(controls, 1);
    EXPECT_EQ(Saved("after.acs"), saved);
}

TEST_F(Adjustment, AcceptMovesLabelPointsAndFreeTextsWithTheJob) {
    Fabric fabric(FabricOptions{});
    fabric.Build(&job);
    Listing("run.lst");
    TextRecord free, tied;
    free.text = const_cast<char16_t*>(u"free");
    free.x = 300010;
    free.y = 6000010;
    tied.text = const_cast<char16_t*>(u"tied");
    // A text tied to a point keeps its 5 and 6 through acceptance, whereas the free text's
    // coordinates are transformed.
    tied.point = 2;
    tied.x = 5;
    tied.y = 6;
    ASSERT_NE(AddTextToJob(&job, free), nullptr);
    ASSERT_NE(AddTextToJob(&job, tied), nullptr);
    // The two records only borrow string literals. Dropping the pointers keeps any clean-up of the
    // records from treating the literals as owned memory.
    free.text = tied.text = nullptr;
    ParcelRecord* lot = job.parcels();
    Vec2 centre;
    ASSERT_EQ(ComputeParcelCentroid(&job, lot, centre), 0);
    // The label's distance from the computed centroid is what acceptance must preserve, since the
    // lot itself moves and changes shape slightly.
    const Vec2 offset{lot->centroidX - centre.x, lot->centroidY - centre.y};
    std::string out;
    ASSERT_EQ(Run(out), 0) << out;
    // A known transformation to follow.
    double* t = job.adjustmentOptions()->ControlTransform;
    // Two rows of three: x' = 1x + 0y + 2 and y' = 0x + 1y - 3. The free text at 300010, 6000010
    // therefore lands on 300012, 6000007. The values are put in after the run and before
    // acceptance, which reads them.
    const double m[6] = {1, 0, 2, 0, 1, -3};
    std::copy(m, m + 6, t);
    std::u16string error;
    ASSERT_EQ(AcceptAdjustment(&job, after, error), 0) << Narrow(error);
    ASSERT_EQ(ComputeParcelCentroid(&job, lot, centre), 0);
    EXPECT_NEAR(lot->centroidX - centre.x, offset.x, 1e-9);
    EXPECT_NEAR(lot->centroidY - centre.y, offset.y, 1e-9);
    const TextRecord* first = FirstText(&job);
    EXPECT_DOUBLE_EQ(first->x, 300012);
    EXPECT_DOUBLE_EQ(first->y, 6000007);
    EXPECT_DOUBLE_EQ(first->next->x, 5);
    EXPECT_DOUBLE_EQ(first->next->y, 6);
}

// One leg as written on a plan, with the bearing in radians clockwise from north: M_PI / 2 runs
// east and M_PI south.
struct PlanLine {
    int32_t from, to;
    double bearing, distance;
};

// A lot on a plan of its own, appended to the job.
ParcelRecord* AddLot(CadastralJob* job, const std::u16string& name, std::initializer_list<PlanLine> lines,
                     uint32_t flags = 0, int32_t category = 0) {
    auto* plan = new PlanRecord;
    InitPlanRecord(*plan);
    // The plan takes its name from the lot, so lot "900" lies on plan "DP900" and cannot be
    // confused with the fabric's DP1.
    plan->name = DupText((u"DP" + name).c_str());
    plan->surveyDate = DupText(u"1995-06-01");
    AppendPlan(job, plan);
    auto* lot = new ParcelRecord;
    lot->name = DupText(name.c_str());
    lot->flags = parcelflag::kJoined | flags;
    lot->plan = plan;
    // A label position inside the tail lot, whose corners span 300000 to 300020 east and 5999985
    // to 6000000 north.
    lot->centroidX = 300010;
    lot->centroidY = 5999992;
    for (const PlanLine& l : lines) {
        LineRecord r;
        r.from = l.from;
        r.to = l.to;
        r.bearing = l.bearing;
        r.distance = l.distance;
        r.category = category;
        AppendLineCopy(lot, r);
    }
    AppendParcel(job, lot);
    return lot;
}

// A tail lot below lot 1 of the fabric: A(1) -> P -> B(2) on one straight
// side, P a line point of lot 1's side 1-2, and two corners outside the
// network. P starts 2 cm off the side, Q1 and Q2 5 cm off their places.
class LinePoints : public Adjustment {
protected:
    // Well above the fabric's own numbers, which end at 35.
    static constexpr int32_t kP = 901, kQ1 = 902, kQ2 = 903;
    void SetUp() override {
        Adjustment::SetUp();
        fabric.Build(&job);
        Put(kP, 300010.0, 6000000.02);
        Put(kQ1, 300020.05, 5999985.0);
        Put(kQ2, 299999.96, 5999985.03);
        // The plan figure closes exactly: 10 m and 10 m east, 15 m south, 20 m west, 15 m north.
        // What the adjustment has to remove lies in the starting coordinates, not in the plan.
        AddLot(&job, u"900", {{1, kP, M_PI / 2, 10}, {kP, 2, M_PI / 2, 10}, {2, kQ1, M_PI, 15},
                              {kQ1, kQ2, 1.5 * M_PI, 20}, {kQ2, 1, 0, 15}});
        // This entry carries no bearing or distance. It repeats side 1-2 of lot 1 and names the
        // point lying on it. It goes at the end of the lot's line list, where the first test later
        // looks for it to remove it.
        LineRecord entry;
        entry.from = 1;
        entry.to = 2;
        entry.linePoint = kP;
        entry.flags = lineflag::kLinePoint;
        AppendLineCopy(job.parcels(), entry);
    }
    // Reads the snapshot, so it means something only after a run.
    const PointSnapshot::Entry& At(int32_t n) { return after.entries[n - 1]; }
    // The cross product of A-B and A-P divided by the length of A-B is the distance of P from the
    // line. With A-B 20 m long and P 0.02 m to one side, that is 20 x 0.02 / 20 = 0.02. A and B
    // are the adjusted corners, not the starting ones.
    double OffsetOfP() {
        const auto &a = At(1), &b = At(2), &p = At(kP);
        return std::fabs((b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x)) / std::hypot(b.x - a.x, b.y - a.y);
    }

    Fabric fabric{FabricOptions{}};
};

TEST_F(LinePoints, LinePointGetsTheBearingsOfItsLineAndOutsidePointsTheirFit) {
    // P is 2 cm off its line before the run, not after it.
    job.adjustmentOptions()->Linept_Tol = 0.01;
    std::string out;
    AdjustmentFigures figures;
    ASSERT_EQ(Run(out, &figures), 0) << out;
    // The starting offset of 0.02 exceeds the tolerance of 0.01 and is reported as one error;
    // after the run no such error may remain.
    EXPECT_NE(out.find("1/DP1 Line: 1-2 LinePoint=901, Offset=  0.02"), std::string::npos) << out;
    EXPECT_NE(out.find("1 Line Point Errors found"), std::string::npos) << out;
    EXPECT_EQ(figures.linePointErrorsAfter, 0);
    // 24 lots of four legs; the tail's legs A-P, P-B and B-Q1-Q2-A; A-P and
    // P-B again as the line point's bearings.
    EXPECT_EQ(figures.bearings, 4 * 24 + 3 + 2);
    // The line point adds bearings but no distances, so there are 99 distances against 101
    // bearings.
    EXPECT_EQ(figures.distances, 4 * 24 + 3);
    EXPECT_LT(std::hypot(At(kP).x - 300010.0, At(kP).y - 6000000.0), 0.005);
    // P is only drawn towards its line by the observations. Putting it exactly on the line takes
    // one of the forcing options, which are not set here.
    EXPECT_GT(OffsetOfP(), 1e-9);
    // Q1 and Q2 take no part; the tail's fit puts them back in place.
    EXPECT_LT(std::hypot(At(kQ1).x - 300020.0, At(kQ1).y - 5999985.0), 0.005);
    EXPECT_LT(std::hypot(At(kQ2).x - 300000.0, At(kQ2).y - 5999985.0), 0.005);
    EXPECT_EQ(out.find("Points moved"), std::string::npos);
    // Without the line point entry P is not tied well enough to take part:
    // A-P-B is one leg.
    LineRecord* last = job.parcels()->lines;
    while (last->next->next != nullptr) last = last->next;
    // `last` stops one short of the end, so its successor is the line point entry that SetUp
    // appended.
    RemoveLine(job.parcels(), last->next);
    // The earlier run was not accepted, so this one starts from the same coordinates. The tail now
    // counts as two legs, A-P-B and B-Q1-Q2-A, giving 98 bearings.
    ASSERT_EQ(Run(out, &figures), 0) << out;
    EXPECT_EQ(figures.bearings, 4 * 24 + 2);
}

TEST_F(LinePoints, ForcingMovesPointsOntoTheirLines) {
    struct Case {
        bool linePoints, straight;
        double straightTolerance;
        const char* heading;
        const char* listed;
        const char* closing;
        bool onLine;
    };
    // The last case has a tolerance of zero, so the small offset left by the adjustment is already
    // too large: the line is reported and P stays where it is.
    const Case cases[] = {
        {true, false, 0.1, "Line Points forced to their line", "Point    901  Offset", "1 Points moved", true},
        {false, true, 0.1, "Straight Lines Report", "Point    901  Offset", "1 Points moved", true},
        {false, true, 0.0, "Straight Lines Report", "Line 1 - 2  Outside of Tolerance", "0 Points moved", false},
    };
    // No rebuild is needed between cases, because no run is accepted and the three options are all
    // set again on each pass.
    for (const Case& c : cases) {
        AdjustmentOptions* o = job.adjustmentOptions();
        o->ForceLinePoints = c.linePoints;
        o->ForceStraightLines = c.straight;
        o->Straight_Line_Tol = c.straightTolerance;
        std::string out;
        ASSERT_EQ(Run(out), 0) << out;
        EXPECT_NE(out.find(c.heading), std::string::npos) << out;
        EXPECT_NE(out.find(c.listed), std::string::npos) << out;
        EXPECT_NE(out.find(c.closing), std::string::npos) << out;
        EXPECT_NE(out.find("Plan Structure"), std::string::npos) << out;
        EXPECT_EQ(OffsetOfP() < 1e-9, c.onLine) << OffsetOfP();
    }
}

// Plans measured on the ground 1,000 m up: the run reduces them to the grid
// and the listing's ground distance lifts the adjusted lines back to them.
TEST_F(Adjustment, GroundDistanceTakesTheControlHeight) {
    FabricOptions o;
    o.noise = false;
    Fabric fabric(o);
    fabric.Build(&job);
    for (ControlPointRecord* c = job.controlPoints(); c != nullptr; c = c->next) c->z = 1000;
    // The factor is about 1.000157, so a 20 m side becomes 20.0031 m, as it would be measured at
    // the height given to the control points.
    for (ParcelRecord* p = job.parcels(); p != nullptr; p = p->next)
        for (LineRecord* l = p->lines; l != nullptr; l = l->next) l->distance *= (6378160.0 + 1000) / 6378160.0;
    Listing("ground.lst");
    std::string out;
    ASSERT_EQ(Run(out), 0) << out;
    const std::string listing = ReadAll(dir / "ground.tmp");
    // The space after the number keeps parcels 10 to 19 from matching.
    const std::size_t lot = listing.find("Plan: DP1  Parcel: 1 ");
    ASSERT_NE(lot, std::string::npos);
    // Finds the first row after the lot's heading that starts with point 1.
    const std::size_t line = listing.find("\n     1  ", lot);
    ASSERT_NE(line, std::string::npos) << listing.substr(lot, 600);
    const std::string text = listing.substr(line + 1, listing.find('\n', line + 1) - line - 1);
    // 20 m on the plan is 20.003 m on the ground; the error is nil.
    EXPECT_NE(text.find(" 20.003     2"), std::string::npos) << text;
    double error = 1, ground = 0;
    // The last 19 characters of the row hold the error and the ground distance. Both variables
    // start at values that the checks below would reject.
    ASSERT_EQ(std::sscanf(text.c_str() + text.size() - 19, "%lf %lf", &error, &ground), 2) << text;
    EXPECT_EQ(std::fabs(error), 0.0) << text;
    EXPECT_EQ(ground, 20.003) << text;
}

// An unclosed chain along the fabric's south edge through network corners
// 1, 2 and 3, with X and Y outside the network between them; the plan's last
// leg is 3 cm long, so the fit leaves residuals. X and Y follow the adjusted
// corners on either side: on a straight chain they land on the line between
// them, in proportion to the plan distances.
TEST_F(Adjustment, UnclosedChainSpreadsItsPointsBetweenAdjustedCorners) {
    Fabric fabric(FabricOptions{});
    fabric.Build(&job);
    constexpr int32_t kX = 901, kY = 902;
    // X starts 5 cm north of the edge and Y 4 cm south of it, so a point left unmoved would miss
    // the 1e-6 tolerance by far.
    Put(kX, 300010.0, 6000000.05);
    Put(kY, 300030.0, 5999999.96);
    AddLot(&job, u"900", {{1, kX, M_PI / 2, 10}, {kX, 2, M_PI / 2, 10}, {2, kY, M_PI / 2, 8}, {kY, 3, M_PI / 2, 12.03}},
           parcelflag::kUnclosed, 3);
    std::string out;
    ASSERT_EQ(Run(out), 0) << out;
    struct Case {
        int32_t point, before, after;
        double share;
    };
    // Each share is the plan distance from the corner before, over the distance between both
    // corners: 10 / 20 for X and 8 / (8 + 12.03), about 0.399, for Y.
    for (const Case c : {Case{kX, 1, 2, 0.5}, Case{kY, 2, 3, 8 / 20.03}}) {
        const auto &a = after.entries[c.before - 1], &b = after.entries[c.after - 1], &q = after.entries[c.point - 1];
        EXPECT_NEAR(q.x, a.x + (b.x - a.x) * c.share, 1e-6) << c.point;
        EXPECT_NEAR(q.y, a.y + (b.y - a.y) * c.share, 1e-6) << c.point;
    }
}

// The only free corner, out to it and back along one line: its bearings only
// fix the lot's orientation and its distances leave it free across the line.
// Every leg gives a bearing and a distance, so no column is empty as formed;
// the factorisation finds the pivot gone at the corner's second column.
TEST_F(Adjustment, FreeCornerOnOneLineFailsAtItsSecondColumn) {
    Put(1, 1000, 1000);
    Put(2, 1030, 1040);
    auto* plan = new PlanRecord;
    InitPlanRecord(*plan);
    plan->name = DupText(u"DP1");
    AppendPlan(&job, plan);
    auto* parcel = new ParcelRecord;
    parcel->name = DupText(u"1");
    parcel->flags = parcelflag::kJoined;
    parcel->plan = plan;
    // Offsets of 30 east and 40 north make a line of exactly 50 m, and the second leg is the first
    // one reversed. The plan's 50.01 m is 1 cm longer than the coordinates.
    for (auto [from, to, bearing] : {std::tuple{1, 2, std::atan2(30.0, 40.0)}, {2, 1, std::atan2(30.0, 40.0) + M_PI}}) {
        LineRecord l;
        l.from = from;
        l.to = to;
        l.bearing = bearing;
        l.distance = 50.01;
        l.category = 2;
        AppendLineCopy(parcel, l);
    }
    AppendParcel(&job, parcel);
    // Fixes point 1 where it stands, which leaves point 2 as the only free corner.
    auto* c = new ControlPointRecord;
    c->number = 1;
    c->x = 1000;
    c->y = 1000;
    c->flags = controlflag::kActive;
    c->name = DupText(u"CP1");
    job.lists[listkind::kControlPoints] = c;
    const std::string saved = Saved("before.acs");
    std::string out;
    ASSERT_EQ(Run(out), 1) << out;
    EXPECT_EQ(out.rfind(" ADJUSTMENT FAILED", 0), 0u) << out;
    // Columns: the orientation 1, the corner's easting 2 and northing 3;
    // the message counts rows from 0.
    const std::size_t zero = out.find("*** Diagonal became zero in column 2");
    const std::size_t point = out.find(" Error at or near point number 2");
    const std::size_t failed = out.find("Failure to solve Normal Equations");
    ASSERT_NE(zero, std::string::npos) << out;
    EXPECT_LT(zero, point) << out;
    EXPECT_LT(point, failed) << out;
    // npos is the largest value of its type, so a missing last message would pass the order check
    // above; it needs a check of its own.
    EXPECT_NE(failed, std::string::npos) << out;
    EXPECT_EQ(Saved("after.acs"), saved);
}

// A fabric on a projected grid whose plans hold what was measured: ground
// distances (the grid distance over the line scale factor) and, on true-mid
// plans, true azimuths; the bearings are chords less the arc-to-chord
// correction. Noise-free, it adjusts back onto the grid truth.
TEST_F(Adjustment, ProjectedPlansAreReducedToTheGrid) {
    const char* mga56 =
        "PROJCS[\"GDA_1994_MGA_Zone_56\",GEOGCS[\"GCS_GDA_1994\",DATUM[\"D_GDA_1994\",SPHEROID[\"GRS_1980\",6378137,"
        "298.257222101]],PRIMEM[\"Greenwich\",0],UNIT[\"Degree\",0.017453292519943295]],PROJECTION[\"Transverse_"
        "Mercator\"],PARAMETER[\"False_Easting\",500000],PARAMETER[\"False_Northing\",10000000],PARAMETER[\"Central_"
        "Meridian\",153],PARAMETER[\"Scale_Factor\",0.9996],PARAMETER[\"Latitude_Of_Origin\",0],UNIT[\"Meter\",1]]";
    for (const bool trueMid : {false, true}) {
        ClearJob(&job);
        ResetJobToDefaults(&job);
        Project(mga56);
        FabricOptions o;
        o.noise = false;
        o.startError = 0.02;
        Fabric fabric(o);
        fabric.Build(&job);
        // Works from the fabric's true positions, not the job's, which start with an error.
        auto truth = [&](int32_t n) { return Vec2{fabric.Points()[n - 1].trueX, fabric.Points()[n - 1].trueY}; };
        double convergence = 0;
        for (ParcelRecord* p = job.parcels(); p != nullptr; p = p->next) {
            if (trueMid) p->plan->flags |= planflag::kTrueMid;
            for (LineRecord* l = p->lines; l != nullptr; l = l->next) {
                const Vec2 a = truth(l->from), b = truth(l->to);
                l->distance = PlaneDistance(a, b) / LineScaleFactor(a, b);
                const double t = ArcToChordCorrection(a.x, a.y, b.x, b.y);
                const double grid = std::atan2(b.x - a.x, b.y - a.y) - t;
                double beta = grid;
                // Looks for the azimuth that AzimuthToGridBearing turns into `grid`, by adding the
                // remaining miss on each of six passes. The remainder keeps that miss within half
                // a turn, so a wrap through north does no harm. On other plans the loop does not
                // run and beta stays the grid bearing.
                for (int k = 0; trueMid && k < 6; ++k)
                    beta += std::remainder(grid - AzimuthToGridBearing(a, b, beta), 2 * M_PI);
                // Keeps the largest gap between plan and grid bearing. At easting 300000 the
                // fabric lies 200 km west of the central meridian at 500000, where true and grid
                // north clearly differ.
                convergence = std::max(convergence, std::fabs(std::remainder(beta - grid, 2 * M_PI)));
                // Adding two full turns first makes a negative angle positive before fmod: -M_PI /
                // 2 becomes 1.5 * M_PI.
                l->bearing = std::fmod(beta + 4 * M_PI, 2 * M_PI);
            }
        }
        // A true azimuth is far from its grid bearing here.
        EXPECT_EQ(convergence > 0.01, trueMid) << convergence;
        job.adjustmentOptions()->ListingLevel = 2;
        std::string out;
        ASSERT_EQ(Run(out), 0) << out;
        // Half a millimetre, against starting errors set with 0.02; a reduction left out or
        // applied twice would show here.
        EXPECT_LT(RmsOf(fabric, after), 0.0005) << trueMid;
        EXPECT_NE(out.find("T-t="), std::string::npos);
        // 200 km from the central meridian the scale of 0.9996 grows by a factor of about 1.00049,
        // to roughly 1.00009.
        EXPECT_NE(out.find("Line Scale Factor=1.0000"), std::string::npos) << out;
        EXPECT_EQ(out.find("True Mid Bearing Correction =") != std::string::npos, trueMid);
    }
}

// A line point on lot 1's west side (due north, its ends and the point on
// one easting) whose only other line has no bearing: its two bearings put
// nothing in its northing column, which is empty as formed.
TEST_F(Adjustment, PointWithAnEmptyColumnStopsTheForming) {
    Fabric fabric(FabricOptions{});
    fabric.Build(&job);
    constexpr int32_t kP = 901;
    Put(kP, 300000.0, 6000015.0);
    // How a bearing changes with northing is proportional to the sine of the bearing, which is
    // zero only if the eastings agree exactly. Point 8 is therefore put on 300000.0, the easting
    // of P.
    SetPointCoordinates(&job, 8, 300000.0, 6000030.0, kUnset);
    ParcelRecord* lot = job.parcels();
    LineRecord spur;
    spur.from = 1;
    spur.to = kP;
    spur.distance = 15;
    spur.category = 3;
    InsertLineAfter(1, lot, CopyLineRecord(spur));
    LineRecord entry;
    entry.from = 8;
    entry.to = 1;
    entry.linePoint = kP;
    entry.flags = lineflag::kLinePoint;
    AppendLineCopy(lot, entry);
    const std::string saved = Saved("before.acs");
    std::string out;
    // The run stops while the equations are being formed, so the message differs from the one
    // given when a pivot vanishes during the factorisation.
    ASSERT_EQ(Run(out), 1) << out;
    EXPECT_EQ(out.rfind(" ADJUSTMENT FAILED", 0), 0u) << out;
    const std::size_t zero = out.find("*** Zero on diagonal in column");
    const std::size_t point = out.find("at point number 901. Check observations to it");
    const std::size_t abort = out.find("Aborting adjustment.");
    ASSERT_NE(zero, std::string::npos) << out;
    EXPECT_LT(zero, point) << out;
    EXPECT_LT(point, abort) << out;
    EXPECT_NE(abort, std::string::npos) << out;
    EXPECT_EQ(Saved("after.acs"), saved);
}

// Drives the adjustment as a COM client would, but keeps a pointer to the packet's job to build
// the fabric and inspect the results.
class PacketAdjustment : public ::testing::Test {
protected:
    void SetUp() override {
        // Comes before the packet is created and asked for the adjustment interface.
        InstallPacketAdjustment();
        ASSERT_EQ(CreatePacketObject(&packet), S_OK);
        // The job belongs to the packet and is not freed here; the pointer is good only while the
        // packet is held.
        job = JobOfPacket(packet);
        ResetJobToDefaults(job);
        fabric.Build(job);
        dir = fs::temp_directory_path() / ("packet_adjustment_" + std::to_string(::getpid()));
        fs::create_directories(dir);
        ASSERT_EQ(packet->QueryInterface(ICadastralAdjustment::iid, reinterpret_cast<void**>(&adjust)), S_OK);
    }
    void TearDown() override {
        adjust->Release();
        packet->Release();
        fs::remove_all(dir);
    }
    std::string Saved(const std::string& name) {
        const fs::path p = dir / name;
        EXPECT_EQ(SaveTextJob(job, win32::FromHostPath(p.string()), 0, nullptr), 0);
        return ReadAll(p);
    }
    // The three numbers are the distance unit, direction format and area unit codes, in the order
    // in which the last test reads them back. The returned messages belong to the caller and are
    // freed here once copied; they may be null, which SysFreeString accepts.
    HRESULT Adjust(const std::string& listing, std::u16string& out) {
        const std::u16string path = win32::FromHostPath((dir / listing).string());
        BSTR p = SysAllocStringLen(path.data(), static_cast<UINT>(path.size()));
        BSTR messages = nullptr;
        const HRESULT hr = adjust->Adjust(VARIANT_FALSE, p, nullptr, 9001, 1, 2, &messages);
        out = messages ? std::u16string(messages, SysStringLen(messages)) : u"";
        SysFreeString(messages);
        SysFreeString(p);
        return hr;
    }

    IUnknown* packet = nullptr;
    ICadastralAdjustment* adjust = nullptr;
    CadastralJob* job = nullptr;
    Fabric fabric{FabricOptions{}};
    fs::path dir;
};

TEST_F(PacketAdjustment, RejectLeavesTheSavedJobByteIdentical) {
    const std::string saved = Saved("before.acs");
    std::u16string out;
    ASSERT_EQ(Adjust("run.lst", out), S_OK) << Narrow(out);
    EXPECT_EQ(adjust->RejectAdjustment(), S_OK);
    EXPECT_EQ(Saved("after.acs"), saved);
    EXPECT_EQ(job->messages(), nullptr);
    EXPECT_FALSE(fs::exists(dir / "run.lst"));
}

TEST_F(PacketAdjustment, AcceptChangesOnlyTheCoordinatesAndPlacesTheListing) {
    {
        // The inner block closes the stream, so the old listing is on disk before the run starts.
        std::ofstream old(dir / "run.lst");
        old << "old listing";
    }
    const double start = fabric.RmsError(job);
    std::u16string out;
    ASSERT_EQ(Adjust("run.lst", out), S_OK) << Narrow(out);
    EXPECT_NE(out.find(u"Do you Accept the Adjustment?"), std::u16string::npos);
    // Until acceptance an earlier listing of the same name stays readable; acceptance then
    // replaces it.
    EXPECT_EQ(ReadAll(dir / "run.lst"), "old listing");
    ASSERT_EQ(adjust->AcceptAdjustment(), S_OK);
    EXPECT_LT(fabric.RmsError(job), start / 2);
    EXPECT_NE(ReadAll(dir / "run.lst").find("Adjustment of Cadastral Parcels"), std::string::npos);
    EXPECT_FALSE(fs::exists(dir / "run.tmp"));
}

TEST_F(PacketAdjustment, AcceptWithoutTemporaryListingChangesNothing) {
    std::u16string out;
    ASSERT_EQ(Adjust("run.lst", out), S_OK) << Narrow(out);
    // With the temporary file gone, acceptance has nothing to rename. It must then report
    // kWriteFailed, leave the coordinates alone and put a message on the job.
    fs::remove(dir / "run.tmp");
    const double start = fabric.RmsError(job);
    EXPECT_EQ(adjust->AcceptAdjustment(), kWriteFailed);
    EXPECT_DOUBLE_EQ(fabric.RmsError(job), start);
    EXPECT_NE(job->messages(), nullptr);
}

TEST_F(PacketAdjustment, NullOutPointerStillStoresTheUnitCodes) {
    BSTR p = SysAllocString(u"x.lst");
    // The call fails for want of somewhere to put the messages, yet the three codes must already
    // have reached the job's options.
    EXPECT_EQ(adjust->Adjust(VARIANT_FALSE, p, nullptr, 9002, 4, 3, nullptr), E_POINTER);
    SysFreeString(p);
    EXPECT_EQ(job->adjustmentOptions()->DistanceUnits, 9002);
    EXPECT_EQ(job->adjustmentOptions()->DirectionFormat, 4);
    EXPECT_EQ(job->adjustmentOptions()->AreaUnits, 3);
}

}  // namespace
}  // namespace cadastral::adjust
