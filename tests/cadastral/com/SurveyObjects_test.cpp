/*
 * Drives the survey objects through their COM interfaces in two states. Detached objects come from
 * Made with a creator function and answer from their own data. Bound ones are fetched from an
 * interface of the job, and their puts are checked by reading the job's records directly. Tests of
 * bound objects fill the job first, since the lookup needs an existing number or id. Results are
 * compared with exact codes because S_FALSE is itself a success code, so a SUCCEEDED test could
 * not tell a refused put from an accepted one.
 */
#include <gtest/gtest.h>

#include "cadastral/com/ObjectInterfaces.h"
#include "cadastral/store/ControlPoints.h"
#include "tests/cadastral/com/PacketFixture.h"

namespace cadastral::test {
namespace {

class SurveyObjects : public PacketTest {};

TEST_F(SurveyObjects, DetachedPointKeepsItsOwnCopy) {
    auto point = Made<ITvPoint>(CreateTvPoint);
    ASSERT_TRUE(point);
    double v = 0.0;
    EXPECT_EQ(point->GetConvergence(&v), S_FALSE);  // no coordinates yet
    EXPECT_EQ(point->PutX(250.5), S_OK);
    EXPECT_EQ(point->GetX(&v), S_OK);
    EXPECT_EQ(v, 250.5);
    LONG n = 0;
    EXPECT_EQ(point->PutPointNo(7), S_OK);
    EXPECT_EQ(point->GetPointNo(&n), S_OK);
    EXPECT_EQ(n, 7);
    EXPECT_EQ(point->GetPointNo(nullptr), E_POINTER);
    // Range checks of the puts.
    EXPECT_EQ(point->PutType(6), S_FALSE);
    // Accepting 5 right after 6 was refused pins the upper limit of the type at 5.
    EXPECT_EQ(point->PutType(5), S_OK);
    EXPECT_EQ(point->PutCategory(2), S_FALSE);
    // Attributes of a detached point are refused.
    VARIANT a;
    // Converting to the other interface is a QueryInterface on the same object, so this still
    // addresses the detached point. The temporary pointer drops its reference at the end of the
    // statement.
    EXPECT_EQ(_com_ptr_t<ITvExtendedAttributes>(point)->AddAttribute(B(u"k"), VT_I4), S_FALSE);
    EXPECT_EQ(_com_ptr_t<ITvExtendedAttributes>(point)->GetAttribute(B(u"k"), &a), S_FALSE);
}

TEST_F(SurveyObjects, BooleanPutsTakeOnlyTrueExceptTheCentrePoint) {
    auto point = Made<ITvPoint>(CreateTvPoint);
    VARIANT_BOOL b = 0;
    // The row order matters. The put of 1 follows VARIANT_TRUE, which is -1, so a historical flag
    // that reads false shows that the put cleared it instead of being ignored. The same 1 counts
    // as true for the centre point, while 2 is false for both.
    struct Case {
        VARIANT_BOOL put;
        VARIANT_BOOL historical, centre;
    } cases[] = {{VARIANT_TRUE, VARIANT_TRUE, VARIANT_TRUE}, {1, VARIANT_FALSE, VARIANT_TRUE},
                 {0, VARIANT_FALSE, VARIANT_FALSE}, {2, VARIANT_FALSE, VARIANT_FALSE}};
    for (const Case& c : cases) {
        point->PutHistorical(c.put);
        point->PutCenterPoint(c.put);
        point->GetHistorical(&b);
        EXPECT_EQ(b, c.historical) << c.put;
        point->GetCenterPoint(&b);
        EXPECT_EQ(b, c.centre) << c.put;
    }
}

TEST_F(SurveyObjects, BoundPointWritesThroughToTheJob) {
    Put(3, 100.0, 100.0);
    Put(4, 50.0, 50.0);
    ITvPoint* raw = nullptr;
    ASSERT_EQ(As<ICadastralPoints>()->GetPointObject(3, &raw), S_OK);
    // The false argument takes over the reference that GetPointObject handed out. With the default
    // an extra reference would be added and the point would never be released.
    _com_ptr_t<ITvPoint> point(raw, false);
    // A bound point cannot be renumbered. The two lookups after the refusal show that record 3
    // kept its number and that no record 9 appeared.
    EXPECT_EQ(point->PutPointNo(9), E_UNEXPECTED);
    EXPECT_EQ(GetPoint(job, 3)->number, 3);
    EXPECT_EQ(GetPoint(job, 9), nullptr);
    // A coordinate put moves the point in the x order.
    EXPECT_EQ(point->PutX(10.0), S_OK);
    EXPECT_EQ(GetPoint(job, 3)->x, 10.0);
    // Point 4 at x 50 stood before point 3 at x 100. With x now 10, point 3 must lead the list, so
    // a put that changed only the stored value without relinking the record would fail here.
    EXPECT_EQ(job->points.head->number, 3);
    EXPECT_EQ(point->PutName(B(u"PEG")), S_OK);
    EXPECT_TRUE(TextEquals(GetPoint(job, 3)->name, u"PEG"));
    VARIANT date;
    VariantInit(&date);
    EXPECT_EQ(point->GetLegalStartDate(&date), S_FALSE);
    date.vt = VT_DATE;
    date.date = 37930.0;  // 2003-11-05
    EXPECT_EQ(point->PutLegalStartDate(date), S_OK);
    // A VT_DATE counts days from 30 December 1899. The whole number 37930 carries no time of day,
    // so it survives the trip through year-month-day text and compares exactly below.
    EXPECT_TRUE(TextEquals(GetPoint(job, 3)->legalStartDate, u"2003-11-05"));
    VARIANT back;
    VariantInit(&back);
    EXPECT_EQ(point->GetLegalStartDate(&back), S_OK);
    EXPECT_EQ(back.vt, VT_DATE);
    EXPECT_EQ(back.date, 37930.0);
    // Only the variant type changes; the old number is still in date.date. The type alone must
    // therefore decide that the date is cleared.
    date.vt = VT_NULL;
    EXPECT_EQ(point->PutLegalStartDate(date), S_OK);
    EXPECT_TRUE(TextEquals(GetPoint(job, 3)->legalStartDate, u""));
}

TEST_F(SurveyObjects, ExtendedAttributesOfABoundRecord) {
    Put(1, 0.0, 0.0);
    ITvPoint* raw = nullptr;
    ASSERT_EQ(As<ICadastralPoints>()->GetPointObject(1, &raw), S_OK);
    _com_ptr_t<ITvExtendedAttributes> attributes(raw);
    // The attribute pointer holds a reference of its own from QueryInterface, so the raw one can
    // go at once and the object stays alive.
    raw->Release();
    EXPECT_EQ(attributes->AddAttribute(B(u"Width"), VT_R8), S_OK);
    EXPECT_EQ(attributes->AddAttribute(B(u"Owner"), VT_BSTR), S_OK);
    EXPECT_EQ(attributes->AddAttribute(B(u"Money"), VT_CY), S_FALSE);
    EXPECT_EQ(attributes->AddAttribute(B(u"WIDTH"), VT_I2), S_OK);  // exists: unchanged
    // Names match without regard to case, so adding WIDTH as a 16-bit integer found Width and left
    // its type a real.
    EXPECT_EQ(GetPoint(job, 1)->extAttributes->type, kExtR8);
    VARIANT v;
    EXPECT_EQ(attributes->GetAttribute(B(u"width"), &v), S_OK);
    EXPECT_EQ(v.vt, VT_NULL);  // a real without value
    // Missing values differ by type: a real without a value answers S_OK with VT_NULL, while a
    // text without one answers S_FALSE with VT_EMPTY.
    EXPECT_EQ(attributes->GetAttribute(B(u"Owner"), &v), S_FALSE);
    EXPECT_EQ(v.vt, VT_EMPTY);
    EXPECT_EQ(attributes->GetAttribute(B(u"Nothing"), &v), S_FALSE);
    VARIANT put;
    VariantInit(&put);
    put.vt = VT_R8;
    put.dblVal = 2.5;
    EXPECT_EQ(attributes->SetAttribute(B(u"Width"), put), S_OK);
    EXPECT_EQ(attributes->GetAttribute(B(u"Width"), &v), S_OK);
    EXPECT_EQ(v.vt, VT_R8);
    EXPECT_EQ(v.dblVal, 2.5);
    put.vt = VT_EMPTY;
    // Width exists, so this refusal comes from the empty variant and not from the name.
    EXPECT_EQ(attributes->SetAttribute(B(u"Width"), put), S_FALSE);
    EXPECT_EQ(attributes->SetAttribute(B(u"Nothing"), put), S_FALSE);
    ITvAttributeNames* names = nullptr;
    ASSERT_EQ(attributes->GetAttributeNames(&names), S_OK);
    BSTR name = nullptr;
    ASSERT_EQ(names->Next(&name), S_OK);
    EXPECT_EQ(Take(name), u"Width");
    ASSERT_EQ(names->Next(&name), S_OK);
    EXPECT_EQ(Take(name), u"Owner");
    // There is no third name: the second add of WIDTH made no entry. Names come back in the order
    // they were added and as first spelled.
    EXPECT_EQ(names->Next(&name), S_FALSE);
    names->Reset();
    ASSERT_EQ(names->Next(&name), S_OK);
    EXPECT_EQ(Take(name), u"Width");
    names->Release();
}

TEST_F(SurveyObjects, ParcelClosureAndPlanFlags) {
    Put(1, 0.0, 0.0);
    Put(2, 0.0, 100.0);
    Put(3, 100.0, 100.0);
    Put(4, 100.0, 0.0);
    PlanRecord* plan = AddPlan(u"DP 1");
    ParcelRecord* record = AddParcel(plan, {1, 2, 3, 4});
    ITvParcel* raw = nullptr;
    ASSERT_EQ(As<ICadastralParcels>()->GetParcel(record->objectId, &raw), S_OK);
    _com_ptr_t<ITvParcel> parcel(raw, false);
    double ratio = 0.0;
    EXPECT_EQ(parcel->GetMiscloseRatio(&ratio), S_OK);
    EXPECT_EQ(ratio, 100000.0);
    double extra = 0.0;
    EXPECT_EQ(parcel->GetMiscloseExtra(&extra), E_FAIL);
    ITvPlan* p = nullptr;
    ASSERT_EQ(parcel->GetPlan(&p), S_OK);
    _com_ptr_t<ITvPlan> boundPlan(p, false);
    EXPECT_EQ(boundPlan->PutInternalAngles(VARIANT_TRUE), S_FALSE);  // used by a parcel
    EXPECT_EQ(boundPlan->PutInternalAngles(VARIANT_FALSE), S_OK);
    LONG units = 0;
    EXPECT_EQ(boundPlan->GetDistanceUnits(&units), S_OK);
    EXPECT_EQ(boundPlan->PutDistanceUnits(99), S_FALSE);
    ITvLine* line = nullptr;
    ASSERT_EQ(parcel->GetLine(2, &line), S_OK);
    LONG from = 0;
    line->GetFromPoint(&from);
    EXPECT_EQ(from, 3);
    double x = 0.0, y = 0.0;
    EXPECT_EQ(line->GetToCoordinates(&x, &y), S_OK);
    EXPECT_EQ(x, 100.0);
    EXPECT_EQ(y, 0.0);
    line->Release();
    EXPECT_EQ(parcel->GetLine(4, &line), S_FALSE);
    double box[4];
    EXPECT_EQ(parcel->GetExtent(&box[0], &box[1], &box[2], &box[3]), S_OK);
    EXPECT_EQ(box[2], 100.0);
    // Detached parcels refuse what needs a job's record.
    auto detached = Made<ITvParcel>(CreateTvParcel);
    EXPECT_EQ(detached->GetPlan(&p), kNotBound);
    EXPECT_EQ(detached->GetLine(0, &line), kNotBound);
    EXPECT_EQ(detached->DeleteLines(), kNotBound);
    // A detached plan's own copy is never made a parcel's plan.
    auto loose = Made<ITvPlan>(CreateTvPlan);
    EXPECT_EQ(parcel->PutPlan(loose), E_INVALIDARG);
    // The refused put must leave the earlier link to the plan in place.
    EXPECT_EQ(record->plan, plan);
    BSTR label = nullptr;
    EXPECT_EQ(_com_ptr_t<ITvParcelRecord>(parcel)->GetLabel(&label), S_OK);
    EXPECT_FALSE(Take(label).empty());
}

TEST_F(SurveyObjects, ControlPointRecordAccess) {
    Put(5, 10.0, 20.0);
    auto control = Made<ITvControlPoint>(CreateTvControlPoint);
    EXPECT_EQ(control->PutPointNo(6), E_FAIL);  // no such job point
    EXPECT_EQ(control->PutPointNo(5), S_OK);
    _com_ptr_t<ITvControlPointRecord> record(control);
    EXPECT_EQ(record->PutPointNoUnchecked(0), E_FAIL);
    // The unchecked put skips the lookup in the job, so 777 passes although no such point exists.
    // Zero is still refused.
    EXPECT_EQ(record->PutPointNoUnchecked(777), S_OK);
    EXPECT_EQ(record->PutLotPlan(B(u"")), S_OK);
    ControlPointRecord* r = nullptr;
    record->GetRecord(&r);
    EXPECT_EQ(r->lotPlan, nullptr);
    BSTR text = nullptr;
    control->PutAccuracyXY(B(u"0.01"));
    EXPECT_EQ(control->GetAccuracyXY(&text), S_OK);
    EXPECT_EQ(Take(text), u"");  // shown only with a name
    control->PutName(B(u"SSM 1"));
    EXPECT_EQ(control->GetAccuracyXY(&text), S_OK);
    // The accuracy was kept while it was hidden: naming the point brings it back without a second
    // put.
    EXPECT_EQ(Take(text), u"0.01");
    LONG state = 0;
    control->GetState(&state);
    EXPECT_EQ(state, 0);  // new: inactive, on its lot bit
    // A control point has no attribute list to keep a value in.
    EXPECT_EQ(_com_ptr_t<ITvExtendedAttributes>(control)->AddAttribute(B(u"Mark"), VT_BSTR), S_FALSE);
}

}  // namespace
}  // namespace cadastral::test
