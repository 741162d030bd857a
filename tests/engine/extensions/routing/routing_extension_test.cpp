// The routing extension over a project of stand-in tasks, and its rebuild
// task over services written from the berlin_adlershof streets' settings,
// with the rebuild of each service recorded instead of run.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/extensions/FileHelpers.h"
#include "engine/extensions/routing/RoutingExtension.h"
#include "engine/extensions/routing/RoutingIndexRebuilder.h"
#include "tests/engine/extensions/geocode/FakeProject.h"
#include "tests/engine/extensions/routing/ServiceFixture.h"

namespace {

namespace fs = std::filesystem;
using geocode_test::Tracker;
using routingext::CRoutingIndexRebuilder;
using testsupport::Narrow;
using testsupport::TempDir;
using TaskPtr = std::shared_ptr<CRoutingIndexRebuilder>;

// A new task held with one reference.
TaskPtr NewTask(const CMyUnkPtr<ext::CGetCodeRtImpl>& lookup) {
    auto* task = new CRoutingIndexRebuilder(lookup);
    task->AddRef();
    // The task is reference counted, so the deleter gives back the one reference taken above
    // instead of deleting the object.
    return TaskPtr(task, [](CRoutingIndexRebuilder* t) { t->Release(); });
}

// An empty map is enough here, because these tests check which tasks are created and marked, not
// how rows are translated.
struct OIDMap : dda::IDDAOIDMap {
    void AddRef() override {}
    void Release() override {}
    int GetCount() override { return 0; }
    int GetSourceOID(int) override { return -1; }
    int GetIndex(int) override { return -1; }
};

// An extraction task with its own property set and object-id map.
struct Extraction : geocode_test::ExtractionTask {
    using geocode_test::ExtractionTask::ExtractionTask;
    // Each task answers its own property set, so a test can tell which task was given CLIPTYPE.
    dda::IDDAPropertySet* GetProperties() override { return &own; }
    dda::IDDAOIDMap* GetOIDMap() override { return &map; }
    geocode_test::Properties own;
    OIDMap map;
};

// Makes extraction tasks on request.
struct Extractor : dda::IDDAExtension {
    void AddRef() override {}
    void Release() override {}
    const WCHAR* GetName() override { return u"ExtractorExtension"; }
    void Initialize(dda::IDDAApplication*) override {}
    void Shutdown() override {}
    // The new task has blank paths, and the tests read the source and output it is given later. It
    // starts with one reference for the caller, while the extractor keeps the pointer and deletes
    // the object itself.
    dda::IDDATask* CreateTask() override {
        made.push_back(new Extraction(u"", u""));
        made.back()->refs = 1;
        return made.back();
    }
    void ConfigureProject(dda::IDDAProject*) override {}
    ~Extractor() override {
        for (Extraction* e : made) delete e;
    }
    std::vector<Extraction*> made;
};

struct Application : geocode_test::Application {
    // The name must match exactly. Another name gives null, as if the host lacked that extension.
    dda::IDDAExtension* GetExtension(const WCHAR* name) override {
        if (std::u16string(name) != u"ExtractorExtension") return nullptr;
        extractor.AddRef();
        return &extractor;
    }
    Extractor extractor;
};

// A project extracting the given sources into \out\ (owned here).
struct ProjectRun {
    // The application is declared first and therefore destroyed last, so the tasks its extractor
    // made are still alive while the destructor below compares and releases.
    Application application;
    geocode_test::Project project;
    std::vector<Extraction*> extractions;
    // The whole configuration happens in the constructor: sources become extraction tasks, the
    // keys become project properties, and then the extension runs once. A test just inspects the
    // result.
    explicit ProjectRun(const std::vector<std::u16string>& sources, const std::map<std::u16string, std::u16string>& keys) {
        for (const std::u16string& s : sources) {
            // The output keeps the file name of the source: C:\a\streets.kvo becomes
            // \out\p_streets.kvo. A source without a backslash is used whole, since npos + 1 wraps
            // to 0.
            extractions.push_back(new Extraction(s, u"\\out\\p_" + s.substr(s.rfind(u'\\') + 1)));
            extractions.back()->prefix = u"p_";
            project.AddTask(extractions.back());
        }
        project.properties.values = keys;
        dda::IDDAExtension* extension = nullptr;
        EXPECT_TRUE(routingext::CreateRoutingExtension(&extension));
        extension->Initialize(&application);
        extension->ConfigureProject(&project);
        // The extension is shut down and released before any test looks at the project, so the
        // rebuild task has to work without it.
        extension->Shutdown();
        extension->Release();
    }
    // The rebuild task goes first: its maps hold the extraction tasks.
    ~ProjectRun() {
        // The loop takes each pointer by reference so that it can be cleared in place.
        for (dda::IDDATask*& t : project.tasks) {
            bool fake = false;
            // Fakes are deleted by their owners, this object or the extractor, so they must not be
            // released here. What remains is a task the extension created, and the project's
            // reference to it is given back.
            for (Extraction* e : extractions) fake = fake || t == e;
            for (Extraction* e : application.extractor.made) fake = fake || t == e;
            if (!fake) t->Release();
            t = nullptr;
        }
        // The list is emptied before the fakes are deleted, so the project is never left with
        // pointers to deleted tasks.
        project.tasks.clear();
        for (Extraction* e : extractions) delete e;
    }
    // The task is found by its type name without regard to case. Null means that the extension
    // added none, or that the match is of another class.
    CRoutingIndexRebuilder* Rebuilder() {
        for (dda::IDDATask* t : project.tasks)
            if (ext::SameText(t->GetTypeName(), u"RSXExtractor")) return dynamic_cast<CRoutingIndexRebuilder*>(t);
        return nullptr;
    }
    int Count() const { return static_cast<int>(project.tasks.size()); }
};

TEST(RoutingExtension, ConfiguresTheProjectOnlyForAKvoRunThatNamesAService) {
    TempDir dir("routing-ext");
    // Empty files will do, because a project is configured from the presence of a service and its
    // name; the descriptor is not loaded until the task runs.
    dir.Write("streets.rs", "");
    dir.Write("other.rs", "");
    const std::u16string streets = dir.Win("streets.kvo"), service = dir.Win("streets.rs");
    const struct {
        const char* what;
        std::map<std::u16string, std::u16string> keys;
        bool task;
    } cases[] = {
        {"kvo in lower case", {{u"FORMAT", u"kvo"}, {u"ROUTING_SERVICE", service}}, true},
        {"no format", {{u"ROUTING_SERVICE", service}}, false},
        {"SHP", {{u"FORMAT", u"SHP"}, {u"ROUTING_SERVICE", service}}, false},
        {"no service", {{u"FORMAT", u"KVO"}}, false},
        {"search in lower case", {{u"FORMAT", u"KVO"}, {u"AUTO_SEARCH_ROUTING_SERVICE", u"true"}}, false},
        // The search finds two services beside the source: one folder, one task.
        {"search", {{u"FORMAT", u"KVO"}, {u"AUTO_SEARCH_ROUTING_SERVICE", u"TRUE"}}, true},
    };
    for (const auto& c : cases) {
        // A fresh project per case keeps tasks and properties from carrying over.
        ProjectRun run({streets}, c.keys);
        CRoutingIndexRebuilder* task = run.Rebuilder();
        ASSERT_EQ(task != nullptr, c.task) << c.what;
        if (!task) {
            // Without a rebuild task the project must be untouched: the one given extraction, with
            // no property set on it.
            EXPECT_EQ(run.Count(), 1) << c.what;
            EXPECT_TRUE(run.extractions[0]->own.values.empty()) << c.what;
            continue;
        }
        EXPECT_EQ(task->GetPriority(), -20);
        EXPECT_EQ(Narrow(task->GetName()), "");  // this host has no text for the task name
        EXPECT_EQ(run.extractions[0]->own.values[u"CLIPTYPE"], u"SKIP") << c.what;
        // Each service brings one source, also in the search case, where two services are found.
        EXPECT_EQ(task->GetSourceCount(), task->GetServiceCount()) << c.what;
    }
    // The named service wins over the search.
    ProjectRun named({streets}, {{u"FORMAT", u"KVO"}, {u"ROUTING_SERVICE", service},
                                 {u"AUTO_SEARCH_ROUTING_SERVICE", u"TRUE"}});
    ASSERT_NE(named.Rebuilder(), nullptr);
    // The search alone would have found streets.rs and other.rs, so a count of 1 shows that it did
    // not run or was not used.
    EXPECT_EQ(named.Rebuilder()->GetServiceCount(), 1);
    // A service whose source no task extracts: a task of its own, unclipped,
    // named as the first task's outputs are.
    ProjectRun added({dir.Win("parks.kvo")}, {{u"FORMAT", u"KVO"}, {u"ROUTING_SERVICE", service}});
    ASSERT_NE(added.Rebuilder(), nullptr);
    ASSERT_EQ(added.application.extractor.made.size(), 1u);
    Extraction* made = added.application.extractor.made[0];
    EXPECT_EQ(made->source, streets);
    // The folder and the prefix p_ come from the first task's output, \out\p_parks.kvo, and the
    // table name from the service. The path is given without an extension.
    EXPECT_EQ(made->output, u"\\out\\p_streets");
    EXPECT_EQ(made->own.values[u"CLIPTYPE"], u"SKIP");
    // A table of the same name from another folder counts as extracted.
    ProjectRun elsewhere({u"\\elsewhere\\STREETS.kvo"}, {{u"FORMAT", u"KVO"}, {u"ROUTING_SERVICE", service}});
    // The match is on the table name without its folder and ignores case, so no second extraction
    // of streets is created.
    EXPECT_TRUE(elsewhere.application.extractor.made.empty());
}

TEST(RoutingExtension, RefusalsLeaveTheProjectWithoutARebuildTask) {
    TempDir a("routing-a"), b("routing-b");
    a.Write("streets.rs", "");
    b.Write("roads.rs", "");
    // Two services in different folders (found beside two sources).
    ProjectRun two({a.Win("streets.kvo"), b.Win("roads.kvo")},
                   {{u"FORMAT", u"KVO"}, {u"AUTO_SEARCH_ROUTING_SERVICE", u"TRUE"}});
    EXPECT_EQ(two.Rebuilder(), nullptr);
    // Just the two given extractions remain: a refusal adds neither a rebuild task nor extra
    // extractions.
    EXPECT_EQ(two.Count(), 2);
    // A project that already holds a rebuild task, in any case.
    struct Existing : dda_test::TaskOf<dda::IDDATask> {
        // The type name differs from the extension's own in case alone, which must be enough to
        // count as present.
        const WCHAR* GetTypeName() override { return u"rsxEXTRACTOR"; }
    } existing;
    // The project is put together by hand because ProjectRun configures it in its constructor,
    // before an existing task could be added.
    Application application;
    geocode_test::Project project;
    Extraction extraction(a.Win("streets.kvo"), u"\\out\\streets.kvo");
    project.AddTask(&extraction);
    project.AddTask(&existing);
    project.properties.values = {{u"FORMAT", u"KVO"}, {u"ROUTING_SERVICE", a.Win("streets.rs")}};
    dda::IDDAExtension* extension = nullptr;
    ASSERT_TRUE(routingext::CreateRoutingExtension(&extension));
    extension->Initialize(&application);
    extension->ConfigureProject(&project);
    EXPECT_EQ(project.tasks.size(), 2u);
    extension->Release();
    // The tasks are local objects, and extraction is destroyed before project, so the list must
    // not keep their addresses.
    project.tasks.clear();
    // A null out gives false.
    EXPECT_FALSE(routingext::CreateRoutingExtension(nullptr));
}

// A service in svc/ and its extracted streets in out/.
struct Rebuild {
    routing_test::Service svc{routing_test::kBerlin};
    TempDir out{"routing-out"};
    // The application outlives the lookup, which holds its message map.
    geocode_test::Application application;
    CMyUnkPtr<ext::CGetCodeRtImpl> lookup;
    // One record per rebuild asked for, with the paths passed and whether an id map came along.
    struct Call {
        std::u16string extracted, service;
        bool hasMap;
    };
    std::vector<Call> calls;
    Rebuild() {
        // The descriptor has to be on disk before a task runs, since the run loads it.
        svc.Write(*svc.s, *svc.dd);
        lookup = CMyUnkPtr<ext::CGetCodeRtImpl>(new ext::CGetCodeRtImpl(&application));
    }
    // Services are added first because they determine the source count, and then each source gets
    // a map. The result is what the recorded rebuild will answer: 1 for success, 0 for failure.
    TaskPtr Task(const std::vector<std::u16string>& services, int result = 1) {
        TaskPtr task = NewTask(lookup);
        for (const std::u16string& s : services) EXPECT_TRUE(task->AddRoutingService(s)) << Narrow(s);
        for (int i = 0; i < task->GetSourceCount(); ++i) {
            CMyUnkPtr<routingext::CDDAExtractedOIDsMap> map;
            CreateCounted<routingext::CDDAExtractedOIDsMap>(map);
            task->SetOIDsMap(i, map);
        }
        task->SetOutput(out.Win(), u"", u"");
        // The callback writes into calls through this, so the fixture must outlive the task. The
        // tests declare it first for that reason.
        task->SetNetworkRebuild([this, result](const CMyUnkPtr<routingext::CDDAExtractedOIDsMap>& map,
                                               const std::u16string& x, const std::u16string& s,
                                               dda::IDDAProgressDialog*) {
            calls.push_back({x, s, !map.IsEmpty()});
            return result;
        });
        return task;
    }
};

TEST(RoutingRebuild, RebuildsEachExtractedServiceAndNamesTheMissingOnes) {
    Rebuild r;
    // A copy of the same descriptor under another name makes a second valid service in the same
    // folder, with parks.kvo as its source.
    r.svc.dir.Write("parks.rs", r.svc.dir.Read("streets.rs"));
    // Of the two sources just this one exists in the output folder, so parks counts as not
    // extracted.
    r.out.Write("streets.kvo", "");
    TaskPtr task = r.Task({r.svc.Rs(), r.svc.dir.Win("parks.rs")});
    Tracker tracker;
    task->Run(&tracker);
    ASSERT_EQ(r.calls.size(), 1u) << tracker.Dump();
    EXPECT_EQ(r.calls[0].extracted, r.out.Win("streets.kvo"));
    EXPECT_EQ(r.calls[0].service, r.svc.Rs());
    EXPECT_TRUE(r.calls[0].hasMap);
    // The host has no text for 259: the task's own says which is missing,
    // and the status follows it.
    EXPECT_EQ(task->GetStatus(), dda::kCompletedWithErrors) << tracker.Dump();
    EXPECT_EQ(Narrow(task->GetStatusText()), "The network source tables were not extracted: parks.kvo");
    EXPECT_EQ(tracker.Count(15013), 1) << tracker.Dump();
    // The range covers the services that can be rebuilt, here one of two, so the bar still ends
    // full.
    EXPECT_EQ(tracker.bar.hi, 1);
    EXPECT_EQ(tracker.bar.position, 1);

    // Everything there: status 3 and no message.
    r.calls.clear();
    r.out.Write("parks.kvo", "");
    Tracker all;
    // The same task runs again, so the error status and text of the first run must not carry over.
    task->Run(&all);
    EXPECT_EQ(r.calls.size(), 2u);
    EXPECT_EQ(task->GetStatus(), dda::kSuccessful) << all.Dump();
    EXPECT_TRUE(all.posted.empty()) << all.Dump();
}

TEST(RoutingRebuild, AFailureStopsTheRunAndSaysSo) {
    Rebuild r;
    r.svc.dir.Write("parks.rs", r.svc.dir.Read("streets.rs"));
    r.out.Write("streets.kvo", "");
    r.out.Write("parks.kvo", "");
    // Both sources are present and the recorded rebuild answers 0, so the first call is what stops
    // the run.
    TaskPtr task = r.Task({r.svc.Rs(), r.svc.dir.Win("parks.rs")}, 0);
    Tracker tracker;
    task->Run(&tracker);
    EXPECT_EQ(r.calls.size(), 1u);  // the second service is not tried
    EXPECT_EQ(task->GetStatus(), dda::kFailed);
    EXPECT_EQ(Narrow(task->GetStatusText()), "Unexpected error");  // the host's text of 269
    EXPECT_EQ(tracker.Count(15181), 1) << tracker.Dump();

    // A service without build parameters.
    std::string text = r.svc.dir.Read("streets.rs");
    const std::size_t from = text.find("<build:BuildParameters"), to = text.find("</build:BuildParameters>");
    ASSERT_NE(from, std::string::npos);
    // The erased length reaches from the start of the opening tag to the end of the closing one,
    // because find gives the position where the closing tag begins.
    text.erase(from, to + std::string("</build:BuildParameters>").size() - from);
    r.svc.dir.Write("streets.rs", text);
    r.calls.clear();
    Tracker none;
    // This task's rebuild would answer success, so the failure below can come from the descriptor
    // alone.
    TaskPtr bare = r.Task({r.svc.Rs()});
    bare->Run(&none);
    EXPECT_TRUE(r.calls.empty());
    EXPECT_EQ(bare->GetStatus(), dda::kFailed);
    EXPECT_EQ(none.Count(15042), 1) << none.Dump();
    // The specific message replaces the general one; the two are not posted together.
    EXPECT_EQ(none.Count(15181), 0) << none.Dump();

    // A service that does not load names its file and cause.
    r.svc.dir.Write("streets.rs", "<net:Network");
    Tracker broken;
    // The task was given its service before the file changed. Failing in a new way shows that the
    // descriptor is read on each run and not kept from the last one.
    bare->Run(&broken);
    EXPECT_EQ(bare->GetStatus(), dda::kFailed);
    // Position 0 means that the text begins with the service's path; the cause follows it.
    EXPECT_EQ(Narrow(bare->GetStatusText()).find(Narrow(r.svc.Rs())), 0u) << Narrow(bare->GetStatusText());

    // Without a message lookup: no name, no message, still status 1.
    TaskPtr silent = NewTask({});
    EXPECT_EQ(Narrow(silent->GetName()), "");
    // The descriptor is still the broken one, so the run fails before a rebuild is needed and no
    // callback has to be set.
    silent->AddRoutingService(r.svc.Rs());
    silent->SetOutput(r.out.Win(), u"", u"");
    Tracker quiet;
    silent->Run(&quiet);
    EXPECT_EQ(silent->GetStatus(), dda::kFailed);
    EXPECT_TRUE(quiet.posted.empty());
}

TEST(RoutingRebuild, ServicesShareOneFolderAndPathsStayWithin260Characters) {
    // None of the paths below has to exist: adding a service works on the text of its path.
    TaskPtr task = NewTask({});
    std::u16string cause;
    EXPECT_TRUE(task->AddRoutingService(u"C:\\Data\\a.rs"));
    EXPECT_TRUE(task->AddRoutingService(u"c:/data/B.RS"));  // same folder, another case
    EXPECT_TRUE(task->AddRoutingService(u"C:\\DATA\\A.RS"));  // already there
    EXPECT_FALSE(task->AddRoutingService(u"C:\\Other\\c.rs", &cause));
    EXPECT_NE(Narrow(cause).find("C:\\Data\\"), std::string::npos) << Narrow(cause);
    // The repeated service was answered with true but not added a second time.
    EXPECT_EQ(task->GetServiceCount(), 2);
    // The source keeps the spelling its own service was added with, apart from the slashes, which
    // become backslashes.
    EXPECT_EQ(Narrow(task->GetSourcePath(1)), "c:\\data\\B.kvo");
    // With two services the valid indexes are 0 and 1. The index 2 gives null here and false from
    // SetOIDsMap.
    EXPECT_EQ(task->GetSourcePath(2), nullptr);
    EXPECT_FALSE(task->SetOIDsMap(2, {}));
    // The folder takes 8 characters, the name 260 and the extension 3, so the path has 271 and is
    // refused although the folder matches.
    EXPECT_FALSE(task->AddRoutingService(u"C:\\Data\\" + std::u16string(260, u'x') + u".rs", &cause));
    EXPECT_EQ(Narrow(cause), "the path is longer than 260 characters");
    std::u16string out;
    EXPECT_TRUE(CRoutingIndexRebuilder::MakeNetworkSourcePath(u"C:\\d.x\\net.rs", out));
    // The extension of the file name is replaced, while the dot in the folder name stays as it is.
    EXPECT_EQ(Narrow(out), "C:\\d.x\\net.kvo");
    // The limit applies to the result: 257 characters and .rs make 260, which fits, but .kvo makes
    // 261.
    EXPECT_FALSE(CRoutingIndexRebuilder::MakeNetworkSourcePath(std::u16string(257, u'n') + u".rs", out));
}

}  // namespace
