// Filters, selections and clip extents of the get-data options, against the
// features that ogrinfo finds for the same extents.
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>

#include "handheld/transfer/LayerFilter.h"
#include "platform/win32/paths.h"
#include "tests/handheld/transfer/TransferFixtures.h"

namespace {

using handheld::Combine;
using handheld::ExtentType;
using handheld::SelectionSet;
using hostcarto::Ref;
using hostgp::Envelope;
using transfertest::kOntario;

const std::string kRoads = kOntario + "/roads.shp";

// The ids that an export with this filter and selection would fetch.
std::set<std::int32_t> Fetched(const hostcarto::IFeatureLayer& layer, const handheld::LayerFilter& f) {
    // The class is opened from the layer itself, so the ids come from the same source that the
    // filter was built for.
    _com_ptr_t<IHostFeatureClass> fc;
    EXPECT_EQ(layer.OpenFeatureClass(&fc), S_OK);
    _com_ptr_t<IHostFeatureCursor> cursor;
    EXPECT_EQ(fc->Search(f.filter, VARIANT_TRUE, &cursor), S_OK);
    std::set<std::int32_t> ids;
    for (;;) {
        _com_ptr_t<IHostFeature> feature;
        // Anything but S_OK ends the loop, as does a null feature, so the normal end of the cursor
        // needs no case of its own.
        if (cursor->NextFeature(&feature) != S_OK || !feature) break;
        LONG id = 0;
        feature->GetOID(&id);
        // No selection lets each fetched feature through, while an empty one lets none through.
        // The binary search needs the ids in ascending order, so a selection out of order would
        // lose features here and fail the comparison.
        if (!f.selection || std::binary_search(f.selection->begin(), f.selection->end(), id)) ids.insert(id);
    }
    return ids;
}

// Writes the box as ogrinfo's spatial option, in the order xmin, ymin, xmax, ymax. Seventeen
// digits keep the doubles exact, so a feature at the edge is judged by the same numbers on both
// sides.
std::string Spat(const Envelope& e) {
    char b[200];
    std::snprintf(b, sizeof b, "-spat %.17g %.17g %.17g %.17g", e.xmin, e.ymin, e.xmax, e.ymax);
    return b;
}

// A plain query filter does not offer the spatial interface, so the converted pointer is null and
// the answer is false. The last test also turns down a spatial filter that has no shape set.
bool HasGeometry(IHostQueryFilter* f) {
    _com_ptr_t<IHostSpatialFilter> s(f);
    _com_ptr_t<IHostGeometry> g;
    return s && SUCCEEDED(s->GetGeometry(&g)) && g;
}

// The ring is closed by repeating its first corner, so a rectangle has five points.
hostcarto::GraphicElement Rectangle(const Envelope& e) {
    return {u"polygon", {{{e.xmin, e.ymin}, {e.xmin, e.ymax}, {e.xmax, e.ymax}, {e.xmax, e.ymin}, {e.xmin, e.ymin}}}};
}

// Sets go in and come out in ascending order, and an id found in both appears once: {1, 3, 5} and
// {2, 3, 6} unite to {1, 2, 3, 5, 6}. An empty set is a real set and not a missing limit, so
// intersecting {1} with it leaves nothing.
TEST(LayerFilter, CombineSets) {
    const struct {
        SelectionSet a, b;
        Combine how;
        SelectionSet want;
    } cases[] = {
        {{}, {}, Combine::kUnion, {}},
        {{1, 3}, {}, Combine::kUnion, {1, 3}},
        {{1, 3, 5}, {2, 3, 6}, Combine::kUnion, {1, 2, 3, 5, 6}},
        {{1, 3, 5}, {2, 3, 5}, Combine::kIntersection, {3, 5}},
        {{1}, {}, Combine::kIntersection, {}},
    };
    for (const auto& c : cases) EXPECT_EQ(handheld::CombineSets(c.a, c.b, c.how), c.want);
}

// Every extent type with and without the layer's own selection, for a
// feature layer: the features that go equal ogrinfo's for the same extent.
TEST(LayerFilter, FeatureLayerExtentTypesAgainstOgrinfo) {
    auto roads = transfertest::Layer(u"Roads", kOntario, u"roads");
    const Envelope view{1500000, -200000, 1560000, -140000};
    // The two boxes do not touch: the view ends at x 1560000 and the graphic begins at 1600000. A
    // case that used the wrong box would therefore look in another place.
    const Envelope graphic{1600000, -120000, 1640000, -80000};
    // In ascending order, as a selection has to be. Shapefile ids start at 0, so 3981 is the last
    // of the 3982 roads and tests the upper end.
    const SelectionSet own{5, 17, 300, 1200, 2500, 3981};
    roads->SelectIds(own);
    Ref<hostcarto::IMap> map = transfertest::MapOf({roads});
    map->SetExtent(view);
    _com_ptr_t<IHostSpatialReference> sr;
    ASSERT_EQ(map->GetSpatialReference(&sr), S_OK);
    // One flag for each layer of the map; only layers with a set flag add to the extent of the
    // selected features.
    std::vector<std::uint8_t> flags{1};
    const auto selectedExtent = handheld::SelectedFeaturesExtent(map->GetLayers(), flags, sr);
    ASSERT_TRUE(selectedExtent);
    // The union of the selected features' envelopes, as ogrinfo reports it.
    const std::string so = testsupport::CommandOutput(
        "ogrinfo -q -dialect sqlite -sql 'SELECT MIN(ST_MinX(geometry)) AS a, MIN(ST_MinY(geometry)) AS b, "
        "MAX(ST_MaxX(geometry)) AS c, MAX(ST_MaxY(geometry)) AS d FROM roads WHERE ROWID IN (5,17,300,1200,2500,3981)' '" +
        kRoads + "' | grep ' = ' | sed 's/.*= //'");
    Envelope ogr{};
    // All four numbers must be read, or the values left at zero would be compared as if they were
    // an extent.
    ASSERT_EQ(std::sscanf(so.c_str(), "%lf %lf %lf %lf", &ogr.xmin, &ogr.ymin, &ogr.xmax, &ogr.ymax), 4) << so;
    // The reference values have been through printed text, so they are compared with a small
    // tolerance and not exactly.
    EXPECT_NEAR(selectedExtent->xmin, ogr.xmin, 1e-4);
    EXPECT_NEAR(selectedExtent->ymin, ogr.ymin, 1e-4);
    EXPECT_NEAR(selectedExtent->xmax, ogr.xmax, 1e-4);
    EXPECT_NEAR(selectedExtent->ymax, ogr.ymax, 1e-4);

    const std::set<std::int32_t> all = transfertest::OgrIds(kRoads, "");
    const std::set<std::int32_t> inView = transfertest::OgrIds(kRoads, Spat(view));
    const std::set<std::int32_t> inSelected = transfertest::OgrIds(kRoads, Spat(*selectedExtent));
    const std::set<std::int32_t> inGraphic = transfertest::OgrIds(kRoads, Spat(graphic));
    const std::set<std::int32_t> ownSet(own.begin(), own.end());
    // Intersects the expected sets by hand and not with CombineSets, so the expectation does not
    // rest on the code being tested.
    auto both = [](const std::set<std::int32_t>& a, const std::set<std::int32_t>& b) {
        std::set<std::int32_t> out;
        for (auto i : a)
            if (b.count(i)) out.insert(i);
        return out;
    };
    ASSERT_EQ(all.size(), 3982u);
    ASSERT_FALSE(inView.empty());
    // The view must hold some roads but not all of them. Otherwise a filter that did nothing, or
    // one that let nothing through, could still match.
    ASSERT_LT(inView.size(), all.size());
    ASSERT_FALSE(inGraphic.empty());

    // The first three flags are what a case sets up, the next three which parts of the filter must
    // be present. The display extent gives a clip and a shape, the selected features' extent only
    // a shape, and graphics a list of ids. With nothing selected or drawn there is no limit, and
    // all features go.
    const struct {
        const char* name;
        ExtentType type;
        bool selectedExtent, graphics, selectedOnly;
        bool clip, geometry, selection;
        std::set<std::int32_t> want;
    } cases[] = {
        {"display", ExtentType::kDisplay, false, false, false, true, true, false, inView},
        {"display, selected only", ExtentType::kDisplay, false, false, true, true, true, true, both(inView, ownSet)},
        {"full", ExtentType::kFullExtent, false, false, false, false, false, false, all},
        {"selected features", ExtentType::kSelectedFeatures, true, false, false, false, true, false, inSelected},
        {"selected features, none selected", ExtentType::kSelectedFeatures, false, false, false, false, false, false, all},
        {"graphics", ExtentType::kSelectedGraphics, false, true, false, false, false, true, inGraphic},
        {"graphics, selected only", ExtentType::kSelectedGraphics, false, true, true, false, false, true, both(inGraphic, ownSet)},
        {"no graphics", ExtentType::kSelectedGraphics, false, false, false, false, false, false, all},
        {"no graphics, selected only", ExtentType::kSelectedGraphics, false, false, true, false, false, true, ownSet},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one map, so a rectangle left over from an earlier case would turn "no
        // graphics" into a case with graphics.
        map->DeleteAllGraphics();
        if (c.graphics) map->AddGraphic(Rectangle(graphic));
        handheld::FilterScope scope{map.get(), sr, std::nullopt};
        if (c.selectedExtent) scope.selectedExtent = selectedExtent;
        // The definition query is switched on, but this layer has none, so it must not limit
        // anything.
        const handheld::LayerFilter f = handheld::BuildLayerFilter(scope, *roads, c.type, true, c.selectedOnly);
        EXPECT_EQ(f.clip.has_value(), c.clip);
        if (f.clip) {
            EXPECT_EQ(*f.clip, view);
        }
        ASSERT_TRUE(f.filter);
        EXPECT_EQ(HasGeometry(f.filter), c.geometry);
        // Checked apart from the fetched ids, because the right features could also come out by
        // another route, such as a shape where a list of ids is expected.
        EXPECT_EQ(f.selection.has_value(), c.selection);
        EXPECT_EQ(Fetched(*roads, f), c.want);
    }
}

// The layer's definition query limits each extent type's features as
// ogrinfo's -where does, unless it is switched off; with the graphics it
// limits what they select. A clause GDAL refuses lets nothing go and names
// the source and the cause.
TEST(LayerFilter, DefinitionQueryAgainstOgrinfoWhere) {
    auto roads = transfertest::Layer(u"Roads", kOntario, u"roads");
    const Envelope view{1500000, -200000, 1560000, -140000};
    const Envelope graphic{1600000, -120000, 1640000, -80000};
    Ref<hostcarto::IMap> map = transfertest::MapOf({roads});
    map->SetExtent(view);
    _com_ptr_t<IHostSpatialReference> sr;
    ASSERT_EQ(map->GetSpatialReference(&sr), S_OK);
    const std::string where = "CLASS IN (1, 2) AND LENGTH > 2000";
    roads->SetDefinitionExpression(hostgp::FromUtf8(where));

    const std::set<std::int32_t> all = transfertest::OgrIds(kRoads, "");
    const std::set<std::int32_t> meeting = transfertest::OgrIds(kRoads, "-where '" + where + "'");
    const std::set<std::int32_t> inView = transfertest::OgrIds(kRoads, Spat(view));
    const std::set<std::int32_t> inViewMeeting = transfertest::OgrIds(kRoads, Spat(view) + " -where '" + where + "'");
    const std::set<std::int32_t> inGraphic = transfertest::OgrIds(kRoads, Spat(graphic));
    const std::set<std::int32_t> inGraphicMeeting = transfertest::OgrIds(kRoads, Spat(graphic) + " -where '" + where + "'");
    // For the whole layer, the view and the graphic, the query must leave something and also take
    // something away. Only then do the cases with the query on and off expect different features.
    ASSERT_FALSE(meeting.empty());
    ASSERT_LT(meeting.size(), all.size());
    ASSERT_FALSE(inViewMeeting.empty());
    ASSERT_LT(inViewMeeting.size(), inView.size());
    ASSERT_FALSE(inGraphicMeeting.empty());
    ASSERT_LT(inGraphicMeeting.size(), inGraphic.size());

    const struct {
        const char* name;
        ExtentType type;
        bool graphics, useDefinitionQuery;
        std::set<std::int32_t> want;
    } cases[] = {
        {"display", ExtentType::kDisplay, false, true, inViewMeeting},
        {"display, query off", ExtentType::kDisplay, false, false, inView},
        {"full", ExtentType::kFullExtent, false, true, meeting},
        {"full, query off", ExtentType::kFullExtent, false, false, all},
        {"selected features, none selected", ExtentType::kSelectedFeatures, false, true, meeting},
        {"graphics", ExtentType::kSelectedGraphics, true, true, inGraphicMeeting},
        {"graphics, query off", ExtentType::kSelectedGraphics, true, false, inGraphic},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared before each case for the same reason as above: the map is shared, and only two
        // of the cases want the rectangle.
        map->DeleteAllGraphics();
        if (c.graphics) map->AddGraphic(Rectangle(graphic));
        const handheld::FilterScope scope{map.get(), sr, std::nullopt};
        const handheld::LayerFilter f = handheld::BuildLayerFilter(scope, *roads, c.type, c.useDefinitionQuery, false);
        EXPECT_EQ(f.whereResult, S_OK);
        // With the query switched off, the clause comes back empty even though the layer still has
        // its expression.
        EXPECT_EQ(f.whereClause, c.useDefinitionQuery ? hostgp::FromUtf8(where) : u"");
        EXPECT_EQ(Fetched(*roads, f), c.want);
    }

    // This trace stays active to the end of the test, so it marks the failures of all the checks
    // that follow.
    SCOPED_TRACE("refused clause");
    map->DeleteAllGraphics();
    roads->SetDefinitionExpression(u"NO_SUCH_FIELD = 1");
    const handheld::FilterScope scope{map.get(), sr, std::nullopt};
    const handheld::LayerFilter f = handheld::BuildLayerFilter(scope, *roads, ExtentType::kFullExtent, true, false);
    EXPECT_EQ(f.whereResult, E_INVALIDARG);
    // The selection has to be present and empty. Were it missing, Fetched would apply no limit and
    // all 3982 roads would go out under a query that was never applied.
    ASSERT_TRUE(f.selection);
    EXPECT_TRUE(f.selection->empty());
    EXPECT_TRUE(Fetched(*roads, f).empty());
    // The text must name the folder of the data as well as the field that was refused, since the
    // user sees it without other context.
    EXPECT_NE(f.whereError.find(win32::FromHostPath(kOntario)), std::u16string::npos) << hostgp::ToUtf8(f.whereError);
    EXPECT_NE(f.whereError.find(u"NO_SUCH_FIELD"), std::u16string::npos) << hostgp::ToUtf8(f.whereError);
}

TEST(LayerFilter, RasterLayerClipExtents) {
    auto raster = hostcarto::NewRasterLayer(hostgp::FromUtf8(std::string(QUILLON_TEST_DATA_DIR) + "/raster/L7_ETMs.tif"));
    Ref<hostcarto::IMap> map = hostcarto::NewMap();
    map->AddLayer(raster);
    // Small made-up boxes that are only compared and never laid over the image, so they need not
    // match its position.
    const Envelope view{10, 20, 30, 40}, selected{1, 2, 3, 4};
    // For a raster, the extent of the selected features arrives as the clip; a feature layer gets
    // it as a shape in the filter and has no clip. Without such an extent, the clip stays empty
    // and the image goes whole.
    const struct {
        ExtentType type;
        bool hasSelected;
        std::optional<Envelope> clip;
    } cases[] = {
        {ExtentType::kDisplay, false, view},
        {ExtentType::kFullExtent, false, std::nullopt},
        {ExtentType::kSelectedFeatures, true, selected},
        {ExtentType::kSelectedFeatures, false, std::nullopt},
        {ExtentType::kSelectedGraphics, false, std::nullopt},
    };
    map->SetExtent(view);
    for (const auto& c : cases) {
        handheld::FilterScope scope{map.get(), nullptr, std::nullopt};
        if (c.hasSelected) scope.selectedExtent = selected;
        // Selected only is switched on, yet no selection may come back, as a raster has no
        // features to select.
        const handheld::LayerFilter f = handheld::BuildLayerFilter(scope, *raster, c.type, false, true);
        EXPECT_EQ(f.clip, c.clip) << static_cast<int>(c.type);
        EXPECT_FALSE(f.selection);
        // Rasters get a filter only where the extent type makes one.
        EXPECT_EQ(static_cast<bool>(f.filter), c.type == ExtentType::kFullExtent || (c.type == ExtentType::kSelectedFeatures && !c.hasSelected));
    }
}

TEST(LayerFilter, LayerSelectionKinds) {
    auto roads = transfertest::Layer(u"Roads", kOntario, u"roads");
    // Starts with an id that does not belong there, so the empty result below shows that the call
    // clears what the set held before.
    SelectionSet s{99};
    EXPECT_EQ(handheld::LayerSelection(*roads, s), S_OK);
    EXPECT_TRUE(s.empty());
    // Ids the source does not hold are not selected.
    roads->SelectIds({3, 7, 100000});
    EXPECT_EQ(handheld::LayerSelection(*roads, s), S_OK);
    // The layer has 3982 features, so id 100000 does not exist and is dropped without an error.
    EXPECT_EQ(s, (SelectionSet{3, 7}));
    roads->SelectAll();
    EXPECT_EQ(handheld::LayerSelection(*roads, s), S_OK);
    EXPECT_EQ(s.size(), 3982u);
    auto missing = transfertest::Layer(u"Gone", kOntario, u"no_such_layer");
    missing->SelectAll();
    // The set still holds the 3982 ids of the call before. After a failure it must be empty too,
    // so that a caller cannot go on with another layer's selection.
    EXPECT_TRUE(FAILED(handheld::LayerSelection(*missing, s)));
    EXPECT_TRUE(s.empty());
    // A layer of no chosen index adds nothing to the extent.
    EXPECT_FALSE(handheld::SelectedFeaturesExtent({roads}, {0}, nullptr));
    // This layer is chosen and has all its features selected, but its data cannot be opened. The
    // answer is no extent, the same as when nothing is selected.
    EXPECT_FALSE(handheld::SelectedFeaturesExtent({missing}, {1}, nullptr));
}

}  // namespace
