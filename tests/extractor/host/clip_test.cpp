// The clip of feature geometries by the boundary, the topological operator
// and the output grid of the full extraction.
#include <geos_c.h>
#include <gtest/gtest.h>
#include <shapefil.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>
#include <set>
#include <string>
#include <utility>

#include "extractor/host/HostFeatures.h"
#include "extractor/kvo/KvoExtractors.h"

namespace dda {
namespace {

GEOSContextHandle_t Geos() {
    static GEOSContextHandle_t h = GEOS_init_r();
    return h;
}

using GeosPtr = std::unique_ptr<GEOSGeometry, void (*)(GEOSGeometry*)>;
GeosPtr Own(GEOSGeometry* g) {
    return GeosPtr(g, [](GEOSGeometry* p) {
        if (p) GEOSGeom_destroy_r(Geos(), p);
    });
}

GeosPtr FromWkt(const std::string& wkt) {
    GEOSWKTReader* r = GEOSWKTReader_create_r(Geos());
    GEOSGeometry* g = GEOSWKTReader_read_r(Geos(), r, wkt.c_str());
    GEOSWKTReader_destroy_r(Geos(), r);
    return Own(g);
}

// A host geometry of WKT, through its shapefile record (WKB would need a
// reader of its own; GEOS writes the parts we need as WKT).
HostGeometryPtr HostOf(const std::string& wkt) {
    GeosPtr g = FromWkt(wkt);
    const int type = GEOSGeomTypeId_r(Geos(), g.get());
    std::vector<double> xy;
    std::vector<int> parts;
    auto add = [&](const GEOSCoordSequence* q) {
        unsigned n = 0;
        GEOSCoordSeq_getSize_r(Geos(), q, &n);
        parts.push_back(static_cast<int>(xy.size() / 2));
        for (unsigned i = 0; i < n; ++i) {
            double x = 0, y = 0;
            GEOSCoordSeq_getX_r(Geos(), q, i, &x);
            GEOSCoordSeq_getY_r(Geos(), q, i, &y);
            xy.insert(xy.end(), {x, y});
        }
    };
    std::uint32_t shapeType = 0;
    if (type == GEOS_POINT) {
        shapeType = 1;
        add(GEOSGeom_getCoordSeq_r(Geos(), g.get()));
    } else if (type == GEOS_LINESTRING) {
        shapeType = 3;
        add(GEOSGeom_getCoordSeq_r(Geos(), g.get()));
    } else {
        shapeType = 5;
        // Shapefile rings run clockwise.
        GeosPtr ring = Own(GEOSGeom_clone_r(Geos(), GEOSGetExteriorRing_r(Geos(), g.get())));
        char ccw = 0;
        GEOSCoordSeq_isCCW_r(Geos(), GEOSGeom_getCoordSeq_r(Geos(), ring.get()), &ccw);
        if (ccw) ring = Own(GEOSReverse_r(Geos(), ring.get()));
        add(GEOSGeom_getCoordSeq_r(Geos(), ring.get()));
    }
    decore::shp_t s;
    const int n = static_cast<int>(xy.size() / 2);
    s.Create(shapeType, n, shapeType == 1 ? 0 : static_cast<int>(parts.size()), 0);
    if (shapeType != 1)
        for (size_t k = 0; k < parts.size(); ++k) decore::StoreInt32(s.GetParts() + 4 * k, parts[k]);
    s.SetPoints(xy.data());
    s.RecomputeExtent();
    return ShapeToHostGeometry(s, nullptr);
}

GeosPtr GeosOf(IHostGeometry* g) {
    decore::shp_t s;
    HostGeometryToShape(g, s);
    const std::uint32_t type = s.GetType();
    std::string wkt;
    auto point = [&](int i) {
        char text[64];
        std::snprintf(text, sizeof text, "%.17g %.17g", decore::LoadDouble(s.GetPoint(i)), decore::LoadDouble(s.GetPointY(i)));
        return std::string(text);
    };
    auto run = [&](int from, int to) {
        std::string t;
        for (int i = from; i < to; ++i) t += (i > from ? "," : "") + point(i);
        return "(" + t + ")";
    };
    const int n = s.GetPointCount();
    if (type == 1) return FromWkt("POINT(" + point(0) + ")");
    if (type == 8) {
        for (int i = 0; i < n; ++i) wkt += (i ? "," : "") + std::string("(") + point(i) + ")";
        return FromWkt("MULTIPOINT(" + wkt + ")");
    }
    const int p = s.GetPartCount();
    for (int k = 0; k < p; ++k) {
        const int from = decore::LoadInt32(s.GetPart(k)), to = k + 1 < p ? decore::LoadInt32(s.GetPart(k + 1)) : n;
        wkt += (k ? "," : "") + (type == 5 ? "(" + run(from, to) + ")" : run(from, to));
    }
    return FromWkt((type == 5 ? "MULTIPOLYGON(" : "MULTILINESTRING(") + wkt + ")");
}

// GEOS's own intersection of the boundary and the geometry, of the
// geometry's dimension; null when that is empty.
GeosPtr Expected(const std::string& boundary, const std::string& geometry) {
    GeosPtr b = FromWkt(boundary), g = FromWkt(geometry);
    GeosPtr cut = Own(GEOSIntersection_r(Geos(), b.get(), g.get()));
    const int dim = GEOSGeom_getDimensions_r(Geos(), g.get());
    std::vector<GEOSGeometry*> keep;
    for (int k = 0; k < GEOSGetNumGeometries_r(Geos(), cut.get()); ++k) {
        const GEOSGeometry* part = GEOSGetGeometryN_r(Geos(), cut.get(), k);
        if (GEOSGeom_getDimensions_r(Geos(), part) == dim && !GEOSisEmpty_r(Geos(), part))
            keep.push_back(GEOSGeom_clone_r(Geos(), part));
    }
    if (keep.empty()) return Own(nullptr);
    return Own(GEOSGeom_createCollection_r(Geos(), GEOS_GEOMETRYCOLLECTION, keep.data(), static_cast<unsigned>(keep.size())));
}

const std::string kBoundary = "POLYGON((0 0,10 0,10 10,0 10,0 0))";

struct Feature {
    const char* name;
    const char* wkt;
    bool inside;
    bool meets;  // not disjoint from the boundary
};

// Points, lines and polygons inside, crossing, touching and outside.
const Feature kFeatures[] = {
    {"point inside", "POINT(5 5)", true, true},
    {"point on the edge", "POINT(10 5)", false, true},
    {"point outside", "POINT(15 5)", false, false},
    {"line inside", "LINESTRING(2 2,8 8)", true, true},
    {"line crossing", "LINESTRING(-5 5,15 5)", false, true},
    {"line touching", "LINESTRING(10 5,15 5)", false, true},
    {"line outside", "LINESTRING(12 0,12 10)", false, false},
    {"polygon inside", "POLYGON((2 2,2 8,8 8,8 2,2 2))", true, true},
    {"polygon crossing", "POLYGON((5 5,5 15,15 15,15 5,5 5))", false, true},
    {"polygon touching", "POLYGON((10 0,10 10,20 10,20 0,10 0))", false, true},
    {"polygon outside", "POLYGON((20 0,20 10,30 10,30 0,20 0))", false, false},
};

TEST(ClipGeometry, ModesAgainstGeos) {
    for (const Feature& f : kFeatures) {
        for (int mode : {kNoClipping, kClip, kSkip}) {
            SCOPED_TRACE(std::string(f.name) + ", mode " + std::to_string(mode));
            HostGeometryPtr g = HostOf(f.wkt);
            HostGeometryPtr b = HostOf(kBoundary);
            ASSERT_TRUE(g && b);
            HostGeometryPtr result = ClipGeometry(g, b, mode);
            if (f.inside) {
                // A copy of the geometry in every mode.
                ASSERT_TRUE(result);
                EXPECT_NE(result.GetInterfacePtr(), g.GetInterfacePtr());
                EXPECT_EQ(GEOSEquals_r(Geos(), GeosOf(result).get(), FromWkt(f.wkt).get()), 1);
                continue;
            }
            if (mode == kSkip) {
                EXPECT_FALSE(result);
            } else if (mode == kNoClipping) {
                // The geometry itself when it meets the boundary.
                if (f.meets) {
                    EXPECT_EQ(result.GetInterfacePtr(), g.GetInterfacePtr());
                } else {
                    EXPECT_FALSE(result);
                }
            } else {
                GeosPtr expected = Expected(kBoundary, f.wkt);
                ASSERT_EQ(static_cast<bool>(result), static_cast<bool>(expected));
                if (expected) {
                    EXPECT_EQ(GEOSEquals_r(Geos(), GeosOf(result).get(), expected.get()), 1);
                }
            }
        }
    }
}

// Box boundaries, with points along their sides or not, and polygons that
// are no box; inside a box the envelope alone decides, as GEOS would.
TEST(ClipGeometry, BoxBoundaries) {
    struct Case {
        const char* boundary;
        bool box;
    };
    const Case cases[] = {
        {"POLYGON((0 0,10 0,10 10,0 10,0 0))", true},
        {"POLYGON((0 0,0 10,5 10,10 10,10 4,10 0,3 0,0 0))", true},
        {"POLYGON((0 0,10 0,10 10,5 2,0 0))", false},
        {"POLYGON((0 0,10 0,10 10,0 10,0 5,5 5,0 5,0 0))", false},
        {"POLYGON((0 0,10 0,10 10,0 10,0 0,10 0,10 10,0 10,0 0))", false},  // round twice
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.boundary);
        HostGeometryPtr b = HostOf(c.boundary);
        ASSERT_TRUE(b);
        double box[4] = {};
        ASSERT_EQ(BoxBoundaryOf(b, box), c.box);
        if (!c.box) continue;
        EXPECT_EQ(box[0], 0);
        EXPECT_EQ(box[2], 10);
        for (const Feature& f : kFeatures) {
            SCOPED_TRACE(f.name);
            HostGeometryPtr g = HostOf(f.wkt);
            EXPECT_EQ(static_cast<bool>(ClipGeometry(g, b, kSkip, box)), f.inside);
        }
    }
}

// ---- A boundary made of the features' own edges ----------------------------------

struct County {
    std::string name;
    decore::shp_t shape;
};

// The North Carolina counties of the test data (NAD27, no holes).
std::vector<County> Counties() {
    const std::string base = QUILLON_TEST_DATA_DIR "/shapefiles/nc";
    SHPHandle shp = SHPOpen(base.c_str(), "rb");
    DBFHandle dbf = DBFOpen(base.c_str(), "rb");
    std::vector<County> out;
    if (!shp || !dbf) {
        if (shp) SHPClose(shp);
        if (dbf) DBFClose(dbf);
        return out;
    }
    const int name = DBFGetFieldIndex(dbf, "NAME");
    for (int i = 0; i < DBFGetRecordCount(dbf); ++i) {
        SHPObject* o = SHPReadObject(shp, i);
        County c;
        c.name = DBFReadStringAttribute(dbf, i, name);
        c.shape.Create(5, o->nVertices, o->nParts, 0);
        for (int k = 0; k < o->nParts; ++k) decore::StoreInt32(c.shape.GetParts() + 4 * k, o->panPartStart[k]);
        std::vector<double> xy;
        for (int k = 0; k < o->nVertices; ++k) xy.insert(xy.end(), {o->padfX[k], o->padfY[k]});
        c.shape.SetPoints(xy.data());
        c.shape.RecomputeExtent();
        SHPDestroyObject(o);
        out.push_back(std::move(c));
    }
    SHPClose(shp);
    DBFClose(dbf);
    return out;
}

// A shape of a GEOS polygon or multipolygon: outer rings clockwise, holes
// counter-clockwise.
decore::shp_t ShapeOfGeos(const GEOSGeometry* g) {
    std::vector<double> xy;
    std::vector<int> parts;
    auto ring = [&](const GEOSGeometry* r, bool outer) {
        GeosPtr copy = Own(GEOSGeom_clone_r(Geos(), r));
        char ccw = 0;
        GEOSCoordSeq_isCCW_r(Geos(), GEOSGeom_getCoordSeq_r(Geos(), copy.get()), &ccw);
        if ((ccw != 0) == outer) copy = Own(GEOSReverse_r(Geos(), copy.get()));
        const GEOSCoordSequence* q = GEOSGeom_getCoordSeq_r(Geos(), copy.get());
        unsigned n = 0;
        GEOSCoordSeq_getSize_r(Geos(), q, &n);
        parts.push_back(static_cast<int>(xy.size() / 2));
        for (unsigned i = 0; i < n; ++i) {
            double x = 0, y = 0;
            GEOSCoordSeq_getXY_r(Geos(), q, i, &x, &y);
            xy.insert(xy.end(), {x, y});
        }
    };
    for (int k = 0; k < GEOSGetNumGeometries_r(Geos(), g); ++k) {
        const GEOSGeometry* poly = GEOSGetGeometryN_r(Geos(), g, k);
        ring(GEOSGetExteriorRing_r(Geos(), poly), true);
        for (int h = 0; h < GEOSGetNumInteriorRings_r(Geos(), poly); ++h) ring(GEOSGetInteriorRingN_r(Geos(), poly, h), false);
    }
    decore::shp_t s;
    s.Create(5, static_cast<int>(xy.size() / 2), static_cast<int>(parts.size()), 0);
    for (size_t k = 0; k < parts.size(); ++k) decore::StoreInt32(s.GetParts() + 4 * k, parts[k]);
    s.SetPoints(xy.data());
    s.RecomputeExtent();
    return s;
}

// Distinct points of each part of a shape, and its area by the shoelace.
struct PartCheck {
    std::size_t fewestDistinct = 1000000;
    double area = 0;
};
PartCheck CheckParts(const decore::shp_t& s) {
    PartCheck c;
    const int n = s.GetPointCount(), p = s.GetPartCount();
    for (int k = 0; k < p; ++k) {
        const int from = decore::LoadInt32(s.GetPart(k)), to = k + 1 < p ? decore::LoadInt32(s.GetPart(k + 1)) : n;
        std::set<std::pair<double, double>> distinct;
        double a = 0;
        for (int i = from; i < to; ++i) {
            const double x = decore::LoadDouble(s.GetPoint(i)), y = decore::LoadDouble(s.GetPointY(i));
            distinct.insert({x, y});
            if (i > from) a += decore::LoadDouble(s.GetPoint(i - 1)) * y - x * decore::LoadDouble(s.GetPointY(i - 1));
        }
        c.fewestDistinct = std::min(c.fewestDistinct, distinct.size());
        c.area += -a / 2;  // shapefile outer rings run clockwise
    }
    return c;
}

// The union of four counties cut from the layer itself shares its edges
// with their neighbours: the neighbours meet it in lines only and are
// dropped, the four come out whole. ogr2ogr -makevalid -clipsrc gives these
// four rows with these areas (GDAL 3.6, GEOS). The same boundary once
// projected to an Albers system and back, as an extraction projects it
// into the map's system and into the layer's, is displaced in the last
// places of its coordinates: the answer stays the same, with no sliver of
// a neighbour and no ring of fewer than 3 distinct points.
TEST(ClipGeometry, ABoundaryOfTheFeaturesOwnEdgesCutsNoSlivers) {
    const std::vector<County> counties = Counties();
    ASSERT_EQ(counties.size(), 100u);
    const std::vector<std::pair<std::string, double>> expected = {
        {"Orange", 0.103680383399478}, {"Durham", 0.0770273539383197}, {"Wake", 0.218812391874962}, {"Chatham", 0.18027778067335}};
    std::vector<GEOSGeometry*> chosen;
    for (const County& c : counties)
        for (const auto& e : expected)
            if (c.name == e.first) chosen.push_back(GeosOf(ShapeToHostGeometry(c.shape, nullptr)).release());
    ASSERT_EQ(chosen.size(), 4u);
    GeosPtr all = Own(GEOSGeom_createCollection_r(Geos(), GEOS_GEOMETRYCOLLECTION, chosen.data(), 4));
    GeosPtr joined = Own(GEOSUnaryUnion_r(Geos(), all.get()));
    const decore::shp_t boundaryShape = ShapeOfGeos(joined.get());

    const std::u16string data = u"" QUILLON_TEST_DATA_DIR;
    auto nad27 = DDAPtr<IDDASpatialReference>::Attach(SpatialReferenceFromFile((data + u"/shapefiles/nc.prj").c_str()));
    auto albers = DDAPtr<IDDASpatialReference>::Attach(SpatialReferenceFromFile((data + u"/coordsys/projinfo/epsg_5070.prj").c_str()));
    ASSERT_TRUE(nad27 && albers);
    for (bool roundTrip : {false, true}) {
        SCOPED_TRACE(roundTrip ? "projected and back" : "as cut");
        HostGeometryPtr boundary = ShapeToHostGeometry(boundaryShape, HostReferenceOf(nad27.get()));
        ASSERT_TRUE(boundary);
        if (roundTrip) {
            ASSERT_TRUE(SUCCEEDED(boundary->Project(HostReferenceOf(albers.get()))));
            ASSERT_TRUE(SUCCEEDED(boundary->Project(HostReferenceOf(nad27.get()))));
            decore::shp_t moved;
            HostGeometryToShape(boundary, moved);
            EXPECT_FALSE(moved == boundaryShape);  // displaced, as the case needs
        }
        std::vector<std::pair<std::string, double>> got;
        for (const County& c : counties) {
            HostGeometryPtr result = ClipGeometry(ShapeToHostGeometry(c.shape, HostReferenceOf(nad27.get())), boundary, kClip);
            if (!result) continue;
            decore::shp_t s;
            HostGeometryToShape(result, s);
            const PartCheck check = CheckParts(s);
            EXPECT_GE(check.fewestDistinct, 3u) << c.name;
            got.push_back({c.name, check.area});
        }
        // The ring of a county that meets the four at one corner, as a line:
        // no length inside, however the corner moved.
        for (const County& c : counties) {
            if (c.name != "Nash") continue;
            decore::shp_t line = c.shape;
            line.SetType(kGeometryPolyline);
            EXPECT_FALSE(ClipGeometry(ShapeToHostGeometry(line, HostReferenceOf(nad27.get())), boundary, kClip));
        }
        ASSERT_EQ(got.size(), expected.size());
        for (std::size_t k = 0; k < got.size(); ++k) {
            EXPECT_EQ(got[k].first, expected[k].first);
            EXPECT_NEAR(got[k].second, expected[k].second, (roundTrip ? 1e-7 : 1e-12) * expected[k].second) << got[k].first;
        }
    }
}

decore::shp_t Square(double x0, double y0, double size) {
    decore::shp_t s;
    s.Create(5, 5, 1, 0);
    decore::StoreInt32(s.GetParts(), 0);
    const double xy[] = {x0, y0, x0, y0 + size, x0 + size, y0 + size, x0 + size, y0, x0, y0};
    s.SetPoints(xy);
    s.RecomputeExtent();
    return s;
}

TEST(TopologicalOperator, AnswersAndItsCache) {
    auto op = DDAPtr<IDDATopologicalOperator>::Attach(CreateTopologicalOperator());
    decore::shp_t boundary = Square(0, 0, 10);
    decore::shp_t inner = Square(2, 2, 2), far = Square(20, 20, 2), across = Square(8, 8, 4);
    EXPECT_TRUE(op->Contains(&boundary, &inner));
    EXPECT_FALSE(op->Contains(&boundary, &across));
    EXPECT_TRUE(op->IsDisjoint(&boundary, &far));
    EXPECT_FALSE(op->IsDisjoint(&boundary, &across));
    CDoubleBox8 box;
    box.kind = CDoubleBox8::kBox;
    box.xmin = 1, box.xmax = 3, box.ymin = 1, box.ymax = 3;
    EXPECT_TRUE(op->ContainsExtent(&boundary, &box));
    EXPECT_FALSE(op->IsDisjointFromExtent(&boundary, &box));
    std::unique_ptr<decore::shp_t> cut(op->Intersect(&across, &boundary));
    ASSERT_TRUE(cut);
    CDoubleBox8 e;
    cut->GetEnvelope(e);
    EXPECT_EQ(e.xmin, 8);
    EXPECT_EQ(e.xmax, 10);
    EXPECT_FALSE(std::unique_ptr<decore::shp_t>(op->Intersect(&far, &boundary)));
    // A new boundary in the same object (the address reused): the answers
    // follow the new shape, never the geometry cached for the old one.
    boundary = Square(100, 100, 10);
    EXPECT_FALSE(op->Contains(&boundary, &inner));
    EXPECT_TRUE(op->IsDisjoint(&boundary, &inner));
    // An empty cached operand is refused.
    decore::shp_t empty;
    EXPECT_THROW(op->Contains(&empty, &inner), _com_error);
}

// Block boxes against a box boundary and a triangle: a box with no width or
// height is the point or segment it covers, with inclusive bounds.
TEST(TopologicalOperator, FlatExtentsAreTestedAsTheirPointsAndSegments) {
    auto op = DDAPtr<IDDATopologicalOperator>::Attach(CreateTopologicalOperator());
    decore::shp_t square = Square(0, 0, 10);
    decore::shp_t triangle;
    triangle.Create(5, 4, 1, 0);
    decore::StoreInt32(triangle.GetParts(), 0);
    const double corners[] = {0, 0, 0, 10, 10, 0, 0, 0};
    triangle.SetPoints(corners);
    triangle.RecomputeExtent();
    struct Case {
        const char* name;
        decore::shp_t* boundary;
        double xmin, ymin, xmax, ymax;
        bool contains, disjoint;
    } cases[] = {
        {"point inside", &square, 5, 5, 5, 5, true, false},
        {"point on an edge", &square, 0, 5, 0, 5, true, false},
        {"point at a corner", &square, 10, 10, 10, 10, true, false},
        {"point outside", &square, 11, 5, 11, 5, false, true},
        {"horizontal inside", &square, 1, 5, 9, 5, true, false},
        {"horizontal on an edge", &square, 2, 10, 8, 10, true, false},
        {"horizontal crossing", &square, 5, 5, 15, 5, false, false},
        {"horizontal outside", &square, 1, 11, 9, 11, false, true},
        {"vertical on an edge", &square, 0, 2, 0, 8, true, false},
        {"vertical outside", &square, 12, 1, 12, 9, false, true},
        {"box touching from outside", &square, 10, 2, 12, 4, false, false},
        {"point inside the triangle", &triangle, 2, 2, 2, 2, true, false},
        {"point on the slope", &triangle, 5, 5, 5, 5, false, false},
        {"point beyond the slope", &triangle, 6, 6, 6, 6, false, true},
        {"horizontal inside the triangle", &triangle, 1, 2, 6, 2, true, false},
        {"vertical across the slope", &triangle, 4, 1, 4, 9, false, false},
    };
    for (const Case& c : cases) {
        CDoubleBox8 box;
        box.kind = CDoubleBox8::kBox;
        box.xmin = c.xmin, box.ymin = c.ymin, box.xmax = c.xmax, box.ymax = c.ymax;
        EXPECT_EQ(op->ContainsExtent(c.boundary, &box), c.contains) << c.name;
        EXPECT_EQ(op->IsDisjointFromExtent(c.boundary, &box), c.disjoint) << c.name;
    }
}

// The grid of a full extraction: 0xF0000000 over the larger side, worked in
// 64 bits; values outside the grid are held at its sides, never wrapped.
TEST(ExtractionGrid, ValuesStayOnTheGrid) {
    CDoubleBox8 e;
    e.kind = CDoubleBox8::kBox;
    e.xmin = 0, e.xmax = 100, e.ymin = 0, e.ymax = 50;
    const ExtractionGrid g = MakeExtractionGrid(e);
    EXPECT_DOUBLE_EQ(g.xmin, -1);
    EXPECT_DOUBLE_EQ(g.xmax, 101);
    EXPECT_DOUBLE_EQ(g.ymin, -0.5);
    EXPECT_DOUBLE_EQ(g.scale, 4026531840.0 / 102);
    struct {
        double v;
        std::uint32_t grid;
    } xs[] = {{-1, 0}, {101, kGridMax}, {50, static_cast<std::uint32_t>(51 * (4026531840.0 / 102))}, {-1e12, 0},
              {1e12, kGridMax}, {std::numeric_limits<double>::quiet_NaN(), 0}};
    for (const auto& c : xs) EXPECT_EQ(g.X(c.v), c.grid) << c.v;
    // Above 0x7FFFFFFF: a signed 32-bit grid would turn these negative.
    EXPECT_GT(g.X(100), 0x80000000u);
    const IntBox box = g.Box();
    EXPECT_EQ(box.x2, kGridMax);
    EXPECT_EQ(box.y2, g.Y(50.5));
    CDoubleBox8 empty;
    const IntBox none = g.BoxOf(empty);
    EXPECT_EQ(none.x1 | none.y1 | none.x2 | none.y2, 0u);
}

}  // namespace
}  // namespace dda
