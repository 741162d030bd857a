// The geocoding extension and its rebuild task over real tables: the west
// Oakland streets with two attribute indexes and a lookup index beside them,
// "extracted" into another folder.
#include <gtest/gtest.h>

#include "engine/extensions/FileHelpers.h"
#include "engine/extensions/geocode/GeocodeExtension.h"
#include "engine/extensions/geocode/GeocodeIndexRebuilder.h"
#include "engine/Bixx/encoders/Encoders.h"
#include "engine/geocode/writer/BuildDriver.h"
#include "engine/geocode/writer/FieldDescriptions.h"
#include "tests/engine/Bixx/build/BuildFixture.h"
#include "tests/engine/extensions/geocode/FakeProject.h"
#include "tests/support/TempDir.h"
#include "platform/win32/threads.h"

namespace {

using build_test::BuildOne;
using build_test::FieldsText;
using build_test::Recorder;
using build_test::W;
using geocode_test::Tracker;
using testsupport::TempDir;
namespace fs = std::filesystem;

// The Zip filter draws on two columns, one for each side of the street, while the required Street
// feature draws on a single one.
constexpr const char kFields[] =
    "<LookupIndexFields>"
    "<Filter name=\"Zip\"><Source name=\"zip_l\"/><Source name=\"zip_r\"/></Filter>"
    "<Feature name=\"Street\" required=\"1\"><Source name=\"name\"/></Feature>"
    "</LookupIndexFields>";

// Builds a lookup index directly, without the rebuild task. The columns must be resolved before
// the rows are written, because ResolveColumns works on the same d.info that the writer then
// takes. The fields are fixed, so the index set up beside the source and the one built later for
// comparison differ only through their tables.
void WriteLookupIndex(const std::string& table, const std::string& index) {
    geocode::SFieldDescriptions d = geocode::ParseFieldDescriptions(kFields, "fields.xml");
    CMyUnkPtr<geocode::CKvoLookupTable> t(new geocode::CKvoLookupTable(table));
    geocode::ResolveColumns(d.info, d.filterSources, d.featureSources, *t, table);
    geocode::CKvoLookupRows rows(*t);
    geocode::LookupIndexWriter writer;
    geocode::WriteFileReplacing(index, writer.Write(rows, d.info));
}

// The names are sorted, so tests can compare them with a fixed list whatever order the file system
// returns.
std::vector<std::string> Listing(const std::string& folder) { return testsupport::SortedListing(folder); }

// in/: streets.kvo with streets.idx (Highway, Kmh), streets.idi, the lookup
// index streets.lix and its locators; out/: the extracted streets.kvo.
struct Streets {
    TempDir dir{"geocode-rebuild"};
    // These initialisers use dir, so dir has to be declared before them: members are initialised
    // in the order of their declaration.
    std::string in = dir.File("in"), out = dir.File("out");
    Streets() {
        // This creates the folder in/ as well. The output side gets no streets.idx folder here;
        // the rebuild has to provide it.
        fs::create_directories(in + "/streets.idx");
        fs::create_directories(out);
        // Both tables are written from one loaded source, so the columns that the indexes name
        // exist in each of them.
        const shptable::Source s = shptable::Load(QUILLON_TEST_DATA_DIR "/streets/west_oakland/streets", 0x900);
        shptable::Write(s, in + "/streets", 0x900, 20);
        shptable::Write(s, out + "/streets", 0x900, 7);
        Recorder status;
        // The indexes are built over the table written above, so the table has to come first. The
        // two differ in encoder and flags: Highway uses the character encoder, Kmh the unsigned
        // one together with the id type flag.
        BuildOne(in + "/streets.kvo", in + "/streets.idx/Highway.ixx", kvo2x0ixx::kWidth32,
                 kvo2x0ixx::CharCodeEncoder::kClassId, FieldsText("highway", "3"), &status);
        BuildOne(in + "/streets.kvo", in + "/streets.idx/Kmh.ixx", kvo2x0ixx::kWidth32 | kvo2x0ixx::kIdTypeFlag,
                 kvo2x0ixx::UintEncoder::kClassId, FieldsText("kmh"), &status);
        WriteLookupIndex(in + "/streets.kvo", in + "/streets.lix");
        // The descriptor ties the files to the table: attribute indexes are listed by path alone,
        // the lookup index by path and identifier. The identifier Streets is what the .ls locators
        // below refer to.
        build_test::WriteText(in + "/streets.idi",
                              "<KVOINDEXDESCRIPTORFILE><ATTRIBUTEINDEXES>"
                              "<ATTRIBUTEINDEX path=\".\\streets.idx\\Highway.ixx\"/>"
                              "<ATTRIBUTEINDEX path=\".\\streets.idx\\Kmh.ixx\"/>"
                              "</ATTRIBUTEINDEXES><LOOKUPINDEXES>"
                              "<LOOKUPINDEX path=\"streets.lix\" id=\"Streets\"/>"
                              "</LOOKUPINDEXES></KVOINDEXDESCRIPTORFILE>");
        // Both .ls files get the same text and so name the same lookup index, which lets a test
        // check that it is built once for two locators.
        const std::string ls =
            "<?xml version=\"1.0\"?><LookupLocator><LookupDescriptor>"
            "<Source path=\"streets.kvo\" indexID=\"Streets\"/></LookupDescriptor></LookupLocator>\n";
        build_test::WriteText(in + "/streets.ls", ls);
        build_test::WriteText(in + "/again.ls", ls);
        build_test::WriteText(in + "/streets.loc", "[Locator]\r\nSource = streets.kvo:streets\r\n");
    }
    std::u16string In(const char* name) const { return W(in + "/" + name); }
};

// A project extracting in/streets.kvo to out/, with the locators' keys.
struct ProjectRun {
    // The application outlives the project, whose tasks hold its message map.
    geocode_test::Application application;
    geocode_test::Project project;
    geocode_test::ExtractionTask* extraction;
    dda::IDDAExtension* extension = nullptr;
    ProjectRun(const Streets& s, const std::vector<std::u16string>& locators, const std::u16string& format = u"KVO") {
        // The extraction task is owned by this struct: the destructor deletes it.
        extraction = new geocode_test::ExtractionTask(W(s.in + "/streets.kvo"), W(s.out + "/streets.kvo"));
        extraction->refs = 0;
        project.AddTask(extraction);
        project.properties.values[u"FORMAT"] = format;
        // The keys are ADDRESS_LOCATOR0, ADDRESS_LOCATOR1 and so on. The index is turned into a
        // single character by adding it to '0', so this works for ten locators at most.
        for (size_t i = 0; i < locators.size(); ++i)
            project.properties.values[u"ADDRESS_LOCATOR" + std::u16string(1, char16_t(u'0' + i))] = locators[i];
        EXPECT_TRUE(geocodeext::CreateGeocodeExtension(&extension));
        extension->Initialize(&application);
        // Configuring reads the properties, so the format and the locator keys have to be in place
        // before this call.
        extension->ConfigureProject(&project);
    }
    // The extension is shut down and released while the project and all its tasks still exist.
    // Only then is the extraction task deleted and its entry dropped.
    ~ProjectRun() {
        extension->Shutdown();
        extension->Release();
        // The loop takes each entry by reference so that it can be set to null in place. The null
        // is erased after the loop, because erasing inside it would invalidate the iteration.
        for (dda::IDDATask*& t : project.tasks)
            if (t == extraction) {
                delete extraction;
                t = nullptr;
            }
        std::erase(project.tasks, nullptr);
    }
    // Finds the task by its type name, or returns null when the extension added none. The pointer
    // is borrowed: no reference is added, and it is good only while the project holds the task.
    dda::IDDATask* Rebuilder() {
        for (dda::IDDATask* t : project.tasks)
            if (std::u16string(t->GetTypeName()) == u"GeocodeIXXExtractor") return t;
        return nullptr;
    }
};

TEST(GeocodeRebuild, RebuildsIndexesLocatorsAndTheLookupIndexOnce) {
    Streets s;
    ProjectRun run(s, {s.In("streets.loc"), s.In("streets.ls"), s.In("again.ls")});
    dda::IDDATask* task = run.Rebuilder();
    ASSERT_NE(task, nullptr);
    EXPECT_EQ(task->GetPriority(), -10);
    EXPECT_EQ(std::u16string(task->GetName()), u"Geocode Index Extractor");
    Tracker tracker;
    task->Run(&tracker);
    EXPECT_EQ(task->GetStatus(), dda::kSuccessful) << tracker.Dump();
    // Each rebuilt index consists of two files, the .ixx and an .xml of the same name.
    EXPECT_EQ(Listing(s.out + "/streets.idx"),
              (std::vector<std::string>{"Highway.ixx", "Highway.xml", "Kmh.ixx", "Kmh.xml"}));
    // Two attribute indexes and one lookup index, although two locators
    // name it; the progress total is 2 + 2 and every step was taken.
    EXPECT_EQ(tracker.Count(15113), 3) << tracker.Dump();
    EXPECT_EQ(tracker.Count(15114), 3) << tracker.Dump();
    // The total is two attribute indexes plus two lookup locators. The second lookup locator takes
    // its step although its index is already built, which is why the bar reaches 4 with only 3
    // indexes created.
    EXPECT_EQ(tracker.bar.hi, 4);
    EXPECT_EQ(tracker.bar.position, 4);
    std::vector<std::u16string> summaries;
    for (const geocode_test::Message& m : tracker.posted)
        if (m.id == 15115) summaries.push_back(m.text);
    // Attribute indexes and lookup indexes are summed up in separate messages, in that order.
    EXPECT_EQ(summaries, (std::vector<std::u16string>{u"2 index created", u"1 index created"}));
    // The extracted table has the same name as its source, so the renamed copy comes out equal to
    // the original text.
    EXPECT_EQ(build_test::ReadText(s.out + "/streets.loc"), "[Locator]\r\nSource = streets.kvo:streets\r\n");
    EXPECT_EQ(build_test::ReadText(s.out + "/streets.ls"), build_test::ReadText(s.in + "/streets.ls"));
    const std::string idi = build_test::ReadText(s.out + "/streets.idi");
    EXPECT_NE(idi.find("<ATTRIBUTEINDEX path = \".\\streets.idx\\Highway.ixx\"/>"), std::string::npos) << idi;
    EXPECT_NE(idi.find("<LOOKUPINDEX path = \"streets.lix\" id = \"Streets\"/>"), std::string::npos) << idi;
    // The rebuilt lookup index is the one a first build over the extracted
    // table writes.
    WriteLookupIndex(s.out + "/streets.kvo", s.dir.File("direct.lix"));
    // The files are compared whole, so a rebuilt index that merely opens and answers queries would
    // not be enough.
    EXPECT_EQ(build_test::ReadText(s.out + "/streets.lix"), build_test::ReadText(s.dir.File("direct.lix")));

    // A second run finds every index done.
    Tracker again;
    task->Run(&again);
    EXPECT_EQ(again.Count(15113), 1) << again.Dump();  // the lookup index only
}

TEST(GeocodeRebuild, AFailedBuildLeavesNothingUnderItsNames) {
    Streets s;
    // Every query reaches the tracker, which asks to stop: each build fails.
    ULONGLONG now = 0;
    // Every reading of the clock moves it on by 5000 ticks, so a check that waits for time to pass
    // finds it passed at each call.
    win32::testing::SetTickCountSource([&now] { return now += 5000; });
    ProjectRun run(s, {s.In("streets.loc")});
    Tracker tracker;
    // With go cleared, the tracker answers each query with a request to stop.
    tracker.go = false;
    run.Rebuilder()->Run(&tracker);
    // The clock source refers to the local variable now, so it must be removed before this test
    // returns; a later test would otherwise read through a dangling reference.
    win32::testing::SetTickCountSource(nullptr);
    std::vector<std::string> left;
    // The search is for the extension anywhere in the name, so a leftover such as Highway.ixx.tmp
    // would be caught as well.
    for (const std::string& name : Listing(s.out + "/streets.idx"))
        if (name.find(".ixx") != std::string::npos || name.find(".xml") != std::string::npos) left.push_back(name);
    EXPECT_EQ(left, std::vector<std::string>{}) << tracker.Dump();
    // The text searched for matches an entry but not the enclosing ATTRIBUTEINDEXES element, so an
    // empty list in the descriptor passes.
    EXPECT_EQ(build_test::ReadText(s.out + "/streets.idi").find("ATTRIBUTEINDEX path"), std::string::npos);
    EXPECT_EQ(tracker.Count(15114), 0) << tracker.Dump();
}

TEST(GeocodeRebuild, MissingTablesAreNamedInAWarning) {
    Streets s;
    // The extraction task still names out/streets.kvo as its output, but no table is there when
    // the rebuild runs.
    fs::remove(s.out + "/streets.kvo");
    fs::remove(s.out + "/streets.kvi");
    ProjectRun run(s, {s.In("streets.loc"), s.In("streets.ls")});
    Tracker tracker;
    dda::IDDATask* task = run.Rebuilder();
    ASSERT_NE(task, nullptr);
    task->Run(&tracker);
    EXPECT_EQ(task->GetStatus(), dda::kCompletedWithErrors) << tracker.Dump();
    // Two locators name the table, yet the warning lists it once.
    EXPECT_EQ(std::u16string(task->GetStatusText()), u"Not extracted: streets.kvo");
    EXPECT_EQ(tracker.Count(15113), 0);
    // A simple locator is not copied when its extracted table is missing.
    EXPECT_FALSE(fs::exists(s.out + "/streets.loc"));
    // The lookup locator's one step makes the whole bar.
    EXPECT_EQ(tracker.bar.hi, 1);
    EXPECT_EQ(tracker.bar.position, 1);

    // Nothing at all to build (n = 0): the bar is shown full.
    ProjectRun bare(s, {s.In("streets.loc")});
    Tracker none;
    bare.Rebuilder()->Run(&none);
    // The range ends at 1, not 0, so that position 1 of 1 shows a finished bar.
    EXPECT_EQ(none.bar.hi, 1);
    EXPECT_EQ(none.bar.position, 1);
}

// An attribute index the source's descriptor names that is on no disk (no
// index file, no parameter file) is not rebuilt, with a warning naming it
// and the descriptor; the indexes on disk are rebuilt as before.
TEST(GeocodeRebuild, AnIndexTheDescriptorNamesButNoDiskHoldsIsWarnedOf) {
    Streets s;
    std::string idi = build_test::ReadText(s.in + "/streets.idi");
    // Replacing zero characters inserts the extra entry just before the closing tag and leaves the
    // two real entries in place.
    idi.replace(idi.find("</ATTRIBUTEINDEXES>"), 0, "<ATTRIBUTEINDEX path=\".\\streets.idx\\Gone.ixx\"/>");
    build_test::WriteText(s.in + "/streets.idi", idi);
    ProjectRun run(s, {s.In("streets.loc")});
    Tracker tracker;
    run.Rebuilder()->Run(&tracker);
    std::vector<std::u16string> warnings;
    // Other messages are posted during the run, so warnings are picked by level and by the name of
    // the missing index.
    for (const geocode_test::Message& m : tracker.posted)
        if (m.level == dda::kWarning && m.text.find(u"Gone.ixx") != std::u16string::npos) warnings.push_back(m.text);
    ASSERT_EQ(warnings.size(), 1u) << tracker.Dump();
    // The warning gives the resolved path: .\streets.idx\Gone.ixx in the descriptor becomes the
    // source folder followed by streets.idx\Gone.ixx.
    EXPECT_NE(warnings[0].find(W(s.in + "/") + u"streets.idx\\Gone.ixx"), std::u16string::npos) << tracker.Dump();
    EXPECT_NE(warnings[0].find(u" named in " + s.In("streets.idi")), std::u16string::npos) << tracker.Dump();
    EXPECT_EQ(Listing(s.out + "/streets.idx"),
              (std::vector<std::string>{"Highway.ixx", "Highway.xml", "Kmh.ixx", "Kmh.xml"}));
}

TEST(GeocodeRebuild, ALookupIndexPathLeavingTheOutputFolderIsRefused) {
    // Three ways out of the folder: straight to the parent, from the root, and down before going
    // up. The last goes from out/ to out/sub, back to out/, then to its parent, so it ends at the
    // same place as the first.
    for (const char* path : {"..\\escaped.lix", "\\tmp\\escaped.lix", "sub\\..\\..\\escaped.lix"}) {
        // Each path gets new folders, so files built for the path before cannot affect the result.
        Streets s;
        std::string idi = build_test::ReadText(s.in + "/streets.idi");
        idi.replace(idi.find("path=\"streets.lix\""), 19, std::string("path=\"") + path + "\"");
        build_test::WriteText(s.in + "/streets.idi", idi);
        ProjectRun run(s, {s.In("streets.ls")});
        Tracker tracker;
        dda::IDDATask* task = run.Rebuilder();
        ASSERT_NE(task, nullptr) << path;
        task->Run(&tracker);
        // The refusal does not abort the run: it ends with errors noted.
        EXPECT_EQ(task->GetStatus(), dda::kCompletedWithErrors) << path << "\n" << tracker.Dump();
        const std::u16string warning = task->GetStatusText();
        // The warning names the source descriptor that holds the path, so a user can find the
        // entry.
        EXPECT_NE(warning.find(W(s.in + "/") + u"streets.idi"), std::u16string::npos) << tracker.Dump();
        EXPECT_FALSE(fs::exists(s.dir.File("escaped.lix"))) << path;
        EXPECT_FALSE(fs::exists("/tmp/escaped.lix")) << path;
        // The attribute indexes are built; the lookup index is not.
        for (const geocode_test::Message& m : tracker.posted)
            EXPECT_EQ(m.id == 15113 && m.text.find(u"escaped") != std::u16string::npos, false) << tracker.Dump();
        EXPECT_EQ(tracker.Count(15113), 2) << path;
    }
}

TEST(GeocodeRebuild, ACompositeFollowsItsMembers) {
    Streets s;
    build_test::WriteText(s.in + "/first.loc", "[Locator]\r\nSource = streets.kvo:streets\r\n");
    // The composite has two local members, first and streets; streets.loc comes from the fixture.
    build_test::WriteText(s.in + "/all.loc",
                          "CL.Locator0 = A\r\nCL.Locator1 = B\r\n"
                          "CL.A.Name = first\r\nCL.A.LocWks = path=\".\"; type=local\r\nCL.A.Enabled = TRUE\r\n"
                          "CL.B.Name = streets\r\nCL.B.LocWks = path=\".\"; type=local\r\nCL.B.Enabled = TRUE\r\n");
    geocodeext::CGeocodeIndexRebuilder task{CMyUnkPtr<ext::CGetCodeRtImpl>()};
    // The task lives on the stack. This extra reference is never given back, so paired AddRef and
    // Release calls cannot bring the count down to its starting value.
    task.AddRef();
    ASSERT_TRUE(task.AddAddressLocator(s.In("all.loc")));
    std::vector<std::u16string> names;
    for (int i = 0; i < task.AddressLocatorCount(); ++i) names.push_back(task.AddressLocatorName(i));
    // Members are listed from the last to the first, and the composite follows them. It has to
    // come after them, because copying a composite switches off each member whose copy is not yet
    // in the output folder.
    EXPECT_EQ(names, (std::vector<std::u16string>{u"streets.loc", u"first.loc", u"all.loc"}));
    EXPECT_EQ(task.GetDataSetCount(), 1);  // both members name streets.kvo
    // The folder is taken from the locator added first, and later ones are measured against it.
    EXPECT_EQ(task.LocatorsFolder(), W(s.in + "/"));
    // A locator outside that folder is refused.
    TempDir other("geocode-other");
    other.Write("x.loc", "[Locator]\r\nSource = x.kvo:x\r\n");
    // The file exists and holds a valid simple locator, so its folder is the only ground for
    // refusal.
    EXPECT_FALSE(task.AddAddressLocator(other.Win("x.loc")));
    EXPECT_FALSE(task.AddLookupIndexLocator(other.Win("x.ls")));
}

TEST(GeocodeExtension, ProjectsThatGetNoTask) {
    Streets s;
    struct Case {
        const char* what;
        std::u16string format;
        std::vector<std::u16string> locators;
        bool task;
    };
    TempDir other("geocode-other");
    other.Write("x.loc", "[Locator]\r\nSource = streets.kvo:streets\r\n");
    const Case cases[] = {
        {"kvo in lower case", u"kvo", {s.In("streets.loc")}, true},
        {"shapefiles", u"SHP", {s.In("streets.loc")}, false},
        {"another extension only", u"KVO", {s.In("streets.idi")}, false},
    };
    for (const Case& c : cases) {
        // The constructor already configures the project, so it is enough to look for the task
        // afterwards; nothing is run.
        ProjectRun run(s, c.locators, c.format);
        EXPECT_EQ(run.Rebuilder() != nullptr, c.task) << c.what;
    }
    // A second configuration adds no second task.
    ProjectRun run(s, {s.In("streets.loc")});
    run.extension->ConfigureProject(&run.project);
    // The two tasks are the extraction and one rebuild task. The constructor made the first
    // configuration, and the call above is the second.
    EXPECT_EQ(run.project.GetTaskCount(), 2);
}

TEST(GeocodeExtension, ARefusedLocatorIsWarnedOfWhenTheTaskRuns) {
    Streets s;
    TempDir other("geocode-other");
    other.Write("x.loc", "[Locator]\r\nSource = streets.kvo:streets\r\n");
    // The copies in the second folder are valid locators, so they are refused for where they lie
    // and not for what they contain.
    other.Write("x.ls", build_test::ReadText(s.in + "/streets.ls"));
    build_test::WriteText(s.in + "/bad.loc", "no locator here\r\n");
    // The composite itself is well formed, but its only member, gone.loc, is never written.
    build_test::WriteText(s.in + "/all.loc",
                          "CL.Locator0 = A\r\nCL.A.Name = gone\r\nCL.A.LocWks = path=\".\"; type=local\r\n"
                          "CL.A.Enabled = TRUE\r\n");
    // In both cases that use this ending, the locator from the source folder is listed first and
    // so fixes the folder the other one is compared with.
    const std::u16string folder = u"it does not lie in the locators' folder " + W(s.in + "/");
    struct Case {
        const char* what;
        std::vector<std::u16string> locators;
        std::u16string warning;
    };
    const Case cases[] = {
        {"a locator in a second folder", {s.In("streets.loc"), other.Win("x.loc")},
         u"The address locator " + other.Win("x.loc") + u" is refused: " + folder},
        {"a lookup-index locator in a second folder", {s.In("streets.ls"), other.Win("x.ls")},
         u"The lookup-index locator " + other.Win("x.ls") + u" is refused: " + folder},
        {"a missing locator", {s.In("missing.loc")},
         u"The address locator " + s.In("missing.loc") + u" is refused: it does not open"},
        {"no locator", {s.In("bad.loc")},
         u"The address locator " + s.In("bad.loc") + u" is refused: it is no address locator"},
        {"a composite with a missing member", {s.In("all.loc")},
         u"The address locator " + s.In("all.loc") + u" is refused: its member " + s.In("gone.loc") +
             u" is refused: it does not open"},
    };
    // Taken before any run. No case may write to the output folder, so one listing serves for all
    // of them.
    const std::vector<std::string> extracted = Listing(s.out);
    for (const Case& c : cases) {
        ProjectRun run(s, c.locators);
        dda::IDDATask* task = run.Rebuilder();
        // A refused locator still leads to a task, since the refusal is reported only when that
        // task runs.
        ASSERT_NE(task, nullptr) << c.what;
        EXPECT_EQ(run.project.GetTaskCount(), 2) << c.what;  // nothing extracted for it
        Tracker tracker;
        task->Run(&tracker);
        // The run posts the warning, rebuilds nothing and lets the tasks
        // after it run.
        EXPECT_EQ(task->GetStatus(), dda::kCompletedWithErrors) << c.what;
        // This is an assertion because the lines below read the first message, which must exist.
        ASSERT_EQ(tracker.posted.size(), 1u) << c.what << "\n" << tracker.Dump();
        EXPECT_EQ(tracker.posted[0].level, dda::kWarning) << c.what;
        // For the composite the reasons are nested: all.loc is refused because its member gone.loc
        // is refused, because that does not open. The common ending follows once.
        EXPECT_EQ(tracker.posted[0].text, c.warning + u"; no geocoding index is rebuilt.") << tracker.Dump();
        EXPECT_EQ(std::u16string(task->GetStatusText()), tracker.posted[0].text) << c.what;
        EXPECT_EQ(Listing(s.out), extracted) << c.what;
        // The bar is shown full even though no index was built.
        EXPECT_EQ(tracker.bar.position, tracker.bar.hi) << c.what;
    }
}

TEST(GeocodeExtension, TheSearchBesideTheSourcesNeedsExactlyTrue) {
    Streets s;
    for (const char16_t* value : {u"TRUE", u"true"}) {
        // No locator keys are given, so the constructor's own configuration has nothing to work
        // on. The property is set afterwards, and the second configuration decides.
        ProjectRun run(s, {});
        run.project.properties.values[u"AUTO_SEARCH_ADDRESS_LOCATORS"] = value;
        run.extension->ConfigureProject(&run.project);
        // The value is compared with its case, unlike FORMAT, where kvo in lower case is accepted.
        EXPECT_EQ(run.Rebuilder() != nullptr, std::u16string(value) == u"TRUE");
    }
    // Two extraction tasks in one folder: each match once.
    geocode_test::Project project;
    // Both sources lie in the same folder, and other.kvo does not exist: only the folder part of
    // the path matters to the search.
    geocode_test::ExtractionTask a(W(s.in + "/streets.kvo"), u""), b(W(s.in + "/other.kvo"), u"");
    project.AddTask(&a);
    project.AddTask(&b);
    std::vector<std::u16string> found;
    ASSERT_TRUE(ext::FindFilesBesideSources(&project, u"*.ls", found));
    // The matches come in name order, without the doubles that searching the folder for each task
    // would give.
    EXPECT_EQ(found, (std::vector<std::u16string>{s.In("again.ls"), s.In("streets.ls")}));
    // a and b are declared after the project and are destroyed before it, so the list is emptied
    // while its pointers are still good.
    project.tasks.clear();
}

TEST(GeocodeExtension, LocatorKeys) {
    geocode_test::Properties p;
    std::vector<std::u16string> loc, ls;
    // Index 0 unset, 1 set: nothing is read.
    p.values[u"ADDRESS_LOCATOR1"] = u"C:/d/a.loc";
    // Reading stops at the first index that is not set, so a gap at 0 hides the locator at 1.
    EXPECT_FALSE(geocodeext::DDAGeocodeExtension::ReadLocatorProperties(&p, loc, ls));
    EXPECT_TRUE(loc.empty());
    p.values[u"ADDRESS_LOCATOR0"] = u"C:/d/b.txt";
    p.values[u"ADDRESS_LOCATOR2"] = u"C:/d/c.LS";
    // Index 0 now closes the gap, although b.txt has neither extension and lands in no list. The
    // extension matches in either case, as c.LS shows, and slashes become backslashes. None of the
    // files has to exist.
    EXPECT_TRUE(geocodeext::DDAGeocodeExtension::ReadLocatorProperties(&p, loc, ls));
    EXPECT_EQ(loc, std::vector<std::u16string>{u"C:\\d\\a.loc"});
    EXPECT_EQ(ls, std::vector<std::u16string>{u"C:\\d\\c.LS"});
}

}  // namespace
