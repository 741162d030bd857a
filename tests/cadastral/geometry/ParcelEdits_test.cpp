/*
 * Builds small jobs in memory and checks what labelling, unjoining and merging leave behind in
 * parcels, points, control points and hook calls. The helpers put plans, parcels and control
 * records straight into the fixture's job, and points have to be Put before an edit looks for
 * them. Unjoining moves a parcel from job point numbers to its own 1, 2, 3, while merging folds
 * the second point into the first. The link hooks are set without naming a job, so they would
 * outlive a test if TearDown did not restore the defaults.
 */
#include "cadastral/geometry/ParcelEdits.h"

#include <string>
#include <vector>

#include "cadastral/store/Text.h"
#include "tests/cadastral/store/JobFixture.h"

namespace cadastral::test {
namespace {

class ParcelEditsTest : public JobTest {
protected:
    // Control records are made with new and linked by hand, so they are freed by hand too. The
    // head is cleared before the base TearDown runs, or the job would still point at deleted
    // records.
    void TearDown() override {
        for (ControlPointRecord* c = job.controlPoints(); c != nullptr;) {
            ControlPointRecord* next = c->next;
            FreeText(c->lotPlan);
            delete c;
            c = next;
        }
        job.lists[listkind::kControlPoints] = nullptr;
        SetPointLinkHooks(DefaultPointLinkHooks());
        JobTest::TearDown();
    }
    PlanRecord* Plan(const char16_t* name) {
        auto* plan = new PlanRecord;
        plan->name = DupText(name);
        AppendPlan(&job, plan);
        return plan;
    }
    // A joined parcel through the points, closed back to the first.
    ParcelRecord* Joined(const char16_t* lot, PlanRecord* plan, std::vector<int32_t> corners) {
        ParcelRecord p;
        p.name = const_cast<char16_t*>(lot);
        ParcelRecord* parcel = StoreParcelCopy(p);
        parcel->plan = plan;
        parcel->flags |= parcelflag::kJoined;
        // Rotation, scale and centroid get values here so that a test can see unjoining unset
        // them.
        parcel->rotation = 0.5;
        parcel->scale = 1.0;
        parcel->centroidX = parcel->centroidY = 3.0;
        for (std::size_t i = 0; i < corners.size(); ++i) {
            LineRecord l;
            l.from = corners[i];
            // The modulo closes the ring: {7, 9, 12} gives 7-9, 9-12 and 12-7.
            l.to = corners[(i + 1) % corners.size()];
            AppendLineCopy(parcel, l);
        }
        AppendParcel(&job, parcel);
        return parcel;
    }
    // A line point is a record in the same list as the lines, told apart by its flag; from and to
    // name the line it rests on, linePoint the point itself.
    void AddLinePoint(ParcelRecord* parcel, int32_t place, int32_t from, int32_t to, int32_t on) {
        LineRecord l;
        l.from = from;
        l.to = to;
        l.linePoint = on;
        l.flags = lineflag::kLinePoint;
        InsertLineAfter(place, parcel, CopyLineRecord(l));
    }
    // New records go to the head of the list. Without a lotPlan the control point is free, which
    // is what lets unjoining hand it to a parcel.
    ControlPointRecord* Control(int32_t number, const char16_t* lotPlan = nullptr) {
        auto* c = new ControlPointRecord;
        c->number = number;
        c->lotPlan = DupText(lotPlan);
        c->next = job.controlPoints();
        job.lists[listkind::kControlPoints] = c;
        return c;
    }
    // Line-point records are listed too, so an expected list of pairs also proves that no line
    // point is left.
    static std::vector<std::pair<int32_t, int32_t>> Ends(const ParcelRecord* p) {
        std::vector<std::pair<int32_t, int32_t>> v;
        for (LineRecord* l = p->lines; l != nullptr; l = l->next) v.emplace_back(l->from, l->to);
        return v;
    }
    std::u16string Merge(int32_t k, int32_t m, int* answer) {
        // The buffer starts with old text, so an empty result shows that the merge cleared it.
        char16_t text[200] = u"old";
        *answer = MergeTwoPoints(&job, k, m, text, 200);
        return text;
    }
};

using Pairs = std::vector<std::pair<int32_t, int32_t>>;

TEST_F(ParcelEditsTest, LabelJoinsLotAndPlanWhenEachFits) {
    ParcelRecord* p = Joined(u"12", Plan(u"DP1"), {1, 2, 3});
    char16_t out[kParcelLabelRoom];
    ParcelLabel(p, out, kParcelLabelRoom);
    EXPECT_EQ(std::u16string(out), u"12/DP1");
    // Lot, slash and 49 letters make 52 characters, too many for the label, which then falls back
    // to the lot alone and not to a cut plan name.
    ReplaceText(p->plan->name, std::u16string(49, u'P').c_str());
    ParcelLabel(p, out, kParcelLabelRoom);
    EXPECT_EQ(std::u16string(out), u"12");
    p->plan = nullptr;
    ParcelLabel(p, out, kParcelLabelRoom);
    EXPECT_EQ(std::u16string(out), u"12");
    ParcelLabel(nullptr, out, kParcelLabelRoom);
    EXPECT_EQ(std::u16string(out), u"");
}

TEST_F(ParcelEditsTest, UnjoinRenumbersAndRemovesOnlyUnsharedCorners) {
    for (int32_t n : {7, 9, 12, 20}) Put(n, n, 2.0 * n);
    PlanRecord* plan = Plan(u"DP1");
    // Corners are renumbered in line order, 7 to 1, 9 to 2 and 12 to 3, and the job points go
    // because nothing else uses them.
    ParcelRecord* tri = Joined(u"5", plan, {7, 9, 12});
    ASSERT_EQ(UnjoinParcel(tri, 0), 0);
    EXPECT_EQ(Ends(tri), (Pairs{{1, 2}, {2, 3}, {3, 1}}));
    EXPECT_EQ(PointExists(&job, 7) + PointExists(&job, 9) + PointExists(&job, 12), 0);
    EXPECT_EQ(tri->flags & parcelflag::kJoined, 0u);
    EXPECT_FALSE(IsSet(tri->rotation));
    EXPECT_FALSE(IsSet(tri->scale));
    EXPECT_FALSE(IsSet(tri->centroidX));

    // A neighbour shares 9 and 12 and has a line point on 7; a control point on 9.
    for (int32_t n : {7, 9, 12}) Put(n, n, 2.0 * n);
    ParcelRecord* again = Joined(u"6", plan, {7, 9, 12});
    ParcelRecord* neighbour = Joined(u"7", plan, {9, 20, 12});
    // Points 9 and 12 stay because they are corners of the neighbour; a line point is not enough
    // to keep 7.
    AddLinePoint(neighbour, 1, 9, 20, 7);
    ControlPointRecord* free9 = Control(9);
    ControlPointRecord* taken12 = Control(12, u"other");
    ASSERT_EQ(UnjoinParcel(again, 0), 0);
    EXPECT_EQ(Ends(again), (Pairs{{1, 2}, {2, 3}, {3, 1}}));
    EXPECT_EQ(PointExists(&job, 7), 0);
    EXPECT_EQ(PointExists(&job, 9) + PointExists(&job, 12), 2);
    EXPECT_EQ(CountLines(neighbour), 3);  // the line point on 7 went
    // Control points move to the parcel only from leaving points.
    EXPECT_EQ(free9->number, 9);
    EXPECT_EQ(free9->lotPlan, nullptr);
    EXPECT_EQ(std::u16string(taken12->lotPlan), u"other");
    EXPECT_EQ(taken12->number, 12);
}

TEST_F(ParcelEditsTest, UnjoinHandsControlAndKeepsNumbersWithGroup) {
    for (int32_t n : {7, 9, 12}) Put(n, n, 2.0 * n);
    ParcelRecord* tri = Joined(u"5", Plan(u"DP1"), {7, 9, 12});
    // Point 9 is the second corner, so its control record becomes number 2 of lot 5/DP1. The
    // record on 12 already belongs to x/y and is left as it was.
    ControlPointRecord* c9 = Control(9);
    ControlPointRecord* c12 = Control(12, u"x/y");
    ASSERT_EQ(UnjoinParcel(tri, 0), 0);
    EXPECT_EQ(c9->number, 2);
    EXPECT_EQ(std::u16string(c9->lotPlan), u"5/DP1");
    EXPECT_NE(c9->flags & (1u << 2), 0u);
    EXPECT_EQ(c12->number, 12);

    for (int32_t n : {7, 9, 12}) Put(n, n, 2.0 * n);
    ParcelRecord* grouped = Joined(u"6", tri->plan, {7, 9, 12});
    // A non-zero group keeps the job's numbers in the lines and also the rotation, yet the scale
    // is still unset.
    ASSERT_EQ(UnjoinParcel(grouped, 4), 0);
    EXPECT_EQ(Ends(grouped), (Pairs{{7, 9}, {9, 12}, {12, 7}}));
    EXPECT_EQ(grouped->rotation, 0.5);
    EXPECT_EQ(grouped->groupId, 4);
    EXPECT_FALSE(IsSet(grouped->scale));
    EXPECT_EQ(UnjoinParcel(nullptr, 0), 1);
}

// String links seen through the hooks: one string named "5/DP1", one using 9.
std::vector<std::u16string> g_removed;
TEST_F(ParcelEditsTest, UnjoinRemovesLabelStringsAndKeepsStringCorners) {
    g_removed.clear();
    PointLinkHooks hooks;
    hooks.removeStringsNamed = [](CadastralJob*, const char16_t* name) { g_removed.emplace_back(name); };
    // Reporting a string on 9 is enough to keep that point, although no joined parcel uses it
    // after the call.
    hooks.stringUsesPoint = [](CadastralJob*, int32_t n) { return n == 9; };
    SetPointLinkHooks(hooks);
    for (int32_t n : {7, 9, 12}) Put(n, n, 2.0 * n);
    ASSERT_EQ(UnjoinParcel(Joined(u"5", Plan(u"DP1"), {7, 9, 12}), 0), 0);
    EXPECT_EQ(g_removed, std::vector<std::u16string>{u"5/DP1"});
    EXPECT_EQ(PointExists(&job, 9), 1);
    EXPECT_EQ(PointExists(&job, 7) + PointExists(&job, 12), 0);
}

// A parcel of exactly 1000 corners is refused with 1, and the refusal comes before any change:
// point 500 and the joined flag are still there.
TEST_F(ParcelEditsTest, UnjoinStopsAtAThousandPoints) {
    std::vector<int32_t> corners;
    for (int32_t n = 1; n <= 1000; ++n) {
        Put(n, n, 0.0);
        corners.push_back(n);
    }
    ParcelRecord* big = Joined(u"1", Plan(u"DP1"), corners);
    EXPECT_EQ(UnjoinParcel(big, 0), 1);
    EXPECT_EQ(PointExists(&job, 500), 1);
    EXPECT_NE(big->flags & parcelflag::kJoined, 0u);
}

TEST_F(ParcelEditsTest, MergeMeansPointsAndRenamesLines) {
    // Positions are averaged, (0, 0) and (2, 4) giving (1, 2). Only point 1 has a height, so the
    // merged height is unset rather than 10.
    Put(1, 0, 0, 10.0);
    Put(2, 2, 4);
    Put(3, 9, 9);
    Put(4, -5, 0);
    ParcelRecord* p = Joined(u"1", Plan(u"DP1"), {2, 3, 4});
    AddLinePoint(p, 1, 1, 3, 2);  // rests on its own start once 2 becomes 1
    int answer = -1;
    EXPECT_EQ(Merge(1, 2, &answer), u"");
    EXPECT_EQ(answer, 0);
    PointRecord* k = GetPoint(&job, 1);
    EXPECT_EQ(k->x, 1.0);
    EXPECT_EQ(k->y, 2.0);
    EXPECT_FALSE(IsSet(k->z));
    EXPECT_EQ(PointExists(&job, 2), 0);
    EXPECT_EQ(Ends(p), (Pairs{{1, 3}, {3, 4}, {4, 1}}));
}

TEST_F(ParcelEditsTest, MergeTakesTheControlPosition) {
    Put(1, 0, 0, 10.0);
    PointRecord* m = Put(2, 2, 4);
    // A type 2 point is not averaged: its x of 2 replaces 0. It has no height, so the kept point's
    // 10 survives. The control record follows from 2 to 1, and the x order keeps no entry for 2.
    m->type = 2;
    ControlPointRecord* c = Control(2);
    int answer = -1;
    Merge(1, 2, &answer);
    ASSERT_EQ(answer, 0);
    PointRecord* k = GetPoint(&job, 1);
    EXPECT_EQ(k->type, 2);
    EXPECT_EQ(k->x, 2.0);
    EXPECT_EQ(k->z, 10.0);
    EXPECT_EQ(c->number, 1);
    EXPECT_EQ(XOrder(), std::vector<int32_t>{1});
}

TEST_F(ParcelEditsTest, MergeRefusalsChangeNothing) {
    Put(1, 0, 0);
    Put(2, 2, 4);
    Put(3, 5, 5);
    int answer = -1;
    EXPECT_EQ(Merge(1, 77, &answer), u"Illegal Point Number 77");
    EXPECT_EQ(answer, 1);
    EXPECT_EQ(Merge(78, 1, &answer), u"Illegal Point Number 78");
    // Merging a point with itself is refused without a text; carrying on would remove the only
    // point.
    EXPECT_EQ(Merge(1, 1, &answer), u"");
    EXPECT_EQ(answer, 1);
    EXPECT_EQ(PointExists(&job, 1), 1);

    GetPoint(&job, 1)->type = 2;
    GetPoint(&job, 2)->type = 2;
    EXPECT_EQ(Merge(1, 2, &answer), u"Cannot mean two Control Points");
    // Back to type 0, so that the next call gets past the control check and reaches the line
    // check.
    GetPoint(&job, 1)->type = 0;
    GetPoint(&job, 2)->type = 0;

    Joined(u"8", Plan(u"DP9"), {1, 2, 3});
    EXPECT_EQ(Merge(1, 2, &answer), u"Lot 8  Plan DP9. - A line exists between the two points\nAborting.");
    EXPECT_EQ(answer, 1);
    EXPECT_EQ(GetPoint(&job, 1)->x, 0.0);
    EXPECT_EQ(PointExists(&job, 2), 1);
}

TEST_F(ParcelEditsTest, MergeChecksCoincidingEndsBeforeMoving) {
    Put(1, 0, 0);
    Put(2, 2, 4);
    Put(3, 5, 5);
    ParcelRecord* p = Joined(u"8", Plan(u"DP9"), {1, 3});
    // This line does not touch point 2, but it still stops the merge. Point 1 stays at x 0 because
    // the lines are checked before a point moves.
    p->lines->to = 1;  // a line 1 -> 1 already in the parcel
    int answer = -1;
    EXPECT_EQ(Merge(1, 2, &answer), u"Lot 8  Plan DP9  from and to points are the same");
    EXPECT_EQ(answer, 1);
    EXPECT_EQ(GetPoint(&job, 1)->x, 0.0);
    EXPECT_EQ(PointExists(&job, 2), 1);
}

int32_t g_textFrom = 0, g_textTo = 0;
TEST_F(ParcelEditsTest, MergeMovesStringsAndTextsToTheKeptPoint) {
    PointLinkHooks hooks;
    // The hook gets the vanishing number first and the kept one second, here 2 and 1.
    hooks.renumberTextPoint = [](CadastralJob*, int32_t from, int32_t to) {
        g_textFrom = from;
        g_textTo = to;
    };
    SetPointLinkHooks(hooks);
    Put(1, 0, 0);
    Put(2, 2, 4);
    int answer = -1;
    Merge(1, 2, &answer);
    EXPECT_EQ(answer, 0);
    EXPECT_EQ(g_textFrom, 2);
    EXPECT_EQ(g_textTo, 1);
}

}  // namespace
}  // namespace cadastral::test
