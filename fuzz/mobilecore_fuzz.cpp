// The mobile-core library's cache: u8 bit 0 picks what the u32-long block
// that follows is, a service description (a new cache is made from it) or
// the cache file itself (opened as a kept cache). Then up to 32 steps, u8
// each: 0 feature answer (u8 layer, u32 length, payload), 1 tile grid (u8
// layer, rectangle, size), 2 tile (u8 layer, u8 level, i32 x, i32 y, u32
// length, bytes), 3 version name (u8 layer, u8 length, UTF-16 text), 4 tile
// removal (u8 layer, u8 level), 5 the cache closed and opened again. Every
// layer is read back at the end.
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "fuzz/FuzzTarget.h"
#include "platform/halvane/HalvaneApi.h"
#include "platform/host/mapservice/MapService.h"

extern "C" {
// Turns each entry of the library's list into a declaration; the C linkage around it keeps the
// names free of C++ mangling, so that they match the library's.
#define HALVANE_DECLARE(result, name, parameters) result name parameters;
HALVANE_ENTRY_POINTS(HALVANE_DECLARE)
#undef HALVANE_DECLARE
}

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

struct Folder {
    fs::path path;
    std::u16string wide;
};

const Folder& CacheFolder() {
    static const Folder f = [] {
        Folder out{fs::path(fuzz::ScratchFolder()) / "cache", {}};
        fs::create_directories(out.path);
        const std::string s = out.path.string();
        // Each byte becomes one UTF-16 unit, which holds for an ASCII path.
        out.wide.assign(s.begin(), s.end());
        return out;
    }();
    return f;
}

void Clear(const fs::path& folder) {
    std::error_code ec;
    // The suffixes are those of SQLite's side files. One left by an earlier input could be applied
    // to the next cache file, so they go with it; ec lets a missing file pass.
    for (const char* suffix : {"", "-journal", "-wal", "-shm"})
        fs::remove(folder / (std::string(HALVANE_CACHE_FILE) + suffix), ec);
}

double Double(fuzz::Input& in) {
    double d = 0;
    const Bytes b = in.Bytes(8);
    // A short input fills only the first bytes and the rest stay zero. The bits are taken as they
    // are, so NaN and infinity can come out.
    if (!b.empty()) std::memcpy(&d, b.data(), b.size());
    return d;
}

// Layers get the feature and the raster questions alike, whatever their type, so the library also
// meets questions that do not fit the layer.
void ReadBack(void* cache) {
    double rect[4], first, second;
    std::int32_t size[2];
    MapCache_QueryFullExtent(cache, rect);
    MapCache_GetUnits(cache);
    MapCache_GetChecksum(cache);
    for (int i = 0; i < MapCache_GetLayerCount(cache); ++i) {
        void* l = MapCache_GetLayer(cache, i);
        Layer_GetName(l);
        Layer_QueryExtent(l, rect);
        Layer_QueryScaleRange(l, &first, &second);
        Layer_GetLayerType(l);
        Layer_GetVersionName(l);
        FeatureLayer_GetGeometryColumnName(l);
        for (int k = 0; k < FeatureLayer_GetFieldCount(l); ++k) FeatureLayer_GetFieldName(l, k);
        RasterLayer_QueryNativeSize(l, size);
    }
}

void Grid(void* layer, fuzz::Input& in) {
    double rect[4];
    for (double& d : rect) d = Double(in);
    // A braced list is evaluated from left to right, so size[0] is read before size[1]; as
    // arguments of a call the order would be open.
    const std::int32_t size[2] = {static_cast<std::int32_t>(in.U32()), static_cast<std::int32_t>(in.U32())};
    void* info = RasterLayer_CreateRasterTileInfo(layer, rect, size);
    if (!info) return;
    RasterTileInfo_GetLevel(info);
    const int nx = RasterTileInfo_GetTileXCount(info), ny = RasterTileInfo_GetTileYCount(info);
    // A corner of the grid: the first and the last tiles of each side.
    for (int y : {0, 1, ny - 1, ny})
        for (int x : {0, 1, nx - 1, nx}) {
            // For nx = 5 the columns are 0, 1, 4 and 5, the last one past the grid; for nx = 0
            // they include -1.
            const std::int32_t position[2] = {x, y};
            double extent[4];
            std::int32_t pixels[2];
            RasterTileInfo_QueryTileExtent(info, extent, pixels, position);
            RasterTileInfo_TranslateXCoordinate(info, x);
            RasterTileInfo_TranslateYCoordinate(info, y);
            RasterLayer_IsTileCached(layer, info, position);
        }
    // The info belongs to this function once created, so it is released here; the early return
    // above has none to release.
    RasterTileInfo_Delete(info);
}

void Step(void* cache, fuzz::Input& in) {
    // The remainder makes a step of any byte: 7 is step 1, 11 is step 5.
    const std::uint32_t op = in.U8() % 6;
    if (op == 5) {
        // This step has no layer byte, so it returns before one is read. The same handle is used
        // through close and open.
        MapCache_Close(cache);
        MapCache_Open(cache, CacheFolder().wide.c_str());
        return;
    }
    // The index is 0 to 255 whatever the layer count, and what comes back goes on to the library
    // untested.
    void* layer = MapCache_GetLayer(cache, static_cast<int>(in.U8()));
    if (op == 0) {
        const double rect[4] = {0, 0, 1, 1};
        const Bytes payload = in.Bytes(in.U32());
        FeatureLayer_AddFeatures(layer, rect, payload.data(), static_cast<std::uint32_t>(payload.size()), 0);
    } else if (op == 1) {
        Grid(layer, in);
    } else if (op == 2) {
        // Created here and deleted below once the tile is added; the level byte comes first in the
        // input, then position, length and bytes.
        void* update = RasterLayer_CreateFullsizeUpdateInfo(layer, static_cast<int>(in.U8()));
        const std::int32_t position[2] = {static_cast<std::int32_t>(in.U32()), static_cast<std::int32_t>(in.U32())};
        const Bytes tile = in.Bytes(in.U32());
        RasterLayer_AddRasterTile(layer, update, tile.data(), 35, static_cast<std::uint32_t>(tile.size()), position, 0);
        RasterTileInfo_Delete(update);
    } else if (op == 3) {
        std::u16string name;
        // Zero units are read but not added, as the name would end there when passed by c_str().
        // The loop takes up to 255 units and stops early when fewer than two bytes are left.
        for (std::uint32_t n = in.U8(); n && in.size >= 2; --n)
            if (char16_t c = static_cast<char16_t>(in.U16())) name += c;
        Layer_SetVersionName(layer, name.c_str());
    } else {
        RasterLayer_RemoveRasterTiles(layer, static_cast<int>(in.U8()));
    }
}

void PutU32(Bytes& b, std::size_t v) {
    for (int k = 0; k < 4; ++k) b.push_back(static_cast<std::uint8_t>(v >> (8 * k)));
}

Bytes Read(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

}  // namespace

QUILLON_FUZZ_TARGET(mobilecore) {
    fuzz::Input in{data, size};
    const bool stored = in.U8() & 1;
    const Bytes block = in.Bytes(in.U32());
    const Folder& folder = CacheFolder();
    // Without this an input could find the cache of the one before.
    Clear(folder.path);
    void* cache = MapCache_Create(0);
    if (stored) {
        // Initialize is skipped, so Open meets the raw bytes. CacheFolder() has to run before
        // this, as it makes the folder.
        fuzz::PutFile("cache/" HALVANE_CACHE_FILE, block.data(), block.size());
    } else if (!MapCache_Initialize(cache, folder.wide.c_str(), block.data(), static_cast<std::uint32_t>(block.size()))) {
        MapCache_Delete(cache);
        return 0;
    }
    // Open reports success with 0, Initialize with nonzero.
    if (MapCache_Open(cache, folder.wide.c_str()) == 0) {
        for (int n = 0; n < 32 && in.size; ++n) Step(cache, in);
        ReadBack(cache);
    }
    MapCache_Delete(cache);
    return 0;
}

QUILLON_FUZZ_SEEDS(mobilecore) {
    using namespace mapservice;
    MapService service(QUILLON_TEST_DATA_DIR "/mapservice");
    auto ask = [&](const wire::Writer& r) { return service.Handle(r.Data(), r.Size()); };
    const wire::Rect e = service.FullExtent();
    // The features of a small box in the middle: seeds stay short.
    const double cx = (e.xmin + e.xmax) / 2, cy = (e.ymin + e.ymax) / 2, dx = (e.xmax - e.xmin) / 32;
    Bytes steps;
    for (std::uint16_t layer = 0; layer < 3; ++layer) {
        wire::Writer r;
        r.U8(1);
        r.U32(service.Checksum());
        r.Text(u"");
        r.U16(layer);
        r.U32(0);
        r.U8(1);
        // dx is 1/32 of the full width and serves both axes, so the box is 1/16 of the width on
        // each side.
        r.Rectangle({cx - dx, cy - dx, cx + dx, cy + dx});
        r.U8(1);
        r.U8(0);
        r.U32(0);
        const Bytes answer = ask(r);
        const Bytes payload(answer.begin() + 4, answer.end());  // after the status
        steps.insert(steps.end(), {0, static_cast<std::uint8_t>(layer)});
        PutU32(steps, payload.size());
        steps.insert(steps.end(), payload.begin(), payload.end());
    }
    wire::Writer grid;
    grid.U8(1);
    grid.U8(3);
    grid.Rectangle(e);
    grid.U32(256);
    grid.U32(256);
    wire::Writer tile;
    tile.U8(2);
    tile.U32(service.Checksum());
    tile.U16(3);
    tile.Rectangle(e);
    tile.U32(16);
    tile.U32(16);
    tile.U8(35);
    tile.U8(0);
    const Bytes png = ask(tile);
    // Step 2 for layer 3: level 0, x 1, y 2, then the length and the tile.
    wire::Writer put;
    put.U8(2);
    put.U8(3);
    put.U8(0);
    put.U32(1);
    put.U32(2);
    put.U32(static_cast<std::uint32_t>(png.size()));
    put.Raw(png.data(), png.size());
    // version is step 3, layer 0, two units, v1; removal is step 4, layer 3, level 0.
    const Bytes version = {3, 0, 2, 'v', 0, '1', 0}, removal = {4, 3, 0}, reopen = {5};
    // Reopening comes after the writes, so ReadBack asks a cache loaded from its file. The removal
    // follows, as it is aimed at level 0 of layer 3, where the tile went. With the three feature
    // steps this makes eight, within the target's 32.
    for (const Bytes& b : {grid.Bytes(), put.Bytes(), version, reopen, removal})
        steps.insert(steps.end(), b.begin(), b.end());

    auto seed = [&](std::uint8_t kind, const Bytes& block, const Bytes& rest) {
        Bytes b(1, kind);
        PutU32(b, block.size());
        b.insert(b.end(), block.begin(), block.end());
        b.insert(b.end(), rest.begin(), rest.end());
        w.Put("mobilecore", b);
    };
    seed(0, service.Description(), {});
    seed(0, service.Description(), steps);

    // A kept cache as the library writes it, with the steps applied.
    const Folder& folder = CacheFolder();
    Clear(folder.path);
    void* cache = MapCache_Create(0);
    const Bytes& d = service.Description();
    if (MapCache_Initialize(cache, folder.wide.c_str(), d.data(), static_cast<std::uint32_t>(d.size())) &&
        MapCache_Open(cache, folder.wide.c_str()) == 0) {
        fuzz::Input in{steps.data(), steps.size()};
        while (in.size) Step(cache, in);
    }
    // Deleted before the file is read below, so the library is done with it by then.
    MapCache_Delete(cache);
    // The same steps run again, now over a cache they have already been applied to.
    seed(1, Read(folder.path / HALVANE_CACHE_FILE), steps);
    Clear(folder.path);
}
