/*
 * Checks the survey calculations reached through ITovelFunctions: inverses, offsets, height
 * factors and point merges. FunctionsTest makes the object alone and hands it a job with SetJob,
 * while the other two tests ask a packet for it. Points go straight into the job and are then
 * addressed by number, so Put has to come before the call that reads them.
 */
#include "cadastral/com/Functions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "cadastral/com/Interfaces.h"
#include "cadastral/com/Packet.h"
#include "cadastral/store/Values.h"
#include "platform/com/ptr.h"
#include "platform/win32/bstr.h"
#include "tests/cadastral/com/PacketFixture.h"
#include "tests/cadastral/store/JobFixture.h"

namespace cadastral::test {
namespace {

// The scale factor makes grid and ground lengths differ: on the central meridian 1000 m on the
// ellipsoid is 999.6 m on the grid.
const char* kMga56 =
    "PROJCS[\"GDA94 / MGA zone 56\",GEOGCS[\"GDA94\",DATUM[\"Geocentric_Datum_of_Australia_1994\","
    "SPHEROID[\"GRS 1980\",6378137,298.257222101]],PRIMEM[\"Greenwich\",0],UNIT[\"degree\",0.0174532925199433]],"
    "PROJECTION[\"Transverse_Mercator\"],PARAMETER[\"latitude_of_origin\",0],PARAMETER[\"central_meridian\",153],"
    "PARAMETER[\"scale_factor\",0.9996],PARAMETER[\"false_easting\",500000],PARAMETER[\"false_northing\",10000000],"
    "UNIT[\"metre\",1]]";

class FunctionsTest : public JobTest {
protected:
    void SetUp() override {
        JobTest::SetUp();
        IUnknown* made = nullptr;
        ASSERT_EQ(CreateFunctionsObject(&made), S_OK);
        functions = _com_ptr_t<ITovelFunctions>(made, false);
        // Building one smart pointer from another queries for the interface and leaves null when
        // it is not answered, hence the check before SetJob.
        _com_ptr_t<ITovelFunctionsJob> attach(functions);
        ASSERT_TRUE(attach);
        attach->SetJob(&job);
    }
    _com_ptr_t<ITovelFunctions> functions;
};

TEST_F(FunctionsTest, InverseOnAnArbitraryGridAndMissingPoints) {
    Put(1, 1000.0, 2000.0, 10.0);
    Put(2, 1300.0, 2400.0, 20.0);
    Put(3, 1150.0, 2200.0);
    // The sevens show whether a refused call leaves its results alone.
    double bearing = 7, distance = 7, ground = 7, mid = 7;
    ASSERT_EQ(functions->Inverse(1, 2, &bearing, &distance, &ground, &mid), S_OK);
    EXPECT_DOUBLE_EQ(distance, 500.0);
    // Bearings run clockwise from north, so east goes first: 300 east and 400 north give about
    // 0.6435 rad.
    EXPECT_NEAR(bearing, std::atan2(300.0, 400.0), 1e-12);
    // Without a projection there is no scale or convergence to apply, so the equality is exact.
    EXPECT_EQ(ground, distance);
    EXPECT_EQ(mid, bearing);
    double b2 = 7, d2 = 7, g2 = 7, m2 = 7;
    EXPECT_EQ(functions->Inverse(1, 9, &b2, &d2, &g2, &m2), S_FALSE);
    EXPECT_EQ(b2, 7.0);
    EXPECT_EQ(functions->Inverse(1, 2, nullptr, &d2, &g2, &m2), E_POINTER);
    double offset = 7;
    ASSERT_EQ(functions->InverseWithOffset(1, 2, 3, &b2, &d2, &offset), S_OK);
    EXPECT_NEAR(offset, 0.0, 1e-9);  // the third point on the line
    Put(4, 1000.0 + 400.0, 2000.0 - 300.0);  // 500 m off the line, square to it
    // The sign follows the side: (400, -300) lies to the right of the line heading (300, 400), and
    // the result is positive.
    ASSERT_EQ(functions->InverseWithOffset(1, 2, 4, &b2, &d2, &offset), S_OK);
    EXPECT_NEAR(offset, 500.0, 1e-9);
    double factor = 0;
    double at[2] = {1000.0, 2000.0};
    ASSERT_EQ(functions->HeightFactor(at, 100.0, &factor), S_OK);
    EXPECT_EQ(factor, 1.0);
    BSTR empty = SysAllocString(u"");
    double v = 3.0;
    EXPECT_EQ(functions->ParseDistanceText(empty, &v), S_FALSE);
    EXPECT_EQ(v, 3.0);
    SysFreeString(empty);
    BSTR message = nullptr;
    EXPECT_EQ(functions->MergePointsInEnvelope(nullptr, 0.1, &message), S_OK);  // an empty box
    EXPECT_EQ(functions->MergePoints(1, 99, nullptr), E_POINTER);
}

// Ground distances of a projected fabric against GeodSolve's geodesics
// lifted to the mean height.
TEST_F(FunctionsTest, InverseGroundDistanceAgreesWithGeodSolve) {
    Project(kMga56);
    std::ifstream in(std::string(QUILLON_TEST_DATA_DIR) + "/cadastral/fabric56.txt");
    std::string line;
    double worst = 0.0;
    int rows = 0;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream s(line);
        double e1, n1, e2, n2, h, expected;
        s >> e1 >> n1 >> e2 >> n2 >> h >> expected;
        Put(1, e1, n1, h);
        Put(2, e2, n2, h);
        double bearing, distance, ground, mid;
        ASSERT_EQ(functions->Inverse(1, 2, &bearing, &distance, &ground, &mid), S_OK);
        worst = std::fmax(worst, std::fabs(ground - expected));
        // The mid bearing differs from the grid bearing by about the grid
        // convergence (under 3 degrees in the zone), never a quarter turn.
        EXPECT_LT(std::fabs(std::remainder(mid - bearing, 2 * kPi)), 0.05);
        ++rows;
    }
    // A data file that does not open ends the loop at once with worst still 0; the row count is
    // what catches that.
    EXPECT_EQ(rows, 300);
    EXPECT_LT(worst, 0.001);
    RecordProperty("worst_ground_distance_m", std::to_string(worst));
}

TEST(FunctionsObject, ThePacketHandsOutOneOnItsJob) {
    IUnknown* made = nullptr;
    ASSERT_EQ(CreatePacketObject(&made), S_OK);
    _com_ptr_t<ICadastralPacket> packet(made, false);
    IUnknown* raw = nullptr;
    ASSERT_EQ(packet->GetFunctions(&raw), S_OK);
    _com_ptr_t<ITovelFunctions> functions(raw, false);
    ASSERT_TRUE(functions);
    ASSERT_TRUE(_com_ptr_t<ITovelFunctionsLines>(functions));
    // The functions keep the packet, and so its job, alive.
    packet = nullptr;
    double b, d, g, m;
    // Inverse has to reach the job here, after the test's own packet pointer is gone; a job
    // without points answers S_FALSE.
    EXPECT_EQ(functions->Inverse(1, 2, &b, &d, &g, &m), S_FALSE);
    EXPECT_EQ(packet.GetInterfacePtr(), nullptr);
}

class FunctionsOnPacket : public PacketTest {};

TEST_F(FunctionsOnPacket, CurveCentresInTheEnvelopeMeetAtTheirMean) {
    Put(1, 80.0, 100.0);
    Put(2, 120.0, 100.0);
    Put(21, 100.02, 100.0);
    Put(22, 99.98, 100.04);
    PlanRecord* plan = AddPlan(u"DP 5");
    ParcelRecord* a = AddParcel(plan, {1, 2});
    // The same line run the other way, so its radius takes the opposite sign for the same curve.
    ParcelRecord* b = AddParcel(plan, {2, 1});
    a->lines->radius = 20.0;
    a->lines->centrePoint = 21;
    b->lines->radius = -20.0;
    b->lines->centrePoint = 22;
    IUnknown* raw = nullptr;
    ASSERT_EQ(As<ICadastralPacket>()->GetFunctions(&raw), S_OK);
    _com_ptr_t<ITovelFunctions> functions(raw, false);
    // A null envelope is an error here, while MergePointsInEnvelope answers S_OK to one.
    EXPECT_EQ(functions->MergeCentrePointsInEnvelope(nullptr), E_POINTER);
    // The box holds 21 and 22 but not the line ends at x 80 and 120. The centres meet at ((100.02
    // + 99.98) / 2, (100.0 + 100.04) / 2) = (100.0, 100.02), and the lower number survives.
    ASSERT_EQ(functions->MergeCentrePointsInEnvelope(Envelope(90.0, 90.0, 110.0, 110.0)), S_OK);
    EXPECT_EQ(GetPoint(job, 22), nullptr);
    EXPECT_NEAR(GetPoint(job, 21)->x, 100.0, 1e-12);
    EXPECT_NEAR(GetPoint(job, 21)->y, 100.02, 1e-12);
    // The line that named 22 must follow the merge, or it would refer to a deleted point.
    EXPECT_EQ(b->lines->centrePoint, 21);
}

}  // namespace
}  // namespace cadastral::test
