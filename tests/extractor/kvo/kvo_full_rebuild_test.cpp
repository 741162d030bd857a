// The full extraction of a Kvo source with an index descriptor beside it:
// the features come from a bridge's cursor over the source table's rows,
// and the source's ROAD_ index is rebuilt on the output, every key giving
// the rows a scan of the output finds. A shapefile source with a descriptor
// beside it rebuilds nothing.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "engine/Bixx/encoders/Encoders.h"
#include "extractor/dda/Fields.h"
#include "extractor/dda/Geometry.h"
#include "extractor/kvo/Cursor.h"
#include "extractor/kvo/KvoExtractors.h"
#include "extractor/kvo/Rows.h"
#include "extractor/kvo/ValueAccessors.h"
#include "extractor/kvowriter/TableReadBack.h"
#include "extractor/tasks/Application.h"
#include "extractor/tasks/ExtractionTask.h"
#include "extractor/tasks/OIDMap.h"
#include "extractor/tasks/PropertySet.h"
#include "tests/engine/Bixx/build/BuildFixture.h"
#include "tests/extractor/kvo/FullTask.h"
#include "tests/extractor/kvo/RowsCursor.h"
#include "tests/extractor/tasks/FakeTracker.h"

namespace dda {
namespace {

namespace fs = std::filesystem;

TEST(KvoFullExtraction, RebuildsTheIndexesOfAKvoSource) {
    using namespace build_test;
    testsupport::TempDir dir("full_rebuild");
    WriteTable(Ontario::Get().roads, dir.File("roads"), 500);
    fs::create_directories(dir.File("roads.idx"));
    Recorder status;
    BuildOne(dir.File("roads.kvo"), dir.File("roads.idx/Road.ixx"), kvo2x0ixx::kWidth32 | kvo2x0ixx::kIdTypeFlag,
             kvo2x0ixx::CharCodeEncoder::kClassId, FieldsText("ROAD_", "4"), &status);
    ASSERT_TRUE(status.Has(kvo2x0ixx::kInfo, "Attribute index created")) << status.Dump();
    auto* b = static_cast<kvo2x0ixx::CIxxBuilder*>(kvo2x0ixx::CreateIxxBuilder());
    ASSERT_TRUE(b->UpdateDescriptor(W(dir.File("roads.idi")), u".\\roads.idx\\Road.ixx", GUID{}, u""));
    b->Release();
    // The same descriptor beside a shapefile of the same name.
    fs::copy_file(dir.File("roads.idi"), dir.File("places.idi"));

    const shptable::ReadTableData source = shptable::ReadTable(dir.File("roads.kvo"));
    CursorBridge bridge([&source] { return NewDDA<RowsCursor>(&source); });
    SetHostBridge(&bridge);
    auto app = DDAPtr<IDDAApplication>::Attach(CreateApplicationQO());
    auto tracker = DDAPtr<testing::FakeTracker>::Attach(NewDDA<testing::FakeTracker>());
    tracker->texts[kMsgBuildingIndex] = u"Building '%s' index...";
    for (const char* name : {"roads.kvo", "places.shp"}) {
        SCOPED_TRACE(name);
        tracker->posted.clear();
        const std::string out = dir.File(std::string("out_") + name);
        DDAPtr<IDDAOIDMapEdit> map;
        auto task = FullTask(dir.File(name), out, -1e7, -1e7, 1e7, 1e7, map);
        auto extractor = DDAPtr<IDDAExtractor>::Attach(CreateKvoFullExtractor());
        ASSERT_EQ(extractor->Extract(task.get(), tracker.get()), source.rows);
        if (std::string(name) == "places.shp") {
            EXPECT_TRUE(tracker->posted.empty());
            EXPECT_FALSE(fs::exists(out + ".idi"));
            continue;
        }
        ASSERT_EQ(tracker->posted.size(), 1u);
        EXPECT_EQ(tracker->posted[0].text, "Building '" + Narrow(W(dir.File("roads.idi"))) + "' index...");
        ASSERT_TRUE(fs::exists(out + ".idi"));
        // Every ROAD_ key of the output gives the rows a scan finds.
        const shptable::ReadTableData t = shptable::ReadTable(out + ".kvo");
        const shptable::ReadField* road = nullptr;
        for (const auto& f : t.fields)
            if (f.name == "ROAD_") road = &f;
        ASSERT_TRUE(road);
        std::map<std::u16string, std::set<std::uint32_t>> scan;
        for (int r = 0; r < t.rows; ++r)
            if (!road->nulls[static_cast<std::size_t>(r)] && !road->texts[static_cast<std::size_t>(r)].empty())
                scan[road->texts[static_cast<std::size_t>(r)].substr(0, 4)].insert(static_cast<std::uint32_t>(r));
        ASSERT_GT(scan.size(), 20u);
        CIxxFileReader reader;
        ASSERT_TRUE(reader.Open(W(out + ".idx/Road.ixx").c_str()));
        for (const auto& [key, rows] : scan)
            EXPECT_EQ(Lookup(reader, decore::gis_variant_t::FromString(decore::str_t(key.c_str()))), rows) << Narrow(key);
    }
    app.reset();
    SetHostBridge(nullptr);
}

}  // namespace
}  // namespace dda
