/*
 * Holds the tree of layers inside a map and the maps inside a document, and answers questions
 * about them from their data sources. A feature layer keeps only a description of its data: its
 * type, extent and field queries go through OpenFeatureClass, which opens the workspace again on
 * each call. Groups pass work down to their children by recursion, so extent, deletion, copying,
 * comparison and clearing of selections reach nested layers. A map's spatial reference text gives
 * its metres per unit, which SetExtent turns into the stored scale. Copies are deep, so a copied
 * map can be edited apart from its source. SelectIds leaves the ids sorted, and ReadSelection
 * relies on that when it turns the selected features into polygon graphics.
 */
#include "platform/host/carto/detail/Map.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "platform/com/classes.h"
#include "platform/com/ptr.h"
#include "platform/host/data/kvo_interfaces.h"
#include "platform/host/edit/interfaces.h"
#include "platform/host/geometry/interfaces.h"
#include "platform/host/iids.h"
#include "platform/win32/paths.h"

namespace hostcarto {

namespace {

bool IsSep(char16_t c) { return c == u'\\' || c == u'/'; }

// Gives an empty string when the file does not open. A file longer than limit is cut at limit
// bytes without any sign of it; a shorter one is trimmed to the bytes actually read, so no zero
// padding remains.
std::string ReadSmallFile(const std::string& hostPath, std::size_t limit) {
    std::ifstream in(hostPath, std::ios::binary);
    if (!in) return {};
    std::string s(limit, '\0');
    in.read(s.data(), static_cast<std::streamsize>(limit));
    s.resize(static_cast<std::size_t>(in.gcount()));
    return s;
}

// The first envelope is copied rather than merged, so the initial coordinates of acc never enter
// the union. The caller starts with has = false and reads acc only once it is true.
void Unite(Envelope& acc, bool& has, const Envelope& e) {
    if (!has) {
        acc = e;
        has = true;
        return;
    }
    acc.xmin = std::min(acc.xmin, e.xmin);
    acc.ymin = std::min(acc.ymin, e.ymin);
    acc.xmax = std::max(acc.xmax, e.xmax);
    acc.ymax = std::max(acc.ymax, e.ymax);
}

}  // namespace

// The separator is dropped with the file name, so "C:\a.shp" gives "C:", and a name without a
// separator gives an empty text.
Text FolderOf(const Text& path) {
    std::size_t i = path.find_last_of(u"\\/");
    return i == Text::npos ? Text() : path.substr(0, i);
}

// Joins the two texts and then folds the result segment by segment. With folder "C:\maps\a" and
// relative "..\b.shp" the joined text is "C:\maps\a\..\b.shp"; the ".." removes "a" and the result
// is "C:\maps\b.shp". An empty relative path returns the folder as given, without folding.
Text ResolvePath(const Text& folder, const Text& relative) {
    if (relative.empty()) return folder;
    bool absolute = IsSep(relative[0]) || (relative.size() > 1 && relative[1] == u':');
    Text base = folder;
    if (!absolute && base.empty()) {
        // Relative to the current folder, once, so that nothing later
        // depends on it.
        std::error_code ec;
        std::filesystem::path cwd = std::filesystem::current_path(ec);
        // If the current folder cannot be found, base stays empty and the result remains a
        // relative path.
        if (!ec) base = win32::FromHostPath(cwd.string());
    }
    Text joined = absolute || base.empty() ? relative : base + u"\\" + relative;
    // Backslash form with "." and ".." segments folded.
    std::vector<Text> parts;
    Text prefix, cur;
    std::size_t start = 0;
    // The drive is set aside before splitting, so that no ".." can remove it.
    if (joined.size() > 1 && joined[1] == u':') {
        prefix = joined.substr(0, 2);
        start = 2;
    }
    // Keeps "C:\x" and "C:x" apart: only the first has a separator after the drive and gets one
    // back in the output.
    bool rooted = start < joined.size() && IsSep(joined[start]);
    // Runs one step past the last character so that the final segment, which has no separator
    // after it, is handled too.
    for (std::size_t i = start; i <= joined.size(); ++i) {
        if (i == joined.size() || IsSep(joined[i])) {
            if (cur == u"..") {
                // A ".." with nothing left to remove is dropped, so "C:\..\x" becomes "C:\x".
                if (!parts.empty()) parts.pop_back();
            } else if (!cur.empty() && cur != u".") {
                parts.push_back(cur);
            }
            cur.clear();
        } else {
            cur += joined[i];
        }
    }
    Text out = prefix + (rooted ? u"\\" : u"");
    for (std::size_t i = 0; i < parts.size(); ++i) out += (i ? u"\\" : u"") + parts[i];
    return out;
}

namespace {

// Splits at backslashes only, so the input must already have been through ResolvePath. A path that
// starts with a backslash gives an empty first component.
std::vector<Text> Components(const Text& normalized) {
    std::vector<Text> out;
    Text cur;
    for (char16_t c : normalized) {
        if (c == u'\\') {
            out.push_back(cur);
            cur.clear();
        } else {
            cur += c;
        }
    }
    out.push_back(cur);
    return out;
}

}  // namespace

// Steps up from the folder to the deepest shared level and then down to the path. From "C:\maps\a"
// to "C:\data\b.shp" only "C:" is shared, so two levels go up and the result is
// "..\..\data\b.shp". Names are matched without regard to case, but the result keeps the spelling
// of the path.
Text RelativePath(const Text& folder, const Text& path) {
    // Both folded, so that "." and ".." segments are never counted as levels.
    Text f = ResolvePath(Text(), folder), p = ResolvePath(folder, path);
    // Without a folder there is nothing to be relative to, so the resolved path is returned.
    if (f.empty()) return p;
    std::vector<Text> fc = Components(f), pc = Components(p);
    // The first component is the drive (or empty for a rooted path); paths
    // on another drive stay absolute.
    if (fc.empty() || pc.empty() || !hostgp::EqualsNoCase(fc[0], pc[0])) return p;
    // Component 0 has just been found equal, so counting starts after it.
    std::size_t common = 1;
    while (common < fc.size() && common < pc.size() && hostgp::EqualsNoCase(fc[common], pc[common])) ++common;
    Text out;
    for (std::size_t i = common; i < fc.size(); ++i) out += out.empty() ? u".." : u"\\..";
    for (std::size_t i = common; i < pc.size(); ++i) out += (out.empty() ? u"" : u"\\") + pc[i];
    // Equal paths give "." rather than an empty text; ResolvePath folds it away again and returns
    // the folder.
    return out.empty() ? u"." : out;
}

// A larger denominator means further zoomed out, and both limits are inclusive. With minScale
// 50000 and maxScale 1000 the layer draws at 10000 but not at 100000 or 500. A scale of zero or
// below, such as the -1 of a map without a usable extent, counts as unknown and hides nothing.
bool Layer::InScaleRange(double scale) const {
    if (scale <= 0) return true;
    if (minScale > 0 && scale > minScale) return false;
    if (maxScale > 0 && scale < maxScale) return false;
    return true;
}

// For a GeoPackage the workspace is itself the file; for the other kinds it is the folder and the
// dataset is the file name without extension. When no file is found, the path with the usual
// extension is still returned, so a result does not prove that the file exists.
Text DataSource::FilePath() const {
    if (kind == u"gpkg") return workspace;
    const Text stem = workspace + u"\\" + dataset, ext = kind == u"kvo" ? u".kvo" : u".shp";
    const Text found = win32::FindWithExtension(stem, ext);  // as the file spells its extension
    return found.empty() ? stem + ext : found;
}

namespace {

// A null result comes with a failing hr, including the case where the workspace opens but does not
// offer the feature interface. The data classes are registered first because CreateInstance looks
// the factory up by its CLSID.
_com_ptr_t<IHostFeatureWorkspace> OpenFeatureWorkspace(REFCLSID factoryClass, const Text& folder, HRESULT& hr) {
    host::RegisterDataClasses();
    _com_ptr_t<IHostWorkspaceFactory> factory;
    hr = factory.CreateInstance(factoryClass, nullptr, 7);
    if (FAILED(hr)) return nullptr;
    BSTR path = SysAllocString(folder.c_str());
    _com_ptr_t<IHostWorkspace> workspace;
    hr = factory->OpenFromFile(path, 0, &workspace);
    SysFreeString(path);
    if (FAILED(hr)) return nullptr;
    _com_ptr_t<IHostFeatureWorkspace> features(workspace);
    if (!features) hr = E_NOINTERFACE;
    return features;
}

// A null dataset, a failed call and a missing name all give an empty text, so callers can compare
// the result directly.
Text NameOfDataset(IHostDataset* d) {
    BSTR b = nullptr;
    if (!d || FAILED(d->GetName(&b))) return Text();
    Text t = b ? Text(b, SysStringLen(b)) : Text();
    SysFreeString(b);
    return t;
}

// The class of a Kvo table: the table itself without a class name, else the
// class of that name in the table's dataset (one class only: also the one
// whose shape field has that name).
HRESULT OpenKvoClass(IHostFeatureWorkspace* features, const DataSource& source, IHostFeatureClass** out) {
    if (source.className.empty()) {
        BSTR name = SysAllocString(source.dataset.c_str());
        const HRESULT hr = features->OpenFeatureClass(name, out);
        SysFreeString(name);
        return hr;
    }
    BSTR name = SysAllocString((source.dataset + u".kvo").c_str());
    _com_ptr_t<IUnknown> dataset;
    HRESULT hr = features->OpenFeatureDataset(name, &dataset);
    SysFreeString(name);
    if (FAILED(hr)) return hr;
    _com_ptr_t<IHostFeatureDataset> fds(dataset);
    _com_ptr_t<IHostEnumDataset> classes;
    if (!fds || FAILED(fds->GetClasses(&classes)) || !classes) return E_NOINTERFACE;
    std::vector<_com_ptr_t<IHostFeatureClass>> all;
    for (;;) {
        _com_ptr_t<IHostDataset> d;
        if (FAILED(classes->Next(&d)) || !d) break;
        // Detach passes the reference on to the caller; without it the temporary pointer would
        // release the class on leaving this line. If the dataset is not a feature class, the
        // pointer is null and the search ends with an error.
        if (hostgp::EqualsNoCase(NameOfDataset(d), source.className)) {
            *out = _com_ptr_t<IHostFeatureClass>(d).Detach();
            return *out ? S_OK : E_NOINTERFACE;
        }
        // Kept for the fallback after the loop, which needs to know whether the dataset holds
        // exactly one class. The entry is null for a dataset that is not a feature class.
        all.emplace_back(d);
    }
    // With several classes a shape field name could fit more than one of them, so the fallback
    // applies to a single class only.
    if (all.size() == 1 && all[0]) {
        BSTR shape = nullptr;
        const bool named = SUCCEEDED(all[0]->GetShapeFieldName(&shape)) && shape &&
                           hostgp::EqualsNoCase(Text(shape, SysStringLen(shape)), source.className);
        SysFreeString(shape);
        if (named) {
            *out = all[0].Detach();
            return S_OK;
        }
    }
    return E_FAIL;
}

}  // namespace

// On success the caller owns the returned reference. Kinds other than "kvo", "gpkg" and
// "shapefile" give E_NOTIMPL, and out is set to null before anything can fail after the pointer
// check.
HRESULT FeatureLayer::OpenFeatureClass(IHostFeatureClass** out) const {
    if (!out) return E_POINTER;
    *out = nullptr;
    const bool kvo = source.kind == u"kvo", gpkg = source.kind == u"gpkg";
    if (!kvo && !gpkg && source.kind != u"shapefile") return E_NOTIMPL;
    HRESULT hr = S_OK;
    // GeoPackage classes come from the editing library, which registers
    // its factory.
    _com_ptr_t<IHostFeatureWorkspace> features = OpenFeatureWorkspace(
        kvo ? CLSID_KvoWorkspaceFactory : gpkg ? CLSID_GeoPackageWorkspaceFactory : CLSID_ShapefileWorkspaceFactory,
        source.workspace, hr);
    // A missing workspace must not be reported with a success code, since callers test the result
    // first.
    if (!features) return FAILED(hr) ? hr : E_FAIL;
    if (kvo) return OpenKvoClass(features, source, out);
    BSTR name = SysAllocString(source.dataset.c_str());
    hr = features->OpenFeatureClass(name, out);
    SysFreeString(name);
    return hr;
}

// Returns -1 when the data does not open, the field does not exist or its type cannot be read; the
// caller cannot tell these apart.
int FeatureLayer::FieldType(const Text& name) const {
    _com_ptr_t<IHostFeatureClass> fc;
    if (FAILED(OpenFeatureClass(&fc)) || !fc) return -1;
    BSTR b = SysAllocString(name.c_str());
    LONG index = -1;
    HRESULT hr = fc->FindField(b, &index);
    SysFreeString(b);
    if (FAILED(hr) || index < 0) return -1;
    _com_ptr_t<IHostFields> fields;
    if (FAILED(fc->GetFields(&fields)) || !fields) return -1;
    _com_ptr_t<IHostField> field;
    if (FAILED(fields->GetField(index, &field)) || !field) return -1;
    LONG type = -1;
    return SUCCEEDED(field->GetType(&type)) ? static_cast<int>(type) : -1;
}

// For "kvo" this checks only that the file can be opened for reading, not that the named class is
// in it. The other kinds are tested by really opening the class, which costs more.
bool FeatureLayer::Valid() const {
    if (source.kind == u"kvo") {
        std::string host = win32::HostPath(source.FilePath());
        return !host.empty() && std::ifstream(host).good();
    }
    _com_ptr_t<IHostFeatureClass> fc;
    return SUCCEEDED(OpenFeatureClass(&fc)) && fc;
}

// The four values are written one after another, so out may be partly filled when the result is
// false; use it only on true.
bool FeatureLayer::GetExtent(Envelope& out) const {
    _com_ptr_t<IHostFeatureClass> fc;
    if (FAILED(OpenFeatureClass(&fc)) || !fc) return false;
    _com_ptr_t<IHostSpatialDataset> spatial(fc);
    _com_ptr_t<IHostEnvelope> e;
    if (!spatial || FAILED(spatial->GetExtent(&e)) || !e) return false;
    return SUCCEEDED(e->GetXMin(&out.xmin)) && SUCCEEDED(e->GetYMin(&out.ymin)) && SUCCEEDED(e->GetXMax(&out.xmax)) &&
           SUCCEEDED(e->GetYMax(&out.ymax));
}

int FeatureLayer::ShapeType() const {
    _com_ptr_t<IHostFeatureClass> fc;
    LONG type = -1;
    if (FAILED(OpenFeatureClass(&fc)) || !fc || FAILED(fc->GetShapeType(&type))) return -1;
    return type;
}

// Any kind other than "gpkg" and "kvo" is described as a shapefile, even one that OpenFeatureClass
// refuses.
Text FeatureLayer::SourceType() const {
    if (source.kind == u"gpkg") return u"GeoPackage Feature Class";
    return source.kind == u"kvo" ? u"KVO Feature Class" : u"Shapefile Feature Class";
}

// The copy constructor duplicates the plain values but leaves the renderer and label classes
// shared with the original. Both are therefore replaced by copies of their own; otherwise a change
// made to the copy would show up in this layer.
Ref<Layer> FeatureLayer::Copy() const {
    Ref<FeatureLayer> c = Make<FeatureLayer>(*this);
    if (renderer) c->renderer = renderer->Copy();
    for (auto& l : c->labelClasses) l = l->Copy();
    return c;
}

// Children without an extent are skipped, and hidden ones count like visible ones. A group in
// which no child has an extent returns false and leaves out untouched.
bool GroupLayer::GetExtent(Envelope& out) const {
    bool has = false;
    for (const auto& c : children) {
        Envelope e;
        if (c->GetExtent(e)) Unite(out, has, e);
    }
    return has;
}

// Fields are copied one by one, so a new field in Layer must be added here as well; the feature
// and raster copies pick it up through their copy constructors.
Ref<Layer> GroupLayer::Copy() const {
    Ref<GroupLayer> c = Make<GroupLayer>();
    c->name = name;
    c->visible = visible;
    c->minScale = minScale;
    c->maxScale = maxScale;
    for (const auto& ch : children) c->children.push_back(ch->Copy());
    return c;
}

Ref<ILayer> GroupLayer::Child(int i) const {
    if (i < 0 || i >= Count()) return nullptr;
    return children[static_cast<std::size_t>(i)];
}

// The layer is shared, not copied, so later changes through the caller's reference also affect the
// group.
bool GroupLayer::AddChild(const Ref<ILayer>& layer) {
    Ref<Layer> own = layer.As<Layer>();
    if (!own) return false;
    children.push_back(own);
    return true;
}

void GroupLayer::RemoveChild(int i) {
    if (i >= 0 && i < Count()) children.erase(children.begin() + i);
}

namespace {

// Searches depth first and compares object identity, not names, so an equal copy of the layer is
// not removed. Only the first occurrence goes. The return straight after erase matters, because
// erase invalidates the iterator.
bool DeleteFrom(std::vector<Ref<Layer>>& list, const Ref<ILayer>& layer) {
    for (auto it = list.begin(); it != list.end(); ++it) {
        if (static_cast<ILayer*>(it->get()) == layer.get()) {
            list.erase(it);
            return true;
        }
        if (auto g = it->As<GroupLayer>(); g && DeleteFrom(g->children, layer)) return true;
    }
    return false;
}

}  // namespace

bool GroupLayer::Delete(const Ref<ILayer>& layer) { return DeleteFrom(children, layer); }

bool RasterLayer::Valid() const { return std::ifstream(win32::HostPath(file)).good(); }

// Answers from the stored extent without opening the raster. A layer from NewRasterLayer has none
// until somebody sets extent and hasExtent.
bool RasterLayer::GetExtent(Envelope& out) const {
    if (!hasExtent) return false;
    out = extent;
    return true;
}

// The members are plain values, so the copy constructor alone gives an independent copy.
Ref<Layer> RasterLayer::Copy() const { return Make<RasterLayer>(*this); }

HRESULT RasterLayer::OpenRaster(Ref<hostraster::RasterDataset>& out) const {
    return hostraster::OpenRasterDataset(file, out);
}

Ref<ILayer> Map::LayerAt(int i) const {
    if (i < 0 || i >= LayerCount()) return nullptr;
    return layers[static_cast<std::size_t>(i)];
}

void Map::RemoveLayer(int i) {
    if (i >= 0 && i < LayerCount()) layers.erase(layers.begin() + i);
}

bool Map::DeleteLayer(const Ref<ILayer>& layer) { return DeleteFrom(layers, layer); }

namespace {

// Goes into a group before looking at the layers after it, and takes no account of visibility.
const FeatureLayer* FirstFeatureLayer(const std::vector<Ref<Layer>>& list) {
    for (const auto& l : list) {
        if (auto f = dynamic_cast<const FeatureLayer*>(l.get())) return f;
        if (auto g = dynamic_cast<const GroupLayer*>(l.get()))
            if (auto f = FirstFeatureLayer(g->children)) return f;
    }
    return nullptr;
}

}  // namespace

// The WKT text wins over the .prj path, and that over the .prj file beside the first feature
// layer. In the last case adding, removing or reordering layers can change the map's reference.
// The file is read again on each call, and an empty text means that the reference is unknown.
Text Map::SpatialReferenceText() const {
    if (!srWkt.empty()) return srWkt;
    Text prj = srPrjPath;
    if (prj.empty()) {
        const FeatureLayer* f = FirstFeatureLayer(layers);
        if (!f) return Text();
        prj = win32::FindWithExtension(f->source.workspace + u"\\" + f->source.dataset, std::u16string_view(u".prj"));
    }
    std::string host = win32::HostPath(prj);
    if (host.empty()) return Text();
    return hostgp::FromUtf8(ReadSmallFile(host, 64 * 1024));
}

HRESULT Map::GetSpatialReference(IHostSpatialReference** out) const {
    if (!out) return E_POINTER;
    *out = nullptr;
    host::RegisterGeometryClasses();
    _com_ptr_t<IHostSpatialReferenceFactory> factory;
    HRESULT hr = factory.CreateInstance(CLSID_SpatialReferenceEnvironment, nullptr, 7);
    if (FAILED(hr)) return hr;
    Text text = SpatialReferenceText();
    // An unknown reference is still an object, so a map without one does not count as a failure.
    if (text.empty()) return factory->CreateUnknown(out);
    BSTR b = SysAllocString(text.c_str());
    LONG read = 0;
    hr = factory->CreateFromText(b, out, &read);
    SysFreeString(b);
    return hr;
}

// Builds a new symbol on each call, so changing the returned one does not alter the layout.
Ref<Symbol> PageLayout::BackgroundSymbol() const {
    Ref<Symbol> s = Make<Symbol>(SymbolKind::SimpleFill);
    s->color = background;
    return s;
}

// Falls back to 1, which treats map units as metres, whenever the text is missing or cannot be
// read. A geographic reference is taken to be in degrees and gives about 111319.49.
double Map::MetresPerUnit() const {
    std::string wkt = hostgp::ToUtf8(SpatialReferenceText());
    if (wkt.empty()) return 1;
    bool geographic = wkt.rfind("GEOGCS", 0) == 0 || wkt.rfind("GEOGCRS", 0) == 0;
    if (geographic) return 6378137.0 * M_PI / 180.0;  // one degree along the equator
    // The last UNIT is the one wanted: a projected WKT nests its geographic system, with an
    // angular unit of its own, before the linear unit. From UNIT["Foot_US",0.3048006096] the
    // number after the comma gives 0.3048006096.
    std::size_t u = wkt.rfind("UNIT[");
    if (u == std::string::npos) return 1;
    std::size_t comma = wkt.find(',', u);
    if (comma == std::string::npos) return 1;
    double f = std::strtod(wkt.c_str() + comma + 1, nullptr);
    // strtod gives 0 when no number follows the comma, and that ends up as 1 here.
    return f > 0 && std::isfinite(f) ? f : 1;
}

// Works out the scale once, from the width alone. A view of 1000 pixels is 1000 * 0.0254 / 96 =
// 0.26458 metres wide, so an extent of 26458.33 metres gives a scale of about 100000. Changing
// viewWidthPx, the spatial reference or the layers afterwards does not refresh the scale; call
// SetExtent again for that.
void Map::SetExtent(const Envelope& e) {
    m_extent = e;
    m_hasExtent = true;
    // The negated comparison also catches NaN coordinates, which would pass a plain xmax <= xmin
    // test.
    if (viewWidthPx <= 0 || !(e.xmax > e.xmin)) {
        m_scale = -1;
        return;
    }
    double widthMetres = (e.xmax - e.xmin) * MetresPerUnit();
    m_scale = widthMetres / (viewWidthPx * 0.0254 / 96.0);
}

// The pointer refers into the graphics vector, so it must not be kept across AddGraphic or
// DeleteAllGraphics. After the end the result stays null until ResetGraphics, unless graphics are
// added.
const GraphicElement* Map::NextGraphic() {
    if (m_nextGraphic >= graphics.size()) return nullptr;
    return &graphics[m_nextGraphic++];
}

Ref<Map> Map::Copy() const {
    Ref<Map> c = Make<Map>();
    c->name = name;
    c->viewWidthPx = viewWidthPx;
    c->srPrjPath = srPrjPath;
    c->srWkt = srWkt;
    c->graphics = graphics;
    for (const auto& l : layers) c->layers.push_back(l->Copy());
    // Comes last because SetExtent computes the scale from the view width and the spatial
    // reference, which may itself come from the layers. Earlier, it would work with default
    // values.
    if (m_hasExtent) c->SetExtent(m_extent);
    return c;
}

Ref<IMap> MapDocument::MapAt(int i) const {
    if (i < 0 || i >= MapCount()) return nullptr;
    return maps[static_cast<std::size_t>(i)];
}

// The active frame is found by name, and the first of several equal names wins. If no name
// matches, the first map is used; the result is null only for a document without maps.
Ref<IMap> MapDocument::FocusMap() const {
    for (const auto& m : maps)
        if (m->name == activeFrame) return m;
    return maps.empty() ? nullptr : maps.front();
}

// Stores a copy, so later edits to the caller's map do not reach the document. The document path
// and the page background stay as they were.
void MapDocument::ReplaceContents(const Ref<IMap>& imap) {
    maps.clear();
    if (Ref<Map> map = imap.As<Map>()) {
        maps.push_back(map->Copy());
        activeFrame = map->name;
        pageLayout.frame = map->name;
    }
}

// The last error text is kept, so it can still be read after closing.
void MapDocument::Close() {
    maps.clear();
    activeFrame.clear();
    pageLayout = PageLayout{};
    m_path.clear();
}

// Only records the path; nothing is written to disk here. The active frame and the page frame both
// take the map's name, since the frame is looked up by name.
HRESULT MapDocument::New(const Text& path) {
    Close();
    m_path = path;
    Ref<Map> m = Make<Map>();
    m->name = u"Layers";
    maps.push_back(m);
    activeFrame = m->name;
    pageLayout.frame = m->name;
    pageLayout.background = Color::FromRgb(255, 255, 255);
    return S_OK;
}

namespace {

// Compares by content, and the order of children and label classes counts.
bool SameLayer(const Ref<Layer>& a, const Ref<Layer>& b) {
    if (a->name != b->name || a->visible != b->visible || a->minScale != b->minScale || a->maxScale != b->maxScale)
        return false;
    auto ga = a.As<GroupLayer>(), gb = b.As<GroupLayer>();
    // Entered if either one is a group, so that a group and a layer of another kind compare as
    // different. The feature branch below works the same way.
    if (ga || gb) {
        if (!ga || !gb || ga->children.size() != gb->children.size()) return false;
        for (std::size_t i = 0; i < ga->children.size(); ++i)
            if (!SameLayer(ga->children[i], gb->children[i])) return false;
        return true;
    }
    auto fa = a.As<FeatureLayer>(), fb = b.As<FeatureLayer>();
    if (fa || fb) {
        if (!fa || !fb || !(fa->source == fb->source) || fa->transparency != fb->transparency ||
            fa->labelsShown != fb->labelsShown || !SameRenderer(fa->renderer, fb->renderer) ||
            fa->labelClasses.size() != fb->labelClasses.size() || fa->selection != fb->selection ||
            fa->selectedIds != fb->selectedIds)
            return false;
        for (std::size_t i = 0; i < fa->labelClasses.size(); ++i)
            if (!SameLabelClass(*fa->labelClasses[i], *fb->labelClasses[i])) return false;
        return true;
    }
    auto ra = a.As<RasterLayer>(), rb = b.As<RasterLayer>();
    // The extents are compared only when present, because without hasExtent their values carry no
    // meaning.
    return ra && rb && ra->file == rb->file && ra->bands == rb->bands && ra->hasExtent == rb->hasExtent &&
           (!ra->hasExtent || ra->extent == rb->extent);
}

}  // namespace

// The cast is to a reference, so a map of another class throws std::bad_cast instead of giving
// null.
const Map& MapOf(const IMap& map) { return dynamic_cast<const Map&>(map); }

// Does not open the data, so a wrong source shows up only at the first query. The layer starts
// without a renderer, which is why Copy tests for one.
Ref<IFeatureLayer> NewFeatureLayer(const DataSource& source) {
    Ref<FeatureLayer> layer = Make<FeatureLayer>();
    layer->source = source;
    return layer;
}

Ref<IGroupLayer> NewGroupLayer() { return Make<GroupLayer>(); }

Ref<IRasterLayer> NewRasterLayer(const Text& file, const std::vector<int>& bands) {
    Ref<RasterLayer> layer = Make<RasterLayer>();
    layer->file = file;
    layer->bands = bands;
    return layer;
}

Ref<IMap> NewMap() { return Make<Map>(); }

Ref<IMapDocument> NewMapDocument() { return Make<MapDocument>(); }

// The scale and the position of the graphics enumeration are not compared. Layers must match in
// order, not just as a set.
bool SameMap(const IMap& ia, const IMap& ib) {
    const Map &a = MapOf(ia), &b = MapOf(ib);
    if (a.name != b.name || a.viewWidthPx != b.viewWidthPx || a.srPrjPath != b.srPrjPath || a.srWkt != b.srWkt ||
        !(a.graphics == b.graphics) || a.HasExtent() != b.HasExtent() || a.layers.size() != b.layers.size())
        return false;
    if (a.HasExtent() && !(a.Extent() == b.Extent())) return false;
    for (std::size_t i = 0; i < a.layers.size(); ++i)
        if (!SameLayer(a.layers[i], b.layers[i])) return false;
    return true;
}

}  // namespace hostcarto

namespace hostcarto {

// Sorting is required by the binary search in ReadSelection and lets SameLayer compare selections
// element by element: {7, 3, 7} becomes {3, 7}. An empty list still sets kIds, a selection that
// matches no feature, which differs from kNone.
void FeatureLayer::SelectIds(std::vector<std::int32_t> ids) {
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    selection = Selection::kIds;
    selectedIds = std::move(ids);
}

namespace {

void ClearSelections(const std::vector<Ref<Layer>>& list) {
    for (const auto& l : list) {
        if (auto f = l.As<FeatureLayer>()) f->ClearSelection();
        if (auto g = l.As<GroupLayer>()) ClearSelections(g->children);
    }
}

// The rings of a polygon, each as its points.
HRESULT RingsOf(IHostGeometry* polygon, GraphicElement& out) {
    out.kind = u"polygon";
    _com_ptr_t<IHostGeometryCollection> parts(polygon);
    if (!parts) return E_NOINTERFACE;
    LONG count = 0;
    HRESULT hr = parts->GetGeometryCount(&count);
    for (LONG i = 0; SUCCEEDED(hr) && i < count; ++i) {
        _com_ptr_t<IHostGeometry> ring;
        if (FAILED(hr = parts->GetGeometry(i, &ring))) break;
        _com_ptr_t<IHostPointCollection> points(ring.GetInterfacePtr());
        // A part that has no point collection is passed over and does not count as an error.
        if (!points) continue;
        LONG n = 0;
        if (FAILED(hr = points->GetPointCount(&n))) break;
        std::vector<std::pair<double, double>> coords;
        for (LONG k = 0; SUCCEEDED(hr) && k < n; ++k) {
            _com_ptr_t<IHostPoint> point;
            if (FAILED(hr = points->GetPoint(k, &point)) || !point) break;
            double x = 0, y = 0;
            hr = point->QueryCoords(&x, &y);
            // Added even when QueryCoords fails, but the failing hr then ends both loops and
            // ReadSelection discards the element.
            coords.emplace_back(x, y);
        }
        out.rings.push_back(std::move(coords));
    }
    return hr;
}

}  // namespace

void Map::ClearSelection() { ClearSelections(layers); }

HRESULT ReadSelection(const IFeatureLayer& layer, IHostSpatialReference* reference, int& found,
                      std::vector<GraphicElement>& polygons, Text* error) {
    // Counts the selected features of any geometry, while polygons receives only the polygon ones,
    // so the two numbers can differ. New elements are appended to what polygons already holds, and
    // after a failure those read so far remain in it.
    found = 0;
    const IFeatureLayer::Selection kind = layer.GetSelection();
    if (kind == IFeatureLayer::Selection::kNone) return S_OK;
    const std::vector<std::int32_t>& ids = layer.SelectedIds();
    auto fail = [&](HRESULT hr, const Text& why) {
        if (error) *error = u"the selected features of the layer \"" + layer.GetName() + u"\" " + why;
        // Some calls succeed but hand back a null object; E_FAIL makes sure that this is reported
        // as an error too.
        return FAILED(hr) ? hr : E_FAIL;
    };
    _com_ptr_t<IHostFeatureClass> features;
    HRESULT hr = layer.OpenFeatureClass(&features);
    if (FAILED(hr) || !features) return fail(hr, u"cannot be read: its data does not open");
    _com_ptr_t<IHostFeatureCursor> cursor;
    if (FAILED(hr = features->Search(nullptr, VARIANT_FALSE, &cursor)) || !cursor)
        return fail(hr, u"cannot be read");
    for (;;) {
        _com_ptr_t<IHostFeature> feature;
        if (FAILED(hr = cursor->NextFeature(&feature))) return fail(hr, u"cannot be read");
        // Success with a null feature marks the end of the rows.
        if (!feature) break;
        LONG oid = 0;
        if (FAILED(hr = feature->GetOID(&oid))) return fail(hr, u"cannot be read");
        // With kAll each row passes. With kIds, ids that no longer occur in the data are not
        // reported: for {3, 7} and rows 1 to 5, found is 1.
        if (kind == IFeatureLayer::Selection::kIds && !std::binary_search(ids.begin(), ids.end(), oid)) continue;
        ++found;
        _com_ptr_t<IHostGeometry> shape;
        if (FAILED(hr = feature->GetShape(&shape))) return fail(hr, u"cannot be read");
        // Comes after the count, so features without a shape, points and lines are counted but
        // produce no graphic.
        if (!shape || !_com_ptr_t<IHostPolygon>(shape.GetInterfacePtr())) continue;
        // Projection comes before the assignment, while the shape still carries the reference its
        // coordinates are in. Without a reference the coordinates stay as stored.
        if (reference) {
            if (FAILED(hr = shape->Project(reference)) || FAILED(hr = shape->PutSpatialReference(reference)))
                return fail(hr, u"cannot be projected into the map's spatial reference");
        }
        GraphicElement element;
        if (FAILED(hr = RingsOf(shape.GetInterfacePtr(), element))) return fail(hr, u"cannot be read");
        polygons.push_back(std::move(element));
    }
    return S_OK;
}

}  // namespace hostcarto

// Returns the factory function, not a document; the caller calls it to get one. C linkage keeps
// the symbol name unmangled, so it can be looked up by name at run time.
extern "C" hostcarto::NewMapDocumentFunction quillon_host_carto_new_map_document() {
    return &hostcarto::NewMapDocument;
}

extern "C" hostcarto::LoadLayerFileFunction quillon_host_carto_load_layer_file() {
    return &hostcarto::LoadLayerFile;
}
