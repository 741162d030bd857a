/*
 * Map documents and layer files are opened, saved and opened again here, and the resulting trees
 * of maps, layers, renderers and symbols are compared, mostly through SameMap. Paths are absolute
 * host paths in memory and relative to the document's folder on disk, so several tests save to a
 * different folder to exercise both conversions. Refused input is judged by the text of LastError
 * and by the document holding no maps. Tests that need the Ontario data skip themselves when it is
 * absent, and those that write use a scratch folder of their own.
 */
#include "platform/host/carto/detail/Map.h"

#include <gtest/gtest.h>

#include <filesystem>

#include <unistd.h>
#include <fstream>

#include "platform/host/carto/FeatureClassDomain.h"
#include "platform/win32/paths.h"
#include "tests/support/TempDir.h"

using namespace hostcarto;
namespace fs = std::filesystem;

namespace {

const fs::path kData = QUILLON_TEST_DATA_DIR;

// Expected paths are built in the same form that the reader gives its resolved ones, absolute and
// without dot segments, so the two can be compared as plain text.
Text Win(const fs::path& p) { return win32::FromHostPath(fs::absolute(p).lexically_normal().string()); }

bool HaveOntario() { return fs::exists(kData / "ontario" / "roads.shp"); }

// GTEST_SKIP returns from the function it stands in, so this has to be used directly in a test
// body and before the data is touched.
#define REQUIRE_ONTARIO() \
    if (!HaveOntario()) GTEST_SKIP() << "tests/data/ontario is not present"

// Searches depth first and in list order: a layer's own name is tried before its children, and the
// first match wins. Gives null when no layer has the name, so callers that go on to use the result
// rely on the fixture having it.
Ref<Layer> FindLayer(const std::vector<Ref<Layer>>& list, const Text& name) {
    for (const auto& l : list) {
        if (l->name == name) return l;
        if (auto g = l.As<GroupLayer>())
            if (auto f = FindLayer(g->children, name)) return f;
    }
    return nullptr;
}

// A fresh folder per test.
class TempDir : public ::testing::Test {
protected:
    // The qualified name is needed, since the fixture around it is called TempDir as well. It is
    // declared before dir_, which reads its path.
    testsupport::TempDir scratch_{"host_carto"};
    const fs::path dir_{scratch_.Path()};
};

TEST(MapDocument, LoadsTheOntarioFixture) {
    REQUIRE_ONTARIO();
    MapDocument doc;
    ASSERT_EQ(doc.Open(Win(kData / "mapdocs" / "ontario.dyx")), S_OK) << hostgp::ToUtf8(doc.LastError());
    ASSERT_EQ(doc.MapCount(), 2);
    Ref<Map> map = doc.FocusMap();
    EXPECT_EQ(map->name, u"Ontario");
    EXPECT_EQ(doc.pageLayout.frame, u"Ontario");
    EXPECT_EQ(doc.pageLayout.background, Color::FromRgb(255, 255, 255));
    ASSERT_EQ(map->LayerCount(), 4);
    EXPECT_TRUE(map->LayerAt(1).As<GroupLayer>());

    // Scale: 330000 m across 1000 px of 0.0254/96 m each.
    EXPECT_NEAR(map->Scale(), 330000.0 / (1000 * 0.0254 / 96), 1e-6);

    auto roads = FindLayer(map->layers, u"Roads").As<FeatureLayer>();
    ASSERT_TRUE(roads);
    EXPECT_TRUE(roads->Valid());
    // The workspace comes back as an absolute path, resolved when the document was opened.
    EXPECT_EQ(roads->source.workspace, Win(kData / "ontario"));
    EXPECT_EQ(roads->renderer->kind, RendererKind::UniqueValue);
    EXPECT_EQ(roads->renderer->fields, u"CLASS");
    EXPECT_EQ(roads->renderer->values.size(), 4u);
    EXPECT_EQ(roads->renderer->SymbolOfValue(u"2")->color, Color::FromRgb(230, 0, 0));
    // A value without an entry of its own gets the default symbol, the same object and not a copy
    // of it.
    EXPECT_EQ(roads->renderer->SymbolOfValue(u"200"), roads->renderer->defaultSymbol);
    ASSERT_EQ(roads->labelClasses.size(), 2u);
    EXPECT_EQ(roads->labelClasses[0]->expression, u"[ROAD_]");
    EXPECT_EQ(roads->labelClasses[1]->where, u"ROAD_ LIKE '4%'");
    EXPECT_EQ(roads->labelClasses[1]->textSymbol.backgroundKind, u"markertext");
    EXPECT_EQ(roads->labelClasses[1]->textSymbol.backgroundSymbol->kind, SymbolKind::CharacterMarker);
    EXPECT_EQ(roads->SourceType(), u"Shapefile Feature Class");

    auto places = FindLayer(map->layers, u"Places").As<FeatureLayer>();
    EXPECT_EQ(places->renderer->kind, RendererKind::ClassBreaks);
    EXPECT_EQ(places->renderer->field, u"POP_CAT");
    // Indexes count from 0, so the value 3 falls in the fourth break, the one whose label is
    // checked next. That label holds an ampersand, which the save test below follows through
    // escaping.
    EXPECT_EQ(places->renderer->BreakIndexOf(3), 3);
    EXPECT_EQ(places->renderer->breaks[3].label, u"City & region");
    EXPECT_EQ(places->labelClasses[0]->expression, u"[GEONAME]");
    EXPECT_EQ(FindLayer(map->layers, u"Ontario drainage").As<FeatureLayer>()->transparency, 20);
    EXPECT_FALSE(FindLayer(map->layers, u"Quebec drainage")->visible);

    // Only the boundary lines fall outside the frame's scale.
    EXPECT_FALSE(FindLayer(map->layers, u"Boundary lines")->InScaleRange(map->Scale()));
    EXPECT_TRUE(FindLayer(map->layers, u"Roads")->InScaleRange(map->Scale()));

    hostgp::Envelope e;
    ASSERT_TRUE(roads->GetExtent(e));
    EXPECT_NEAR(e.xmin, 1395807.1249986906, 1e-6);
    EXPECT_TRUE(map->SpatialReferenceText().find(u"Lambert_Conformal_Conic") != Text::npos);
    EXPECT_DOUBLE_EQ(map->MetresPerUnit(), 1.0);
    IHostSpatialReference* sr = nullptr;
    // The reference is handed out with a count that the caller owns, hence the Release further
    // down.
    ASSERT_EQ(map->GetSpatialReference(&sr), S_OK);
    ASSERT_NE(sr, nullptr);
    double factor = 0;
    EXPECT_EQ(sr->GetUnitFactor(&factor), S_OK);
    EXPECT_DOUBLE_EQ(factor, 1.0);
    sr->Release();
    EXPECT_EQ(doc.pageLayout.BackgroundSymbol()->color, Color::FromRgb(255, 255, 255));
    // Graphics are read through a cursor that has to be rewound first. The frame holds one, so the
    // second call gives null.
    map->ResetGraphics();
    ASSERT_NE(map->NextGraphic(), nullptr);
    EXPECT_EQ(map->NextGraphic(), nullptr);
}

TEST_F(TempDir, SavesAndLoadsToTheSameTreeWithRelativePaths) {
    REQUIRE_ONTARIO();
    MapDocument doc;
    ASSERT_EQ(doc.Open(Win(kData / "mapdocs" / "ontario.dyx")), S_OK);
    // Saved one folder further down: the stored paths change, the tree does not.
    fs::create_directories(dir_ / "sub");
    Text saved = Win(dir_ / "sub" / "copy.dyx");
    ASSERT_EQ(doc.Save(saved), S_OK) << hostgp::ToUtf8(doc.LastError());
    // No temporary file may be left beside the document after a successful save.
    EXPECT_FALSE(fs::exists(dir_ / "sub" / "copy.dyx.tmp"));
    MapDocument again;
    ASSERT_EQ(again.Open(saved), S_OK) << hostgp::ToUtf8(again.LastError());
    ASSERT_EQ(again.MapCount(), doc.MapCount());
    // The copy lies in another folder, so its stored paths differ from the fixture's. The maps can
    // be equal only if both sets resolve to the same absolute paths.
    for (int i = 0; i < doc.MapCount(); ++i) EXPECT_TRUE(SameMap(*doc.MapAt(i), *again.MapAt(i))) << i;
    EXPECT_EQ(again.activeFrame, doc.activeFrame);
    EXPECT_DOUBLE_EQ(again.FocusMap()->Scale(), doc.FocusMap()->Scale());
    // Escaped on the way out: the ampersand and quotes come back as they were.
    std::ifstream in(dir_ / "sub" / "copy.dyx");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("City &amp; region"), std::string::npos);
    // A workspace that begins with a backslash would be an absolute path. The three checks
    // together ask for paths that climb out of the folder with "../" and for no backslash anywhere
    // in the file.
    EXPECT_EQ(text.find("workspace=\"\\"), std::string::npos) << "paths are stored relative";
    EXPECT_NE(text.find("workspace=\"../"), std::string::npos) << "stored with '/'";
    EXPECT_EQ(text.find('\\'), std::string::npos);
}

TEST(MapDocument, RefusesDoctypesEntitiesAndOtherDocuments) {
    struct {
        const char* file;
        const char16_t* expected;
    } cases[] = {
        {"doctype.dyx", u"document type declarations and entities are not accepted"},
        {"external_entity.dyx", u"document type declarations and entities are not accepted"},
        {"not_a_document.dyx", u"is not a map document"},
        {"missing.dyx", u"cannot open"},
        {"README.md", u"is not XML: line 1, column "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        MapDocument doc;
        EXPECT_EQ(doc.Open(Win(kData / "mapdocs" / c.file)), E_FAIL);
        EXPECT_NE(doc.LastError().find(c.expected), Text::npos) << hostgp::ToUtf8(doc.LastError());
        // A refused document leaves nothing half loaded behind.
        EXPECT_EQ(doc.MapCount(), 0);
        // Set to the opposite of the expected answer, so a call that does not write it is caught.
        // The call itself returns S_OK even for a file that does not exist: the verdict is in the
        // flag alone.
        bool is = true;
        EXPECT_EQ(doc.IsMapDocument(Win(kData / "mapdocs" / c.file), is), S_OK);
        EXPECT_FALSE(is);
    }
    MapDocument doc;
    bool is = false;
    EXPECT_EQ(doc.IsMapDocument(Win(kData / "mapdocs" / "ontario.dyx"), is), S_OK);
    EXPECT_TRUE(is);
}

TEST_F(TempDir, SavedThroughDotDotTheDocumentNamesTheSameData) {
    REQUIRE_ONTARIO();
    MapDocument doc;
    ASSERT_EQ(doc.Open(Win(kData / "mapdocs" / "ontario.dyx")), S_OK);
    // The leftover document of a run is named "<folder>\..\<name>.dyx".
    fs::create_directories(dir_ / "out");
    // The text names a file in "out\..", which is dir_ itself. Relative paths must be counted from
    // there: counting "out" and ".." as two further levels would put too many "../" in front and
    // lead to other folders on reading.
    const Text saved = Win(dir_ / "out") + u"\\..\\out.dyx";
    // Held by its own reference, because New gives the document fresh contents before this map is
    // put back.
    const Ref<Map> focus = doc.FocusMap();
    // New also records the path, which is why Save needs no argument below.
    ASSERT_EQ(doc.New(saved), S_OK);
    doc.ReplaceContents(focus);
    ASSERT_EQ(doc.Save(), S_OK) << hostgp::ToUtf8(doc.LastError());
    ASSERT_TRUE(fs::exists(dir_ / "out.dyx"));
    MapDocument again;
    ASSERT_EQ(again.Open(Win(dir_ / "out.dyx")), S_OK) << hostgp::ToUtf8(again.LastError());
    // Opened afresh from the fixture, since doc itself was emptied and refilled above.
    MapDocument original;
    ASSERT_EQ(original.Open(Win(kData / "mapdocs" / "ontario.dyx")), S_OK);
    EXPECT_TRUE(SameMap(*original.FocusMap(), *again.FocusMap()));
}

TEST_F(TempDir, ReasonsNameTheFileTheElementAndItsLine) {
    struct {
        const char* name;
        const char* text;
        const char16_t* reason;
    } cases[] = {
        {"break.dyx",
         "<mapdocument version=\"1\">\n<dataframe name=\"F\">\n<layers>\n<featurelayer name=\"L\">\n"
         "<source kind=\"shapefile\" workspace=\".\" dataset=\"x\"/>\n<renderer kind=\"classbreaks\" field=\"A\">\n"
         "<break label=\"a\"/>\n</renderer></featurelayer></layers></dataframe></mapdocument>\n",
         u"<break> (line 7) without upper"},
        {"colour.dyx",
         "<mapdocument version=\"1\">\n<dataframe name=\"F\">\n</dataframe>\n<pagelayout>\n"
         "  <mapframe frame=\"F\" background=\"1,2\"/>\n</pagelayout>\n</mapdocument>\n",
         u"bad colour \"1,2\" in <mapframe> (line 5)"},
        {"broken.dyx", "<mapdocument version=\"1\">\n<dataframe>\n</mapdocument>\n", u"is not XML: line 3, column "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::ofstream(dir_ / c.name) << c.text;
        MapDocument doc;
        ASSERT_EQ(doc.Open(Win(dir_ / c.name)), E_FAIL);
        const std::string error = hostgp::ToUtf8(doc.LastError());
        // Searching backwards from position 0 can match only at the start, so this asks whether
        // the message begins with the path.
        EXPECT_EQ(error.rfind((dir_ / c.name).string(), 0), 0u) << error << ": the native path first";
        EXPECT_NE(doc.LastError().find(c.reason), Text::npos) << error;
    }
    // A folder given as the document is said to be one.
    MapDocument doc;
    EXPECT_EQ(doc.Open(Win(dir_)), E_FAIL);
    // Compared whole, unlike the reasons above: the message is the native path and these words,
    // with nothing after them.
    EXPECT_EQ(hostgp::ToUtf8(doc.LastError()), dir_.string() + " is a folder");
    bool is = true;
    EXPECT_EQ(doc.IsMapDocument(Win(dir_), is), S_OK);
    EXPECT_FALSE(is);
}

TEST_F(TempDir, ADoctypeInUtf16IsRefusedToo) {
    // The byte scan cannot see it; the parsed document's type node is refused.
    std::u16string text = u"\uFEFF<?xml version=\"1.0\" encoding=\"UTF-16\"?>"
                          u"<!DOCTYPE mapdocument [<!ENTITY a \"x\">]>"
                          u"<mapdocument version=\"1\" activeFrame=\"&a;\"><dataframe name=\"x\"/></mapdocument>";
    {
        std::ofstream out(dir_ / "utf16.dyx", std::ios::binary);
        for (char16_t c : text) {
            // Low byte first, so the byte order mark lands as FF FE and marks the text as
            // little-endian UTF-16. Each ASCII letter is followed by a zero byte, which is what
            // hides the word DOCTYPE from a search for plain bytes.
            out.put(static_cast<char>(c & 0xFF));
            out.put(static_cast<char>(c >> 8));
        }
    }
    MapDocument doc;
    EXPECT_EQ(doc.Open(Win(dir_ / "utf16.dyx")), E_FAIL);
    EXPECT_EQ(doc.MapCount(), 0);
    EXPECT_NE(doc.LastError().find(u"document type declarations and entities are not accepted"), Text::npos)
        << hostgp::ToUtf8(doc.LastError());
}

TEST_F(TempDir, ScaleFollowsTheExtentAndInvalidSourcesReadAsInvalid) {
    MapDocument doc;
    ASSERT_EQ(doc.New(Win(dir_ / "new.dyx")), S_OK);
    Ref<Map> map = doc.FocusMap();
    // A new map has no extent yet, and -1 stands for having no scale.
    EXPECT_EQ(map->Scale(), -1);
    IHostSpatialReference* sr = nullptr;
    ASSERT_EQ(map->GetSpatialReference(&sr), S_OK) << "no layers: the unknown reference";
    IHostUnknownCoordinateSystem* unknown = nullptr;
    // Asking for the interface is the test of the type. A successful query adds a reference, so
    // both pointers are released.
    EXPECT_EQ(sr->QueryInterface(IID_IHostUnknownCoordinateSystem, reinterpret_cast<void**>(&unknown)), S_OK);
    if (unknown) unknown->Release();
    sr->Release();
    map->viewWidthPx = 96;
    map->SetExtent({0, 0, 254, 100});  // 96 px are 0.0254 m: 254 m wide is 1:10000
    EXPECT_NEAR(map->Scale(), 10000, 1e-9);
    // The height is still 100, so the width alone sets the scale: 25.4 m over 0.0254 m is 1:1000.
    map->SetExtent({0, 0, 25.4, 100});
    EXPECT_NEAR(map->Scale(), 1000, 1e-9);

    Ref<FeatureLayer> missing = Make<FeatureLayer>();
    missing->name = u"Missing";
    // The folder exists but holds no such dataset. The layer reads as invalid, yet it can still be
    // added, saved and read back.
    missing->source = {u"shapefile", Win(dir_), u"nothing", u""};
    EXPECT_FALSE(missing->Valid());
    map->AddLayer(missing);
    Ref<GroupLayer> g = Make<GroupLayer>();
    g->name = u"G";
    // Copied from the layer already in the map but a separate object, so deleting it must go by
    // identity: a search by name would meet the top-level one first.
    Ref<FeatureLayer> inner = Make<FeatureLayer>(*missing);
    g->children.push_back(inner);
    map->AddLayer(g);
    // Deleting reaches into groups. The emptied group stays in the map and takes part in the save
    // and the comparison below.
    EXPECT_TRUE(map->DeleteLayer(inner));
    EXPECT_EQ(g->Count(), 0);
    ASSERT_EQ(doc.Save(), S_OK) << hostgp::ToUtf8(doc.LastError());
    MapDocument again;
    ASSERT_EQ(again.Open(Win(dir_ / "new.dyx")), S_OK) << hostgp::ToUtf8(again.LastError());
    EXPECT_TRUE(SameMap(*map, *again.FocusMap()));
}

TEST_F(TempDir, LayerFilesHoldOneLayerAndResolveAgainstTheirFolder) {
    REQUIRE_ONTARIO();
    Ref<ILayer> layer;
    ASSERT_EQ(LoadLayerFile(Win(kData / "mapdocs" / "roads.lyr"), layer), S_OK);
    auto f = layer.As<FeatureLayer>();
    ASSERT_TRUE(f);
    EXPECT_TRUE(f->Valid());
    EXPECT_EQ(f->ShapeType(), 3) << "polyline";
    ASSERT_EQ(SaveLayerFile(Win(dir_ / "copy.lyr"), layer), S_OK);
    Ref<ILayer> back;
    ASSERT_EQ(LoadLayerFile(Win(dir_ / "copy.lyr"), back), S_OK);
    // The copy lies in another folder than the original, so the sources are equal only if each
    // file's path is resolved against the folder of that file.
    EXPECT_EQ(back.As<FeatureLayer>()->source, f->source);
    Text error;
    // A valid map document is still refused here: being readable XML is not enough for a layer
    // file.
    EXPECT_EQ(LoadLayerFile(Win(kData / "mapdocs" / "ontario.dyx"), back, &error), E_FAIL);
    EXPECT_NE(error.find(u"is not a layer file"), Text::npos);
}

TEST(Symbology, ColourLayoutAndCopies) {
    Color c = Color::FromRgb(0x11, 0x22, 0x33);
    // The channels are packed as 0x11 + (0x22 << 8) + (0x33 << 16), which puts blue highest.
    EXPECT_EQ(c.rgb, 0x332211u) << "red in the low byte";
    EXPECT_EQ(c.Red(), 0x11);
    EXPECT_EQ(c.Blue(), 0x33);
    EXPECT_FALSE(c.none);
    Ref<Symbol> fill = Make<Symbol>(SymbolKind::SimpleFill);
    fill->outline = Make<Symbol>(SymbolKind::SimpleLine);
    Ref<Renderer> r = Make<Renderer>(RendererKind::UniqueValue);
    r->values.push_back({u"1", u"One", fill});
    Ref<Renderer> copy = r->Copy();
    EXPECT_TRUE(SameRenderer(r, copy));
    // Changes the innermost object of the chain from renderer through value and fill symbol to
    // outline. A copy that shared any link of it would alter the original too.
    copy->values[0].symbol->outline->color = Color{0, true};
    EXPECT_FALSE(r->values[0].symbol->outline->color.none) << "copies are deep";
    EXPECT_FALSE(SameRenderer(r, copy));
    EXPECT_TRUE(fill->IsFill());
    EXPECT_FALSE(fill->IsLine());
}

TEST(FeatureClassDomain, AcceptsPolygonDataOnly) {
    REQUIRE_ONTARIO();
    FeatureClassDomain domain;
    domain.SetFeatureType(1);
    domain.SetShapeType(4);
    // The first value is polygon data and passes. Line data, a layer file and a dataset that does
    // not exist are each refused, all with the same error code.
    struct {
        Ref<hostgp::Value> value;
        bool ok;
    } cases[] = {
        {Make<hostgp::FeatureDataValue>(), true},
        {Make<hostgp::FeatureDataValue>(), false},
        {Make<hostgp::LayerValue>(), false},
        {Make<hostgp::FeatureDataValue>(), false},
    };
    cases[0].value->SetAsText(Win(kData / "ontario" / "boundaries.shp"));
    cases[1].value->SetAsText(Win(kData / "ontario" / "roads.shp"));
    cases[2].value->SetAsText(Win(kData / "mapdocs" / "roads.lyr"));
    cases[3].value->SetAsText(Win(kData / "ontario" / "missing.shp"));
    for (const auto& c : cases) {
        auto m = domain.CheckValue(c.value);
        // The answer is a variant boolean, so it is compared with kVariantTrue before it is set
        // against a C++ bool.
        EXPECT_EQ(m->IsError() == hostgp::kVariantTrue, !c.ok) << hostgp::ToUtf8(c.value->GetAsText());
        if (!c.ok) {
            EXPECT_EQ(m->ErrorCode(), hostgp::kNotPolygonDataCode);
        }
    }
}

}  // namespace

namespace {

TEST(Paths, ResolveAndRelativeAreInverse) {
    struct {
        const char16_t* folder;
        const char16_t* relative;
        const char16_t* resolved;
    } cases[] = {
        {u"C:\\maps\\city", u"..\\data", u"C:\\maps\\data"},
        {u"C:\\maps\\city", u"data\\.\\roads", u"C:\\maps\\city\\data\\roads"},
        {u"C:\\maps", u"D:\\other\\x", u"D:\\other\\x"},
        {u"\\srv\\maps", u"/unix/style", u"\\unix\\style"},
        {u"C:\\maps", u"..\\..\\..\\x", u"C:\\x"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ResolvePath(c.folder, c.relative), c.resolved);
    }
    EXPECT_EQ(RelativePath(u"C:\\maps", u"C:\\maps\\data\\roads"), u"data\\roads");
    // Folders are compared by whole segments. "C:\maps" is a prefix of "C:\mapsx" as text but not
    // its parent, so the path has to climb one level first.
    EXPECT_EQ(RelativePath(u"C:\\maps", u"C:\\mapsx\\roads"), u"..\\mapsx\\roads");
    // Letter case is ignored in the comparison, while the part that is kept retains its own
    // spelling.
    EXPECT_EQ(RelativePath(u"C:\\maps\\city", u"c:\\MAPS\\data"), u"..\\data");
    // No relative path leads from one drive to another, so the target comes back absolute.
    // ResolvePath takes such a path as it is, which keeps the two functions inverse.
    EXPECT_EQ(RelativePath(u"C:\\maps", u"D:\\data"), u"D:\\data");
    EXPECT_EQ(RelativePath(u"C:\\maps", u"C:\\maps"), u".");
    // A folder with "." and ".." segments counts its real levels only.
    EXPECT_EQ(RelativePath(u"C:\\maps\\out\\..", u"C:\\data\\roads"), u"..\\data\\roads");
    EXPECT_EQ(RelativePath(u"C:\\maps\\.\\out\\", u"C:\\maps\\data"), u"..\\data");
    Text cwd = win32::FromHostPath(fs::current_path().string());
    // An empty folder stands for the current one.
    EXPECT_EQ(ResolvePath(Text(), u"a\\b.dyx"), cwd + u"\\a\\b.dyx");
}

}  // namespace
