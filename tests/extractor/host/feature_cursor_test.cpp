// The feature cursor of an extraction task turns the source's rows into
// features on several threads: the features come in the source's order,
// the same however many threads read the source, and a row that cannot be
// read fails the cursor once every feature before it has been handed out.
#include <sched.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <new>
#include <string>
#include <vector>

#include "extractor/dda/Geometry.h"
#include "extractor/host/HostBridge.h"
#include "extractor/host/HostFeatures.h"
#include "extractor/host/HostMap.h"
#include "extractor/tasks/Application.h"
#include "extractor/tasks/ExtractionTask.h"
#include "platform/host/carto/interfaces.h"
#include "platform/host/data/interfaces.h"
#include "platform/win32/paths.h"
#include "tests/support/TempDir.h"

namespace dda {
namespace {

namespace fs = std::filesystem;

const fs::path kData = fs::path(QUILLON_TEST_DATA_DIR);

struct Row {
    int oid = -1;
    std::vector<BYTE> shape;  // the shape's record
    bool operator==(const Row&) const = default;
};

struct FeatureCursor : ::testing::Test {
    testsupport::TempDir scratch{"feature_cursor"};
    fs::path folder{scratch.Path()};
    DDAPtr<IDDAApplication> app;
    MapRef map;

    void SetUp() override {
        if (!fs::exists(kData / "ontario" / "roads.shp")) GTEST_SKIP() << "no Ontario data";
        for (const char* ext : {".shp", ".shx", ".dbf", ".prj"})
            fs::copy_file(kData / "ontario" / (std::string("roads") + ext), folder / (std::string("roads") + ext));
        InstallHostBridge();
        app = DDAPtr<IDDAApplication>::Attach(CreateApplicationQO());
        const std::string doc =
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<mapdocument version=\"1\" activeFrame=\"F\">\n"
            "<pagelayout><mapframe frame=\"F\" background=\"255,255,255\"/></pagelayout>\n"
            "<dataframe name=\"F\" viewWidthPx=\"1000\">\n<spatialreference prj=\"" + (folder / "roads.prj").string() +
            "\"/>\n<layers>\n<featurelayer name=\"R\" visible=\"true\" minScale=\"0\" maxScale=\"0\" transparency=\"0\">"
            "<source kind=\"shapefile\" workspace=\"" + folder.string() + "\" dataset=\"roads\"/><renderer kind=\"simple\" "
            "label=\"x\"><symbol kind=\"simpleline\" color=\"0,0,0\" width=\"1\"/></renderer></featurelayer>\n"
            "</layers>\n</dataframe>\n</mapdocument>\n";
        std::ofstream(folder / "doc.dyx") << doc;
        auto document = hostcarto::NewMapDocument();
        ASSERT_EQ(document->Open(win32::FromHostPath((folder / "doc.dyx").string())), S_OK);
        map = document->FocusMap();
        ASSERT_TRUE(map);
    }
    void TearDown() override {
        host::SetShapefileReaders(0);
        app.reset();
        map = MapRef();
        SetHostBridge(nullptr);
    }

    // A task over the roads clipped to a box that cuts the layer: rows are
    // kept whole, cut, or dropped.
    DDAPtr<IDDAExtractionTaskEdit> Task() {
        auto task = DDAPtr<IDDAExtractionTaskEdit>::Attach(CreateEditableExtractionTask());
        task->SetSourcePath(win32::FromHostPath((folder / "roads.shp").string()).c_str());
        auto layer = DDAPtr<IDDALayer>::Attach(CreateLayerHandle(map->LayerAt(0)));
        dynamic_cast<IDDAExtractionTaskSource*>(task.get())->AddLayer(layer.get());
        auto g = DDAPtr<IDDAGeometry>::Attach(CreateGeometry(kGeometryPolygon, 5, 1));
        const double xs[] = {1300000, 1300000, 1600000, 1600000, 1300000}, ys[] = {-300000, 0, 0, -300000, -300000};
        for (int k = 0; k < 5; ++k) g->SetPoint(k, xs[k], ys[k]);
        task->SetClipGeometry(g.get());
        return task;
    }

    // Every feature of the task's cursor; `failure` gets the text raised, if any.
    std::vector<Row> Read(std::u16string* failure = nullptr) {
        auto cursor = DDAPtr<IDDAFeatureCursor>::Attach(CreateFeatureCursor(Task().get()));
        EXPECT_TRUE(cursor);
        std::vector<Row> rows;
        if (!cursor) return rows;
        try {
            while (IDDAFeature* f = cursor->NextFeature()) {
                auto feature = DDAPtr<IDDAFeature>::Attach(f);
                Row row;
                row.oid = feature->GetOID();
                const int s = feature->GetShapeFieldIndex();
                const decore::gis_variant_t* v = s >= 0 ? feature->GetValue(s) : nullptr;
                if (v && v->Kind() == decore::ValueKind::Shape) {
                    const auto& shape = *std::launder(reinterpret_cast<const decore::shp_t*>(v->Payload()));
                    row.shape.assign(shape.GetData(), shape.GetData() + shape.GetSize());
                }
                rows.push_back(std::move(row));
            }
        } catch (const decore::str_t& text) {
            if (failure) *failure = text.w_str();
        }
        return rows;
    }
};

TEST_F(FeatureCursor, FeaturesComeInTheSourcesOrderWhateverTheReadersAndProcessors) {
    host::SetShapefileReaders(1);
    const std::vector<Row> one = Read();
    // Several batches of rows, some cut and some dropped by the box.
    ASSERT_GT(one.size(), 1000u);
    for (std::size_t k = 1; k < one.size(); ++k) ASSERT_LT(one[k - 1].oid, one[k].oid) << k;
    for (int readers : {2, 3}) {
        SCOPED_TRACE(readers);
        host::SetShapefileReaders(readers);
        EXPECT_TRUE(Read() == one);
    }
    // On two processors the cursor's own thread turns every full batch.
    cpu_set_t all, two;
    ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
    if (CPU_COUNT(&all) <= 2) GTEST_SKIP() << "two processors or fewer: read so above";
    CPU_ZERO(&two);
    for (int c = 0, n = 0; c < CPU_SETSIZE && n < 2; ++c) {
        if (!CPU_ISSET(c, &all)) continue;
        CPU_SET(c, &two);
        ++n;
    }
    ASSERT_EQ(sched_setaffinity(0, sizeof two, &two), 0);
    host::SetShapefileReaders(1);
    const bool same = Read() == one;
    ASSERT_EQ(sched_setaffinity(0, sizeof all, &all), 0);
    EXPECT_TRUE(same);
}

TEST_F(FeatureCursor, AnUnreadableRowFailsTheCursorAfterTheRowsBeforeIt) {
    host::SetShapefileReaders(1);
    const std::vector<Row> whole = Read();
    ASSERT_GT(whole.size(), 500u);
    // The point count of the record after the 400th feature's far beyond
    // the record: its offset from the index (big-endian 16-bit words), then
    // type, box and part count. Object ids are record numbers.
    const int bad = whole[400].oid + 1;
    std::uint32_t words = 0;
    {
        std::ifstream shx(folder / "roads.shx", std::ios::binary);
        shx.seekg(100 + 8 * bad);
        unsigned char b[4];
        shx.read(reinterpret_cast<char*>(b), 4);
        words = std::uint32_t{b[0]} << 24 | std::uint32_t{b[1]} << 16 | std::uint32_t{b[2]} << 8 | b[3];
    }
    {
        std::fstream shp(folder / "roads.shp", std::ios::in | std::ios::out | std::ios::binary);
        shp.seekp(static_cast<std::streamoff>(words) * 2 + 8 + 40);
        const unsigned char count[4] = {0xF0, 0xFF, 0xFF, 0x7F};
        shp.write(reinterpret_cast<const char*>(count), 4);
    }
    std::vector<Row> before;
    for (const Row& r : whole)
        if (r.oid < bad) before.push_back(r);
    ASSERT_EQ(before.size(), 401u);  // past the first batches
    for (int readers : {1, 2}) {
        SCOPED_TRACE(readers);
        host::SetShapefileReaders(readers);
        std::u16string failure;
        EXPECT_TRUE(Read(&failure) == before);
        EXPECT_NE(failure.find(u"roads.shp"), std::u16string::npos) << win32::HostPath(failure);
    }
}

}  // namespace
}  // namespace dda
