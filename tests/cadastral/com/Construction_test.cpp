/*
 * Takes one floating triangle through a packet's construction interface and checks the job and the
 * parcel along the way. The fixture stores a parcel whose corners 1, 2 and 3 are not yet job
 * points, beside two job points that fix a scale of 1.0005 and a turn of ten degrees. A test
 * starts the construction, which traverses the sides into drawn coordinates, then links corners to
 * job points or lines and fits or commits. A successful commit replaces the corner numbers in the
 * parcel's lines by job point numbers. The links are shared state: free functions called without
 * the interface see joins made through it.
 */
#include "cadastral/com/Construction.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "cadastral/geometry/ParcelQueries.h"
#include "cadastral/textjob/TextJob.h"
#include "tests/cadastral/com/PacketFixture.h"
#include "tests/support/TempDir.h"

namespace cadastral::test {
namespace {

namespace cc = constructioncode;
// Ten degrees in radians. Bearings run clockwise from north, so the east offset takes the sine and
// the north offset the cosine.
constexpr double kTen = 10.0 * 3.14159265358979323846 / 180.0;

class ConstructionTest : public PacketTest {
protected:
    void SetUp() override {
        PacketTest::SetUp();
        // Two job points 100.05 apart on a bearing of ten degrees.
        Put(101, 1000.0, 1000.0);
        // Comes to about (1017.37, 1098.53). Side 1-2 is drawn 100 long, so joining its ends to
        // 101 and 102 gives a scale of 100.05 / 100 = 1.0005.
        Put(102, 1000.0 + 100.05 * std::sin(kTen), 1000.0 + 100.05 * std::cos(kTen));
        // A floating triangle 1-2-3 of sides 100 (north) and 50 (east).
        parcel = StoreParcelCopy(ParcelRecord{});
        parcel->plan = AddPlan(u"DP 9");
        struct Side {
            int32_t from, to;
            double bearing, distance;
        } sides[] = {{1, 2, 0.0, 100.0},
                     {2, 3, kPi / 2, 50.0},
                     {3, 1, kPi + std::atan2(50.0, 100.0), std::hypot(50.0, 100.0)}};
        // The third side runs from corner 3 at (50, 100) on a bearing of 180 + 26.565 degrees for
        // 111.80, so the traverse closes on corner 1 without a misclosure that could blur the
        // exact expectations in the tests.
        for (const Side& s : sides) {
            LineRecord l;
            l.from = s.from;
            l.to = s.to;
            l.bearing = s.bearing;
            l.distance = s.distance;
            l.type = 0;
            AppendLineCopy(parcel, l);
        }
        AppendParcel(job, parcel);
        construction = As<ICadastralConstruction>();
    }
    void TearDown() override {
        // Runs also after a test that stopped at a failed ASSERT or never committed, and must come
        // before the base class takes the packet down.
        construction->EndConstruction();
        PacketTest::TearDown();
    }
    Vec2 Corner(LONG n) {
        Vec2 v;
        EXPECT_EQ(construction->GetConstructionPointCoords(n, &v.x, &v.y), S_OK);
        return v;
    }

    static constexpr double kPi = 3.14159265358979323846;
    ParcelRecord* parcel = nullptr;
    _com_ptr_t<ICadastralConstruction> construction;
};

// Follows one construction from start to commit; the steps build on each other, so the joins left
// by one block are the input of the next.
TEST_F(ConstructionTest, StartJoinFitAndCommit) {
    // No parcel has the id 999, so nothing is started.
    EXPECT_EQ(construction->StartConstruction(999, 0.0, 0.0), S_FALSE);
    ASSERT_EQ(construction->StartConstruction(parcel->objectId, 0.0, 0.0), S_OK);
    const Vec2 three = Corner(3);
    EXPECT_NEAR(three.x, 50.0, 1e-9);
    EXPECT_NEAR(three.y, 100.0, 1e-9);

    // Corner 2 picked, then job point 102: joined. Picking it again unlinks it.
    LONG n = 0;
    // Corner 3 at (50, 100) is 49.5 away and also within the tolerance of 50; corner 2 at 0.5 has
    // to win.
    EXPECT_EQ(construction->PickConstructionPoint(0.5, 100.0, 50.0, &n), cc::kPicked);
    EXPECT_EQ(n, 2);
    const PointRecord* target = GetPoint(job, 102);
    EXPECT_EQ(construction->PickJobPoint(target->x, target->y, 0.5, &n), cc::kJoined);
    EXPECT_EQ(n, 102);
    LONG total = 0, joined = 0;
    construction->CountConstructionLinks(&total, &joined);
    EXPECT_EQ(joined, 1);
    // Picking a corner that is already joined takes its join away instead of beginning a new one,
    // so the joined count falls back to 0.
    EXPECT_EQ(construction->PickConstructionPoint(0.0, 100.0, 1.0, &n), cc::kJoinRemoved);
    construction->CountConstructionLinks(&total, &joined);
    EXPECT_EQ(joined, 0);

    LONG place = -1;
    ASSERT_EQ(construction->JoinPoints(101, 1, &place), S_OK);
    // A job point serves one corner and a corner one job point. Each refusal has its own code, and
    // none of them disturbs the joins already made.
    EXPECT_EQ(construction->JoinPoints(101, 2, &place), cc::kJobPointJoined);
    EXPECT_EQ(construction->JoinPoints(102, 77, &place), cc::kCornerMissing);
    ASSERT_EQ(construction->JoinPoints(102, 2, &place), S_OK);
    // Job point 103 does not exist yet, and still the answer is about corner 2, which the line
    // before joined.
    EXPECT_EQ(construction->JoinPoints(103, 2, &place), cc::kCornerJoined);

    double rotation = 0.0, scale = 0.0;
    // Two joins determine a similarity exactly: side 1-2 is drawn due north and its targets lie on
    // a bearing of ten degrees, so that is the rotation, and the residuals read below are zero.
    ASSERT_EQ(construction->FitConstruction(0.1, &rotation, &scale), S_OK);
    EXPECT_NEAR(scale, 1.0005, 1e-12);
    EXPECT_NEAR(rotation, kTen, 1e-12);
    LONG jp = 0, cp = 0;
    double re, rn, jx, jy, cx, cy, tx, ty;
    ASSERT_EQ(construction->GetJoinedLink(0, &jp, &cp, &re, &rn, &jx, &jy, &cx, &cy, &tx, &ty), S_OK);
    EXPECT_EQ(jp, 101);
    EXPECT_NEAR(re, 0.0, 1e-9);
    EXPECT_NEAR(rn, 0.0, 1e-9);
    // The first joined corner stays where it was drawn.
    EXPECT_NEAR(cx, 0.0, 1e-9);
    EXPECT_NEAR(cy, 0.0, 1e-9);

    // A corner outside the job's domain stops the commit; nothing changes.
    const double xMax = job->xMax;
    // Corner 3 will land at x of about 1066.64, beyond this narrowed limit. The old limit is put
    // back below, or the second commit would be refused too.
    job->xMax = 1010.0;
    EXPECT_EQ(construction->CommitConstruction(), cc::kOutsideDomain);
    EXPECT_EQ(GetPoint(job, 103), nullptr);
    EXPECT_FALSE(parcel->flags & parcelflag::kJoined);
    // The line still carries the corner number 1; renumbering the lines belongs to a commit that
    // succeeds.
    EXPECT_EQ(parcel->lines->from, 1);
    job->xMax = xMax;

    // The refused commit left the joins in place, so the same construction commits without being
    // started again. Corner 3 has no join and becomes a new point, 103, the number after the two
    // placed in SetUp.
    ASSERT_EQ(construction->CommitConstruction(), S_OK);
    EXPECT_TRUE(parcel->flags & parcelflag::kJoined);
    const PointRecord* made = GetPoint(job, 103);
    ASSERT_NE(made, nullptr);
    // Corner 3 lies 50 m right of the 100 m side, scaled and turned.
    const double k = 1.0005;
    // Corner 3 is drawn at (50, 100). A clockwise turn by a takes (x, y) to (x cos a + y sin a, -x
    // sin a + y cos a); scaled and shifted to point 101 this is about (1066.64, 1089.84).
    EXPECT_NEAR(made->x, 1000.0 + k * (50.0 * std::cos(kTen) + 100.0 * std::sin(kTen)), 1e-9);
    EXPECT_NEAR(made->y, 1000.0 + k * (-50.0 * std::sin(kTen) + 100.0 * std::cos(kTen)), 1e-9);
    const LineRecord* l = parcel->lines;
    EXPECT_EQ(l->from, 101);
    EXPECT_EQ(l->to, 102);
    EXPECT_EQ(l->next->to, 103);
}

// The floating triangle needs three new points: with fewer numbers free the
// commit refuses and the saved job is the one saved before it.
TEST_F(ConstructionTest, ACommitWithoutEnoughFreeNumbersChangesNothing) {
    ASSERT_EQ(construction->StartConstruction(parcel->objectId, 2000.0, 2000.0), S_OK);
    testsupport::TempDir dir("cadastral-commit");
    // Saves the whole job as text and returns the file's content, so comparing two results shows a
    // change in anything that is saved, not just in the fields a test thinks of.
    auto saved = [&](const char* name) {
        EXPECT_EQ(SaveTextJob(job, dir.Win(name), 0, nullptr), 0);
        return dir.Read(name);
    };
    std::vector<int32_t> fillers;
    // The unused numbers are gathered before the first Put, so the scan's bound is not read while
    // points are being added.
    for (int32_t n = 1; n <= job->points.capacity; ++n)
        if (GetPoint(job, n) == nullptr) fillers.push_back(n);
    // The x of 3000 + n differs for each number and keeps the fillers well away from the triangle,
    // which starts at (2000, 2000).
    for (int32_t n : fillers) Put(n, 3000.0 + n, 3000.0);
    // Each round frees one number more and keeps those freed before: none in round 0, fillers[0]
    // in round 1, three in round 3. This counts right only because a refused commit uses up no
    // number.
    for (std::size_t free = 0; free <= 3; ++free) {
        SCOPED_TRACE(free);
        if (free > 0) RemovePoint(job, fillers[free - 1]);
        // Has to be taken after the removal above, which itself changes the saved job.
        const std::string before = saved("before.acs");
        if (free < 3) {
            EXPECT_EQ(construction->CommitConstruction(), E_FAIL);
            EXPECT_TRUE(saved("after.acs") == before);  // too long to print
            EXPECT_FALSE(parcel->flags & parcelflag::kJoined);
            EXPECT_EQ(parcel->lines->from, 1);
        } else {
            ASSERT_EQ(construction->CommitConstruction(), S_OK);
            EXPECT_TRUE(parcel->flags & parcelflag::kJoined);
            // These are the only free numbers, so the three new points must have taken exactly
            // them.
            for (int32_t n : {fillers[0], fillers[1], fillers[2]}) EXPECT_NE(GetPoint(job, n), nullptr);
        }
    }
}

TEST_F(ConstructionTest, StartOnAJoinedParcelAndWithoutLinks) {
    parcel->flags |= parcelflag::kJoined;
    EXPECT_EQ(construction->StartConstruction(parcel->objectId, 0.0, 0.0), cc::kAlreadyJoined);
    parcel->flags &= ~parcelflag::kJoined;
    ASSERT_EQ(construction->StartConstruction(parcel->objectId, 0.0, 0.0), S_OK);
    double rotation = 0.0, scale = 0.0;
    // Without a joined corner there is nothing to fit, which is reported as S_FALSE and not as an
    // error.
    EXPECT_EQ(construction->FitConstruction(0.1, &rotation, &scale), S_FALSE);
    EXPECT_EQ(construction->RemoveConstructionLink(-5), S_OK);  // the first record
    _com_ptr_t<ICadastralEditMode>(packet)->PutEditMode(2);
    LONG total = 7, joined = 7;
    // In edit mode 2 the count is declined and the outputs stay untouched, which the starting
    // value 7 makes visible. Mode 1 is put back before TearDown uses the packet.
    EXPECT_EQ(construction->CountConstructionLinks(&total, &joined), S_FALSE);
    EXPECT_EQ(total, 7);
    _com_ptr_t<ICadastralEditMode>(packet)->PutEditMode(1);
}

TEST_F(ConstructionTest, SimilarityFitsAndInverses) {
    using namespace construction;
    // A using-directive looks up namespaces only, so the one above names the namespace, while
    // construction-> here still finds the fixture's member of the same name.
    ASSERT_EQ(construction->StartConstruction(parcel->objectId, 0.0, 0.0), S_OK);
    LONG place = 0;
    ASSERT_EQ(construction->JoinPoints(101, 1, &place), S_OK);
    // One joined corner: a pure shift in mode 1, nothing in mode 2.
    PlaneTransform t;
    // The six numbers map x to t0 x + t1 y + t2 and y to t3 x + t4 y + t5. Corner 1 is drawn at
    // (0, 0) and its target is (1000, 1000), hence the two shifts.
    ASSERT_EQ(FitSimilarity(1, t), 0);
    EXPECT_EQ(t.t[0], 1.0);
    EXPECT_EQ(t.t[1], 0.0);
    EXPECT_EQ(t.t[2], 1000.0);
    EXPECT_EQ(t.t[5], 1000.0);
    EXPECT_EQ(FitSimilarity(2, t), 1);
    // The shift of 1000 from the call before is gone: a fit that fails does not leave the old
    // transform standing.
    EXPECT_EQ(t.t[2], 0.0);
    // Two corners drawn on one spot leave the scale open: no fit.
    ASSERT_EQ(construction->JoinPoints(102, 2, &place), S_OK);
    // Writes into the live corner record. Corners 1 and 2 now coincide while their targets are
    // 100.05 apart, so the scale would be a division by zero.
    FindConstructionPoint(2)->x = 0.0;
    FindConstructionPoint(2)->y = 0.0;
    EXPECT_EQ(FitSimilarity(1, t), 1);

    // The general inverse, also with a quarter turn and a grid-sized shift.
    struct Case {
        PlaneTransform m;
    } cases[] = {{{{0.0, 2.0, 500000.0, -2.0, 0.0, 7000000.0}}},
                 {{{1.0005, 0.17, 321.0, -0.17, 1.0005, -12.5}}},
                 {{{1.0, 0.0, 5.0, 0.0, 1.0, -5.0}}}};
    // The first matrix has zeros on its diagonal but a determinant of 0 * 0 - 2 * (-2) = 4, so an
    // inverse that divided by the first element would break on it.
    for (const Case& c : cases) {
        PlaneTransform inverse;
        ASSERT_TRUE(InvertTransform(c.m, inverse));
        const Vec2 p{412345.6, 6712345.7};
        const Vec2 back = ApplyTransform(ApplyTransform(p, c.m), inverse);
        EXPECT_NEAR(back.x, p.x, 1e-6);
        EXPECT_NEAR(back.y, p.y, 1e-6);
    }
    // The second row is twice the first: 1 * 4 - 2 * 2 = 0, so there is no inverse.
    PlaneTransform singular{{1.0, 2.0, 0.0, 2.0, 4.0, 0.0}}, out;
    EXPECT_FALSE(InvertTransform(singular, out));

    // A point within the tolerance of an end is not snapped.
    Vec2 p{0.05, 0.02};
    // The point is 0.054 from the end at the origin, inside the tolerance of 0.1. The next one is
    // 0.05 off the middle of the segment and is moved onto it in place.
    EXPECT_EQ(SnapPointToSegment(Vec2{0.0, 0.0}, Vec2{10.0, 0.0}, p, 0.1), 1);
    p = Vec2{5.0, 0.05};
    EXPECT_EQ(SnapPointToSegment(Vec2{0.0, 0.0}, Vec2{10.0, 0.0}, p, 0.1), 0);
    EXPECT_EQ(p.y, 0.0);
}

}  // namespace
}  // namespace cadastral::test

namespace cadastral::test {
namespace {

TEST_F(ConstructionTest, ACornerHeldOnAJobLineBecomesItsLinePoint) {
    ASSERT_EQ(construction->StartConstruction(parcel->objectId, 0.0, 0.0), S_OK);
    LONG place = 0;
    ASSERT_EQ(construction->JoinPoints(101, 1, &place), S_OK);
    ASSERT_EQ(construction->JoinPoints(102, 2, &place), S_OK);
    // Where corner 3 lands in the job, a job line runs east-west.
    const double k = 1.0005;
    const Vec2 p{1000.0 + k * (50.0 * std::cos(kTen) + 100.0 * std::sin(kTen)),
                 1000.0 + k * (-50.0 * std::sin(kTen) + 100.0 * std::cos(kTen))};
    // The line is 40 long with corner 3's landing place at its middle, and both ends share one y,
    // so a snapped position can be checked by its y alone.
    Put(201, p.x - 20.0, p.y);
    Put(202, p.x + 20.0, p.y);
    ParcelRecord* road = AddParcel(AddPlan(u"RD 1"), {201, 202});
    LONG result = -9;
    double hx = 0.0, hy = 0.0;
    // This pick is on the line's extension but 10 past point 202, far over the tolerance of 0.5:
    // the segment counts, not the endless line.
    EXPECT_EQ(construction->AddLineLink(VARIANT_FALSE, 3, p.x + 30.0, p.y, 0.5, &result, &hx, &hy),
              cc::kNoLineNear);
    ASSERT_EQ(construction->AddLineLink(VARIANT_FALSE, 3, p.x + 1.0, p.y + 0.05, 0.5, &result, &hx, &hy), S_OK);
    EXPECT_EQ(result, 0);
    EXPECT_NEAR(hy, p.y, 1e-9);
    LONG jp = 0, cp = 0;
    double re, rn, jx, jy, cx, cy, tx, ty;
    // The two point joins hold places 0 and 1, so the line link is at 2. It has no job point of
    // its own and reports 0 for it.
    ASSERT_EQ(construction->GetJoinedLink(2, &jp, &cp, &re, &rn, &jx, &jy, &cx, &cy, &tx, &ty), S_OK);
    EXPECT_EQ(jp, 0);
    EXPECT_EQ(cp, 3);
    EXPECT_NEAR(tx, p.x, 1e-6);  // the fitted position snapped onto the line
    EXPECT_NEAR(re, 0.0, 1e-6);

    ASSERT_EQ(construction->CommitConstruction(), S_OK);
    ParcelRecord* owner = nullptr;
    // The new point takes 203, the number after 202. Its entry goes to the road parcel that owns
    // the line, not to the parcel being committed.
    const LineRecord* entry = FindLinePointRecord(job, 203, &owner);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(owner, road);
    EXPECT_EQ(entry->from, 201);
    EXPECT_EQ(entry->to, 202);
    EXPECT_NEAR(GetPoint(job, 203)->x, p.x, 1e-6);
}

}  // namespace
}  // namespace cadastral::test

namespace cadastral::test {
namespace {

TEST_F(ConstructionTest, AutoLinkJoinsAFreeCornerToTheJobPointUnderIt) {
    const double k = 1.0005;
    // Lies 0.03 east and 0.02 south of where corner 3 lands, about 0.036 away.
    Put(103, 1000.0 + k * (50.0 * std::cos(kTen) + 100.0 * std::sin(kTen)) + 0.03,
        1000.0 + k * (-50.0 * std::sin(kTen) + 100.0 * std::cos(kTen)) - 0.02);
    ASSERT_EQ(construction->StartConstruction(parcel->objectId, 0.0, 0.0), S_OK);
    LONG place = 0;
    ASSERT_EQ(construction->JoinPoints(101, 1, &place), S_OK);
    ASSERT_EQ(construction->JoinPoints(102, 2, &place), S_OK);
    // Needs the two joins above: they carry corner 3 from its drawn place at (50, 100) to the
    // neighbourhood of point 103, some 1400 away.
    ASSERT_EQ(construction->AutoLinkConstruction(), S_OK);
    LONG total = 0, joined = 0;
    construction->CountConstructionLinks(&total, &joined);
    EXPECT_EQ(joined, 3);
    LONG jp = 0, cp = 0;
    double re, rn, jx, jy, cx, cy, tx, ty;
    ASSERT_EQ(construction->GetJoinedLink(2, &jp, &cp, &re, &rn, &jx, &jy, &cx, &cy, &tx, &ty), S_OK);
    EXPECT_EQ(jp, 103);
    EXPECT_EQ(cp, 3);
}

}  // namespace
}  // namespace cadastral::test

namespace cadastral::test {
namespace {

TEST_F(ConstructionTest, FindingShiftingAndUnlinking) {
    ASSERT_EQ(construction->StartConstruction(parcel->objectId, 0.0, 0.0), S_OK);
    // Both calls complete a pick made earlier. No pick has been made here, and each reports that
    // with its own code.
    EXPECT_EQ(construction->LinkPickedPointToJobLine(0.0, 0.0, 1.0), cc::kNoPick);
    EXPECT_EQ(construction->LinkPickedJobPointToConstructionLine(0.0, 0.0, 1.0), cc::kLinkFailed);

    struct Near {
        double x, y, tolerance;
        HRESULT hr;
        LONG jobPoint, point;
    } near[] = {{1000.2, 1000.1, 0.5, S_OK, 101, -9},  // a job point first
                {50.1, 99.9, 0.5, S_OK, -9, 3},
                {25.0, 50.0, 0.5, S_FALSE, -9, -9}};
    // The last case is the midpoint of side 3-1, about 55.9 from both its ends: lying on a line is
    // not enough. The value -9 shows which outputs were left alone.
    for (const Near& n : near) {
        LONG jobPoint = -9, point = -9;
        EXPECT_EQ(construction->FindPointNear(n.x, n.y, n.tolerance, &jobPoint, &point), n.hr);
        EXPECT_EQ(jobPoint, n.jobPoint);
        EXPECT_EQ(point, n.point);
    }

    double cx = 0.0, cy = 0.0, sx = 0.0, sy = 0.0;
    ASSERT_EQ(construction->GetConstructionCentroid(&cx, &cy), S_OK);
    ASSERT_EQ(construction->ShiftConstruction(10.0, -5.0), S_OK);
    // Only the difference of the centroids is checked, so the test does not depend on how a
    // centroid is formed.
    ASSERT_EQ(construction->GetConstructionCentroid(&sx, &sy), S_OK);
    EXPECT_NEAR(sx - cx, 10.0, 1e-9);
    EXPECT_NEAR(sy - cy, -5.0, 1e-9);
    EXPECT_NEAR(Corner(3).x, 60.0, 1e-9);
    EXPECT_NEAR(Corner(3).y, 95.0, 1e-9);

    _com_ptr_t<ICadastralConstructionLinks> links(packet.GetInterfacePtr());
    LONG count = 0;
    // Counts a record for each corner before anything is joined, and GetLink takes places in that
    // full list, whereas GetJoinedLink counts joined records only.
    ASSERT_EQ(links->CountLinks(&count), S_OK);
    EXPECT_EQ(count, 3);
    LONG place = -1;
    ASSERT_EQ(construction->JoinPoints(101, 1, &place), S_OK);
    LONG jp = 0, cp = 0;
    double re, rn, jx = 0.0, jy = 0.0, x, y, tx, ty;
    ASSERT_EQ(links->GetLink(0, 0, &jp, &cp, &re, &rn, &jx, &jy, &x, &y, &tx, &ty), S_OK);
    EXPECT_EQ(jp, 101);
    EXPECT_EQ(cp, 1);
    EXPECT_EQ(jx, 1000.0);
    EXPECT_EQ(links->GetLink(1, 0, &jp, &cp, &re, &rn, &jx, &jy, &x, &y, &tx, &ty), S_FALSE);  // not linked
    EXPECT_EQ(links->GetLink(0, 0, &jp, &cp, nullptr, &rn, &jx, &jy, &x, &y, &tx, &ty), E_POINTER);
    // The flag says whose number follows: true for a job point, false for a corner. A second
    // removal finds nothing and gives S_FALSE, as does the unknown corner 77, but the existing
    // corner 2 gives S_OK although it has no join.
    EXPECT_EQ(construction->UnlinkPoint(VARIANT_TRUE, 101), S_OK);
    EXPECT_EQ(construction->UnlinkPoint(VARIANT_TRUE, 101), S_FALSE);
    EXPECT_EQ(construction->UnlinkPoint(VARIANT_FALSE, 77), S_FALSE);
    EXPECT_EQ(construction->UnlinkPoint(VARIANT_FALSE, 2), S_OK);
    LONG total = -1, joined = -1;
    construction->CountConstructionLinks(&total, &joined);
    EXPECT_EQ(joined, 0);
}

}  // namespace
}  // namespace cadastral::test
