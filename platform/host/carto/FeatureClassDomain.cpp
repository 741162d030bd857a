/*
 * Accepts a value when the shapefile it names, or the feature layer in its layer file, opens with
 * the wanted shape type, and otherwise returns a coded error carrying the value's text.
 */
#include "platform/host/carto/FeatureClassDomain.h"

#include "platform/host/carto/detail/Map.h"

namespace hostcarto {

using hostgp::Message;

Ref<Message> FeatureClassDomain::CheckValue(const Ref<hostgp::Value>& value) const {
    Text path = value ? value->GetAsText() : Text();
    int type = -1;
    if (auto p = value.As<hostgp::PathValue>()) {
        Ref<ILayer> layer;
        if (value.As<hostgp::LayerValue>()) {
            if (SUCCEEDED(LoadLayerFile(p->GetPath(), layer)))
                if (auto f = layer.As<FeatureLayer>()) type = f->ShapeType();
        } else {
            Text full = ResolvePath(Text(), p->GetPath());
            std::size_t dot = full.find_last_of(u'.');
            Ref<FeatureLayer> f = Make<FeatureLayer>();
            f->source.kind = u"shapefile";
            f->source.workspace = FolderOf(full);
            // Skips the separator as well: C:\data\roads.shp gives folder C:\data, name roads.shp
            // and dataset roads.
            Text name = full.substr(f->source.workspace.size() + (f->source.workspace.empty() ? 0 : 1));
            f->source.dataset = dot == Text::npos ? name : name.substr(0, name.find_last_of(u'.'));
            type = f->ShapeType();
        }
    }
    // A wanted type of 0 admits any source that opens; -1, left by a non-path value or a failed
    // open, is refused even then.
    if (type >= 0 && (m_shapeType == 0 || type == m_shapeType)) return Make<Message>();
    return hostgp::CodedMessage(hostgp::kMessageError, hostgp::kNotPolygonDataCode, path);
}

}  // namespace hostcarto
