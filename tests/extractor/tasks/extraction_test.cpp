// Extraction tasks: naming, the run step with an extractor, companions,
// the extractor choice, output names and the lookup by source.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "extractor/dda/Geometry.h"
#include "extractor/tasks/Application.h"
#include "extractor/tasks/ExtractionTask.h"
#include "extractor/tasks/ExtractorFactory.h"
#include "extractor/tasks/GroupTask.h"
#include "extractor/tasks/OIDMap.h"
#include "extractor/tasks/OutputNames.h"
#include "extractor/tasks/TaskLookup.h"
#include "platform/win32/paths.h"
#include "tests/extractor/tasks/FakeTracker.h"
#include "tests/support/TempDir.h"

namespace dda {
namespace {

namespace fs = std::filesystem;
using testing::FakeTracker;
using testing::Text;

// An extractor that adds `features` ids to the task's map and writes one file.
class FakeExtractor : public IDDAExtractor {
public:
    // Static because the factory makes the extractor during Run, and a test never holds the
    // instance.
    static int features;
    static int calls;
    // Adds the ids 100, 101 and so on to the task's own map and returns how many there were, which
    // becomes the number in the status text.
    int Extract(IDDATask* task, IDDATrackCancel*) override {
        ++calls;
        auto* extraction = dynamic_cast<IDDAExtractionTask*>(task);
        // A group run in one pass arrives here too. It is no extraction task, so the call is
        // counted but yields 0 features.
        if (!extraction) return 0;
        auto map = DDAPtr<IDDAOIDMap>::Attach(extraction->GetOIDMap());
        for (int i = 0; i < features; ++i) dynamic_cast<IDDAOIDMapEdit*>(map.get())->AddOID(100 + i);
        // The lookup also closes the map: adding an id after it fails. That is why every Run needs
        // a new map.
        map->GetIndex(100);  // the extractor looks ids up once done
        return features;
    }
    // Run is expected to store this value in the task's FILE_EXT once something was extracted.
    const WCHAR* GetFileExtension() override { return u".kvo"; }
};
int FakeExtractor::features = 0;
int FakeExtractor::calls = 0;

// Makes a new extractor at each call and leaves its reference to the caller, as the factory's
// creators do.
IDDAExtractor* MakeFake() { return NewDDA<FakeExtractor>(); }

// Sets up one runnable task that reads from data and writes to out, both in a temporary folder.
// The out folder is not created here, so a test that calls Run also checks that Run makes it.
struct ExtractionRun : ::testing::Test {
    testsupport::TempDir scratch{"dda_extract"};
    // Has to follow scratch, whose path it is initialised from.
    fs::path root{scratch.Path()};
    DDAPtr<IDDAApplication> app = DDAPtr<IDDAApplication>::Attach(CreateApplicationQO());
    DDAPtr<FakeTracker> tracker = DDAPtr<FakeTracker>::Attach(NewDDA<FakeTracker>());
    DDAPtr<DDAExtractionTask> task = DDAPtr<DDAExtractionTask>::Attach(NewExtractionTask());

    void SetUp() override {
        fs::create_directories(root / "data");
        dynamic_cast<IDDAApplicationAdmin2*>(app.get())->SetTrackCancel(tracker.get());
        // The registration outlives the test, because it is kept by class name and not by task.
        // TearDown takes it out again; otherwise the factory test, which expects null from
        // CreateExtractor for every row, would get this fake.
        SetExtractorCreator("KVO_FullExtractor", &MakeFake);
        // The counters are static and still hold what the previous test left, so they are set anew
        // each time.
        FakeExtractor::features = 3;
        FakeExtractor::calls = 0;
        task->Properties()->SetProperty(u"FORMAT", u"KVO");
        task->Properties()->SetProperty(u"KVOTYPE", u"FULL");
        task->SetSourcePath(Win(root / "data" / "roads.shp").c_str());
        // No extension here: the companions are this path plus .prj or .xml.
        task->SetOutputPath(Win(root / "out" / "roads").c_str());
        // A polygon without points is enough, because the fake extractor never looks at the clip
        // geometry.
        auto clip = DDAPtr<IDDAGeometry>::Attach(CreateGeometry(kGeometryPolygon, 0, 0));
        task->SetClipGeometry(clip.get());
        // New tasks start out disabled.
        task->SetEnabled(true);
    }
    void TearDown() override {
        SetExtractorCreator("KVO_FullExtractor", nullptr);
    }
    // Tasks take Windows paths even when the test runs on another host, so host paths are
    // converted first.
    static std::u16string Win(const fs::path& p) { return win32::FromHostPath(p.string()); }
    // Gives an empty string for a file that cannot be opened as well as for an empty one. Where a
    // test means that a file is absent, it has to ask fs::exists.
    static std::string Read(const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
};

// The name is worked out from the current source path, so it follows a later SetSourcePath. A path
// without a folder gives the same form.
TEST_F(ExtractionRun, NamedAfterItsSourceFile) {
    EXPECT_EQ(Text(task->GetName()), "Extraction from: \"roads.shp\"");
    task->SetSourcePath(u"roads.kvo");
    EXPECT_EQ(Text(task->GetName()), "Extraction from: \"roads.kvo\"");
    EXPECT_EQ(Text(task->GetTypeName()), "Extraction task");
    auto fresh = DDAPtr<DDAExtractionTask>::Attach(NewExtractionTask());
    EXPECT_FALSE(fresh->IsEnabled());
    EXPECT_FALSE(fresh->IsMarked());
    EXPECT_EQ(fresh->GetLayer(0), nullptr);
}

TEST_F(ExtractionRun, ExtractsWritesCompanionsAndCanRunAgain) {
    // The temporary stream is closed at the end of the statement, so the text is on disk before
    // Run reads it.
    std::ofstream(root / "data" / "roads.prj") << "PROJCS[source]";
    std::ofstream(root / "data" / "roads.xml") << "<metadata/>";
    // A read-only source must not give a read-only copy. The second run below writes to the same
    // target again.
    fs::permissions(root / "data" / "roads.xml", fs::perms::owner_read);
    task->Run(tracker.get());
    EXPECT_EQ(task->GetStatus(), kSuccessful);
    EXPECT_EQ(Text(task->GetStatusText()), "3 feature(s) extracted");
    auto own = DDAPtr<IDDAPropertySet>::Attach(task->GetProperties());
    EXPECT_EQ(Text(own->GetProperty(u"FILE_EXT")), ".kvo");
    EXPECT_TRUE(fs::is_directory(root / "out"));
    EXPECT_EQ(Read(root / "out" / "roads.prj"), "PROJCS[source]");  // copied from the source
    EXPECT_EQ(Read(root / "out" / "roads.xml"), "<metadata/>");
    EXPECT_TRUE((fs::status(root / "out" / "roads.xml").permissions() & fs::perms::owner_write) != fs::perms::none);

    // A second run fills a new map instead of failing with "Map sorted".
    task->Properties()->SetProperty(u"OUTPRJSTRING", u"GEOGCS[100%]");
    task->Run(tracker.get());
    EXPECT_EQ(task->GetStatus(), kSuccessful);
    // Fetched after the run, since each run brings its own map. The count is 3 and not 6, so
    // nothing of the first run is left in it.
    auto map = DDAPtr<IDDAOIDMap>::Attach(task->GetOIDMap());
    EXPECT_EQ(map->GetCount(), 3);
    EXPECT_EQ(Read(root / "out" / "roads.prj"), "GEOGCS[100%]");
}

TEST_F(ExtractionRun, NothingExtractedCancelledOrNoClip) {
    FakeExtractor::features = 0;
    // A value left over from before: a run that extracts nothing has to clear it, not keep it.
    task->Properties()->SetProperty(u"FILE_EXT", u".");
    task->Run(tracker.get());
    EXPECT_EQ(task->GetStatus(), kSuccessful);
    EXPECT_EQ(Text(task->GetStatusText()), "Nothing to extract");
    auto own = DDAPtr<IDDAPropertySet>::Attach(task->GetProperties());
    EXPECT_EQ(Text(own->GetProperty(u"FILE_EXT")), "");
    EXPECT_FALSE(fs::exists(root / "out" / "roads.prj"));

    FakeExtractor::features = 2;
    tracker->continues = 1;  // Run's own check passes, the one after the extraction not
    task->Run(tracker.get());
    // A cancel after the extraction ends as completed with errors and not as failed.
    EXPECT_EQ(task->GetStatus(), kCompletedWithErrors);
    EXPECT_EQ(Text(task->GetStatusText()), "Execution cancelled by user");

    // Gets copies of the properties and nothing else: no paths, no clip geometry, and it is not
    // enabled. Run returns without touching the status, and accepts a null tracker.
    auto unclipped = DDAPtr<DDAExtractionTask>::Attach(NewExtractionTask());
    unclipped->Properties()->Clone(task->Properties());
    unclipped->Run(nullptr);
    EXPECT_EQ(unclipped->GetStatus(), kNotRun);
}

// The two errors come from different places. CLIPBLOCKS finds a row in the factory's table, but no
// creator is registered for its class; TAB finds no row at all, so the message quotes both
// properties instead.
TEST_F(ExtractionRun, AnExtractorThatIsNotBuiltFailsTheTask) {
    task->Properties()->SetProperty(u"KVOTYPE", u"CLIPBLOCKS");
    task->Run(tracker.get());
    EXPECT_EQ(task->GetStatus(), kFailed);
    EXPECT_EQ(Text(task->GetStatusText()), "Internal error: The extractor KVO_BlockClipExtractor is not built");
    task->Properties()->SetProperty(u"FORMAT", u"TAB");
    task->Run(tracker.get());
    EXPECT_EQ(Text(task->GetStatusText()), "Internal error: No extractor for FORMAT \"TAB\" and KVOTYPE \"CLIPBLOCKS\"");
}

TEST_F(ExtractionRun, ProjectionTextTargetsByFormat) {
    // Replaces the task's map with one that holds no ids, which is the state after a run that
    // extracted nothing.
    auto map = DDAPtr<IDDAOIDMapEdit>::Attach(CreateRangeOIDMap());
    task->SetOIDMap(map.get());  // nothing extracted: only a set text is written
    // WriteProjectionFile is called without Run here, so the test makes the folder itself.
    fs::create_directories(root / "out");
    task->Properties()->SetProperty(u"OUTPRJSTRING", u"WKT");
    for (const char16_t* format : {u"shp", u"kvo"}) {
        task->Properties()->SetProperty(u"FORMAT", format);
        // Removes the file of the pass before, so the text read back must come from this format.
        // On the first pass there is no file, which fs::remove accepts.
        fs::remove(root / "out" / "roads.prj");
        WriteProjectionFile(task.get());
        EXPECT_EQ(Read(root / "out" / "roads.prj"), "WKT");
    }
    // For MRL the text goes into the output path itself, with no .prj added.
    task->Properties()->SetProperty(u"FORMAT", u"MRL");
    WriteProjectionFile(task.get());
    EXPECT_EQ(Read(root / "out" / "roads"), "WKT");
    task->Properties()->SetProperty(u"OUTPRJSTRING", u"");
    std::ofstream(root / "data" / "roads.prj") << "SRC";
    // Clears what the loop wrote. The source now has a .prj to copy, so only the map without ids
    // can keep the target from appearing.
    fs::remove(root / "out" / "roads.prj");
    WriteProjectionFile(task.get());  // empty map: no copy
    EXPECT_FALSE(fs::exists(root / "out" / "roads.prj"));
}

TEST_F(ExtractionRun, ACompanionThatCannotBeWrittenIsReported) {
    // The .prj's place is taken by a folder: the data stands, the task says
    // what is missing.
    fs::create_directories(root / "out" / "roads.prj");
    task->Properties()->SetProperty(u"OUTPRJSTRING", u"GEOGCS[x]");
    task->Run(tracker.get());
    // The features were extracted, so the task does not fail; the missing companion lowers the
    // status and leaves a warning in the tracker's notes.
    EXPECT_EQ(task->GetStatus(), kCompletedWithErrors);
    EXPECT_EQ(Text(task->GetStatusText()), "Completed with errors");
    ASSERT_EQ(tracker->notes.size(), 1u);
    EXPECT_NE(tracker->notes[0].find("Can't write the projection file"), std::string::npos) << tracker->notes[0];

    // A copied companion whose target cannot be made.
    task->Properties()->SetProperty(u"OUTPRJSTRING", u"");
    // The source has an .xml but no .prj. Only the failed copy adds a warning; a companion that
    // the source lacks adds none.
    std::ofstream(root / "data" / "roads.xml") << "<metadata/>";
    fs::create_directories(root / "out" / "roads.xml");
    fs::remove(root / "out" / "roads.prj");
    task->Run(tracker.get());
    EXPECT_EQ(task->GetStatus(), kCompletedWithErrors);
    // The notes run on from the first run, so the new warning is the second one.
    ASSERT_EQ(tracker->notes.size(), 2u);
    EXPECT_NE(tracker->notes[1].find("Can't copy"), std::string::npos) << tracker->notes[1];
}

// A second task on the same source at another position makes a group that can be read in one pass.
// Whether that happens depends on the project's FORMAT, as the tasks' own FORMAT is KVO from start
// to end.
TEST_F(ExtractionRun, AGroupOfOneSourceIsExtractedTogetherOnlyForKVO) {
    auto project = DDAPtr<IDDAProject>::Attach(app->GetProject());
    auto properties = DDAPtr<IDDAPropertySet>::Attach(project->GetProperties());
    auto group = DDAPtr<IDDAGroupTask>::Attach(DDAExtractionGroupTask::Create());
    auto second = DDAPtr<DDAExtractionTask>::Attach(NewExtractionTask());
    second->Properties()->Clone(task->Properties());
    second->SetSourcePath(task->GetSourcePath());
    second->SetOutputPath(task->GetOutputPath());
    // The temporary pointer gives back the reference from GetClipGeometry once the statement is
    // over.
    second->SetClipGeometry(DDAPtr<IDDAGeometry>::Attach(task->GetClipGeometry()).get());
    second->Properties()->SetProperty(u"SHAPEFIELD", u"1");
    second->SetEnabled(true);
    group->AddTask(task.get());
    group->AddTask(second.get());
    auto* together = dynamic_cast<IDDAExtractionGroupTask*>(group.get());

    // The comparison is exact: kvo in lower case does not count, although the extractor factory
    // accepts either case.
    dynamic_cast<IDDAPropertySetEdit*>(properties.get())->SetProperty(u"FORMAT", u"kvo");
    EXPECT_FALSE(together->CanExtractTogether());
    dynamic_cast<IDDAPropertySetEdit*>(properties.get())->SetProperty(u"FORMAT", u"KVO");
    EXPECT_TRUE(together->CanExtractTogether());
    group->Run(tracker.get());
    EXPECT_EQ(FakeExtractor::calls, 1);  // one pass, handed the group (no extraction task: 0 features)
    EXPECT_EQ(group->GetStatus(), kSuccessful);
    EXPECT_EQ(Text(group->GetStatusText()), "Nothing to extract");
    EXPECT_EQ(second->GetGroupIndex(), 1);
    auto m1 = DDAPtr<IDDAOIDMap>::Attach(task->GetOIDMap());
    auto m2 = DDAPtr<IDDAOIDMap>::Attach(second->GetOIDMap());
    EXPECT_EQ(m1.get(), m2.get());  // one map shared by the children

    // This changes the project only. The children still have KVO and FULL in their own properties,
    // so each gets the fake extractor in a run of its own.
    dynamic_cast<IDDAPropertySetEdit*>(properties.get())->SetProperty(u"FORMAT", u"SHP");
    FakeExtractor::calls = 0;
    group->Run(tracker.get());
    EXPECT_EQ(FakeExtractor::calls, 2);  // each child by itself
}

// A combined extractor: adds `features` ids to the map the group's children
// share, as a pass over the group does.
class GroupExtractor : public IDDAExtractor {
public:
    static int features;
    // Takes the map from the first child, which serves for all because the group gives its
    // children one shared map. Handed a single task instead of a group it returns 0, so a count
    // above 0 shows that the group itself was passed in.
    int Extract(IDDATask* task, IDDATrackCancel*) override {
        auto* group = dynamic_cast<IDDAGroupTask*>(task);
        // For anything but a group the pointer is null, the cast after it gives null as well, and
        // the method ends at the check below.
        auto first = DDAPtr<IDDATask>::Attach(group ? group->GetTask(0) : nullptr);
        auto* extraction = dynamic_cast<IDDAExtractionTask*>(first.get());
        if (!extraction) return 0;
        auto map = DDAPtr<IDDAOIDMap>::Attach(extraction->GetOIDMap());
        for (int i = 0; i < features; ++i) dynamic_cast<IDDAOIDMapEdit*>(map.get())->AddOID(100 + i);
        return features;
    }
    const WCHAR* GetFileExtension() override { return u".kvo"; }
};
int GroupExtractor::features = 0;

TEST_F(ExtractionRun, AGroupReportsTheCompanionsOfItsFirstChild) {
    // The cast fixes the lambda's return type: a creator has to return IDDAExtractor*, and a
    // function returning GroupExtractor* would not convert. TearDown removes this registration
    // like the usual one.
    SetExtractorCreator("KVO_FullExtractor", [] { return static_cast<IDDAExtractor*>(NewDDA<GroupExtractor>()); });
    auto project = DDAPtr<IDDAProject>::Attach(app->GetProject());
    auto properties = DDAPtr<IDDAPropertySet>::Attach(project->GetProperties());
    dynamic_cast<IDDAPropertySetEdit*>(properties.get())->SetProperty(u"FORMAT", u"KVO");
    auto group = DDAPtr<IDDAGroupTask>::Attach(DDAExtractionGroupTask::Create());
    group->AddTask(task.get());
    std::ofstream(root / "data" / "roads.xml") << "<metadata/>";
    task->Properties()->SetProperty(u"OUTPRJSTRING", u"GEOGCS[x]");

    // One run of the group: how much is extracted, which companion cannot be written, and what the
    // group has to report.
    struct Case {
        const char* name;
        int features;
        bool blockPrj, blockXml;
        int status;
        const char* text;
        const char* note;  // the warning's start; null: none
    };
    // In the second row both places are blocked and still no warning is expected, because with 0
    // features the companions are not attempted.
    const Case cases[] = {
        {"both written", 2, false, false, kSuccessful, "2 feature(s) extracted", nullptr},
        {"nothing extracted, nothing written", 0, true, true, kSuccessful, "Nothing to extract", nullptr},
        {"projection file fails", 2, true, false, kCompletedWithErrors, "Completed with errors",
         "Can't write the projection file"},
        {"metadata copy fails", 2, false, true, kCompletedWithErrors, "Completed with errors", "Can't copy"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Removes the files and blocking folders of the case before, which could otherwise satisfy
        // or spoil the checks below.
        fs::remove_all(root / "out");
        fs::create_directories(root / "out");
        // A folder in a companion's place makes its write fail.
        if (c.blockPrj) fs::create_directories(root / "out" / "roads.prj");
        if (c.blockXml) fs::create_directories(root / "out" / "roads.xml");
        GroupExtractor::features = c.features;
        // The tracker is shared by all cases, so without this the count of 1 would include older
        // warnings.
        tracker->notes.clear();
        group->Run(tracker.get());
        EXPECT_EQ(group->GetStatus(), c.status);
        EXPECT_EQ(Text(group->GetStatusText()), c.text);
        if (c.note) {
            ASSERT_EQ(tracker->notes.size(), 1u);
            // rfind with position 0 tries only the start of the note, so this is a prefix check.
            EXPECT_EQ(tracker->notes[0].rfind(c.note, 0), 0u) << tracker->notes[0];
        } else {
            EXPECT_TRUE(tracker->notes.empty());
        }
        // Looked at in the failing cases too: when one companion cannot be written, the other one
        // still has to be.
        if (!c.blockPrj && c.features) {
            EXPECT_EQ(Read(root / "out" / "roads.prj"), "GEOGCS[x]");
        }
        if (!c.blockXml && c.features) {
            EXPECT_EQ(Read(root / "out" / "roads.xml"), "<metadata/>");
        }
    }
}

// Case is ignored in both properties, but the text must otherwise match exactly: "SHP " with a
// trailing space finds nothing. KVOTYPE matters only for KVO, which has no row without it.
TEST(ExtractorFactory, FormatAndKvoTypeChooseTheRow) {
    struct Case {
        const char16_t* format;
        const char16_t* kvoType;
        const char* row;  // null: none
    };
    const Case cases[] = {
        {u"shp", nullptr, "SHPExtractor"},          {u"Kvo", u"full", "KVO_FullExtractor"},
        {u"KVO", u"BLOCKS", "KVO_BlockExtractor"},  {u"KVO", u"clipblocks", "KVO_BlockClipExtractor"},
        {u"mrl", nullptr, "DDAMobileRasterLayerExtractor"},
        {u"SHP ", nullptr, nullptr},                {u"KVO", nullptr, nullptr},
        {u"KVO", u"CLIP", nullptr},                 {nullptr, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        auto set = DDAPtr<DDAPropertySet>::Attach(DDAPropertySet::Create());
        if (c.format) set->SetProperty(u"FORMAT", c.format);
        if (c.kvoType) set->SetProperty(u"KVOTYPE", c.kvoType);
        const ExtractorRow* row = FindExtractorRow(set.get());
        // A missing row is compared as an empty string, since std::string must not be built from a
        // null pointer.
        EXPECT_EQ(std::string(row ? row->className : ""), std::string(c.row ? c.row : "")) << (c.row ? c.row : "none");
        EXPECT_EQ(CreateExtractor(set.get()), nullptr);  // none is built here
    }
    SetExtractorCreator("SHPExtractor", &MakeFake);
    auto set = DDAPtr<DDAPropertySet>::Attach(DDAPropertySet::Create());
    set->SetProperty(u"FORMAT", u"SHP");
    // Two calls with the same properties give two objects, so one task's extractor is never handed
    // to another.
    auto a = DDAPtr<IDDAExtractor>::Attach(CreateExtractor(set.get()));
    auto b = DDAPtr<IDDAExtractor>::Attach(CreateExtractor(set.get()));
    EXPECT_NE(a.get(), b.get());
    // This test has no fixture to tidy up after it, so it takes its own registration out.
    SetExtractorCreator("SHPExtractor", nullptr);
}

TEST(OutputNames, DocumentPathFileNamesAndFactories) {
    auto set = DDAPtr<DDAPropertySet>::Attach(DDAPropertySet::Create());
    const decore::str_t folder(u"C:\\out\\basemap\\");
    // FOLDER takes the document's name from the last folder of the path, here basemap, and the
    // trailing backslash does not get in the way.
    set->SetProperty(u"DYX_NAME", u"FOLDER");
    EXPECT_EQ(Text(GetOutputDocumentPath(set.get(), folder, nullptr).w_str()), "C:\\out\\basemap\\basemap.dyx");
    // Matched in lower case too. The parent is written as ".." after the folder and is not
    // resolved, while the name still comes from basemap.
    set->SetProperty(u"DYX_PATH", u"output_parent");
    EXPECT_EQ(Text(GetOutputDocumentPath(set.get(), folder, nullptr).w_str()), "C:\\out\\basemap\\..\\basemap.dyx");
    set->SetProperty(u"DYX_NAME", u"");
    set->SetProperty(u"DYX_PATH", u"");
    set->SetProperty(u"PREFIX", u"m_");
    EXPECT_EQ(Text(GetOutputDocumentPath(set.get(), folder, u"Layers").w_str()), "C:\\out\\basemap\\m_Layers.dyx");
    // Characters that a file name cannot hold are replaced in the title: a:b/c becomes a_b_c, with
    // PREFIX in front.
    EXPECT_EQ(Text(GetOutputDocumentPath(set.get(), folder, u"a:b/c").w_str()), "C:\\out\\basemap\\m_a_b_c.dyx");
    // Without a title there is nothing to name the document after, and the error is thrown as a
    // string.
    EXPECT_THROW(GetOutputDocumentPath(set.get(), folder, nullptr), decore::str_t);

    decore::str_t name(u"<a>:\"b\"/c\\d|e*f?");
    // Works in place and puts one underscore for each forbidden character, so the length of 16
    // stays the same: the three characters after a become three underscores.
    SanitizeFileName(name);
    EXPECT_EQ(Text(name.w_str()), "_a___b__c_d_e_f_");
    // Both names stand for a folder and not a file, so no dot may be left in them.
    for (const char16_t* dots : {u"..", u"."}) {
        decore::str_t n(dots);
        SafeFileName(n);
        EXPECT_EQ(n.find(u'.'), -1);
    }
    EXPECT_EQ(Text(GetWorkspaceFactoryProgID(u"kvo").w_str()), "VoskDataSourcesFile.KVOWorkspaceFactory");
    EXPECT_EQ(Text(GetWorkspaceFactoryProgID(u"SHP").w_str()), "VoskDataSourcesFile.ShapefileWorkspaceFactory");
    EXPECT_EQ(Text(GetWorkspaceFactoryProgID(u"MRL").w_str()), "");
}

TEST(TaskLookup, MatchesSourceIgnoringCaseAndPositionWithGenShapes) {
    auto app = DDAPtr<IDDAApplication>::Attach(CreateApplicationQO());
    auto project = DDAPtr<IDDAProject>::Attach(app->GetProject());
    auto empty = DDAPtr<IDDAGroupTask>::Attach(DDAGroupTask::Create());
    auto group = DDAPtr<IDDAGroupTask>::Attach(DDAExtractionGroupTask::Create());
    auto t0 = DDAPtr<DDAExtractionTask>::Attach(NewExtractionTask());
    auto t2 = DDAPtr<DDAExtractionTask>::Attach(NewExtractionTask());
    // Both tasks have the same source, so only the position can tell them apart.
    t0->SetSourcePath(u"C:\\data\\base.kvo");
    t2->SetSourcePath(u"C:\\data\\base.kvo");
    t0->Properties()->SetProperty(u"SHAPEFIELD", u"x");  // not a number: position 0
    t2->Properties()->SetProperty(u"SHAPEFIELD", u"2");
    group->AddTask(t0.get());
    group->AddTask(t2.get());
    project->AddTask(empty.get());  // a group without a match does not end the search
    project->AddTask(group.get());

    // The lookup returns a reference that the caller owns; the wrapper takes it over so the checks
    // do not leak it.
    auto find = [&](const char16_t* key, int index, bool genShapes) {
        return DDAPtr<IDDAExtractionTask>::Attach(FindExtractionTask(project.get(), key, index, genShapes));
    };
    // The key differs from the stored path in case only, and position 2 picks the second task.
    EXPECT_EQ(find(u"c:\\DATA\\base.KVO", 2, true).get(), static_cast<IDDAExtractionTask*>(t2.get()));
    EXPECT_EQ(find(u"C:\\data\\base.kvo", 0, true).get(), static_cast<IDDAExtractionTask*>(t0.get()));
    // Without genShapes the position is ignored and the first task with the source is returned,
    // although 2 was asked for.
    EXPECT_EQ(find(u"C:\\data\\base.kvo", 2, false).get(), static_cast<IDDAExtractionTask*>(t0.get()));
    EXPECT_FALSE(find(u"C:\\data\\other.kvo", 0, false));

    TaskMultimap tasks;
    // Uses the plain constructor and not Attach, because t2 keeps its own reference to the task.
    tasks.emplace(u"C:\\data\\base.kvo", DDAPtr<IDDAExtractionTask>(t2.get()));
    auto hit = DDAPtr<IDDAExtractionTask>::Attach(FindExtractionTask(tasks, u"C:\\DATA\\BASE.kvo", 0, false));
    EXPECT_EQ(hit.get(), static_cast<IDDAExtractionTask*>(t2.get()));
}

}  // namespace
}  // namespace dda
