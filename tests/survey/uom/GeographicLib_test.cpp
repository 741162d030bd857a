// Degrees, minutes and seconds against GeographicLib's DMS encoding: the
// coordinates of two point shapefiles (the projected one taken to
// geographic with PROJ's cs2cs) and a seeded table of angles with the
// edges, at precisions 0 to 4.
#ifdef QUILLON_HAVE_GEOGRAPHICLIB

#include <GeographicLib/DMS.hpp>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>

#include "platform/win32/bytes.h"
#include "tests/support/TempDir.h"
#include "tests/survey/uom/UomSupport.h"

using namespace uomtest;

namespace {

// The points of a point shapefile: the 100-byte header, then records of
// an 8-byte header, the shape type and x, y.
std::vector<std::pair<double, double>> Points(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    win32::ByteReader r(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    std::vector<std::pair<double, double>> points;
    if (!r.Bytes(100)) return points;
    while (r.Left() >= 28) {
        r.Bytes(8);
        const uint32_t type = r.U32();
        const double x = survey::GetDouble(r), y = survey::GetDouble(r);
        if (r.Ok() && type == 1) points.emplace_back(x, y);
    }
    return points;
}

// Our text in GeographicLib's notation ('d' for the degree sign).
std::string Ours(IUOMFormat* dms, double angle, LONG precision) {
    std::string s = Utf8(Format(dms, angle, precision));
    const std::string degree = "\xC2\xB0";
    const std::size_t at = s.find(degree);
    if (at != std::string::npos) s.replace(at, degree.size(), "d");
    if (survey::DecimalSeparator() != u'.')
        for (char& c : s)
            if (c == static_cast<char>(survey::DecimalSeparator())) c = '.';
    return s;
}

// GeographicLib signs a value that rounds to all zeros; the format writes
// no sign then.
std::string Theirs(double angle, unsigned precision) {
    std::string s = GeographicLib::DMS::Encode(angle, GeographicLib::DMS::SECOND, precision);
    if (!s.empty() && s[0] == '-' && s.find_first_of("123456789") == std::string::npos) s.erase(0, 1);
    return s;
}

struct Checked {
    std::size_t count = 0, mismatches = 0;
    std::string first;
};

void Check(IUOMFormat* dms, double angle, Checked& c) {
    for (unsigned p = 0; p <= 4; ++p) {
        ++c.count;
        const std::string ours = Ours(dms, angle, static_cast<LONG>(p));
        const std::string theirs = Theirs(angle, p);
        if (ours != theirs) {
            if (c.mismatches++ == 0) {
                char buffer[64];
                std::snprintf(buffer, sizeof buffer, "%.17g", angle);
                c.first = std::string(buffer) + " p" + std::to_string(p) + ": " + ours + " vs " + theirs;
            }
            continue;
        }
        // The text reads back to within half its last digit.
        const Parsed back = Parse(dms, Format(dms, angle, static_cast<LONG>(p)));
        const double half = 0.5 * std::pow(10.0, -static_cast<double>(p)) / 3600;
        if (back.hr != S_OK || std::fabs(back.value - angle) > half * (1 + 1e-9) + 1e-12) {
            if (c.mismatches++ == 0) c.first = "read back " + ours;
        }
    }
}

TEST(DmsAgainstGeographicLib, SeededAnglesAndEdges) {
    const auto dms = Dms(4);
    Checked c;
    std::mt19937_64 random(20261231);
    std::uniform_real_distribution<double> angle(-360.0, 360.0);
    for (int i = 0; i < 100000; ++i) Check(dms, angle(random), c);
    for (double edge : {-0.0000001, 359.9999999, 0.0, 1.0 / 60, 30.0 / 60, 59.0 / 60, -1.0 / 60, 12.5, 45.0, 90.0,
                        1.0 + 59.0 / 60 + 59.999951 / 3600, 10.99999999, -10.99999999, 359.99999999})
        Check(dms, edge, c);
    for (int m = 0; m < 60 * 360; m += 7) Check(dms, m / 60.0, c);
    EXPECT_EQ(c.mismatches, 0u) << c.first;
    EXPECT_GT(c.count, 500000u);
}

TEST(DmsAgainstGeographicLib, ShapefileCoordinates) {
    const auto dms = Dms(4);
    Checked c;
    for (const auto& [x, y] : Points(QUILLON_TEST_DATA_DIR "/shapefiles/naturalearth_cities.shp")) {
        Check(dms, x, c);
        Check(dms, y, c);
    }
    const std::size_t cities = c.count;
    EXPECT_GT(cities, 100u);
    // The Ontario places are projected: PROJ's cs2cs takes them to
    // geographic coordinates.
    const auto projected = Points(QUILLON_TEST_DATA_DIR "/ontario/popplaces.shp");
    ASSERT_FALSE(projected.empty());
    testsupport::TempDir dir("dms-cs2cs");
    {
        std::ofstream xy(dir.Path() + "/xy.txt");
        xy.precision(17);
        for (const auto& [x, y] : projected) xy << x << ' ' << y << '\n';
    }
    std::ifstream prj(QUILLON_TEST_DATA_DIR "/ontario/popplaces.prj");
    std::string wkt((std::istreambuf_iterator<char>(prj)), std::istreambuf_iterator<char>());
    while (!wkt.empty() && (wkt.back() == '\n' || wkt.back() == '\r')) wkt.pop_back();
    std::ofstream(dir.Path() + "/crs.txt") << wkt;
    const std::string command = "cs2cs -f %.12f \"$(cat '" + dir.Path() + "/crs.txt')\" +proj=longlat +datum=NAD83 < '" +
                                dir.Path() + "/xy.txt' 2>/dev/null";
    FILE* pipe = ::popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string out;
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
    if (::pclose(pipe) != 0 && out.empty()) GTEST_SKIP() << "cs2cs (proj-bin) is not installed";
    std::istringstream lines(out);
    std::size_t places = 0;
    for (double lon, lat, h; lines >> lon >> lat >> h; ++places) {
        Check(dms, lon, c);
        Check(dms, lat, c);
    }
    EXPECT_EQ(places, projected.size());
    EXPECT_EQ(c.mismatches, 0u) << c.first;
}

}  // namespace

#endif
