// The multi-shape feature cursor of a group task: one feature per feature of
// the first task's class, with the shape of the same feature of every
// further class after the first class's fields, read past the first batch
// of 255 object ids.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <new>

#include "extractor/dda/Geometry.h"
#include "extractor/host/HostBridge.h"
#include "extractor/host/HostFeatures.h"
#include "extractor/host/HostMap.h"
#include "extractor/tasks/Application.h"
#include "extractor/tasks/ExtractionTask.h"
#include "extractor/tasks/GroupTask.h"
#include "extractor/tasks/PropertySet.h"
#include "platform/host/carto/interfaces.h"
#include "platform/win32/paths.h"
#include "tests/support/TempDir.h"

namespace dda {
namespace {

namespace fs = std::filesystem;

const fs::path kData = fs::path(QUILLON_TEST_DATA_DIR);

// The variant keeps the shape in its payload bytes, and launder gives a proper pointer to the
// object living there. The variant must hold a shape, and the reference lasts no longer than the
// variant.
const decore::shp_t& ShapeOf(const decore::gis_variant_t& v) {
    return *std::launder(reinterpret_cast<const decore::shp_t*>(v.Payload()));
}

// The tasks are built by hand over the layers of a small map and given straight to
// CreateFeatureCursor; no extraction is run.
struct MultiShapeCursor : ::testing::Test {
    testsupport::TempDir scratch{"multishape"};
    fs::path folder{scratch.Path()};
    DDAPtr<IDDAApplication> app;
    MapRef map;

    void SetUp() override {
        if (!fs::exists(kData / "ontario" / "roads.shp")) GTEST_SKIP() << "no Ontario data";
        fs::create_directories(folder);
        InstallHostBridge();
        app = DDAPtr<IDDAApplication>::Attach(CreateApplicationQO());
        // Two layers over the roads: their features match by object id.
        std::string doc = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<mapdocument version=\"1\" activeFrame=\"F\">\n"
                          "<pagelayout><mapframe frame=\"F\" background=\"255,255,255\"/></pagelayout>\n"
                          "<dataframe name=\"F\" viewWidthPx=\"1000\">\n<spatialreference prj=\"" +
                          (kData / "ontario" / "roads.prj").string() + "\"/>\n<layers>\n";
        // The layers differ only in name and read the same dataset, so the further shape must
        // equal the feature's own.
        for (const char* name : {"A", "B"})
            doc += std::string("<featurelayer name=\"") + name +
                   "\" visible=\"true\" minScale=\"0\" maxScale=\"0\" transparency=\"0\"><source kind=\"shapefile\" "
                   "workspace=\"" + (kData / "ontario").string() + "\" dataset=\"roads\"/><renderer kind=\"simple\" "
                   "label=\"x\"><symbol kind=\"simpleline\" color=\"0,0,0\" width=\"1\"/></renderer></featurelayer>\n";
        doc += "</layers>\n</dataframe>\n</mapdocument>\n";
        // The temporary stream is closed at the end of the statement, before the document is
        // opened.
        std::ofstream(folder / "doc.dyx") << doc;
        auto document = hostcarto::NewMapDocument();
        ASSERT_EQ(document->Open(win32::FromHostPath((folder / "doc.dyx").string())), S_OK);
        map = document->FocusMap();
        ASSERT_TRUE(map);
        // Task indexes layers 0 and 1 without checking, so both have to be there.
        ASSERT_EQ(map->LayerCount(), 2);
    }
    void TearDown() override {
        // The application and the map go before the bridge they were created under.
        app.reset();
        map = MapRef();
        SetHostBridge(nullptr);
    }

    // A task over layer i clipped to a box over the middle of the roads.
    DDAPtr<IDDAExtractionTaskEdit> Task(int i, const char16_t* clipType) {
        // Each call makes an independent task with its own clip geometry, so the tasks of a group
        // share only the map.
        auto task = DDAPtr<IDDAExtractionTaskEdit>::Attach(CreateEditableExtractionTask());
        task->SetSourcePath(win32::FromHostPath((kData / "ontario" / "roads.shp").string()).c_str());
        auto layer = DDAPtr<IDDALayer>::Attach(CreateLayerHandle(map->LayerAt(i)));
        dynamic_cast<IDDAExtractionTaskSource*>(task.get())->AddLayer(layer.get());
        auto g = DDAPtr<IDDAGeometry>::Attach(CreateGeometry(kGeometryPolygon, 5, 1));
        // Four corners and the first one again, to close the ring. It runs up, right and down,
        // which is clockwise, the direction of an outer ring in a shapefile.
        const double xs[] = {1300000, 1300000, 1600000, 1600000, 1300000}, ys[] = {-300000, 0, 0, -300000, -300000};
        for (int k = 0; k < 5; ++k) g->SetPoint(k, xs[k], ys[k]);
        task->SetClipGeometry(g.get());
        // With a null clipType the property is left unset, so the task's default applies.
        if (clipType) {
            auto props = DDAPtr<IDDAPropertySet>::Attach(task->GetProperties());
            dynamic_cast<IDDAPropertySetEdit*>(props.get())->SetProperty(u"CLIPTYPE", clipType);
        }
        return task;
    }

    static std::vector<DDAPtr<IDDAFeature>> ReadAll(IDDAFeatureCursor* cursor) {
        // Reads forward until the cursor returns null and takes over each feature, so the features
        // can still be compared after the cursor has moved on.
        std::vector<DDAPtr<IDDAFeature>> all;
        while (IDDAFeature* f = cursor->NextFeature()) all.push_back(DDAPtr<IDDAFeature>::Attach(f));
        return all;
    }
};

TEST_F(MultiShapeCursor, EveryFeatureCarriesTheShapesOfTheFurtherClasses) {
    // The cast gives both list elements one type; a bare nullptr beside a string literal would not
    // compile here.
    for (const char16_t* clipType : {static_cast<const char16_t*>(nullptr), u"SKIP"}) {
        SCOPED_TRACE(clipType ? "SKIP" : "clip");
        // The task is a temporary that is released after this statement, so the cursor has to hold
        // on to whatever it needs from it. This cursor over one class supplies the expected
        // features.
        auto single = DDAPtr<IDDAFeatureCursor>::Attach(CreateFeatureCursor(Task(0, clipType).get()));
        const std::vector<DDAPtr<IDDAFeature>> expected = ReadAll(single.get());
        auto singleFields = DDAPtr<IDDAFields>::Attach(single->GetFields());
        // Doubles as the index of the added field: the first class has fields 0 to base - 1, and
        // the further shape follows at base.
        const int base = singleFields->GetFieldCount();

        // The order matters: the first task gives the ids and the fields, the second only its
        // shape.
        auto group = DDAPtr<IDDAGroupTask>::Attach(DDAExtractionGroupTask::Create());
        group->AddTask(Task(0, clipType).get());
        group->AddTask(Task(1, clipType).get());
        auto cursor = DDAPtr<IDDAFeatureCursor>::Attach(CreateFeatureCursor(group.get()));
        ASSERT_TRUE(cursor);
        auto fields = DDAPtr<IDDAFields>::Attach(cursor->GetFields());
        ASSERT_EQ(fields->GetFieldCount(), base + 1);
        auto further = DDAPtr<IDDAField>::Attach(fields->GetField(base));
        EXPECT_EQ(further->GetType(), kFieldShape);
        const std::vector<DDAPtr<IDDAFeature>> got = ReadAll(cursor.get());
        // More than one batch, every batch delivered.
        ASSERT_GT(expected.size(), 255u);
        // Fatal, because the loop below indexes both vectors with the same k.
        ASSERT_EQ(got.size(), expected.size());
        for (std::size_t k = 0; k < got.size(); ++k) {
            ASSERT_EQ(got[k]->GetOID(), expected[k]->GetOID()) << k;
            // The index from the single cursor holds for the group's features too, since the first
            // class's fields lead in the same order.
            const int s = expected[k]->GetShapeFieldIndex();
            const decore::gis_variant_t* own = got[k]->GetValue(s);
            const decore::gis_variant_t* other = got[k]->GetValue(base);
            ASSERT_TRUE(own && other) << k;
            // The kind has to be settled before ShapeOf reads the payload as a shape.
            ASSERT_EQ(other->Kind(), decore::ValueKind::Shape) << k;
            // The two checks tie the further shape to the feature's own and that one to the single
            // cursor's, so a pair that agrees but is wrong would still fail.
            EXPECT_TRUE(ShapeOf(*other) == ShapeOf(*own)) << "feature " << k;
            EXPECT_TRUE(ShapeOf(*own) == ShapeOf(*expected[k]->GetValue(s))) << "feature " << k;
        }
    }
}

}  // namespace
}  // namespace dda
