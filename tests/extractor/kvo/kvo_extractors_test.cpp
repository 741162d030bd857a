// The block extractors' choices before any feature is read: tasks they
// refuse, a Kvo source, and a Kvo source that does not open.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "extractor/dda/Geometry.h"
#include "extractor/kvo/KvoExtractors.h"
#include "extractor/kvowriter/ShapefileLoader.h"
#include "extractor/kvowriter/TableReadBack.h"
#include "extractor/tasks/ExtractionTask.h"
#include "extractor/tasks/GroupTask.h"
#include "extractor/tasks/OIDMap.h"
#include "platform/win32/paths.h"
#include "tests/support/TempDir.h"

namespace dda {
namespace {

namespace fs = std::filesystem;

struct BlockExtractor : ::testing::Test {
    testsupport::TempDir scratch{"kvo_extractors"};
    const fs::path folder{scratch.Path()};
    DDAPtr<IDDAExtractor> extractor = DDAPtr<IDDAExtractor>::Attach(CreateKvoBlockClipExtractor());


    DDAPtr<IDDAExtractionTaskEdit> Task(const fs::path& source) {
        auto task = DDAPtr<IDDAExtractionTaskEdit>::Attach(CreateEditableExtractionTask());
        task->SetSourcePath(win32::FromHostPath(source.string()).c_str());
        task->SetOutputPath(win32::FromHostPath((folder / "out").string()).c_str());
        return task;
    }
};

TEST_F(BlockExtractor, RefusesTasksThatAreNoExtractionTasks) {
    auto inner = DDAPtr<IDDAGroupTask>::Attach(DDAExtractionGroupTask::Create());
    auto group = DDAPtr<IDDAGroupTask>::Attach(DDAExtractionGroupTask::Create());
    group->AddTask(Task(folder / "a.kvo").get());
    group->AddTask(inner.get());
    try {
        extractor->Extract(group.get(), nullptr);
        FAIL() << "no error";
    } catch (const decore::str_t& text) {
        EXPECT_STREQ(text.c_str(), "Invalid extraction tasks!");
    }
}

// SHAPEFIELD positions: decimal, ascending across the tasks of a group.
TEST_F(BlockExtractor, ChecksShapeFieldPositions) {
    struct {
        std::vector<const char16_t*> positions;
        const char* error;  // null: accepted (the missing source is what fails)
    } cases[] = {
        {{u"0", u"2"}, nullptr},
        {{u""}, nullptr},
        {{u"-1"}, "Invalid SHAPEFIELD"},
        {{u"1x"}, "Invalid SHAPEFIELD"},
        {{u"2", u"1"}, nullptr},  // the group keeps its tasks in SHAPEFIELD order
        {{u"1", u"1"}, "not ascending"},
    };
    for (const auto& c : cases) {
        auto group = DDAPtr<IDDAGroupTask>::Attach(DDAExtractionGroupTask::Create());
        for (const char16_t* p : c.positions) {
            auto task = Task(folder / "a.kvo");
            auto props = DDAPtr<IDDAPropertySet>::Attach(task->GetProperties());
            dynamic_cast<IDDAPropertySetEdit*>(props.get())->SetProperty(u"SHAPEFIELD", p);
            group->AddTask(task.get());
        }
        std::string error;
        try {
            extractor->Extract(group.get(), nullptr);
        } catch (const decore::str_t& text) {
            error = text.c_str();
        } catch (const std::pair<int, decore::str_t>&) {
            error = "invalid source";
        }
        if (c.error) {
            EXPECT_NE(error.find(c.error), std::string::npos) << error;
        } else {
            EXPECT_EQ(error, "invalid source");
        }
    }
}

TEST_F(BlockExtractor, KvoSources) {
    // A source that does not open as a Kvo table is an invalid source, and
    // no full extraction is tried.
    const fs::path missing = folder / "missing.kvo";
    try {
        extractor->Extract(Task(missing).get(), nullptr);
        FAIL() << "no error";
    } catch (const std::pair<int, decore::str_t>& e) {
        EXPECT_EQ(e.first, kMsgInvalidSourceKvo);
        EXPECT_EQ(std::u16string(e.second.w_str()), win32::FromHostPath(missing.string()));
    }
    // A Kvo table that opens is extracted block by block; a task without
    // a boundary takes every block.
    const std::string places = std::string(QUILLON_TEST_DATA_DIR) + "/ontario/popplaces";
    if (!fs::exists(places + ".shp")) GTEST_SKIP() << "no Ontario data";
    shptable::Write(shptable::Load(places, 0x200), (folder / "places").string(), 0x200, 256);
    auto task = Task(folder / "places.kvo");
    auto props = DDAPtr<IDDAPropertySet>::Attach(task->GetProperties());
    dynamic_cast<IDDAPropertySetEdit*>(props.get())->SetProperty(u"FILE_EXT", u".kvo");
    auto map = DDAPtr<IDDAOIDMapEdit>::Attach(CreateRangeOIDMap());
    dynamic_cast<IDDAExtractionTaskOIDMapEdit*>(task.get())->SetOIDMap(map.get());
    const int n = extractor->Extract(task.get(), nullptr);
    EXPECT_EQ(n, shptable::ReadTable((folder / "places.kvo").string()).rows);
    EXPECT_EQ(map->GetCount(), n);
    EXPECT_EQ(shptable::ReadTable((folder / "out.kvo").string()).rows, n);
}

}  // namespace
}  // namespace dda
