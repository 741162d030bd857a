// The extraction application over the Ontario map document: the task tree
// of CreateTasks, the run with the writer tasks, and the output map.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "extractor/dda/Geometry.h"
#include "extractor/host/HostBridge.h"
#include "extractor/host/HostMap.h"
#include "extractor/tasks/Application.h"
#include "extractor/tasks/ExtractionTask.h"
#include "extractor/tasks/ExtractorFactory.h"
#include "platform/host/carto/interfaces.h"
#include "platform/win32/paths.h"
#include "tests/extractor/tasks/FakeTracker.h"
#include "tests/support/TempDir.h"

namespace dda {
namespace {

namespace fs = std::filesystem;
using testing::FakeTracker;
using testing::Text;

// Writes an empty output file for every task it is given.
class TouchExtractor : public IDDAExtractor {
public:
    // A task that is no extraction task gives 0 and leaves no file. The output path comes without
    // an extension, so the suffix is appended here and must match GetFileExtension.
    int Extract(IDDATask* task, IDDATrackCancel*) override {
        auto* t = dynamic_cast<IDDAExtractionTask*>(task);
        if (!t) return 0;
        std::ofstream(win32::HostPath(std::u16string(t->GetOutputPath()) + u".kvo")) << "kvo";
        // The map is a counted reference, released at the end of the call. Recording id 0 makes
        // the task look as if one feature had been written.
        auto map = DDAPtr<IDDAOIDMap>::Attach(t->GetOIDMap());
        dynamic_cast<IDDAOIDMapEdit*>(map.get())->AddOID(0);
        return 1;
    }
    const WCHAR* GetFileExtension() override { return u".kvo"; }
};
// A plain function, because SetExtractorCreator is given a function pointer; each call makes a new
// extractor.
IDDAExtractor* MakeTouch() { return NewDDA<TouchExtractor>(); }

// Reads in binary so that comparisons are byte for byte. A file that cannot be opened gives an
// empty string, not an error.
std::string Read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The search resumes after the inserted text, so a replacement that contains the pattern is not
// replaced again: "a" to "aa" turns "aba" into "aabaa". The pattern must not be empty, or the loop
// would never end.
void Replace(std::string& s, const std::string& from, const std::string& to) {
    for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size())) s.replace(at, from.size(), to);
}

struct OntarioRun : ::testing::Test {
    fs::path data = fs::path(QUILLON_TEST_DATA_DIR);
    testsupport::TempDir scratch{"garvath_ontario"};
    fs::path out{scratch.Path()};
    DDAPtr<IDDAApplication> app;
    DDAPtr<FakeTracker> tracker = DDAPtr<FakeTracker>::Attach(NewDDA<FakeTracker>());
    MapRef map;

    // Leaves the application ready for CreateTasks, with no task created yet, so a test can still
    // change properties first. When the data is absent the skip returns from here and the test
    // body does not run, but TearDown still does and must cope with a null application.
    void SetUp() override {
        if (!fs::exists(data / "ontario" / "roads.shp")) GTEST_SKIP() << "no Ontario data";
        fs::create_directories(out);
        InstallHostBridge();
        // The stub is registered under the extractor's name outside the fixture, so it would
        // outlast the test if TearDown did not clear it.
        SetExtractorCreator("KVO_BlockClipExtractor", &MakeTouch);
        app = DDAPtr<IDDAApplication>::Attach(CreateApplicationQO());
        auto document = hostcarto::NewMapDocument();
        ASSERT_EQ(document->Open(win32::FromHostPath((data / "mapdocs" / "ontario.dyx").string())), S_OK)
            << hostgp::ToUtf8(document->LastError());
        map = document->FocusMap();
        ASSERT_TRUE(map);
        auto* admin2 = dynamic_cast<IDDAApplicationAdmin2*>(app.get());
        auto source = DDAPtr<IDDAMap>::Attach(CreateMapHandle(map));
        // The output document is a copy with its own handle, so the source map and the map to be
        // written are separate objects.
        auto copy = DDAPtr<IDDAMap>::Attach(dynamic_cast<IDDAMapCopy*>(app.get())->CopyMap(source.get()));
        admin2->SetSourceMap(source.get());
        admin2->SetOutputDocument(copy.get());
        admin2->SetTrackCancel(tracker.get());
        tracker->texts[10100] = u"Writing layer: %s";
        tracker->texts[10101] = u"Writing DYX...";
        tracker->texts[10103] = u"Preparing map...";
        tracker->texts[10105] = u"Creating layer files (.lyr)";
        tracker->texts[10107] = u"Creating DYX file";
        Set(u"FORMAT", u"KVO");
        Set(u"KVOTYPE", u"CLIPBLOCKS");
        Set(u"OUTPUT_PATH", win32::FromHostPath(out.string()).c_str());
        Set(u"BOUNDTYPE", u"EXTENT");
        Set(u"GENERATE_DYX", u"TRUE");
        // With this scheme the written document keeps just the layers that were not extracted,
        // which the run test checks by name.
        Set(u"OUTMAP_SCHEME", u"NO_EXTRACTED_LAYERS");
    }
    // The application goes before the bridge it was created under, the reverse of the order in
    // SetUp.
    void TearDown() override {
        SetExtractorCreator("KVO_BlockClipExtractor", nullptr);
        app.reset();
        SetHostBridge(nullptr);
    }
    // The property set fetched here is the project's own, so a value stays set after these
    // references are released and later tasks see it.
    void Set(const char16_t* key, const char16_t* value) {
        auto project = DDAPtr<IDDAProject>::Attach(app->GetProject());
        auto props = DDAPtr<IDDAPropertySet>::Attach(project->GetProperties());
        dynamic_cast<IDDAPropertySetEdit*>(props.get())->SetProperty(key, value);
    }
    // Renders the project's tasks as indented text for comparison with the golden file. A task at
    // depth 1 is indented by 2 spaces and its properties by 4.
    std::string Dump() {
        std::string text;
        auto project = DDAPtr<IDDAProject>::Attach(app->GetProject());
        // A std::function rather than auto, since the lambda calls itself by name.
        std::function<void(IDDATask*, int)> dump = [&](IDDATask* task, int depth) {
            text += std::string(2 * depth, ' ') + Text(task->GetTypeName()) + ": " + Text(task->GetName()) + "\n";
            if (auto* e = dynamic_cast<IDDAExtractionTask*>(task)) {
                auto p = DDAPtr<IDDAPropertySet>::Attach(e->GetProperties());
                const std::string pad(2 * depth + 2, ' ');
                text += pad + "output " + Text(e->GetOutputPath()) + "\n";
                for (const char16_t* key : {u"SHAPEFIELD", u"CLIPTYPE", u"TASK_LAYERS"})
                    text += pad + Text(key) + " " + Text(p->GetProperty(key)) + "\n";
                // The first 40 characters are enough to tell which projection it is; a shorter or
                // empty text is printed whole.
                text += pad + "OUTPRJSTRING " + Text(p->GetProperty(u"OUTPRJSTRING")).substr(0, 40) + "\n";
                auto clip = DDAPtr<IDDAGeometry>::Attach(e->GetClipGeometry());
                text += pad + "clip " + (clip ? std::to_string(clip->GetPointCount()) + " points" : "none") + "\n";
            }
            if (auto* g = dynamic_cast<IDDAGroupTask*>(task))
                for (int i = 0; i < g->GetTaskCount(); ++i) dump(DDAPtr<IDDATask>::Attach(g->GetTask(i)).get(), depth + 1);
        };
        // The temporary pointer lives until the end of the full expression, so the task stays
        // referenced while its whole subtree is dumped.
        for (int i = 0; i < project->GetTaskCount(); ++i) dump(DDAPtr<IDDATask>::Attach(project->GetTask(i)).get(), 0);
        // The temporary folder differs from run to run; a fixed mark in its place keeps the text
        // comparable. The path takes the same conversion as OUTPUT_PATH so that the spelling
        // matches.
        Replace(text, hostgp::ToUtf8(win32::FromHostPath(out.string())), "<out>");
        return text;
    }
};

TEST_F(OntarioRun, CreateTasksGivesTheGoldenTree) {
    dynamic_cast<IDDAApplicationAdmin*>(app.get())->CreateTasks();
    const std::string tree = Dump();
    const std::string golden = Read(data / "extract" / "ontario_tasks.txt");
    // On a mismatch the actual tree is written to the parent of the output folder, outside the
    // scratch directory, for comparison with the golden file.
    if (golden != tree) std::ofstream(out.parent_path() / "ontario_tasks.actual.txt") << tree;
    EXPECT_EQ(tree, golden);
}

TEST_F(OntarioRun, RunWritesTheOutputsAndADocumentOfTheLayersLeft) {
    dynamic_cast<IDDAApplicationAdmin*>(app.get())->CreateTasks();
    dynamic_cast<IDDAApplicationAdmin*>(app.get())->Run();
    auto project = DDAPtr<IDDAProject>::Attach(app->GetProject());
    // Just the top-level tasks are checked here; children of a group are not visited.
    for (int i = 0; i < project->GetTaskCount(); ++i) {
        auto task = DDAPtr<IDDATask>::Attach(project->GetTask(i));
        EXPECT_EQ(task->GetStatus(), kSuccessful) << Text(task->GetName()) << ": " << Text(task->GetStatusText());
    }
    EXPECT_TRUE(fs::exists(out / "roads.kvo"));
    // The stub writes nothing but the .kvo file, so the .prj must come from the run itself, with
    // the layer's own bytes.
    EXPECT_EQ(Read(out / "roads.prj"), Read(data / "ontario" / "roads.prj"));
    auto props = DDAPtr<IDDAPropertySet>::Attach(project->GetProperties());
    // The run leaves the document's path in the project's properties. An empty one stops the test
    // here, before Open is tried on it.
    const std::u16string dyx = PropertyText(props.get(), u"OUTPUT_DYX_PATH");
    ASSERT_FALSE(dyx.empty());
    auto written = hostcarto::NewMapDocument();
    ASSERT_EQ(written->Open(dyx), S_OK) << hostgp::ToUtf8(written->LastError());
    // What was not extracted stays: the layer outside its scale range and the
    // invisible one; the extracted ones are gone.
    FeatureLayerCollector left(*written->FocusMap(), true);
    std::vector<std::string> names;
    for (const auto& layer : left.layers) names.push_back(hostgp::ToUtf8(layer->GetName()));
    // The vectors compare in order, so the remaining layers must also keep this sequence.
    EXPECT_EQ(names, (std::vector<std::string>{"Quebec drainage", "Boundary lines"}));
}

TEST_F(OntarioRun, NoDocumentWhenNothingIsLeftToWrite) {
    Set(u"DELETE_UNSET_LAYERS", u"TRUE");  // and the extracted ones go too
    dynamic_cast<IDDAApplicationAdmin*>(app.get())->CreateTasks();
    dynamic_cast<IDDAApplicationAdmin*>(app.get())->Run();
    auto project = DDAPtr<IDDAProject>::Attach(app->GetProject());
    // The document writer is the last top-level task. It still exists when there is nothing to
    // write, but its status stays at not run.
    auto writer = DDAPtr<IDDATask>::Attach(project->GetTask(project->GetTaskCount() - 1));
    EXPECT_EQ(Text(writer->GetTypeName()), "DYX_Writer Task");
    EXPECT_EQ(writer->GetStatus(), kNotRun);
    auto props = DDAPtr<IDDAPropertySet>::Attach(project->GetProperties());
    EXPECT_TRUE(PropertyText(props.get(), u"OUTPUT_DYX_PATH").empty());
    for (const auto& entry : fs::directory_iterator(out)) EXPECT_NE(entry.path().extension(), ".dyx");
    // The whole list is compared, so any further note from the run would fail the test too.
    EXPECT_EQ(tracker->notes, (std::vector<std::string>{"The output map holds no layer: nothing written"}));
}

}  // namespace
}  // namespace dda
