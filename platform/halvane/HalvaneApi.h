// The entry points of the mobile-core library, in binding order: one list
// that the library implements and the bridge binds by name, so both sides
// share each signature.
//
// Handles are opaque pointers that only the library interprets. A rectangle
// is 4 doubles (xmin, ymin, xmax, ymax), a size 2 int32 (width, height), a
// tile position 2 int32 (x, y). Texts are zero-terminated UTF-16, owned by
// the library and valid until the next call on the same object.
//
// Where a call takes bytes it also takes their count, and calls that store
// data report success: the library never reads an answer past its end and
// refuses an answer that does not parse whole (nothing of it is stored).
#pragma once

#include <cstdint>

// X(result, name, parameters)
#define HALVANE_ENTRY_POINTS(X)                                                                                       \
    X(int, GetDPI, (void))                                                                                           \
    X(bool, FeatureLayer_AddFeatures, (void* layer, const double* rect, const std::uint8_t* payload,                 \
                                       std::uint32_t size, int flag))                                                \
    X(bool, FeatureLayer_HasEdits, (void* layer))                                                                    \
    X(int, FeatureLayer_GetFieldCount, (void* layer))                                                                \
    X(void*, FeatureLayer_CreateFeatureCursor, (void* layer, int kind))                                              \
    X(int, FeatureLayer_GetGidFieldIndex, (void* layer))                                                             \
    X(const char16_t*, FeatureLayer_GetFieldName, (void* layer, int field))                                          \
    X(void*, FeatureLayer_GetOriginalFeature, (void* layer, std::int32_t id))                                        \
    X(void, FeatureLayer_RemoveFeatures, (void* layer, int count, const std::int32_t* ids, double* rect))            \
    X(void, FeatureLayer_CommitFeatures, (void* layer, int count, const std::int32_t* ids,                           \
                                          const std::int32_t* values))                                               \
    X(const char16_t*, Layer_GetName, (void* layer))                                                                 \
    X(void, Layer_QueryExtent, (void* layer, double* rect))                                                          \
    X(void, Layer_QueryScaleRange, (void* layer, double* first, double* second))                                     \
    X(int, Layer_GetLayerType, (void* layer))                                                                        \
    X(const char16_t*, Layer_GetVersionName, (void* layer))                                                          \
    X(void, Layer_SetVersionName, (void* layer, const char16_t* name))                                               \
    X(void*, MapCache_Create, (int zero))                                                                            \
    X(bool, MapCache_Initialize, (void* cache, const char16_t* folder, const std::uint8_t* bytes,                    \
                                  std::uint32_t count))                                                              \
    X(int, MapCache_Open, (void* cache, const char16_t* folder))                                                     \
    X(void, MapCache_QueryFullExtent, (void* cache, double* rect))                                                   \
    X(int, MapCache_GetLayerCount, (void* cache))                                                                    \
    X(void*, MapCache_GetLayer, (void* cache, int index))                                                            \
    X(void, MapCache_QueryXYScaleFactor, (void* cache, double* factor))                                              \
    X(void, MapCache_Close, (void* cache))                                                                           \
    X(void, MapCache_Delete, (void* cache))                                                                          \
    X(int, MapCache_GetUnits, (void* cache))                                                                         \
    X(std::uint32_t, MapCache_GetChecksum, (void* cache))                                                            \
    X(void, RasterLayer_QueryNativeSize, (void* layer, std::int32_t* size))                                          \
    X(void*, RasterLayer_CreateFullsizeUpdateInfo, (void* layer, int level))                                         \
    X(bool, RasterLayer_IsTileCached, (void* layer, void* info, const std::int32_t* position))                       \
    X(bool, RasterLayer_AddRasterTile, (void* layer, void* update, const std::uint8_t* bytes, int format,            \
                                        std::uint32_t count, const std::int32_t* position, int zero))                \
    X(void, RasterLayer_RemoveRasterTiles, (void* layer, int level))                                                 \
    X(void*, RasterLayer_CreateRasterTileInfo, (void* layer, const double* rect, const std::int32_t* size))          \
    X(int, RasterTileInfo_GetTilePixelSize, (void))                                                                  \
    X(int, RasterTileInfo_GetLevel, (void* info))                                                                    \
    X(int, RasterTileInfo_GetTileXCount, (void* info))                                                               \
    X(int, RasterTileInfo_GetTileYCount, (void* info))                                                               \
    X(int, RasterTileInfo_TranslateXCoordinate, (void* info, int x))                                                 \
    X(int, RasterTileInfo_TranslateYCoordinate, (void* info, int y))                                                 \
    X(bool, RasterTileInfo_QueryTileExtent, (void* info, double* rect, std::int32_t* size,                           \
                                             const std::int32_t* position))                                          \
    X(void, RasterTileInfo_Delete, (void* info))                                                                     \
    X(void, FeatureCursor_Reset, (void* cursor))                                                                     \
    X(bool, FeatureCursor_MoveNext, (void* cursor))                                                                  \
    X(void*, FeatureCursor_GetCurrentFeature, (void* cursor))                                                        \
    X(void, FeatureCursor_Delete, (void* cursor))                                                                    \
    X(std::int32_t, Feature_GetID, (void* feature))                                                                  \
    X(void*, Feature_GetAttribute, (void* feature, int field))                                                       \
    X(void, Feature_Release, (void* feature))                                                                        \
    X(void*, Feature_GetGeometry, (void* feature))                                                                   \
    X(std::uint32_t, Attribute_GetSize, (void* attribute))                                                           \
    X(void, Attribute_QueryData, (void* attribute, void* buffer, std::uint32_t size))                                \
    X(void, Attribute_Release, (void* attribute))                                                                    \
    X(int, Attribute_GetType, (void* attribute))                                                                     \
    X(const void*, Attribute_GetData, (void* attribute))                                                             \
    X(const char16_t*, FeatureLayer_GetGeometryColumnName, (void* layer))                                            \
    X(int, Geometry_GetType, (void* geometry))                                                                       \
    X(int, Geometry_GetPartCount, (void* geometry))                                                                  \
    X(const std::int32_t*, Geometry_GetParts, (void* geometry))                                                      \
    X(int, Geometry_GetPointCount, (void* geometry))                                                                 \
    X(const float*, Geometry_GetPoints, (void* geometry))                                                            \
    X(void, Geometry_Release, (void* geometry))                                                                      \
    X(void, Geometry_QueryPoints, (void* geometry, void* cache, double* xy))

// The file the library keeps a cache in, inside the cache folder, and the
// companions SQLite may leave beside it.
#define HALVANE_CACHE_FILE "cache.sqlite"
