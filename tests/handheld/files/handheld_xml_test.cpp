// The handheld files' XML layer and the map file.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <sys/stat.h>

#include "handheld/files/HandheldXml.h"
#include "handheld/files/MapFileWriter.h"
#include "platform/win32/paths.h"
#include "tests/support/HandheldSupport.h"
#include "tests/support/TempDir.h"

namespace {

namespace xml = handheld::xml;

// Both sides of a comparison go through CanonicalXml, so the raw form of the file needs its own
// checks.
std::string Golden(const std::string& name) { return testsupport::CanonicalXml(std::string(QUILLON_TEST_DATA_DIR) + "/handheld/" + name); }

std::u16string Native(const std::string& hostPath) { return win32::FromHostPath(hostPath); }

TEST(HandheldXml, VocabularyAndForms) {
    EXPECT_EQ(std::u16string(xml::Word(0)), u"Fennic");
    EXPECT_EQ(std::u16string(xml::Word(48)), u"type");
    // Two indexes hold the same word, so a word's text does not identify its index.
    EXPECT_EQ(std::u16string(xml::Word(120)), u"type");
    EXPECT_EQ(std::u16string(xml::Word(149)), u"x");
    EXPECT_EQ(std::u16string(xml::Word(150)), u"diamond");
    EXPECT_EQ(std::u16string(xml::Extension(3)), u"vzm");
    EXPECT_EQ(xml::Real(0), u"0.000000");
    EXPECT_EQ(xml::Real(2.5), u"2.500000");
    EXPECT_EQ(xml::Scale(25000), u"1:25000.000000");
    // Red is in the low byte and is written first.
    EXPECT_EQ(xml::Colour(0x0000FF), u"255,0,0");
    EXPECT_EQ(xml::Whole(117), u"117");
    // The size is given in ten-thousandths: 82500 / 10000 = 8.25.
    EXPECT_EQ(xml::FontSize(82500), u"8.250000");
    EXPECT_EQ(xml::Boolean(true), u"true");
}

TEST(HandheldXml, FieldNameMap) {
    xml::FieldNameMap m;
    m.SetText(u"ROADNAME,ROADNAM;X");
    EXPECT_EQ(m.Map(u"roadname"), u"ROADNAM");
    EXPECT_EQ(m.Map(u"RoadName"), u"ROADNAM");
    // An entry without a comma maps to nothing, the same answer as for an unknown name, so a
    // caller cannot tell the two apart.
    EXPECT_EQ(m.Map(u"X"), u"");
    EXPECT_EQ(m.Map(u"other"), u"");
    xml::FieldNameMap empty;
    EXPECT_EQ(empty.Map(u"NAME"), u"");
}

TEST(HandheldXml, ElementsAndAttributes) {
    _com_ptr_t<IXMLDOMDocument> d = xml::NewRootDocument();
    ASSERT_TRUE(d);
    _com_ptr_t<IXMLDOMElement> root = xml::Root(d);
    _com_ptr_t<IXMLDOMElement> first = xml::AppendNewChild(root, u"LAYER");
    _com_ptr_t<IXMLDOMElement> second = xml::AppendNewChild(root, u"LAYER");
    xml::SetText(first, u"name", u"one");
    xml::SetText(second, u"name", u"two");
    // With two LAYER children the first is returned and no third is made, which the serialised
    // text below confirms.
    _com_ptr_t<IXMLDOMElement> got = xml::GetOrCreateChild(root, u"LAYER");
    EXPECT_EQ(xml::GetText(got, u"name", u"d"), u"one");
    BSTR text = nullptr;
    d->get_xml(&text);
    const std::u16string all(text, SysStringLen(text));
    SysFreeString(text);
    EXPECT_EQ(all, u"<Fennic><LAYER name=\"one\"/><LAYER name=\"two\"/></Fennic>");
    // A null element is answered with false or an empty pointer, so calls can be chained without
    // checking each step.
    EXPECT_FALSE(xml::SetText(nullptr, u"name", u"x"));
    EXPECT_FALSE(xml::SetBoolean(nullptr, u"name", true));
    EXPECT_FALSE(static_cast<bool>(xml::GetOrCreateChild(nullptr, u"LAYER")));
    // A missing attribute on an existing element reads as empty, not as the default passed in.
    EXPECT_EQ(xml::GetText(got, u"missing", u"d"), u"");
    // ONE equals the default when case is ignored. The call does more than skip the write: the
    // earlier value "one" is gone afterwards.
    xml::SetTextUnlessDefault(got, u"name", u"ONE", u"one");
    EXPECT_EQ(xml::GetText(got, u"name", u"d"), u"");
}

// Two layers in order; then the same file reused: its MAP keeps its
// layers, ENVELOPE and COORDSYS are overwritten.
TEST(HandheldMapFile, NewAndReused) {
    testsupport::TempDir dir("hh-map");
    // The coordinate text ends in spaces and a line break, yet the saved file must contain no
    // newline.
    handheld::MapFileMap map{1, 2, 3, 4, true, u"PROJCS[\"x\"]  \r\n"};
    {
        handheld::MapFileWriter w;
        ASSERT_EQ(w.BeginMapFile(&map, Native(dir.Path())), S_OK);
        EXPECT_EQ(w.FileName(), u"Fennic.vzm");
        handheld::MapFileLayer roads{u"Roads", 50000, 0, true, false, u"gis.dbo.ROADS", u""};
        handheld::MapFileLayer image{u"Image", 0, 0, true, true, u"ortho", u""};
        ASSERT_EQ(w.AddMapLayer(roads), S_OK);
        ASSERT_EQ(w.AddMapLayer(image), S_OK);
        ASSERT_EQ(w.Save(), S_OK);
    }
    const std::string file = dir.File("Fennic.vzm");
    EXPECT_EQ(testsupport::ReadWhole(file).substr(0, 8), "<Fennic>");  // no declaration, one line
    EXPECT_EQ(testsupport::ReadWhole(file).find('\n'), std::string::npos);
    EXPECT_EQ(testsupport::CanonicalXml(file), Golden("map_two_layers.vzm"));

    // Every number and the coordinate text differ from the first map, so a value left over from it
    // would show in the golden.
    handheld::MapFileMap moved{10, 20, 30, 40, true, u"GEOGCS[\"y\"]"};
    {
        // The inner block matters: Save is not called, so the writer must be destroyed before the
        // file is read.
        handheld::MapFileWriter w;
        ASSERT_EQ(w.BeginMapFile(&moved, Native(dir.Path())), S_OK);
        ASSERT_EQ(w.AddMapLayer({u"Places", 0, 0, true, false, u"", u"places"}), S_OK);
    }  // saved by the destructor
    EXPECT_EQ(testsupport::CanonicalXml(file), Golden("map_reused.vzm"));
}

// A save that fails is the answer and names the file.
TEST(HandheldMapFile, FailedSaveIsReported) {
    testsupport::TempDir dir("hh-map");
    handheld::MapFileWriter w;
    // A null map is accepted, and the missing folder goes unnoticed here; it is Save that reports
    // it.
    ASSERT_EQ(w.BeginMapFile(nullptr, Native(dir.File("no-such-folder"))), S_OK);
    EXPECT_TRUE(FAILED(w.Save()));
    EXPECT_NE(testsupport::TakeErrorText().find(u"no-such-folder\\Fennic.vzm"), std::u16string::npos);
}

// A save into a read-only folder fails and leaves the old file.
TEST(HandheldMapFile, FailedSaveKeepsTheFile) {
    // Permission bits do not stop root, so the save would succeed and the test would prove
    // nothing.
    if (::geteuid() == 0) GTEST_SKIP() << "root writes into read-only folders";
    testsupport::TempDir dir("hh-map");
    {
        handheld::MapFileWriter w;
        ASSERT_EQ(w.BeginMapFile(nullptr, Native(dir.Path())), S_OK);
        ASSERT_EQ(w.Save(), S_OK);
    }
    const std::string before = testsupport::ReadWhole(dir.File("Fennic.vzm"));
    ::chmod(dir.Path().c_str(), 0555);
    // Mode 0555 still allows reading, so opening the existing file and adding a layer work; only
    // the save is refused.
    handheld::MapFileWriter w;
    ASSERT_EQ(w.BeginMapFile(nullptr, Native(dir.Path())), S_OK);
    ASSERT_EQ(w.AddMapLayer({u"Roads", 0, 0, true, false, u"roads", u""}), S_OK);
    // The result is kept and checked later, so that the folder is writable again before the
    // expectations run.
    const HRESULT hr = w.Save();
    ::chmod(dir.Path().c_str(), 0755);
    EXPECT_TRUE(FAILED(hr));
    EXPECT_NE(testsupport::TakeErrorText().find(u"Fennic.vzm"), std::u16string::npos);
    // Compares raw bytes, so a file that was truncated or partly written would be caught.
    EXPECT_EQ(testsupport::ReadWhole(dir.File("Fennic.vzm")), before);
}

}  // namespace
