// The handheld layer file: the input as the layer file beside the data,
// loaded as the starting point and rewritten in place with symbology and
// an edit form; a failure must name the file.
#include <cstdlib>
#include <string>

#include "fuzz/FuzzTarget.h"
#include "handheld/files/LayerFileWriter.h"
#include "platform/com/error.h"
#include "platform/win32/paths.h"
#include "tests/support/HandheldSupport.h"

namespace {

// A failure must carry error info naming the file.
void CheckFailure(HRESULT hr, const std::u16string& file) {
    if (FAILED(hr) && testsupport::TakeErrorText().find(file) == std::u16string::npos) std::abort();
}

}  // namespace

QUILLON_FUZZ_TARGET(handheld_layer_file) {
    const std::string path = fuzz::PutFile("parcels.vzl", data, size);
    const std::u16string folder = win32::FromHostPath(path.substr(0, path.rfind('/')));
    handheld::LayerFileWriter w;
    w.SetFormSize(130, 60);
    handheld::LayerFileInput in;
    in.outputFolder = folder;
    in.outputName = u"parcels";
    in.layerName = u"Parcels";
    in.sourceInFolder = true;
    in.sourceFolder = folder;
    in.sourceName = u"parcels";
    in.symbology.renderer = testsupport::SimpleRenderer(hostcarto::SymbolKind::SimpleFill);
    for (const char16_t* name : {u"FID", u"NAME", u"AREA", u"OWNER", u"WHEN"}) {
        handheld::FormField f;
        f.name = f.alias = name;
        in.form.fields.push_back(f);
    }
    CheckFailure(w.WriteLayerFile(in, true, true, false), u"parcels.vzl");
    return 0;
}

QUILLON_FUZZ_SEEDS(handheld_layer_file) {
    for (const char* name : {"layer_checked_out.vzl", "layer_loaded.vzl"})
        w.Put("handheld_layer_file", fuzz::FileBytes(std::string(QUILLON_TEST_DATA_DIR) + "/handheld/" + name));
}
