/*
 * Fills a mobile cache folder from a map service and sends edits made in the cache back, through a
 * C library loaded at run time. LoadMobileCore binds the library's entry points into a table, and
 * MobileMapCache drives one cache handle through that table, asking the service by SendRequest.
 * CreateCache or OpenCache comes first, since it sets the service and address that later requests
 * use. ExtractLayer then splits feature boxes into quarters or walks raster tiles level by level,
 * while PostLayerEdits builds one edits request and applies the answer to the cache. Unusable
 * answers throw kRequestFailed with a stored reason; a cancel just returns early.
 */
#include "gptools/ServiceCache/MobileMapCache.h"

#include <dlfcn.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>

#include "platform/com/error.h"

#include "gptools/GpUtils/MobileCorePath.h"

namespace gmsc {

namespace {

// The outcome of one load attempt. A null module means it failed and why says how; api is complete
// only while module is set.
struct Library {
    void* module = nullptr;
    MobileCoreApi api;
    std::string why;
};

[[noreturn]] void Refuse(const std::string& why) {
    SetRequestFailure(why);
    throw kRequestFailed;
}

// Turns a null text from the library into an empty one, since building a string from a null
// pointer is undefined.
std::u16string Text(const char16_t* t) { return t ? std::u16string(t) : std::u16string(); }

}  // namespace

// Loads a path once per process and remembers the outcome, failures included: a path that failed
// once is not tried again. A returned table stays valid for later callers because entries are not
// removed from the map and a fully bound library is not closed.
const MobileCoreApi* LoadMobileCore(const std::string& path, std::string* why) {
    static std::mutex lock;
    static std::map<std::string, std::unique_ptr<Library>> loaded;
    std::lock_guard<std::mutex> guard(lock);
    auto& slot = loaded[path];
    if (!slot) {
        slot = std::make_unique<Library>();
        Library& l = *slot;
        // Without a slash, dlopen would search the system's library directories, and a relative
        // path would depend on the working directory; only an absolute path names one definite
        // file.
        if (path.empty() || path[0] != '/') {
            l.why = "the mobile-core library path \"" + path + "\" is not absolute";
        } else if (!(l.module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL))) {
            const char* e = dlerror();
            l.why = "cannot load the mobile-core library: " + std::string(e ? e : path);
        } else {
// Expanded once per entry point. The first missing one closes the library and clears module, which
// turns the remaining expansions into no-ops, so why names the first gap.
#define GMSC_BIND(result, name, parameters)                                                        \
    if (l.module) {                                                                                \
        l.api.name = reinterpret_cast<result(*) parameters>(dlsym(l.module, #name));               \
        if (!l.api.name) {                                                                         \
            l.why = "the mobile-core library " + path + " lacks the entry point " #name;           \
            dlclose(l.module);                                                                     \
            l.module = nullptr;                                                                    \
        }                                                                                          \
    }
            HALVANE_ENTRY_POINTS(GMSC_BIND)
#undef GMSC_BIND
        }
    }
    // On success this stores an empty text, clearing what the caller's string held before.
    if (why) *why = slot->why;
    return slot->module ? &slot->api : nullptr;
}

namespace {

// Owns one cache handle of the library from construction to destruction. Layer pointers are
// fetched from it by index in each call and not kept.
class MobileMapCache : public IMobileMapCache {
public:
    explicit MobileMapCache(const MobileCoreApi& api)
        : m_api(api), m_units(hostgp::Make<mapservice::UnitConverter>()), m_cache(api.MapCache_Create(0)) {}
    ~MobileMapCache() override {
        m_api.MapCache_Close(m_cache);
        m_api.MapCache_Delete(m_cache);
    }

    bool OpenCache(const str_t& folder, const str_t& serviceUrl, const Ref<hostgp::Object>& service) override {
        m_folder = folder;
        m_url = serviceUrl;
        // An object that is no MobileService leaves m_service null, and the requests then go to
        // serviceUrl over HTTP.
        m_service = service.As<MobileService>();
        return m_api.MapCache_Open(m_cache, m_folder.w_str()) == 0;
    }

    bool CreateCache(const str_t& folder, const str_t& serviceUrl, const Ref<hostgp::Object>& service) override {
        m_url = serviceUrl;
        m_service = service.As<MobileService>();
        m_folder = folder;
        // The description is fetched before the library touches the folder, so a failing request
        // throws with nothing initialised.
        Ref<BlobStream> answer = SendRequest(DescriptionRequest(), m_service, m_url);
        const auto& bytes = answer->Bytes();
        const bool initialised = m_api.MapCache_Initialize(m_cache, m_folder.w_str(), bytes.data(),
                                                           static_cast<std::uint32_t>(bytes.size()));
        // Opening is tried even after a failed initialise, but both must succeed. Initialize
        // reports success as true, Open as 0.
        const bool opened = m_api.MapCache_Open(m_cache, m_folder.w_str()) == 0;
        return initialised && opened;
    }

    int GetLayerCount() override { return m_api.MapCache_GetLayerCount(m_cache); }

    str_t GetLayerName(int index) override {
        return str_t(Text(m_api.Layer_GetName(m_api.MapCache_GetLayer(m_cache, index))).c_str());
    }

    bool LayerHasEdits(int index) override {
        void* layer = m_api.MapCache_GetLayer(m_cache, index);
        // The kind is tested first so that the feature-only entry point is not called on a raster
        // layer.
        return IsFeatureKind(m_api.Layer_GetLayerType(layer)) && m_api.FeatureLayer_HasEdits(layer);
    }

    CDoubleBox8 GetFullExtent() override {
        // Starts as an inverted rectangle, xmax below xmin, so the extent reads as empty if the
        // library writes nothing.
        double r[4] = {0, 0, -1, -1};
        m_api.MapCache_QueryFullExtent(m_cache, r);
        return Box(r);
    }

    void ExtractLayer(int index, const CDoubleBox8& extent, IMobileTrackCancel& cancel, const str_t& version) override {
        void* layer = m_api.MapCache_GetLayer(m_cache, index);
        const int kind = m_api.Layer_GetLayerType(layer);
        double e[4] = {0, 0, -1, -1};
        m_api.Layer_QueryExtent(layer, e);
        // Clips the wanted extent to the layer's: 0 to 100 against a layer from 50 to 200 leaves
        // 50 to 100. Without overlap a maximum falls below its minimum, which ExtractTiles
        // recognises as nothing to do.
        CDoubleBox8 box = extent;
        box.xmin = std::max(box.xmin, e[0]);
        box.ymin = std::max(box.ymin, e[1]);
        box.xmax = std::min(box.xmax, e[2]);
        box.ymax = std::min(box.ymax, e[3]);
        if (IsFeatureKind(kind)) {
            str_t v(Text(m_api.Layer_GetVersionName(layer)).c_str());
            // A given version replaces the layer's own and is stored on the layer, so
            // PostLayerEdits, which reads the name from there, later sends its edits to the same
            // version. An empty one keeps the layer's name.
            if (!version.empty()) {
                v = version;
                m_api.Layer_SetVersionName(layer, version.w_str());
            }
            ExtractFeatures(layer, index, box, cancel, v, 0);
        } else if (kind == kRasterKind) {
            ExtractTiles(layer, index, box, e, cancel);
        }
    }

    void PostLayerEdits(int index, int, std::map<std::int32_t, str_t>& replies) override;

private:
    static bool IsFeatureKind(int kind) { return kind == kFeatureKind || kind == kAnnotationKind; }
    static CDoubleBox8 Box(const double* r) {
        CDoubleBox8 b;
        b.kind = CDoubleBox8::kBox;
        b.xmin = r[0], b.ymin = r[1], b.xmax = r[2], b.ymax = r[3];
        return b;
    }
    // Asked of the library for each request and not kept, so a request carries the cache's present
    // value.
    std::uint32_t Checksum() { return m_api.MapCache_GetChecksum(m_cache); }

    void ExtractFeatures(void* layer, int index, const CDoubleBox8& box, IMobileTrackCancel& cancel,
                         const str_t& version, int depth);
    void ExtractTiles(void* layer, int index, const CDoubleBox8& box, const double* layerExtent,
                      IMobileTrackCancel& cancel);
    void VisitTiles(void* layer, int index, void* info, const CDoubleBox8& box, const double* layerExtent,
                    IMobileTrackCancel& cancel);
    // Pixels of one side at a scale: DPI * (side in inches) / scale.
    long long ScaledPixels(double side, double scale);

    // A copy of the table, so the caller's need not outlive this object; the library behind it
    // must stay loaded.
    MobileCoreApi m_api;
    Ref<mapservice::UnitConverter> m_units;
    void* m_cache;
    str_t m_url, m_folder;
    Ref<MobileService> m_service;
};

// Asks for the number of features in the box first and splits a crowded box into quarters, each
// handled the same way one level deeper. A cancel returns normally, so the caller must ask the
// cancel object itself to learn that the layer is incomplete.
void MobileMapCache::ExtractFeatures(void* layer, int index, const CDoubleBox8& box, IMobileTrackCancel& cancel,
                                     const str_t& version, int depth) {
    if (!cancel.Continue()) return;
    Ref<BlobStream> counted = SendRequest(FeatureCountRequest(Checksum(), version, index, box), m_service, m_url);
    ResponseReader c(counted->Bytes());
    std::int32_t status = 0, count = 0;
    if (!c.I32(status) || (status == 0 && !c.I32(count)))
        Refuse("the feature count answer of layer " + std::to_string(index) + " is truncated");
    // A refused count is no error here: it is taken as 0, the box is not split, and the features
    // request below decides.
    if (status != 0) count = 0;
    // The depth limit ends the recursion where splitting cannot help, as with many features at one
    // point; such a box is then requested whole, whatever its count.
    if (count > kMaxFeaturesPerRequest && depth < kMaxSplitDepth) {
        // For a box from 0,0 to 100,80 the halves are 50 and 40, and the quarters start at 0,40,
        // 50,40, 0,0 and 50,0. Neighbours share their edges, so no strip between them is left out.
        const double w = (box.xmax - box.xmin) / 2, h = (box.ymax - box.ymin) / 2;
        const double quarters[4][2] = {{box.xmin, box.ymax - h}, {box.xmin + w, box.ymax - h}, {box.xmin, box.ymin},
                                       {box.xmin + w, box.ymin}};
        for (const auto& q : quarters) {
            CDoubleBox8 part = box;
            part.xmin = q[0], part.ymin = q[1], part.xmax = q[0] + w, part.ymax = q[1] + h;
            ExtractFeatures(layer, index, part, cancel, version, depth + 1);
        }
        return;
    }
    Ref<BlobStream> answer = SendRequest(FeaturesRequest(Checksum(), version, index, box), m_service, m_url);
    // Asked again because the transfer may take long; an answer that arrives after a cancel is
    // dropped uncached.
    if (!cancel.Continue()) return;
    const auto& bytes = answer->Bytes();
    ResponseReader r(bytes);
    if (!r.I32(status)) Refuse("the features answer of layer " + std::to_string(index) + " is truncated");
    if (status != 0) Refuse("the service refused the features of layer " + std::to_string(index) + " (status " +
                            std::to_string(status) + ")");
    const double rect[4] = {box.xmin, box.ymin, box.xmax, box.ymax};
    // Reading the status has moved the reader on, so Here and Remaining describe only the payload
    // behind it.
    if (!m_api.FeatureLayer_AddFeatures(layer, rect, r.Here(), static_cast<std::uint32_t>(r.Remaining()), 1))
        Refuse("the features answer of layer " + std::to_string(index) + " does not parse; nothing of it was cached");
}

// Adding 0.5 before the cut rounds to the nearest pixel: at 96 DPI, 100 inches at scale 1000 give
// 9.6 and so 10. Less than half a pixel gives 0, which ExtractTiles refuses as a start size.
// Failures here throw _com_error and leave the stored request reason alone.
long long MobileMapCache::ScaledPixels(double side, double scale) {
    if (!m_units) throw ::_com_error(E_POINTER);
    double inches = 0;
    if (FAILED(m_units->Convert(side, m_api.MapCache_GetUnits(m_cache), 1, inches))) throw ::_com_error(E_INVALIDARG);
    return static_cast<long long>(m_api.GetDPI() * (inches / scale) + 0.5);
}

// Fetches the box at growing pixel sizes, from the size at the layer's first scale to that at its
// second, doubling in between.
void MobileMapCache::ExtractTiles(void* layer, int index, const CDoubleBox8& box, const double* e,
                                  IMobileTrackCancel& cancel) {
    double first = 0, second = 0;
    m_api.Layer_QueryScaleRange(layer, &first, &second);
    const double bw = box.xmax - box.xmin, bh = box.ymax - box.ymin;
    const double lw = e[2] - e[0], lh = e[3] - e[1];
    // Written as "not greater than 0" so that a NaN side also ends here; the divisions by lw and
    // lh below rely on it.
    if (!(bw > 0) || !(bh > 0) || !(lw > 0) || !(lh > 0)) return;  // nothing of the layer inside the box
    long long w, h, endW, endH;
    if (first != 0) {
        w = ScaledPixels(bw, first);
        h = ScaledPixels(bh, first);
    } else {
        // With no first scale, the whole layer is fitted into one tile, its longer side taking the
        // full tile size. For 256 pixel tiles and a layer of 200 by 100 that is 256 by 128; a box
        // of 100 by 100 in it then starts at 128 by 128.
        const double t = m_api.RasterTileInfo_GetTilePixelSize();
        double pw = t, ph = t;
        if (lw > lh) ph = std::floor(t * lh / lw);
        else if (lh > lw) pw = std::floor(t * lw / lh);
        w = static_cast<long long>(std::ceil(pw * bw / lw));
        h = static_cast<long long>(std::ceil(ph * bh / lh));
    }
    if (second != 0) {
        endW = ScaledPixels(bw, second);
        endH = ScaledPixels(bh, second);
    } else {
        // With no second scale, the end is the raster's own resolution: 4000 native columns over a
        // layer 200 wide give 2000 for a box 100 wide.
        std::int32_t native[2] = {0, 0};
        m_api.RasterLayer_QueryNativeSize(layer, native);
        endW = static_cast<long long>(std::ceil(bw * native[0] / lw));
        endH = static_cast<long long>(std::ceil(bh * native[1] / lh));
    }
    // Doubling a size of 0 never reaches the end size.
    if (w <= 0 || h <= 0)
        Refuse("raster layer " + std::to_string(index) + " has a start size of 0 pixels; no tiles can be requested");
    // Sizes are counted in 64 bits and limited to this value, which fits the 32-bit integers the
    // library takes.
    constexpr long long kMaxSide = 1LL << 30;
    while (cancel.Continue()) {
        const std::int32_t size[2] = {static_cast<std::int32_t>(std::min(w, kMaxSide)),
                                      static_cast<std::int32_t>(std::min(h, kMaxSide))};
        const double rect[4] = {box.xmin, box.ymin, box.xmax, box.ymax};
        void* info = m_api.RasterLayer_CreateRasterTileInfo(layer, rect, size);
        // The tile info belongs to this loop. A refused tile or failed request throws out of
        // VisitTiles, so the info is deleted on that path too before the exception goes on.
        try {
            VisitTiles(layer, index, info, box, e, cancel);
        } catch (...) {
            m_api.RasterTileInfo_Delete(info);
            throw;
        }
        m_api.RasterTileInfo_Delete(info);
        // Tested after the visit, so at least one level is fetched even when the start size
        // already reaches the end size.
        if ((w >= endW && h >= endH) || (w >= kMaxSide && h >= kMaxSide)) break;
        w *= 2;
        h *= 2;
        // As soon as one side reaches its end, both are set to the end size, so the last level has
        // exactly that size: from 100 to 350 the levels are 100, 200 and 350.
        if (w >= endW || h >= endH) {
            w = endW;
            h = endH;
        }
    }
}

// Requests the missing tiles of one level from the middle outwards, so a cancelled run has the
// centre of the box first.
void MobileMapCache::VisitTiles(void* layer, int index, void* info, const CDoubleBox8& box, const double* e,
                                IMobileTrackCancel& cancel) {
    constexpr long long kCap = 1LL << 30;
    const long long nx = std::min<long long>(std::max(0, m_api.RasterTileInfo_GetTileXCount(info)), kCap);
    const long long ny = std::min<long long>(std::max(0, m_api.RasterTileInfo_GetTileYCount(info)), kCap);
    // Shrinks the window to the middle one or two tiles per axis: 5 columns leave only column 2, 6
    // columns leave 2 and 3.
    long long x0 = 0, x1 = nx, y0 = 0, y1 = ny;
    while (x1 - x0 > 2) ++x0, --x1;
    while (y1 - y0 > 2) ++y0, --y1;
    // Edges are included, so a tile that merely touches the area meets it.
    auto meets = [](const double* t, double xmin, double ymin, double xmax, double ymax) {
        return t[0] <= xmax && t[2] >= xmin && t[1] <= ymax && t[3] >= ymin;
    };
    while (cancel.Continue()) {
        for (long long y = y0; y < y1; ++y) {
            if (!cancel.Continue()) return;
            for (long long x = x0; x < x1; ++x) {
                if (!cancel.Continue()) return;
                // The window grows equally on both axes and runs past the edge of a narrow grid;
                // positions outside are skipped.
                if (x < 0 || x >= nx || y < 0 || y >= ny) continue;
                const std::int32_t pos[2] = {static_cast<std::int32_t>(x), static_cast<std::int32_t>(y)};
                // Each pass covers the earlier window again, so this test keeps tiles from being
                // requested twice. It also skips those cached by an earlier run.
                if (m_api.RasterLayer_IsTileCached(layer, info, pos)) continue;
                double t[4] = {0, 0, -1, -1};
                std::int32_t px[2] = {0, 0};
                if (!m_api.RasterTileInfo_QueryTileExtent(info, t, px, pos)) continue;
                if (!meets(t, e[0], e[1], e[2], e[3]) || !meets(t, box.xmin, box.ymin, box.xmax, box.ymax)) continue;
                Ref<BlobStream> tile = SendRequest(
                    TileRequest(Checksum(), index, {t[0], t[1], t[2], t[3]}, static_cast<std::uint32_t>(px[0]),
                                static_cast<std::uint32_t>(px[1])),
                    m_service, m_url);
                const auto& bytes = tile->Bytes();
                // Created only after the answer has arrived, so a throwing request leaves no
                // update info behind; it is deleted before added is tested for the same reason.
                void* update = m_api.RasterLayer_CreateFullsizeUpdateInfo(layer, m_api.RasterTileInfo_GetLevel(info));
                const std::int32_t at[2] = {m_api.RasterTileInfo_TranslateXCoordinate(info, pos[0]),
                                            m_api.RasterTileInfo_TranslateYCoordinate(info, pos[1])};
                const bool added = m_api.RasterLayer_AddRasterTile(layer, update, bytes.data(), 4,
                                                                   static_cast<std::uint32_t>(bytes.size()), at, 0);
                m_api.RasterTileInfo_Delete(update);
                if (!added)
                    Refuse("the tile answer of raster layer " + std::to_string(index) +
                           " is not a whole PNG image; it was not cached");
            }
        }
        // Ends once the window is wider than the grid on both axes. A grid of 5 by 1 takes passes
        // 1, 3, 5 and 7 columns wide, the last of which meets no new position.
        if (x1 - x0 > nx && y1 - y0 > ny) break;
        --x0, ++x1, --y0, ++y1;
    }
}

// Sends a feature layer's edits in a single request of three parts, then applies removals and
// commits to the cache. Layers of other kinds or without edits return at once and leave replies
// alone.
void MobileMapCache::PostLayerEdits(int index, int, std::map<std::int32_t, str_t>& replies) {
    void* layer = m_api.MapCache_GetLayer(m_cache, index);
    if (!IsFeatureKind(m_api.Layer_GetLayerType(layer)) || !m_api.FeatureLayer_HasEdits(layer)) return;
    const int fieldCount = m_api.FeatureLayer_GetFieldCount(layer);
    std::vector<str_t> names;
    for (int i = 0; i < fieldCount; ++i) names.emplace_back(Text(m_api.FeatureLayer_GetFieldName(layer, i)).c_str());
    EditsRequest request(Checksum(), index, str_t(Text(m_api.Layer_GetVersionName(layer)).c_str()), names,
                         str_t(Text(m_api.FeatureLayer_GetGeometryColumnName(layer)).c_str()));
    // Leads from the global identifiers sent to the cache's own feature numbers. All three passes
    // below fill it, and the answer, which names features by identifier, is resolved through it.
    std::map<std::u16string, std::int32_t> gidMap;
    const int gidField = m_api.FeatureLayer_GetGidFieldIndex(layer);
    auto gidOf = [&](void* feature) {
        void* a = m_api.Feature_GetAttribute(feature, gidField);
        const std::uint32_t size = m_api.Attribute_GetSize(a);
        // The size is in bytes. One more unit than the data needs stays 0 and ends the text: 76
        // bytes give a buffer of 39 units. An odd last byte is not copied.
        std::vector<char16_t> buffer(size / 2 + 1, u'\0');
        m_api.Attribute_QueryData(a, buffer.data(), size & ~1u);
        m_api.Attribute_Release(a);
        return std::u16string(buffer.data());
    };
    // Walks one of the library's cursors and releases each feature after the body, so a body must
    // not release it or keep it. A return inside a body skips only that feature.
    auto each = [&](int kind, auto&& body) {
        void* cursor = m_api.FeatureLayer_CreateFeatureCursor(layer, kind);
        m_api.FeatureCursor_Reset(cursor);
        while (m_api.FeatureCursor_MoveNext(cursor)) {
            void* f = m_api.FeatureCursor_GetCurrentFeature(cursor);
            body(f);
            m_api.Feature_Release(f);
        }
        m_api.FeatureCursor_Delete(cursor);
    };
    auto shape = [&](void* feature) {
        void* g = m_api.Feature_GetGeometry(feature);
        const int points = std::max(0, m_api.Geometry_GetPointCount(g));
        const int parts = std::max(0, m_api.Geometry_GetPartCount(g));
        const int type = m_api.Geometry_GetType(g);
        const std::int32_t* counts = m_api.Geometry_GetParts(g);
        const int shapeType = type == 1 ? 1 : type == 2 ? 8 : type == 3 ? 3 : (type == 4 || type == 23) ? 5 : 0;
        RequestWriter& w = request.Writer();
        // A geometry that cannot be written becomes a length of 0, which keeps its place in the
        // record.
        if (shapeType == 0 || points == 0 || (shapeType != 1 && !counts)) {
            w.U32(0);
        } else {
            std::vector<double> xy(static_cast<std::size_t>(points) * 2);
            m_api.Geometry_QueryPoints(g, m_cache, xy.data());
            // Built in a writer of its own because the byte length has to stand before the shape.
            RequestWriter s;
            s.I32(shapeType);
            if (shapeType == 1) {
                s.F64(xy[0]);
                s.F64(xy[1]);
            } else {
                double box[4] = {xy[0], xy[1], xy[0], xy[1]};
                for (int i = 0; i < points; ++i) {
                    box[0] = std::min(box[0], xy[2 * i]), box[1] = std::min(box[1], xy[2 * i + 1]);
                    box[2] = std::max(box[2], xy[2 * i]), box[3] = std::max(box[3], xy[2 * i + 1]);
                }
                s.Rectangle({box[0], box[1], box[2], box[3]});
                if (shapeType != 8) s.I32(parts);
                s.I32(points);
                // The library gives points per part, the shape needs each part's first point:
                // counts of 4, 3 and 5 become 0, 4 and 7.
                std::int32_t start = 0;
                for (int k = 0; shapeType != 8 && k < parts; ++k) {
                    s.I32(start);
                    start += counts[k];
                }
                for (double v : xy) s.F64(v);
            }
            w.U32(static_cast<std::uint32_t>(s.Size()));
            w.Raw(s.Data(), s.Size());
        }
        m_api.Geometry_Release(g);
    };
    auto value = [&](void* attribute) {
        RequestWriter& w = request.Writer();
        const int type = m_api.Attribute_GetType(attribute);
        const std::uint32_t size = m_api.Attribute_GetSize(attribute);
        const auto* data = static_cast<const std::uint8_t*>(m_api.Attribute_GetData(attribute));
        // For the number types listed here a missing value becomes a fixed marker as wide as a
        // real one: 2 bytes for type 0, 4 for types 1 and 2, 8 for types 3 and 5.
        if (size == 0 || !data) {
            if (type == 0) w.U16(0x7FFF);
            else if (type == 1) w.U32(0x7FFFFFFF);
            else if (type == 2) w.U32(0x46FEFE00);
            else if (type == 3 || type == 5) w.Raw("\x01\x00\x00\x00\x00\x00\xF0\x7F", 8);
            return;
        }
        // Texts end at their first zero unit, or at the data's end when there is none. Types 8 and
        // 9 carry their byte length in front; the rest go out as raw bytes.
        if (type == 4 || type == 10 || type == 11) {
            std::u16string t(reinterpret_cast<const char16_t*>(data), size / 2);
            w.Text(t.substr(0, t.find(u'\0')));
        } else if (type == 8 || type == 9) {
            w.U32(size);
            w.Raw(data, size);
        } else {
            w.Raw(data, size);
        }
    };

    each(2, [&](void* f) {
        std::u16string gid = gidOf(f);
        request.AddIdentifier(str_t(gid.c_str()));
        gidMap[gid] = m_api.Feature_GetID(f);
    });
    request.EndIdentifiers();
    request.BeginSection();
    each(3, [&](void* f) {
        request.CountFeature();
        void* before = m_api.FeatureLayer_GetOriginalFeature(layer, m_api.Feature_GetID(f));
        if (!before) return;
        // The identifier is read from the original feature, so an edit to that field cannot change
        // the name the record is sent under.
        std::u16string gid = gidOf(before);
        gidMap[gid] = m_api.Feature_GetID(before);
        request.BeginRecord(str_t(gid.c_str()));
        RequestWriter& w = request.Writer();
        for (int j = 0; j < fieldCount; ++j) {
            void* a = m_api.Feature_GetAttribute(f, j);
            void* b = m_api.Feature_GetAttribute(before, j);
            const std::uint32_t sa = m_api.Attribute_GetSize(a), sb = m_api.Attribute_GetSize(b);
            std::vector<std::uint8_t> da(sa), db(sb);
            m_api.Attribute_QueryData(a, da.data(), sa);
            m_api.Attribute_QueryData(b, db.data(), sb);
            // Only fields whose type, size or bytes differ are sent, each as its index followed by
            // the new value.
            if (m_api.Attribute_GetType(a) != m_api.Attribute_GetType(b) || da != db) {
                w.U32(static_cast<std::uint32_t>(j));
                value(a);
            }
            m_api.Attribute_Release(a);
            m_api.Attribute_Release(b);
        }
        void* ga = m_api.Feature_GetGeometry(f);
        void* gb = m_api.Feature_GetGeometry(before);
        auto same = [&] {
            const int n = m_api.Geometry_GetPointCount(ga), parts = m_api.Geometry_GetPartCount(ga);
            // Equal counts are established before the arrays are read, so both have the length the
            // comparisons below use.
            if (m_api.Geometry_GetType(ga) != m_api.Geometry_GetType(gb) || parts != m_api.Geometry_GetPartCount(gb) ||
                n != m_api.Geometry_GetPointCount(gb))
                return false;
            const std::int32_t *pa = m_api.Geometry_GetParts(ga), *pb = m_api.Geometry_GetParts(gb);
            if (parts > 0 && (!pa || !pb || !std::equal(pa, pa + parts, pb))) return false;
            const float *xa = m_api.Geometry_GetPoints(ga), *xb = m_api.Geometry_GetPoints(gb);
            // A point is two floats, 8 bytes. The bytes are compared, so the smallest coordinate
            // change counts as an edit.
            return n <= 0 || (xa && xb && std::memcmp(xa, xb, static_cast<std::size_t>(n) * 8) == 0);
        }();
        m_api.Geometry_Release(ga);
        m_api.Geometry_Release(gb);
        if (!same) {
            // The geometry's index follows the last attribute's, as the request's field list
            // places its column.
            w.U32(static_cast<std::uint32_t>(fieldCount));
            shape(f);
        }
        // Closes the record's list of fields, whose number is not written anywhere.
        w.U32(0xFFFFFFFFu);
        // The original was fetched here and not by the cursor, so each does not release it.
        m_api.Feature_Release(before);
    });
    request.EndSection();
    request.BeginSection();
    each(4, [&](void* f) {
        request.CountFeature();
        std::u16string gid = gidOf(f);
        gidMap[gid] = m_api.Feature_GetID(f);
        request.BeginRecord(str_t(gid.c_str()));
        // These records hold every attribute in field order and then the shape, so no field
        // indexes or closing word are written.
        for (int j = 0; j < fieldCount; ++j) {
            void* a = m_api.Feature_GetAttribute(f, j);
            value(a);
            m_api.Attribute_Release(a);
        }
        shape(f);
    });
    request.EndSection();

    Ref<BlobStream> answer = SendRequest(request.Writer(), m_service, m_url);
    EditsResponse response;
    if (!ParseEditsResponse(answer->Bytes(), response)) Refuse("the edits answer does not parse");
    if (response.status != 0) Refuse("the service refused the edits (status " + std::to_string(response.status) + ")");
    // Every identifier must be one this request sent: an unknown one would
    // name no feature (and must never fall back to feature 0).
    auto idOf = [&](const std::u16string& gid) {
        auto it = gidMap.find(gid);
        if (it == gidMap.end()) Refuse("the edits answer names a feature that was not sent");
        return it->second;
    };
    // All identifiers of the answer are resolved before replies or the cache is changed; an
    // unknown one therefore throws with both untouched.
    std::vector<std::int32_t> removed, committed, values;
    for (const auto& g : response.removals) removed.push_back(idOf(g));
    for (const auto& [g, v] : response.commits) {
        // The two lists run in parallel: the value at a position belongs to the feature at the
        // same position.
        committed.push_back(idOf(g));
        values.push_back(v);
    }
    std::map<std::int32_t, str_t> answered;
    for (const auto& [g, t] : response.replies) answered[idOf(g)] = str_t(t.c_str());
    // Entries of other features in replies stay. Where the answer names a feature twice, its last
    // text wins.
    for (auto& [id, t] : answered) replies[id] = t;
    if (!removed.empty()) {
        double rect[4] = {0, 0, -1, -1};
        m_api.FeatureLayer_RemoveFeatures(layer, static_cast<int>(removed.size()), removed.data(), rect);
    }
    if (!committed.empty())
        m_api.FeatureLayer_CommitFeatures(layer, static_cast<int>(committed.size()), committed.data(), values.data());
}

}  // namespace

std::unique_ptr<IMobileMapCache> CreateMobileMapCache(const MobileCoreApi& api) {
    return std::make_unique<MobileMapCache>(api);
}

// Gives null when the library cannot be loaded. The reason is kept with the path, so
// LoadMobileCore called with the same path and a why string still returns it.
std::unique_ptr<IMobileMapCache> CreateMobileMapCache() {
    const MobileCoreApi* api = LoadMobileCore(gputils::MobileCoreLibraryPath());
    if (!api) return nullptr;
    return CreateMobileMapCache(*api);
}

}  // namespace gmsc
