// The bridge to the mobile-core library: the library bound from an explicit
// path, and the cache object that creates a mobile service cache from a map
// service and fills its layers (features in boxes of at most 500, raster
// tiles level by level from the centre outwards).
#pragma once

#include <map>
#include <memory>
#include <string>

#include "gptools/ServiceCache/MapServiceRequest.h"
#include "platform/halvane/HalvaneApi.h"

namespace gmsc {

// The library's entry points, each bound by its name.
struct MobileCoreApi {
#define GMSC_API_MEMBER(result, name, parameters) result(*name) parameters = nullptr;
    HALVANE_ENTRY_POINTS(GMSC_API_MEMBER)
#undef GMSC_API_MEMBER
};

// The library of an absolute path, loaded once per path and process (never
// retried); null when the path is not absolute, the file does not load or
// one entry point is missing. A bare name or a relative path is never handed
// to the loader, so nothing is taken from the search path or the current
// folder. The reason of a failure is in *why when given.
const MobileCoreApi* LoadMobileCore(const std::string& path, std::string* why = nullptr);

class IMobileTrackCancel {
public:
    virtual bool Continue() = 0;
    virtual ~IMobileTrackCancel() = default;
};

// Feature layer kinds and the raster kind of the library.
inline constexpr int kFeatureKind = 0, kRasterKind = 1, kAnnotationKind = 2;
// A box holding more features than this is split in four, to this depth.
inline constexpr int kMaxFeaturesPerRequest = 500;
inline constexpr int kMaxSplitDepth = 10;

class IMobileMapCache {
public:
    virtual bool OpenCache(const str_t& folder, const str_t& serviceUrl, const Ref<hostgp::Object>& service) = 0;
    virtual bool CreateCache(const str_t& folder, const str_t& serviceUrl, const Ref<hostgp::Object>& service) = 0;
    virtual int GetLayerCount() = 0;
    virtual str_t GetLayerName(int index) = 0;
    virtual bool LayerHasEdits(int index) = 0;
    virtual void ExtractLayer(int index, const CDoubleBox8& extent, IMobileTrackCancel& cancel, const str_t& version) = 0;
    virtual void PostLayerEdits(int index, int ignored, std::map<std::int32_t, str_t>& replies) = 0;
    virtual CDoubleBox8 GetFullExtent() = 0;
    virtual ~IMobileMapCache() = default;
};

// A new cache over the library of MobileCoreLibraryPath(), or null when it
// is not available.
std::unique_ptr<IMobileMapCache> CreateMobileMapCache();
// A new cache over the given entry points (all bound).
std::unique_ptr<IMobileMapCache> CreateMobileMapCache(const MobileCoreApi& api);

}  // namespace gmsc
