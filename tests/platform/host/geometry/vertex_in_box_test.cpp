#include <gtest/gtest.h>

#include <vector>

#include "platform/host/geometry/geos_detail.h"

namespace {

host::ShapeData Shape(LONG type, const std::vector<std::vector<double>>& parts) {
    host::ShapeData s;
    s.type = type;
    for (const auto& xy : parts) {
        if (type != host::kMultipoint && type != host::kPoint) s.parts.push_back(static_cast<std::int32_t>(s.PointCount()));
        for (double v : xy) s.xy.push_back(v);
    }
    return s;
}

// Whether the shape meets the box by the full test a box filter makes.
bool Meets(const host::ShapeData& s, const double box[4]) {
    using namespace host::detail;
    host::ShapeData b;
    b.type = host::kEnvelope;
    for (int i = 0; i < 4; ++i) b.box[i] = box[i];
    GEOSGeometry* g = ToGeos(s);
    GEOSGeometry* filter = ToGeos(b);
    const GEOSPreparedGeometry* prepared = GEOSPrepare_r(Geos(), filter);
    const bool meets = g && GEOSPreparedIntersects_r(Geos(), prepared, g) == 1;
    GEOSPreparedGeom_destroy_r(Geos(), prepared);
    GEOSGeom_destroy_r(Geos(), filter);
    if (g) GEOSGeom_destroy_r(Geos(), g);
    return meets;
}

// A vertex in the box answers for the full test; no vertex in it leaves
// the question open (the full test still finds a crossing), and a vertex
// of a part the GEOS form leaves out does not count.
TEST(HasVertexIn, AVertexInTheBoxMeansTheShapeMeetsIt) {
    const double box[4] = {0, 0, 10, 10};
    struct Case {
        const char* name;
        host::ShapeData shape;
        bool vertexIn, meets;
    } cases[] = {
        {"line from inside out", Shape(host::kPolyline, {{5, 5, 20, 5}}), true, true},
        {"line across, ends outside", Shape(host::kPolyline, {{-5, 5, 15, 5}}), false, true},
        {"line beside", Shape(host::kPolyline, {{-5, 20, 15, 20}}), false, false},
        {"vertex on the edge", Shape(host::kPolyline, {{10, 5, 20, 5}}), true, true},
        {"one-point line part inside", Shape(host::kPolyline, {{5, 5}, {20, 20, 30, 30}}), false, false},
        {"polygon round the box", Shape(host::kPolygon, {{-5, -5, -5, 15, 15, 15, 15, -5, -5, -5}}), false, true},
        {"polygon corner in", Shape(host::kPolygon, {{5, 5, 5, 15, 15, 15, 15, 5, 5, 5}}), true, true},
        {"ring of two points inside", Shape(host::kPolygon, {{20, 20, 20, 30, 30, 30, 20, 20}, {5, 5, 6, 6, 5, 5}}),
         false, false},
        {"multipoint, one in", Shape(host::kMultipoint, {{20, 20}, {5, 5}}), true, true},
        {"point outside", Shape(host::kPoint, {{11, 5}}), false, false},
        {"empty", Shape(host::kPolyline, {}), false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(host::detail::HasVertexIn(c.shape, box), c.vertexIn) << c.name;
        EXPECT_EQ(Meets(c.shape, box), c.meets) << c.name;
    }
}

}  // namespace
