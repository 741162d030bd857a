/*
 * Takes the lists of recent folders and spatial references between an XML file, a setting and a
 * combo box. ReadInSRS brings the file's entries into the setting and the combo, and WriteOutSRS
 * writes the setting back, so a test fills the setting itself or reads first, then writes and
 * looks at the file. Entries inspects the file through the DOM and not through the reader being
 * tested. A CacheWindow supplies a fresh form, settings, item table and folder, so no list carries
 * over from one case to the next. The last test changes APPDATA for the whole process and restores
 * it.
 */
#include "forms/engine/RecentCache.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

#include "forms/engine/ComboLists.h"
#include "forms/engine/Dom.h"
#include "forms/engine/SettingsInterface.h"
#include "platform/forms/form.h"
#include "tests/forms/FormsLocales.h"
#include "tests/forms/FormsSession.h"
#include "tests/support/Command.h"
#include "tests/support/TempDir.h"

using formstest::Desc;
using formstest::U8;

namespace forms {
namespace {

std::u16string W(const std::string& s) { return win32::Utf16FromUtf8(s); }

// Each entry ends with a newline, so an empty list gives an empty string and a single blank entry
// gives "\n".
std::string Lines(const Control& c) {
    std::string out;
    for (std::int32_t i = 0; i < c.ListCount(); ++i) out += U8(c.List(i)) + "\n";
    return out;
}

// The texts of the file's entries under the path, one a line.
std::string Entries(const std::u16string& file, const char16_t* path) {
    auto doc = dom::NewDocument();
    // The marker keeps a missing or damaged file apart from a readable one without entries, which
    // gives an empty string.
    if (!dom::LoadFile(doc.GetInterfacePtr(), file)) return "<unreadable>";
    std::vector<_com_ptr_t<IXMLDOMNode>> nodes;
    dom::Select(doc.GetInterfacePtr(), path, nodes);
    std::string out;
    for (const auto& n : nodes) {
        // The caller owns the string get_text returns, and it is handed on to dom::Take.
        BSTR t = nullptr;
        n->get_text(&t);
        out += U8(dom::Take(t)) + "\n";
    }
    return out;
}

// Puts the separator between entries and none at the end, the form the list settings have.
std::u16string Joined(const std::vector<std::u16string>& lines) {
    std::u16string out;
    for (std::size_t i = 0; i < lines.size(); ++i) out += (i ? u"\r\n" : u"") + lines[i];
    return out;
}

// The order of the members matters: the scope must outlive the form, the combo refers into the
// form, and the file path is built from the folder.
struct CacheWindow {
    formstest::WindowScope scope;
    testsupport::TempDir dir{"forms-cache"};
    Form form{u"frmCache", u"Cache", 9000, 6000};
    Control& combo = form.Add(Desc(ControlKind::ComboBox, u"cmb"));
    clssGlobals_ settings;
    ItemValueTable items;
    std::u16string file = dir.Win("Ptq.tmp");
};

TEST(FormsRecentCache, NoFileLeavesComboAndSettingAndTheFirstWriteMakesBothLists) {
    CacheWindow w;
    w.combo.SetText(u"C:\\Data");
    // With no file the combo's own text is not added to the list or to the setting either.
    EXPECT_FALSE(ReadInSRS(w.combo, u"DIR_CACHE", w.file, w.settings, w.items));
    EXPECT_EQ(w.combo.ListCount(), 0);
    EXPECT_EQ(GetProperty(w.settings, u"DIR_CACHE"), u"");
    // An empty setting has nothing to write, so the call returns false and creates no file.
    EXPECT_FALSE(WriteOutSRS(u"SRS", w.file, w.settings));
    EXPECT_FALSE(w.dir.Exists("Ptq.tmp"));
    ASSERT_TRUE(SetProperty(w.settings, nullptr, u"SRS", u"A[\"one\",x]\r\nB[\"two\"]"));
    EXPECT_TRUE(WriteOutSRS(u"SRS", w.file, w.settings));
    EXPECT_EQ(Entries(w.file, u"/Ptq/CSRS/SRS"), "A[\"one\",x]\nB[\"two\"]\n");
    // A single newline means one CFLD element without text: the first write makes the other list
    // too, empty.
    EXPECT_EQ(Entries(w.file, u"/Ptq/CFLD"), "\n");
    // Nothing is left beside the file.
    EXPECT_EQ(testsupport::SortedListing(w.dir.Path()), std::vector<std::string>{"Ptq.tmp"});
}

TEST(FormsRecentCache, AListKeepsTheFirstTwentyPositions) {
    struct Row {
        int entries;
        int blank;  // position left blank, -1 none
        int written;
    };
    // A blank within the first twenty positions is dropped and nothing moves up to replace it:
    // with 25 entries and position 2 blank, positions 0 to 19 give 19 lines.
    for (const Row& r : {Row{25, -1, 20}, Row{25, 2, 19}, Row{3, -1, 3}, Row{20, 19, 19}}) {
        CacheWindow w;
        std::vector<std::u16string> lines;
        std::string expected;
        for (int i = 0; i < r.entries; ++i) {
            lines.push_back(i == r.blank ? u"  " : u"D:\\f" + W(std::to_string(i)));
            if (i < 20 && i != r.blank) expected += "D:\\f" + std::to_string(i) + "\n";
        }
        ASSERT_TRUE(SetProperty(w.settings, nullptr, u"DIR_CACHE", Joined(lines)));
        // The list is named in lower case here and in upper case when it is set, and both mean the
        // same setting.
        EXPECT_TRUE(WriteOutSRS(u"dir_cache", w.file, w.settings));
        EXPECT_EQ(Entries(w.file, u"//CFLD/FLD"), expected) << r.entries << " " << r.blank;
        // Checks the expected text against the count written in the row, so an error in building
        // it does not pass unseen.
        EXPECT_EQ(std::count(expected.begin(), expected.end(), '\n'), r.written);
    }
}

TEST(FormsRecentCache, FolderEntriesMergeBehindTheComboText) {
    CacheWindow w;
    w.dir.Write("Ptq.tmp", "<Ptq><CSRS/><CFLD><FLD>c:\\data</FLD><FLD> D:\\X </FLD><FLD>D:\\X</FLD>"
                           "<FLD>E:\\Y</FLD><FLD>e:\\y</FLD><FLD>F:\\classrs</FLD></CFLD></Ptq>");
    w.combo.SetText(u"C:\\Data");
    EXPECT_TRUE(ReadInSRS(w.combo, u"DIR_CACHE", w.file, w.settings, w.items));
    // "c:\data" merges into the combo's "C:\Data" despite its case, and the blanks around " D:\X "
    // are trimmed, which makes it a repeat of the next entry. Among the file's own entries case
    // counts, so "E:\Y" and "e:\y" both stay.
    EXPECT_EQ(GetProperty(w.settings, u"DIR_CACHE"), u"C:\\Data\r\nD:\\X\r\nE:\\Y\r\ne:\\y\r\nF:\\classrs");
    // The combo shows each folder once (its own lookup ignores case) and
    // keeps its text first.
    EXPECT_EQ(Lines(w.combo), "C:\\Data\nD:\\X\nE:\\Y\nF:\\classrs\n");
    EXPECT_EQ(w.combo.Text(), u"C:\\Data");

    // A folder chosen now goes first in the setting and so first in the file.
    ASSERT_TRUE(SetProperty(w.settings, nullptr, u"DIR_CACHE", u"G:\\new\r\n" + GetProperty(w.settings, u"DIR_CACHE")));
    EXPECT_TRUE(WriteOutSRS(u"DIR_CACHE", w.file, w.settings));
    // The file follows the setting and not the combo, so "e:\y" is written although the combo does
    // not show it.
    EXPECT_EQ(Entries(w.file, u"//CFLD/FLD"), "G:\\new\nC:\\Data\nD:\\X\nE:\\Y\ne:\\y\nF:\\classrs\n");
}

TEST(FormsRecentCache, SpatialReferencesNeedAQuotedNameAndAnyRootServes) {
    CacheWindow w;
    w.dir.Write("Ptq.tmp", "<Other><x><CSRS><SRS>PROJCS[\"A\",1]</SRS><SRS>\"B\"[2]</SRS><SRS>C[3]</SRS>"
                           "<SRS>GEOGCS[\"A\",1]</SRS></CSRS></x><CFLD><FLD>D:\\kept</FLD></CFLD></Other>");
    // The lists are found under a root of another name, and CSRS even one level deeper.
    EXPECT_TRUE(ReadInSRS(w.combo, u"SRS", w.file, w.settings, w.items));
    // "B" stands first: no name after the first character. No duplicate
    // check is made on reading; the combo shows a name once.
    EXPECT_EQ(GetProperty(w.settings, u"SRS"), u"PROJCS[\"A\",1]\r\nGEOGCS[\"A\",1]");
    EXPECT_EQ(Lines(w.combo), "A\n");
    // An empty folder setting leaves the file's folders; SRS is written.
    ASSERT_TRUE(SetProperty(w.settings, nullptr, u"SRS", u"N[\"new\"]\r\n" + GetProperty(w.settings, u"SRS")));
    EXPECT_FALSE(WriteOutSRS(u"DIR_CACHE", w.file, w.settings));
    EXPECT_TRUE(WriteOutSRS(u"SRS", w.file, w.settings));
    // The write fills the CSRS element where it stands and replaces its entries. "B"[2] and C[3]
    // never reached the setting, so they are gone from the file.
    EXPECT_EQ(Entries(w.file, u"/Other/x/CSRS/SRS"), "N[\"new\"]\nPROJCS[\"A\",1]\nGEOGCS[\"A\",1]\n");
    EXPECT_EQ(Entries(w.file, u"/Other/CFLD/FLD"), "D:\\kept\n");
}

TEST(FormsRecentCache, ADamagedFileIsSetAsideWithANoteAndTheDialogGoesOn) {
    // Covers XML that breaks off, bytes that are no XML, an empty file and tags closed in the
    // wrong order.
    for (const char* bytes : {"<Ptq><CSRS><SRS>x", "\xff\xfe\x00garbage", "", "<Ptq><CFLD></Ptq>"}) {
        CacheWindow w;
        w.dir.Write("Ptq.tmp", bytes);
        w.combo.SetText(u"C:\\Data");
        // A damaged file returns true, unlike a missing one: the combo's text becomes the list,
        // and the write further down has something to save.
        EXPECT_TRUE(ReadInSRS(w.combo, u"DIR_CACHE", w.file, w.settings, w.items)) << bytes;
        EXPECT_EQ(Lines(w.combo), "C:\\Data\n");
        EXPECT_EQ(w.settings.gnStatusCode, kStatusCacheSetAside);
        EXPECT_NE(w.settings.gszStatusString.find(w.file + u".bad"), std::u16string::npos);
        EXPECT_FALSE(w.dir.Exists("Ptq.tmp"));
        // The bytes are moved and not rewritten, so the content stays available under the new
        // name.
        EXPECT_EQ(w.dir.Read("Ptq.tmp.bad"), bytes);
        // The next write starts a new file; the one set aside stays.
        EXPECT_TRUE(WriteOutSRS(u"DIR_CACHE", w.file, w.settings));
        EXPECT_EQ(Entries(w.file, u"//CFLD/FLD"), "C:\\Data\n");
        EXPECT_EQ(w.dir.Read("Ptq.tmp.bad"), bytes);
    }
    // A damaged file met first by a write is set aside the same way.
    CacheWindow w;
    w.dir.Write("Ptq.tmp", "<<");
    ASSERT_TRUE(SetProperty(w.settings, nullptr, u"DIR_CACHE", u"D:\\a"));
    EXPECT_TRUE(WriteOutSRS(u"DIR_CACHE", w.file, w.settings));
    EXPECT_EQ(w.dir.Read("Ptq.tmp.bad"), "<<");
    EXPECT_EQ(Entries(w.file, u"//CFLD/FLD"), "D:\\a\n");
}

TEST(FormsRecentCache, RealSpatialReferencesSurviveASaveAndAReload) {
    const std::string data = QUILLON_TEST_DATA_DIR;
    std::vector<std::string> files;
    for (const char* name : {"world", "nc", "nybb", "naturalearth_lowres", "naturalearth_cities"})
        files.push_back(data + "/shapefiles/" + name + ".prj");
    files.push_back(data + "/ontario/roads.prj");
    std::vector<std::u16string> lines;
    std::string names, args;
    for (const std::string& f : files) {
        std::ifstream in(f, std::ios::binary);
        // Trailing line ends are cut off because line ends separate the entries of the setting;
        // one left over would add a blank entry.
        std::string text((std::istreambuf_iterator<char>(in)), {});
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
        ASSERT_FALSE(text.empty()) << f;
        lines.push_back(W(text));
        args += " " + f;
    }
    // The names as an independent tool reads them: the first quoted text,
    // each once.
    names = testsupport::CommandOutput("for f in" + args +
                                       "; do sed -E 's/^[^\"]*\"([^\"]*)\".*/\\1/' \"$f\" | head -1; echo; done | "
                                       "awk 'NF && !seen[tolower($0)]++'");
    ASSERT_FALSE(names.empty());
    std::u16string longest;
    for (const auto& l : lines)
        if (l.size() > longest.size()) longest = l;
    // Guards the last check: without a text longer than 260 it could not show that nothing was
    // cut.
    ASSERT_GT(longest.size(), 260u);

    CacheWindow w;
    ASSERT_TRUE(SetProperty(w.settings, nullptr, u"SRS", Joined(lines)));
    // The first line passed to FillComboList is the keyword, and the entries follow it.
    ListFill fill{w.settings, w.items, u"srs"};
    EXPECT_TRUE(FillComboList(w.combo, u"SRS\r\n" + GetProperty(w.settings, u"SRS"), 0, fill));
    EXPECT_EQ(Lines(w.combo), names);
    EXPECT_TRUE(WriteOutSRS(u"SRS", w.file, w.settings));

    // A second form with fresh settings and items, so whatever appears in them was read from the
    // file.
    Form again(u"frmAgain", u"Again", 9000, 6000);
    Control& combo = again.Add(Desc(ControlKind::ComboBox, u"cmb"));
    clssGlobals_ fresh;
    ItemValueTable items;
    EXPECT_TRUE(ReadInSRS(combo, u"SRS", w.file, fresh, items));
    EXPECT_EQ(Lines(combo), names);
    // The setting keeps each text, while the combo lists a name once.
    EXPECT_EQ(GetProperty(fresh, u"SRS"), Joined(lines));
    // Each name keeps its whole text, none cut at 260.
    const std::u16string name = longest.substr(longest.find(u'"') + 1, longest.find(u'"', longest.find(u'"') + 1) -
                                                                             longest.find(u'"') - 1);
    // The full text of an entry is kept as a property under its name followed by "{SRS}".
    EXPECT_EQ(GetProperty(fresh, name + u"{SRS}"), longest);
}

TEST(FormsRecentCache, TheFileIsInTheUsersApplicationData) {
    testsupport::TempDir dir("forms-appdata");
    const char* old = std::getenv("APPDATA");
    // Copied because the pointer from getenv may not survive the setenv below. The checks in
    // between are EXPECTs, so a failure still reaches the lines that restore the variable.
    const std::string saved = old ? old : "";
    setenv("APPDATA", dir.Path().c_str(), 1);
    std::u16string path;
    EXPECT_TRUE(GetCachePath(path));
    EXPECT_EQ(path, dir.Win() + u"\\Vosk\\Pictavo\\Ptq\\Ptq.tmp");
    // GetCachePath creates the folders itself, since the temporary folder starts out empty.
    EXPECT_TRUE(std::filesystem::is_directory(dir.File("Vosk/Pictavo/Ptq")));
    dir.Write("blocked", "x");
    // No folder can be made below a plain file, so the call fails and clears the path left from
    // the first call.
    setenv("APPDATA", dir.File("blocked").c_str(), 1);
    EXPECT_FALSE(GetCachePath(path));
    EXPECT_EQ(path, u"");
    if (old) setenv("APPDATA", saved.c_str(), 1);
    else unsetenv("APPDATA");
}

}  // namespace
}  // namespace forms
