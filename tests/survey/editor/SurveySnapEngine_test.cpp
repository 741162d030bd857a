// The snapping engine over host objects: feature agents with their caches
// and the focus map's visible feature classes, survey agents with their
// sources, the tolerance in pixels, and real polylines against a
// brute-force nearest point.
#include "survey/editor/SurveySnapEngine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "platform/com/classes.h"
#include "platform/host/HostDisplay.h"
#include "platform/host/HostMapLayers.h"
#include "platform/host/carto/map_events.h"
#include "platform/host/data/interfaces.h"
#include "platform/host/sr/interfaces.h"
#include "survey/common/ComUtilities.h"
#include "survey/editor/SurveyLayers.h"
#include "tests/survey/support/GeosNearest.h"
#include "tests/survey/support/HostFakes.h"
#include "tests/survey/support/OntarioShapes.h"

namespace {

using survey::SnapAgentSet;
using survey::SnapPoint;
using survey::SnapShape;
using survey::SurveySnapEngine;
using namespace survey::fakes;

// Each getter stores through its out pointer and returns S_OK in one comma expression. The
// envelope calls answer E_NOTIMPL, so code handed these geometries has to measure from their
// points and paths and cannot reject a shape early by its box. IsEmpty answers false even for a
// shape without points.
#define GEOMETRY_BASE(type)                                                              \
    HRESULT GetGeometryType(LONG* t) override { return *t = type, S_OK; }                \
    HRESULT GetDimension(LONG* d) override { return *d = 0, S_OK; }                      \
    HRESULT GetSpatialReference(IHostSpatialReference** r) override { return *r = nullptr, E_NOTIMPL; } \
    HRESULT PutSpatialReference(IHostSpatialReference*) override { return E_NOTIMPL; }   \
    HRESULT IsEmpty(VARIANT_BOOL* e) override { return *e = VARIANT_FALSE, S_OK; }       \
    HRESULT SetEmpty() override { return E_NOTIMPL; }                                    \
    HRESULT QueryEnvelope(IHostEnvelope*) override { return E_NOTIMPL; }                 \
    HRESULT GetEnvelope(IHostEnvelope**) override { return E_NOTIMPL; }                  \
    HRESULT Project(IHostSpatialReference*) override { return E_NOTIMPL; }

// The one mutable geometry here. It serves as the query that a snap moves in place and as the
// fresh copy that the paths and shapes hand out for each point asked of them.
class Point final : public com::Object<IHostPoint, IHostClone> {
public:
    Point(double x, double y) : x(x), y(y) {}
    GEOMETRY_BASE(host::kPoint)
    HRESULT GetX(double* v) override { return *v = x, S_OK; }
    HRESULT PutX(double v) override { return x = v, S_OK; }
    HRESULT GetY(double* v) override { return *v = y, S_OK; }
    HRESULT PutY(double v) override { return y = v, S_OK; }
    HRESULT PutCoords(double a, double b) override { return x = a, y = b, S_OK; }
    HRESULT QueryCoords(double* a, double* b) override { return *a = x, *b = y, S_OK; }
    HRESULT GetZ(double* z) override { return *z = 0, S_OK; }
    HRESULT GetM(double* m) override { return *m = 0, S_OK; }
    // The copy shares nothing with its source, so a caller can keep the clone while the original
    // is moved by PutCoords. The reference created by new passes to the caller.
    HRESULT Clone(IHostClone** copy) override {
        *copy = new Point(x, y);
        return S_OK;
    }
    HRESULT Assign(IHostClone*) override { return E_NOTIMPL; }
    HRESULT IsEqual(IHostClone*, VARIANT_BOOL*) override { return E_NOTIMPL; }
    HRESULT IsIdentical(IHostClone*, VARIANT_BOOL*) override { return E_NOTIMPL; }
    double x, y;
};

_com_ptr_t<IHostPoint> NewPoint(double x, double y) {
    _com_ptr_t<IHostPoint> p;
    // Attach takes over the reference that new created. Plain assignment would add a second one,
    // and the point would never be freed.
    p.Attach(new Point(x, y));
    return p;
}

// One path of points.
class Path final : public com::Object<IHostGeometry, IHostPointCollection> {
public:
    explicit Path(std::vector<SnapPoint> p) : points(std::move(p)) {}
    GEOMETRY_BASE(host::kPolyline)
    HRESULT GetPointCount(LONG* n) override { return *n = static_cast<LONG>(points.size()), S_OK; }
    // Builds a new point on each call, so moving the returned point leaves the path as it was. An
    // index out of range throws from at() instead of giving an error code.
    HRESULT GetPoint(LONG i, IHostPoint** p) override {
        const SnapPoint& c = points.at(static_cast<std::size_t>(i));
        *p = new Point(c.x, c.y);
        return S_OK;
    }
    HRESULT AddPoint(IHostPoint*, VARIANT*, VARIANT*) override { return E_NOTIMPL; }
    std::vector<SnapPoint> points;
};

// A polyline of paths, or a multipoint.
class Shape final : public com::Object<IHostGeometry, IHostGeometryCollection, IHostPointCollection> {
public:
    Shape(SnapShape s, LONG type) : shape(std::move(s)), type(type) {}
    // The macro argument is the member here, not a constant, so the geometry type reported is the
    // one passed to the constructor.
    GEOMETRY_BASE(type)
    HRESULT GetGeometryCount(LONG* n) override { return *n = static_cast<LONG>(shape.size()), S_OK; }
    // The part is a Path holding its own copy of the points, so it stays valid after the shape is
    // released.
    HRESULT GetGeometry(LONG i, IHostGeometry** part) override {
        *part = new Path(shape.at(static_cast<std::size_t>(i)));
        return S_OK;
    }
    HRESULT AddGeometry(IHostGeometry*, VARIANT*, VARIANT*) override { return E_NOTIMPL; }
    // Counts the points of all paths together, matching the flat index that GetPoint takes.
    HRESULT GetPointCount(LONG* n) override {
        *n = 0;
        for (auto& p : shape) *n += static_cast<LONG>(p.size());
        return S_OK;
    }
    // Walks the paths with one running index, taking off the size of each path passed. With two
    // paths of 2 points, index 3 skips the first path, becomes 1 and gives the last point of the
    // second. An index past the last point falls out of the loop and is refused.
    HRESULT GetPoint(LONG i, IHostPoint** p) override {
        for (auto& part : shape) {
            if (i < static_cast<LONG>(part.size())) {
                *p = new Point(part[static_cast<std::size_t>(i)].x, part[static_cast<std::size_t>(i)].y);
                return S_OK;
            }
            i -= static_cast<LONG>(part.size());
        }
        return E_INVALIDARG;
    }
    HRESULT AddPoint(IHostPoint*, VARIANT*, VARIANT*) override { return E_NOTIMPL; }
    SnapShape shape;
    LONG type;
};

_com_ptr_t<IUnknown> NewShape(const SnapShape& s) {
    // One path with one point becomes a bare point object, so features built from such shapes
    // answer as points and not as polylines. The size test comes first, which keeps an empty shape
    // from reaching s[0].
    if (s.size() == 1 && s[0].size() == 1) return _com_ptr_t<IUnknown>(NewPoint(s[0][0].x, s[0][0].y));
    _com_ptr_t<IUnknown> g;
    // Shape implements several interfaces, so the cast names the one through which it is held as
    // IUnknown. Without it the conversion would be ambiguous.
    g.Attach(static_cast<IHostGeometry*>(new Shape(s, host::kPolyline)));
    return g;
}

class Feature final : public com::Object<IHostFeature> {
public:
    Feature(const SnapShape& s, LONG oid) : shape(NewShape(s)), oid(oid) {}
    HRESULT GetFields(IHostFields** f) override { return *f = nullptr, E_NOTIMPL; }
    HRESULT GetValue(LONG, VARIANT*) override { return E_NOTIMPL; }
    HRESULT GetOID(LONG* o) override { return *o = oid, S_OK; }
    // Hands out the one shape built in the constructor, not a copy, so callers share it.
    HRESULT GetShape(IHostGeometry** g) override { return com::OutHeld(g, shape); }
    _com_ptr_t<IUnknown> shape;
    LONG oid;
};

// A feature class: its features with their boxes.
class FeatureClass final : public com::Object<IUnknown> {
public:
    void Add(const SnapShape& s) {
        _com_ptr_t<IUnknown> f;
        // The size is read before the push, so object ids count from 0 within each class and equal
        // the index in features. Tests rely on this: the feature of a class with one shape has id
        // 0.
        f.Attach(static_cast<IHostFeature*>(new Feature(s, static_cast<LONG>(features.size()))));
        features.push_back(f);
        // Boxes run parallel to features, index for index, and AddFeatures reads both with one
        // index. Whatever adds a feature must add its box too.
        boxes.push_back(BoxOf(s));
    }
    std::vector<_com_ptr_t<IUnknown>> features;
    std::vector<Box> boxes;
};

// The features of one class whose boxes meet the covered square.
class Cache final : public com::Object<IHostFeatureCache> {
public:
    // The size is the whole side of the square, so half goes to each side of the point: size 10
    // around (600, 90) covers x 595..605 and y 85..95. What was held is dropped here, so the
    // features have to be added again afterwards.
    HRESULT Initialize(IHostPoint* p, double size) override {
        ++fills;
        held.clear();
        double x = 0, y = 0;
        p->QueryCoords(&x, &y);
        area = {x - size / 2, y - size / 2, x + size / 2, y + size / 2};
        return S_OK;
    }
    HRESULT AddFeatures(IUnknown* cls) override {
        // The cast is valid because FeatureClass has IUnknown as its single interface and the
        // tests pass no other kind of object as a class.
        auto* c = static_cast<FeatureClass*>(cls);
        for (std::size_t i = 0; i < c->features.size(); ++i) {
            // Boxes that merely touch the edge count as meeting the area. A feature at x 606 is
            // left out of an area ending at 600, however near the next query point comes to it.
            // Features are appended, so a second call adds to the first.
            const Box& b = c->boxes[i];
            if (b.xmax >= area.xmin && b.xmin <= area.xmax && b.ymax >= area.ymin && b.ymin <= area.ymax)
                held.push_back(c->features[i]);
        }
        return S_OK;
    }
    // Tells whether the point itself lies in the area, edges included, and nothing about the room
    // around it. With the area 400..600, x 598 is inside although a tolerance of 10 reaches to
    // 608.
    HRESULT Contains(IHostPoint* p, VARIANT_BOOL* inside) override {
        double x = 0, y = 0;
        p->QueryCoords(&x, &y);
        *inside = x >= area.xmin && x <= area.xmax && y >= area.ymin && y <= area.ymax ? VARIANT_TRUE : VARIANT_FALSE;
        return S_OK;
    }
    HRESULT get_Count(LONG* n) override { return *n = static_cast<LONG>(held.size()), S_OK; }
    HRESULT get_Feature(LONG i, IUnknown** f) override { return com::OutHeld(f, held.at(static_cast<std::size_t>(i))); }
    std::vector<_com_ptr_t<IUnknown>> held;
    // An inverted box holds no point, since no x is both at least 1 and at most 0. A new cache
    // therefore answers false to Contains until it is first initialized.
    Box area{1, 1, 0, 0};
    // Counts the Initialize calls, so that tests can tell a refill from a reuse of the held
    // features.
    int fills = 0;
};

// Does no snapping of its own: it names a class, the hit types wanted and a cache, and leaves the
// search to the engine. The cache is kept by its concrete type so that tests can read its fill
// count.
class FeatureAgent final : public com::Object<IHostFeatureSnapAgent> {
public:
    FeatureAgent(FeatureClass* cls, LONG types) : cls(cls), types(types) { cache.Attach(new Cache()); }
    HRESULT get_FeatureClass(IUnknown** c) override { return com::OutHeld(c, cls); }
    HRESULT get_HitType(LONG* t) override { return *t = types, S_OK; }
    HRESULT get_FeatureCache(IHostFeatureCache** c) override { return com::OutHeld(c, cache); }
    _com_ptr_t<IUnknown> cls;
    LONG types;
    _com_ptr_t<Cache> cache;
};

class FeatureLayer final : public com::Object<IHostFeatureLayerClass, IHostLayer> {
public:
    explicit FeatureLayer(IUnknown* cls) : cls(cls) {}
    HRESULT get_FeatureClass(IUnknown** c) override { return com::OutHeld(c, cls); }
    HRESULT get_Visible(VARIANT_BOOL* v) override { return *v = visible ? VARIANT_TRUE : VARIANT_FALSE, S_OK; }
    _com_ptr_t<IUnknown> cls;
    bool visible = true;
};

// Stands for a layer whose renderer is the source given to survey agents. The source reports no
// classes because the tests compare its identity and never draw with it.
class ObjectLayer final : public com::Object<ISurveyObjectLayer, IHostLayer> {
public:
    ObjectLayer() { source.Attach(new Source()); }
    HRESULT get_Renderer(ISurveyObjectRenderer** r) override { return com::OutHeld(r, source); }
    HRESULT get_Visible(VARIANT_BOOL* v) override { return *v = visible ? VARIANT_TRUE : VARIANT_FALSE, S_OK; }
    struct Source final : com::Object<ISurveyObjectRenderer> {
        HRESULT DrawClass(LONG, IUnknown*, ISOFilter*, IUnknown*, LONG) override { return S_OK; }
        HRESULT get_ClassCount(LONG* n) override { return *n = 0, S_OK; }
        HRESULT get_Class(LONG, ISurveyClass** c) override { return *c = nullptr, E_INVALIDARG; }
        HRESULT get_ClassFilter(LONG, BSTR*, VARIANT_BOOL*) override { return E_NOTIMPL; }
    };
    _com_ptr_t<Source> source;
    bool visible = true;
};

// Its object layers are reached through get_Count and get_Layer. They are not entries of the map's
// own list, so a search of the map has to descend into this layer to find them.
class SurveyLayer final : public com::Object<ISurveyLayer, IHostCompositeLayer, IHostLayer> {
public:
    HRESULT get_Dataset(ISurveyDataset** d) override { return *d = nullptr, S_OK; }
    HRESULT get_Surveys(IEnumSurveys** e) override { return *e = nullptr, E_NOTIMPL; }
    HRESULT get_Count(LONG* n) override { return *n = static_cast<LONG>(subs.size()), S_OK; }
    HRESULT get_Layer(LONG i, IUnknown** l) override { return com::OutHeld(l, subs.at(static_cast<std::size_t>(i))); }
    HRESULT get_Visible(VARIANT_BOOL* v) override { return *v = visible ? VARIANT_TRUE : VARIANT_FALSE, S_OK; }
    std::vector<_com_ptr_t<IUnknown>> subs;
    bool visible = true;
};

class LayerEnum final : public com::Object<IHostEnumLayer> {
public:
    // Takes its own list, so changing the map's layers during an enumeration does not disturb it.
    explicit LayerEnum(std::vector<_com_ptr_t<IUnknown>> l) : l_(std::move(l)) {}
    HRESULT Next(IUnknown** out) override {
        *out = nullptr;
        // The end is reported as S_FALSE with a null layer. S_FALSE passes SUCCEEDED, so a loop
        // has to test for S_OK or for the null.
        return at_ < l_.size() ? com::OutHeld(out, l_[at_++]) : S_FALSE;
    }
    HRESULT Reset() override { return at_ = 0, S_OK; }

private:
    std::vector<_com_ptr_t<IUnknown>> l_;
    std::size_t at_ = 0;
};

class Map final : public com::Object<IHostMap> {
public:
    HRESULT get_LayerCount(LONG* n) override { return *n = static_cast<LONG>(layers.size()), S_OK; }
    HRESULT get_Layer(LONG i, IUnknown** l) override { return com::OutHeld(l, layers.at(static_cast<std::size_t>(i))); }
    HRESULT get_Layers(IUID* kind, VARIANT_BOOL, IHostEnumLayer** out) override {
        // The UID carries an interface id, and a layer is listed when it answers QueryInterface
        // for that id.
        const GUID iid = survey::GetGuidFromUID(kind);
        std::vector<_com_ptr_t<IUnknown>> answering;
        for (auto& l : layers) {
            _com_ptr_t<IUnknown> p;
            // The queried pointer serves as a probe and is released at the end of each turn. What
            // goes into the list is the layer's IUnknown, so the caller must query again for the
            // interface. Hidden layers are listed too, which leaves the check of visibility to the
            // engine.
            if (SUCCEEDED(l->QueryInterface(iid, reinterpret_cast<void**>(&p)))) answering.push_back(l);
        }
        *out = new LayerEnum(answering);
        return S_OK;
    }
    HRESULT get_SpatialReference(IUnknown** r) override { return *r = nullptr, S_OK; }
    std::vector<_com_ptr_t<IUnknown>> layers;
};

class Transformation final : public com::Object<IHostDisplayTransformation> {
public:
    // Device (px, py) lies at map (origin + px * scale, origin - py * scale).
    HRESULT TransformCoords(HostMapPoint* map, POINT* device, LONG count, LONG option) override {
        // Fails the test if the conversion is asked for in the other direction, which the formula
        // below does not handle.
        EXPECT_EQ(option, kHostTransformToMap);
        // At scale 2, device (0, 0) maps to (1000, 5000) and device (5, 5) to (1010, 4990). The
        // large origin makes a mistake obvious: a length must come out as the difference, 10,
        // while a single converted point would give 1010.
        for (LONG i = 0; i < count; ++i) map[i] = {1000 + device[i].x * scale, 5000 - device[i].y * scale};
        return S_OK;
    }
    double scale = 2;
};

class Display final : public com::Object<IHostScreenDisplay> {
public:
    Display() { t.Attach(new Transformation()); }
    HRESULT get_DisplayTransformation(IUnknown** out) override {
        return com::OutHeld(out, static_cast<IHostDisplayTransformation*>(t.GetInterfacePtr()));
    }
    HRESULT Invalidate(const RECT*, VARIANT_BOOL, SHORT) override { return S_OK; }
    _com_ptr_t<Transformation> t;
};

// A survey agent that snaps to one point, reporting an object drawn there.
class SurveyAgent final : public com::Object<ISurveySnapAgent> {
public:
    struct Object final : com::Object<ISurveyGraphicsObject> {
        explicit Object(SnapPoint p) : at(p) {}
        HRESULT get_Geometry(IUnknown** g) override {
            *g = _com_ptr_t<IUnknown>(NewPoint(at.x, at.y)).Detach();
            return S_OK;
        }
        SnapPoint at;
    };
    explicit SurveyAgent(SnapPoint p) : at(p) { object.Attach(new Object(p)); }
    HRESULT Reserved3() override { return E_NOTIMPL; }
    // Compares strictly, so a point exactly at the tolerance is a miss. The result is written on a
    // hit and left untouched on a miss, and the query is read before that, so both may be the same
    // point.
    HRESULT Snap(IUnknown* query, IUnknown* result, double tolerance, VARIANT_BOOL* snapped) override {
        double x = 0, y = 0;
        _com_ptr_t<IHostPoint>(query)->QueryCoords(&x, &y);
        *snapped = std::hypot(x - at.x, y - at.y) < tolerance ? VARIANT_TRUE : VARIANT_FALSE;
        if (*snapped) _com_ptr_t<IHostPoint>(result)->PutCoords(at.x, at.y);
        return S_OK;
    }
    HRESULT CanHandle(IUnknown*, VARIANT_BOOL* can) override { return *can = VARIANT_TRUE, S_OK; }
    // Sources add up until ClearSources is called, so an agent given its sources twice without a
    // clear would hold duplicates and fail the count in the survey agent test.
    HRESULT AddSource(IUnknown* s) override { return sources.emplace_back(s), S_OK; }
    HRESULT ClearSources() override { return sources.clear(), S_OK; }
    HRESULT GetSnappedObject(IUnknown** o) override {
        return com::OutHeld(o, static_cast<ISurveyGraphicsObject*>(object.GetInterfacePtr()));
    }
    SnapPoint at;
    _com_ptr_t<Object> object;
    std::vector<_com_ptr_t<IUnknown>> sources;
};

class SnapEngine : public ::testing::Test {
protected:
    void SetUp() override {
        com::RegisterComClasses();
        editor.Attach(new Editor());
        map.Attach(new Map());
        editor->snapUnits = host::kSnapMapUnits;
        editor->snapTolerance = 10;
        // Init comes after the editor has its units and tolerance. The tests change both later,
        // between snaps, and expect the next snap to follow.
        engine.Init(editor);
    }
    // The raw pointer returned stays valid as long as the class is in the classes list. With inMap
    // false the class gets no layer, so an agent may use it while the map does not show it.
    FeatureClass* NewClass(const std::vector<SnapShape>& shapes, bool inMap = true) {
        _com_ptr_t<FeatureClass> c;
        c.Attach(new FeatureClass());
        for (const auto& s : shapes) c->Add(s);
        classes.push_back(c);
        if (inMap) {
            _com_ptr_t<IUnknown> layer;
            layer.Attach(static_cast<IHostFeatureLayerClass*>(new FeatureLayer(c)));
            map->layers.push_back(layer);
        }
        return c;
    }
    // The editor's list holds the reference, so the pointer returned dies when snapAgents is
    // cleared. The order of the calls is the order in that list, which decides ties between
    // agents.
    FeatureAgent* AddAgent(FeatureClass* c, LONG types) {
        _com_ptr_t<FeatureAgent> a;
        a.Attach(new FeatureAgent(c, types));
        editor->snapAgents.emplace_back(static_cast<IHostFeatureSnapAgent*>(a.GetInterfacePtr()));
        return a;
    }
    struct Outcome {
        bool snapped;
        SnapPoint at;
        LONG oid;  // of the feature snapped to; -1 none
    };
    Outcome SnapAt(double x, double y, bool active = true) {
        _com_ptr_t<IHostPoint> p = NewPoint(x, y);
        _com_ptr_t<IUnknown> object, location;
        // Starts out true so that a miss shows up as false only if the engine really writes the
        // flag.
        VARIANT_BOOL snapped = VARIANT_TRUE;
        EXPECT_EQ(engine.Snap(p, &object, &location, &snapped, active, agents), S_OK);
        Outcome o{snapped == VARIANT_TRUE, {}, -1};
        // The engine moves the query point itself, so reading it back gives the snapped position,
        // or the original one after a miss.
        p->QueryCoords(&o.at.x, &o.at.y);
        // The query for IHostFeature gives null both for no object and for an object of another
        // kind, and the id then stays -1.
        if (_com_ptr_t<IHostFeature> f(object); f) f->GetOID(&o.oid);
        if (o.snapped && _com_ptr_t<IHostFeature>(object)) {
            // The location is the snapped position.
            SnapPoint l;
            EXPECT_EQ(_com_ptr_t<IHostPoint>(location)->QueryCoords(&l.x, &l.y), S_OK);
            EXPECT_EQ(l.x, o.at.x);
            EXPECT_EQ(l.y, o.at.y);
        }
        return o;
    }

    _com_ptr_t<Editor> editor;
    _com_ptr_t<Map> map;
    std::vector<_com_ptr_t<FeatureClass>> classes;
    SnapAgentSet agents;
    // The engine is built before SetUp creates the map, so it gets a function that looks the map
    // up at each call instead of a pointer. The pointer returned is borrowed from the fixture,
    // which declares the map first and so destroys it after the engine.
    SurveySnapEngine engine{[this] { return static_cast<IUnknown*>(static_cast<IHostMap*>(map.GetInterfacePtr())); }};
};

const SnapShape kLine = {{{0, 0}, {100, 0}}};  // along the x axis

// The tolerance is 10 throughout, and distances decide. In the vertex and segment pair, the
// segment lies 3 away: a vertex also 3 away wins, one 4 away loses. Between agents, points at 0
// and 6 tie for a query at 3 and the first is kept, while one at 5 is strictly nearer and wins.
// With end points only, the middle vertex 1 away from (15, 1) is ignored and both ends are about
// 15 away, hence the miss.
TEST_F(SnapEngine, WorkedCases) {
    struct Case {
        const char* what;
        std::vector<std::pair<SnapShape, LONG>> agents;  // shape and hit types, one feature per agent
        SnapPoint query;
        bool snapped;
        SnapPoint at;
        LONG agent;  // index of the agent whose feature wins
    } cases[] = {
        {"segment inside the tolerance", {{kLine, 4}}, {50, 9.999}, true, {50, 0}, 0},
        {"exactly at the tolerance", {{kLine, 4}}, {50, 10}, false, {50, 10}, -1},
        {"vertex", {{kLine, 1}}, {3, 4}, true, {0, 0}, 0},
        {"vertex beats segment at equal distance", {{{{{-10, 3}, {10, 3}}, {{-3, 0}, {-10, -10}}}, 5}}, {0, 0}, true,
         {-3, 0}, 0},
        {"segment nearer than any vertex", {{{{{-10, 3}, {10, 3}}, {{-4, 0}, {-10, -10}}}, 5}}, {0, 0}, true,
         {0, 3}, 0},
        {"vertex of the first agent holds a tie", {{{{{0, 0}}}, 1}, {{{{6, 0}}}, 1}}, {3, 0}, true, {0, 0}, 0},
        {"a nearer later agent wins", {{{{{0, 0}}}, 1}, {{{{5, 0}}}, 1}}, {3, 0}, true, {5, 0}, 1},
        {"types 0 never snap", {{kLine, 0}}, {50, 1}, false, {50, 1}, -1},
        {"types 8 never snap", {{kLine, 8}}, {50, 1}, false, {50, 1}, -1},
        {"types 32 never snap", {{kLine, 32}}, {50, 1}, false, {50, 1}, -1},
        {"8 with vertices snaps to vertices", {{kLine, 9}}, {97, 1}, true, {100, 0}, 0},
        {"end points only", {{{{{0, 0}, {15, 0}, {30, 0}}}, 16}}, {15, 1}, false, {15, 1}, -1},
        {"end points reach the last", {{{{{0, 0}, {5, 0}, {10, 0}}}, 16}}, {9, 1}, true, {10, 0}, 0},
        {"a single point is a vertex", {{{{{2, 2}}}, 1}}, {0, 0}, true, {2, 2}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        editor->snapAgents.clear();
        map->layers.clear();
        classes.clear();
        // The engine keeps its class list between snaps. Without this it would still know the
        // classes of the case before, and the new ones would not snap.
        engine.InvalidateCache();
        for (const auto& [shape, types] : c.agents) AddAgent(NewClass({shape}), types);
        const Outcome o = SnapAt(c.query.x, c.query.y);
        EXPECT_EQ(o.snapped, c.snapped);
        EXPECT_DOUBLE_EQ(o.at.x, c.at.x);
        EXPECT_DOUBLE_EQ(o.at.y, c.at.y);
        // Each agent has a class with one feature, so any winner has id 0. Which agent won shows
        // in the position checked above.
        EXPECT_EQ(o.oid, c.agent >= 0 ? 0 : -1);
    }
}

// Only agents of classes shown by visible feature layers snap; the class
// list is kept until invalidated; an inactive engine leaves the point.
TEST_F(SnapEngine, FeatureClassesOfVisibleLayersAndActivity) {
    FeatureClass* shown = NewClass({kLine});
    FeatureClass* hidden = NewClass({{{{0, 2}, {100, 2}}}}, false);
    AddAgent(hidden, 4);
    // The agent outside the map comes first and its line is nearer, 1 away against 3, so neither
    // order nor distance can explain the shown line winning.
    AddAgent(shown, 4);
    EXPECT_EQ(SnapAt(50, 3).at.y, 0);  // the nearer line is not in the map
    EXPECT_EQ(engine.FeatureClassCount(), 1u);
    // The casts go back through the same interface that NewClass used to store the layer. Another
    // interface of the same object could have a different address.
    static_cast<FeatureLayer*>(static_cast<IHostFeatureLayerClass*>(map->layers[0].GetInterfacePtr()))->visible = false;
    EXPECT_TRUE(SnapAt(50, 3).snapped);  // the cache holds until invalidated
    engine.InvalidateCache();
    EXPECT_FALSE(SnapAt(50, 3).snapped);
    const Outcome o = SnapAt(50, 3, false);
    EXPECT_FALSE(o.snapped);
    EXPECT_EQ(o.at.y, 3);
    VARIANT_BOOL snapped;
    _com_ptr_t<IHostPoint> p = NewPoint(0, 0);
    // The flag is the one required output. The next call shows that object and location may both
    // be null.
    EXPECT_EQ(engine.Snap(p, nullptr, nullptr, nullptr, true, agents), E_INVALIDARG);
    EXPECT_EQ(engine.Snap(p, nullptr, nullptr, &snapped, true, agents), S_OK);
}

// A cache filled around another point, or for a smaller tolerance, is
// filled again unless it covers the whole tolerance around the point: a
// candidate just beyond its edge is still found.
TEST_F(SnapEngine, FeatureCacheCoversTheWholeTolerance) {
    // The first query is about 142 away from this point, so the miss there is due to distance, and
    // the point is also outside the area filled by it.
    FeatureAgent* agent = AddAgent(NewClass({{{{606, 95}}}}), 1);
    EXPECT_FALSE(SnapAt(500, 0).snapped);  // fills x 400..600, y -100..100
    EXPECT_EQ(agent->cache->fills, 1);
    const Outcome o = SnapAt(598, 95);  // inside the area, the candidate 8 away outside it
    EXPECT_TRUE(o.snapped);
    EXPECT_EQ(o.at.x, 606);
    EXPECT_EQ(agent->cache->fills, 2);
    // The tolerance square here is x 590..610, y 84..104. It fits inside the area of the second
    // fill, which is why the count stays at 2.
    EXPECT_TRUE(SnapAt(600, 94).snapped);  // covered now: no new fill
    EXPECT_EQ(agent->cache->fills, 2);

    editor->snapTolerance = 0.5;
    EXPECT_FALSE(SnapAt(600, 90).snapped);  // fills x 595..605, y 85..95
    editor->snapTolerance = 10;
    // The same query missed under the tolerance of 0.5. Finding the point now shows that the
    // features held for the small tolerance are not reused for the large one.
    EXPECT_EQ(SnapAt(600, 90).at.x, 606);  // 7.8 away, beyond the small area
}

// A tolerance in pixels is the map length of that many pixels: 5 pixels at
// 2 map units each are 10, not the map x of the device point (5, 5).
TEST_F(SnapEngine, PixelToleranceIsAMapLength) {
    _com_ptr_t<Display> display;
    display.Attach(new Display());
    editor->display = static_cast<IHostScreenDisplay*>(display.GetInterfacePtr());
    editor->snapUnits = host::kSnapPixels;
    editor->snapTolerance = 5;
    AddAgent(NewClass({kLine}), 4);
    EXPECT_TRUE(SnapAt(50, 9.9).snapped);
    EXPECT_DOUBLE_EQ(engine.Tolerance(), 10);
    EXPECT_FALSE(SnapAt(50, 10.1).snapped);
    editor->snapUnits = host::kSnapMapUnits;
    EXPECT_FALSE(SnapAt(50, 5.1).snapped);  // map units as they stand
    EXPECT_DOUBLE_EQ(engine.Tolerance(), 5);
    // The display is local to this test, so the editor lets go of it before the test ends.
    editor->display = nullptr;
}

// A survey agent takes part with its object, measured to the object's
// geometry, and gets the sources of the visible survey object layers.
TEST_F(SnapEngine, SurveyAgentsSnapWithTheirObjectsAndSources) {
    _com_ptr_t<SurveyLayer> survey;
    survey.Attach(new SurveyLayer());
    _com_ptr_t<ObjectLayer> shown, hidden;
    shown.Attach(new ObjectLayer());
    hidden.Attach(new ObjectLayer());
    hidden->visible = false;
    survey->subs = {_com_ptr_t<IUnknown>(static_cast<ISurveyObjectLayer*>(shown.GetInterfacePtr())),
                    _com_ptr_t<IUnknown>(static_cast<ISurveyObjectLayer*>(hidden.GetInterfacePtr()))};
    map->layers.emplace_back(static_cast<ISurveyLayer*>(survey.GetInterfacePtr()));
    // The sources are fetched through a function, so the agent set asks the engine for them when
    // it needs them and not at this point.
    agents.SetSources([this] { return engine.SurveySources(); });

    AddAgent(NewClass({kLine}), 4);  // 3 away
    _com_ptr_t<SurveyAgent> agent;
    agent.Attach(new SurveyAgent({50, 5}));  // 2 away
    editor->snapAgents.emplace_back(static_cast<ISurveySnapAgent*>(agent.GetInterfacePtr()));
    _com_ptr_t<IHostPoint> p = NewPoint(50, 3);
    _com_ptr_t<IUnknown> object, location;
    VARIANT_BOOL snapped = VARIANT_FALSE;
    ASSERT_EQ(engine.Snap(p, &object, &location, &snapped, true, agents), S_OK);
    EXPECT_EQ(snapped, VARIANT_TRUE);
    // Both sides are held as IUnknown, which by COM rules identifies an object, so this compares
    // objects and not interface addresses.
    EXPECT_TRUE(object == _com_ptr_t<IUnknown>(static_cast<ISurveyGraphicsObject*>(agent->object.GetInterfacePtr())));
    EXPECT_FALSE(location);  // a survey snap has no location
    double x = 0, y = 0;
    p->QueryCoords(&x, &y);
    EXPECT_EQ(y, 5);
    // Exactly one source: the hidden layer contributes none, and the visible one is not added
    // twice.
    ASSERT_EQ(agent->sources.size(), 1u);
    EXPECT_TRUE(agent->sources[0] == _com_ptr_t<IUnknown>(static_cast<ISurveyObjectRenderer*>(shown->source.GetInterfacePtr())));
    EXPECT_TRUE(agents.IsActive(agent));
}

// Real polylines through feature agents and their caches: the snapped point
// equals the nearest point within the tolerance, as GEOS's nearest points
// and a brute-force search both find it.
TEST_F(SnapEngine, OntarioLinesMatchTheNearestPointSearch) {
    const std::string dir = std::string(QUILLON_TEST_DATA_DIR) + "/ontario/";
    for (const char* file : {"roads.shp", "boundaries_l.shp"}) {
        SCOPED_TRACE(file);
        const std::vector<SnapShape> shapes = ReadPolylines(dir + file);
        ASSERT_GT(shapes.size(), 10u);
        editor->snapAgents.clear();
        map->layers.clear();
        engine.InvalidateCache();
        FeatureClass* cls = NewClass(shapes);
        GeosNearest geosVertices(shapes, false), geosSegments(shapes, true);
        // The fixed seed repeats the same queries on each run, so the number printed with a
        // failure leads back to the same case.
        std::mt19937_64 random(20270102);
        std::uniform_real_distribution<double> unit(0, 1);
        int snapped = 0;
        // Type 1 asks for vertices alone and 5 adds segments (4 + 1), matching the two GEOS
        // searches above. The class is shared by both rounds, while each gets a new agent with an
        // empty cache.
        for (const LONG types : {LONG{1}, LONG{5}}) {
            editor->snapAgents.clear();
            FeatureAgent* agent = AddAgent(cls, types);
            for (int n = 0; n < 5000; ++n) {
                // Spreads the tolerance evenly over orders of magnitude: a draw of 0 gives 1, 0.5
                // gives about 22.4, and values near 1 approach 500. Small tolerances thus come up
                // as often as large ones.
                const double tol = std::exp(unit(random) * std::log(500.0));  // 1 .. 500 m
                editor->snapTolerance = tol;
                // Starting from a real vertex keeps the queries close to the data. The remainders
                // need every shape to have a path and every path a point.
                const SnapShape& near = shapes[random() % shapes.size()];
                const auto& part = near[random() % near.size()];
                const SnapPoint v = part[random() % part.size()];
                // Moves the vertex by up to 1.5 tolerances along each axis, so the queries produce
                // both hits and misses. The braces fix the order of the two draws, x before y.
                const SnapPoint q{v.x + (unit(random) * 2 - 1) * tol * 1.5, v.y + (unit(random) * 2 - 1) * tol * 1.5};
                std::vector<const SnapShape*> all;
                for (const auto& s : shapes) all.push_back(&s);
                SnapPoint expected;
                const bool found = Oracle(q, all, types == 5, tol, expected);
                SnapPoint geos;
                // The two reference searches must agree with each other before the engine is
                // judged, so a failure here points at the references and not at the engine.
                ASSERT_EQ((types == 5 ? geosSegments : geosVertices).Find(q, tol, geos), found) << n << " types " << types;
                if (found) {
                    ASSERT_NEAR(geos.x, expected.x, 1e-9) << n;
                    ASSERT_NEAR(geos.y, expected.y, 1e-9) << n;
                }
                const Outcome o = SnapAt(q.x, q.y);
                ASSERT_EQ(o.snapped, found) << n << " types " << types;
                if (!found) continue;
                ++snapped;
                ASSERT_NEAR(o.at.x, expected.x, 1e-9) << n;
                ASSERT_NEAR(o.at.y, expected.y, 1e-9) << n;
            }
            // The area held must have been renewed many times over the 5000 queries, which shows
            // that the results came through moving caches.
            EXPECT_GT(agent->cache->fills, 100);
        }
        // Two rounds of 5000 queries run per file, so more than half have to be hits. Otherwise
        // agreement on misses could make up most of the test.
        EXPECT_GT(snapped, 5000);
    }
}

}  // namespace
