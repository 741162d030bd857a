/*
 * Moves a point to the closest candidate that the snap agents of the editor's environment offer.
 * Snap brings the tolerance and the list of feature classes up to date, then runs the agents one
 * after another on a working copy of the point, set back to the start before each one.
 * SnapFeatureAgent and SnapSurveyAgent share one contract: they return a distance and leave the
 * working copy on their candidate, or return kFar for none. The smallest distance wins and its
 * position is written to the caller's point. Init has to come first, since without an environment
 * Snap succeeds and moves nothing.
 */
#include "survey/editor/SurveySnapEngine.h"

#include <cmath>
#include <limits>
#include <new>

#include "platform/host/HostDisplay.h"
#include "platform/host/HostMapLayers.h"
#include "platform/host/carto/map_events.h"
#include "platform/host/data/interfaces.h"
#include "platform/host/sr/interfaces.h"
#include "survey/common/ComUtilities.h"
#include "survey/editor/SurveyLayers.h"

namespace survey {

namespace {

// Stands for "no candidate" in the distances below. Real distances are smaller, so a plain
// less-than both ranks candidates and rejects this value.
constexpr double kFar = std::numeric_limits<double>::max();
// A feature cache covers this many tolerances around the point it is
// filled for.
constexpr double kCacheSpan = 20;

// Appends to out without clearing it. One unreadable point fails the whole call and may leave the
// earlier points in out, so callers drop the result on false.
bool PointsOf(IHostPointCollection* points, std::vector<SnapPoint>& out) {
    LONG n = 0;
    if (FAILED(points->GetPointCount(&n))) return false;
    for (LONG i = 0; i < n; ++i) {
        _com_ptr_t<IHostPoint> p;
        SnapPoint c;
        if (FAILED(points->GetPoint(i, &p)) || !p || FAILED(p->QueryCoords(&c.x, &c.y))) return false;
        out.push_back(c);
    }
    return true;
}

// An object that is no layer, or whose visibility can't be read, counts as hidden.
bool IsVisible(IUnknown* layer) {
    _com_ptr_t<IHostLayer> l(layer);
    VARIANT_BOOL visible = VARIANT_FALSE;
    return l && SUCCEEDED(l->get_Visible(&visible)) && visible == VARIANT_TRUE;
}

// The new point object at (x, y): a copy of the point moved there.
_com_ptr_t<IUnknown> PointAt(IHostPoint* like, const SnapPoint& at) {
    // Cloning keeps what else the point carries besides x and y, and leaves the original where it
    // is. A failure at either step gives null, which callers must test.
    _com_ptr_t<IHostClone> clone(like);
    _com_ptr_t<IHostClone> copy;
    if (!clone || FAILED(clone->Clone(&copy)) || !copy) return nullptr;
    _com_ptr_t<IHostPoint> p(copy);
    if (!p || FAILED(p->PutCoords(at.x, at.y))) return nullptr;
    return _com_ptr_t<IUnknown>(p);
}

// Distance from q to the closest place on the shape, be it a lone point or a spot along a segment.
// An empty shape gives kFar.
double Nearest(const SnapPoint& q, const SnapShape& shape) {
    double d = kFar;
    for (const auto& part : shape) {
        // A part of one point has no segment, so the loop below would pass it over.
        if (part.size() == 1) d = std::min(d, std::hypot(part[0].x - q.x, part[0].y - q.y));
        for (std::size_t i = 1; i < part.size(); ++i) {
            const SnapPoint a = part[i - 1], b = part[i];
            const double dx = b.x - a.x, dy = b.y - a.y, l2 = dx * dx + dy * dy;
            // The position of q's foot along the segment, 0 at a and 1 at b; a segment of zero
            // length uses a, which avoids dividing by zero. For a (0,0), b (10,0) and q (12,5), t
            // is 120 / 100 = 1.2, is cut to 1, and the distance is taken to b: about 5.39.
            double t = l2 > 0 ? ((q.x - a.x) * dx + (q.y - a.y) * dy) / l2 : 0;
            t = t < 0 ? 0 : (t > 1 ? 1 : t);
            d = std::min(d, std::hypot(a.x + t * dx - q.x, a.y + t * dy - q.y));
        }
    }
    return d;
}

// Whether the cache holds every candidate within the tolerance of w: the
// whole square of the tolerance around it lies in the cache's area. (The
// point alone may lie near the edge of an area filled around another point,
// or filled for a smaller tolerance.)
bool Covers(IHostFeatureCache* cache, IHostPoint* w, double tolerance) {
    SnapPoint c;
    if (FAILED(w->QueryCoords(&c.x, &c.y))) return false;
    // The centre and the four corners: for w at (10,5) and tolerance 2, the corners are (8,3),
    // (8,7), (12,3) and (12,7). A corner that can't be made or tested counts as outside, which
    // leads the caller to fill the cache again.
    for (const auto& [dx, dy] : {std::pair{0, 0}, {-1, -1}, {-1, 1}, {1, -1}, {1, 1}}) {
        _com_ptr_t<IHostPoint> corner(PointAt(w, {c.x + dx * tolerance, c.y + dy * tolerance}));
        VARIANT_BOOL inside = VARIANT_FALSE;
        if (!corner || FAILED(cache->Contains(corner, &inside)) || inside != VARIANT_TRUE) return false;
    }
    return true;
}

}  // namespace

// The shape is cleared first, but a failure midway can leave some parts in it, so it is usable
// only when the result is true.
bool ShapeCoordinates(IUnknown* geometry, SnapShape& shape) {
    shape.clear();
    _com_ptr_t<IHostGeometry> g(geometry);
    LONG type = host::kNoGeometry;
    if (!g || FAILED(g->GetGeometryType(&type))) return false;
    if (type == host::kPoint) {
        _com_ptr_t<IHostPoint> p(geometry);
        SnapPoint c;
        if (!p || FAILED(p->QueryCoords(&c.x, &c.y))) return false;
        shape.push_back({c});
        return true;
    }
    // A multipoint is kept out of this branch even if it answers the collection interface, so that
    // it reaches the code below that makes a part of each point.
    if (_com_ptr_t<IHostGeometryCollection> parts(geometry); parts && type != host::kMultipoint) {
        LONG n = 0;
        if (FAILED(parts->GetGeometryCount(&n))) return false;
        for (LONG i = 0; i < n; ++i) {
            _com_ptr_t<IHostGeometry> part;
            if (FAILED(parts->GetGeometry(i, &part)) || !part) return false;
            _com_ptr_t<IHostPointCollection> points(part);
            std::vector<SnapPoint> path;
            if (!points || !PointsOf(points, path)) return false;
            shape.push_back(std::move(path));
        }
        return true;
    }
    _com_ptr_t<IHostPointCollection> points(geometry);
    std::vector<SnapPoint> all;
    if (!points || !PointsOf(points, all)) return false;
    if (type == host::kMultipoint) {
        // One part per point, so that Nearest doesn't measure to lines between points that aren't
        // connected.
        for (const SnapPoint& p : all) shape.push_back({p});
    } else {
        shape.push_back(std::move(all));
    }
    return true;
}

void SurveySnapEngine::Init(IHostEditor* editor) {
    editor_ = editor;
    // The assignment asks the editor object for its snap environment interface; if it has none,
    // the pointer is null and Snap does nothing.
    environment_ = editor_;
    InvalidateCache();
}

// Lets go of the collected classes and of the host's objects. Snap then returns S_OK without
// moving the point until Init is called again.
void SurveySnapEngine::Shutdown() {
    InvalidateCache();
    environment_ = nullptr;
    editor_ = nullptr;
}

// Failures to get the map or its layers end the walk silently, so callers see them as no layers.
// The pointer given to f is borrowed: the reference is dropped after the call, and f must take its
// own to keep the layer.
template <class F>
void SurveySnapEngine::ForEachVisibleLayer(const IID& iid, F&& f) const {
    _com_ptr_t<IHostMap> map(focusMap_ ? focusMap_() : nullptr);
    if (!map) return;
    _com_ptr_t<IUID> kind;
    if (FAILED(kind.CreateInstance(CLSID_UID)) || FAILED(PutGuidIntoUID(kind, iid))) return;
    _com_ptr_t<IHostEnumLayer> layers;
    if (FAILED(map->get_Layers(kind, VARIANT_TRUE, &layers)) || !layers) return;
    (void)layers->Reset();
    for (;;) {
        _com_ptr_t<IUnknown> layer;
        if (layers->Next(&layer) != S_OK || !layer) break;
        if (IsVisible(layer)) f(layer.GetInterfacePtr());
    }
}

// Visibility is tested twice, for the survey layer by the walk and for the sublayer here; a source
// needs both. A sublayer that fails or has no renderer is passed over and the others still count.
std::vector<_com_ptr_t<IUnknown>> SurveySnapEngine::SurveySources() const {
    std::vector<_com_ptr_t<IUnknown>> sources;
    ForEachVisibleLayer(IID_ISurveyLayer, [&](IUnknown* layer) {
        _com_ptr_t<IHostCompositeLayer> composite(layer);
        LONG n = 0;
        if (!_com_ptr_t<ISurveyLayer>(layer) || !composite || FAILED(composite->get_Count(&n))) return;
        for (LONG i = 0; i < n; ++i) {
            _com_ptr_t<IUnknown> sub;
            if (FAILED(composite->get_Layer(i, &sub)) || !sub) continue;
            _com_ptr_t<ISurveyObjectLayer> objects(sub);
            if (!objects || !IsVisible(sub)) continue;
            _com_ptr_t<ISurveyObjectRenderer> source;
            if (SUCCEEDED(objects->get_Renderer(&source)) && source) sources.emplace_back(source);
        }
    });
    return sources;
}

HRESULT SurveySnapEngine::UpdateTolerance() {
    if (!editor_ || !environment_) return S_OK;
    double tolerance = 0;
    LONG units = 0;
    HRESULT hr = environment_->get_SnapTolerance(&tolerance);
    if (FAILED(hr)) return hr;
    if (FAILED(hr = environment_->get_SnapToleranceUnits(&units))) return hr;
    // Taken as it is when the units aren't pixels; otherwise it is replaced by the converted
    // length below.
    tolerance_ = tolerance;
    if (units != host::kSnapPixels) return S_OK;
    // Pixels: the map length of that many pixels, the difference of two
    // converted device points (a position alone is no distance).
    _com_ptr_t<IUnknown> display;
    if (FAILED(hr = editor_->get_Display(&display))) return hr;
    _com_ptr_t<IHostScreenDisplay> screen(display);
    if (!screen) return E_FAIL;
    _com_ptr_t<IUnknown> t;
    if (FAILED(hr = screen->get_DisplayTransformation(&t))) return hr;
    _com_ptr_t<IHostDisplayTransformation> transformation(t);
    if (!transformation) return E_FAIL;
    // The fraction is dropped: 7.9 pixels count as 7.
    const LONG pixels = static_cast<LONG>(tolerance);
    POINT device[2] = {{0, 0}, {pixels, 0}};
    HostMapPoint map[2];
    if (FAILED(hr = transformation->TransformCoords(map, device, 2, kHostTransformToMap))) return hr;
    // Uses both axes, so a rotated display gives the right length too. If 5 pixels map to
    // (1000,2000) and (1008,2006), the tolerance is hypot(8,6) = 10.
    tolerance_ = std::hypot(map[1].x - map[0].x, map[1].y - map[0].y);
    return S_OK;
}

// Visibility is read when the list is built, so a layer shown or hidden later counts only after
// InvalidateCache.
HRESULT SurveySnapEngine::BuildFeatureClassCache() {
    if (cacheValid_) return S_OK;
    // Returns with the cache still invalid, so the next snap tries again once there is a focus
    // map.
    if (!focusMap_ || !focusMap_()) return S_OK;
    featureClasses_.clear();
    ForEachVisibleLayer(IID_IHostFeatureLayer, [&](IUnknown* layer) {
        _com_ptr_t<IHostFeatureLayerClass> features(layer);
        _com_ptr_t<IUnknown> cls;
        if (!features || FAILED(features->get_FeatureClass(&cls)) || !cls) return;
        _com_ptr_t<IUnknown> identity(cls);
        try {
            featureClasses_.push_back(identity);
        } catch (const std::bad_alloc&) {
        }
    });
    cacheValid_ = true;
    return S_OK;
}

// Decides before a feature cache is touched: the agent's class must belong to a visible feature
// layer of the list, found by comparing pointers, and its hit type must be one that
// SnapsWithHitParts accepts.
bool SurveySnapEngine::IsEligible(IHostFeatureSnapAgent* agent) {
    _com_ptr_t<IUnknown> cls;
    if (FAILED(agent->get_FeatureClass(&cls)) || !cls) return false;
    const _com_ptr_t<IUnknown> identity(cls);
    bool cached = false;
    for (const auto& c : featureClasses_) cached = cached || c.GetInterfacePtr() == identity.GetInterfacePtr();
    LONG types = 0;
    return cached && SUCCEEDED(agent->get_HitType(&types)) && SnapsWithHitParts(types);
}

double SurveySnapEngine::SnapFeatureAgent(IHostFeatureSnapAgent* agent, IHostPoint* w, _com_ptr_t<IUnknown>& feature,
                                          _com_ptr_t<IUnknown>& location) {
    _com_ptr_t<IHostFeatureCache> cache;
    if (FAILED(agent->get_FeatureCache(&cache)) || !cache) return kFar;
    // Filling covers far more than the tolerance, so that small moves of the point can reuse the
    // features. With a tolerance of 2 the cache is filled for 40 around w.
    if (!Covers(cache, w, tolerance_)) {
        _com_ptr_t<IUnknown> cls;
        if (FAILED(agent->get_FeatureClass(&cls)) || FAILED(cache->Initialize(w, tolerance_ * kCacheSpan)) ||
            FAILED(cache->AddFeatures(cls)))
            return kFar;
    }
    LONG types = 0, count = 0;
    if (FAILED(agent->get_HitType(&types)) || FAILED(cache->get_Count(&count))) return kFar;
    SnapPoint q;
    if (FAILED(w->QueryCoords(&q.x, &q.y))) return kFar;
    std::vector<SnapShape> shapes;
    std::vector<_com_ptr_t<IUnknown>> features;
    for (LONG i = 0; i < count; ++i) {
        _com_ptr_t<IUnknown> item;
        if (FAILED(cache->get_Feature(i, &item)) || !item) continue;
        _com_ptr_t<IHostFeature> f(item);
        _com_ptr_t<IHostGeometry> geometry;
        SnapShape shape;
        // A feature without usable coordinates is skipped before either list grows. Shapes and
        // features must stay in step, because the index in the result is used on both.
        if (!f || FAILED(f->GetShape(&geometry)) || !geometry || !ShapeCoordinates(geometry, shape)) continue;
        shapes.push_back(std::move(shape));
        features.push_back(item);
    }
    const SnapResult r = SnapToFeatures(q, shapes, types, tolerance_);
    // Snap reads the candidate's position from w, so a failed move makes the candidate worthless.
    if (!r.snapped || FAILED(w->PutCoords(r.point.x, r.point.y))) return kFar;
    feature = features[r.feature];
    // A separate point object, because w is moved again for the next agent.
    location = PointAt(w, r.point);
    return r.distance;
}

double SurveySnapEngine::SnapSurveyAgent(ISurveySnapAgent* agent, IHostPoint* w, _com_ptr_t<IUnknown>& object) {
    // The agent writes its answer to a second point, so that w still holds the start when the
    // distance is measured.
    const _com_ptr_t<IUnknown> result = PointAt(w, [&] {
        SnapPoint c;
        (void)w->QueryCoords(&c.x, &c.y);
        return c;
    }());
    _com_ptr_t<IHostPoint> r(result);
    VARIANT_BOOL snapped = VARIANT_FALSE;
    if (!r || FAILED(agent->Snap(w, r, tolerance_, &snapped)) || snapped != VARIANT_TRUE) return kFar;
    if (FAILED(agent->GetSnappedObject(&object))) return kFar;
    double d = kFar;
    SnapPoint q;
    _com_ptr_t<ISurveyGraphicsObject> graphics(object);
    _com_ptr_t<IUnknown> geometry;
    SnapShape shape;
    if (graphics && SUCCEEDED(graphics->get_Geometry(&geometry)) && ShapeCoordinates(geometry, shape) &&
        SUCCEEDED(w->QueryCoords(&q.x, &q.y))) {
        // Measured to the object's geometry, not to the point the agent chose. For a line (0,0) to
        // (10,0), a start of (6,1) and an answer of (10,0), the distance is 1 although the point
        // moves about 4.12. Without readable geometry it stays kFar and the agent's snap is
        // dropped.
        d = Nearest(q, shape);
        SnapPoint to;
        if (SUCCEEDED(r->QueryCoords(&to.x, &to.y))) (void)w->PutCoords(to.x, to.y);
    }
    return d;
}

HRESULT SurveySnapEngine::Snap(IUnknown* point, IUnknown** object, IUnknown** location, VARIANT_BOOL* snapped,
                               bool active, SnapAgentSet& agents) {
    if (!snapped) return E_INVALIDARG;
    *snapped = VARIANT_FALSE;
    // Cleared before the early returns, so the caller doesn't read stale pointers.
    if (object) *object = nullptr;
    if (location) *location = nullptr;
    if (!active || !environment_) return S_OK;
    (void)UpdateTolerance();
    (void)BuildFeatureClassCache();
    _com_ptr_t<IHostPoint> target(point);
    if (!target) return E_INVALIDARG;
    SnapPoint start;
    HRESULT hr = target->QueryCoords(&start.x, &start.y);
    if (FAILED(hr)) return hr;
    // The agents work on this copy; the caller's point changes only when a candidate wins.
    _com_ptr_t<IHostPoint> w(PointAt(target, start));
    if (!w) return E_FAIL;
    LONG count = 0;
    if (FAILED(hr = environment_->get_SnapAgentCount(&count))) return hr;
    double best = kFar;
    _com_ptr_t<IUnknown> bestObject, bestLocation;
    for (LONG i = 0; i < count; ++i) {
        _com_ptr_t<IUnknown> agent;
        if (FAILED(environment_->get_SnapAgent(i, &agent)) || !agent) continue;
        // An earlier agent may have moved w. Starting again from the original position keeps
        // distances comparable and stops snaps from adding up.
        if (FAILED(w->PutCoords(start.x, start.y))) continue;
        _com_ptr_t<IUnknown> found, at;
        double d = kFar;
        // An agent that answers both interfaces is treated as a feature agent.
        if (_com_ptr_t<IHostFeatureSnapAgent> features(agent); features) {
            if (!IsEligible(features)) continue;
            d = SnapFeatureAgent(features, w, found, at);
        } else if (_com_ptr_t<ISurveySnapAgent> survey(agent); survey) {
            // Activation comes before the snap, and an agent that can't be activated is left out
            // without failing the call.
            if (FAILED(agents.Activate(agent))) continue;
            d = SnapSurveyAgent(survey, w, found);
        } else {
            continue;
        }
        // Ties keep the earlier agent's candidate.
        if (d < best) {
            // With distances 3, 3 and 1.5, the point moves for the first agent, stays for the
            // second and moves again for the third.
            best = d;
            bestObject = found;
            bestLocation = at;
            SnapPoint moved;
            if (SUCCEEDED(w->QueryCoords(&moved.x, &moved.y))) (void)target->PutCoords(moved.x, moved.y);
        }
    }
    // Both handed out as their IUnknown identity.
    if (object && bestObject) (void)bestObject->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(object));
    // Stays null when a survey agent won, since only feature agents fill in a location. The query
    // adds a reference that the caller must release.
    if (location && bestLocation) (void)bestLocation->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(location));
    *snapped = best < kFar ? VARIANT_TRUE : VARIANT_FALSE;
    // Finding nothing is also a success; snapped tells the two apart.
    return S_OK;
}

}  // namespace survey
