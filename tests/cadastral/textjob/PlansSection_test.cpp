/*
 * Feeds small text jobs with plan, parcel and point records through OpenTextJob and checks the
 * plans, parcels and lines that come out. The fixture resets the job, writes each text into a
 * temporary directory and answers message boxes with Yes, so that a refused record does not stop
 * the read. One test also writes the job back as text, and the last one calls the date, type and
 * category helpers directly, without a job.
 */
#include "cadastral/textjob/PlansSection.h"

#include <gtest/gtest.h>

#include <string>

#include "cadastral/store/Text.h"
#include "cadastral/textjob/JobParameters.h"
#include "cadastral/textjob/TextJob.h"
#include "platform/win32/dialog.h"
#include "tests/cadastral/store/JobFixture.h"
#include "tests/cadastral/support/JobGenerator.h"
#include "tests/support/TempDir.h"

namespace cadastral::test {
namespace {

class PlansTest : public JobTest {
protected:
    void SetUp() override {
        JobTest::SetUp();
        ResetJobToDefaults(&job);
    }
    void TearDown() override {
        // The policy is not held by the fixture, so it would outlast the test and keep a pointer
        // to a vector that is gone.
        win32::SetMessageBoxPolicy(nullptr);
        JobTest::TearDown();
    }
    // The message texts land in boxes when a vector is given. The policy captures that pointer, so
    // the vector must live as long as the policy can be called.
    int Open(const std::string& text, std::vector<std::u16string>* boxes = nullptr) {
        dir.Write("j.acs", text);
        win32::SetMessageBoxPolicy([boxes](HWND, std::u16string_view t, std::u16string_view, UINT) {
            if (boxes) boxes->emplace_back(t);
            return IDYES;
        });
        return OpenTextJob(&job, dir.Win("j.acs"), 0, nullptr);
    }
    testsupport::TempDir dir{"cadastral-plans"};
};

TEST_F(PlansTest, GeneratedParcelsReadWithTheirLines) {
    JobGeneratorOptions o;
    o.lotsAcross = 4;
    o.lotsDeep = 2;
    JobGenerator g(o);
    ASSERT_EQ(Open(g.Generate()), 0);
    int parcels = 0, linePoints = 0, curves = 0;
    for (ParcelRecord* p = job.parcels(); p; p = p->next) {
        ++parcels;
        EXPECT_TRUE(p->flags & parcelflag::kJoined);
        ASSERT_NE(p->plan, nullptr);
        EXPECT_TRUE(TextEquals(p->plan->surveyDate, u"1950-03-12"));
        for (LineRecord* l = p->lines; l; l = l->next) {
            linePoints += (l->flags & lineflag::kLinePoint) != 0;
            // A centre point of -1 marks a straight line; a curve holds a point number here.
            curves += l->centrePoint != -1;
        }
        EXPECT_NEAR(LineAt(p, 1)->bearing, 1.5707963267948966, 1e-12);
    }
    // 4 lots across times 2 deep.
    EXPECT_EQ(parcels, 8);
    EXPECT_EQ(linePoints, 4);
    EXPECT_EQ(curves, 2);
    EXPECT_TRUE(TextEquals(job.plans()->description, u"Lots \"A\" \\ B"));
}

TEST_F(PlansTest, RecordCases) {
    std::vector<std::u16string> boxes;
    ASSERT_EQ(Open("[POINTS]\nPT=1,X=0,Y=0\nPT=2,X=10,Y=0\nPT=3,X=10,Y=10\n"
                   "[PLANS]\nName=\"DP1\",Units=f,SurveyDate=\"25-12-2005\"\nName=\"dp1\",Units=L\n"
                   "Name=\"DP2\",Units=X\nName=\"DP3\",Units=Metres,LodgedDate=\"25/12/2005\"\n"
                   "[PARCELS]\n"
                   "Plan=\"DP9\",Lot=\"1\",Date=\"01-02-1999\",Units=F,TrueMid,FROM=5,FROM=6,TO=7,Brg=900000,Dist=10\n"
                   "Plan=\"DP1\",Lot=\"2\",Date=\"1990-01-01\",LotAccuracy=9,From=1,To=2,Brg=900000,Dist=10,Type=0\n"
                   "Plan=\"DP1\",Lot=\"3\",From=8,To=8,Brg=900000,Dist=10\n"
                   "Plan=\"DP1\",Lot=\"4\",From=1,To=2,Brg=900000,Dist=10,LineAccuracy=9\n"
                   "Plan=\"DP1\",Lot=\"5\",Joined,From=1,To=9,Brg=900000,Dist=10\n",
                   &boxes),
              0);
    CurrentJobScope scope(&job);
    PlanRecord* dp1 = FindPlanByName(u"DP1");
    ASSERT_NE(dp1, nullptr);
    // The later record "dp1" with Units=L does not change this; the unit read as a small f is held
    // as F.
    EXPECT_EQ(dp1->distanceUnit, u'F');
    EXPECT_TRUE(TextEquals(dp1->surveyDate, u"2005-12-25"));
    // An unknown unit costs the whole plan record, not just the field.
    EXPECT_EQ(FindPlanByName(u"DP2"), nullptr);
    EXPECT_EQ(FindPlanByName(u"DP3")->distanceUnit, u'M');
    EXPECT_TRUE(TextEquals(FindPlanByName(u"DP3")->lodgedDate, u"25/12/2005"));
    // A plan made from a parcel: its units, true-mid and date.
    PlanRecord* dp9 = FindPlanByName(u"DP9");
    ASSERT_NE(dp9, nullptr);
    EXPECT_EQ(dp9->distanceUnit, u'F');
    EXPECT_TRUE(dp9->flags & planflag::kTrueMid);
    // The text is read day first: 01-02-1999 is the first of February.
    EXPECT_TRUE(TextEquals(dp9->surveyDate, u"1999-02-01"));
    ParcelRecord* lot1 = FindParcelByNames(u"1", u"DP9");
    ASSERT_NE(lot1, nullptr);
    EXPECT_EQ(CountLines(lot1), 1);  // FROM=5 alone was dropped
    ParcelRecord* lot2 = FindParcelByNames(u"2", u"DP1");
    ASSERT_NE(lot2, nullptr);
    // LotAccuracy=9 is brought down to 7 and the parcel stays, while LineAccuracy=9 on lot 4
    // refuses the whole parcel.
    EXPECT_EQ(lot2->accuracy, 7);
    EXPECT_EQ(lot2->lines->type, 0);
    // A line without a Type holds kNoType, not 0, which is how a given Type=0 can be told apart
    // and written back.
    EXPECT_EQ(lot1->lines->type, kNoType);
    EXPECT_TRUE(TextEquals(dp1->surveyDate, u"2005-12-25"));  // the parcel's date does not replace it
    EXPECT_EQ(FindParcelByNames(u"3", u"DP1"), nullptr);
    EXPECT_EQ(FindParcelByNames(u"4", u"DP1"), nullptr);
    // Lot 5 is joined, so its points must exist, and 9 is not among the three read. Lot 1 also
    // names points that do not exist, but it is not joined and is kept.
    EXPECT_EQ(FindParcelByNames(u"5", u"DP1"), nullptr);
    std::u16string all;
    // The messages are run together so that the checks do not depend on which box held which text.
    for (auto& b : boxes) all += b;
    EXPECT_NE(all.find(u"Bad Units value."), std::u16string::npos);
    EXPECT_NE(all.find(u"Error on parcel line at pt 8\n  *  Error is in parcel, on or above this line number"),
              std::u16string::npos);
    EXPECT_NE(all.find(u"Invalid Line Accuracy 9"), std::u16string::npos);
    EXPECT_NE(all.find(u"Point Number 9 does not exist."), std::u16string::npos);
    // Written back: the plan no parcel uses too, Type=0 stays.
    std::u16string content;
    ASSERT_TRUE(TextJobContent(&job, 0, content, nullptr));
    EXPECT_NE(content.find(u"\nName=\"DP3\",LodgedDate=\"25/12/2005\",Units=M\n"), std::u16string::npos);
    EXPECT_NE(content.find(u"Plan=\"DP1\",Lot=\"2\",LotAccuracy=7,&\n    From=1,To=2,Brg= 900000,Dist=10.0000,Type=0\n"),
              std::u16string::npos);
}

TEST_F(PlansTest, TheOpenLooksUpCategoriesOfTypedLines) {
    // One record can hold several lines: a From begins the next line, and the fields after it
    // belong to that line.
    ASSERT_EQ(Open("[PARCELS]\nPlan=\"DP1\",Lot=\"5\",From=1,To=2,Brg=900000,Dist=10,Type=995,"
                   "From=2,To=3,Brg=900000,Dist=10,Type=995,Cat=1,From=3,To=1,Brg=900000,Dist=10,Type=30\n"),
              0);
    ASSERT_NE(job.parcels(), nullptr);
    EXPECT_EQ(LineAt(job.parcels(), 1)->category, 2);
    EXPECT_EQ(LineAt(job.parcels(), 2)->category, 1);  // a category read stays
    EXPECT_EQ(LineAt(job.parcels(), 3)->category, 0);
}

TEST(PlansSection, Helpers) {
    struct Case {
        // The types from 994 to 999 are tested one by one because the category changes at each
        // step there.
        int32_t type, category;
    } cases[] = {{22, 3}, {21, 5}, {29, 5}, {900, 1}, {994, 1}, {995, 2}, {996, 3}, {997, 0}, {998, 4}, {999, 3}, {30, 0}};
    for (const Case& c : cases) EXPECT_EQ(CategoryOfLineType(c.type), c.category) << c.type;
    std::u16string d = u"25-12-2005";
    EXPECT_EQ(ConvertDayMonthYear(d), 0);
    EXPECT_EQ(d, u"2005-12-25");
    d = u"2005-12-25";
    // 0 means that the text was turned round, 1 that it was not in day-first form.
    EXPECT_EQ(ConvertDayMonthYear(d), 1);
    EXPECT_EQ(std::u16string(ExtAttTypeName(6)), u"VT_NULL");
    EXPECT_TRUE(IsConnectionCategory(2));
    EXPECT_FALSE(IsSpecialCategory(5));
}

}  // namespace
}  // namespace cadastral::test
