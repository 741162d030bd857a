/*
 * Keeps one map document open at a time and fills it over several calls. BeginMapFile loads or
 * creates the document and writes the extent and coordinate system, AddMapLayer appends one layer
 * per call, and Save writes the document out and closes it. Between these calls the open document
 * and its map element are the shared state; once they are released, AddMapLayer fails until the
 * next BeginMapFile.
 */
#include "handheld/files/MapFileWriter.h"

#include "handheld/files/HandheldXml.h"
#include "platform/com/error.h"

namespace handheld {
namespace {

constexpr char16_t kMapName[] = u"Fennic";  // the handheld application's name

// "1:%f" of a scale above 0, else the attribute removed.
void SetScale(IXMLDOMElement* e, int word, double scale) {
    // Zero or less means no limit, and the attribute is taken away rather than written as 0.
    if (scale > 0)
        xml::SetText(e, xml::Word(word), xml::Scale(scale));
    else
        xml::Remove(e, xml::Word(word));
}

}  // namespace

// "gis.owner.Roads" gives "Roads"; a name without a dot comes back whole, and one ending in a dot
// gives "".
std::u16string TablePart(const std::u16string& name) {
    const std::size_t dot = name.rfind(u'.');
    return dot == std::u16string::npos ? name : name.substr(dot + 1);
}

// The result is dropped here, so a caller that needs to know of a failure must call Save itself.
MapFileWriter::~MapFileWriter() {
    if (document_) Save();
}

HRESULT MapFileWriter::Save() {
    if (!document_) return S_OK;
    const HRESULT hr = xml::Save(document_, path_);
    // Released before the result is tested: a failed save is not tried again by the destructor,
    // and a second Save returns S_OK with nothing to do.
    document_ = nullptr;
    map_ = nullptr;
    if (FAILED(hr)) return com::ReportError(hr, IID_IXMLDOMDocument, u"Handheld map file", u"The map file could not be saved: " + path_);
    return S_OK;
}

HRESULT MapFileWriter::BeginMapFile(const MapFileMap* map, const std::u16string& folder) {
    // Must come before path_ changes, or the pending document would be written to the new folder.
    // If it fails, no new file is begun.
    HRESULT hr = Save();
    if (FAILED(hr)) return hr;
    path_ = folder + u"\\" + kMapName + u"." + xml::Extension(3);
    fileName_ = std::u16string(kMapName) + u"." + xml::Extension(3);
    _com_ptr_t<IXMLDOMDocument> d = xml::CreateDocument();
    if (!d) return E_FAIL;
    if (!xml::Load(d, path_)) d = xml::NewRootDocument();
    if (!d) return E_FAIL;
    document_ = d;
    _com_ptr_t<IXMLDOMElement> root = xml::Root(d);
    map_ = xml::GetOrCreateChild(root, xml::Word(xml::kMap));
    if (!map_) return E_FAIL;
    xml::SetText(map_, xml::Word(xml::kName), kMapName);
    // Without a map, properties already in a loaded file are left alone.
    if (map) {
        // The results need no null checks: a null parent yields a null child, and SetText on a
        // null element just returns false.
        _com_ptr_t<IXMLDOMElement> properties = xml::GetOrCreateChild(map_, xml::Word(xml::kProperties));
        _com_ptr_t<IXMLDOMElement> envelope = xml::GetOrCreateChild(properties, xml::Word(xml::kEnvelope));
        xml::SetText(envelope, xml::Word(111), xml::Real(map->xmin));
        xml::SetText(envelope, xml::Word(112), xml::Real(map->ymin));
        xml::SetText(envelope, xml::Word(113), xml::Real(map->xmax));
        xml::SetText(envelope, xml::Word(114), xml::Real(map->ymax));
        if (map->hasReference) {
            std::u16string text = map->referenceText;
            // Trailing blanks and line ends are cut from the projection text; text made only of
            // them becomes "".
            while (!text.empty() && (text.back() == u' ' || text.back() == u'\t' || text.back() == u'\r' || text.back() == u'\n'))
                text.pop_back();
            _com_ptr_t<IXMLDOMElement> coordSys = xml::GetOrCreateChild(properties, xml::Word(xml::kCoordSys));
            xml::SetText(coordSys, xml::Word(115), text);
        }
    }
    return S_OK;
}

HRESULT MapFileWriter::AddMapLayer(const MapFileLayer& layer) {
    if (!map_) return E_FAIL;
    // Always a new element, even when a layer of that name is there, so the order of calls is the
    // order in the file.
    _com_ptr_t<IXMLDOMElement> e = xml::AppendNewChild(map_, xml::Word(xml::kLayer));
    if (!e) return E_FAIL;
    xml::SetText(e, xml::Word(xml::kName), layer.name);
    // The host's minimum scale is the handheld's maxscale.
    SetScale(e, 109, layer.minScale);
    SetScale(e, 108, layer.maxScale);
    std::u16string base;
    // Only a feature name is cut to its table part; a raster name keeps its dots. If the chosen
    // name is empty, the browse name stands in.
    if (!layer.raster && layer.feature && !layer.datasetName.empty()) base = TablePart(layer.datasetName);
    if (layer.raster) base = layer.datasetName;
    if (base.empty()) base = layer.browseName;
    // Raster wins when both flags are set. A feature layer on "gis.owner.Roads" is written as
    // "Roads.shp"; a layer that is neither gets its browse name with no extension.
    const std::u16string extension = layer.raster ? u".sid" : layer.feature ? u".shp" : u"";
    _com_ptr_t<IXMLDOMElement> dataset = xml::GetOrCreateChild(e, xml::Word(xml::kDataset));
    xml::SetText(dataset, xml::Word(xml::kName), base + extension);
    return S_OK;
}

}  // namespace handheld
