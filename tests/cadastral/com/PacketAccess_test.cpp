/*
 * Drives the packet's points, plans, parcels, control point, accuracy, statistics and edit session
 * interfaces against a job that the fixture fills directly. Objects made loose are filled by their
 * setters and handed to an Add method, which stores a record and binds the object to it. The tests
 * compare the two sides: a COM call is checked on the stored record, or a stored record through a
 * COM call. Result codes matter as much as values, since S_FALSE, a success code, reports things
 * not found or not done.
 */
#include "cadastral/com/PacketAccess.h"

#include <gtest/gtest.h>

#include "cadastral/store/ControlPoints.h"
#include "cadastral/textjob/Units.h"
#include "tests/cadastral/com/PacketFixture.h"

namespace cadastral::test {
namespace {

class PacketAccess : public PacketTest {};

// The number set on the object is ignored: with 12 as the highest stored number the new point
// becomes 13, although 1 to 11 are free as well.
TEST_F(PacketAccess, AddPointTakesTheNextFreeNumber) {
    Put(12, 1.0, 1.0);
    auto point = Made<ITvPoint>(CreateTvPoint);
    point->PutPointNo(7);
    point->PutY(5.0);
    // A refused add must store nothing, which the lookup of 13 confirms; the same object is then
    // completed and added again.
    EXPECT_EQ(As<ICadastralPoints>()->AddPoint(point), S_FALSE);  // x unset
    EXPECT_EQ(GetPoint(job, 13), nullptr);
    point->PutX(4.0);
    point->PutName(B(u"NAIL"));
    point->PutType(3);
    point->PutCenterPoint(VARIANT_TRUE);
    ASSERT_EQ(As<ICadastralPoints>()->AddPoint(point), S_OK);
    // The 7 put on the object before the add must not have become a record of its own.
    EXPECT_EQ(GetPoint(job, 7), nullptr);
    const PointRecord* stored = GetPoint(job, 13);
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(stored->x, 4.0);
    EXPECT_EQ(stored->type, 3);
    EXPECT_TRUE(TextEquals(stored->name, u"NAIL"));
    EXPECT_TRUE(stored->flags & pointflag::kCentrePoint);
    // The object is bound to the stored record now.
    LONG n = 0;
    point->GetPointNo(&n);
    EXPECT_EQ(n, 13);
    // A bound object can no longer be renumbered, as its number now belongs to the stored record.
    EXPECT_EQ(point->PutPointNo(1), E_UNEXPECTED);

    ITvPoint* out = nullptr;
    // None of these numbers is stored. The answer is S_FALSE for those out of range and for the
    // plain gap at 5 alike.
    for (LONG number : {0, -1, 20001, 5}) EXPECT_EQ(As<ICadastralPoints>()->GetPointObject(number, &out), S_FALSE);
    LONG free = 0;
    // The search begins at the number given: 12 and 13 are taken, so 14 comes back.
    EXPECT_EQ(As<ICadastralPoints>()->FindFreePointNumber(12, &free), S_OK);
    EXPECT_EQ(free, 14);
}

TEST_F(PacketAccess, PlansByObjectAndByName) {
    auto plan = Made<ITvPlan>(CreateTvPlan);
    EXPECT_EQ(As<ICadastralPlans>()->AddPlan(plan), S_FALSE);  // no name
    EXPECT_EQ(job->plans(), nullptr);
    plan->PutName(B(u"PLAN A"));
    plan->PutSurveyor(B(u"J. Smith"));
    // The attributes are reached by a second interface of the same object and must be carried into
    // the stored plan together with its fields.
    _com_ptr_t<ITvExtendedAttributes>(plan)->AddAttribute(B(u"Parish"), VT_BSTR);
    ASSERT_EQ(As<ICadastralPlans>()->AddPlan(plan), S_OK);
    ASSERT_NE(job->plans(), nullptr);
    EXPECT_TRUE(TextEquals(job->plans()->surveyor, u"J. Smith"));
    ASSERT_NE(job->plans()->extAttributes, nullptr);
    EXPECT_TRUE(TextEquals(job->plans()->extAttributes->name, u"Parish"));
    // Bound now: a put reaches the stored plan.
    plan->PutDescription(B(u"subdivision"));
    EXPECT_TRUE(TextEquals(job->plans()->description, u"subdivision"));

    ITvPlan* found = nullptr;
    // Names are matched without regard to case, so "plan a" finds "PLAN A".
    ASSERT_EQ(As<ICadastralPlans>()->GetPlan(B(u"plan a"), &found), S_OK);
    LONG id = 0;
    found->GetNumber(&id);
    EXPECT_EQ(id, job->plans()->objectId);
    // GetPlan hands out a reference that the caller owns.
    found->Release();
    EXPECT_EQ(As<ICadastralPlans>()->GetPlan(B(u"plan b"), &found), S_FALSE);
    EXPECT_EQ(As<ICadastralPlans>()->DeletePlan(id), S_OK);
    // The number no longer names a plan, and a repeated delete answers S_FALSE instead of an
    // error.
    EXPECT_EQ(As<ICadastralPlans>()->DeletePlan(id), S_FALSE);
}

TEST_F(PacketAccess, ControlPointObjects) {
    Put(5, 10.0, 20.0);
    auto loose = Made<ITvControlPoint>(CreateTvControlPoint);
    loose->PutX(1.0);
    loose->PutY(2.0);
    // A missing name is a real failure here, whereas AddPlan answers S_FALSE to the same omission.
    EXPECT_EQ(As<ICadastralControlPoints>()->AddControlPointObject(loose), E_FAIL);  // no name
    loose->PutName(B(u"SSM 9"));
    EXPECT_EQ(As<ICadastralControlPoints>()->AddControlPointObject(loose), S_OK);
    ASSERT_NE(job->controlPoints(), nullptr);
    // -1 marks a control point that is not tied to a point of the job.
    EXPECT_EQ(job->controlPoints()->number, -1);

    auto tied = Made<ITvControlPoint>(CreateTvControlPoint);
    // The coordinates differ by half a unit from those of point 5, so the control point's values
    // can be told from the point's own.
    tied->PutPointNo(5);
    tied->PutX(10.5);
    tied->PutY(20.5);
    tied->PutName(B(u"PM 7"));
    tied->PutActive(VARIANT_TRUE);
    ASSERT_EQ(As<ICadastralControlPoints>()->AddControlPointObject(tied), S_OK);
    // Adding a tied control point also changes the job's point: it takes on the control kind and
    // the name.
    EXPECT_EQ(GetPoint(job, 5)->type, kControlPointKind);
    EXPECT_TRUE(TextEquals(GetPoint(job, 5)->name, u"PM 7"));

    // The same name again binds to the stored record, whose coordinates stay.
    auto again = Made<ITvControlPoint>(CreateTvControlPoint);
    // If the object kept its own values instead of the record's, GetX would give 99 and not 10.5.
    again->PutX(99.0);
    again->PutY(99.0);
    again->PutName(B(u"PM 7"));
    ASSERT_EQ(As<ICadastralControlPoints>()->AddControlPointObject(again), S_OK);
    double x = 0.0;
    again->GetX(&x);
    EXPECT_EQ(x, 10.5);
    auto missing = Made<ITvControlPoint>(CreateTvControlPoint);
    // Point 6 is not in the job, so the add below finds nothing to tie the control point to and
    // answers S_FALSE.
    _com_ptr_t<ITvControlPointRecord>(missing)->PutPointNoUnchecked(6);
    missing->PutX(1.0);
    missing->PutY(1.0);
    missing->PutName(B(u"X"));
    EXPECT_EQ(As<ICadastralControlPoints>()->AddControlPointObject(missing), S_FALSE);

    ITvControlPoint* out = nullptr;
    ASSERT_EQ(As<ICadastralControlPoints>()->GetControlPoint(5, &out), S_OK);
    // The result code is what counts here, but the reference still has to be given back before out
    // is used again.
    out->Release();
    ASSERT_EQ(As<ICadastralControlPoints>()->GetControlPointByName(B(u"SSM 9"), &out), S_OK);
    out->Release();
    EXPECT_EQ(As<ICadastralControlPoints>()->DeleteControlPointByName(B(u"ssm 9")), S_OK);
    EXPECT_EQ(As<ICadastralControlPoints>()->DeleteControlPoint(5), S_OK);
    // Two deletes empty the list, which also proves that neither the repeated "PM 7" nor the
    // refused "X" left a record behind.
    EXPECT_EQ(job->controlPoints(), nullptr);
}

TEST_F(PacketAccess, ParcelsCopiedAndDeleted) {
    Put(1, 0.0, 0.0);
    Put(2, 0.0, 100.0);
    Put(3, 100.0, 100.0);
    PlanRecord* plan = AddPlan(u"DP 1");
    plan->surveyor = DupText(u"Surveyor");
    ParcelRecord* record = AddParcel(plan, {1, 2, 3});
    // A centroid other than zero, so that its reset in the copy can be seen.
    record->centroidX = record->centroidY = 33.0;
    ITvParcel* parcel = nullptr;
    ASSERT_EQ(As<ICadastralParcels>()->GetParcel(record->objectId, &parcel), S_OK);
    // No plan "DP 2" exists yet. The copy has to create it and take the surveyor over from the
    // source plan.
    ASSERT_EQ(As<ICadastralParcels>()->CopyParcelToPlan(parcel, B(u"DP 2"), B(u"7")), S_OK);
    parcel->Release();
    // The source was the job's sole parcel, so the copy is the record after it.
    const ParcelRecord* copy = record->next;
    ASSERT_NE(copy, nullptr);
    EXPECT_TRUE(TextEquals(copy->name, u"7"));
    EXPECT_EQ(copy->centroidX, 0.0);
    EXPECT_EQ(copy->centroidY, 0.0);
    EXPECT_TRUE(copy->flags & parcelflag::kLocked);
    // The source is joined, because AddParcel sets that flag by default; the copy starts out
    // unjoined and locked.
    EXPECT_FALSE(copy->flags & parcelflag::kJoined);
    ASSERT_NE(copy->plan, nullptr);
    EXPECT_NE(copy->plan, plan);
    EXPECT_TRUE(TextEquals(copy->plan->name, u"DP 2"));
    EXPECT_TRUE(TextEquals(copy->plan->surveyor, u"Surveyor"));

    auto fresh = Made<ITvParcel>(CreateTvParcel);
    fresh->PutName(B(u"9"));
    fresh->PutLocked(VARIANT_FALSE);
    ASSERT_EQ(As<ICadastralParcels>()->AddParcel(fresh), S_OK);
    LONG id = 0;
    fresh->GetNumber(&id);
    const ParcelRecord* added = FindParcelById(job, id);
    ASSERT_NE(added, nullptr);
    EXPECT_TRUE(added->flags & parcelflag::kLocked);  // the lock is not copied

    LONG count = 0;
    As<ICadastralStatistics>()->CountParcels(&count);
    // The three are the source, its copy and the fresh one, of which the source alone is joined.
    // The points stay at three because the copy brings none of its own.
    EXPECT_EQ(count, 3);
    As<ICadastralStatistics>()->CountJoinedParcels(&count);
    EXPECT_EQ(count, 1);
    As<ICadastralStatistics>()->CountPoints(&count);
    EXPECT_EQ(count, 3);

    EXPECT_EQ(As<ICadastralParcels>()->DeleteParcel(id), S_OK);
    EXPECT_EQ(As<ICadastralParcels>()->DeleteParcel(id), S_FALSE);
    // Deleting a corner takes it out of the parcel first.
    EXPECT_EQ(As<ICadastralPoints>()->DeletePoint(2), S_OK);
    EXPECT_EQ(GetPoint(job, 2), nullptr);
    // No line may still name the deleted corner, at either end.
    for (const LineRecord* l = record->lines; l != nullptr; l = l->next) {
        EXPECT_NE(l->from, 2);
        EXPECT_NE(l->to, 2);
    }
    EXPECT_EQ(As<ICadastralPoints>()->DeletePoint(2), S_FALSE);
}

TEST_F(PacketAccess, EmptyJobAnswersAndSessionsOutsideEditMode) {
    double shortest = 0.0;
    EXPECT_EQ(As<ICadastralStatistics>()->GetShortestLine(&shortest), S_OK);
    // With no lines to measure the call still succeeds and gives this value, so a caller cannot
    // tell an empty job by the result code.
    EXPECT_EQ(shortest, 123456789.0);
    FreeAccuracyClasses(job);
    VARIANT categories;
    VariantInit(&categories);
    // This method answers a null pointer with E_INVALIDARG, where others on the packet give
    // E_POINTER.
    EXPECT_EQ(As<ICadastralAccuracies>()->GetAccuracyCategories(nullptr), E_INVALIDARG);
    ASSERT_EQ(As<ICadastralAccuracies>()->GetAccuracyCategories(&categories), S_OK);
    EXPECT_EQ(categories.vt, VT_ARRAY | VT_I4);
    LONG upper = 0;
    SafeArrayGetUBound(categories.parray, 1, &upper);
    // No categories still means a real array: with a lower bound of 0, an upper bound of -1 is a
    // length of 0.
    EXPECT_EQ(upper, -1);
    VariantClear(&categories);
    ITvAccuracy* accuracy = nullptr;
    EXPECT_EQ(As<ICadastralAccuracies>()->GetAccuracy(1, &accuracy), S_FALSE);

    auto plan = Made<ITvPlan>(CreateTvPlan);
    auto parcel = Made<ITvParcel>(CreateTvParcel);
    auto line = Made<ITvLine>(CreateTvLine);
    auto session = As<ICadastralEditSession>();
    // The session calls down to CommitEdits need an edit mode that this new packet is not in, and
    // they decline with S_FALSE. Parsing a number does not depend on the mode.
    EXPECT_EQ(session->EditNewParcelInPlan(plan), S_FALSE);
    EXPECT_EQ(session->EditParcelGroup(parcel), S_FALSE);
    EXPECT_EQ(session->JoinParcelGroup(parcel), S_FALSE);
    EXPECT_EQ(session->EditLinePair(B(u""), line, nullptr), S_FALSE);
    EXPECT_EQ(session->CommitEdits(), S_FALSE);
    double value = 0.0;
    EXPECT_EQ(session->ParseNumber(B(u"12.5"), &value), S_OK);
    EXPECT_EQ(value, 12.5);
    EXPECT_EQ(session->ParseNumber(B(u"abc"), &value), S_FALSE);
}

TEST_F(PacketAccess, AccuracyClassesOfTheCurrentJob) {
    SetDefaultAccuracyClasses(job);
    VARIANT categories;
    VariantInit(&categories);
    ASSERT_EQ(As<ICadastralAccuracies>()->GetAccuracyCategories(&categories), S_OK);
    LONG upper = -1;
    SafeArrayGetUBound(categories.parray, 1, &upper);
    // Element 0 is read next, so an empty array has to stop the test here.
    ASSERT_GE(upper, 0);
    LONG i = 0, category = 0;
    SafeArrayGetElement(categories.parray, &i, &category);
    // Clearing the variant frees the array, so the category is copied out first.
    VariantClear(&categories);
    ITvAccuracy* accuracy = nullptr;
    ASSERT_EQ(As<ICadastralAccuracies>()->GetAccuracy(category, &accuracy), S_OK);
    LONG back = 0;
    EXPECT_EQ(accuracy->GetCategory(&back), S_OK);
    EXPECT_EQ(back, category);
    accuracy->Release();
}

}  // namespace
}  // namespace cadastral::test

namespace cadastral::test {
namespace {

// The query, count and line-point methods on a square parcel 1-2-3-4.
TEST_F(PacketAccess, QueriesCountsAndLinePoints) {
    Put(1, 0.0, 0.0);
    Put(2, 0.0, 100.0);
    Put(3, 100.0, 100.0);
    Put(4, 100.0, 0.0);
    Put(5, 0.0, 40.0);
    Put(6, 500.0, 500.0);
    ParcelRecord* square = AddParcel(AddPlan(u"DP 1"), {1, 2, 3, 4});
    // AddParcel leaves the centroid unset, and FindParcelAt reports it below.
    square->centroidX = square->centroidY = 50.0;
    auto points = As<ICadastralPoints>();
    auto parcels = As<ICadastralParcels>();
    auto lines = As<ICadastralLinePoints>();
    auto statistics = As<ICadastralStatistics>();

    LONG n = 0, id = 0, place = -1;
    double x = 0.0, y = 0.0;
    // The point asked for is about 0.36 from point 2, the root of 0.3² + 0.2², and so within the
    // tolerance of 1.
    EXPECT_EQ(points->FindNearestPoint(0.3, 99.8, 1.0, &n, &x, &y), S_OK);
    EXPECT_EQ(n, 2);
    EXPECT_EQ(y, 100.0);
    EXPECT_EQ(points->FindNearestPoint(50.0, 50.0, 1.0, &n, &x, &y), S_FALSE);
    EXPECT_EQ(points->FindNearestPoint(0.0, 0.0, 1.0, nullptr, &x, &y), E_POINTER);
    EXPECT_EQ(parcels->FindParcelAt(20.0, 70.0, 1.0, &id, &x, &y), S_OK);
    EXPECT_EQ(id, square->objectId);
    // The coordinates returned are the parcel's centroid and not the place asked about, which was
    // 20, 70.
    EXPECT_EQ(x, 50.0);
    EXPECT_EQ(parcels->FindParcelAt(300.0, 300.0, 1.0, &id, &x, &y), S_FALSE);
    // Places count from 0 in line order: 1-2 is 0, 2-3 is 1 and 3-4 is 2. The place asked about is
    // 0.5 from the side at x = 100.
    EXPECT_EQ(parcels->FindNearestLine(99.5, 30.0, 1.0, &id, &place), S_OK);
    EXPECT_EQ(place, 2);  // 3-4
    EXPECT_EQ(parcels->FindNearestLine(50.0, 50.0, 1.0, &id, &place), S_FALSE);

    struct Add {
        LONG from, to, point;
        HRESULT hr;
    } adds[] = {{1, 2, 5, S_OK}, {2, 1, 5, S_FALSE}, {1, 3, 5, S_FALSE}, {3, 4, 6, S_OK}};
    for (const Add& a : adds) EXPECT_EQ(lines->AddLinePoint(a.from, a.to, a.point), a.hr) << a.from << a.to;
    LONG from = 0, to = 0;
    ASSERT_EQ(lines->GetLinePointLine(5, &from, &to), S_OK);
    EXPECT_EQ(from, 1);
    EXPECT_EQ(to, 2);
    // Point 4 is a corner, which does not make it a line point.
    EXPECT_EQ(lines->GetLinePointLine(4, &from, &to), S_FALSE);
    EXPECT_EQ(lines->RemoveLinePoint(6), S_OK);
    EXPECT_EQ(lines->RemoveLinePoint(6), S_FALSE);

    // Line points have no length of their own: the extremes are the lines'.
    struct Count {
        // A pointer to member lets one loop call the five getters, which share a signature. The
        // one line point expected is 5, as 6 has just been removed.
        HRESULT (ICadastralStatistics::*get)(LONG*);
        LONG expected;
    } counts[] = {{&ICadastralStatistics::CountOtherLines, 4},
                  {&ICadastralStatistics::CountConnectionLines, 0},
                  {&ICadastralStatistics::CountRadialLines, 0},
                  {&ICadastralStatistics::CountLinePoints, 1},
                  {&ICadastralStatistics::CountPoints, 6}};
    for (const Count& c : counts) {
        // Several counts are expected to be 0, so the start value has to be something else for an
        // unwritten result to show.
        LONG v = -1;
        EXPECT_EQ((statistics.GetInterfacePtr()->*c.get)(&v), S_OK);
        EXPECT_EQ(v, c.expected);
        EXPECT_EQ((statistics.GetInterfacePtr()->*c.get)(nullptr), E_POINTER);
    }
    double shortest = 0.0, longest = 0.0;
    ASSERT_EQ(statistics->GetShortestLine(&shortest), S_OK);
    ASSERT_EQ(statistics->GetLongestLine(&longest), S_OK);
    EXPECT_DOUBLE_EQ(shortest, 100.0);
    EXPECT_DOUBLE_EQ(longest, 100.0);

    auto session = As<ICadastralEditSession>();
    double feet = 0.0;
    // Feet, then inches with a fraction: 5 feet 3 1/2 inches is 5 + 3.5 / 12, about 5.2917 feet.
    EXPECT_EQ(session->ParseFeetInches(B(u"5-3 1/2"), &feet), S_OK);
    EXPECT_NEAR(feet, 5.0 + 3.5 / 12.0, 1e-12);
    EXPECT_EQ(session->ParseFeetInches(B(u"five"), &feet), S_FALSE);
    BSTR text = nullptr;
    // The angle goes in as radians: 123.5 degrees comes out as 123 degrees 30 minutes 00.
    // Searching at position 0 makes the check a prefix test, so whatever follows the seconds is
    // left open.
    ASSERT_EQ(session->FormatBearingText(123.5 * 3.14159265358979323846 / 180.0, 0, &text), S_OK);
    EXPECT_EQ(Take(text).rfind(u"123\u00b030'00", 0), 0u);
    double bearing = 0.0, distance = 0.0;
    EXPECT_EQ(session->FindLineDimensions(1, 2, &bearing, &distance), S_FALSE);  // edit mode 1
    // Point 6 is used by nothing now; the line point keeps 5.
    ASSERT_EQ(session->DeleteUnusedPoints(), S_OK);
    EXPECT_EQ(GetPoint(job, 6), nullptr);
    EXPECT_NE(GetPoint(job, 5), nullptr);
    EXPECT_NE(GetPoint(job, 1), nullptr);
}

}  // namespace
}  // namespace cadastral::test
