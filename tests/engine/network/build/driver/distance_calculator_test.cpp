/*
 * Checks the distance calculator the build sets up from the projection file beside the streets
 * table. SetUpDistanceCalculator has to succeed before the Measure functions give a result; a
 * failed set-up leaves no calculator, so a measurement afterwards returns false. The lengths are
 * in miles, and one measured degree serves as the yardstick for the vertex list and the scaled
 * segment.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/network/build/driver/BuildLog.h"
#include "engine/network/build/driver/DistanceCalculator.h"
#include "tests/engine/network/build/RecordingSink.h"
#include "tests/support/TempDir.h"

using namespace netbuild;

namespace {

using Logged = buildtest::LogScope;

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace

TEST(BuildDistance, WithoutAProjectionFileTheBuildStops) {
    Logged log;
    testsupport::TempDir dir("distance%n");  // a '%' in the path is text, not format
    const std::u16string source = dir.Win("streets.kvo");
    EXPECT_FALSE(SetUpDistanceCalculator(source.c_str()));
    ASSERT_EQ(log.sink.posts.size(), 1u);
    EXPECT_EQ(log.sink.posts[0], (buildtest::RecordingSink::Post{2, 77, u"Projection file not found." + source}));
    double d = 0;
    EXPECT_FALSE(MeasureDistance({0, 0}, {1, 0}, d));  // no calculator left

    // Now the file exists but cannot be understood, which is a different failure with its own
    // code, 78 instead of 77.
    dir.Write("streets.prj", "PROJCS[broken");
    EXPECT_FALSE(SetUpDistanceCalculator(source.c_str()));
    ASSERT_EQ(log.sink.posts.size(), 2u);
    EXPECT_EQ(log.sink.posts[1], (buildtest::RecordingSink::Post{2, 78, u"Error in creating distance calculator"}));
}

TEST(BuildDistance, MilesOverGeographicCoordinates) {
    Logged log;
    testsupport::TempDir dir("distance");
    dir.Write("streets.prj", ReadFile(std::string(QUILLON_TEST_DATA_DIR) + "/coordsys/projinfo/epsg_4326.prj"));
    ASSERT_TRUE(SetUpDistanceCalculator(dir.Win("streets.kvo").c_str()));
    EXPECT_TRUE(log.sink.posts.empty());
    double degree = 0;
    ASSERT_TRUE(MeasureDistance({0, 0}, {1, 0}, degree));
    // One degree of the equator of a 6,378,137 m sphere, in miles.
    EXPECT_NEAR(degree, 6378137.0 * 0.0174532925199433 / 1609.344, 0.05);
    const double x[] = {0, 1, 2}, y[] = {0, 0, 0};
    double length = -1;
    ASSERT_TRUE(MeasureVertexList(x, y, 3, length));
    EXPECT_NEAR(length, 2 * degree, 1e-9);
    ASSERT_TRUE(MeasureVertexList(x, y, 1, length));
    EXPECT_EQ(length, 0);  // one vertex
    double scaled = 0;
    // Each x is scaled and then shifted: 10 * 0.05 - 0.5 = 0 and 30 * 0.05 - 0.5 = 1, so the
    // segment is the same degree as above.
    ASSERT_TRUE(MeasureScaledSegment(10, 0, 30, 0, 0.05, -0.5, 0, scaled));  // (0, 0) to (1, 0)
    EXPECT_NEAR(scaled, degree, 1e-9);
}
