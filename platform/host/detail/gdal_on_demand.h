// The GDAL functions that the feature data, raster and map-service objects
// call, each bound on first use (on_demand.h).
#pragma once

#include <cpl_conv.h>
#include <cpl_error.h>
#include <cpl_vsi.h>
#include <gdal.h>
#include <ogr_api.h>
#include <ogr_srs_api.h>
#include <ogrsf_frmts.h>

#include "platform/host/detail/on_demand.h"

#ifndef QUILLON_GDAL_SONAME
#error "QUILLON_GDAL_SONAME: the file name the loader finds the library by, is not defined"
#endif

// Each macro bears the name of the function it replaces. The preprocessor does not expand a macro
// again inside its own expansion, so the inner name still means the function that the GDAL header
// declares. The headers must therefore be included before these lines; a declaration read after
// them would itself be rewritten.
#define CPLGetErrorHandlerUserData QUILLON_ON_DEMAND(QUILLON_GDAL_SONAME, CPLGetErrorHandlerUserData)
#define CPLGetThreadLocalConfigOption QUILLON_ON_DEMAND(QUILLON_GDAL_SONAME, CPLGetThreadLocalConfigOption)
#define CPLPopErrorHandler QUILLON_ON_DEMAND(QUILLON_GDAL_SONAME, CPLPopErrorHandler)
// Handlers form a stack for each thread, so every push needs its pop on the same thread.
#define CPLPushErrorHandler QUILLON_ON_DEMAND(QUILLON_GDAL_SONAME, CPLPushErrorHandler)
#define CPLPushErrorHandlerEx QUILLON_ON_DEMAND(QUILLON_GDAL_SONAME, CPLPushErrorHandlerEx)
// Passed as a value, not called, by code that silences GDAL. The macros take no parameter list, so
// such a use is replaced as well as a call.
#define CPLQuietErrorHandler QUILLON_ON_DEMAND(QUILLON_GDAL_SONAME, CPLQuietErrorHandler)
#define CPLSetThreadLocalConfigOption QUILLON_ON_DEMAND(QUILLON_GDAL_SONAME, CPLSetThreadLocalConfigOption)
// Drivers must be registered before a dataset is opened or a driver is looked up by name.
#define GDALAllRegister QUILLON_ON_DEMAND(QUILLON_GDAL_SONAME, GDALAllRegister)
// Closes what GDALOpenEx, GDALCreate and GDALCreateCopy return; for a new dataset this is also
// when the pending writes reach the file.
#define GDALClose QUILLON_ON_DEMAND(QUILLON_GDAL_SONAME, GDALClose)
#define GDALCreate QUILLON_ON_DEMAND(QUILLON_GDAL_SONAME, GDALCreate)
#define GDALCreateCopy QUILLON_ON_DEMAND(QUILLON_GDAL_SONAME, GDALCreateCopy)
// The layer belongs to its dataset: it is not freed by the caller and is not valid after
// GDALClose.
#define GDALDatasetGetLayer QUILLON_ON_DEMAND(QUILLON_GDAL_SONAME, GDALDatasetGetLayer)
#define GDALDatasetGetLayerCount QUILLON_ON_DEMAND(QUILLON_GDAL_SONAME, GDALDatasetGetLayerCount)
#define GDALDatasetRasterIO QUILLON_ON_DEMAND(QUILLON_GDAL_SONAME, GDALDatasetRasterIO)
#define GDALDatasetRasterIOEx QUILLON_ON_DEMAND(QUILLON_GDAL_SONAME, GDALDatasetRasterIOEx)
#define GDALGetDriverByName QUILLON_ON_DEMAND(QUILLON_GDAL_SONAME, GDALGetDriverByName)
// Reports failure through its return value, which has to be checked because the six numbers are
// filled with a default transform when the dataset has none.
#define GDALGetGeoTransform QUILLON_ON_DEMAND(QUILLON_GDAL_SONAME, GDALGetGeoTransform)
#define GDALGetRasterCount QUILLON_ON_DEMAND(QUILLON_GDAL_SONAME, GDALGetRasterCount)
#define GDALGetRasterXSize QUILLON_ON_DEMAND(QUILLON_GDAL_SONAME, GDALGetRasterXSize)
#define GDALGetRasterYSize QUILLON_ON_DEMAND(QUILLON_GDAL_SONAME, GDALGetRasterYSize)
#define GDALOpenEx QUILLON_ON_DEMAND(QUILLON_GDAL_SONAME, GDALOpenEx)
#define OGR_FD_GetFieldCount QUILLON_ON_DEMAND(QUILLON_GDAL_SONAME, OGR_FD_GetFieldCount)
#define OGR_FD_GetFieldDefn QUILLON_ON_DEMAND(QUILLON_GDAL_SONAME, OGR_FD_GetFieldDefn)
// Frees the features that OGR_L_GetNextFeature hands out, each of which belongs to the caller.
#define OGR_F_Destroy QUILLON_ON_DEMAND(QUILLON_GDAL_SONAME, OGR_F_Destroy)
#define OGR_F_GetFID QUILLON_ON_DEMAND(QUILLON_GDAL_SONAME, OGR_F_GetFID)
#define OGR_F_GetFieldAsDouble QUILLON_ON_DEMAND(QUILLON_GDAL_SONAME, OGR_F_GetFieldAsDouble)
#define OGR_F_GetFieldAsInteger QUILLON_ON_DEMAND(QUILLON_GDAL_SONAME, OGR_F_GetFieldAsInteger)
// The text returned is GDAL's own and short-lived, so it is copied before the feature is used
// again.
#define OGR_F_GetFieldAsString QUILLON_ON_DEMAND(QUILLON_GDAL_SONAME, OGR_F_GetFieldAsString)
// The geometry stays the feature's and goes with it; a feature without a shape gives null.
#define OGR_F_GetGeometryRef QUILLON_ON_DEMAND(QUILLON_GDAL_SONAME, OGR_F_GetGeometryRef)
#define OGR_F_GetRawFieldRef QUILLON_ON_DEMAND(QUILLON_GDAL_SONAME, OGR_F_GetRawFieldRef)
#define OGR_F_IsFieldSetAndNotNull QUILLON_ON_DEMAND(QUILLON_GDAL_SONAME, OGR_F_IsFieldSetAndNotNull)
#define OGR_Fld_GetNameRef QUILLON_ON_DEMAND(QUILLON_GDAL_SONAME, OGR_Fld_GetNameRef)
#define OGR_Fld_GetPrecision QUILLON_ON_DEMAND(QUILLON_GDAL_SONAME, OGR_Fld_GetPrecision)
#define OGR_Fld_GetSubType QUILLON_ON_DEMAND(QUILLON_GDAL_SONAME, OGR_Fld_GetSubType)
#define OGR_Fld_GetType QUILLON_ON_DEMAND(QUILLON_GDAL_SONAME, OGR_Fld_GetType)
#define OGR_Fld_GetWidth QUILLON_ON_DEMAND(QUILLON_GDAL_SONAME, OGR_Fld_GetWidth)
#define OGR_GT_Flatten QUILLON_ON_DEMAND(QUILLON_GDAL_SONAME, OGR_GT_Flatten)
#define OGR_GT_HasM QUILLON_ON_DEMAND(QUILLON_GDAL_SONAME, OGR_GT_HasM)
#define OGR_GT_HasZ QUILLON_ON_DEMAND(QUILLON_GDAL_SONAME, OGR_GT_HasZ)
// Writes into a buffer of the caller's, which must hold at least OGR_G_WkbSize bytes.
#define OGR_G_ExportToIsoWkb QUILLON_ON_DEMAND(QUILLON_GDAL_SONAME, OGR_G_ExportToIsoWkb)
#define OGR_G_GetGeometryCount QUILLON_ON_DEMAND(QUILLON_GDAL_SONAME, OGR_G_GetGeometryCount)
#define OGR_G_GetGeometryRef QUILLON_ON_DEMAND(QUILLON_GDAL_SONAME, OGR_G_GetGeometryRef)
#define OGR_G_GetGeometryType QUILLON_ON_DEMAND(QUILLON_GDAL_SONAME, OGR_G_GetGeometryType)
#define OGR_G_GetPointCount QUILLON_ON_DEMAND(QUILLON_GDAL_SONAME, OGR_G_GetPointCount)
#define OGR_G_GetPointsZM QUILLON_ON_DEMAND(QUILLON_GDAL_SONAME, OGR_G_GetPointsZM)
#define OGR_G_Is3D QUILLON_ON_DEMAND(QUILLON_GDAL_SONAME, OGR_G_Is3D)
#define OGR_G_IsEmpty QUILLON_ON_DEMAND(QUILLON_GDAL_SONAME, OGR_G_IsEmpty)
#define OGR_G_IsMeasured QUILLON_ON_DEMAND(QUILLON_GDAL_SONAME, OGR_G_IsMeasured)
#define OGR_G_WkbSize QUILLON_ON_DEMAND(QUILLON_GDAL_SONAME, OGR_G_WkbSize)
#define OGR_L_GetExtent QUILLON_ON_DEMAND(QUILLON_GDAL_SONAME, OGR_L_GetExtent)
#define OGR_L_GetFeatureCount QUILLON_ON_DEMAND(QUILLON_GDAL_SONAME, OGR_L_GetFeatureCount)
#define OGR_L_GetGeomType QUILLON_ON_DEMAND(QUILLON_GDAL_SONAME, OGR_L_GetGeomType)
#define OGR_L_GetLayerDefn QUILLON_ON_DEMAND(QUILLON_GDAL_SONAME, OGR_L_GetLayerDefn)
// Goes on from the layer's one read position, which OGR_L_ResetReading takes back to the start,
// and passes over the features that the layer's filters exclude.
#define OGR_L_GetNextFeature QUILLON_ON_DEMAND(QUILLON_GDAL_SONAME, OGR_L_GetNextFeature)
#define OGR_L_GetSpatialRef QUILLON_ON_DEMAND(QUILLON_GDAL_SONAME, OGR_L_GetSpatialRef)
#define OGR_L_ResetReading QUILLON_ON_DEMAND(QUILLON_GDAL_SONAME, OGR_L_ResetReading)
#define OGR_L_SetSpatialFilter QUILLON_ON_DEMAND(QUILLON_GDAL_SONAME, OGR_L_SetSpatialFilter)
#define OGR_L_SetSpatialFilterRect QUILLON_ON_DEMAND(QUILLON_GDAL_SONAME, OGR_L_SetSpatialFilterRect)
// Null and unset are different states of a raw field, so a value is present only when neither test
// holds.
#define OGR_RawField_IsNull QUILLON_ON_DEMAND(QUILLON_GDAL_SONAME, OGR_RawField_IsNull)
#define OGR_RawField_IsUnset QUILLON_ON_DEMAND(QUILLON_GDAL_SONAME, OGR_RawField_IsUnset)
#define RegisterOGRShape QUILLON_ON_DEMAND(QUILLON_GDAL_SONAME, RegisterOGRShape)
#define VSIFree QUILLON_ON_DEMAND(QUILLON_GDAL_SONAME, VSIFree)
// When asked to seize the buffer, the caller becomes its owner and frees it with VSIFree.
#define VSIGetMemFileBuffer QUILLON_ON_DEMAND(QUILLON_GDAL_SONAME, VSIGetMemFileBuffer)
