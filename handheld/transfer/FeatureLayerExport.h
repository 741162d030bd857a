// One feature layer of the map exported for the handheld: its shapefile
// (with the change-code and original-id fields of a check-out), its handheld
// layer file, and for a check-out the entry of the check-out log that lets
// check-in find the source again.
#pragma once

#include <string>
#include <vector>

#include "handheld/transfer/LayerFilter.h"
#include "platform/com/ptr.h"
#include "platform/host/carto/interfaces.h"

namespace handheld {

// The lists of a run that the exporters read and extend.
struct TransferLists {
    // One per earlier layer index: the output name ("" for a layer not written).
    std::vector<std::u16string> outputNames;
    // Fonts named by label and by marker symbols, each once.
    std::vector<std::u16string> labelFonts, symbolFonts;
};

struct FeatureLayerExportInput {
    std::u16string outputFolder;  // need not exist yet
    hostcarto::Ref<hostcarto::ILayer> layer;
    IHostQueryFilter* filter = nullptr;       // copied, never changed; null: everything
    const SelectionSet* selection = nullptr;  // null: no restriction
    // Forms in the layer file also for a layer that is not checked out.
    bool forms = false;
    IUnknown* log = nullptr;  // the check-out log (IVzTransLog), only for a check-out
    std::u16string checkoutName;
    bool schemaOnly = false;
    bool visibleFieldsOnly = false;
    long formWidth = 130, formHeight = 130;
    std::u16string fieldOrder;  // comma-separated names for the layer file
};

// Exports one layer. 0 when it was exported; the shapefile export's
// positive result; a failure when it was not:
// - E_FAIL for a layer that is not a feature layer or whose data does not
//   open, and for an output name already written in this run
//   (sameSourceIndex then gives the earlier layer's index) or a shapefile
//   of that name already in the folder (never overwritten);
// - the shapefile export's failure (nothing recorded, no layer file);
// - the layer file's failure (error info names the file) and then the
//   log's failure to add the check-out's entry (error info names the
//   layer): the shapefile stays, but no check-out is reported as made.
// A check-out is recorded only with a log and a non-empty check-out name,
// and only after the layer file was saved.
HRESULT ExportLayerToShapefile(TransferLists& lists, const FeatureLayerExportInput& input, int& sameSourceIndex,
                               std::u16string& outputName);

}  // namespace handheld
