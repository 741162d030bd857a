/*
 * Checks editing parcels in a secondary job and bringing them back into the main one. Editing
 * copies a parcel, with its group, into the secondary job and records an entry that links the copy
 * to its source; a commit then replaces the source, or leaves the main job untouched when any
 * parcel fails. Both jobs and the choice of current job are shared state, so the fixture registers
 * them before each test and undoes that in a fixed order. Copying single points and joining a
 * parcel by a fitted transformation are tested on their own.
 */
#include "cadastral/geometry/ParcelEditing.h"

#include <cmath>
#include <tuple>
#include <vector>

#include "cadastral/geometry/ParcelQueries.h"
#include "cadastral/store/Text.h"
#include "tests/cadastral/store/JobFixture.h"

namespace cadastral::test {
namespace {

class ParcelEditingTest : public JobTest {
protected:
    void SetUp() override {
        JobTest::SetUp();
        ASSERT_EQ(InitJob(&secondary, 2000, nullptr, nullptr), 0);
        SetMainJob(&job);
        SetSecondaryJob(&secondary);
        SwitchToJob(0);
        plan = new PlanRecord;
        plan->name = DupText(u"DP1");
        AppendPlan(&job, plan);
    }
    void TearDown() override {
        // Editing ends first, while both jobs are still registered and alive. The registrations
        // are cleared before the secondary job is freed, so that they do not point at a dead job.
        if (EditState* s = CurrentEditState()) EndEditing(s);
        SetMainJob(nullptr);
        SetSecondaryJob(nullptr);
        FreeJob(&secondary);
        // A commit leaves the secondary job current, and it has just been freed, so the main job
        // is made current before the base class cleans up.
        SetCurrentJob(&job);
        JobTest::TearDown();
    }
    // A joined square lot of side 10 with its south-west corner at (x, y).
    ParcelRecord* Lot(const char16_t* name, std::vector<int32_t> c, double x, double y, int32_t group = 0) {
        // The corners go south-west, north-west, north-east, south-east, matching the bearings
        // below. A point that already exists keeps its place, so neighbouring lots can share
        // corners, but its position then has to agree with x and y if the lines are to fit.
        const double dx[4] = {0, 0, 10, 10}, dy[4] = {0, 10, 10, 0};
        for (int k = 0; k < 4; ++k)
            if (GetPoint(&job, c[k]) == nullptr) Put(c[k], x + dx[k], y + dy[k]);
        ParcelRecord p;
        p.name = const_cast<char16_t*>(name);
        ParcelRecord* parcel = StoreParcelCopy(p);
        parcel->plan = plan;
        parcel->groupId = group;
        parcel->flags |= parcelflag::kJoined;
        const double bearings[4] = {0.0, M_PI / 2, M_PI, 3 * M_PI / 2};
        for (int k = 0; k < 4; ++k) {
            LineRecord l;
            l.from = c[k];
            l.to = c[(k + 1) % 4];
            l.bearing = bearings[k];
            l.distance = 10.0;
            AppendLineCopy(parcel, l);
        }
        AppendParcel(&job, parcel);
        return parcel;
    }
    std::vector<const char16_t*> MainLots() {
        std::vector<const char16_t*> v;
        // The names are borrowed from the parcels, in list order, so the result must not outlive
        // them.
        for (ParcelRecord* p = job.parcels(); p != nullptr; p = p->next) v.push_back(p->name);
        return v;
    }
    CadastralJob secondary;
    PlanRecord* plan = nullptr;
};

TEST_F(ParcelEditingTest, CopyPointTakesANumberFreeInBothJobs) {
    Put(12, 0, 0);
    Put(13, 1, 0);
    PointRecord r;
    r.number = 14;
    r.x = r.y = 5;
    r.flags |= pointflag::kInUse;
    InsertPointInJob(&secondary, r);
    LineRecord l;
    l.from = 12;
    l.to = 3;
    // Numbers 12 and 13 are taken in the main job and 14 in the secondary one, so 15 is the first
    // above them free in both. The line's end that named 12 is renumbered, and the new point
    // appears in both jobs.
    EXPECT_EQ(CopyPointToMainJob(&l, 12, Vec2{7, 8}), 15);
    EXPECT_EQ(l.from, 15);
    ASSERT_NE(GetPoint(&job, 15), nullptr);
    EXPECT_EQ(GetPoint(&job, 15)->x, 7.0);
    EXPECT_NE(GetPoint(&secondary, 15), nullptr);
}

TEST_F(ParcelEditingTest, EditingAGroupCopiesTheWholeGroup) {
    Lot(u"1", {1, 2, 3, 4}, 0, 0, 3);
    ParcelRecord* b = Lot(u"2", {4, 3, 5, 6}, 10, 0, 3);
    Lot(u"3", {6, 5, 7, 8}, 20, 0, 4);
    StartEditing();
    EditState* state = CurrentEditState();
    // Lot 2 shares group 3 with lot 1, so both are copied, while lot 3 in group 4 stays out. The
    // original mark and the current entry belong to the parcel that was asked for, not to the one
    // that came along.
    ASSERT_EQ(EditParcel(state, b), 0);
    int copies = 0, original = 0;
    for (ParcelRecord* p = secondary.parcels(); p != nullptr; p = p->next) {
        ++copies;
        if ((p->flags & parcelflag::kEditedOriginal) != 0) {
            ++original;
            EXPECT_TRUE(TextEquals(p->name, u"2"));
            EXPECT_EQ(state->current->parcel, p);
        }
    }
    EXPECT_EQ(copies, 2);
    EXPECT_EQ(original, 1);
    EXPECT_EQ(CurrentJob(), &job);
}

TEST_F(ParcelEditingTest, CommitReplacesTheSourceAndKeepsItsIdentifier) {
    ParcelRecord* a = Lot(u"1", {1, 2, 3, 4}, 0, 0);
    // The identifier is read now because the commit replaces this parcel, after which the pointer
    // is no longer to be relied on.
    const int32_t id = a->objectId;
    StartEditing();
    EditState* state = CurrentEditState();
    ASSERT_EQ(EditParcel(state, a), 0);
    ParcelRecord* edited = state->current->parcel;
    ReplaceText(edited->name, u"1A");
    edited->flags |= parcelflag::kEdited;
    ASSERT_EQ(CommitEdits(&secondary, state), 0);
    EXPECT_EQ(CurrentJob(), &secondary);
    ASSERT_EQ(MainLots().size(), 1u);
    EXPECT_TRUE(TextEquals(job.parcels()->name, u"1A"));
    EXPECT_EQ(job.parcels()->objectId, id);
    EXPECT_EQ(job.parcels()->plan, plan);
}

TEST_F(ParcelEditingTest, AFailedCommitLeavesTheMainJobAsItWas) {
    ParcelRecord* a = Lot(u"1", {1, 2, 3, 4}, 0, 0);
    Lot(u"2", {4, 3, 5, 6}, 10, 0);
    ParcelRecord* c = Lot(u"3", {6, 5, 7, 8}, 20, 0);
    StartEditing();
    EditState* state = CurrentEditState();
    // Two parcels in the secondary job: the first commits, the second has no
    // plan and fails.
    ASSERT_EQ(EditParcel(state, a), 0);
    state->current->parcel->flags |= parcelflag::kEdited;
    ReplaceText(state->current->parcel->name, u"1A");
    ParcelRecord* broken = CopyParcel(c);
    broken->flags |= parcelflag::kEdited;
    AppendParcel(&secondary, broken);
    AddEditEntry(state, broken, c);
    // The edit of lot 1 has already succeeded when the second parcel fails, so the commit has to
    // take it back as well.
    EXPECT_EQ(CommitEdits(&secondary, state), 1);
    std::vector<const char16_t*> lots = MainLots();
    ASSERT_EQ(lots.size(), 3u);
    EXPECT_TRUE(TextEquals(lots[0], u"1"));
    EXPECT_TRUE(TextEquals(lots[1], u"2"));
    EXPECT_TRUE(TextEquals(lots[2], u"3"));
    // Matching names are not enough: the same record must head the list again, and the edit entry
    // must point to it, so that pointers held elsewhere stay good.
    EXPECT_EQ(job.parcels(), a);
    EXPECT_EQ(state->entries->source, a);
}

TEST_F(ParcelEditingTest, JoiningPlacesNewCornersByTheFittedTransformation) {
    // The main job's lot sits rotated by 90 degrees and shifted; the edited
    // lot shares its east side (points 3 and 4) and adds two corners.
    Put(1, 100, 100);
    Put(2, 110, 100);
    Put(3, 110, 90);
    Put(4, 100, 90);
    // The four points are already there, so the lot is built on the rotated positions and its
    // origin arguments have no effect.
    ParcelRecord* source = Lot(u"1", {1, 2, 3, 4}, 0, 0);
    StartEditing();
    SwitchToJob(1);
    for (auto [n, x, y] : std::vector<std::tuple<int32_t, double, double>>{{4, 10, 0}, {3, 10, 10}, {9, 20, 10}, {10, 20, 0}}) {
        PointRecord r;
        r.number = n;
        r.x = x;
        r.y = y;
        r.flags |= pointflag::kInUse;
        InsertPointInJob(&secondary, r);
    }
    ParcelRecord* edited = StoreParcelCopy(ParcelRecord{});
    for (auto [f, t] : std::vector<std::pair<int32_t, int32_t>>{{4, 3}, {3, 9}, {9, 10}, {10, 4}}) {
        LineRecord l;
        l.from = f;
        l.to = t;
        AppendLineCopy(edited, l);
    }
    AppendParcel(&secondary, edited);
    SwitchToJob(0);
    ParcelRecord shared = *source;
    // Points 3 and 4 are known in both jobs, and two pairs are enough to fix a rotation and a
    // shift.
    ASSERT_EQ(JoinParcelToJob(edited, &shared), 0);
    // North in the edited frame is east in the job: 9, (10, 10) from 4,
    // lands at (10, -10) from it.
    PointRecord* p9 = GetPoint(&job, LineAt(edited, 3)->from);
    // Point 9 is looked up through its line, since joining may give it another number. The offset
    // (10, 10) from 4 turns into (10, -10), and 4 lies at (100, 90) in the job, which gives (110,
    // 80).
    ASSERT_NE(p9, nullptr);
    EXPECT_NEAR(p9->x, 110.0, 1e-9);
    EXPECT_NEAR(p9->y, 80.0, 1e-9);
    EXPECT_EQ(LineAt(edited, 1)->from, 4);  // shared corners keep their numbers
}

}  // namespace
}  // namespace cadastral::test
