// Keys of the project's and the tasks' property sets (matched exactly).
#pragma once

#include "platform/win32/types.h"

namespace dda {

inline constexpr const WCHAR* kFormat = u"FORMAT";
inline constexpr const WCHAR* kKvoType = u"KVOTYPE";
inline constexpr const WCHAR* kClipType = u"CLIPTYPE";
inline constexpr const WCHAR* kBoundType = u"BOUNDTYPE";
inline constexpr const WCHAR* kDocumentPath = u"DOCUMENT_PATH";
inline constexpr const WCHAR* kDataFrame = u"DATAFRAME";
inline constexpr const WCHAR* kOutputPath = u"OUTPUT_PATH";
inline constexpr const WCHAR* kPrefix = u"PREFIX";
inline constexpr const WCHAR* kSuffix = u"SUFFIX";
inline constexpr const WCHAR* kOutPrjString = u"OUTPRJSTRING";
inline constexpr const WCHAR* kGenShapes = u"GENSHAPES";
inline constexpr const WCHAR* kShapeField = u"SHAPEFIELD";
inline constexpr const WCHAR* kTaskLayers = u"TASK_LAYERS";
inline constexpr const WCHAR* kFileExt = u"FILE_EXT";
inline constexpr const WCHAR* kExtractInvisibleLayers = u"EXTRACT_INVISIBLE_LAYERS";
inline constexpr const WCHAR* kExtractRasters = u"EXTRACT_RASTERS";
inline constexpr const WCHAR* kRasterFormat = u"RASTER_FORMAT";
inline constexpr const WCHAR* kDyxName = u"DYX_NAME";
inline constexpr const WCHAR* kDyxPath = u"DYX_PATH";
inline constexpr const WCHAR* kGenerateLyr = u"GENERATE_LYR";
inline constexpr const WCHAR* kGenerateDyx = u"GENERATE_DYX";
inline constexpr const WCHAR* kDeleteUnsetLayers = u"DELETE_UNSET_LAYERS";
inline constexpr const WCHAR* kOutmapScheme = u"OUTMAP_SCHEME";
// Of a task's own set: "TRUE" when its staged output is installed by the
// routing rebuild together with the network built beside it; the staged
// output's base path, handed over when the extraction is done.
inline constexpr const WCHAR* kInstallWithNetwork = u"INSTALL_WITH_NETWORK";
inline constexpr const WCHAR* kStagedOutput = u"STAGED_OUTPUT";
inline constexpr const WCHAR* kOutputDyxPath = u"OUTPUT_DYX_PATH";
inline constexpr const WCHAR* kRoutingService = u"ROUTING_SERVICE";
inline constexpr const WCHAR* kAddressLocatorPrefix = u"ADDRESS_LOCATOR";

}  // namespace dda
