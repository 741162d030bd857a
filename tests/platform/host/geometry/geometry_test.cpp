/*
 * Exercises the geometry classes through their COM interfaces and compares the results with
 * numbers that can be worked out by hand, mostly around a square from (0,0) to (10,10). The
 * fixture registers the classes and creates a factory before a test body runs. Its helpers then
 * turn plain coordinate lists into polygons, polylines and envelopes, and measure the polygons
 * that come back. The tests go from creation and storage through the binary record form to
 * relations, repair, clipping and envelope arithmetic. An operation reports through an HRESULT and
 * an out parameter, so the tests look at both.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <thread>
#include <vector>

#include "platform/com/ptr.h"
#include "platform/host/geometry/interfaces.h"

namespace {

using Geom = _com_ptr_t<IHostGeometry>;

class GeometryTest : public ::testing::Test {
protected:
    // Registration has to come before CreateInstance, which looks the class up by its CLSID. A
    // fatal failure here makes gtest skip the test body, so the tests can use factory_ without
    // checking it.
    void SetUp() override {
        host::RegisterGeometryClasses();
        ASSERT_EQ(factory_.CreateInstance(CLSID_GeometryEnvironment, nullptr, 7), S_OK);
    }

    // Uses EXPECT because the ASSERT macros return without a value and so compile only in void
    // functions. After a failure the caller still receives g, possibly null.
    Geom Empty(LONG type) {
        Geom g;
        EXPECT_EQ(factory_->CreateEmptyGeometry(type, &g), S_OK);
        return g;
    }

    // A polygon (or polyline) of parts given as x, y lists, built the way
    // callers do: one point object reused for every vertex.
    Geom Build(LONG type, const std::vector<std::vector<double>>& parts) {
        Geom g = Empty(type);
        _com_ptr_t<IHostPoint> corner;
        EXPECT_EQ(corner.CreateInstance(CLSID_Point), S_OK);
        // Asks the new geometry for its collection interface. Polygons and polylines have one, a
        // multipoint does not, so Build suits only the first two.
        _com_ptr_t<IHostGeometryCollection> collection(g);
        for (const auto& xy : parts) {
            _com_ptr_t<IHostPointCollection> part;
            EXPECT_EQ(part.CreateInstance(type == host::kPolygon ? CLSID_Ring : CLSID_Polyline), S_OK);
            // Testing i + 1 against the size ignores an odd trailing value and copes with an empty
            // list, where size() - 1 would wrap around. Ten numbers give five vertices.
            for (std::size_t i = 0; i + 1 < xy.size(); i += 2) {
                // Overwrites the same object each time, so the part is right only if AddPoint
                // takes the coordinates and not a reference. With a reference, every vertex would
                // end up equal to the last one.
                corner->PutCoords(xy[i], xy[i + 1]);
                EXPECT_EQ(part->AddPoint(corner, nullptr, nullptr), S_OK);
            }
            EXPECT_EQ(collection->AddGeometry(Geom(part), nullptr, nullptr), S_OK);
        }
        return g;
    }

    // Sides may coincide: equal minimum and maximum give a flat or single-point envelope, which
    // the relation table relies on.
    static Geom Box(double xmin, double ymin, double xmax, double ymax) {
        _com_ptr_t<IHostEnvelope> e;
        EXPECT_EQ(e.CreateInstance(CLSID_Envelope), S_OK);
        EXPECT_EQ(e->PutCoords(xmin, ymin, xmax, ymax), S_OK);
        return Geom(e);
    }

    static double Area(IHostGeometry* polygon) {
        // Shoelace over every ring: holes run the other way, so they subtract.
        _com_ptr_t<IHostGeometryCollection> rings(polygon);
        double total = 0;
        LONG n = 0;
        rings->GetGeometryCount(&n);
        for (LONG r = 0; r < n; ++r) {
            Geom ring;
            rings->GetGeometry(r, &ring);
            _com_ptr_t<IHostPointCollection> pts(ring);
            LONG k = 0;
            pts->GetPointCount(&k);
            std::vector<double> x(k), y(k);
            for (LONG i = 0; i < k; ++i) {
                _com_ptr_t<IHostPoint> p;
                pts->GetPoint(i, &p);
                p->QueryCoords(&x[i], &y[i]);
            }
            // Pairs each vertex with the one before it, and (i + k - 1) % k wraps the first back
            // to the last. A repeated closing vertex adds zero, so closed and open rings measure
            // alike. For the clockwise square only the top edge counts: (0 - 10) * (10 + 10) =
            // -200, which becomes 100 on return. With k = 0 the loop never reaches the modulo.
            for (LONG i = 0; i < k; ++i) total += (x[(i + k - 1) % k] - x[i]) * (y[(i + k - 1) % k] + y[i]);
        }
        return -total / 2;  // clockwise outer rings count positive
    }

    _com_ptr_t<IHostGeometryFactory> factory_;
};

TEST_F(GeometryTest, FactoryRefusesTypeZeroAndMakesEmptyGeometries) {
    Geom g;
    EXPECT_EQ(factory_->CreateEmptyGeometry(0, &g), E_INVALIDARG);
    EXPECT_EQ(factory_->CreateEmptyGeometry(5, &g), E_INVALIDARG);
    for (LONG t = 1; t <= 4; ++t) {
        Geom e = Empty(t);
        LONG type = 0;
        VARIANT_BOOL empty = 0;
        e->GetGeometryType(&type);
        e->IsEmpty(&empty);
        EXPECT_EQ(type, t);
        EXPECT_EQ(empty, VARIANT_TRUE);
    }
    // Interfaces follow the type.
    EXPECT_TRUE(_com_ptr_t<IHostPolygon>(Empty(host::kPolygon)));
    // Converting to an interface the object does not support yields a null pointer, which tests
    // false.
    EXPECT_FALSE(_com_ptr_t<IHostPolygon>(Empty(host::kPolyline)));
    EXPECT_FALSE(_com_ptr_t<IHostPointCollection>(Empty(host::kPoint)));
    EXPECT_FALSE(_com_ptr_t<IHostGeometryCollection>(Empty(host::kMultipoint)));
}

TEST_F(GeometryTest, AddPointCopiesThePoint) {
    Geom square = Build(host::kPolygon, {{0, 0, 0, 10, 10, 10, 10, 0, 0, 0}});
    _com_ptr_t<IHostPointCollection> pts(square);
    LONG n = 0;
    pts->GetPointCount(&n);
    ASSERT_EQ(n, 5);
    _com_ptr_t<IHostPoint> p;
    // Index 2 is the corner (10,10), while the shared point object was last set to (0,0). Reading
    // 10, 10 therefore proves the vertex has its own coordinates.
    pts->GetPoint(2, &p);
    double x, y;
    p->QueryCoords(&x, &y);
    EXPECT_EQ(x, 10);
    EXPECT_EQ(y, 10);
    EXPECT_DOUBLE_EQ(Area(square), 100);
    double length = 0;
    _com_ptr_t<IHostPolygon>(square)->GetLength(&length);
    EXPECT_DOUBLE_EQ(length, 40);
}

// Record of the square (0,0)-(10,10), derived by hand from the layout.
std::vector<BYTE> SquareRecord(int type) {
    std::vector<BYTE> r;
    // Writes the low byte first by shifting, so the expected bytes do not depend on the byte order
    // of the machine: 5 becomes 05 00 00 00.
    auto i32 = [&](std::int32_t v) {
        for (int i = 0; i < 4; ++i) r.push_back(static_cast<BYTE>(static_cast<std::uint32_t>(v) >> (8 * i)));
    };
    auto f64 = [&](double v) {
        std::uint64_t u;
        // Copies the bits of the double into an integer, as a pointer cast would break the
        // aliasing rules.
        std::memcpy(&u, &v, 8);
        for (int i = 0; i < 8; ++i) r.push_back(static_cast<BYTE>(u >> (8 * i)));
    };
    i32(type);
    // The bounding box: both minimums, then both maximums.
    f64(0), f64(0), f64(10), f64(10);
    // One part, five points, and the index of the point where the part starts. Type 5 thus takes 4
    // + 32 + 12 + 80 = 128 bytes.
    i32(1), i32(5), i32(0);
    const double xy[] = {0, 0, 0, 10, 10, 10, 10, 0, 0, 0};
    for (double v : xy) f64(v);
    if (type == 15) {
        // The lowest and highest Z come before the Z of each vertex.
        f64(1), f64(5);
        for (double z : {1, 2, 3, 4, 5}) f64(z);
    }
    if (type == 15 || type == 25) {
        f64(0), f64(0);
        for (int i = 0; i < 5; ++i) f64(0);
    }
    return r;
}

TEST_F(GeometryTest, ShapeBufferMatchesTheRecordLayoutAndKeepsZ) {
    Geom square = Build(host::kPolygon, {{0, 0, 0, 10, 10, 10, 10, 0, 0, 0}});
    _com_ptr_t<IHostShapeBuffer> buf(square);
    LONG size = 0;
    buf->GetShapeBufferSize(&size);
    const std::vector<BYTE> expected = SquareRecord(5);
    ASSERT_EQ(size, static_cast<LONG>(expected.size()));
    // Eight spare bytes show that the length works in both directions: the caller passes the room
    // available, 136, and gets back the bytes written, 128.
    std::vector<BYTE> out(size + 8);
    LONG room = size - 1;
    EXPECT_EQ(buf->ExportToShape(0x409, &room, out.data()), E_INVALIDARG);
    room = static_cast<LONG>(out.size());
    ASSERT_EQ(buf->ExportToShape(0x409, &room, out.data()), S_OK);
    EXPECT_EQ(room, size);
    EXPECT_EQ(std::vector<BYTE>(out.begin(), out.begin() + size), expected);

    // A PolygonZ record stays a polygon with its Z values.
    std::vector<BYTE> z = SquareRecord(15);
    Geom g;
    LONG bytes = static_cast<LONG>(z.size());
    ASSERT_EQ(factory_->CreateGeometryFromShape(z.data(), &bytes, &g), S_OK);
    LONG type = 0;
    g->GetGeometryType(&type);
    EXPECT_EQ(type, host::kPolygon);
    _com_ptr_t<IHostPoint> p;
    _com_ptr_t<IHostPointCollection>(g)->GetPoint(2, &p);
    double zv = 0;
    p->GetZ(&zv);
    // The Z values run 1 to 5 in vertex order, so the vertex at index 2 carries 3.
    EXPECT_EQ(zv, 3);
    _com_ptr_t<IHostShapeBuffer> zb(g);
    LONG shapeType = 0;
    zb->GetShapeType(&shapeType, nullptr);
    EXPECT_EQ(shapeType, 15);
    std::vector<BYTE> back(z.size());
    bytes = static_cast<LONG>(back.size());
    ASSERT_EQ(zb->ExportToShape(0x409, &bytes, back.data()), S_OK);
    EXPECT_EQ(back, z);

    // Every truncated prefix is refused and leaves the geometry as it was.
    for (std::size_t n = 0; n < expected.size(); ++n) {
        std::vector<BYTE> cut(expected.begin(), expected.begin() + n);
        cut.resize(n + 1);  // room for a valid pointer even at n = 0
        LONG len = static_cast<LONG>(n);
        // The import targets the geometry that holds Z values, using prefixes of the record
        // without Z. If a refused import had changed anything, the type read afterwards could no
        // longer be 15.
        EXPECT_EQ(zb->ImportFromShape(7, &len, cut.data()), E_INVALIDARG) << n;
    }
    zb->GetShapeType(&shapeType, nullptr);
    EXPECT_EQ(shapeType, 15);
    // Another family is refused.
    std::vector<BYTE> pointRecord = {1, 0, 0, 0};
    // Four bytes of type and two doubles make 20, so the length fits a point and the refusal is
    // down to the kind of shape.
    pointRecord.resize(20, 0);
    LONG len = 20;
    EXPECT_EQ(zb->ImportFromShape(7, &len, pointRecord.data()), E_INVALIDARG);
}

TEST_F(GeometryTest, ContainsAndDisjointTable) {
    Geom boundary = Build(host::kPolygon, {{0, 0, 0, 10, 10, 10, 10, 0, 0, 0}});
    struct Case {
        const char* name;
        Geom g;
        bool contains, disjoint;
    } cases[] = {
        {"inside", Build(host::kPolygon, {{2, 2, 2, 4, 4, 4, 4, 2, 2, 2}}), true, false},
        {"crossing", Build(host::kPolygon, {{5, 5, 5, 15, 15, 15, 15, 5, 5, 5}}), false, false},
        {"touching", Build(host::kPolygon, {{10, 0, 10, 10, 20, 10, 20, 0, 10, 0}}), false, false},
        {"disjoint", Build(host::kPolygon, {{20, 20, 20, 30, 30, 30, 30, 20, 20, 20}}), false, true},
        {"line inside", Build(host::kPolyline, {{1, 1, 9, 9}}), true, false},
        {"line crossing", Build(host::kPolyline, {{-5, 5, 15, 5}}), false, false},
        {"empty", Empty(host::kPolygon), false, true},
        // Envelopes are the point sets they cover, flat ones too.
        {"box inside", Box(2, 2, 4, 4), true, false},
        {"box outside", Box(20, 20, 30, 30), false, true},
        {"point box inside", Box(3, 3, 3, 3), true, false},
        {"point box on the edge", Box(0, 5, 0, 5), false, false},
        {"point box at a corner", Box(10, 10, 10, 10), false, false},
        {"point box outside", Box(11, 5, 11, 5), false, true},
        {"horizontal box inside", Box(1, 5, 9, 5), true, false},
        {"horizontal box on the edge", Box(2, 10, 8, 10), false, false},
        {"horizontal box outside", Box(1, 11, 9, 11), false, true},
        {"vertical box inside", Box(5, 1, 5, 9), true, false},
        {"vertical box on the edge", Box(0, 2, 0, 8), false, false},
        {"vertical box crossing", Box(5, -5, 5, 5), false, false},
    };
    _com_ptr_t<IHostRelationalOperator> rel(boundary);
    for (Case& c : cases) {
        // 1 is neither VARIANT_TRUE (-1) nor VARIANT_FALSE (0), so a call that returns S_OK
        // without writing its result fails either expectation.
        VARIANT_BOOL contains = 1, disjoint = 1;
        ASSERT_EQ(rel->Contains(c.g, &contains), S_OK) << c.name;
        // Asked from the other side, with the square as the argument, so polylines, envelopes and
        // empty geometries must answer relations themselves. Touching shapes are neither contained
        // nor disjoint.
        ASSERT_EQ(_com_ptr_t<IHostRelationalOperator>(c.g)->Disjoint(boundary, &disjoint), S_OK) << c.name;
        EXPECT_EQ(contains, c.contains ? VARIANT_TRUE : VARIANT_FALSE) << c.name;
        EXPECT_EQ(disjoint, c.disjoint ? VARIANT_TRUE : VARIANT_FALSE) << c.name;
    }
}

TEST_F(GeometryTest, SimplifyRepairsRings) {
    struct Case {
        const char* name;
        std::vector<std::vector<double>> rings;
        // Signed by ring direction, so it also checks orientation. The hole is entered clockwise
        // like its outer ring and must be reversed to give 100 - 4 = 96; left alone it would give
        // 104. The bow tie splits at (5,5) into two triangles of area 25 with four points each,
        // hence 50 and 8.
        double area;
        LONG points;  // after simplification
    } cases[] = {
        {"ring not closed", {{0, 0, 0, 10, 10, 10, 10, 0}}, 100, 5},
        {"counter-clockwise", {{0, 0, 10, 0, 10, 10, 0, 10, 0, 0}}, 100, 5},
        {"hole", {{0, 0, 0, 10, 10, 10, 10, 0, 0, 0}, {2, 2, 2, 4, 4, 4, 4, 2, 2, 2}}, 96, 10},
        {"bow tie", {{0, 0, 0, 10, 10, 0, 10, 10, 0, 0}}, 50, 8},
        {"multipart", {{0, 0, 0, 1, 1, 1, 1, 0, 0, 0}, {5, 5, 5, 6, 6, 6, 6, 5, 5, 5}}, 2, 10},
        {"degenerate ring dropped", {{0, 0, 0, 10, 10, 10, 10, 0, 0, 0}, {20, 20, 21, 21, 20, 20}}, 100, 5},
    };
    for (const Case& c : cases) {
        Geom g = Build(host::kPolygon, c.rings);
        ASSERT_EQ(_com_ptr_t<IHostTopologicalOperator>(g)->Simplify(), S_OK) << c.name;
        VARIANT_BOOL simple = 0;
        _com_ptr_t<IHostTopologicalOperator>(g)->IsSimple(&simple);
        EXPECT_EQ(simple, VARIANT_TRUE) << c.name;
        EXPECT_NEAR(Area(g), c.area, 1e-9) << c.name;
        LONG n = 0;
        _com_ptr_t<IHostPointCollection>(g)->GetPointCount(&n);
        EXPECT_EQ(n, c.points) << c.name;
    }
}

TEST_F(GeometryTest, IntersectKeepsOneDimensionAndUnionJoins) {
    Geom boundary = Build(host::kPolygon, {{0, 0, 0, 10, 10, 10, 10, 0, 0, 0}});
    _com_ptr_t<IHostTopologicalOperator> op(boundary);
    Geom overlap = Build(host::kPolygon, {{5, 5, 5, 15, 15, 15, 15, 5, 5, 5}});
    Geom r;
    ASSERT_EQ(op->Intersect(overlap, host::kDimension2, &r), S_OK);
    EXPECT_NEAR(Area(r), 25, 1e-9);
    // Squares sharing an edge meet in a line: nothing of dimension 2.
    Geom neighbour = Build(host::kPolygon, {{10, 0, 10, 10, 20, 10, 20, 0, 10, 0}});
    ASSERT_EQ(op->Intersect(neighbour, host::kDimension2, &r), S_OK);
    VARIANT_BOOL empty = 0;
    r->IsEmpty(&empty);
    EXPECT_EQ(empty, VARIANT_TRUE);
    // The same two squares as before, now asked for lines: the result is their common edge at x =
    // 10, from y = 0 to 10.
    ASSERT_EQ(op->Intersect(neighbour, host::kDimension1, &r), S_OK);
    LONG type = 0;
    r->GetGeometryType(&type);
    EXPECT_EQ(type, host::kPolyline);
    double length = 0;
    _com_ptr_t<IHostPolyline>(r)->GetLength(&length);
    EXPECT_DOUBLE_EQ(length, 10);
    // A line clipped to the boundary.
    ASSERT_EQ(op->Intersect(Build(host::kPolyline, {{-5, 5, 15, 5}}), host::kDimension1, &r), S_OK);
    _com_ptr_t<IHostPolyline>(r)->GetLength(&length);
    EXPECT_DOUBLE_EQ(length, 10);
    EXPECT_EQ(op->Intersect(overlap, 3, &r), E_INVALIDARG);

    ASSERT_EQ(op->Union(overlap, &r), S_OK);
    // The overlap counts once: 100 + 100 - 25 = 175.
    EXPECT_NEAR(Area(r), 175, 1e-9);
    ASSERT_EQ(op->Union(Empty(host::kPolygon), &r), S_OK);
    EXPECT_NEAR(Area(r), 100, 1e-9);
}

// A simplified shape's GEOS form serves the clip that follows on the same
// thread, once; a change after the simplification, another thread or a
// second clip each see the shape as it stands.
TEST_F(GeometryTest, AClipAfterSimplifySeesTheShapeAsItIsNow) {
    Geom boundary = Build(host::kPolygon, {{0, 0, 0, 10, 10, 10, 10, 0, 0, 0}});
    _com_ptr_t<IHostTopologicalOperator> clip(boundary);
    // Returns -1 when no result came back, a value that matches none of the expected areas.
    auto clipped = [&](IHostGeometry* g) {
        Geom r;
        EXPECT_EQ(clip->Intersect(g, host::kDimension2, &r), S_OK);
        return r ? Area(r) : -1.0;
    };
    auto simplified = [&] {
        Geom g = Build(host::kPolygon, {{5, 5, 5, 15, 15, 15, 15, 5, 5, 5}});
        EXPECT_EQ(_com_ptr_t<IHostTopologicalOperator>(g)->Simplify(), S_OK);
        return g;
    };
    Geom g = simplified();
    EXPECT_NEAR(clipped(g), 25, 1e-9);
    // The repeat must give the same area although the form kept by Simplify has already been used
    // up.
    EXPECT_NEAR(clipped(g), 25, 1e-9);

    // A ring added after the simplification is clipped with the rest.
    g = simplified();
    // A ring is obtained by building a whole polygon and taking its first part. It lies in the
    // square but clear of g's other ring, so it adds 4 to the 25; a stale form would still give
    // 25.
    Geom ring = Build(host::kPolygon, {{1, 1, 1, 3, 3, 3, 3, 1, 1, 1}});
    Geom part;
    ASSERT_EQ(_com_ptr_t<IHostGeometryCollection>(ring)->GetGeometry(0, &part), S_OK);
    ASSERT_EQ(_com_ptr_t<IHostGeometryCollection>(g)->AddGeometry(part, nullptr, nullptr), S_OK);
    EXPECT_NEAR(clipped(g), 29, 1e-9);

    // Simplified on one thread, clipped on others at once.
    g = simplified();
    double areas[3] = {};
    std::vector<std::thread> threads;
    // The reference a is bound to an array element, so each thread writes its own slot and the
    // capture outlives the loop step. The joins must come before the areas are read.
    for (double& a : areas) threads.emplace_back([&] { a = clipped(g); });
    for (std::thread& t : threads) t.join();
    for (double a : areas) EXPECT_NEAR(a, 25, 1e-9);
    EXPECT_NEAR(clipped(g), 25, 1e-9);
}

TEST_F(GeometryTest, EnvelopeValuesAndDensify) {
    _com_ptr_t<IHostEnvelope> env;
    ASSERT_EQ(env.CreateInstance(CLSID_Envelope), S_OK);
    VARIANT_BOOL empty = 0;
    env->IsEmpty(&empty);
    EXPECT_EQ(empty, VARIANT_TRUE);
    double v = 0;
    env->GetXMin(&v);
    EXPECT_TRUE(std::isnan(v));
    env->PutCoords(10, 20, 0, 0);  // reversed sides are ordered
    _com_ptr_t<IHostEnvelope> other;
    other.CreateInstance(CLSID_Envelope);
    env->Union(other);  // empty: no change
    other->PutCoords(-5, 5, 1, 30);
    env->Union(other);
    // The box is now (-5,0)-(10,30). The flag makes the numbers factors about the centre: the
    // width of 15 doubles to 30 around x = 2.5, giving -12.5 to 17.5, and a factor of 1 leaves the
    // height alone.
    env->Expand(2, 1, VARIANT_TRUE);
    double a, b, c, d;
    env->QueryCoords(&a, &b, &c, &d);
    EXPECT_EQ(a, -12.5);
    EXPECT_EQ(b, 0);
    EXPECT_EQ(c, 17.5);
    EXPECT_EQ(d, 30);

    Geom line = Build(host::kPolyline, {{0, 0, 10, 0}});
    // Three is the longest segment allowed. A length of 10 needs four equal pieces, since three
    // would each be longer than 3.
    ASSERT_EQ(_com_ptr_t<IHostPolycurve>(line)->Densify(3, 0), S_OK);
    LONG n = 0;
    _com_ptr_t<IHostPointCollection>(line)->GetPointCount(&n);
    EXPECT_EQ(n, 5);  // four segments of 2.5
    _com_ptr_t<IHostEnvelope> box;
    line->GetEnvelope(&box);
    box->QueryCoords(&a, &b, &c, &d);
    EXPECT_EQ(c, 10);
}

}  // namespace
