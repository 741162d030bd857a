/*
 * Turns a host map into what an extraction build consumes: a list of feature layers with their
 * sources, a clip polygon for each layer, and raster tasks. Layers are gathered by one recursive
 * walk that applies visibility, and the feature collector then orders them by scale range. The
 * boundary is built once from the project properties and the map, then cut per layer to that
 * layer's slightly widened extent. Geometries are returned as raw pointers carrying one reference
 * that the caller must release, and null means there is nothing to clip by. Failures reach the
 * caller as thrown texts, a thrown number or a null result, depending on the step.
 */
#include "extractor/host/HostMap.h"

#include <cmath>
#include <fstream>
#include <sstream>

#include "extractor/dda/Geometry.h"
#include "extractor/dda/PathHelpers.h"
#include "extractor/host/HostFeatures.h"
#include "extractor/raster/RasterTask.h"
#include "extractor/tasks/PropertyKeys.h"
#include "extractor/tasks/PropertySet.h"
#include "platform/win32/files.h"
#include "platform/win32/paths.h"

namespace dda {

using hostcarto::IFeatureLayer;
using hostcarto::IGroupLayer;
using hostcarto::IRasterLayer;

IDDAMap* CreateMapHandle(const MapRef& map) { return NewDDA<MapHandle>(map); }
IDDALayer* CreateLayerHandle(const LayerRef& layer) { return NewDDA<LayerHandle>(layer); }

// Gives an empty reference instead of failing when HostOf finds no host map behind the handle, so
// callers have to test the result.
MapRef HostMapOf(IDDAMap* handle) {
    const MapRef* host = MapHandle::HostOf(handle);
    return host ? *host : MapRef();
}

LayerRef HostLayerOf(IDDALayer* handle) {
    const LayerRef* host = LayerHandle::HostOf(handle);
    return host ? *host : LayerRef();
}

namespace {

// Depth first: a group's children are visited before the group itself. An invisible group is
// skipped together with its whole subtree, even where the children are visible themselves, unless
// extractInvisible is set.
template <class F>
void Walk(const std::vector<LayerRef>& layers, bool extractInvisible, F&& visit) {
    for (const LayerRef& layer : layers) {
        if (!layer || !layer->Valid()) continue;
        // This test has to stand before the descent into the group, otherwise visible children of
        // a hidden group would be collected.
        if (!layer->IsVisible() && !extractInvisible) continue;
        if (auto group = layer.As<IGroupLayer>()) Walk(group->GetChildren(), extractInvisible, visit);
        visit(layer);
    }
}

}  // namespace

// Sorts the layers into two runs, those in scale range first and the others behind them, each in
// walk order. FeatureLayers reads just the first InRangeCount() entries and depends on this order.
FeatureLayerCollector::FeatureLayerCollector(const hostcarto::IMap& map, bool extractInvisible) {
    const double scale = map.Scale();
    Walk(map.GetLayers(), extractInvisible, [&](const LayerRef& layer) {
        auto feature = layer.As<IFeatureLayer>();
        if (!feature) return;
        // A map scale of zero or less switches the range test off, and every feature layer then
        // counts as in range.
        if (scale > 0 && !feature->InScaleRange(scale))
            outOfRange.push_back(feature);
        else
            layers.push_back(feature);
    });
    layers.insert(layers.end(), outOfRange.begin(), outOfRange.end());
}

RasterLayerCollector::RasterLayerCollector(const hostcarto::IMap& map, bool extractInvisible) {
    Walk(map.GetLayers(), extractInvisible, [&](const LayerRef& layer) {
        if (auto raster = layer.As<IRasterLayer>()) layers.push_back(raster);
    });
}

// The key is the path of the source file. With workspace C:\data and dataset roads of kind
// shapefile it is C:\data\roads.shp, or the spelling found on disk, such as roads.SHP. A workspace
// that is empty or no directory leaves a key of dataset and extension alone. Other source kinds
// raise a text, which also ends FeatureLayers.
std::u16string GetLayerSourceKey(const IFeatureLayer& layer) {
    const hostcarto::DataSource& s = layer.GetSource();
    if (s.kind != u"shapefile" && s.kind != u"kvo")
        throw decore::str_t(u"Layer sources other than shapefiles and Kvo tables (database connections) cannot be "
                            u"extracted");
    std::u16string key;
    // With a zero buffer the call returns the size needed including the terminator, 8 for C:\data.
    // The second call returns the length without it, 7, so the resize drops the terminator. A
    // failed or outgrown second call leaves the text empty.
    const DWORD size = s.workspace.empty() ? 0 : GetFullPathNameW(s.workspace.c_str(), 0, nullptr, nullptr);
    if (size > 0) {
        std::u16string full(size, u'\0');
        const DWORD n = GetFullPathNameW(s.workspace.c_str(), size, full.data(), nullptr);
        full.resize(n < size ? n : 0);
        if (!full.empty() && IsDirectory(str_t(full.c_str()))) key = full.back() == u'\\' ? full : full + u'\\';
    }
    // The file as it is spelt: its extension may be in any case.
    const std::u16string extension = s.kind == u"kvo" ? u".kvo" : u".shp";
    const std::u16string found = win32::FindWithExtension(key + s.dataset, extension);
    // When no file is found the key is still composed, and FeatureLayers reports the absence
    // through sourceExists.
    return found.empty() ? key + s.dataset + extension : found;
}

int GetLayerContainerPosition(const IFeatureLayer&) {
    // A container's classes are told apart by name once the stand-in reads
    // Kvo containers; every source here is a class of its own.
    return 0;
}

namespace {

// Rings densified so that no segment is longer than step.
void AddDensifiedRing(std::vector<std::pair<double, double>>& out, const std::vector<std::pair<double, double>>& ring,
                      double step) {
    for (size_t i = 0; i + 1 < ring.size(); ++i) {
        const auto [x0, y0] = ring[i];
        const auto [x1, y1] = ring[i + 1];
        const double length = std::hypot(x1 - x0, y1 - y0);
        // A segment of length 25 with step 10 gives ceil(2.5) = 3 pieces. The max keeps one piece
        // for a segment of zero length, so its start point is still written, and a step of 0
        // leaves the ring as it is.
        const int pieces = step > 0 ? std::max(1, static_cast<int>(std::ceil(length / step))) : 1;
        // Writes the start of each piece but not the segment's end, which the next segment writes
        // as its own start. The last point of the ring is therefore added once after the loop.
        for (int k = 0; k < pieces; ++k) {
            const double t = static_cast<double>(k) / pieces;
            out.emplace_back(x0 + t * (x1 - x0), y0 + t * (y1 - y0));
        }
    }
    if (!ring.empty()) out.push_back(ring.back());
}

double RingLength(const std::vector<std::pair<double, double>>& ring) {
    double length = 0;
    for (size_t i = 0; i + 1 < ring.size(); ++i)
        length += std::hypot(ring[i + 1].first - ring[i].first, ring[i + 1].second - ring[i].second);
    return length;
}

// Builds one polygon part per ring, with segments no longer than a hundredth of the summed length
// of all rings. A square of side 100 has length 400 and step 4, so each side becomes 25 pieces and
// the part has 101 points. Tying the step to the total keeps the number of added points near 100
// whatever the map units are.
IDDAGeometry* PolygonOf(const std::vector<std::vector<std::pair<double, double>>>& rings) {
    double length = 0;
    for (const auto& r : rings) length += RingLength(r);
    std::vector<std::vector<std::pair<double, double>>> dense;
    size_t points = 0;
    for (const auto& r : rings) {
        // A closed triangle takes 4 points, the first one repeated, so anything shorter encloses
        // no area.
        if (r.size() < 4) continue;
        dense.emplace_back();
        AddDensifiedRing(dense.back(), r, 0.01 * length);
        points += dense.back().size();
    }
    // Without a usable ring the result is null, not an empty polygon.
    if (dense.empty()) return nullptr;
    IDDAGeometry* g = CreateGeometry(kGeometryPolygon, static_cast<int>(points), static_cast<int>(dense.size()));
    int i = 0;
    for (size_t p = 0; p < dense.size(); ++p) {
        g->SetPartStart(static_cast<int>(p), i);
        for (const auto& [x, y] : dense[p]) g->SetPoint(i++, x, y);
    }
    return g;
}

}  // namespace

// Returns the pointer it was given, so ownership passes straight through. A null geometry fails
// the cast and comes back as null, which lets callers hand in the result of PolygonOf or
// ClipPolygonToBox unchecked.
IDDAGeometry* WithSpatialReference(IDDAGeometry* geometry, const std::u16string& projectionText) {
    auto* second = dynamic_cast<IDDAGeometry2*>(geometry);
    if (!second) return geometry;
    auto reference = DDAPtr<IDDASpatialReference>::Attach(SpatialReferenceFromText(projectionText.c_str()));
    second->SetSpatialReference(reference.get());
    return geometry;
}

// Null means no boundary. The number 12101 is thrown when a boundary kind applies but the map has
// no spatial reference text, since the rings could not be placed in any system. An EXTENT boundary
// on a map without extent returns null before that test.
IDDAGeometry* GetExtractionBoundary(IDDAPropertySet* props, const hostcarto::IMap& map) {
    const std::u16string kind = PropertyText(props, kBoundType);
    std::vector<std::vector<std::pair<double, double>>> rings;
    if (kind == u"EXTENT") {
        if (!map.HasExtent()) return nullptr;
        const hostgp::Envelope e = map.Extent();
        rings.push_back({{e.xmin, e.ymin}, {e.xmax, e.ymin}, {e.xmax, e.ymax}, {e.xmin, e.ymax}, {e.xmin, e.ymin}});
    } else if (kind == u"GRAPHICS") {
        for (const hostcarto::GraphicElement& element : map.GetGraphics()) {
            for (const auto& ring : element.rings) {
                auto closed = ring;
                // Closing the ring matters for the count in PolygonOf: a triangle given as 3 open
                // points becomes 4 and is kept.
                if (!closed.empty() && closed.front() != closed.back()) closed.push_back(closed.front());
                rings.push_back(closed);
            }
        }
    } else if (kind == u"SELECTION") {
        // The selected features of every feature layer, in the map's
        // reference; a failing host call gives no boundary.
        if (map.SpatialReferenceText().empty()) throw 12101;
        _com_ptr_t<IHostSpatialReference> reference;
        if (FAILED(map.GetSpatialReference(&reference))) return nullptr;
        bool failed = false;
        // The walk passes true, so selected features in invisible layers count towards the
        // boundary too.
        Walk(map.GetLayers(), true, [&](const LayerRef& layer) {
            auto feature = layer.As<IFeatureLayer>();
            // Walk cannot be stopped from inside, so after the first failure the remaining layers
            // are passed over here. Rings already gathered are discarded below, because a partial
            // selection would give a wrong boundary.
            if (!feature || failed) return;
            int found = 0;
            std::vector<hostcarto::GraphicElement> polygons;
            failed = FAILED(hostcarto::ReadSelection(*feature, reference.GetInterfacePtr(), found, polygons));
            for (const auto& polygon : polygons)
                for (const auto& ring : polygon.rings) rings.push_back(ring);
        });
        if (failed) return nullptr;
    } else {
        // No boundary (also an unknown BOUNDTYPE): every layer is extracted
        // whole.
        return nullptr;
    }
    if (map.SpatialReferenceText().empty()) throw 12101;
    return WithSpatialReference(PolygonOf(rings), map.SpatialReferenceText());
}

// Cuts each part of the polygon separately and returns a new geometry, leaving the input
// untouched. Each part yields at most one ring, so a concave part cut into several pieces stays
// one ring joined along the side of the box. Null when no part keeps any area.
IDDAGeometry* ClipPolygonToBox(IDDAGeometry* polygon, double xmin, double ymin, double xmax, double ymax) {
    using Ring = std::vector<std::pair<double, double>>;
    std::vector<Ring> parts;
    const int n = polygon->GetPointCount(), p = polygon->GetPartCount();
    for (int part = 0; part < p; ++part) {
        const int start = polygon->GetPartStart(part);
        const int end = part + 1 < p ? polygon->GetPartStart(part + 1) : n;
        Ring ring;
        for (int i = start; i < end; ++i) ring.emplace_back(polygon->GetX(i), polygon->GetY(i));
        // The clipping loop treats the ring as cyclic, so the repeated closing point is taken off
        // here and put back once the ring is kept.
        if (!ring.empty() && ring.front() == ring.back()) ring.pop_back();
        // Sutherland-Hodgman against each side of the box.
        for (int side = 0; side < 4 && !ring.empty(); ++side) {
            auto inside = [&](const std::pair<double, double>& q) {
                switch (side) {
                    case 0: return q.first >= xmin;
                    case 1: return q.first <= xmax;
                    case 2: return q.second >= ymin;
                    default: return q.second <= ymax;
                }
            };
            // Called only for two points on different sides of the edge, so the divisor is never
            // zero. From (-5, 0) to (5, 10) with xmin 0, t is 0.5 and the result (0, 5). The
            // clipped coordinate is set to the edge itself, free of rounding.
            auto cross = [&](const std::pair<double, double>& a, const std::pair<double, double>& b) {
                const double edge = side == 0 ? xmin : side == 1 ? xmax : side == 2 ? ymin : ymax;
                if (side < 2) {
                    const double t = (edge - a.first) / (b.first - a.first);
                    return std::pair<double, double>{edge, a.second + t * (b.second - a.second)};
                }
                const double t = (edge - a.second) / (b.second - a.second);
                return std::pair<double, double>{a.first + t * (b.first - a.first), edge};
            };
            Ring out;
            for (size_t i = 0; i < ring.size(); ++i) {
                const auto& cur = ring[i];
                const auto& prev = ring[(i + ring.size() - 1) % ring.size()];
                // Entering adds the crossing and then the point, leaving adds the crossing alone.
                // The triangle (0,0), (10,0), (0,10) against xmax 5 becomes (0,0), (5,0), (5,5),
                // (0,10).
                if (inside(cur)) {
                    if (!inside(prev)) out.push_back(cross(prev, cur));
                    out.push_back(cur);
                } else if (inside(prev)) {
                    out.push_back(cross(prev, cur));
                }
            }
            // The result for this side is the input for the next one, and a ring left empty ends
            // the loop.
            ring.swap(out);
        }
        // A box without width or height leaves rings without area: no
        // part of the polygon (the caller then keeps the polygon whole).
        double twiceArea = 0;
        // Sums the signed triangles fanned out from the first point. The sign depends on the
        // ring's direction, so the test below is for nonzero and keeps rings of both directions,
        // holes included.
        for (size_t i = 1; i + 1 < ring.size(); ++i) {
            const double ax = ring[i].first - ring[0].first, ay = ring[i].second - ring[0].second;
            const double bx = ring[i + 1].first - ring[0].first, by = ring[i + 1].second - ring[0].second;
            twiceArea += ax * by - bx * ay;
        }
        if (ring.size() >= 3 && twiceArea != 0) {
            ring.push_back(ring.front());
            parts.push_back(ring);
        }
    }
    if (parts.empty()) return nullptr;
    size_t points = 0;
    for (const Ring& r : parts) points += r.size();
    IDDAGeometry* g = CreateGeometry(kGeometryPolygon, static_cast<int>(points), static_cast<int>(parts.size()));
    int i = 0;
    for (size_t k = 0; k < parts.size(); ++k) {
        g->SetPartStart(static_cast<int>(k), i);
        for (const auto& [x, y] : parts[k]) g->SetPoint(i++, x, y);
    }
    return g;
}

namespace {

// The .prj text beside a shapefile or Kvo table source; empty when it has none.
std::u16string ProjectionText(const IFeatureLayer& layer) {
    const hostcarto::DataSource& source = layer.GetSource();
    if (source.kind != u"shapefile" && source.kind != u"kvo") return {};
    const std::string prj = win32::HostPath(
        win32::FindWithExtension(source.workspace + u"\\" + source.dataset, std::u16string_view(u".prj")));
    std::ifstream in;
    if (!prj.empty()) in.open(prj, std::ios::binary);
    if (!in) return {};
    std::stringstream s;
    s << in.rdbuf();
    return hostgp::FromUtf8(s.str());
}

}  // namespace

// Lists the layers that are in scale range. A layer without projection text stays in the list,
// marked as undefined and without extent, as its coordinates belong to no known system.
std::vector<BuildLayer> HostBuild::FeatureLayers(bool skipInvisible) {
    FeatureLayerCollector collector(*m_map, !skipInvisible);
    std::vector<BuildLayer> out;
    for (size_t i = 0; i < collector.InRangeCount(); ++i) {
        const auto& layer = collector.layers[i];
        BuildLayer b;
        b.handle = DDAPtr<IDDALayer>::Attach(CreateLayerHandle(LayerRef(layer.get())));
        b.name = layer->GetName();
        b.sourceKey = GetLayerSourceKey(*layer);
        b.containerPosition = GetLayerContainerPosition(*layer);
        b.sourceExists = Exists(str_t(b.sourceKey.c_str()));
        b.projectionText = ProjectionText(*layer);
        b.undefinedSpatialReference = b.projectionText.empty();
        hostgp::Envelope e;
        // The order matters: GetExtent fills e before the comparisons read it. An envelope with
        // minimum above maximum counts as no extent, while a single point is accepted.
        b.hasExtent = !b.undefinedSpatialReference && layer->GetExtent(e) && e.xmin <= e.xmax && e.ymin <= e.ymax;
        out.push_back(std::move(b));
    }
    return out;
}

IDDAGeometry* HostBuild::ExtractionBoundary(IDDAPropertySet* projectProperties) {
    return GetExtractionBoundary(projectProperties, *m_map);
}

// Null when the layer has no extent to work from, or when the boundary misses the widened box.
// Without a boundary the widened box itself is the clip polygon.
IDDAGeometry* HostBuild::LayerClipGeometry(const BuildLayer& layer, IDDAGeometry* boundary) {
    auto feature = HostLayerOf(layer.handle.get()).As<IFeatureLayer>();
    hostgp::Envelope e;
    if (!feature || !feature->GetExtent(e)) return nullptr;
    // Widens the box by half a percent of its size on each side, so x from 0 to 1000 becomes -5 to
    // 1005, and features on the edge of the extent do not lie on the clip line.
    const double dx = 0.005 * (e.xmax - e.xmin), dy = 0.005 * (e.ymax - e.ymin);
    e = {e.xmin - dx, e.ymin - dy, e.xmax + dx, e.ymax + dy};
    // The boundary is in the map's system; one in another system than the
    // layer's is not cut here (the feature cursor clips in the output system).
    // Clip geometries carry their system: the feature cursor projects them
    // into the source's. A boundary in another system than the layer's is
    // kept whole (the layer's box would be in the wrong system).
    const bool sameSystem = layer.projectionText == m_map->SpatialReferenceText();
    if (boundary && sameSystem)
        return WithSpatialReference(ClipPolygonToBox(boundary, e.xmin, e.ymin, e.xmax, e.ymax), layer.projectionText);
    if (boundary) {
        // The other branches return a new object, so the shared boundary needs its own reference
        // here for the caller to release every result alike.
        boundary->AddRef();
        return boundary;
    }
    IDDAGeometry* box = CreateGeometry(kGeometryPolygon, 5, 1);
    const double xy[5][2] = {{e.xmin, e.ymin}, {e.xmax, e.ymin}, {e.xmax, e.ymax}, {e.xmin, e.ymax}, {e.xmin, e.ymin}};
    for (int i = 0; i < 5; ++i) box->SetPoint(i, xy[i][0], xy[i][1]);
    return WithSpatialReference(box, layer.projectionText);
}

void HostBuild::AddRasterTasks(IDDAGroupTask* group, bool skipInvisible, IDDAPropertySet* projectProperties,
                               const CDoubleBox8& box) {
    // The temporary collector lives until the call returns, so its layer list stays valid for the
    // whole of the task creation.
    CreateRasterExtractionTasks(group, RasterLayerCollector(*m_map, !skipInvisible).layers, projectProperties, box);
}

}  // namespace dda
