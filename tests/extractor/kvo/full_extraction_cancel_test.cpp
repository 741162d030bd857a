// The full extraction's outputs and temporaries when a run is cancelled:
// at every moment of both passes the older table and its index stay as they
// were, the task's object-id map stays empty and no temporary of the run is
// left; a whole run replaces them. A run also removes what dead runs left
// in its folder.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <string>

#include "engine/core/geometry/shp.h"
#include "extractor/dda/Fields.h"
#include "extractor/dda/Geometry.h"
#include "extractor/kvo/Cursor.h"
#include "extractor/kvo/KvoExtractors.h"
#include "extractor/kvo/Rows.h"
#include "extractor/kvo/ValueAccessors.h"
#include "extractor/tasks/Application.h"
#include "extractor/tasks/ExtractionTask.h"
#include "extractor/tasks/OIDMap.h"
#include "tests/extractor/kvo/FullTask.h"
#include "tests/extractor/kvo/KvoTestUtil.h"
#include "tests/extractor/tasks/FakeTracker.h"
#include "tests/support/TempDir.h"

namespace dda {
namespace {

namespace fs = std::filesystem;

constexpr int kFeatures = 2500;

// kFeatures short lines spread over a 50 x 50 square, each with its number.
class LinesCursor : public IDDAFeatureCursor {
public:
    LinesCursor() : m_fields(DDAFields::Create()) {
        m_fields->AddField(Field(u"N", kFieldInteger).get());
        m_fields->AddField(Field(u"Shape", kFieldShape, 0, 0, 0, kGeometryPolyline).get());
    }
    ~LinesCursor() override { m_fields->Release(); }
    IDDAFields* GetFields() override {
        m_fields->AddRef();
        return m_fields;
    }
    IDDAFeature* NextFeature() override {
        if (m_row >= kFeatures) return nullptr;
        auto feature = DDAPtr<DDAFeatureBase>::Attach(NewDDA<DDAFeatureBase>());
        feature->SetFields(m_fields);
        feature->SetValue(0, decore::gis_variant_t::FromInt32(m_row));
        const double x = m_row % 50, y = m_row / 50;
        const double xs[] = {x, x + 0.5}, ys[] = {y, y + 0.5};
        decore::shp_t line;
        line.Create(3, 2, 1, 0);
        decore::StoreInt32(line.GetParts(), 0);
        line.SetPoints(xs, ys);
        line.RecomputeExtent();
        feature->SetValue(1, ShapeValue(line));
        feature->SetShapeFieldIndex(1);
        feature->SetOID(m_row++);
        return feature.Detach();
    }

private:
    IDDAFieldsAdmin* m_fields;
    int m_row = 0;
};

std::string Bytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::set<std::string> Names(const fs::path& folder) {
    std::set<std::string> out;
    for (const auto& e : fs::directory_iterator(folder)) out.insert(e.path().filename().string());
    return out;
}

struct FullExtraction : ::testing::Test {
    testsupport::TempDir scratch{"kvo_full"};
    fs::path folder{scratch.Path()};
    CursorBridge bridge{[] { return NewDDA<LinesCursor>(); }};
    DDAPtr<IDDAApplication> app;
    DDAPtr<testing::FakeTracker> tracker = DDAPtr<testing::FakeTracker>::Attach(NewDDA<testing::FakeTracker>());

    void SetUp() override {
        fs::create_directories(folder);
        SetHostBridge(&bridge);
        app = DDAPtr<IDDAApplication>::Attach(CreateApplicationQO());
    }
    void TearDown() override {
        app.reset();
        SetHostBridge(nullptr);
    }

    struct Run {
        int result = 0;
        int mapped = 0;
    };
    // One extraction to folder/out.kvo; Continue answers true `continues`
    // times (-1: always).
    Run Extract(int continues) {
        DDAPtr<IDDAOIDMapEdit> map;
        auto task = FullTask((folder / "lines.shp").string(), (folder / "out").string(), -1, -1, 51, 51, map);
        auto extractor = DDAPtr<IDDAExtractor>::Attach(CreateKvoFullExtractor());
        tracker->continues = continues;
        Run r;
        r.result = extractor->Extract(task.get(), tracker.get());
        r.mapped = map->GetCount();
        return r;
    }
};

TEST_F(FullExtraction, ACancelAtAnyMomentKeepsTheOlderTable) {
    constexpr int kMany = 1000000;
    const Run whole = Extract(kMany);
    ASSERT_EQ(whole.result, kFeatures);
    EXPECT_EQ(whole.mapped, kFeatures);
    ASSERT_GE(ReadTable(folder / "out.kvo", 1).blockRows.size(), 3u);
    const std::string table = Bytes(folder / "out.kvo"), index = Bytes(folder / "out.kvi");
    const std::set<std::string> files = Names(folder);
    EXPECT_EQ(files, (std::set<std::string>{"out.kvo", "out.kvi"}));

    // Continue is asked once at the start, once a feature, then once before
    // each node of the grid and once before the table is put in place.
    const int asked = kMany - tracker->continues, second = 1 + kFeatures, nodes = asked - second - 1;
    ASSERT_GE(nodes, 3);
    for (int continues : {0, 1, 1500, second, second + 1, second + nodes / 2, second + nodes - 1, second + nodes}) {
        SCOPED_TRACE(continues);
        const Run cut = Extract(continues);
        EXPECT_EQ(cut.result, 0);
        EXPECT_EQ(cut.mapped, 0);
        EXPECT_EQ(Names(folder), files) << "a temporary is left";
        EXPECT_TRUE(Bytes(folder / "out.kvo") == table);
        EXPECT_TRUE(Bytes(folder / "out.kvi") == index);
    }
    // The last question answered true: the whole table replaces the older.
    const Run again = Extract(asked);
    EXPECT_EQ(again.result, kFeatures);
    EXPECT_FALSE(Bytes(folder / "out.kvo") == table);
    EXPECT_EQ(ReadTable(folder / "out.kvo", 1).info.rowCount, kFeatures);
    EXPECT_EQ(Names(folder), files);
}

// A file of the given name holding a flock while the test lives.
struct HeldLock {
    int fd = -1;
    explicit HeldLock(const fs::path& p) {
        fd = ::open(p.c_str(), O_RDWR | O_CREAT, 0600);
        if (fd >= 0) ::flock(fd, LOCK_EX);
    }
    ~HeldLock() {
        if (fd >= 0) ::close(fd);
    }
};

TEST_F(FullExtraction, ARunRemovesWhatDeadRunsLeftInItsFolder) {
    const std::string self = std::to_string(::getpid());
    // A process that is gone.
    const pid_t child = ::fork();
    if (child == 0) ::_exit(0);
    ASSERT_GT(child, 0);
    ::waitpid(child, nullptr, 0);
    const std::string gone = std::to_string(child);
    struct Case {
        std::string name;
        const char* lock;  // "held", "free" or "none"
        bool stays;
    } cases[] = {
        {".kvo_extract_" + gone + "_a1b2c3", "none", false},     // killed
        {".kvo_extract_" + gone + "_d4e5f6", "free", false},     // killed while tearing down
        {".kvo_extract_" + self + "_g7h8i9", "free", false},     // a reused id, the lock let go
        {".kvo_extract_" + self + "_j0k1l2", "held", true},      // a live run
        {".kvo_extract_" + self + "_m3n4o5", "none", true},      // a live run making its folder
        {".kvo_extract_p6q7r8", "none", true},                   // not of this form: not judged
    };
    std::vector<std::unique_ptr<HeldLock>> locks;
    for (const Case& c : cases) {
        fs::create_directories(folder / c.name / "sub");
        std::ofstream(folder / c.name / "1A2B.tmp.kvo") << "rows";
        if (std::string(c.lock) == "free") std::ofstream(folder / c.name / ".lock");
        if (std::string(c.lock) == "held") locks.push_back(std::make_unique<HeldLock>(folder / c.name / ".lock"));
    }
    // Dead and live table writes of other targets.
    const std::string guid = "0123abcd-0000-4000-8000-00000000cafe";
    std::ofstream(folder / (".roads.kvo_" + guid + ".kvo-tmp")) << "rows";
    std::ofstream(folder / (".roads.kvo_" + guid + ".lock"));
    const std::string live = "0123abcd-0000-4000-8000-00000000beef";
    std::ofstream(folder / (".water.kvo_" + live + ".kvo-tmp")) << "rows";
    HeldLock liveLock(folder / (".water.kvo_" + live + ".lock"));

    ASSERT_EQ(Extract(-1).result, kFeatures);
    for (const Case& c : cases) EXPECT_EQ(fs::exists(folder / c.name), c.stays) << c.name;
    EXPECT_FALSE(fs::exists(folder / (".roads.kvo_" + guid + ".kvo-tmp")));
    EXPECT_FALSE(fs::exists(folder / (".roads.kvo_" + guid + ".lock")));
    EXPECT_TRUE(fs::exists(folder / (".water.kvo_" + live + ".kvo-tmp")));
}

}  // namespace
}  // namespace dda
