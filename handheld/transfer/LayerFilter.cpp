/*
 * Turns the choices of extent, definition query and selection into the limits for exporting one
 * layer: a host query filter, an optional set of feature ids and a clip box. A box on the map
 * becomes a spatial filter, while graphics, definition query and layer selection become id sets
 * that narrow each other by intersection. The set operations and binary searches need ids in
 * ascending order, which Collect provides for the sets it gathers. An absent set means no
 * restriction, whereas an empty one lets nothing through, and the two must not be confused.
 */
#include "handheld/transfer/LayerFilter.h"

#include <algorithm>
#include <iterator>

#include "handheld/transfer/ComText.h"
#include "platform/host/data/where_clause.h"
#include "platform/host/geometry/interfaces.h"

namespace handheld {
namespace {

using hostcarto::IFeatureLayer;
using hostgp::Envelope;

// The data classes must be registered before the filter can be created by its class id. A new
// filter has no geometry and so restricts nothing; it serves as the filter for everything. Null
// when creation fails.
_com_ptr_t<IHostSpatialFilter> NewFilter() {
    host::RegisterDataClasses();
    _com_ptr_t<IHostSpatialFilter> f;
    f.CreateInstance(CLSID_SpatialFilter, nullptr, 7);
    return f;
}

std::u16string ShapeFieldName(IHostFeatureClass* fc) {
    transfer::Bstr name;
    if (!fc || FAILED(fc->GetShapeFieldName(&name.b))) return {};
    return name.Text();
}

// A spatial filter of the geometry on the layer's shape field, relation 1.
_com_ptr_t<IHostQueryFilter> SpatialFilterOf(const IFeatureLayer& layer, IHostGeometry* geometry) {
    _com_ptr_t<IHostSpatialFilter> f = NewFilter();
    if (!f) return nullptr;
    _com_ptr_t<IHostFeatureClass> fc;
    layer.OpenFeatureClass(&fc);
    const std::u16string field = ShapeFieldName(fc);
    f->PutGeometryField(transfer::Bstr(field));
    f->PutGeometry(geometry);
    // A feature that lies only partly inside the geometry meets the filter as well.
    f->PutSpatialRel(host::kRelationIntersects);
    return _com_ptr_t<IHostQueryFilter>(f);
}

// The reference must be the one the coordinates are given in; the callers here pass the map's
// extent or the selected extent together with the map's reference.
_com_ptr_t<IHostGeometry> EnvelopeGeometry(const Envelope& e, IHostSpatialReference* reference) {
    host::ShapeData s;
    s.type = host::kEnvelope;
    s.box[0] = e.xmin;
    s.box[1] = e.ymin;
    s.box[2] = e.xmax;
    s.box[3] = e.ymax;
    return host::NewGeometry(std::move(s), reference);
}

// Walks the features of the layer's source that meet the filter (null:
// all), handing each to visit.
template <class Visit>
HRESULT Walk(const IFeatureLayer& layer, IHostQueryFilter* filter, Visit visit) {
    _com_ptr_t<IHostFeatureClass> fc;
    HRESULT hr = layer.OpenFeatureClass(&fc);
    // Success without an object is turned into E_FAIL, so that callers need to test the result
    // alone.
    if (FAILED(hr) || !fc) return FAILED(hr) ? hr : E_FAIL;
    _com_ptr_t<IHostFeatureCursor> cursor;
    hr = fc->Search(filter, VARIANT_TRUE, &cursor);
    if (FAILED(hr) || !cursor) return FAILED(hr) ? hr : E_FAIL;
    for (;;) {
        // Declared inside the loop, so each feature is released before the next one is fetched.
        _com_ptr_t<IHostFeature> feature;
        hr = cursor->NextFeature(&feature);
        if (FAILED(hr)) return hr;
        // Success with no feature marks the end of the cursor.
        if (!feature) return S_OK;
        LONG id = 0;
        if (FAILED(hr = feature->GetOID(&id))) return hr;
        // A failure from visit ends the walk and becomes its result; a visitor that merely skips a
        // feature must return S_OK.
        if (FAILED(hr = visit(feature.GetInterfacePtr(), static_cast<std::int32_t>(id)))) return hr;
    }
}

// The ids of the layer's features that meet the filter and the test, as a
// selection set; empty after a failure.
template <class Test>
HRESULT Collect(const IFeatureLayer& layer, IHostQueryFilter* filter, Test test, SelectionSet& out) {
    out.clear();
    const HRESULT hr = Walk(layer, filter, [&](IHostFeature*, std::int32_t id) {
        if (test(id)) out.push_back(id);
        return S_OK;
    });
    if (FAILED(hr)) {
        // A partial list would look like a complete selection, so it is dropped.
        out.clear();
        return hr;
    }
    // The cursor promises no order here, and CombineSets needs ascending ids without repeats: 7,
    // 3, 7 becomes 3, 7.
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return S_OK;
}

}  // namespace

// Both inputs must be in ascending order. For 1, 4, 9 and 4, 9, 12 the union is 1, 4, 9, 12 and
// the intersection 4, 9; with an empty set the intersection is empty.
SelectionSet CombineSets(const SelectionSet& a, const SelectionSet& b, Combine how) {
    SelectionSet out;
    if (how == Combine::kUnion)
        std::set_union(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(out));
    else
        std::set_intersection(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(out));
    return out;
}

HRESULT LayerSelection(const IFeatureLayer& layer, SelectionSet& out) {
    out.clear();
    const IFeatureLayer::Selection kind = layer.GetSelection();
    // Answered without opening the source; the set is empty and the result a success.
    if (kind == IFeatureLayer::Selection::kNone) return S_OK;
    const std::vector<std::int32_t>& ids = layer.SelectedIds();
    // The ids are gathered by walking the source, even for a short list, so an id that no longer
    // has a feature drops out. The layer's own list must be ascending for the binary search.
    return Collect(
        layer, nullptr,
        [&](std::int32_t id) { return kind == IFeatureLayer::Selection::kAll || std::binary_search(ids.begin(), ids.end(), id); }, out);
}

std::optional<Envelope> SelectedFeaturesExtent(const std::vector<hostcarto::Ref<hostcarto::ILayer>>& layers,
                                               const std::vector<std::uint8_t>& getFlags, IHostSpatialReference* reference) {
    std::optional<Envelope> out;
    for (std::size_t i = 0; i < layers.size() && i < getFlags.size(); ++i) {
        if (!getFlags[i] || !layers[i]) continue;
        const auto feature = layers[i].As<IFeatureLayer>();
        if (!feature || feature->GetSelection() == IFeatureLayer::Selection::kNone) continue;
        const IFeatureLayer::Selection kind = feature->GetSelection();
        const std::vector<std::int32_t>& ids = feature->SelectedIds();
        Walk(*feature, nullptr, [&](IHostFeature* f, std::int32_t id) {
            // Returning S_OK only passes over this feature. With kAll no id is looked up and each
            // feature counts.
            if (kind == IFeatureLayer::Selection::kIds && !std::binary_search(ids.begin(), ids.end(), id)) return S_OK;
            _com_ptr_t<IHostGeometry> shape;
            if (FAILED(f->GetShape(&shape)) || !shape) return S_OK;
            // Projected before its box is taken, because boxes from layers in different references
            // could not be merged. Without a reference the shape's own coordinates are used.
            if (reference) shape->Project(reference);
            _com_ptr_t<IHostEnvelope> box;
            double e[4];
            if (FAILED(shape->GetEnvelope(&box)) || !box || FAILED(box->GetXMin(&e[0])) || FAILED(box->GetYMin(&e[1])) ||
                FAILED(box->GetXMax(&e[2])) || FAILED(box->GetYMax(&e[3])))
                return S_OK;  // an empty shape adds nothing
            // The first box is taken as it is, since starting from zeros would pull the origin
            // into the extent. Boxes (2, 2, 4, 5) and (6, 1, 7, 3), as xmin, ymin, xmax, ymax,
            // then give (2, 1, 7, 5).
            if (!out) {
                out = Envelope{e[0], e[1], e[2], e[3]};
            } else {
                out->xmin = std::min(out->xmin, e[0]);
                out->ymin = std::min(out->ymin, e[1]);
                out->xmax = std::max(out->xmax, e[2]);
                out->ymax = std::max(out->ymax, e[3]);
            }
            return S_OK;
        });
    }
    return out;
}

HRESULT SelectByShape(const hostcarto::ILayer& layer, const hostcarto::GraphicElement& polygon,
                      IHostSpatialReference* reference, SelectionSet& out) {
    out.clear();
    const IFeatureLayer* feature = dynamic_cast<const IFeatureLayer*>(&layer);
    if (!feature) return E_FAIL;
    host::ShapeData s;
    s.type = host::kPolygon;
    for (const auto& ring : polygon.rings) {
        // A part is the index of its first point, not of its first number: after a ring of 5
        // points xy holds 10 numbers and the next part starts at 5. It must be noted before the
        // ring's points are added.
        s.parts.push_back(static_cast<std::int32_t>(s.xy.size() / 2));
        for (const auto& [x, y] : ring) {
            s.xy.push_back(x);
            s.xy.push_back(y);
        }
    }
    // Only the intersection relation is offered by the host's search, for
    // points, lines and areas alike.
    _com_ptr_t<IHostQueryFilter> filter = SpatialFilterOf(*feature, host::NewGeometry(std::move(s), reference));
    if (!filter) return E_FAIL;
    // The filter has already done the choosing, so the test accepts each id.
    return Collect(*feature, filter, [](std::int32_t) { return true; }, out);
}

// Returns 1 and leaves the set absent when there are no graphics, otherwise 0 with the set
// present. Graphics that meet no feature give an empty set, which lets nothing through.
int SelectByGraphics(const FilterScope& scope, const hostcarto::ILayer& layer, std::optional<SelectionSet>& out) {
    out.reset();
    if (!scope.map || scope.map->GetGraphics().empty()) return 1;
    SelectionSet all;
    for (const hostcarto::GraphicElement& g : scope.map->GetGraphics()) {
        SelectionSet one;
        // A graphic that fails or meets nothing is passed over, and the others still count. The
        // union keeps a feature touched by two graphics once.
        if (SUCCEEDED(SelectByShape(layer, g, scope.mapReference, one)) && !one.empty())
            all = CombineSets(all, one, Combine::kUnion);
    }
    out = std::move(all);
    return 0;
}

LayerFilter BuildLayerFilter(const FilterScope& scope, const hostcarto::ILayer& layer, ExtentType type,
                             bool useDefinitionQuery, bool selectedOnly) {
    LayerFilter out;
    const IFeatureLayer* feature = dynamic_cast<const IFeatureLayer*>(&layer);
    const bool raster = layer.Kind() == hostcarto::LayerKind::Raster;
    switch (type) {
        case ExtentType::kDisplay:
            if (scope.map && scope.map->HasExtent()) {
                out.clip = scope.map->Extent();
                if (feature) out.filter = SpatialFilterOf(*feature, EnvelopeGeometry(*out.clip, scope.mapReference));
            } else if (feature) {
                // Without a map extent the display choice limits nothing.
                out.filter = _com_ptr_t<IHostQueryFilter>(NewFilter());
            }
            break;
        case ExtentType::kSelectedFeatures:
            // Without a selected extent the case runs on into the full extent.
            if (scope.selectedExtent) {
                if (raster) out.clip = scope.selectedExtent;
                if (feature) out.filter = SpatialFilterOf(*feature, EnvelopeGeometry(*scope.selectedExtent, scope.mapReference));
                break;
            }
            [[fallthrough]];
        case ExtentType::kFullExtent:
            out.filter = _com_ptr_t<IHostQueryFilter>(NewFilter());
            break;
        case ExtentType::kSelectedGraphics:
            // Graphics limit by ids alone, so the filter stays null until the end of the function.
            // The return value is not needed, because the presence of the set tells the same.
            SelectByGraphics(scope, layer, out.selection);
            break;
    }
    // The definition query goes with a filter, or with the selection made
    // through the layer by the graphics.
    if (useDefinitionQuery && feature && (out.filter || out.selection)) {
        out.whereClause = feature->GetDefinitionExpression();
        if (!out.whereClause.empty()) {
            SelectionSet meeting;
            _com_ptr_t<IHostFeatureClass> fc;
            out.whereResult = feature->OpenFeatureClass(&fc);
            if (SUCCEEDED(out.whereResult))
                out.whereResult = host::ObjectIdsWhere(fc, out.whereClause, meeting, out.whereError);
            else
                out.whereError = feature->GetName() + u": the source does not open";
            // After a failed query the set is empty and not absent, so a caller that overlooked
            // whereResult would send nothing instead of everything. ExportLayer tests whereResult
            // first and reports the layer.
            if (FAILED(out.whereResult)) meeting.clear();
            // With graphics choosing 2, 5, 8 and the query meeting 5, 8, 11, features 5 and 8
            // remain.
            out.selection = out.selection ? CombineSets(*out.selection, meeting, Combine::kIntersection) : meeting;
        }
    }
    if (selectedOnly && feature) {
        SelectionSet own;
        // After a failure the set is empty, so the intersection lets nothing through.
        LayerSelection(*feature, own);
        out.selection = out.selection ? CombineSets(*out.selection, own, Combine::kIntersection) : own;
    }
    // Features arrive in the source's reference: the host's filters carry no
    // output reference.
    if (feature && !out.filter) out.filter = _com_ptr_t<IHostQueryFilter>(NewFilter());
    return out;
}

}  // namespace handheld
