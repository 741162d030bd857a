// Map layers over Kvo tables open their class through the Kvo workspace.
#include <gtest/gtest.h>
#include <shapefil.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "extractor/kvoworkspace/KvoWorkspace.h"
#include "extractor/kvowriter/ShapefileLoader.h"
#include "platform/host/carto/interfaces.h"
#include "platform/win32/paths.h"
#include "tests/support/RoadsTables.h"
#include "tests/support/TempDir.h"
#include "tests/support/Text.h"

using namespace hostcarto;

namespace {

const std::string kRoads = std::string(QUILLON_TEST_DATA_DIR) + "/ontario/roads";

// roads.kvo (one shape field) and city.kvo (the roads' shape twice: the
// source's shape field, then "Centre").
class KvoLayerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // The classes are registered once, before any test opens a layer.
        kvoworkspace::RegisterClasses();
        dir_ = std::make_unique<testsupport::TempDir>("kvolayer");
        folder_ = dir_->Path();
        // The writer returns the name of the source's shape field in UTF-8; it names one of the
        // two classes of city.
        shape_ = win32::Utf16FromUtf8(testsupport::WriteRoadsTables(kRoads, folder_));
    }
    static void TearDownTestSuite() { dir_.reset(); }

    static Ref<IFeatureLayer> Layer(const Text& dataset, const Text& className) {
        return NewFeatureLayer(DataSource{u"kvo", win32::FromHostPath(folder_), dataset, className});
    }

    static inline std::unique_ptr<testsupport::TempDir> dir_;
    static inline std::string folder_;
    static inline Text shape_;
};

TEST_F(KvoLayerTest, TheClassOfATableOrOfItsDatasetOpens) {
    // The expected extent comes straight from the source shapefile. SHPGetInfo fills four bounds,
    // x, y, z and m, of which the first two are compared.
    SHPHandle shp = SHPOpen(kRoads.c_str(), "rb");
    ASSERT_NE(shp, nullptr);
    double lo[4], hi[4];
    SHPGetInfo(shp, nullptr, nullptr, lo, hi);
    SHPClose(shp);

    // An empty class name works for roads, which has one shape field, and class names match in any
    // case. city has two, so the class must be named.
    const struct {
        Text dataset, className;
    } opens[] = {{u"roads", u""}, {u"roads", u"roads"}, {u"roads", u"ROADS"}, {u"city", u"Centre"}, {u"city", shape_}};
    for (const auto& c : opens) {
        SCOPED_TRACE(testsupport::Narrow(c.dataset) + "/" + testsupport::Narrow(c.className));
        Ref<IFeatureLayer> l = Layer(c.dataset, c.className);
        EXPECT_TRUE(l->Valid());
        EXPECT_EQ(l->ShapeType(), 3);
        EXPECT_EQ(l->FieldType(u"ROAD_"), l->FieldType(u"road_"));
        // Equal results could also mean that neither spelling was found; a value of 0 or more
        // rules that out.
        EXPECT_GE(l->FieldType(u"ROAD_"), 0);
        Envelope e;
        ASSERT_TRUE(l->GetExtent(e));
        // Coordinates are on the table's grid.
        EXPECT_NEAR(e.xmin, lo[0], 1e-3);
        EXPECT_NEAR(e.ymin, lo[1], 1e-3);
        EXPECT_NEAR(e.xmax, hi[0], 1e-3);
        EXPECT_NEAR(e.ymax, hi[1], 1e-3);
        EXPECT_EQ(l->SourceType(), u"KVO Feature Class");
    }
}

TEST_F(KvoLayerTest, NoSingleOrNoNamedClassDoesNotOpen) {
    // city without a class name is refused, as either of its two classes could be meant; the rest
    // name a class or a table that isn't there.
    const struct {
        Text dataset, className;
    } refused[] = {{u"city", u""}, {u"city", u"Missing"}, {u"roads", u"Missing"}, {u"absent", u""}, {u"absent", u"roads"}};
    for (const auto& c : refused) {
        SCOPED_TRACE(testsupport::Narrow(c.dataset) + "/" + testsupport::Narrow(c.className));
        IHostFeatureClass* fc = nullptr;
        EXPECT_TRUE(FAILED(Layer(c.dataset, c.className)->OpenFeatureClass(&fc)));
        EXPECT_EQ(fc, nullptr);
        // A layer whose class doesn't open reports -1 as its shape type and raises no error.
        EXPECT_EQ(Layer(c.dataset, c.className)->ShapeType(), -1);
    }
}

}  // namespace
