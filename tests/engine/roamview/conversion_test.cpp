// The conversion task end to end: Kvo tables written from the Ontario
// shapefiles into an output folder, a project whose extraction tasks name
// them, the catalogue installed where the registry says, and the written
// document compared with a hand-written one.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>

#include "engine/roamview/Extension.h"
#include "extractor/kvowriter/ShapefileLoader.h"
#include "platform/win32/paths.h"
#include "platform/win32/registry.h"
#include "tests/engine/roamview/fakes.h"
#include "tests/support/TempDir.h"

namespace {

namespace fs = std::filesystem;

// Paths bound for the registry, the project's properties or an expected message go through here,
// while the test's own file work keeps the host form.
std::u16string Win(const fs::path& p) { return win32::FromHostPath(p.string()); }

std::string Read(const fs::path& p) {
    // Binary mode keeps the byte order mark and the line ends as written, which the Ontario test
    // checks. A file that cannot be opened gives an empty string.
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// One element per line, without indentation, byte order mark, line-end
// style or the blank the writer leaves before ">" and "/>".
std::string Canonical(const std::string& text) {
    std::string s = text.rfind("\xEF\xBB\xBF", 0) == 0 ? text.substr(3) : text;
    std::istringstream in(s);
    std::string line, out;
    // Turns a line ending in "sthwy1" > into one ending in "sthwy1">, and likewise for a blank
    // before "/>". Static, so the pattern is compiled once.
    static const std::regex blankBeforeClose("\\s+(/?>)$");
    while (std::getline(in, line)) {
        // The carriage return is trimmed with the blanks, because getline splits at the line feed
        // only. Lines with nothing else on them are dropped.
        const size_t a = line.find_first_not_of(" \t\r");
        if (a == std::string::npos) continue;
        const size_t b = line.find_last_not_of(" \t\r");
        // Only the ends of a line are changed; the order of attributes and the spacing between
        // them still count in a comparison.
        out += std::regex_replace(line.substr(a, b - a + 1), blankBeforeClose, "$1") + "\n";
    }
    return out;
}

// Returns void because the fatal ASSERT macros need that. A failed one leaves this function only;
// the caller goes on.
void SetInstallDir(const std::u16string& folder) {
    HKEY key = nullptr;
    // Opens the key if it exists and creates it otherwise, so repeated calls just replace the
    // value.
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Vosk\\Teldra", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                              nullptr),
              ERROR_SUCCESS);
    // The size of a REG_SZ value is given in bytes and includes the terminator: a folder of 10
    // characters is passed as 22.
    ASSERT_EQ(RegSetValueExW(key, u"InstallDir", 0, REG_SZ, reinterpret_cast<const BYTE*>(folder.c_str()),
                             static_cast<DWORD>((folder.size() + 1) * sizeof(WCHAR))),
              ERROR_SUCCESS);
    RegCloseKey(key);
}

struct Layer {
    // Goes into TASK_LAYERS as it stands, so it may name several layers, as "Major; Minor" does.
    const char16_t* name;
    // Names both the source shapefile and the table written from it.
    const char* dataset;
};

// The tables and the installed catalogue are costly and shared by the whole suite through static
// members; the tracker belongs to one test. Output files stay in the shared folder from test to
// test, so a check that a file is absent also covers one left by an earlier test.
class ConversionTest : public ::testing::Test {
protected:
    // Runs once a suite, and once more for RendererTest, which inherits it and counts as a suite
    // of its own. Each run makes a new scratch folder after TearDownTestSuite has let go of the
    // last one.
    static void SetUpTestSuite() {
        s_scratch = std::make_unique<testsupport::TempDir>("roamview");
        s_root = s_scratch->Path();
        fs::create_directories(s_root / "out");
        // The variable is set here because the first SetUp already writes to the registry through
        // SetInstallDir.
        fs::create_directories(s_root / "registry");
        ::setenv("WIN32_REGISTRY_DIR", (s_root / "registry").string().c_str(), 1);
        for (const char* name : {"popplaces", "roads", "ontdrainage", "boundaries"}) {
            const shptable::Source source = shptable::Load(std::string(QUILLON_TEST_DATA_DIR "/ontario/") + name, 0x900);
            // The name without extension is the same path that Run later gives as a task's output,
            // which is how a layer and its table are brought together.
            shptable::Write(source, (s_root / "out" / name).string(), 0x900, 1000);
        }
        fs::create_directories(s_root / "install" / "Bin");
        // The engine looks for the catalogue under Bin in the folder that InstallDir names, so the
        // copy has to keep this name and place.
        fs::copy_file(QUILLON_TEST_DATA_DIR "/../../data/Bin/VantorqSymbols.xml",
                      s_root / "install" / "Bin" / "VantorqSymbols.xml", fs::copy_options::overwrite_existing);
    }
    static void TearDownTestSuite() { s_scratch.reset(); }
    void SetUp() override {
        // Written anew for each test, since some tests point the value elsewhere or delete it.
        SetInstallDir(Win(s_root / "install"));
        // Message texts by id. The expected strings in the tests are these with each '%s' filled
        // in, so a change here has to be made there too.
        tracker.texts = {
            {15018, u"Cannot read the symbol catalogue '%s'."},
            {15057, u"Layer '%s': no catalogue symbol for the shield, '%s' used."},
            {15121, u"ROAMVIEW file was created successfully."},
            {15128, u"Creating ROAMVIEW file"},
            {15021, u"Writing the ROAMVIEW file failed."},
            {15015, u"No layer was written."},
        };
    }

    // Runs the conversion of a document over extraction tasks of the layers;
    // returns the task's status.
    int Run(const fs::path& document, const char16_t* frame, std::initializer_list<Layer> layers,
            const std::map<std::u16string, std::u16string>& extra = {}, dda::IDDATrackCancel* runTracker = nullptr) {
        std::vector<std::unique_ptr<rvtest::ExtractionTask>> tasks;  // outlive the project
        rvtest::Project project;
        // The extra properties go in first, so the document and output paths set next win over
        // entries of the same name.
        project.properties.values = extra;
        project.properties.values[u"DOCUMENT_PATH"] = Win(document);
        project.properties.values[u"OUTPUT_PATH"] = Win(s_root / "out");
        // A null frame leaves DATAFRAME unset; the documents that the tests build themselves hold
        // one frame each.
        if (frame) project.properties.values[u"DATAFRAME"] = frame;
        for (const Layer& l : layers) {
            tasks.push_back(std::make_unique<rvtest::ExtractionTask>());
            rvtest::ExtractionTask* task = tasks.back().get();
            // The source is the shapefile that the map document's layer refers to, and the output
            // is its table without ".kvo".
            task->source = Win(fs::path(QUILLON_TEST_DATA_DIR "/ontario") / (std::string(l.dataset) + ".shp"));
            task->output = Win(s_root / "out" / l.dataset);
            task->properties.values = {{u"TASK_LAYERS", l.name}, {u"SHAPEFIELD", u"0"}, {u"GENSHAPES", u"TRUE"}};
            project.AddTask(task);
        }
        dda::IDDAExtension* extension = nullptr;
        EXPECT_TRUE(roamview::CreateRoamviewExtension(&extension));
        // No application is given here, so no message map either; WithoutDocumentPathNothingRuns
        // covers the case with one.
        extension->Initialize(nullptr);
        extension->ConfigureProject(&project);
        // ConfigureProject appends the conversion task behind the extraction tasks: four layers
        // give five tasks, and back() is the one to run.
        EXPECT_EQ(project.tasks.size(), layers.size() + 1);
        dda::IDDATask* task = project.tasks.back();
        EXPECT_EQ(task->GetPriority(), -100);
        task->Run(runTracker ? runTracker : static_cast<dda::IDDATrackCancel*>(&tracker));
        // In these tests 3 is a finished conversion, 1 a failed one and 0 a task that had nothing
        // to do. The status is read before the extension is released, so the task is not used
        // after that.
        const int status = task->GetStatus();
        extension->Release();
        return status;
    }

    // The written file takes its name from the map document, so labels.dyx becomes labels.roamview
    // in the output folder.
    fs::path Output(const char* title) const { return s_root / "out" / (std::string(title) + ".roamview"); }

    static void ExpectWellFormed(const fs::path& file) {
        // Without xmllint on the machine the check is skipped and the test still passes.
        if (std::system("command -v xmllint > /dev/null 2>&1") != 0) return;
        EXPECT_EQ(std::system(("xmllint --noout '" + file.string() + "'").c_str()), 0) << file;
    }

    static inline std::unique_ptr<testsupport::TempDir> s_scratch;
    // Valid only while s_scratch holds its folder, that is between SetUpTestSuite and
    // TearDownTestSuite.
    static inline fs::path s_root;
    rvtest::Tracker tracker;
};

// The layer names as the Ontario map document spells them, each with the dataset behind it. The
// array behind the list lives as long as the list itself, so it can be used from any test.
const std::initializer_list<Layer> kOntarioLayers = {
    {u"Places", "popplaces"}, {u"Roads", "roads"}, {u"Ontario drainage", "ontdrainage"}, {u"Provinces", "boundaries"}};

TEST_F(ConversionTest, OntarioDocumentMatchesTheHandWrittenOne) {
    ASSERT_EQ(Run(QUILLON_TEST_DATA_DIR "/mapdocs/ontario.dyx", u"Ontario", kOntarioLayers), 3);
    const fs::path out = Output("ontario");
    ASSERT_TRUE(fs::exists(out));
    const std::string text = Read(out);
    // The mark and the line ends are checked on the raw text, because Canonical removes both
    // before the comparison.
    EXPECT_EQ(text.substr(0, 3), "\xEF\xBB\xBF");
    EXPECT_NE(text.find("\r\n"), std::string::npos);
    EXPECT_EQ(Canonical(text), Canonical(Read(QUILLON_TEST_DATA_DIR "/roamview/ontario.roamview")));
    ExpectWellFormed(out);
    EXPECT_EQ(tracker.progress.back(), u"ROAMVIEW file was created successfully.");
}

TEST_F(ConversionTest, LabelConditionsShieldsAndCatalogueSymbols) {
    ASSERT_EQ(Run(QUILLON_TEST_DATA_DIR "/roamview/labels.dyx", nullptr, {{u"Places", "popplaces"}, {u"Roads", "roads"}}), 3);
    const fs::path out = Output("labels");
    EXPECT_EQ(Canonical(Read(out)), Canonical(Read(QUILLON_TEST_DATA_DIR "/roamview/labels.roamview")));
    ExpectWellFormed(out);
}

// A catalogue that is missing, has another root or a bad attribute: message
// 267 names its path, the run goes on, and shields fall back to "sthwy1".
TEST_F(ConversionTest, UnreadableCatalogueGivesMessage267AndTheDefaultShield) {
    struct Case {
        const char* name;
        const char* content;  // null: no file
    } cases[] = {
        {"missing", nullptr},
        {"root", "<OTHERSYMBOLS><SYMBOLS/></OTHERSYMBOLS>"},
        {"attribute", "<ROAMVIEWSYMBOLS><POINTS><POINT type=\"triangle\" filled=\"true\"/></POINTS></ROAMVIEWSYMBOLS>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case has its own folder, so the one without a catalogue cannot pick up a file
        // written for another.
        const fs::path install = s_root / (std::string("install_") + c.name);
        fs::create_directories(install / "Bin");
        // For the case without content Bin exists but stays empty.
        if (c.content) std::ofstream(install / "Bin" / "VantorqSymbols.xml") << c.content;
        SetInstallDir(Win(install) + u"\\");  // a trailing separator is kept as it is
        // The shield message is the same in all cases, so one left from the case before would
        // satisfy the check below.
        tracker.posts.clear();
        // An unreadable catalogue costs symbols but not the run, hence the status of success.
        ASSERT_EQ(Run(QUILLON_TEST_DATA_DIR "/roamview/labels.dyx", nullptr, {{u"Places", "popplaces"}, {u"Roads", "roads"}}),
                  3);
        // InstallDir ends in a separator here, and the path still has just one before Bin. The
        // folder set in SetUp has none at its end and leads to its catalogue as well.
        const std::u16string path = Win(install) + u"\\Bin\\VantorqSymbols.xml";
        // Both messages are posted with 1, where the message of a run that fails altogether is
        // posted with 2.
        EXPECT_TRUE(tracker.Posted(1, u"Cannot read the symbol catalogue '" + path + u"'."));
        EXPECT_TRUE(tracker.Posted(1, u"Layer 'Roads': no catalogue symbol for the shield, 'sthwy1' used."));
        const std::string text = Read(Output("labels"));
        // Searched in the raw text, so the blank before the closing bracket is part of the
        // expected string.
        EXPECT_NE(text.find("<SHIELD prefix=\"4\" symbol=\"sthwy1\" >"), std::string::npos);
        // Without the catalogue the character marker is a plain square.
        EXPECT_NE(text.find("<POINTRENDERER size=\"8\" transparency=\"0\" color=\"0,0,120\" filled=\"true\" "
                            "fillcolor=\"255,255,255\" type=\"square\" />"),
                  std::string::npos);
        ExpectWellFormed(Output("labels"));
    }
}

// Two layers of one group drawn from one table: one LAYER, one SCALE each.
TEST_F(ConversionTest, GroupOverOneTableIsOneLayer) {
    // The title of the output follows from this name, which is why the result is read from
    // Output("group").
    const fs::path doc = s_root / "group.dyx";
    const std::string line = "<renderer kind=\"simple\"><symbol kind=\"simpleline\" color=\"1,1,1\" width=\"1\"/></renderer>";
    // Major has only a minScale and Minor only a maxScale, so each SCALE should carry one bound
    // and leave the other out.
    std::ofstream(doc) << "<mapdocument version=\"1\" activeFrame=\"F\"><dataframe name=\"F\"><layers>"
                          "<group name=\"Network\" visible=\"true\">"
                          "<featurelayer name=\"Major\" visible=\"true\" minScale=\"100000\"><source kind=\"shapefile\" workspace=\""
                       << QUILLON_TEST_DATA_DIR "/ontario\" dataset=\"roads\"/>" << line
                       << "</featurelayer><featurelayer name=\"Minor\" visible=\"true\" maxScale=\"2000\"><source kind=\"shapefile\" "
                          "workspace=\""
                       << QUILLON_TEST_DATA_DIR "/ontario\" dataset=\"roads\"/>" << line
                       << "</featurelayer></group></layers></dataframe></mapdocument>";
    // A single extraction task names both layers, so both are drawn from roads.kvo, the condition
    // for merging them.
    ASSERT_EQ(Run(doc, nullptr, {{u"Major; Minor", "roads"}}), 3);
    const std::string out = Canonical(Read(Output("group")));
    // The LAYER takes the group's name. A minScale of 100000 becomes upper="1:100000" and a
    // maxScale of 2000 becomes lower="1:2000". The text runs on to the closing LAYERS tag, so a
    // second LAYER after this one would break the match.
    const std::string expected =
        "<LAYER name=\"Network\" visible=\"true\">\n<DATASOURCE name=\"roads.kvo\"/>\n<MAPRENDERER>\n"
        "<SCALE geometryfield=\"SHAPE\" upper=\"1:100000\">\n<LINERENDERER transparency=\"0\" color=\"1,1,1\" width=\"1\"/>\n</SCALE>\n"
        "<SCALE geometryfield=\"SHAPE\" lower=\"1:2000\">\n<LINERENDERER transparency=\"0\" color=\"1,1,1\" width=\"1\"/>\n</SCALE>\n"
        "</MAPRENDERER>\n</LAYER>\n</LAYERS>";
    EXPECT_NE(out.find(expected), std::string::npos) << out;
}

TEST_F(ConversionTest, WithoutInstallFolderTheRunFails) {
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Vosk\\Teldra", 0, KEY_ALL_ACCESS, &key), ERROR_SUCCESS);
    // Removes the value that SetUp wrote and leaves the key; the next test's SetUp writes it
    // again.
    ASSERT_EQ(RegDeleteValueW(key, u"InstallDir"), ERROR_SUCCESS);
    RegCloseKey(key);
    EXPECT_EQ(Run(QUILLON_TEST_DATA_DIR "/roamview/labels.dyx", nullptr, {{u"Roads", "roads"}}), 1);
    // Earlier tests of the suite write labels.roamview to the same folder, so after them this also
    // requires that the failed run has removed the old file.
    EXPECT_FALSE(fs::exists(Output("labels")));
}

TEST_F(ConversionTest, FailedRunLeavesNoFile) {
    // No layer of the document has its table in the output folder.
    std::ofstream(Output("ontario")) << "stale";
    // With an empty list the project holds no extraction task, so none of the document's layers
    // can be matched to a table. The file planted above must be gone afterwards, not left as if it
    // were this run's result.
    EXPECT_EQ(Run(QUILLON_TEST_DATA_DIR "/mapdocs/ontario.dyx", u"Ontario", {}), 1);
    EXPECT_FALSE(fs::exists(Output("ontario")));
    EXPECT_TRUE(tracker.Posted(2, u"No layer was written."));
    EXPECT_EQ(tracker.progress.back(), u"Writing the ROAMVIEW file failed.");  // 3002 is shown as progress text
}

// The application's message map names the task.
struct Application : rvtest::Counted<dda::IDDAApplication>, dda::IDDAMessageMap {
    // Only counts. The object is a local of the test, so Release must not delete it when the count
    // falls.
    void AddRef() override { ++refs; }
    void Release() override { --refs; }
    dda::IDDAExtension* GetExtension(const WCHAR*) override { return nullptr; }
    dda::IDDAEnumExtension* GetExtensions() override { return nullptr; }
    dda::IDDAProject* GetProject() override { return nullptr; }
    // Knows a single id and gives null for the rest, so the task's name checked below can be told
    // to come from this map.
    const WCHAR* GetMessage(int id) override { return id == 15128 ? u"Creating ROAMVIEW file" : nullptr; }
};

TEST_F(ConversionTest, WithoutDocumentPathNothingRuns) {
    // Has no properties at all, so DOCUMENT_PATH is unset.
    rvtest::Project project;
    Application application;
    dda::IDDAExtension* extension = nullptr;
    ASSERT_TRUE(roamview::CreateRoamviewExtension(&extension));
    EXPECT_EQ(std::u16string(extension->GetName()), u"DYX map converter extension");
    extension->Initialize(&application);
    extension->ConfigureProject(&project);
    // The task is added and enabled even without a document; it is Run that finds nothing to do,
    // leaves the status at 0 and posts no message.
    ASSERT_EQ(project.tasks.size(), 1u);
    EXPECT_EQ(std::u16string(project.tasks[0]->GetName()), u"Creating ROAMVIEW file");
    EXPECT_EQ(std::u16string(project.tasks[0]->GetTypeName()), u"DYX to ROAMVIEW converter task");
    EXPECT_EQ(project.tasks[0]->GetPriority(), -100);
    EXPECT_TRUE(project.tasks[0]->IsEnabled());
    project.tasks[0]->Run(&tracker);
    EXPECT_EQ(project.tasks[0]->GetStatus(), 0);
    EXPECT_TRUE(tracker.posts.empty());
    extension->Release();
    // Without a place for the result the factory reports false, the same rule the exported
    // function keeps.
    EXPECT_FALSE(roamview::CreateRoamviewExtension(nullptr));
}

}  // namespace

namespace {

// One layer over a dataset of the output folder, drawn by the renderer
// given as the map document's XML; the canonical document.
class RendererTest : public ConversionTest {
protected:
    // Gives back the canonical document, or "failed", which matches none of the expected texts and
    // shows up in the failure output.
    std::string Convert(const char* dataset, const std::string& renderer, int transparency = 0) {
        // Each call overwrites the same document and the same output, so the result has to be read
        // before the next call.
        const fs::path doc = s_root / "one.dyx";
        std::ofstream(doc) << "<mapdocument version=\"1\" activeFrame=\"F\"><dataframe name=\"F\"><layers>"
                              "<featurelayer name=\"L\" visible=\"true\" transparency=\""
                           << transparency << "\"><source kind=\"shapefile\" workspace=\""
                           << QUILLON_TEST_DATA_DIR "/ontario\" dataset=\"" << dataset << "\"/>" << renderer
                           << "</featurelayer></layers></dataframe></mapdocument>";
        // The layer is named L in the document and in the task; the two names must agree for the
        // layer to find its table.
        if (Run(doc, nullptr, {{u"L", dataset}}) != 3) return "failed";
        return Canonical(Read(Output("one")));
    }
};

struct RendererCase {
    // Also decides the geometry: popplaces stands for points, roads for lines and boundaries for
    // polygons. The same renderer can give another element on another dataset, as the
    // markerbackground cases show.
    const char* dataset;
    const char* renderer;
    const char* expected;  // canonical lines the document holds
    // As the map document states it. The output uses another scale: the case with 50 expects 128.
    int transparency = 0;
};

TEST_F(RendererTest, RendererKindsAndSymbolKinds) {
    // Some rules are visible only by comparing input and output. A fill or outline without colour,
    // or an outline of width 0, is written as false. A class break on the integer field POP_CAT
    // loses its fraction, 3.7 giving 3, while AREA keeps four decimals. A missing minimum counts
    // as 0. Numbers before labels count per label, so Low and High both get 1 while two classes
    // named A get 1 and 2. A unique value listed twice keeps its first entry, so "Again" does not
    // appear.
    const RendererCase cases[] = {
        // Markers.
        {"popplaces", "<renderer kind=\"simple\"><symbol kind=\"simplemarker\" color=\"255,0,0\" size=\"7.5\"/></renderer>",
         "<POINTRENDERER size=\"8\" transparency=\"0\" type=\"circle\" filled=\"true\" fillcolor=\"255,0,0\" color=\"255,0,0\"/>"},
        {"popplaces", "<renderer kind=\"simple\"><symbol kind=\"simplemarker\" color=\"1,2,3\" size=\"8.000001\" style=\"1\"/></renderer>",
         "<POINTRENDERER size=\"8\" transparency=\"0\" type=\"square\" filled=\"true\" fillcolor=\"1,2,3\" color=\"1,2,3\"/>"},
        {"popplaces",
         "<renderer kind=\"simple\"><symbol kind=\"simplemarker\" color=\"1,2,3\" size=\"8.2\"><outline><symbol "
         "kind=\"simpleline\" color=\"9,9,9\" width=\"1\"/></outline></symbol></renderer>",
         "<POINTRENDERER size=\"9\" transparency=\"0\" type=\"circle\" filled=\"true\" fillcolor=\"1,2,3\" color=\"9,9,9\"/>"},
        {"popplaces", "<renderer kind=\"simple\"><symbol kind=\"twocolormarker\" color=\"10,20,30\" color2=\"40,50,60\" size=\"9\"/></renderer>",
         "<POINTRENDERER size=\"6\" transparency=\"0\" type=\"square\" filled=\"true\" fillcolor=\"10,20,30\" color=\"40,50,60\"/>"},
        // Character markers: catalogue symbol by size, catalogue point, neither.
        {"popplaces", "<renderer kind=\"simple\"><symbol kind=\"charactermarker\" color=\"0,0,0\" size=\"24\" font=\"Shields\" char=\"65\"/></renderer>",
         "<SYMBOLRENDERER symbol=\"hwyshield_big\" size=\"16\" transparency=\"0\"/>"},
        {"popplaces", "<renderer kind=\"simple\"><symbol kind=\"charactermarker\" color=\"0,0,0\" size=\"15\" font=\"Shields\" char=\"65\"/></renderer>",
         "<SYMBOLRENDERER symbol=\"hwyshield\" size=\"10\" transparency=\"0\"/>"},
        {"popplaces", "<renderer kind=\"simple\"><symbol kind=\"charactermarker\" color=\"7,7,7\" size=\"9\" font=\"Symbols\" char=\"80\"/></renderer>",
         "<POINTRENDERER size=\"9\" transparency=\"0\" color=\"7,7,7\" type=\"square\" filled=\"false\"/>"},
        {"popplaces", "<renderer kind=\"simple\"><symbol kind=\"charactermarker\" color=\"7,7,7\" size=\"9\" font=\"Other\" char=\"1\"/></renderer>",
         "<POINTRENDERER size=\"6\" transparency=\"0\" color=\"7,7,7\" filled=\"true\" fillcolor=\"255,255,255\" type=\"square\"/>"},
        // Multi-layer markers: a character layer 0 with the last layer as fill source; else layer 0 alone.
        {"popplaces",
         "<renderer kind=\"simple\"><symbol kind=\"multilayermarker\" color=\"0,0,0\"><symbol kind=\"charactermarker\" "
         "color=\"7,7,7\" size=\"9\" font=\"Symbols\" char=\"80\"/><symbol kind=\"simplemarker\" color=\"1,2,3\" size=\"3\"/></symbol></renderer>",
         "<POINTRENDERER size=\"9\" transparency=\"0\" color=\"7,7,7\" type=\"square\" filled=\"true\" fillcolor=\"1,2,3\"/>"},
        {"popplaces",
         "<renderer kind=\"simple\"><symbol kind=\"multilayermarker\" color=\"0,0,0\"><symbol kind=\"simplemarker\" "
         "color=\"4,5,6\" size=\"2\"/></symbol></renderer>",
         "<POINTRENDERER size=\"2\" transparency=\"0\" type=\"circle\" filled=\"true\" fillcolor=\"4,5,6\" color=\"4,5,6\"/>"},
        // Lines.
        {"roads",
         "<renderer kind=\"simple\"><symbol kind=\"multilayerline\" color=\"none\" width=\"0\"><symbol kind=\"simpleline\" "
         "color=\"1,1,1\" width=\"4\"/><symbol kind=\"simpleline\" color=\"2,2,2\" width=\"2\"/></symbol></renderer>",
         "<LINERENDERER transparency=\"0\" outlined=\"true\" outlinecolor=\"2,2,2\" color=\"1,1,1\" width=\"2\"/>"},
        {"roads", "<renderer kind=\"simple\"><symbol kind=\"multilayerline\" color=\"3,3,3\" width=\"1.2\"/></renderer>",
         "<LINERENDERER transparency=\"0\" color=\"3,3,3\" width=\"2\"/>"},
        {"roads", "<renderer kind=\"polygonsymbol\"><symbol kind=\"simplefill\" color=\"1,1,1\"/></renderer>",
         "<LINERENDERER transparency=\"0\" color=\"0,0,0\" width=\"0\"/>"},  // a new line symbol of the host's defaults
        // Fills, the no-colour flag, transparency.
        {"boundaries",
         "<renderer kind=\"simple\"><symbol kind=\"simplefill\" color=\"none\"><outline><symbol kind=\"simpleline\" "
         "color=\"1,1,1\" width=\"0\"/></outline></symbol></renderer>",
         "<POLYGONRENDERER filled=\"false\" outlined=\"false\" transparency=\"0\"/>"},
        {"boundaries",
         "<renderer kind=\"simple\"><symbol kind=\"simplefill\" color=\"1,2,3\"><outline><symbol kind=\"simpleline\" "
         "color=\"none\" width=\"2\"/></outline></symbol></renderer>",
         "<POLYGONRENDERER filled=\"true\" fillcolor=\"1,2,3\" outlined=\"false\" transparency=\"0\"/>"},
        {"boundaries",
         "<renderer kind=\"simple\"><symbol kind=\"simplefill\" color=\"1,2,3\"><outline><symbol kind=\"simpleline\" "
         "color=\"4,5,6\" width=\"1.5\"/></outline></symbol></renderer>",
         "<POLYGONRENDERER filled=\"true\" fillcolor=\"1,2,3\" outlined=\"true\" outlinecolor=\"4,5,6\" width=\"2\" transparency=\"128\"/>",
         50},
        // Polygon layers drawn by markers: the background symbol.
        {"boundaries",
         "<renderer kind=\"classbreaks\" field=\"Shape_Area\"><background><symbol kind=\"simplefill\" color=\"8,8,8\"/></background>"
         "<break upper=\"1\"><symbol kind=\"simplemarker\" color=\"1,1,1\" size=\"3\"/></break></renderer>",
         "<POLYGONRENDERER filled=\"true\" fillcolor=\"8,8,8\" outlined=\"false\" transparency=\"0\"/>"},
        {"boundaries",
         "<renderer kind=\"markerbackground\"><symbol kind=\"simplemarker\" color=\"1,1,1\" size=\"3\"/>"
         "<background><symbol kind=\"simplefill\" color=\"9,9,9\"/></background></renderer>",
         "<POLYGONRENDERER filled=\"true\" fillcolor=\"9,9,9\" outlined=\"false\" transparency=\"0\"/>"},
        {"popplaces",
         "<renderer kind=\"markerbackground\"><symbol kind=\"simplemarker\" color=\"1,1,1\" size=\"3\"/>"
         "<background><symbol kind=\"simplefill\" color=\"9,9,9\"/></background></renderer>",
         "<POINTRENDERER size=\"3\" transparency=\"0\" type=\"circle\" filled=\"true\" fillcolor=\"1,1,1\" color=\"1,1,1\"/>"},
        {"boundaries",
         "<renderer kind=\"basesymbol\"><symbol kind=\"simplefill\" color=\"5,5,5\"><outline><symbol kind=\"simpleline\" "
         "color=\"6,6,6\" width=\"1\"/></outline></symbol></renderer>",
         "<POLYGONRENDERER filled=\"true\" fillcolor=\"5,5,5\" outlined=\"true\" outlinecolor=\"6,6,6\" width=\"1\" transparency=\"0\"/>"},
        // Classes: break ranges from the renderer's minimum, each from the
        // previous break (excluded) to its own; floating fields with four
        // decimals; equal labels numbered.
        {"popplaces",
         "<renderer kind=\"classbreaks\" field=\"POP_CAT\" minimum=\"-5\"><break upper=\"-1\" label=\"Low\"><symbol kind=\"simplemarker\" "
         "size=\"1\"/></break><break upper=\"3.7\" label=\"High\"><symbol kind=\"simplemarker\" size=\"2\"/></break></renderer>",
         "<CLASSIFICATION field=\"POP_CAT\">\n<CLASS name=\"1. Low\" min=\"-5\" max=\"-1\"/>\n"
         "<CLASS name=\"1. High\" min=\"-1\" max=\"3\"/>\n</CLASSIFICATION>"},
        {"popplaces",
         "<renderer kind=\"classbreaks\" field=\"AREA\"><break upper=\"10\" label=\"A\"><symbol kind=\"simplemarker\" "
         "size=\"1\"/></break><break upper=\"20.25\" label=\"A\"><symbol kind=\"simplemarker\" size=\"2\"/></break></renderer>",
         "<CLASSIFICATION field=\"AREA\">\n<CLASS name=\"1. A\" min=\"0.0000\" max=\"10.0000\"/>\n"
         "<CLASS name=\"2. A\" min=\"10.0000\" max=\"20.2500\"/>\n</CLASSIFICATION>"},
        {"roads",
         "<renderer kind=\"uniquevalue\" fields=\"NAME\"><value value=\"A\" label=\"Roads\"><symbol kind=\"simpleline\" "
         "width=\"1\"/></value><value value=\" B\" label=\"Roads\"><symbol kind=\"simpleline\" width=\"1\"/></value>"
         "<value value=\"A\" label=\"Again\"><symbol kind=\"simpleline\" width=\"1\"/></value></renderer>",
         "<CLASSIFICATION field=\"NAME\">\n<CLASS name=\"1. Roads\" value=\"A\"/>\n<CLASS name=\"2. Roads\" value=\" B\"/>\n"
         "</CLASSIFICATION>"},
        // Unique values on two fields: the default symbol for the whole scale.
        {"roads",
         "<renderer kind=\"uniquevalue\" fields=\"CLASS,NAME\"><default><symbol kind=\"simpleline\" color=\"3,2,1\" width=\"1\"/></default>"
         "</renderer>",
         "<SCALE geometryfield=\"SHAPE\">\n<LINERENDERER transparency=\"0\" color=\"3,2,1\" width=\"1\"/>\n</SCALE>"},
    };
    for (const RendererCase& c : cases) {
        // The renderer's XML is the trace, as the cases have no names of their own.
        SCOPED_TRACE(c.renderer);
        const std::string out = Convert(c.dataset, c.renderer, c.transparency);
        // Only the given lines have to occur; the rest of the document is printed on failure but
        // not compared.
        EXPECT_NE(out.find(c.expected), std::string::npos) << out;
    }
}

}  // namespace

namespace {

// A tracker that is not a progress dialog: nothing is posted.
struct PlainTracker : rvtest::Counted<dda::IDDATrackCancel> {
    // Never asks the run to stop, so the conversion goes on to its end.
    bool Continue() override { return true; }
    void OnCancel() override {}
};

// Router and locators: FILEPATH is the file name; a locator counts only
// with a copy in the output folder; its name is its description, else its
// key; ADDRESS_LOCATOR2 is not read after an unset ADDRESS_LOCATOR1. A
// document without a map frame has a white background.
TEST_F(RendererTest, ServicesAndBackground) {
    const fs::path loc = s_root / "loc";
    fs::create_directories(loc);
    // The three kinds of name: a.loc has a description line, b.ls holds its name in XML, and c.loc
    // has neither and falls back to its property key.
    std::ofstream(loc / "a.loc", std::ios::binary) << "Version = 1\r\nDescription = Streets\r\n";
    std::ofstream(loc / "b.ls") << "<Root><LookupDescriptor><Name value=\"Places lookup\"/></LookupDescriptor></Root>";
    std::ofstream(loc / "c.loc", std::ios::binary) << "no description\r\n";
    std::ofstream(loc / "d.loc") << "";
    // d.loc is left out on purpose, to be the locator without a copy. The copies stay for the
    // second run below.
    for (const char* f : {"a.loc", "b.ls", "c.loc"}) fs::copy_file(loc / f, s_root / "out" / f, fs::copy_options::overwrite_existing);
    const fs::path doc = s_root / "one.dyx";
    // Names no active frame and leaves out the layer's visibility, so the run also depends on the
    // defaults for both.
    std::ofstream(doc) << "<mapdocument version=\"1\"><dataframe name=\"F\"><layers>"
                          "<featurelayer name=\"L\"><source kind=\"shapefile\" workspace=\""
                       << QUILLON_TEST_DATA_DIR "/ontario\" dataset=\"roads\"/><renderer kind=\"simple\"><symbol "
                          "kind=\"simpleline\" width=\"1\"/></renderer></featurelayer></layers></dataframe></mapdocument>";
    // Mixes the separators of Win with a forward slash; the bare file name must still be found
    // behind the last one.
    const std::u16string folder = Win(loc) + u"/";
    PlainTracker plain;
    ASSERT_EQ(Run(doc, nullptr, {{u"L", "roads"}},
                  {{u"ROUTING_SERVICE", u"C:/routing/net.rs"},
                   {u"ADDRESS_LOCATOR0", folder + u"a.loc"},
                   {u"ADDRESS_LOCATOR1", folder + u"b.ls"},
                   {u"ADDRESS_LOCATOR2", folder + u"c.loc"},
                   {u"ADDRESS_LOCATOR3", folder + u"d.loc"}},
                  &plain),
              3);
    EXPECT_TRUE(tracker.posts.empty());
    EXPECT_TRUE(tracker.progress.empty());
    const std::string out = Canonical(Read(Output("one")));
    // The router comes straight after the opening SERVICES tag, so before all locators. The test
    // puts no net.rs in the output folder, as the need for a copy applies to locators only.
    EXPECT_NE(out.find("<SERVICES>\n<SERVICE type=\"router\" name=\"Router\">\n<FILEPATH>\nnet.rs\n</FILEPATH>\n</SERVICE>\n"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("<SERVICE type=\"geocoder\" name=\"Streets\">\n<FILEPATH>\na.loc\n</FILEPATH>\n</SERVICE>"), std::string::npos) << out;
    // The .ls file is written as a lookup and the .loc files as geocoders.
    EXPECT_NE(out.find("<SERVICE type=\"lookup\" name=\"Places lookup\">\n<FILEPATH>\nb.ls\n</FILEPATH>\n</SERVICE>"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("<SERVICE type=\"geocoder\" name=\"ADDRESS_LOCATOR2\">"), std::string::npos) << out;
    EXPECT_EQ(out.find("d.loc"), std::string::npos);  // not in the output folder
    EXPECT_NE(out.find("<BACKGROUNDRENDERER color=\"255,255,255\"/>"), std::string::npos);

    // Without ADDRESS_LOCATOR1 the list ends at ADDRESS_LOCATOR0.
    ASSERT_EQ(Run(doc, nullptr, {{u"L", "roads"}},
                  {{u"ADDRESS_LOCATOR0", folder + u"a.loc"}, {u"ADDRESS_LOCATOR2", folder + u"b.ls"}}),
              3);
    // The second run has overwritten one.roamview, so it is read again.
    const std::string second = Canonical(Read(Output("one")));
    EXPECT_NE(second.find("a.loc"), std::string::npos);
    // b.ls still lies in the output folder from the first run, so its absence comes from the gap
    // at ADDRESS_LOCATOR1 and not from a missing copy.
    EXPECT_EQ(second.find("b.ls"), std::string::npos);
    // No ROUTING_SERVICE was given this time, so no router is written.
    EXPECT_EQ(second.find("type=\"router\""), std::string::npos);
}

}  // namespace
