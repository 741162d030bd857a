/*
 * Exercises the job store through its free functions: the numbered point table, the list of points
 * ordered by x, plans, parcels with their lines, messages, and the state shared by the whole
 * engine. The fixture makes one empty job current before each test, which matters because many
 * calls take no job argument and work on the current one. Points are reached in two ways, by
 * number and along the x-ordered links, and the tests check that inserting, moving and removing
 * keep the links in order. Several walks keep their position between calls, so a "first" call has
 * to come before its "next" calls.
 */
#include "cadastral/store/Job.h"

#include <algorithm>
#include <random>

#include "cadastral/store/Mstr.h"
#include "cadastral/store/Text.h"
#include "tests/cadastral/store/JobFixture.h"

namespace cadastral::test {
namespace {

TEST_F(JobTest, PointTableBoundsAndLookups) {
    // The last valid number equals the capacity, and numbering starts at 1, so both 20001 and 0
    // are refused.
    EXPECT_NE(Put(20000, 1, 1), nullptr);
    EXPECT_EQ(Put(20001, 1, 1), nullptr);
    EXPECT_EQ(Put(0, 1, 1), nullptr);
    EXPECT_EQ(PointExists(&job, 20000), 1);
    EXPECT_EQ(PointExists(&job, 20001), 0);
    EXPECT_EQ(GetPoint(&job, 5), nullptr);
    EXPECT_NE(PointRecordOf(5), nullptr);  // no test of the in-use bit
    EXPECT_EQ(PointRecordOf(0), nullptr);
    EXPECT_EQ(SetPointCoordinates(&job, 20001, 0, 0, 0), 1);
    // One past the highest stored number, even when that lies beyond the table: 20000 gives 20001.
    EXPECT_EQ(PointNumberAfterLast(&job), 20001);
    EXPECT_EQ(PointCapacity(), 20000);
}

TEST_F(JobTest, FreePointNumbers) {
    // Slots above the request in use: the lowest free number below it.
    for (int32_t n = 10; n <= 20000; ++n) Put(n, n, 0);
    // Only 2 to 9 remain free now, so a request of 10 must be answered with 2.
    Put(1, 0, 0);
    int32_t number = 10;
    EXPECT_EQ(FindFreePointNumber(&job, number), 0);
    EXPECT_EQ(number, 2);
    number = -1;  // from the highest stored, and nothing is below the request
    EXPECT_EQ(FindFreePointNumber(&job, number), 1);
    // Fills the last gap, after which every slot from 1 to 20000 is taken and the search has to
    // fail.
    for (int32_t n = 2; n < 10; ++n) Put(n, n, 0);
    number = 10;
    EXPECT_EQ(FindFreePointNumber(&job, number), 1);
}

TEST_F(JobTest, EqualXLaterStoredComesFirstAndRemovalKeepsOrder) {
    Put(1, 5.0, 0);
    Put(2, 3.0, 0);
    Put(3, 5.0, 1);
    Put(4, 4.0, 0);
    EXPECT_EQ(XOrder(), (std::vector<int32_t>{2, 4, 3, 1}));
    // The search stops at the first record whose x is not below the limit. Among equal values that
    // is the one stored last, here 3 and not 1.
    EXPECT_EQ(FindFirstAtOrAfterX(job.points, 5.0)->number, 3);
    EXPECT_EQ(FindFirstAtOrAfterX(job.points, 4.5)->number, 3);
    EXPECT_EQ(FindFirstAtOrAfterX(job.points, 5.5), nullptr);
    EXPECT_EQ(RemovePoint(&job, 3), 0);
    EXPECT_EQ(RemovePoint(&job, 3), 1);
    EXPECT_EQ(XOrder(), (std::vector<int32_t>{2, 4, 1}));
    // Moving a point relinks it: x goes from 3.0 to 9.0, so point 2 travels from the head to the
    // tail.
    SetPointCoordinates(&job, 2, 9.0, 0, kUnset);
    EXPECT_EQ(XOrder(), (std::vector<int32_t>{4, 1, 2}));
    EXPECT_EQ(job.points.tail->number, 2);
}

TEST_F(JobTest, ShuffledInsertionMatchesSortedOrder) {
    std::vector<int32_t> numbers(5000);
    for (int32_t i = 0; i < 5000; ++i) numbers[i] = i + 1;
    std::shuffle(numbers.begin(), numbers.end(), std::mt19937(7));
    // The 5000 points share only 101 different x values, about 50 points to each, so the rule for
    // equal x is tested heavily.
    for (int32_t n : numbers) Put(n, static_cast<double>((n * 37) % 101), n);
    std::vector<std::pair<double, int32_t>> expected;
    for (int32_t n : numbers) expected.push_back({(n * 37) % 101, n});
    // Equal x: the later stored first.
    std::vector<int32_t> want;
    // The sort must be stable: it keeps points of equal x in the order they were stored, and the
    // loop below then reverses each such group.
    std::stable_sort(expected.begin(), expected.end(), [](auto& a, auto& b) { return a.first < b.first; });
    for (std::size_t i = 0; i < expected.size();) {
        std::size_t j = i;
        while (j < expected.size() && expected[j].first == expected[i].first) ++j;
        // Counts down with k one above the index, because an unsigned index could not go below 0
        // to end the loop when i is 0.
        for (std::size_t k = j; k > i; --k) want.push_back(expected[k - 1].second);
        i = j;
    }
    EXPECT_EQ(XOrder(), want);
    // The back links agree.
    std::vector<int32_t> back;
    for (PointRecord* p = job.points.tail; p != nullptr; p = p->previous) back.push_back(p->number);
    std::reverse(back.begin(), back.end());
    EXPECT_EQ(back, want);
}

TEST_F(JobTest, NearestPointSearches) {
    Put(1, 100.0, 100.0, 5.0);
    Put(2, 100.5, 100.0);
    Put(3, 103.0, 100.0);
    Put(4, 110.0, 100.0, 7.0);
    // A point at exactly the tolerance is ignored.
    EXPECT_EQ(FindNearestPoint(100.0, 100.5, 0.5), nullptr);
    EXPECT_EQ(FindNearestPoint(100.0, 100.4999, 0.5)->number, 1);
    EXPECT_EQ(FindNearestPoint(101.0, 100.0, 0.5), nullptr);
    EXPECT_EQ(FindNearestPoint(100.4, 100.0, 0.5)->number, 2);
    // Point 2 is 0.1 away and point 1 is 0.4, both within the tolerance. This search passes over
    // the nearest and returns the runner-up.
    EXPECT_EQ(FindNearestOtherPoint(100.4, 100.0, 0.5)->number, 1);
    int32_t found[4];
    EXPECT_EQ(FindPointsWithin(100.2, 100.0, 1.0, found, 4), 2);
    EXPECT_EQ(found[0], 1);
    EXPECT_EQ(found[1], 2);
    // The last argument is the room in the array; it caps the count as well as the writes.
    EXPECT_EQ(FindPointsWithin(100.2, 100.0, 1.0, found, 1), 1);
    // Point 3 lies exactly here but has no height, so it is passed over.
    EXPECT_EQ(FindNearestPointWithHeight(103.0, 100.0)->number, 1);  // 3 away back, 7 forward
    EXPECT_EQ(FindNearestPointWithHeight(109.0, 100.0)->number, 4);
    // Point 4, the closest one with a height, is 90 away and is not returned.
    EXPECT_EQ(FindNearestPointWithHeight(200.0, 100.0), nullptr);
}

TEST_F(JobTest, WalkAfterRemovingTheHighest) {
    Put(3, 0, 0);
    Put(8, 1, 1);
    RemovePoint(&job, 8);
    int32_t n = 3;
    EXPECT_EQ(NextUsedPointAfter(&job, n), nullptr);
    EXPECT_EQ(FirstPoint()->number, 3);
    EXPECT_EQ(NextPoint(), nullptr);
    // The highest number is a high-water mark that removal does not lower, so walks up to it must
    // cope with empty slots, here 4 to 8.
    EXPECT_EQ(job.points.highest, 8);
}

TEST_F(JobTest, CoordinateDomain) {
    // In an empty job both ends of the range, -1e7 and 1.5e7, are still accepted.
    EXPECT_EQ(CheckCoordinates(-1e7, 1.5e7), 0);
    EXPECT_EQ(CheckCoordinates(1.5e7 + 1, 0), 1);
    EXPECT_EQ(CheckCoordinates(0, -1e7 - 1), 1);
    Put(1, 5e5, 6.2e6);
    // Once a point is stored the limits follow it: up to, but not including, 2e7 from it. Each
    // axis is tested alone, since the straight distance here is about 2.08e7 and still passes.
    EXPECT_EQ(CheckCoordinates(5e5 + 1.99e7, 0), 0);
    EXPECT_EQ(CheckCoordinates(5e5 + 2e7, 6.2e6), 1);
}

TEST_F(JobTest, ChangesReachTheOwner) {
    Put(1, 0, 0);
    EXPECT_EQ(owner.modified, VARIANT_TRUE);
    // Cleared so that the next check can only be met by the coordinate change, not by the earlier
    // insertion.
    owner.modified = VARIANT_FALSE;
    SetPointCoordinates(&job, 2, 1, 1, 1);
    EXPECT_EQ(owner.modified, VARIANT_TRUE);
}

TEST_F(JobTest, InsertedPointsOwnTheirTexts) {
    PointRecord r;
    r.number = 4;
    r.x = r.y = 1;
    r.flags |= pointflag::kInUse;
    char16_t code[] = u"PEG";
    r.code = code;
    ExtAttribute a;
    // The record's fields are not const, but literals must never be written or freed. That works
    // here because insertion duplicates the texts and the local record keeps its own pointers.
    a.name = const_cast<char16_t*>(u"Owner");
    a.value = const_cast<char16_t*>(u"Smith");
    r.extAttributes = &a;
    PointRecord* stored = InsertPoint(r);
    ASSERT_NE(stored, nullptr);
    EXPECT_NE(stored->code, code);
    EXPECT_TRUE(TextEquals(stored->code, u"PEG"));
    ASSERT_NE(stored->extAttributes, nullptr);
    EXPECT_TRUE(TextEquals(stored->extAttributes->value, u"Smith"));
    PointRecord* copies = nullptr;
    AppendPointCopy(copies, *stored);
    // A point copy is shallow, unlike an insertion: it shares the stored point's code, so its
    // texts last only as long as that point's do.
    EXPECT_EQ(FindPointCopy(copies, 4)->code, stored->code);
    EXPECT_EQ(FindPointCopy(copies, 5), nullptr);
    FreePointCopies(copies);
    EXPECT_EQ(copies, nullptr);
}

TEST_F(JobTest, ParcelsPlansAndLines) {
    PlanRecord* plan = new PlanRecord;
    plan->name = DupText(u"DP1234");
    // The plan takes id 1 from the same counter as the parcels, which is why they come out as 2
    // and 3.
    plan->objectId = NextObjectId();
    AppendPlan(plan);
    ParcelRecord fresh;
    fresh.name = const_cast<char16_t*>(u"Lot 1");
    ParcelRecord* a = StoreParcelCopy(fresh);
    ParcelRecord* b = StoreParcelCopy(fresh);
    a->plan = b->plan = plan;
    AppendParcel(a);
    AppendParcel(b);
    EXPECT_EQ(a->objectId, 2);
    EXPECT_EQ(b->objectId, 3);
    EXPECT_EQ(FindPlanByName(u"dp1234"), plan);
    EXPECT_EQ(FindPlanByName(nullptr), nullptr);
    // Two parcels match both names, and the earlier in the list wins. Upper and lower case matter
    // here, while the lookup of a plan by name ignores them.
    EXPECT_EQ(FindParcelByNames(u"Lot 1", u"DP1234"), a);
    EXPECT_EQ(FindParcelByNames(u"LOT 1", u"DP1234"), nullptr);
    EXPECT_EQ(FindParcelByNames(u"Lot 1", u"dp1234"), nullptr);
    EXPECT_EQ(MoveParcelToFront(b), 0);
    EXPECT_EQ(FirstParcel(), b);
    EXPECT_EQ(NextParcel(), a);
    EXPECT_EQ(NextParcel(), nullptr);
    EXPECT_EQ(LastParcel(), a);
    EXPECT_EQ(FindParcelById(3), b);

    LineRecord l1, l2, l3;
    l1.from = 1, l2.from = 2, l3.from = 3;
    AppendLineCopy(a, l1);
    AppendLineCopy(a, l3);
    // Positions count from 1. From 1,3 this gives 1,2,3; position 0 then puts a line in front,
    // 3,1,2,3; and a position past the end appends, 3,1,2,3,1.
    InsertLineAfter(1, a, CopyLineRecord(l2));
    InsertLineAfter(0, a, CopyLineRecord(l3));
    InsertLineAfter(99, a, CopyLineRecord(l1));
    std::vector<int32_t> froms;
    for (LineRecord* l = a->lines; l != nullptr; l = l->next) froms.push_back(l->from);
    EXPECT_EQ(froms, (std::vector<int32_t>{3, 1, 2, 3, 1}));
    EXPECT_EQ(CountLines(a), 5);
    EXPECT_EQ(LineAt(a, 3)->from, 2);
    EXPECT_EQ(LineAt(a, 6), nullptr);
    EXPECT_EQ(ParcelOfLine(&job, LineAt(a, 3)), a);
    // Returns the line that followed the removed one, not the removed line, so a caller can go on
    // walking.
    EXPECT_EQ(RemoveLine(a, LineAt(a, 3))->from, 3);
    EXPECT_EQ(CountLines(a), 4);
}

TEST_F(JobTest, MessageInsertionAndCollection) {
    AddPlainMessage(&job, u"first", 0);
    InsertMessage(&job, u"second", 0, 1);  // one message: goes last
    // Position 1 means after the first message, so this one lands between the two others.
    InsertMessage(&job, u"between", 0, 1);
    AddPlainMessage(&job, u"other kind", 3);
    EXPECT_EQ(AddPlainMessage(&job, nullptr, 0), 1);
    Mstr* text = mstr_new();
    // Collecting also numbers the messages of the chosen kind, and FindMessage relies on those
    // numbers, so it must run first.
    CollectMessages(&job, 0, text);
    EXPECT_EQ(std::u16string(text->text), u"first\r\nbetween\r\nsecond\r\n");
    EXPECT_TRUE(TextEquals(FindMessage(&job, 0, 3)->text, u"second"));
    EXPECT_EQ(FindMessage(&job, 3, 1), nullptr);  // kind 3 was not numbered
    InsertRunHeading(&job, 1);
    // The second collection replaces the text instead of adding to it.
    CollectMessages(&job, 0, text);
    EXPECT_EQ(std::u16string(text->text), u"  ADJUSTMENT COMPLETED\r\n\r\nfirst\r\nbetween\r\nsecond\r\n");
    mstr_free(&text);
    ClearMessages(&job);
    EXPECT_EQ(job.messages(), nullptr);
}

TEST_F(JobTest, EngineWideState) {
    EXPECT_EQ(job.tempObjectCounter, -2);
    EXPECT_EQ(job.adjustmentOptions()->LinesPerPage, 57);
    EXPECT_EQ(job.units()->distanceFactor, 1.0);
    char16_t company[200];
    CopyCompanyName(company, 200);
    EXPECT_EQ(std::u16string(company), u"Company Name");
    // A name may have 199 characters at most, one less than the 200 places that include the
    // terminator.
    EXPECT_FALSE(SetCompanyName(std::u16string(200, u'c').c_str()));
    EXPECT_TRUE(SetCompanyName(std::u16string(199, u'c').c_str()));
    CopyCompanyName(company, 5);
    EXPECT_EQ(std::u16string(company), u"cccc");
    // The name is not tied to a job, so the default is put back for tests that run later in the
    // same process.
    SetCompanyName(u"Company Name");
    CadastralJob second;
    ASSERT_EQ(InitJob(&second, 10, nullptr, nullptr), 0);
    SetMainJob(&job);
    SetSecondaryJob(&second);
    SwitchToJob(1);
    EXPECT_TRUE(IsSecondaryJobCurrent());
    // Switches back before the second job is freed, so that the current job is not the one going
    // away.
    SwitchToJob(0);
    EXPECT_EQ(CurrentJob(), &job);
    FreeJob(&second);
    EXPECT_EQ(SecondaryJob(), nullptr);
    EXPECT_EQ(PointCategoryFromName(u"construction"), 1);
    EXPECT_EQ(PointCategoryFromName(u"bogus"), 0);
    EXPECT_EQ(std::u16string(PointCategoryName(7)), u"Standard");
    EXPECT_EQ(IsBadPointCategory(2), 1);
}

}  // namespace
}  // namespace cadastral::test
