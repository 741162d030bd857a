// The mobile-core library over real answers of the test service: the cache
// it creates, answers refused whole when they do not parse (every truncated
// prefix, a cut or damaged tile image, and seeded mutations that must never
// crash it), and its tile grid.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <random>

#include "platform/halvane/HalvaneApi.h"
#include "platform/host/mapservice/MapService.h"
#include "tests/support/TempDir.h"
#include "tests/support/Text.h"

extern "C" {
// Turns each entry of the library's list into a prototype with C linkage, so the tests call the
// names and parameters the list gives.
#define HALVANE_DECLARE(result, name, parameters) result name parameters;
HALVANE_ENTRY_POINTS(HALVANE_DECLARE)
#undef HALVANE_DECLARE
}

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
using namespace mapservice;

namespace {

const fs::path kService = fs::path(QUILLON_TEST_DATA_DIR) / "mapservice";


// One service answers for the whole suite, while each test has its own folder and cache. The
// helpers fetch real answers, which the tests then pass to the library whole, cut or altered.
class halvane_Cache : public ::testing::Test {
protected:
    static void SetUpTestSuite() { service = std::make_shared<MapService>(kService.string()); }
    static void TearDownTestSuite() { service.reset(); }
    // Asks the service for a layer's features and drops the four status bytes in front, because
    // the library takes only what follows them.
    static Bytes Features(std::uint16_t layer) {
        wire::Writer w;
        w.U8(1);
        w.U32(service->Checksum());
        w.Text(u"");
        w.U16(layer);
        w.U32(0);
        Bytes answer = service->Handle(w.Data(), w.Size());
        return Bytes(answer.begin() + 4, answer.end());  // after the status
    }
    // A 64 x 64 tile of the raster layer over the whole map.
    static Bytes Tile() {
        // Layer 3 is the raster layer. The answer is handed on as it came, with no status bytes to
        // cut, unlike in Features.
        wire::Writer w;
        w.U8(2);
        w.U32(service->Checksum());
        w.U16(3);
        w.Rectangle(service->FullExtent());
        w.U32(64);
        w.U32(64);
        w.U8(35);
        w.U8(0);
        return service->Handle(w.Data(), w.Size());
    }
    // Counts through a read-only connection of its own, so it sees only what the library has
    // committed, even while the cache is open. The result is -1 when the file or the table cannot
    // be read, which keeps a missing table apart from an empty one.
    static long long Rows(const fs::path& folder, const char* table) {
        sqlite3* db = nullptr;
        sqlite3_open_v2((folder / HALVANE_CACHE_FILE).c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
        sqlite3_stmt* s = nullptr;
        long long n = -1;
        if (sqlite3_prepare_v2(db, (std::string("SELECT count(*) FROM ") + table).c_str(), -1, &s, nullptr) == SQLITE_OK &&
            sqlite3_step(s) == SQLITE_ROW)
            n = sqlite3_column_int64(s, 0);
        sqlite3_finalize(s);
        sqlite3_close(db);
        return n;
    }
    // A cache created from the service's description and opened.
    static void* Created(const testsupport::TempDir& f) {
        // The order matters: Initialize writes the cache file from the description, and Open then
        // reads it. Their results differ in sense: Initialize answers true on success, Open
        // answers 0.
        void* cache = MapCache_Create(0);
        const Bytes& d = service->Description();
        EXPECT_TRUE(MapCache_Initialize(cache, testsupport::Wide(f.Path()).c_str(), d.data(), static_cast<std::uint32_t>(d.size())));
        EXPECT_EQ(MapCache_Open(cache, testsupport::Wide(f.Path()).c_str()), 0);
        return cache;
    }
    // Also used on a cache that was never opened, after a refused description.
    static void Done(void* cache) {
        MapCache_Close(cache);
        MapCache_Delete(cache);
    }
    static std::shared_ptr<MapService> service;
};
std::shared_ptr<MapService> halvane_Cache::service;

TEST_F(halvane_Cache, CreatesTheCacheFromTheDescription) {
    testsupport::TempDir f("halvane_create");
    void* cache = Created(f);
    EXPECT_EQ(MapCache_GetChecksum(cache), service->Checksum());
    ASSERT_EQ(MapCache_GetLayerCount(cache), 4);
    const std::u16string names[] = {u"Places", u"Boundaries", u"Water", u"Relief"};
    // Kind 0 is a layer of features, kind 1 the raster layer, which is why the native size is
    // asked of layer 3 only.
    const int kinds[] = {0, 0, 0, 1};
    for (int i = 0; i < 4; ++i) {
        void* layer = MapCache_GetLayer(cache, i);
        EXPECT_EQ(std::u16string(Layer_GetName(layer)), names[i]);
        EXPECT_EQ(Layer_GetLayerType(layer), kinds[i]);
    }
    // One past the last layer must give null, not a layer.
    EXPECT_EQ(MapCache_GetLayer(cache, 4), nullptr);
    std::int32_t native[2] = {0, 0};
    RasterLayer_QueryNativeSize(MapCache_GetLayer(cache, 3), native);
    EXPECT_EQ(native[0], 320);
    EXPECT_EQ(native[1], 320);
    Done(cache);
    // Counted after closing, so the rows are those that stay in the file.
    EXPECT_EQ(Rows(f.Path(), "layers"), 4);
}

TEST_F(halvane_Cache, EveryTruncatedAnswerIsRefusedWhole) {
    testsupport::TempDir f("halvane_truncated");
    const Bytes& d = service->Description();
    void* cache = MapCache_Create(0);
    // Tries every length from 0 to one byte short on the same cache, so a refusal must also leave
    // the object fit for the next attempt.
    for (std::size_t n = 0; n < d.size(); ++n)
        EXPECT_FALSE(MapCache_Initialize(cache, testsupport::Wide(f.Path()).c_str(), d.data(), static_cast<std::uint32_t>(n))) << n;
    EXPECT_FALSE(fs::exists(fs::path(f.Path()) / HALVANE_CACHE_FILE)) << "nothing is made of a description that does not parse";
    Done(cache);

    cache = Created(f);
    void* places = MapCache_GetLayer(cache, 0);
    const Bytes payload = Features(0);
    const double box[4] = {0, 0, 1, 1};
    // Goes through the prefixes in steps of 7, starting with none at all; the full length is never
    // among them. The table must still be empty afterwards, as a refused answer may not leave its
    // first features behind.
    for (std::size_t n = 0; n < payload.size(); n += 7)
        EXPECT_FALSE(FeatureLayer_AddFeatures(places, box, payload.data(), static_cast<std::uint32_t>(n), 1)) << n;
    EXPECT_EQ(Rows(f.Path(), "features_0"), 0);
    EXPECT_TRUE(FeatureLayer_AddFeatures(places, box, payload.data(), static_cast<std::uint32_t>(payload.size()), 1));
    EXPECT_EQ(Rows(f.Path(), "features_0"), 192);
    // A tile that is no image is refused.
    void* relief = MapCache_GetLayer(cache, 3);
    // One tile grid serves all the attempts below, the refused and the accepted. It belongs to the
    // test and is deleted before the cache closes.
    void* update = RasterLayer_CreateFullsizeUpdateInfo(relief, 0);
    const std::int32_t at[2] = {0, 0};
    const std::uint8_t junk[16] = {1, 2, 3};
    EXPECT_FALSE(RasterLayer_AddRasterTile(relief, update, junk, 4, sizeof junk, at, 0));
    EXPECT_FALSE(RasterLayer_AddRasterTile(relief, update, nullptr, 4, 0, at, 0));
    // Nor is a cut image, one with bytes after its end, or one with a
    // damaged chunk (its checksum no longer holds); the whole one is taken.
    const Bytes tile = Tile();
    // The slices below need a first 8 bytes and a middle, so a short answer stops the test here.
    ASSERT_GT(tile.size(), 64u);
    Bytes longer = tile, damaged = tile;
    longer.push_back(0);
    // Flips a single bit and keeps the length, so only a check of the content can tell this image
    // from the whole one.
    damaged[tile.size() / 2] ^= 0x40;
    const std::pair<const char*, Bytes> refused[] = {
        {"signature only", Bytes(tile.begin(), tile.begin() + 8)},
        {"half", Bytes(tile.begin(), tile.begin() + static_cast<long>(tile.size() / 2))},
        {"without its last byte", Bytes(tile.begin(), tile.end() - 1)},
        {"a byte after its end", longer},
        {"a damaged chunk", damaged},
    };
    for (const auto& [what, bytes] : refused)
        EXPECT_FALSE(RasterLayer_AddRasterTile(relief, update, bytes.data(), 4, static_cast<std::uint32_t>(bytes.size()),
                                               at, 0))
            << what;
    EXPECT_EQ(Rows(f.Path(), "tiles"), 0);
    // The whole image goes to the same place through the same grid, which shows that the refusals
    // before it spoiled neither.
    EXPECT_TRUE(RasterLayer_AddRasterTile(relief, update, tile.data(), 4, static_cast<std::uint32_t>(tile.size()), at, 0));
    RasterTileInfo_Delete(update);
    Done(cache);
    EXPECT_EQ(Rows(f.Path(), "tiles"), 1);
}

// Seeded mutations of real answers (bytes flipped, set to extremes, cut,
// repeated): the library either takes an answer whole or refuses it, and
// never reads outside it.
TEST_F(halvane_Cache, MutatedAnswersNeverBreakTheLibrary) {
    testsupport::TempDir f("halvane_mutated");
    // A fixed seed repeats the same mutations in every run, so a failure can be found again.
    std::mt19937 random(20261219);
    auto mutate = [&](Bytes b) {
        const int edits = 1 + static_cast<int>(random() % 4);
        // A cut at position 0 leaves no bytes, and the remainder by size would then divide by
        // zero; the loop ends instead.
        for (int e = 0; e < edits && !b.empty(); ++e) {
            const std::size_t at = random() % b.size();
            switch (random() % 5) {
                case 0: b[at] ^= static_cast<std::uint8_t>(1u << (random() % 8)); break;
                case 1: b[at] = 0xFF; break;
                case 2: b[at] = 0x00; break;
                case 3: b.resize(at); break;
                case 4: b.insert(b.begin() + static_cast<long>(at), b.begin(), b.begin() + static_cast<long>(std::min<std::size_t>(at, 9))); break;
            }
        }
        return b;
    };
    const Bytes& d = service->Description();
    for (int i = 0; i < 300; ++i) {
        Bytes m = mutate(d);
        void* cache = MapCache_Create(0);
        // A changed description may still parse, so either result is right. When it is taken, the
        // cache must also open and give its layers' names.
        if (MapCache_Initialize(cache, testsupport::Wide(f.Path()).c_str(), m.data(), static_cast<std::uint32_t>(m.size())) &&
            MapCache_Open(cache, testsupport::Wide(f.Path()).c_str()) == 0) {
            for (int k = 0; k < MapCache_GetLayerCount(cache); ++k) Layer_GetName(MapCache_GetLayer(cache, k));
        }
        Done(cache);
    }
    // An accepted mutation may have left its cache file here; it is removed so that the cache
    // below starts from the real description.
    fs::remove(fs::path(f.Path()) / HALVANE_CACHE_FILE);
    void* cache = Created(f);
    const double box[4] = {0, 0, 1, 1};
    for (int layer = 0; layer < 3; ++layer) {
        const Bytes payload = Features(static_cast<std::uint16_t>(layer));
        for (int i = 0; i < 300; ++i) {
            Bytes m = mutate(payload);
            // The result is not checked, since a changed byte can still make a valid answer. What
            // counts is that the call returns.
            FeatureLayer_AddFeatures(MapCache_GetLayer(cache, layer), box, m.data(), static_cast<std::uint32_t>(m.size()), 1);
        }
    }
    Done(cache);
}

// The map at 320 x 320 pixels in tiles of 64 gives 320 / 64 = 5 columns and 5 rows, numbered 0 to
// 4.
TEST_F(halvane_Cache, TileGridOfALevelCoversItsRectangle) {
    testsupport::TempDir f("halvane_grid");
    void* cache = Created(f);
    void* relief = MapCache_GetLayer(cache, 3);
    double e[4];
    Layer_QueryExtent(relief, e);
    const std::int32_t size[2] = {320, 320};
    void* info = RasterLayer_CreateRasterTileInfo(relief, e, size);
    ASSERT_TRUE(info);
    EXPECT_EQ(RasterTileInfo_GetTileXCount(info), 5);
    EXPECT_EQ(RasterTileInfo_GetTileYCount(info), 5);
    EXPECT_EQ(RasterTileInfo_GetLevel(info), 0);
    double r[4];
    std::int32_t px[2];
    const std::int32_t last[2] = {4, 4}, outside[2] = {5, 0};
    // The last tile ends at the extent's right edge, e[2], and at its lower edge, e[1], so rows
    // are counted from the top down.
    ASSERT_TRUE(RasterTileInfo_QueryTileExtent(info, r, px, last));
    EXPECT_DOUBLE_EQ(r[2], e[2]);
    EXPECT_DOUBLE_EQ(r[1], e[1]);
    EXPECT_EQ(px[0], 64);
    // Column 5 is the first past the grid and must be refused.
    EXPECT_FALSE(RasterTileInfo_QueryTileExtent(info, r, px, outside));
    RasterTileInfo_Delete(info);

    // Another resolution is another level; the first one keeps its number.
    const std::int32_t half[2] = {160, 160};
    info = RasterLayer_CreateRasterTileInfo(relief, e, half);
    EXPECT_EQ(RasterTileInfo_GetLevel(info), 1);
    RasterTileInfo_Delete(info);
    // The right lower quarter of the map. Half the width at half the pixels is the first
    // resolution again, so the level must be 0 and not a new one.
    const double quarter[4] = {e[0] + (e[2] - e[0]) / 2, e[1], e[2], e[1] + (e[3] - e[1]) / 2};
    const std::int32_t same[2] = {160, 160};  // the same 500 m per pixel as 320 over the whole
    info = RasterLayer_CreateRasterTileInfo(relief, quarter, same);
    EXPECT_EQ(RasterTileInfo_GetLevel(info), 0);
    // The quarter starts 160 pixels into the map, and 160 / 64 = 2.5 falls inside column 2. Its
    // own tile 0 is therefore tile 2 of the level, and the same holds for the rows.
    EXPECT_EQ(RasterTileInfo_TranslateXCoordinate(info, 0), 2);
    EXPECT_EQ(RasterTileInfo_TranslateYCoordinate(info, 0), 2);
    RasterTileInfo_Delete(info);
    // A width of 0 has no resolution to derive, so no grid may come back.
    const std::int32_t zero[2] = {0, 320};
    EXPECT_EQ(RasterLayer_CreateRasterTileInfo(relief, e, zero), nullptr);
    Done(cache);
}

}  // namespace
