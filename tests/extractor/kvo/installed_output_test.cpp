// A task's Kvo output set (table, index, projection, descriptor and
// attribute indexes) is installed whole or not at all: a cancel while the
// source's attribute indexes are rebuilt, or a kill before any rename of the
// install, leaves the older set or the newer one, whole.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>

#include "engine/Bixx/encoders/Encoders.h"
#include "extractor/dda/Fields.h"
#include "extractor/dda/Geometry.h"
#include "extractor/kvo/Cursor.h"
#include "extractor/kvo/KvoExtractors.h"
#include "extractor/kvo/Rows.h"
#include "extractor/kvo/ValueAccessors.h"
#include "extractor/kvowriter/TableReadBack.h"
#include "engine/core/io/StagedOutput.h"
#include "extractor/kvowriter/WriteSet.h"
#include "extractor/tasks/Application.h"
#include "extractor/tasks/ExtractionTask.h"
#include "extractor/tasks/OIDMap.h"
#include "tests/engine/Bixx/build/BuildFixture.h"
#include "tests/extractor/kvo/FullTask.h"
#include "tests/extractor/kvo/RowsCursor.h"
#include "tests/extractor/tasks/FakeTracker.h"
#include "tests/support/FolderTree.h"
#include "tests/support/KilledInstall.h"

namespace dda {
namespace {

namespace fs = std::filesystem;
using build_test::W;
using kvo2x0ixx::CIxxFileReader;

// A tracker that cancels once the attribute-index rebuild has begun.
class CancelAtIndexRebuild : public testing::FakeTracker {
public:
    // While false, the tracker leaves the answer to FakeTracker; once true, it still lets a run go
    // on until that run has posted kMsgBuildingIndex.
    bool armed = false;
    bool Continue() override {
        // The cancel hangs on what the task has posted, not on a number of calls, so it cannot
        // come before the rebuild is announced. Run empties the posted list first; otherwise a
        // message of the previous run would cancel an armed run at its first call.
        if (armed)
            for (const Posted& p : posted)
                if (p.id == kMsgBuildingIndex) return false;
        return FakeTracker::Continue();
    }
};

// Keeps the relative paths of a folder tree, such as roads.idx/Road.ixx, and drops the contents,
// for checks where the files must be the same but their bytes need not be.
std::set<std::string> Names(const std::map<std::string, std::string>& tree) {
    std::set<std::string> out;
    for (const auto& [name, text] : tree) out.insert(name);
    return out;
}

struct InstalledOutput : ::testing::Test {
    testsupport::TempDir dir{"installed_output"};
    // The cursors get a pointer to this member, so it is filled before the bridge is set and must
    // stay in place while a task runs.
    shptable::ReadTableData source;
    std::unique_ptr<CursorBridge> bridge;
    DDAPtr<IDDAApplication> app;
    DDAPtr<CancelAtIndexRebuild> tracker = DDAPtr<CancelAtIndexRebuild>::Attach(NewDDA<CancelAtIndexRebuild>());
    fs::path out;

    void SetUp() override {
        using namespace build_test;
        WriteTable(Ontario::Get().roads, dir.File("roads"), 500);
        fs::create_directories(dir.File("roads.idx"));
        Recorder status;
        BuildOne(dir.File("roads.kvo"), dir.File("roads.idx/Road.ixx"), kvo2x0ixx::kWidth32 | kvo2x0ixx::kIdTypeFlag,
                 kvo2x0ixx::CharCodeEncoder::kClassId, FieldsText("ROAD_", "4"), &status);
        auto* b = static_cast<kvo2x0ixx::CIxxBuilder*>(kvo2x0ixx::CreateIxxBuilder());
        // The descriptor names the index by a path relative to the table's folder, which is why
        // the index was built under roads.idx beside roads.kvo.
        ASSERT_TRUE(b->UpdateDescriptor(W(dir.File("roads.idi")), u".\\roads.idx\\Road.ixx", GUID{}, u""));
        b->Release();
        source = shptable::ReadTable(dir.File("roads.kvo"));
        bridge = std::make_unique<CursorBridge>([this] { return NewDDA<RowsCursor>(&source); });
        // The host gets a bare pointer and the fixture keeps ownership, so TearDown has to take it
        // back before the members are destroyed.
        SetHostBridge(bridge.get());
        app = DDAPtr<IDDAApplication>::Attach(CreateApplicationQO());
        RegisterKvoExtractors();
        tracker->texts[kMsgBuildingIndex] = u"Building '%s' index...";
        out = fs::path(dir.Path()) / "out";
        fs::create_directories(out);
    }
    // The application goes first, while the bridge it may use is still set; the bridge itself
    // lives until the fixture is destroyed.
    void TearDown() override {
        app.reset();
        SetHostBridge(nullptr);
    }

    // One run of the task into out/roads; its status.
    int Run() {
        // Declared before the task so that it is destroyed after it.
        DDAPtr<IDDAOIDMapEdit> map;
        auto task = FullTask(dir.File("roads.kvo"), (out / "roads").string(), -1e7, -1e7, 1e7, 1e7, map);
        auto props = DDAPtr<IDDAPropertySet>::Attach(task->GetProperties());
        auto* edit = dynamic_cast<IDDAPropertySetEdit*>(props.get());
        edit->SetProperty(u"FORMAT", u"KVO");
        edit->SetProperty(u"KVOTYPE", u"FULL");
        task->SetEnabled(true);
        // Both the armed tracker and the test that looks for the rebuild message read this list as
        // the messages of the current run alone.
        tracker->posted.clear();
        task->Run(tracker.get());
        // Only kFailed is reported here. A cancelled run ends as kCompletedWithErrors, which the
        // caller checks for itself.
        if (task->GetStatus() == kFailed) ADD_FAILURE() << testing::Text(task->GetStatusText());
        return task->GetStatus();
    }

    // A whole new set: the table reads back with every row and its index opens.
    void ExpectNewerSet(const std::set<std::string>& names) {
        // Equality of the names catches a missing file as well as a leftover temporary or a file
        // of the older set.
        EXPECT_EQ(Names(testsupport::FolderTree(out)), names);
        EXPECT_EQ(shptable::ReadTable((out / "roads.kvo").string()).rows, source.rows);
        CIxxFileReader reader;
        EXPECT_TRUE(reader.Open(W((out / "roads.idx" / "Road.ixx").string()).c_str()));
    }
};

TEST_F(InstalledOutput, ACancelDuringTheIndexRebuildKeepsTheOlderSet) {
    ASSERT_EQ(Run(), kSuccessful);
    // The older set also holds metadata the newer one does not have.
    std::ofstream(out / "roads.xml") << "<metadata/>";
    // Taken with contents, so the later comparison also shows a file that was rewritten under the
    // same name.
    const std::map<std::string, std::string> older = testsupport::FolderTree(out);
    ASSERT_TRUE(older.count("roads.idi") && older.count("roads.idx/Road.ixx") && older.count("roads.prj"))
        << ::testing::PrintToString(Names(older));

    tracker->armed = true;
    EXPECT_EQ(Run(), kCompletedWithErrors);
    bool rebuilt = false;
    // Without this check the test would pass on a cancel that came too early to touch any output.
    for (const auto& p : tracker->posted) rebuilt |= p.id == kMsgBuildingIndex;
    EXPECT_TRUE(rebuilt) << "the cancel came in the rebuild";
    EXPECT_EQ(testsupport::FolderTree(out), older);

    tracker->armed = false;
    ASSERT_EQ(Run(), kSuccessful);
    std::set<std::string> newer = Names(older);
    // The older set is replaced, not merged into: metadata that the new run did not write must be
    // gone.
    newer.erase("roads.xml");
    ExpectNewerSet(newer);
}

TEST_F(InstalledOutput, AKillAtAnyStepOfTheInstallLeavesAWholeSet) {
    ASSERT_EQ(Run(), kSuccessful);
    std::ofstream(out / "roads.xml") << "<metadata/>";
    const std::map<std::string, std::string> older = testsupport::FolderTree(out);
    std::set<std::string> newer = Names(older);
    newer.erase("roads.xml");
    // The copy lies beside the output folder, not in it, so it never shows up in the trees
    // compared.
    const fs::path saved = fs::path(dir.Path()) / "older";
    fs::copy(out, saved, fs::copy_options::recursive);
    int olderSeen = 0, newerSeen = 0;
    int step = 0;
    // Each pass kills the run one step later, from the same older set, until a step number lies
    // past the install and the run ends by itself with code 0.
    for (;; ++step) {
        SCOPED_TRACE(step);
        // A run that ends without success gives 1, which the next check turns into a stop; 9 is
        // the code of a killed run.
        const int code = testsupport::RunKilledAtInstallStep(step, [&] { return Run() == kSuccessful ? 0 : 1; });
        ASSERT_TRUE(code == 0 || code == 9) << code;
        // What the next run into the folder does first.
        kvodb_utils::RemoveFolderWriteLeftovers(W(out.string()).c_str());
        // roads.xml is in the older set only, so the two outcomes can't be confused even if the
        // other files came out equal.
        if (testsupport::FolderTree(out) == older) {
            ++olderSeen;
        } else {
            ExpectNewerSet(newer);
            ++newerSeen;
        }
        // Restores the older set whatever this pass left, so that no step starts from the result
        // of another.
        fs::remove_all(out);
        fs::copy(saved, out, fs::copy_options::recursive);
        ASSERT_EQ(testsupport::FolderTree(out), older);
        if (code == 0) break;
    }
    // The loop leaves step at the number of killed passes: more than 5 means that steps 0 to 5 at
    // least fell within the install.
    EXPECT_GT(step, 5);
    EXPECT_GT(olderSeen, 0);
    // The last pass, which is not killed, gives one newer set by itself; a second one must come
    // from a kill late in the install.
    EXPECT_GT(newerSeen, 1);
}

}  // namespace
}  // namespace dda
