/*
 * Fills combo and list boxes from list definitions and checks the items shown, the values kept
 * behind them and the status left in the settings. ListWindow supplies the controls together with
 * the settings and value table that FillComboList writes to. Where it can, a test takes its
 * expected result from a standard tool such as awk, seq or find instead of a second implementation
 * here. Lists that come from a recordset use the fake component, which must be registered for as
 * long as the calls run.
 */
#include "forms/engine/ComboLists.h"

#include <gtest/gtest.h>

#include <random>
#include <set>
#include <sstream>

#include "forms/engine/Dom.h"
#include "forms/engine/SettingsInterface.h"
#include "forms/engine/TpdSource.h"
#include "forms/modules/Shell.h"
#include "platform/ui/controls/combobox.h"
#include "platform/ui/pump.h"
#include "platform/forms/form.h"
#include "tests/forms/FormsLocales.h"
#include "tests/forms/FormsSession.h"
#include "tests/forms/engine/FakeRecordset.h"
#include "tests/support/Command.h"
#include "tests/support/TempDir.h"

using formstest::Desc;
using formstest::U8;

namespace forms {
namespace {

std::u16string W(const std::string& s) { return win32::Utf16FromUtf8(s); }

// A path written into a list definition, its backslashes escaped.
std::u16string Escaped(const std::u16string& path) {
    std::u16string out;
    for (char16_t c : path) {
        if (c == u'\\') out += u'\\';
        out += c;
    }
    return out;
}

// The shown texts of a list, one a line.
std::string Lines(const Control& c) {
    std::string out;
    for (std::int32_t i = 0; i < c.ListCount(); ++i) out += U8(c.List(i)) + "\n";
    return out;
}

// An item holds only an id; the value itself is in the table. The result stays empty when the id
// is not found.
std::u16string ValueOf(const Control& c, std::int32_t i, const ItemValueTable& items) {
    std::u16string v;
    items.Find(GetItemValueId(c, i), v);
    return v;
}

// The order of the members matters: the form needs the session scope, and fill is built from
// settings and items, so it comes after them. The name "kind" is the element that a failing fill
// names in its status.
struct ListWindow {
    formstest::WindowScope scope;
    Form form{u"frmLists", u"Lists", 9000, 6000};
    Control& combo = form.Add(Desc(ControlKind::ComboBox, u"cmb"));
    Control& list = form.Add(Desc(ControlKind::ListBox, u"lst", 900));
    clssGlobals_ settings;
    ItemValueTable items;
    ListFill fill{settings, items, u"kind"};
};

TEST(FormsComboLists, WorkedExamplesOfTheListForms) {
    struct Row {
        const char16_t* definition;
        std::int16_t valueType;
        const char* shown;      // one item a line
        const char16_t* values; // ";"-joined item values ("-": none, the item stands for its text)
        std::int32_t selected;
    };
    // A colon splits value from text, and blanks around both are dropped; a value that is empty or
    // equals its text is not stored. An escaped colon belongs to the value, so "a\\:b:x" shows x
    // and keeps a:b. A range that runs downwards gives no items yet still succeeds, and "[a-b-c]"
    // is no range and stays one item. The DIR_CACHE form takes one path a line and drops blank
    // lines and repeats.
    const Row rows[] = {
        {u"red;green;blue", 0, "red\ngreen\nblue\n", u"-;-;-", 0},
        {u"R:red;G:green", 0, "red\ngreen\n", u"R;G", 0},
        {u" x : x ;y:", 0, "x\ny\n", u"-;-", 0},
        {u"a\\:b:x", 0, "x\n", u"a:b", 0},
        {u"[1-5]", 0, "1\n2\n3\n4\n5\n", u"-;-;-;-;-", 0},
        {u"[10-8]", 0, "", u"", -1},
        {u"[COLOR=RED]", 0, "", u"", -1},
        {u"one;", 0, "one\n\n", u"-;-", 0},
        {u"[a-b-c]", 0, "[a-b-c]\n", u"-", 0},
        // Items that hold the list names stay plain items.
        {u"Classrs;xdir_cachex", 0, "Classrs\nxdir_cachex\n", u"-;-", 0},
        {u"DIR_CACHE\r\nC:\\Data\r\n\r\nD:\\X\r\nC:\\Data", 0, "C:\\Data\nD:\\X\n", u"-;-", 0},
    };
    for (const Row& r : rows) {
        // A new window for each row, since a fill adds to the items already there.
        ListWindow w;
        EXPECT_TRUE(FillComboList(w.combo, r.definition, r.valueType, w.fill)) << U8(r.definition);
        EXPECT_EQ(Lines(w.combo), r.shown) << U8(r.definition);
        std::u16string values;
        for (std::int32_t i = 0; i < w.combo.ListCount(); ++i) {
            const std::u16string v = ValueOf(w.combo, i, w.items);
            // Id 0 means that no value was stored, which is written as "-" to keep it apart from a
            // stored value that is empty.
            values += (i ? u";" : u"") + (GetItemValueId(w.combo, i) ? v : std::u16string(u"-"));
        }
        EXPECT_EQ(values, r.values) << U8(r.definition);
        EXPECT_EQ(w.combo.ListIndex(), r.selected) << U8(r.definition);
        EXPECT_EQ(w.settings.gnStatusCode, 0) << U8(r.definition);
    }
}

TEST(FormsComboLists, TheDropDownFitsTheWidestItemAsMeasuredWhole) {
    std::mt19937 random(5);
    const std::u16string letters = u"iIlWwMm.1 ";
    for (int round = 0; round < 4; ++round) {
        ListWindow w;
        std::u16string definition;
        for (int i = 0; i < 300; ++i) {
            std::u16string item;
            for (unsigned k = 0, n = 1 + random() % 30; k < n; ++k) item += letters[random() % letters.size()];
            // The leading x keeps an item from being made of blanks alone, as the letters include
            // a space.
            definition += (i ? u";x" : u"x") + item;
        }
        EXPECT_TRUE(FillComboList(w.combo, definition, 0, w.fill));
        const LRESULT fitted = SendMessageW(w.combo.Window(), CB_GETDROPPEDWIDTH, 0, 0);
        // Measures the finished list again as a whole. The width must not change, which shows that
        // the fill itself already found the widest item.
        FitComboDropWidth(w.combo.Window());
        EXPECT_EQ(fitted, SendMessageW(w.combo.Window(), CB_GETDROPPEDWIDTH, 0, 0));
        EXPECT_GT(fitted, 0);
    }
}

TEST(FormsComboLists, DecimalsShowTheUsersSymbolAndExistingItemsStay) {
    ListWindow w;
    formstest::ScopedLocale german(0x0407);
    w.list.AddItem(u"first");
    // FIRST is left out because it equals the existing item but for letter case, so the duplicate
    // check covers items from before the fill. Under the German locale 0.5 shows as 0,5.
    EXPECT_TRUE(FillComboList(w.list, u"0.5;1.5;FIRST", 2, w.fill));
    EXPECT_EQ(Lines(w.list), "first\n0,5\n1,5\n");
    EXPECT_EQ(w.list.ListIndex(), 0);
}

TEST(FormsComboLists, SpatialReferenceLinesShowTheirLabelAndKeepTheWholeLine) {
    ListWindow w;
    const std::u16string line = u"PROJCS[\"NAD83 / Ontario\",GEOGCS[\"NAD83\"]]";
    EXPECT_TRUE(FillComboList(w.combo, u"SRS\r\n" + line + u"\r\nno label here", 0, w.fill));
    // The label is the first quoted text of the line. The value kept for the item is the label
    // with {SRS} in front, and the whole line is stored as a property under the label with {SRS}
    // behind it; a line without quotes is shown as it is.
    EXPECT_EQ(Lines(w.combo), "NAD83 / Ontario\nno label here\n");
    EXPECT_EQ(ValueOf(w.combo, 0, w.items), u"{SRS}NAD83 / Ontario");
    EXPECT_EQ(GetProperty(w.settings, u"NAD83 / Ontario{SRS}"), line);
}

TEST(FormsComboLists, DuplicatesInOtherLetterCaseKeepTheFirstAsAwkDoes) {
    ListWindow w;
    testsupport::TempDir dir("forms-lists");
    std::mt19937 random(7);
    std::u16string definition;
    std::string plain;
    for (int i = 0; i < 10000; ++i) {
        // 10000 draws from 4000 numbers make many repeats, and the random capitals below make most
        // of them differ in spelling.
        std::string item = "item" + std::to_string(random() % 4000);
        for (char& c : item)
            if (random() % 2) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        definition += (i ? u";" : u"") + W(item);
        plain += item + "\n";
    }
    dir.Write("items", plain);
    // Prints a line only when its lower-case form is new: of Item7, iTEM7 and item7 the first,
    // Item7, is kept as spelled.
    const std::string expected = testsupport::CommandOutput("awk '!seen[tolower($0)]++' " + dir.File("items"));
    ASSERT_FALSE(expected.empty());
    EXPECT_TRUE(FillComboList(w.combo, definition, 0, w.fill));
    EXPECT_EQ(Lines(w.combo), expected);
}

TEST(FormsComboLists, RangesEqualSeqAndStopAtTheLimitNamingTheElement) {
    // A short range, one whose ends are equal, and one of 9999 items, which still has to fit
    // whole.
    for (const auto& [lo, hi] : {std::pair{1, 5}, std::pair{7, 7}, std::pair{1, 9999}}) {
        ListWindow w;
        const std::u16string def = u"[" + W(std::to_string(lo)) + u"-" + W(std::to_string(hi)) + u"]";
        EXPECT_TRUE(FillComboList(w.combo, def, 0, w.fill));
        EXPECT_EQ(Lines(w.combo), testsupport::CommandOutput("seq " + std::to_string(lo) + " " + std::to_string(hi)));
    }
    ListWindow w;
    // The fill fails but does not empty the list: the items up to the limit stay, and the status
    // text names the element.
    EXPECT_FALSE(FillComboList(w.combo, u"[1-100000000]", 0, w.fill));
    EXPECT_EQ(w.combo.ListCount(), static_cast<std::int32_t>(kListItemLimit));
    EXPECT_EQ(w.combo.List(9999), u"10000");
    EXPECT_EQ(w.settings.gnStatusCode, kStatusListTooLong);
    EXPECT_NE(w.settings.gszStatusString.find(u"\"kind\""), std::u16string::npos);
    // A plain list past the limit stops there too, and a second fill adds none.
    ListWindow p;
    std::u16string many;
    for (int i = 0; i < 10005; ++i) many += u"v" + W(std::to_string(i)) + u";";
    EXPECT_FALSE(FillComboList(p.list, many, 0, p.fill));
    EXPECT_EQ(p.list.ListCount(), static_cast<std::int32_t>(kListItemLimit));
    // The list is already full, so even a single new item is refused and the count does not move.
    EXPECT_FALSE(FillComboList(p.list, u"more", 0, p.fill));
    EXPECT_EQ(p.list.ListCount(), static_cast<std::int32_t>(kListItemLimit));
}

TEST(FormsComboLists, FileListsEqualFindInTheOneFolderSorted) {
    testsupport::TempDir dir("forms-files");
    // The running number in each name keeps two equal random numbers from giving the same file, so
    // 3000 files exist, 600 for each ending.
    std::mt19937 random(11);
    const char* extensions[] = {".txt", ".shp", ".dbf", ".prj", ""};
    for (int i = 0; i < 3000; ++i)
        dir.Write("f" + std::to_string(random() % 100000) + "_" + std::to_string(i) + extensions[i % 5], "x");
    // A folder whose name fits *.txt, with a matching file inside: neither may be listed, just as
    // find leaves them out with -type f and -maxdepth 1.
    std::filesystem::create_directory(dir.File("sub.txt"));
    dir.Write("sub.txt/inner.txt", "x");
    for (const char* pattern : {"*.txt", "f1*.shp", "*_1?.dbf", "*", "none*.x"}) {
        ListWindow w;
        // The definition treats a backslash as an escape, so the path's own ones are doubled
        // first.
        EXPECT_TRUE(FillComboList(w.combo, u"[FILE_LIST=" + Escaped(dir.Win(pattern)) + u"]", 0, w.fill));
        const std::string expected = testsupport::CommandOutput("cd " + dir.Path() +
                                                                " && find . -maxdepth 1 -type f -name '" + pattern +
                                                                "' -printf '%f\\n' | LC_ALL=C sort");
        EXPECT_EQ(Lines(w.combo), expected) << pattern;
        EXPECT_EQ(w.combo.ListIndex(), w.combo.ListCount() ? 0 : -1) << pattern;
    }
    // A pattern in the folder part lists nothing.
    ListWindow w;
    EXPECT_TRUE(FillComboList(w.combo, u"[FILE_LIST=" + Escaped(dir.Win("s*")) + u"\\\\*.txt]", 0, w.fill));
    EXPECT_EQ(w.combo.ListCount(), 0);
}

TEST(FormsTpdSource, FieldNamesAndTheValuesOfAFieldInLowerCaseWords) {
    // Declared before the component, which keeps a reference to it.
    formstest::RecordsetData data;
    data.fields = {u"NAME", u"DEPTH", u"KIND"};
    data.records = {{u"a", u"1", u"x"}, {u"b", u"2", u"y"}, {u"c", u"3", u"z"}};
    data.openable = u"C:\\data\\wells.tpd";
    formstest::RecordsetClass installed(data);
    ASSERT_TRUE(installed.registered());
    clssGlobals_ settings;
    struct Row {
        const char16_t* definition;
        const char16_t* text;
    };
    // Without a field the text is the field names joined by semicolons; with one it is that
    // field's value from each record. The middle word counts in any letter case, blanks around the
    // parts are dropped, and a blank field name acts like none.
    for (const Row& r : {Row{u"TPDef", u"NAME;DEPTH;KIND"}, Row{u"x,fieldvalues,DEPTH", u"1;2;3"},
                         Row{u"x, FieldValues ,KIND", u"x;y;z"}, Row{u"x,FIELDVALUES,  ", u"NAME;DEPTH;KIND"}}) {
        // Starts with old text to show that the result replaces it; the failures further down must
        // leave it empty.
        std::u16string text = u"old";
        EXPECT_TRUE(GetTPDValues(settings, data.openable, r.definition, text)) << U8(r.definition);
        EXPECT_EQ(text, r.text) << U8(r.definition);
        EXPECT_EQ(settings.gnStatusCode, 0);
    }
    EXPECT_EQ(data.opened.back(), data.openable);

    // Rejected field, unopenable file, a version of 0: failures naming the cause.
    struct Fail {
        const char16_t* path;
        const char16_t* definition;
        const char16_t* named;
    };
    for (const Fail& f : {Fail{u"C:\\data\\wells.tpd", u"x,FIELDVALUES,COLOUR", u"\"COLOUR\""},
                          Fail{u"C:\\data\\other.tpd", u"TPDef", u"C:\\data\\other.tpd"}}) {
        std::u16string text = u"old";
        EXPECT_FALSE(GetTPDValues(settings, f.path, f.definition, text)) << U8(f.definition);
        EXPECT_EQ(text, u"");
        EXPECT_EQ(settings.gnStatusCode, kStatusListSourceFailed);
        EXPECT_NE(settings.gszStatusString.find(f.named), std::u16string::npos) << U8(settings.gszStatusString);
        EXPECT_NE(settings.gszStatusString.find(f.path), std::u16string::npos);
        // Cleared so that the next row proves its own failure and does not pass on the status left
        // by this one.
        settings.gnStatusCode = 0;
    }
    // The installed component refers to data, so the new version number counts from the next call.
    data.major = 0;
    std::u16string text = u"old";
    EXPECT_FALSE(GetTPDValues(settings, data.openable, u"TPDef", text));
    EXPECT_EQ(text, u"");
}

TEST(FormsTpdSource, WithoutTheComponentTheListStaysEmptyAndTheStatusNamesTheSource) {
    ListWindow w;
    std::u16string text = u"raw;argument";
    EXPECT_FALSE(GetTPDValues(w.settings, u"C:\\x.tpd", u"TPDef", text));
    EXPECT_EQ(text, u"");
    EXPECT_EQ(w.settings.gnStatusCode, kStatusListSourceFailed);
    EXPECT_NE(w.settings.gszStatusString.find(u"C:\\x.tpd"), std::u16string::npos);
    testsupport::TempDir dir("forms-tpd");
    // The file does exist, so the fill below fails for lack of the component, not of the file.
    dir.Write("w.tpd", "x");
    EXPECT_FALSE(FillComboList(w.combo, u"[TPDef=" + dir.Win("w.tpd") + u"]", 0, w.fill));
    EXPECT_EQ(w.combo.ListCount(), 0);
}

TEST(FormsTpdSource, ComboFilledFromAFileOrAnAttributeDefinitionNode) {
    ListWindow w;
    testsupport::TempDir dir("forms-tpd");
    dir.Write("w.tpd", "x");
    formstest::RecordsetData data;
    data.fields = {u"NAME", u"DEPTH"};
    data.records = {{u"Well 1", u"1"}, {u"Well 2", u"2"}, {u"Well 3", u"3"}};
    data.openable = dir.Win("w.tpd");
    // Installed under another digit than the default, so the source has to find the component by a
    // different name.
    formstest::RecordsetClass installed(data, u'9');
    // The path goes in without doubled backslashes, unlike the one in a file list.
    EXPECT_TRUE(FillComboList(w.combo, u"[TPDef=" + dir.Win("w.tpd") + u",FIELDVALUES,NAME]", 0, w.fill));
    EXPECT_EQ(Lines(w.combo), "Well 1\nWell 2\nWell 3\n");
    // The path as an XPath of the attribute definition.
    w.settings.xad_ = dom::NewDocument();
    // The blanks around the path have to be trimmed, because the fake opens only the exact path.
    ASSERT_TRUE(dom::LoadText(w.settings.xad_.GetInterfacePtr(), u"<x><src> " + dir.Win("w.tpd") + u" </src></x>"));
    EXPECT_TRUE(FillComboList(w.list, u"[TPDef=//src]", 0, w.fill));
    EXPECT_EQ(Lines(w.list), "NAME\nDEPTH\n");
    EXPECT_FALSE(FillComboList(w.list, u"[TPDef=//nothing]", 0, w.fill));
    EXPECT_EQ(w.settings.gnStatusCode, kStatusListSourceFailed);
    // A source that cannot be found leaves the two items of the earlier fill in place.
    EXPECT_EQ(w.list.ListCount(), 2);
}

}  // namespace
}  // namespace forms
