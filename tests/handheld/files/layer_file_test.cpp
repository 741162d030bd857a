// The handheld layer file: new and loaded starting points, scales, hooks,
// script and the save's failure.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "handheld/files/LayerFileWriter.h"
#include "platform/win32/dialog.h"
#include "platform/win32/paths.h"
#include "tests/support/HandheldSupport.h"
#include "tests/support/TempDir.h"

namespace {

using hostcarto::Color;
using hostcarto::Ref;

void Write(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

std::string Golden(const std::string& name) { return testsupport::CanonicalXml(std::string(QUILLON_TEST_DATA_DIR) + "/handheld/" + name); }

handheld::FormField Field(const std::u16string& name, long type) {
    handheld::FormField f;
    f.name = name;
    f.alias = name;
    f.type = type;
    return f;
}

handheld::LayerFileInput Roads(const std::string& folder) {
    handheld::LayerFileInput in;
    in.outputFolder = win32::FromHostPath(folder);
    in.outputName = u"roads";
    in.layerName = u"Roads";
    in.minScale = 100000;
    in.maxScale = 0;
    in.hyperlinkField = u"URL";
    in.hyperlinkKind = 1;
    Ref<testsupport::HandRenderer> r = testsupport::SimpleRenderer(hostcarto::SymbolKind::SimpleLine);
    r->symbol->SetColor(Color::FromRgb(10, 20, 30));
    r->symbol->SetSize(1.5);
    in.symbology.renderer = r;
    in.form.fields = {Field(u"FID", 6), Field(u"Shape", 7), Field(u"NAME", 4)};
    in.changeCodeField = u"__ChgCode0";
    return in;
}

TEST(HandheldLayerFile, CheckedOutNewFile) {
    testsupport::TempDir dir("hh-vzl");
    handheld::LayerFileWriter w;
    w.SetFieldNameMap(u"FID,FID;Shape,Shape;NAME,NAME");
    w.SetFormSize(130, 130);
    handheld::LayerFileInput in = Roads(dir.Path());
    ASSERT_EQ(w.WriteLayerFile(in, true, true, false), S_OK);
    EXPECT_EQ(testsupport::ReadWhole(dir.File("roads.vzl")).substr(0, 8), "<Fennic>");
    EXPECT_EQ(testsupport::CanonicalXml(dir.File("roads.vzl")), Golden("layer_checked_out.vzl"));
    // The script keeps the field the export chose up to date.
    EXPECT_NE(testsupport::ReadWhole(dir.File("roads.vbs")).find("Const CHGCODE = \"__ChgCode0\""), std::string::npos);
    EXPECT_FALSE(w.UnsupportedSymbology());
}

// The layer file beside the source data is the starting point: its
// elements are reused, SYMBOLOGY replaced, pages appended, scales 0
// remove both attributes; the source's file is not changed.
TEST(HandheldLayerFile, LoadedStartingPoint) {
    testsupport::TempDir dir("hh-vzl");
    std::filesystem::create_directory(dir.File("src"));
    std::filesystem::create_directory(dir.File("out"));
    const std::string beside =
        "<?xml version=\"1.0\"?>\n<Fennic>\n  <LAYER name=\"old\" maxscale=\"1:5.000000\" minscale=\"1:1.000000\">"
        "<HYPERLINK field=\"DOC\"/><SYMBOLOGY><SIMPLERENDERER/></SYMBOLOGY><FORMS><EDITFORM caption=\"x\"><PAGE name=\"mine\"/>"
        "</EDITFORM></FORMS></LAYER>\n  <EXTRA/>\n  <SCRIPT src=\"old.vbs\"/>\n</Fennic>\n";
    Write(dir.File("src/roads.vzl"), beside);
    handheld::LayerFileWriter w;
    w.SetFormSize(130, 130);
    handheld::LayerFileInput in = Roads(dir.File("out"));
    in.minScale = 0;
    in.hyperlinkKind = 2;  // a macro writes nothing, the old HYPERLINK stays
    in.sourceInFolder = true;
    in.sourceFolder = win32::FromHostPath(dir.File("src"));
    in.sourceName = u"roads";
    ASSERT_EQ(w.WriteLayerFile(in, true, false, true), S_OK);
    EXPECT_EQ(testsupport::ReadWhole(dir.File("src/roads.vzl")), beside);
    const std::string out = testsupport::ReadWhole(dir.File("out/roads.vzl"));
    EXPECT_EQ(out.substr(0, 21), "<?xml version=\"1.0\"?>");  // a loaded file keeps its declaration
    EXPECT_EQ(testsupport::CanonicalXml(dir.File("out/roads.vzl")), Golden("layer_loaded.vzl"));
}

// Neither checked out nor forms: no form, hooks or SCRIPT; the script
// beside the source is copied unless the output has one.
TEST(HandheldLayerFile, PlainLayerCopiesTheScript) {
    testsupport::TempDir dir("hh-vzl");
    std::filesystem::create_directory(dir.File("src"));
    std::filesystem::create_directory(dir.File("out"));
    Write(dir.File("src/roads.vbs"), "' mine\r\n");
    handheld::LayerFileWriter w;
    handheld::LayerFileInput in = Roads(dir.File("out"));
    in.sourceInFolder = true;
    in.sourceFolder = win32::FromHostPath(dir.File("src"));
    in.sourceName = u"roads";
    ASSERT_EQ(w.WriteLayerFile(in, true, false, false), S_OK);
    EXPECT_EQ(testsupport::ReadWhole(dir.File("out/roads.vbs")), "' mine\r\n");
    const std::string vzl = testsupport::ReadWhole(dir.File("out/roads.vzl"));
    EXPECT_EQ(vzl.find("FORMS"), std::string::npos);
    EXPECT_EQ(vzl.find("SCRIPT"), std::string::npos);
    EXPECT_EQ(vzl.find("onopen"), std::string::npos);
    Write(dir.File("src/roads.vbs"), "' changed\r\n");
    handheld::LayerFileWriter again;
    handheld::LayerFileInput in2 = in;
    ASSERT_EQ(again.WriteLayerFile(in2, true, false, false), S_OK);
    EXPECT_EQ(testsupport::ReadWhole(dir.File("out/roads.vbs")), "' mine\r\n");
}

TEST(HandheldLayerFile, FailedSaveIsTheFailure) {
    testsupport::TempDir dir("hh-vzl");
    handheld::LayerFileWriter w;
    handheld::LayerFileInput in = Roads(dir.File("missing"));
    EXPECT_TRUE(FAILED(w.WriteLayerFile(in, true, true, false)));
    EXPECT_NE(testsupport::TakeErrorText().find(u"missing\\roads.vzl"), std::u16string::npos);
}

}  // namespace

namespace {

// A renderer without a rule (a composite whose main renderer is another
// composite) is reported in a box and the file is still written; a layer
// without a renderer writes no renderer and shows nothing.
TEST(HandheldLayerFile, UnsupportedRendererReportedInABox) {
    std::vector<std::u16string> boxes;
    win32::MessageBoxPolicy previous = win32::SetMessageBoxPolicy(
        [&](HWND, std::u16string_view text, std::u16string_view caption, UINT type) {
            boxes.push_back(std::u16string(caption) + u"|" + std::u16string(text));
            return win32::DefaultMessageBoxAnswer(type);
        });
    testsupport::TempDir dir("hh-vzl");
    handheld::LayerFileWriter w;
    handheld::LayerFileInput in = Roads(dir.Path());
    Ref<testsupport::HandRenderer> inner = hostgp::Make<testsupport::HandRenderer>();
    inner->kind = hostcarto::RendererKind::Composite;
    Ref<testsupport::HandRenderer> outer = hostgp::Make<testsupport::HandRenderer>();
    outer->kind = hostcarto::RendererKind::Composite;
    outer->children = {inner};
    in.symbology.renderer = outer;
    ASSERT_EQ(w.WriteLayerFile(in, true, true, false), S_OK);
    EXPECT_TRUE(w.UnsupportedSymbology());
    EXPECT_EQ(boxes, std::vector<std::u16string>{u"Get Data For Fennic|Unsupported symbology style"});
    const std::string vzl = testsupport::ReadWhole(dir.File("roads.vzl"));
    EXPECT_NE(vzl.find("<SYMBOLOGY/>"), std::string::npos) << vzl;

    boxes.clear();
    in.symbology.renderer = nullptr;
    ASSERT_EQ(w.WriteLayerFile(in, true, true, false), S_OK);
    EXPECT_TRUE(w.UnsupportedSymbology());
    EXPECT_TRUE(boxes.empty());
    win32::SetMessageBoxPolicy(std::move(previous));
}

}  // namespace
