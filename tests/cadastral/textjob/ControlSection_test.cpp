/*
 * Checks control point work on small data whose answers can be worked out by hand: the similarity
 * fit on bare arrays, the same fit on a job, and the reading of master files. The job tests keep
 * an order: ComputeControlTransformation fills p and leaves residuals and a status in the control
 * records, ApplyControlTransformation moves the points with p, and WriteTransformationResults
 * reports to the listing. Master file lines are parsed from a table, then a real CSV file updates
 * control points by name.
 */
#include "cadastral/textjob/ControlSection.h"

#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "cadastral/store/AdjustmentOptions.h"
#include "cadastral/store/ControlPoints.h"
#include "cadastral/store/Mstr.h"
#include "cadastral/store/Text.h"
#include "tests/cadastral/store/JobFixture.h"

namespace cadastral::test {
namespace {

std::u16string Wide(const std::string& s) { return std::u16string(s.begin(), s.end()); }
std::string Narrow(const char16_t* s) {
    std::string out;
    for (; s != nullptr && *s != 0; ++s) out.push_back(static_cast<char>(*s));
    return out;
}

TEST(ControlSimilarity, FourPairsFitWithoutRejection) {
    // Target = rotation by 30 degrees, scale 2, shift (100, 200) of the source.
    const double a = 2 * std::cos(M_PI / 6), b = 2 * std::sin(M_PI / 6);
    std::vector<double> src{0, 0, 10, 0, 10, 10, 0, 10}, dst;
    for (std::size_t i = 0; i < src.size(); i += 2)
        dst.insert(dst.end(), {a * src[i] - b * src[i + 1] + 100, b * src[i] + a * src[i + 1] + 200});
    dst[0] += 0.5;  // a bad pair is kept with four pairs
    // One mark per pair, written in place by the fit: blank for a pair in use, '*' for a rejected
    // one. Hence a writable array and not a literal.
    char use[] = "    ";
    double p[6];
    ASSERT_EQ(FitControlSimilarityRejectingOutliers(dst.data(), src.data(), 4, p, use), 0);
    EXPECT_EQ(std::string(use), "    ");
    // The bad pair pulls the parameters away from a and b, so only the shape of a similarity is
    // checked: equal diagonal terms and opposite cross terms.
    EXPECT_NEAR(p[0], p[4], 1e-12);
    EXPECT_NEAR(p[3], -p[1], 1e-12);
}

TEST(ControlSimilarity, AGrossOutlierAmongFiveOrMoreIsRejected) {
    std::vector<double> src{0, 0, 10, 0, 10, 10, 0, 10, 5, 5, 20, 3}, dst;
    for (std::size_t i = 0; i < src.size(); i += 2) dst.insert(dst.end(), {src[i] + 1000, src[i + 1] + 2000});
    dst[8] += 1.0;  // pair 4 is 1 m off
    char use[] = "      ";
    double p[6];
    ASSERT_EQ(FitControlSimilarityRejectingOutliers(dst.data(), src.data(), 6, p, use), 0);
    EXPECT_EQ(std::string(use), "    * ");
    // The source is only shifted, so once pair 4 is out the five others fit exactly. Had it stayed
    // in, its metre would show in p[2] far above 1e-9.
    EXPECT_NEAR(p[0], 1.0, 1e-12);
    EXPECT_NEAR(p[2], 1000.0, 1e-9);
    EXPECT_NEAR(p[5], 2000.0, 1e-9);
    // Small noise on every pair: nothing is rejected.
    for (std::size_t i = 0; i < dst.size(); ++i) dst[i] = src[i] + (i % 2 ? 2000 : 1000) + (i % 3) * 0.001;
    char again[] = "      ";
    ASSERT_EQ(FitControlSimilarityRejectingOutliers(dst.data(), src.data(), 6, p, again), 0);
    EXPECT_EQ(std::string(again), "      ");
}

TEST(ControlSimilarity, DegeneratePairs) {
    double src[] = {5, 5, 5, 5, 5, 5}, dst[] = {1, 2, 3, 4, 5, 6};
    double p[6] = {1, 0, 0, 0, 1, 0};
    // Code 2 leaves p alone, so this call must come before the next one, which overwrites p.
    EXPECT_EQ(FitControlSimilarity(dst, src, 3, p, "   "), 2);  // coincident sources
    EXPECT_EQ(p[0], 1.0);
    // '#' takes a pair out before the fit. One pair is left, too few for the four unknowns of a
    // similarity; code 1 comes with p[0] cleared, so p is no usable transformation then.
    EXPECT_EQ(FitControlSimilarity(dst, src, 3, p, " ##"), 1);
    EXPECT_EQ(p[0], 0.0);
}

class ControlTest : public JobTest {
protected:
    // Callers keep the returned pointer, since the record c lives only for this call.
    ControlPointRecord* Control(const char16_t* name, int32_t number, double x, double y, bool active = true,
                                const char16_t* lotPlan = nullptr) {
        ControlPointRecord c;
        c.name = const_cast<char16_t*>(name);
        c.lotPlan = const_cast<char16_t*>(lotPlan);
        c.number = number;
        c.x = x;
        c.y = y;
        if (active) c.flags |= controlflag::kActive;
        return AddControlPoint(&job, &c);
    }
    std::string Listing() { return Narrow(listing->text); }
    void SetUp() override {
        JobTest::SetUp();
        listing = mstr_new();
    }
    void TearDown() override {
        mstr_free(&listing);
        JobTest::TearDown();
    }
    Mstr* listing = nullptr;
};

// Four corners of a 100 m square shifted by (1000, 2000), with D 20 mm too far in x so that the
// residuals are not all zero. E lies in the middle and is inactive.
TEST_F(ControlTest, TransformationFitsAppliesAndLists) {
    Put(1, 0, 0);
    Put(2, 100, 0);
    Put(3, 100, 100);
    Put(4, 0, 100);
    Put(5, 50, 50, 7.0);
    Control(u"A", 1, 1000, 2000);
    Control(u"B", 2, 1100, 2000);
    Control(u"C", 3, 1100, 2100);
    Control(u"D", 4, 1000.02, 2100);
    Control(u"E", 5, 1050, 2050, false);
    double p[6] = {1, 0, 0, 0, 1, 0};
    ASSERT_EQ(ComputeControlTransformation(&job, p, listing), 0);
    ControlPointRecord* d = FindControlPointInJob(&job, 4);
    // work1 is the control value minus the transformed x. Point 4 is at (0, 100), so p[0] drops
    // out. Least squares spreads D's 0.020 and leaves x residuals of about -0.005, 0, -0.005 and
    // 0.010 at A to D.
    EXPECT_NEAR(d->work1, 1000.02 - (p[1] * 100 + p[2]), 1e-9);
    EXPECT_EQ(d->value2, controlstatus::kUsed);
    // Least squares: the residuals of the used pairs sum to zero.
    double sx = 0, sy = 0;
    for (int32_t n = 1; n <= 4; ++n) {
        sx += FindControlPointInJob(&job, n)->work1;
        sy += FindControlPointInJob(&job, n)->work2;
    }
    EXPECT_NEAR(sx, 0.0, 1e-9);
    EXPECT_NEAR(sy, 0.0, 1e-9);
    char expectedD[80];
    std::snprintf(expectedD, sizeof expectedD, "#   4     1000.020    2100.000 %9.3f %9.3f   D\n", d->work1, d->work2);
    EXPECT_EQ(FindControlPointInJob(&job, 5)->value2, controlstatus::kInactive);
    ApplyControlTransformation(&job, p);
    EXPECT_DOUBLE_EQ(GetPoint(&job, 4)->x, 1000.02);   // held: takes the control value
    // About 1050.005 by the fit, not the 1050 that E holds.
    EXPECT_NEAR(GetPoint(&job, 5)->x, p[0] * 50 + p[1] * 50 + p[2], 1e-9);  // not active: transformed
    EXPECT_EQ(GetPoint(&job, 5)->z, 7.0);
    AdjustmentOptions options;
    EXPECT_EQ(WriteTransformationResults(&job, options, listing), -1);
    std::string text = Listing();
    EXPECT_NE(text.find("TRANSFORMATION RESULTS"), std::string::npos);
    EXPECT_NE(text.find(expectedD), std::string::npos) << text;
    // A control point that was not used has a blank where a used one has '#'.
    EXPECT_NE(text.find("    5     1050.000    2050.000 "), std::string::npos) << text;
}

TEST_F(ControlTest, TransformationFailures) {
    Put(1, 0, 0);
    Control(u"A", 1, 10, 10);
    Control(u"B", 2, 20, 20, false);
    double p[6] = {1, 0, 0, 0, 1, 0};
    // B is inactive, yet its missing point still stops the computation.
    EXPECT_EQ(ComputeControlTransformation(&job, p, listing), 3);
    EXPECT_NE(Listing().find("Error in B  Point Number 2 not in job"), std::string::npos);
    Put(2, 5, 5);
    EXPECT_EQ(ComputeControlTransformation(&job, p, listing), 2);
    EXPECT_NE(Listing().find("Not enough control points, 1 control"), std::string::npos);
    // Unlike the bare fit with one pair, this leaves p[0] as the caller set it.
    EXPECT_EQ(p[0], 1.0);
    AdjustmentOptions options;
    EXPECT_EQ(WriteTransformationResults(&job, options, listing), 1);
}

TEST_F(ControlTest, AControlPointNamingNoParcelDisappears) {
    Put(1, 0, 0);
    ControlPointRecord* c = Control(u"A", 1, 10, 10, true, u"12/DP9");
    // The call removes a control point whose lot is not in the job, so c must not be used after
    // it. One that names no lot counts as tied.
    EXPECT_FALSE(IsControlTied(&job, c));
    EXPECT_EQ(job.controlPoints(), nullptr);
    ControlPointRecord* free = Control(u"B", 1, 10, 10);
    EXPECT_TRUE(IsControlTied(&job, free));
}

// Case does not matter, and only a dot after the last path separator counts, so dir.gma/file has
// no kind.
TEST(MasterFile, KindComesFromTheLastExtension) {
    EXPECT_EQ(MasterFileKindOfPath(u"./a.csv"), MasterFileKind::Csv);
    EXPECT_EQ(MasterFileKindOfPath(u"dir.v2/run.T27"), MasterFileKind::T27);
    EXPECT_EQ(MasterFileKindOfPath(u"x.res.bak"), MasterFileKind::None);
    EXPECT_EQ(MasterFileKindOfPath(u"dir.gma/file"), MasterFileKind::None);
    EXPECT_EQ(MasterFileKindOfPath(u"a.Rpt"), MasterFileKind::Rpt);
}

TEST(MasterFile, OneLineOfEachLayout) {
    struct Case {
        MasterFileKind kind;
        std::string line;
        // 1 for a control point, 0 for a line to pass over, such as a comment or heading, and -1
        // for a bad line.
        int answer;
        // A .T27 name is read after the height, so the PM1 at the start of a line gives no name.
        const char* name;
        double x, y, z;
    } cases[] = {
        // .T27: shorter than 31 characters is bad; exactly 31 has no height.
        {MasterFileKind::T27, "PM1        1000.500    2000.25", -1, "", 0, 0, 0},
        {MasterFileKind::T27, "PM1        1000.500    2000.250", 1, "", 1000.5, 2000.25, kUnset},
        {MasterFileKind::T27, "           1000.500    2000.250    12.300SS123", 1, "SS1", 1000.5, 2000.25, 12.3},
        {MasterFileKind::Res, "      SS1                                          1000.500    2000.250       12.000", 1, "SS1",
         1000.5, 2000.25, 12.0},
        {MasterFileKind::Gma, "@#SS1                     1000.500        2000.250         12.000", 1, "SS1", 1000.5,
         2000.25, 12.0},
        {MasterFileKind::Gma, "# comment", 0, "", 0, 0, 0},
        {MasterFileKind::Fin, "1 1000.5 2000.25 'SS1'", 1, "SS1", 1000.5, 2000.25, kUnset},
        {MasterFileKind::Rpt, "|   SS1223              1000.500        2000.250          12.000", 1, "SS1223   ",
         1000.5, 2000.25, 12.0},
        {MasterFileKind::Rpt, "| pheader", 0, "", 0, 0, 0},
        {MasterFileKind::Csv, "Name,X,Y", 0, "", 0, 0, 0},
        {MasterFileKind::Csv, "P1,1000.5,2000.25", 1, "P1", 1000.5, 2000.25, kUnset},
        {MasterFileKind::Csv, "\"P2\",1000.5,2000.25,0,B,C", 1, "P2", 1000.5, 2000.25, kUnset},
        {MasterFileKind::Csv, "P3,0,2000.25", -1, "", 0, 0, 0},
    };
    for (const Case& c : cases) {
        // Cuts the .T27 name SS123 to SS1, while the .Rpt name SS1223 keeps its full width with
        // blanks.
        int length = 3;
        MasterControlLine out;
        ASSERT_EQ(ParseMasterControlLine(c.kind, Wide(c.line), length, out), c.answer) << c.line;
        if (c.answer != 1) continue;
        EXPECT_EQ(out.name, Wide(c.name)) << c.line;
        EXPECT_DOUBLE_EQ(out.x, c.x) << c.line;
        EXPECT_DOUBLE_EQ(out.y, c.y) << c.line;
        EXPECT_EQ(out.z, c.z) << c.line;
    }
}

TEST_F(ControlTest, CsvMasterFileUpdatesByName) {
    Put(1, 1000, 2000);
    Control(u"P1", 1, 0, 0);
    Control(u"P7", 1, 0, 0);
    std::string path = testing::TempDir() + "master.CSV";
    {
        std::ofstream f(path);
        f << "Name,X,Y\nP1,1000.5,2000.25\nQ9,1001,2001\nbad,x,1\n"
          << "Z1234567890123456789012345678901234567890123456789012345678901234567890123456789,5,5\n";
    }
    Mstr* reports[4] = {mstr_new(), mstr_new(), mstr_new(), mstr_new()};
    UpdateControlFromMasterFile(Wide(path), 2, reports[0], reports[1], reports[2], reports[3]);
    ControlPointRecord* p1 = FindControlPointByName(u"P1");
    EXPECT_DOUBLE_EQ(p1->x, 1000.5);
    EXPECT_DOUBLE_EQ(p1->y, 2000.25);
    EXPECT_NE(p1->flags & controlflag::kUpdated, 0u);
    EXPECT_NE(Narrow(reports[0]->text).find("Error in line 4 Control point:  bad,x,1"), std::string::npos);
    EXPECT_NE(Narrow(reports[1]->text).find("Control Point Q9 not in job at Location 1001.000 2001.000"),
              std::string::npos);
    EXPECT_NE(Narrow(reports[2]->text).find("No value for P7 at Point 1"), std::string::npos);
    EXPECT_NE(Narrow(reports[3]->text).find("Control updated for P1 at Point 1"), std::string::npos);
    // The long line is one line: it is not read again as a second record.
    EXPECT_EQ(Narrow(reports[0]->text).find("line 6"), std::string::npos);
    for (Mstr*& m : reports) mstr_free(&m);
    std::remove(path.c_str());
}

}  // namespace
}  // namespace cadastral::test
