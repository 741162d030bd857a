// Stand-in of the outside dataset helper library: raster workspaces and
// whether the running application's map shows a dataset.
#pragma once

#include <string>

#include "platform/com/unknown.h"
#include "platform/host/catalog/CatalogDialog.h"

namespace wendrow {

// The class of the running application ({E1740EC5-9513-11D2-A2DF-0000F8774FB5}):
// a host registers it with a creator that hands out its IApplication.
inline constexpr CLSID CLSID_AppRef = {0xE1740EC5, 0x9513, 0x11D2, {0xA2, 0xDF, 0x00, 0x00, 0xF8, 0x77, 0x4F, 0xB5}};

// The raster workspace of a folder: the folder in host form. False when the
// folder does not exist.
bool OpenRasterWorkspace(const std::u16string& folder, std::string& workspace);

// True when a layer of the running application's focus map (group layers
// searched too) reads the dataset at `path`: a raster layer's file, or a
// feature layer's file. False without a running application or map.
bool IsDatasetInTOC(const std::u16string& path);

// Adds the filters of feature datasets (shapefiles, Terrastore feature
// classes) to a catalog dialog.
void InsertFeatureFilters(hostcatalog::ICatalogDialog* dialog);

}  // namespace wendrow
