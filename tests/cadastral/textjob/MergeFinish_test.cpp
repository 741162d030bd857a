/*
 * Checks how a merge is finished and how a failed one is undone. NoteMergeStart runs before
 * MergeTextJob, and the marks it returns tell FinishMergeWithPoints or FinishMergeWithoutPoints
 * which records are new. The first finisher keeps the merged points inside the window; the second
 * leaves none of them and makes the parcels loose. Both run with keep 0 and 1, which decides
 * whether the file's own loose parcel survives. The input comes from JobGenerator, with
 * hand-written records added for the special cases.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cadastral/geometry/ParcelEdits.h"
#include "cadastral/store/ControlPoints.h"
#include "cadastral/store/Drawing.h"
#include "cadastral/store/Text.h"
#include "cadastral/textjob/JobParameters.h"
#include "cadastral/textjob/TextJob.h"
#include "platform/win32/dialog.h"
#include "tests/cadastral/store/JobFixture.h"
#include "tests/cadastral/support/JobGenerator.h"
#include "tests/support/TempDir.h"

namespace cadastral::test {
namespace {

// A loose parcel of another plan: a number, database identifiers and a
// line type without category.
const char kLooseParcels[] =
    "[PARCELS]\r\n"
    "Plan=\"LOOSE\",Lot=\"L1\",Group=3,DBParcelid=44,&\r\n"
    "    From=1,To=2,Brg= 900000,Dist=10.0000,Type=995,DBLineid=5,&\r\n"
    "    From=2,To=1,Brg=2700000,Dist=10.0000\r\n"
    "\r\n";

// The search goes on after the inserted text, since the new text may contain the old: NAME=" is
// within NAME="NEW. With an empty from the loop would never end.
void Replace(std::string& s, const std::string& from, const std::string& to) {
    for (std::size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
        s.replace(at, from.size(), to);
}

class MergeFinishTest : public JobTest {
protected:
    void SetUp() override {
        JobTest::SetUp();
        ResetJobToDefaults(&job);
    }
    // Cleared here, so that the No answer does not reach a later test even when an ASSERT ends
    // this one early.
    void TearDown() override {
        win32::SetMessageBoxPolicy(nullptr);
        JobTest::TearDown();
    }
    static std::string Generated(unsigned seed, std::string* planName = nullptr, bool loose = true) {
        JobGeneratorOptions o;
        o.seed = seed;
        o.lotsAcross = 4;
        o.noise = 0.0;
        o.blunders = 0;
        std::string bytes = JobGenerator(o).Generate();
        if (planName != nullptr) {
            // 15 is the length of the marker searched for, so at is the first character of the
            // plan name.
            const std::size_t at = bytes.find("[PLANS]\r\nName=\"") + 15;
            *planName = bytes.substr(at, bytes.find('"', at) - at);
        }
        return loose ? bytes + kLooseParcels : bytes;
    }
    // The job and the merged file can both have a lot 4, so the plan name is needed too.
    ParcelRecord* Find(const char16_t* lot, const std::u16string& plan) {
        for (ParcelRecord* p = job.parcels(); p != nullptr; p = p->next)
            if (TextEquals(p->name, lot) && p->plan != nullptr && TextEquals(p->plan->name, plan.c_str())) return p;
        return nullptr;
    }
    ControlPointRecord* Control(const char16_t* name) {
        for (ControlPointRecord* c = job.controlPoints(); c != nullptr; c = c->next)
            if (TextEquals(c->name, name)) return c;
        return nullptr;
    }
    static std::u16string Wide(const std::string& s) { return std::u16string(s.begin(), s.end()); }
    static int Radials(const ParcelRecord* p) {
        int n = 0;
        for (const LineRecord* l = p->lines; l != nullptr; l = l->next) n += l->category == 4 ? 1 : 0;
        return n;
    }
    testsupport::TempDir dir{"cadastral-mergefinish"};
};

TEST_F(MergeFinishTest, WithPointsKeepsTheWindowAndRemovesLooseParcels) {
    for (int keep = 0; keep <= 1; ++keep) {
        // Each pass needs an empty job, since the one before left records and a narrower window.
        // On an empty job numberBase is 1.
        ClearJob(&job);
        ResetJobToDefaults(&job);
        std::string plan;
        dir.Write("m.acs", Generated(3, &plan));
        // Must be taken before the merge, or the new records would count as old.
        const MergeStart start = NoteMergeStart(&job);
        EXPECT_EQ(start.numberBase, 1);
        ASSERT_EQ(MergeTextJob(&job, dir.Win("m.acs"), 1, 1, 1, nullptr), 0);
        ParcelRecord* loose = Find(u"L1", u"LOOSE");
        ASSERT_NE(loose, nullptr);
        // Read now, because finishing without keep removes the parcel; for the same reason the
        // pointer is looked up again below.
        const int32_t group = loose->groupId;
        EXPECT_GT(group, 0);
        // The window ends on the second corner of the front row: a point on
        // the limit stays, the columns east of it leave.
        const double limit = GetPoint(&job, 2)->x;
        // Narrowed only after the merge, so removing the points outside is the finisher's work.
        job.xMax = limit;
        FinishMergeWithPoints(&job, start.lastParcel, start.numberBase, start.lastControl, keep, start.lastPlan);

        int32_t n = 0;
        for (PointRecord* p = FirstUsedPoint(&job, n); p != nullptr; p = NextUsedPointAfter(&job, n))
            EXPECT_LE(p->x, limit) << n;
        EXPECT_NE(GetPoint(&job, 2), nullptr);
        EXPECT_EQ(GetPoint(&job, 3), nullptr);
        for (TextRecord* t = FirstText(&job); t != nullptr; t = t->next) EXPECT_NE(t->point, 3);
        // Lot 1 lies inside and stays joined; the lots that reached east of
        // the limit are cut loose onto local numbers.
        ParcelRecord* first = Find(u"1", Wide(plan));
        ASSERT_NE(first, nullptr);
        EXPECT_TRUE(first->flags & parcelflag::kJoined);
        ParcelRecord* third = Find(u"3", Wide(plan));
        ASSERT_NE(third, nullptr);
        EXPECT_FALSE(third->flags & parcelflag::kJoined);
        EXPECT_EQ(third->lines->from, 1);
        StringRecord* drain = FindString(&job, u"Drain");
        // The string may be gone or shortened; what is left must not name a removed point.
        for (StringSegment* s = drain ? drain->segments : nullptr; s != nullptr; s = s->next)
            EXPECT_TRUE(GetPoint(&job, s->from) != nullptr && GetPoint(&job, s->to) != nullptr);

        loose = Find(u"L1", u"LOOSE");
        if (keep) {
            ASSERT_NE(loose, nullptr);
            // The group number is raised by numberBase, here 1. The identifiers 44 and 5 given in
            // the file become -1.
            EXPECT_EQ(loose->groupId, group + 1);
            EXPECT_EQ(loose->sourceId, -1);
            EXPECT_EQ(loose->lines->sourceId, -1);
            EXPECT_EQ(loose->lines->category, 2);
        } else {
            EXPECT_EQ(loose, nullptr);
        }
        // The tied control point goes unless kept; the others stay.
        EXPECT_EQ(Control(u"PM\"2") != nullptr, keep == 1);
        EXPECT_NE(Control(u"SSM 1"), nullptr);
        EXPECT_NE(Control(u"TS3"), nullptr);
        for (ControlPointRecord* c = job.controlPoints(); c != nullptr; c = c->next) EXPECT_EQ(c->objectId, -1);
        for (PlanRecord* p = job.plans(); p != nullptr; p = p->next) EXPECT_EQ(p->sourceId, -1);
    }
}

TEST_F(MergeFinishTest, WithoutPointsLoosensJoinedParcelsAndTiesControlPoints) {
    std::string ownPlan, plan;
    dir.Write("own.acs", Generated(1, &ownPlan, false));
    ASSERT_EQ(OpenTextJob(&job, dir.Win("own.acs"), 0, nullptr), 0);
    int32_t ownPoints = 0, n = 0;
    for (PointRecord* p = FirstUsedPoint(&job, n); p != nullptr; p = NextUsedPointAfter(&job, n)) ++ownPoints;
    std::string other = Generated(2, &plan);
    ASSERT_NE(plan, ownPlan);
    // The match is case-sensitive, so Name= in the plans stays and only capital NAME= changes.
    // Without new names the control points would clash with SSM 1 and the others in the job.
    Replace(other, "NAME=\"", "NAME=\"NEW ");
    // STRAY and GONE must go: one finds no lot at point 999, the other names a lot that does not
    // exist. FREE has no point number and stays without a lot.
    other +=
        "[CONTROL]\r\nPT=999,X=1,Y=2,NAME=\"STRAY\"\r\nPT=5,X=1,Y=2,NAME=\"GONE\",LOTPLANID=\"9/NOPE\"\r\n"
        "X=1,Y=2,NAME=\"FREE\"\r\n\r\n";
    dir.Write("m.acs", other);

    for (int keep = 0; keep <= 1; ++keep) {
        ClearJob(&job);
        ASSERT_EQ(OpenTextJob(&job, dir.Win("own.acs"), 0, nullptr), 0);
        const MergeStart start = NoteMergeStart(&job);
        ASSERT_EQ(MergeTextJob(&job, dir.Win("m.acs"), 1, 1, 0, nullptr), 0);
        const int32_t group = Find(u"L1", u"LOOSE")->groupId;
        FinishMergeWithoutPoints(&job, start.lastParcel, start.numberBase, start.lastControl, keep, start.lastPlan);

        // The job's own records are as they were.
        int32_t points = 0;
        // n is the cursor of the walk and still stands where the last one ended, so it must start
        // from 0 again.
        for (PointRecord* p = FirstUsedPoint(&job, n = 0); p != nullptr; p = NextUsedPointAfter(&job, n)) ++points;
        EXPECT_EQ(points, ownPoints);
        ParcelRecord* own = Find(u"4", Wide(ownPlan));
        ASSERT_NE(own, nullptr);
        EXPECT_TRUE(own->flags & parcelflag::kJoined);
        // The job's own plan keeps its identifier 7, while the plans that came with the merge get
        // -1.
        EXPECT_EQ(own->plan->sourceId, 7);
        EXPECT_NE(Control(u"SSM 1"), nullptr);

        // The file's lots are one loose group of the base number; the curved
        // one carries its two radial lines.
        for (const char16_t* lot : {u"1", u"2", u"3", u"4"}) {
            ParcelRecord* p = Find(lot, Wide(plan));
            ASSERT_NE(p, nullptr);
            EXPECT_FALSE(p->flags & parcelflag::kJoined);
            // The joined lots take numberBase itself, and a loose group g becomes g + numberBase,
            // so the two cannot meet while g is above 0.
            EXPECT_EQ(p->groupId, start.numberBase);
            EXPECT_EQ(p->centroidX, kUnset);
            EXPECT_EQ(p->sourceId, -1);
            EXPECT_EQ(p->plan->sourceId, -1);
            EXPECT_EQ(Radials(p), lot[0] == u'4' ? 2 : 0);
        }
        ParcelRecord* loose = Find(u"L1", u"LOOSE");
        if (keep) {
            ASSERT_NE(loose, nullptr);
            EXPECT_EQ(loose->groupId, group + start.numberBase);
            EXPECT_EQ(loose->lines->sourceId, -1);
            EXPECT_EQ(loose->lines->category, 2);
        } else {
            EXPECT_EQ(loose, nullptr);
        }

        // Point numbers from the file would mean other points in this job, so a control point is
        // tied by the text lot/plan instead.
        const std::u16string lot1 = u"1/" + Wide(plan), lot2 = u"2/" + Wide(plan);
        ASSERT_NE(Control(u"NEW SSM 1"), nullptr);
        EXPECT_EQ(std::u16string(Control(u"NEW SSM 1")->lotPlan), lot1);
        ASSERT_NE(Control(u"NEW PM\"2"), nullptr);
        EXPECT_EQ(std::u16string(Control(u"NEW PM\"2")->lotPlan), lot1);
        ASSERT_NE(Control(u"NEW TS3"), nullptr);
        EXPECT_EQ(std::u16string(Control(u"NEW TS3")->lotPlan), lot2);
        EXPECT_EQ(Control(u"STRAY"), nullptr);
        EXPECT_EQ(Control(u"GONE"), nullptr);
        ASSERT_NE(Control(u"FREE"), nullptr);
        EXPECT_EQ(Control(u"FREE")->lotPlan, nullptr);
        EXPECT_EQ(Control(u"NEW SSM 1")->objectId, -1);
    }
}

TEST_F(MergeFinishTest, AFailedMergeLeavesTheJobAsItWas) {
    dir.Write("own.acs", Generated(4));
    ASSERT_EQ(OpenTextJob(&job, dir.Win("own.acs"), 0, nullptr), 0);
    // Saved first and compared with a second save, so differences in form between the generator
    // and the writer do not matter.
    ASSERT_EQ(SaveTextJob(&job, dir.Win("before.acs"), 0, nullptr), 0);
    std::string bad = Generated(5);
    Replace(bad, "NAME=\"", "NAME=\"NEW ");
    // The bad line runs from point 8 to itself and comes last, so a whole generated job has been
    // read before it and must be undone.
    bad += "[PARCELS]\r\nPlan=\"X\",Lot=\"9\",From=8,To=8,Brg=900000,Dist=10\r\n\r\n";
    dir.Write("bad.acs", bad);
    win32::SetMessageBoxPolicy([](HWND, std::u16string_view, std::u16string_view, UINT) { return IDNO; });
    EXPECT_NE(MergeTextJob(&job, dir.Win("bad.acs"), 1, 1, 0, nullptr), 0);
    ASSERT_EQ(SaveTextJob(&job, dir.Win("after.acs"), 0, nullptr), 0);
    EXPECT_EQ(dir.Read("after.acs"), dir.Read("before.acs"));
}

}  // namespace
}  // namespace cadastral::test
