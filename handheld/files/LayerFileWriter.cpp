/*
 * Builds a handheld layer file by editing an XML document and saving it at the end. The document
 * starts as the layer file beside the source data, or as an empty root when there is none to load,
 * so what this code does not touch is carried over. Name, scales, hyperlink and symbology come
 * first; then either an existing script is copied or the edit form, event hooks and a new script
 * are written. Paths, fonts and the unsupported flag stay in the writer for its accessors until
 * the next call.
 */
#include "handheld/files/LayerFileWriter.h"

#include <filesystem>

#include "handheld/files/FormScript.h"
#include "handheld/module/LindrelModule.h"
#include "platform/com/error.h"
#include "platform/kernfold/objects.h"
#include "platform/win32/paths.h"

namespace handheld {
namespace {

// Indexes into the shared vocabulary; each value must match the position of its word there.
enum : int { kScript = 9, kLayer = 24, kHyperlink = 46, kName = 47, kSrc = 53, kField = 66, kMinScale = 108, kMaxScale = 109 };

std::u16string W(int i) { return xml::Word(i); }

// Removing the attribute matters because the document may be a loaded one: a scale limit it
// already held would otherwise outlive a layer that has none.
void SetScale(IXMLDOMElement* e, int word, double scale) {
    if (scale > 0)
        xml::SetText(e, W(word), xml::Scale(scale));
    else
        xml::Remove(e, W(word));
}

}  // namespace

// Changes its input: symbology and form receive pointers to this writer's field name map, so the
// input must not be used for writing after the writer is gone.
HRESULT LayerFileWriter::WriteLayerFile(LayerFileInput& in, bool visibleFieldsOnly, bool checkedOut, bool forms) {
    // Results of an earlier call are dropped first, so fonts do not add up over several layers.
    fonts_ = {};
    unsupported_ = false;
    if (in.outputFolder.empty() || in.outputName.empty()) return E_FAIL;
    layerPath_ = in.outputFolder + u"\\" + in.outputName + u"." + xml::Extension(1);
    scriptPath_ = in.outputFolder + u"\\" + in.outputName + u"." + xml::Extension(4);

    // The layer file beside the source data is the starting point.
    _com_ptr_t<IXMLDOMDocument> doc = xml::CreateDocument();
    if (!doc) return E_FAIL;
    // A failed load is no error; the file is then built from a bare root.
    if (!in.sourceInFolder || !xml::Load(doc, in.sourceFolder + u"\\" + in.sourceName + u"." + xml::Extension(1)))
        doc = xml::NewRootDocument();
    if (!doc) return E_FAIL;
    _com_ptr_t<IXMLDOMElement> root = xml::Root(doc);

    _com_ptr_t<IXMLDOMElement> layer = xml::GetOrCreateChild(root, W(kLayer));
    if (!layer) return E_FAIL;
    xml::SetText(layer, W(kName), in.layerName);
    // The host's minimum scale (the zoom-out limit) is the handheld's maxscale.
    SetScale(layer, kMaxScale, in.minScale);
    SetScale(layer, kMinScale, in.maxScale);
    // Only document and URL links are written. For a macro or an empty field, a hyperlink element
    // from the loaded file stays as it is.
    if (!in.hyperlinkField.empty() && (in.hyperlinkKind == 0 || in.hyperlinkKind == 1))
        xml::SetText(xml::GetOrCreateChild(layer, W(kHyperlink)), W(kField), in.hyperlinkField);
    in.symbology.fieldNames = &fieldNames_;
    if (in.symbology.layerName.empty()) in.symbology.layerName = in.layerName;
    unsupported_ = !WriteSymbology(layer, in.symbology, fonts_);
    // The message needs a renderer: a layer without one sets the flag silently. Writing goes on in
    // both cases.
    if (unsupported_ && in.symbology.renderer)
        kf::ReportError(LindrelModule().ResourceModule(), kUnsupportedSymbologyText, kUnsupportedSymbologyCaption);

    if (!checkedOut && !forms) {
        // A script beside the source data goes with the layer file; one
        // already in the output folder is kept.
        if (in.sourceInFolder) {
            // The error code overload keeps a failed copy, such as when there is no source script,
            // from throwing; the result is not looked at.
            std::error_code ec;
            std::filesystem::copy_file(win32::HostPath(in.sourceFolder + u"\\" + in.sourceName + u"." + xml::Extension(4)),
                                       win32::HostPath(scriptPath_), std::filesystem::copy_options::skip_existing, ec);
        }
    } else {
        in.form.width = width_;
        in.form.height = height_;
        in.form.visibleFieldsOnly = visibleFieldsOnly;
        in.form.fieldOrder = fieldOrder_;
        in.form.fieldNames = &fieldNames_;
        // The last argument is true only for a layer with forms that is not checked out; a
        // checked-out layer gets its form with false.
        WriteEditForm(layer, in.form, forms && !checkedOut);
        xml::SetText(layer, W(121), u"call CheckFennicVersion");
        xml::SetText(layer, W(122), u"call UpdateChgCode(1)");
        xml::SetText(layer, W(123), u"call HandleOnFeatureChanged(2)");
        xml::SetText(layer, W(124), u"call HandleOnFeatureChanged(3)");
        _com_ptr_t<IXMLDOMElement> script = xml::GetOrCreateChild(root, W(kScript));
        xml::SetText(script, W(kSrc), in.outputName + u"." + xml::Extension(4));
        // A script that cannot be written leaves none; the layer file still
        // names it, as a handheld without forms would.
        WriteFormScript(scriptPath_, in.changeCodeField);
        // Clears error info the script step may have left on the thread, so a caller does not read
        // it as belonging to the layer file.
        SetErrorInfo(0, nullptr);
    }
    const HRESULT hr = xml::Save(doc, layerPath_);
    if (FAILED(hr)) return com::ReportError(hr, IID_IXMLDOMDocument, u"Handheld layer file", u"The layer file could not be saved: " + layerPath_);
    return S_OK;
}

}  // namespace handheld
