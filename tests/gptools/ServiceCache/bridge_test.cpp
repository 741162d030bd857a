// The cache bridge against scripted entry points: the 500 / 501 split, the
// raster levels and the centre-out tile order, the refused start size of 0,
// the edits answer applied only when every identifier is known, and how the
// library is loaded.
#include "gptools/ServiceCache/MobileMapCache.h"

#include <gtest/gtest.h>

#include <random>
#include <set>

#include "tests/gptools/ServiceCache/Fixtures.h"
#include "tests/support/Text.h"

using namespace gmsc;
using namespace gmsctest;
using Bytes = std::vector<std::uint8_t>;

namespace {

// What the scripted entry points answer and record.
struct Fake {
    // The defaults make a single level of a single tile: a square 100 x 100 extent and a native
    // size of 64 pixels, which is also the tile size.
    int kind = kRasterKind;
    double extent[4] = {0, 0, 100, 100};
    double scales[2] = {0, 0};
    std::int32_t native[2] = {64, 64};
    int dpi = 96;
    int nx = 1, ny = 1;
    std::vector<std::pair<int, int>> levels;  // sizes asked for
    std::vector<std::pair<int, int>> added;   // tiles, in order
    // Filled by AddRasterTile and read by IsTileCached, so a tile added once is reported as cached
    // until g is reset.
    std::set<std::pair<int, int>> cached;
    int featureAdds = 0;
    // Edits.
    bool hasEdits = false;
    std::vector<std::pair<std::u16string, std::int32_t>> editFeatures;  // (gid, id) of cursor kind 2
    std::vector<std::int32_t> removed, committed;
};
// The scripted entry points capture nothing, so what they answer and record lives in globals.
// SetUp resets them, as they outlive each test.
Fake g;

struct FakeFeature {
    std::u16string gid;
    std::int32_t id;
};
// Feature handles point into this vector, so it must not grow or shrink while a cursor or feature
// is in use.
std::vector<FakeFeature> g_features;
struct FakeCursor {
    std::size_t next = 0;
    int kind = 0;
};

MobileCoreApi ScriptedApi() {
    std::string why;
    const MobileCoreApi* real = LoadMobileCore(HalvanePath(), &why);
    EXPECT_TRUE(real) << why;
    // Works on a copy of the real table, so entry points not replaced below still run in the
    // library.
    MobileCoreApi api = *real;
    api.GetDPI = [] { return g.dpi; };
    api.MapCache_GetUnits = [](void*) { return 9; };
    // The address of g serves merely as a non-null handle, which the scripted entries ignore. An
    // entry point left to the real library must not be given it.
    api.MapCache_GetLayer = [](void*, int) -> void* { return &g; };
    api.Layer_GetLayerType = [](void*) { return g.kind; };
    api.Layer_QueryExtent = [](void*, double* r) { std::copy(g.extent, g.extent + 4, r); };
    api.Layer_QueryScaleRange = [](void*, double* a, double* b) { *a = g.scales[0], *b = g.scales[1]; };
    api.Layer_GetVersionName = [](void*) -> const char16_t* { return u""; };
    api.RasterTileInfo_GetTilePixelSize = [] { return 64; };
    api.RasterLayer_QueryNativeSize = [](void*, std::int32_t* s) { s[0] = g.native[0], s[1] = g.native[1]; };
    api.RasterLayer_CreateRasterTileInfo = [](void*, const double*, const std::int32_t* s) -> void* {
        g.levels.emplace_back(s[0], s[1]);
        return &g;
    };
    api.RasterTileInfo_GetTileXCount = [](void*) { return g.nx; };
    api.RasterTileInfo_GetTileYCount = [](void*) { return g.ny; };
    api.RasterTileInfo_GetLevel = [](void*) { return 0; };
    api.RasterTileInfo_Delete = [](void*) {};
    // Tile coordinates pass through unchanged, so g.added holds the very column and row that the
    // bridge chose.
    api.RasterTileInfo_TranslateXCoordinate = [](void*, int x) { return x; };
    api.RasterTileInfo_TranslateYCoordinate = [](void*, int y) { return y; };
    api.RasterLayer_CreateFullsizeUpdateInfo = [](void*, int) -> void* { return &g; };
    api.RasterLayer_IsTileCached = [](void*, void*, const std::int32_t* p) { return g.cached.count({p[0], p[1]}) > 0; };
    api.RasterTileInfo_QueryTileExtent = [](void*, double* r, std::int32_t* s, const std::int32_t*) {
        std::copy(g.extent, g.extent + 4, r);
        s[0] = s[1] = 64;
        return true;
    };
    api.RasterLayer_AddRasterTile = [](void*, void*, const std::uint8_t*, int, std::uint32_t, const std::int32_t* p, int) {
        g.added.emplace_back(p[0], p[1]);
        g.cached.insert({p[0], p[1]});
        return true;
    };
    api.FeatureLayer_AddFeatures = [](void*, const double*, const std::uint8_t*, std::uint32_t, int) {
        ++g.featureAdds;
        return true;
    };
    // Edits: one field, the global identifier.
    api.FeatureLayer_HasEdits = [](void*) { return g.hasEdits; };
    api.FeatureLayer_GetFieldCount = [](void*) { return 1; };
    api.FeatureLayer_GetFieldName = [](void*, int) -> const char16_t* { return u"GID"; };
    api.FeatureLayer_GetGidFieldIndex = [](void*) { return 0; };
    api.FeatureLayer_GetGeometryColumnName = [](void*) -> const char16_t* { return u"Shape"; };
    api.FeatureLayer_CreateFeatureCursor = [](void*, int kind) -> void* { return new FakeCursor{0, kind}; };
    api.FeatureCursor_Reset = [](void* c) { static_cast<FakeCursor*>(c)->next = 0; };
    // Cursors of another kind are empty at once. For kind 2 the index moves past the record just
    // reached, which is why the current feature is found at next - 1.
    api.FeatureCursor_MoveNext = [](void* c) {
        auto* cursor = static_cast<FakeCursor*>(c);
        return cursor->kind == 2 && cursor->next++ < g_features.size();
    };
    api.FeatureCursor_GetCurrentFeature = [](void* c) -> void* {
        return &g_features[static_cast<FakeCursor*>(c)->next - 1];
    };
    api.FeatureCursor_Delete = [](void* c) { delete static_cast<FakeCursor*>(c); };
    api.Feature_GetID = [](void* f) { return static_cast<FakeFeature*>(f)->id; };
    api.Feature_Release = [](void*) {};
    // The only field is the identifier, so the feature itself doubles as its attribute handle and
    // the release calls have nothing to free.
    api.Feature_GetAttribute = [](void* f, int) -> void* { return f; };
    api.Attribute_GetSize = [](void* a) {
        // Size in bytes with the terminator: g1 takes (2 + 1) * 2 = 6, and QueryData then copies
        // exactly the size it is given.
        return static_cast<std::uint32_t>((static_cast<FakeFeature*>(a)->gid.size() + 1) * 2);
    };
    api.Attribute_QueryData = [](void* a, void* buffer, std::uint32_t size) {
        std::memcpy(buffer, static_cast<FakeFeature*>(a)->gid.c_str(), size);
    };
    api.Attribute_Release = [](void*) {};
    api.FeatureLayer_RemoveFeatures = [](void*, int n, const std::int32_t* ids, double*) {
        g.removed.assign(ids, ids + n);
    };
    api.FeatureLayer_CommitFeatures = [](void*, int n, const std::int32_t* ids, const std::int32_t*) {
        g.committed.assign(ids, ids + n);
    };
    return api;
}

class ServiceCacheBridge : public ::testing::Test {
protected:
    void SetUp() override {
        g = Fake();
        g_features.clear();
        api = ScriptedApi();
    }
    std::unique_ptr<IMobileMapCache> Cache(const Ref<ScriptedService>& service) {
        auto cache = CreateMobileMapCache(api);
        // Attaching sends the description request; the scripted answer is
        // refused by the real library, which leaves the handle as it was.
        cache->CreateCache(str_t(u"/nonexistent"), str_t(), service);
        // Forgets the description request, so that tests count only what their own call sends.
        service->requests.clear();
        return cache;
    }
    static CDoubleBox8 Box(double xmin, double ymin, double xmax, double ymax) {
        CDoubleBox8 b;
        b.kind = CDoubleBox8::kBox;
        b.xmin = xmin, b.ymin = ymin, b.xmax = xmax, b.ymax = ymax;
        return b;
    }
    MobileCoreApi api;
};

Bytes Png() { return {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A}; }

// Tiles are ordered by rings around the centre, at the larger of the column and row distance, and
// row by row inside a ring. Six columns have their centre at 2.5, so 2 and 3 come first, then 1
// and 4. In the 3 x 3 case the corner 0,0 therefore precedes 1,0, which a straight-line distance
// would put first.
TEST_F(ServiceCacheBridge, TilesOfALevelGoFromTheCentreOutwards) {
    struct Case {
        int nx, ny;
        std::vector<std::pair<int, int>> order;
    };
    const Case cases[] = {
        {5, 1, {{2, 0}, {1, 0}, {3, 0}, {0, 0}, {4, 0}}},
        {6, 1, {{2, 0}, {3, 0}, {1, 0}, {4, 0}, {0, 0}, {5, 0}}},
        {3, 3, {{1, 1}, {0, 0}, {1, 0}, {2, 0}, {0, 1}, {2, 1}, {0, 2}, {1, 2}, {2, 2}}},
        {0, 4, {}},
    };
    for (const auto& c : cases) {
        // Also empties g.cached; otherwise tiles added by the case before would be reported as
        // cached.
        g = Fake();
        g.nx = c.nx, g.ny = c.ny;
        Ref<ScriptedService> service = hostgp::Make<ScriptedService>([](const Bytes&) { return Png(); });
        auto cache = Cache(service);
        Tracker tracker;
        cache->ExtractLayer(0, Box(0, 0, 100, 100), tracker, str_t());
        EXPECT_EQ(g.added, c.order) << c.nx << " x " << c.ny;
        EXPECT_EQ(service->requests.size(), c.order.size());
    }
}

TEST_F(ServiceCacheBridge, LevelsDoubleFromOneTileToTheNativeSize) {
    g.extent[2] = 200;  // 200 x 100: the longer side gets the 64 pixels of a tile
    g.native[0] = 300, g.native[1] = 150;
    // No tiles at all, so the run records level sizes without sending tile requests.
    g.nx = g.ny = 0;
    Ref<ScriptedService> service = hostgp::Make<ScriptedService>([](const Bytes&) { return Png(); });
    Tracker tracker;
    Cache(service)->ExtractLayer(0, Box(0, 0, 200, 100), tracker, str_t());
    // The long side doubles from 64 to 128 and 256; 512 would exceed the native 300, so the last
    // level is the native size itself. The short side starts at 64 * 100 / 200 = 32 and stays at
    // half.
    const std::vector<std::pair<int, int>> expected = {{64, 32}, {128, 64}, {256, 128}, {300, 150}};
    EXPECT_EQ(g.levels, expected);
}

TEST_F(ServiceCacheBridge, AStartSizeOfZeroIsRefused) {
    // With a scale range set, the start size comes from scale and resolution instead of from one
    // tile.
    g.scales[0] = 1000, g.scales[1] = 100;
    g.dpi = 0;  // every scaled size is 0 pixels
    Ref<ScriptedService> service = hostgp::Make<ScriptedService>([](const Bytes&) { return Png(); });
    Tracker tracker;
    auto cache = Cache(service);
    try {
        cache->ExtractLayer(0, Box(0, 0, 100, 100), tracker, str_t());
        FAIL() << "no error";
    } catch (int n) {
        EXPECT_EQ(n, kRequestFailed);
        EXPECT_NE(LastRequestFailure().find("start size of 0"), std::string::npos);
    }
    // The refusal comes before a level is created; doubling 0 would never reach the native size.
    EXPECT_TRUE(g.levels.empty());
}

// Answers count requests with the number of points in the box.
Ref<ScriptedService> PointService(const std::vector<std::pair<double, double>>& points) {
    return hostgp::Make<ScriptedService>([points](const Bytes& request) {
        ResponseReader r(request);
        std::uint8_t op = 0, one = 0;
        std::uint32_t checksum = 0, zero = 0;
        std::u16string version;
        std::uint16_t index = 0;
        Rect box;
        // Fields must be read in the order they were written. Operation 1 carries one more 32-bit
        // value before the box than operation 7.
        r.U8(op), r.U32(checksum), r.Text(version), r.U16(index);
        if (op == 1) r.U32(zero);
        r.U8(one), r.Rectangle(box);
        RequestWriter w;
        // Status 0 alone is a valid answer to operation 1: success with nothing after it.
        w.I32(0);
        if (op == 7) {
            std::int32_t n = 0;
            // Edges count as inside, so a point exactly on a shared edge would be counted in both
            // neighbouring quarters.
            for (const auto& [x, y] : points)
                if (x >= box.xmin && x <= box.xmax && y >= box.ymin && y <= box.ymax) ++n;
            w.I32(n);
        }
        return w.Bytes();
    });
}

TEST_F(ServiceCacheBridge, FeatureBoxesSplitAbove500) {
    g.kind = kFeatureKind;
    // A fixed seed keeps the points the same from run to run. All 501 lie inside the box, and each
    // quarter has to stay at or below 500 so that the split stops after one step.
    std::mt19937 random(7);
    std::uniform_real_distribution<double> at(0.5, 99.5);
    std::vector<std::pair<double, double>> points;
    for (int i = 0; i < 501; ++i) points.emplace_back(at(random), at(random));
    Tracker tracker;

    // 500 features: one count, one fetch.
    Ref<ScriptedService> five = PointService({points.begin(), points.end() - 1});
    Cache(five)->ExtractLayer(0, Box(0, 0, 100, 100), tracker, str_t());
    EXPECT_EQ(five->Operations(), (Bytes{7, 1}));
    EXPECT_EQ(g.featureAdds, 1);

    // 501: four quarters, upper left, upper right, lower left, lower right,
    // each counted before it is fetched.
    g.featureAdds = 0;
    Ref<ScriptedService> more = PointService(points);
    Cache(more)->ExtractLayer(0, Box(0, 0, 100, 100), tracker, str_t());
    // One count of the whole box, then a count and a fetch for each quarter: 1 + 4 * 2 = 9
    // requests.
    EXPECT_EQ(more->Operations(), (Bytes{7, 7, 1, 7, 1, 7, 1, 7, 1}));
    EXPECT_EQ(g.featureAdds, 4);
    const Rect quarters[] = {{0, 50, 50, 100}, {50, 50, 100, 100}, {0, 0, 50, 50}, {50, 0, 100, 50}};
    for (int q = 0; q < 4; ++q) {
        // Request 0 is the whole box; the quarters' counts sit at 1, 3, 5 and 7. Being operation
        // 7, they have no extra value to skip before the box.
        ResponseReader r(more->requests[static_cast<std::size_t>(1 + 2 * q)]);
        std::uint8_t b;
        std::uint32_t w;
        std::u16string t;
        std::uint16_t s;
        Rect box;
        r.U8(b), r.U32(w), r.Text(t), r.U16(s), r.U8(b), r.Rectangle(box);
        EXPECT_EQ(box, quarters[q]) << q;
    }

    // A cancel after the first quarter's fetch drops its answer and stops.
    g.featureAdds = 0;
    Ref<ScriptedService> cancelled = PointService(points);
    Tracker stop;
    // The third request is the first quarter's fetch, so the tracker turns false as soon as that
    // answer is in, before it reaches AddFeatures.
    stop.go = [&] { return cancelled->requests.size() < 3; };
    Cache(cancelled)->ExtractLayer(0, Box(0, 0, 100, 100), stop, str_t());
    EXPECT_EQ(cancelled->Operations(), (Bytes{7, 7, 1}));
    EXPECT_EQ(g.featureAdds, 0);
}

std::u16string g_version;

TEST_F(ServiceCacheBridge, FeatureRequestsUseTheClippedBoxAndTheVersion) {
    g.kind = kFeatureKind;
    g.extent[0] = 20, g.extent[1] = 10;  // the layer covers 20..100 x 10..100
    api.Layer_GetVersionName = [](void*) -> const char16_t* { return u"own"; };
    api.Layer_SetVersionName = [](void*, const char16_t* v) { g_version = v; };
    struct Case {
        const char16_t* version;
        const char16_t* sent;
        const char16_t* set;
    };
    // With an empty version the requests carry the layer's own name and g_version stays empty; a
    // given version is both sent and set on the layer.
    const Case cases[] = {{u"", u"own", u""}, {u"edition2", u"edition2", u"edition2"}};
    for (const auto& c : cases) {
        g_version.clear();
        Ref<ScriptedService> s = PointService({});
        Tracker tracker;
        // Only the overlap is asked for: 0..50 x 0..200 cut by the layer's 20..100 x 10..100
        // leaves 20..50 x 10..100.
        Cache(s)->ExtractLayer(0, Box(0, 0, 50, 200), tracker, str_t(c.version));
        EXPECT_EQ(g_version, c.set);
        // A count of 0 does not skip the fetch, so one count and one fetch are expected.
        ASSERT_EQ(s->requests.size(), 2u);
        for (const auto& request : s->requests) {
            ResponseReader r(request);
            std::uint8_t b = 0;
            std::uint32_t w = 0;
            std::u16string version;
            std::uint16_t index = 0;
            Rect box;
            r.U8(b), r.U32(w), r.Text(version), r.U16(index);
            if (request[0] == 1) r.U32(w);
            r.U8(b), r.Rectangle(box);
            EXPECT_EQ(version, c.sent);
            EXPECT_EQ(box, (Rect{20, 10, 50, 100}));
        }
    }
}

TEST_F(ServiceCacheBridge, AFeaturesAnswerThatDoesNotParseIsAnError) {
    g.kind = kFeatureKind;
    struct Case {
        const char* what;
        Bytes answer;
        const char* reason;
    };
    // Two bytes are too short for the 32-bit status; the second answer holds a complete status of
    // 2, low byte first.
    const Case cases[] = {
        {"no status", {0, 0}, "truncated"},
        {"status 2", {2, 0, 0, 0}, "status 2"},
    };
    for (const auto& c : cases) {
        Bytes answer = c.answer;
        Ref<ScriptedService> s = hostgp::Make<ScriptedService>([answer](const Bytes& request) {
            // The count answers status 0 and one feature, so the fetch, whose answer is under
            // test, is sent.
            return request[0] == 7 ? Bytes{0, 0, 0, 0, 1, 0, 0, 0} : answer;
        });
        Tracker tracker;
        auto cache = Cache(s);
        try {
            cache->ExtractLayer(0, Box(0, 0, 1, 1), tracker, str_t());
            ADD_FAILURE() << c.what;
        } catch (int n) {
            EXPECT_EQ(n, kRequestFailed);
            EXPECT_NE(LastRequestFailure().find(c.reason), std::string::npos) << LastRequestFailure();
        }
    }
    // A payload the library refuses.
    api.FeatureLayer_AddFeatures = [](void*, const double*, const std::uint8_t*, std::uint32_t, int) { return false; };
    // The status is 0 here, so the answer gets past the bridge's own check and the refusal comes
    // from AddFeatures.
    Ref<ScriptedService> s = hostgp::Make<ScriptedService>([](const Bytes& request) {
        return request[0] == 7 ? Bytes{0, 0, 0, 0, 1, 0, 0, 0} : Bytes{0, 0, 0, 0, 1, 0, 0, 0};
    });
    Tracker tracker;
    auto cache = Cache(s);
    EXPECT_THROW(cache->ExtractLayer(0, Box(0, 0, 1, 1), tracker, str_t()), int);
    EXPECT_NE(LastRequestFailure().find("does not parse; nothing of it was cached"), std::string::npos);
}

TEST_F(ServiceCacheBridge, EditsAnswerIsAppliedOnlyWhenItNamesFeaturesThatWereSent) {
    g.kind = kFeatureKind;
    g.hasEdits = true;
    // g1 and g2 belong to ids 5 and 6: a removal naming g2 must reach the library as 6, and a
    // commit naming g1 as 5.
    g_features = {{u"g1", 5}, {u"g2", 6}};
    struct Case {
        std::u16string removal, commit;
        bool applied;
    };
    const Case cases[] = {
        {u"g2", u"g1", true},
        {u"unknown", u"g1", false},  // would have removed feature 0
        {u"g2", u"", false},         // would have committed feature 0
    };
    for (const auto& c : cases) {
        g.removed.clear(), g.committed.clear();
        Bytes answer = EditsAnswer({{u"g1", u"done"}}, {c.removal}, {{c.commit, 9}});
        Ref<ScriptedService> s = hostgp::Make<ScriptedService>([answer](const Bytes&) { return answer; });
        auto cache = Cache(s);
        std::map<std::int32_t, str_t> replies;
        if (c.applied) {
            cache->PostLayerEdits(0, 0, replies);
            EXPECT_EQ(g.removed, std::vector<std::int32_t>{6});
            EXPECT_EQ(g.committed, std::vector<std::int32_t>{5});
            ASSERT_EQ(replies.count(5), 1u);
            EXPECT_EQ(std::u16string(replies[5].w_str()), u"done");
        } else {
            EXPECT_THROW(cache->PostLayerEdits(0, 0, replies), int) << testsupport::Narrow(c.removal);
            // The whole answer is checked before anything is applied; even the removal of g2,
            // valid by itself in the third case, and the reply for g1 must leave no trace.
            EXPECT_TRUE(g.removed.empty());
            EXPECT_TRUE(g.committed.empty());
            EXPECT_TRUE(replies.empty());
        }
        // The request: the header, then both identifiers.
        ASSERT_EQ(s->requests.size(), 1u);
        EXPECT_EQ(s->requests[0][0], 6);
    }
}

TEST(ServiceCacheLibrary, LoadsOnlyFromAnAbsolutePathWithEveryEntryPoint) {
    struct Case {
        std::string path;
        const char* reason;
    };
    const fs::path build = fs::path(QUILLON_TEST_HELPER_DIR) / "..";
    // Relative paths and an empty one are refused for their form. The last library does load but
    // has no GetDPI, so the check on entry points is what rejects it.
    const Case cases[] = {
        {"libhalvane.so", "not absolute"},
        {"platform/halvane/libhalvane.so", "not absolute"},
        {"", "not absolute"},
        {"/nonexistent/libhalvane.so", "cannot load"},
        {(build / "platform/host/mapservice/libhost_mapservice.so").lexically_normal().string(),
         "lacks the entry point GetDPI"},
    };
    for (const auto& c : cases) {
        std::string why;
        EXPECT_FALSE(LoadMobileCore(c.path, &why)) << c.path;
        EXPECT_NE(why.find(c.reason), std::string::npos) << why;
    }
    std::string why;
    EXPECT_TRUE(LoadMobileCore(HalvanePath(), &why)) << why;
}

}  // namespace
