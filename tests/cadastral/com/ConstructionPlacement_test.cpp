#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "cadastral/com/Construction.h"
#include "cadastral/geometry/ParcelQueries.h"
#include "cadastral/store/Drawing.h"
#include "cadastral/store/Text.h"
#include "tests/cadastral/store/JobFixture.h"
#include "tests/cadastral/support/GridTables.h"

namespace cadastral::test {
namespace {

using namespace construction;
constexpr double kPi = 3.14159265358979323846;

class PlacementTest : public JobTest {
protected:
    void TearDown() override {
        EndConstruction();
        JobTest::TearDown();
    }
    struct Side {
        int32_t from, to;
        double bearing, distance;
        int32_t category = 0;
        const char16_t* reference = nullptr;  // name and value of the line's first attribute
    };
    ParcelRecord* Construction(const char16_t* lot, PlanRecord* plan, const std::vector<Side>& sides,
                               int32_t group = 0) {
        ParcelRecord* parcel = StoreParcelCopy(ParcelRecord{});
        ReplaceText(parcel->name, lot);
        parcel->plan = plan;
        parcel->groupId = group;
        for (const Side& s : sides) {
            LineRecord l;
            l.from = s.from;
            l.to = s.to;
            l.bearing = s.bearing;
            l.distance = s.distance;
            l.category = s.category;
            l.type = 0;
            ExtAttribute attribute;
            if (s.reference != nullptr) {
                attribute.name = DupText(s.reference);
                attribute.value = DupText(s.reference + std::char_traits<char16_t>::length(s.reference) + 1);
                l.extAttributes = &attribute;
            }
            AppendLineCopy(parcel, l);
            FreeText(attribute.name);
            FreeText(attribute.value);
        }
        AppendParcel(&job, parcel);
        return parcel;
    }
    PlanRecord* Plan(const char16_t* name) {
        PlanRecord* p = new PlanRecord;
        p->name = DupText(name);
        AppendPlan(&job, p);
        return p;
    }
    Vec2 Corner(int32_t n) {
        Vec2 v{kUnset, kUnset};
        EXPECT_EQ(GetConstructionPointCoords(n, v.x, v.y), 0);
        return v;
    }
    void Label(const char16_t* text, int32_t corner, double x, double y) {
        TextRecord t;
        t.text = const_cast<char16_t*>(text);
        t.point = corner;
        t.x = x;
        t.y = y;
        ASSERT_NE(AddTextToJob(&job, t), nullptr);
    }
    // The triangle 1-2-3: 100 north, 50 east and back.
    std::vector<Side> Triangle() {
        return {{1, 2, 0.0, 100.0}, {2, 3, kPi / 2, 50.0}, {3, 1, kPi + std::atan2(50.0, 100.0), std::hypot(50.0, 100.0)}};
    }
};

// A plan of true-mid bearings is traversed on the grid: from the first
// corner, sides of GeographicLib's mean azimuth and grid length reach the
// grid corners.
TEST_F(PlacementTest, TrueMidBearingsAreTraversedOnTheGrid) {
    Project(kMga56);
    const auto rows = Table("truemid56.txt");
    ASSERT_EQ(rows.size(), 40u);
    double worst = 0.0, plain = 1e9;
    for (const auto& r : rows) {
        const Vec2 a{r[0], r[1]}, b{r[2], r[3]}, c{r[4], r[5]};
        // The second side also entered the other way round, 3 to 2: traversed
        // back from 2.
        for (int mode : {0, 1, 2}) {
            const bool trueMid = mode < 2, reversed = mode == 1;
            EndConstruction();
            ClearJob(&job);
            PlanRecord* plan = Plan(u"DP1");
            plan->flags = trueMid ? (plan->flags | planflag::kTrueMid) : (plan->flags & ~planflag::kTrueMid);
            const Side second = reversed ? Side{3, 2, r[7] * kPi / 180.0 + kPi, PlaneDistance(b, c)}
                                         : Side{2, 3, r[7] * kPi / 180.0, PlaneDistance(b, c)};
            ParcelRecord* p = Construction(u"1", plan,
                                           {{1, 2, r[6] * kPi / 180.0, PlaneDistance(a, b)}, second,
                                            {3, 1, std::atan2(a.x - c.x, a.y - c.y) + 2 * kPi, PlaneDistance(c, a)}});
            ASSERT_EQ(StartConstruction(p, a), 0);
            // Relative to the sides: one correction from the provisional end
            // leaves about a microradian.
            const double miss = std::fmax(PlaneDistance(Corner(2), b), PlaneDistance(Corner(3), c)) /
                                (PlaneDistance(a, b) + PlaneDistance(b, c));
            if (trueMid)
                worst = std::fmax(worst, miss);
            else
                plain = std::fmin(plain, miss);
        }
    }
    EXPECT_LT(worst, 2e-6);
    EXPECT_GT(plain, 1e-4);  // the convergence turns the plain traverse off the corners
    RecordProperty("worst_relative_miss", std::to_string(worst));
}

// Texts that carry the parcel's label at its corners place the construction
// by their similarity, when two or more do and the result stays near the job.
TEST_F(PlacementTest, LabelsAtCornersPlaceTheConstruction) {
    const double turn = 0.3, k = 1.002;
    const Vec2 shift{5000.0, 7000.0};
    auto placed = [&](Vec2 p) {
        return Vec2{k * (std::cos(turn) * p.x + std::sin(turn) * p.y) + shift.x,
                    k * (-std::sin(turn) * p.x + std::cos(turn) * p.y) + shift.y};
    };
    struct Case {
        const char* what;
        std::vector<int32_t> labelled;
        const char16_t* text;
        double jobSize;  // the job's points span this square, 1000 east of the shift
        bool moves;
    } cases[] = {
        {"two labels", {1, 3}, u"7/DP 9", 1000.0, true},
        {"three labels", {1, 2, 3}, u"7/DP 9", 1000.0, true},
        {"one label", {2}, u"7/DP 9", 1000.0, false},
        {"another parcel's label", {1, 3}, u"8/DP 9", 1000.0, false},
        {"farther than three diagonals from the job", {1, 3}, u"7/DP 9", 100.0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EndConstruction();
        ClearJob(&job);
        Put(900, shift.x - c.jobSize / 2 + 1000.0, shift.y - c.jobSize / 2);
        Put(901, shift.x + c.jobSize / 2 + 1000.0, shift.y + c.jobSize / 2);
        ParcelRecord* p = Construction(u"7", Plan(u"DP 9"), Triangle());
        const Vec2 drawn[] = {{0.0, 0.0}, {0.0, 100.0}, {50.0, 100.0}};
        for (int32_t n : c.labelled) {
            const Vec2 at = placed(drawn[n - 1]);
            Label(c.text, n, at.x, at.y);
        }
        Label(u"7/DP 9", 5, 0.0, 0.0);  // no such corner
        ASSERT_EQ(StartConstruction(p, Vec2{0.0, 0.0}), 0);
        for (int32_t n = 1; n <= 3; ++n) {
            const Vec2 expected = c.moves ? placed(drawn[n - 1]) : drawn[n - 1];
            EXPECT_NEAR(Corner(n).x, expected.x, 1e-6) << n;
            EXPECT_NEAR(Corner(n).y, expected.y, 1e-6) << n;
        }
    }
}

// The commit: a corner on another construction parcel's line becomes its
// line point; the points at the end of connection lines are reference marks
// named by the line's reference unless that is "ReferenceLine"; a text with
// a parcel's label names the corner's point and lets go of the corner.
TEST_F(PlacementTest, CommitMakesLinePointsReferenceMarksAndLabelledPoints) {
    Put(101, 1000.0, 1000.0);
    Put(102, 1000.0, 1100.0);
    PlanRecord* plan = Plan(u"DP 9");
    std::vector<Side> a = Triangle();
    a.push_back({3, 9, kPi / 2, 10.0, 3, u"PM\0PM 1234"});
    a.push_back({3, 10, 0.0, 10.0, 3, u"ReferenceLine\0line"});
    a.push_back({1, 11, kPi, 10.0, 3});
    ParcelRecord* first = Construction(u"7", plan, a, 4);
    // West of the side 1-2, with corner 4 half-way along it.
    ParcelRecord* second =
        Construction(u"8", plan, {{4, 7, 1.5 * kPi, 30.0}, {7, 8, 0.0, 50.0}, {8, 2, kPi / 2, 30.0}, {2, 4, kPi, 50.0}}, 4);
    TextRecord label;
    label.text = const_cast<char16_t*>(u"8/DP 9");
    label.point = 7;
    ASSERT_NE(AddTextToJob(&job, label), nullptr);

    ASSERT_EQ(StartConstruction(first, Vec2{0.0, 0.0}), 0);
    EXPECT_NEAR(Corner(4).y, 50.0, 1e-9);
    ASSERT_EQ(JoinToJobPoint(101, 1), 0);
    ASSERT_GE(JoinToJobPoint(102, 2), 0);
    ASSERT_EQ(CommitConstruction(), 0);

    auto pointAt = [&](double x, double y) {
        const PointRecord* p = FindNearestPoint(job.points, x, y, 1e-6);
        EXPECT_NE(p, nullptr) << x << " " << y;
        return p;
    };
    const PointRecord* four = pointAt(1000.0, 1050.0);
    ParcelRecord* owner = nullptr;
    const LineRecord* entry = four ? FindLinePointRecord(&job, four->number, &owner) : nullptr;
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(owner, first);
    EXPECT_EQ(entry->from, 101);
    EXPECT_EQ(entry->to, 102);
    EXPECT_EQ(CountLines(second), 4);
    EXPECT_EQ(CountLines(first), 7);

    struct Mark {
        double x, y;
        int32_t type;
        const char16_t* name;
    } marks[] = {{1060.0, 1100.0, 4, u"PM 1234"}, {1050.0, 1110.0, 0, u""}, {1000.0, 990.0, 4, u""},
                 {1050.0, 1100.0, 0, u""}, {970.0, 1050.0, 2, u"8/DP 9"}};
    for (const Mark& m : marks) {
        const PointRecord* p = pointAt(m.x, m.y);
        if (p == nullptr) continue;
        EXPECT_EQ(p->type, m.type) << m.x << " " << m.y;
        EXPECT_EQ(std::u16string(p->name ? p->name : u""), m.name) << m.x << " " << m.y;
    }
    // The joined corners keep their points as they were.
    EXPECT_EQ(GetPoint(&job, 101)->type, 0);
    const TextRecord* text = FirstText(&job);
    EXPECT_EQ(text->point, kNone);
    EXPECT_NEAR(text->x, 970.0, 1e-9);
    EXPECT_NEAR(text->y, 1050.0, 1e-9);
    EXPECT_TRUE(first->flags & parcelflag::kJoined);
    EXPECT_TRUE(second->flags & parcelflag::kJoined);
}

}  // namespace
}  // namespace cadastral::test
