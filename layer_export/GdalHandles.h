// Owners of the GDAL handles the exports and the divider hold, so that every
// return, error paths too, releases what was opened or made. GDAL is called
// through its C functions, bound on first use (platform/host/gdal_on_demand.h):
// a process maps GDAL's tree only once it reads or writes a dataset.
#pragma once

#include <memory>
#include <string>
#include <type_traits>

#include "platform/host/gdal_on_demand.h"

namespace layer_export::gdal {

struct DatasetCloser {
    void operator()(GDALDatasetH d) const { GDALClose(d); }
};
struct FeatureDestroyer {
    void operator()(OGRFeatureH f) const { OGR_F_Destroy(f); }
};
struct GeometryDestroyer {
    void operator()(OGRGeometryH g) const { OGR_G_DestroyGeometry(g); }
};
struct FieldDestroyer {
    void operator()(OGRFieldDefnH f) const { OGR_Fld_Destroy(f); }
};
// Released, not deleted: a driver may hold a reference of its own.
struct SpatialReferenceReleaser {
    void operator()(OGRSpatialReferenceH s) const { OSRRelease(s); }
};
struct XmlDestroyer {
    void operator()(CPLXMLNode* n) const { CPLDestroyXMLNode(n); }
};

template <class Handle, class Release>
using Owner = std::unique_ptr<std::remove_pointer_t<Handle>, Release>;

using Dataset = Owner<GDALDatasetH, DatasetCloser>;
using Feature = Owner<OGRFeatureH, FeatureDestroyer>;
using Geometry = Owner<OGRGeometryH, GeometryDestroyer>;
using FieldDefn = Owner<OGRFieldDefnH, FieldDestroyer>;
using SpatialReference = Owner<OGRSpatialReferenceH, SpatialReferenceReleaser>;
using XmlTree = Owner<CPLXMLNode*, XmlDestroyer>;

// The last error GDAL reported, or "unknown cause".
inline std::string LastError() {
    const char* text = CPLGetLastErrorMsg();
    return text && *text ? text : "unknown cause";
}

}  // namespace layer_export::gdal
