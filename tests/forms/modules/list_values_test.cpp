/*
 * Checks the mapping between the texts a list control shows and the values stored behind them. An
 * item carries an id into an ItemValueTable, which holds the value, and the control's tag says how
 * values compare. MapListValues goes from texts to values and MapValuesToListText back, both on
 * lists separated by semicolons. Spatial references add a cache in settings.colSP: selecting one
 * finds or adds its item by the quoted name and puts a new entry on top of the cached lines.
 */
#include "forms/modules/ListValues.h"

#include <gtest/gtest.h>

#include "platform/forms/form.h"
#include "platform/ui/controls/combobox.h"
#include "platform/ui/pump.h"
#include "tests/forms/FormsLocales.h"
#include "tests/forms/FormsSession.h"

using formstest::Desc;
using formstest::U8;

namespace forms {
namespace {

// Adds an item with a stored value (none for an empty one).
void AddValued(Control& c, std::u16string_view text, std::u16string_view value, ItemValueTable& items) {
    c.AddItem(text);
    // Relies on AddItem appending, which puts the new item at ListCount() - 1; the item has to
    // exist before it can be given an id.
    if (!value.empty()) SetItemValueId(c, c.ListCount() - 1, items.Add(value));
}

TEST(FormsListValues, ShownTextsAndStoredValuesBothWays) {
    formstest::WindowScope scope;
    Form form(u"frmList", u"List", 6000, 3000);
    Control& list = form.Add(Desc(ControlKind::ListBox, u"lst"));
    Control& text = form.Add(Desc(ControlKind::TextBox, u"txt", 1500));
    ItemValueTable items;
    clssGlobals_ settings;
    list.SetTag(u"kind,0,/#document/r/kind,,,,0,,0");
    AddValued(list, u"Bridge", u"B12", items);
    AddValued(list, u"Road", u"", items);
    struct Row {
        const char16_t* texts;
        const char16_t* values;
    };
    // Road has no stored value and Rail no item, so both pass through unchanged. Shown texts match
    // by exact case: bridge does not find Bridge.
    for (const Row& r : {Row{u"Bridge;Road;Rail", u"B12;Road;Rail"}, Row{u"Bridge", u"B12"}, Row{u"bridge", u"bridge"}}) {
        std::u16string values;
        EXPECT_TRUE(MapListValues(list, r.texts, values, items));
        EXPECT_EQ(values, r.values) << U8(r.texts);
    }
    // On the way back case does not matter, so b12 finds Bridge. A value that no item carries,
    // such as xx, stays as it is.
    for (const Row& r : {Row{u"Bridge", u"b12"}, Row{u"Bridge;xx", u"B12;xx"}, Row{u"Road", u"Road"}}) {
        std::u16string texts;
        EXPECT_TRUE(MapValuesToListText(list, r.values, texts, settings, items));
        EXPECT_EQ(texts, r.texts) << U8(r.values);
    }
    // A text box has no items to map: the calls still succeed, and the old text gives way to an
    // empty one.
    std::u16string out = u"x";
    EXPECT_TRUE(MapListValues(text, u"a", out, items));
    EXPECT_EQ(out, u"");
    out = u"x";
    EXPECT_TRUE(MapValuesToListText(text, u"a", out, settings, items));
    EXPECT_EQ(out, u"");
}

TEST(FormsListValues, NumbersMatchByValueAndTheLastMatchWins) {
    formstest::WindowScope scope;
    formstest::ScopedLocale german(0x0407);
    Form form(u"frmNum", u"Numbers", 6000, 3000);
    Control& ints = form.Add(Desc(ControlKind::ComboBox, u"cmbInt"));
    Control& floats = form.Add(Desc(ControlKind::ComboBox, u"cmbFloat", 900));
    // The second field of the tag makes values compare as numbers, 3 for the whole numbers and 2
    // for the floats; the plain text list above has 0.
    ints.SetTag(u"n,3,/#document/r/n,,,,0,,0");
    floats.SetTag(u"f,2,/#document/r/f,,,,0,,0");
    ItemValueTable items;
    clssGlobals_ settings;
    AddValued(ints, u"ten percent", u"10%", items);
    AddValued(ints, u"ten", u"10", items);
    // Stored with the German comma, while the values looked up below use a point. 0.5 and 0.50
    // both equal it as numbers.
    AddValued(floats, u"half", u"0,5", items);
    std::u16string texts;
    // 10% and 10 count as the same number, so both items match both values and the later one, ten,
    // wins. 7 matches nothing and stays.
    EXPECT_TRUE(MapValuesToListText(ints, u"10;10%;7", texts, settings, items));
    EXPECT_EQ(texts, u"ten;ten;7");
    EXPECT_TRUE(MapValuesToListText(floats, u"0.5;0.50", texts, settings, items));
    EXPECT_EQ(texts, u"half;half");
}

TEST(FormsListValues, ItemValuesKeepTheirFullText) {
    formstest::WindowScope scope;
    Form form(u"frmLong", u"Long", 6000, 3000);
    Control& list = form.Add(Desc(ControlKind::ListBox, u"lst"));
    ItemValueTable items;
    const std::u16string longValue(300, u'v');
    AddValued(list, u"Long", longValue, items);
    std::u16string values;
    EXPECT_TRUE(MapListValues(list, u"Long", values, items));
    EXPECT_EQ(values, longValue);
    std::u16string none = u"keep";
    // The table holds a single value, and neither 0 nor 2 is its id. A miss leaves the out
    // parameter alone.
    EXPECT_FALSE(items.Find(0, none));
    EXPECT_FALSE(items.Find(2, none));
    EXPECT_EQ(none, u"keep");
}

TEST(FormsListValues, JumpScriptOfTheTag) {
    clssGlobals_ settings;
    settings.colJmpID = std::make_shared<TextCollection>();
    settings.colJmpID->Add(u"go", u"VBScript:Go");
    settings.colJmpID->Add(u"blank", u"");
    struct Row {
        const char16_t* tag;
        bool has;
    };
    // The script's id is the eighth field of the tag and is looked up without regard to case. An
    // empty script, an unknown id and a tag too short to have the field all count as no script.
    for (const Row& r : {Row{u"a,0,p,,,,0,go,0", true}, Row{u"a,0,p,,,,0,GO,0", true}, Row{u"a,0,p,,,,0,blank,0", false},
                         Row{u"a,0,p,,,,0,none,0", false}, Row{u"a,0,p,,,,0", false}}) {
        std::u16string id;
        EXPECT_EQ(HasJumpScript(r.tag, id, settings), r.has) << U8(r.tag);
    }
}

TEST(FormsListValues, QuotedLabels) {
    struct Row {
        const char16_t* entry;
        bool ok;
        const char16_t* name;
        const char16_t* rest;
    };
    // The name is the trimmed text between the first two quotes, and something must stand before
    // the first one. With a bracket, rest starts there; without one it is the whole entry. If the
    // closing quote is absent, the text before the bracket serves as the name, and with no bracket
    // either the entry is refused.
    const Row rows[] = {
        {u"GEOGCS[\"WGS84\",DATUM[\"D\"]]", true, u"WGS84", u"[\"WGS84\",DATUM[\"D\"]]"},
        {u"\"WGS84\"[x]", false, u"", u""},
        {u"name \" Zone 5 \" tail", true, u"Zone 5", u"name \" Zone 5 \" tail"},
        {u"GEOGCS[\"open", true, u"GEOGCS", u"[\"open"},
        {u"one \" quote", false, u"", u""},
        {u"no quotes", false, u"", u""},
    };
    for (const Row& r : rows) {
        std::u16string name = u"x", second = u"s", rest = u"x";
        EXPECT_EQ(ParseQuotedLabel(r.entry, name, second, rest), r.ok) << U8(r.entry);
        EXPECT_EQ(name, r.name) << U8(r.entry);
        EXPECT_EQ(rest, r.rest) << U8(r.entry);
        // A refused entry leaves second alone, whereas name and rest come out empty.
        EXPECT_EQ(second, r.ok ? u"" : u"s") << U8(r.entry);
    }
}

TEST(FormsListValues, SpatialReferencesAreSelectedStoredAndCachedNewestFirst) {
    formstest::WindowScope scope;
    Form form(u"frmSrs", u"Spatial reference", 6000, 3000);
    Control& combo = form.Add(Desc(ControlKind::ComboBox, u"cmbPrj"));
    combo.SetTag(u"prj,0,/#document/r/prj,,,,0,,0,1");
    form.Add(Desc(ControlKind::ComboBox, u"cmbWide", 1800));
    ItemValueTable items;
    clssGlobals_ settings;
    settings.colSP = std::make_shared<TextCollection>();
    combo.AddItem(u"Existing");
    const std::u16string wgs = u"GEOGCS[\"WGS84\",DATUM[\"D\"]]\r\n", utm = u"PROJCS[\"UTM 32\",GEOGCS[]]\r\n";

    std::u16string name;
    // An item that already shows the name is selected as it stands, and nothing goes into the
    // cache.
    EXPECT_TRUE(SelectSpatialReference(combo, u"PROJCS[\"Existing\"]", settings, name, items));
    EXPECT_EQ(name, u"Existing");
    EXPECT_EQ(combo.ListIndex(), 0);
    EXPECT_EQ(settings.colSP->Count(), 0u);

    const LRESULT narrow = SendMessageW(combo.Window(), CB_GETDROPPEDWIDTH, 0, 0);
    EXPECT_TRUE(SelectSpatialReference(combo, wgs, settings, name, items));
    const std::u16string wide = u"PROJCS[\"" + std::u16string(60, u'W') + u"\"]";
    EXPECT_TRUE(SelectSpatialReference(form.Item(u"cmbWide"), wide, settings, name, items));
    EXPECT_GT(SendMessageW(form.Item(u"cmbWide").Window(), CB_GETDROPPEDWIDTH, 0, 0), narrow);  // the widest item shows
    // Takes the long entry back out and resets the cached lines to WGS84 alone, so that the checks
    // below start from a known state.
    settings.colSP->Remove(u"{SRS}" + name);
    settings.colSP->Set(u"SRS", wgs);
    EXPECT_TRUE(SelectSpatialReference(combo, utm, settings, name, items));
    EXPECT_EQ(name, u"UTM 32");
    // Existing, WGS84 and UTM 32; the long name went into the other combo box.
    EXPECT_EQ(combo.ListCount(), 3);
    EXPECT_EQ(combo.List(combo.ListIndex()), u"UTM 32");
    ASSERT_NE(settings.colSP->Find(u"SRS"), nullptr);
    // The newer entry comes first. Both texts end with a line break, so the cache is simply the
    // two joined.
    EXPECT_EQ(*settings.colSP->Find(u"SRS"), utm + wgs);
    EXPECT_EQ(*settings.colSP->Find(u"{SRS}WGS84"), wgs);
    std::u16string text;
    // Lines count from 0, so 1 is the older entry, WGS84.
    EXPECT_TRUE(MoveCacheLineToTop(settings, 1, text));
    EXPECT_EQ(text, u"GEOGCS[\"WGS84\",DATUM[\"D\"]]\r\nPROJCS[\"UTM 32\",GEOGCS[]]\r\n");
    std::u16string value;
    EXPECT_TRUE(items.Find(GetItemValueId(combo, combo.ListIndex()), value));
    // The item's value is the key of the entry in settings.colSP, not the entry's text.
    EXPECT_EQ(value, u"{SRS}UTM 32");

    // Shown by name from its stored entry.
    std::u16string texts;
    // Matching goes by the quoted name without regard to case, so the differing remainder of the
    // text does not matter. The result has the item's own spelling.
    EXPECT_TRUE(MapValuesToListText(combo, u"GEOGCS[\"wgs84\",x]", texts, settings, items));
    EXPECT_EQ(texts, u"WGS84");

    // An entry cached by an earlier dialog: its new item is selected and
    // carries its value; the cache is not written twice.
    Control& other = form.Add(Desc(ControlKind::ComboBox, u"cmbOther", 900));
    other.AddItem(u"First");
    EXPECT_TRUE(SelectSpatialReference(other, wgs, settings, name, items));
    EXPECT_EQ(other.ListIndex(), 1);
    EXPECT_EQ(other.List(1), u"WGS84");
    EXPECT_TRUE(items.Find(GetItemValueId(other, 1), value));
    EXPECT_EQ(value, u"{SRS}WGS84");
    EXPECT_EQ(*settings.colSP->Find(u"SRS"), utm + wgs);

    // A last value no item shows that is an entry gets selected and shown by name.
    EXPECT_TRUE(MapValuesToListText(other, u"PROJCS[\"Lambert\",x]", texts, settings, items));
    EXPECT_EQ(texts, u"Lambert");
    EXPECT_EQ(other.List(other.ListIndex()), u"Lambert");

    EXPECT_FALSE(SelectSpatialReference(combo, u"no name", settings, name, items));
}

TEST(FormsListValues, CacheLineMovesToTheTop) {
    clssGlobals_ settings;
    std::u16string text = u"x";
    // With no cache at all the call fails, and text is emptied even so.
    EXPECT_FALSE(MoveCacheLineToTop(settings, 1, text));
    EXPECT_EQ(text, u"");
    settings.colSP = std::make_shared<TextCollection>();
    settings.colSP->Add(u"SRS", u"a\r\n b\r\nc \r\nd");
    struct Row {
        std::int16_t n;
        bool ok;
        const char16_t* text;
    };
    for (const Row& r : {Row{2, true, u"c\r\na\r\nb\r\nd"}, Row{3, true, u"d\r\na\r\nb\r\nc"}, Row{1, true, u"b\r\na\r\nc \r\nd"},
                         Row{0, false, u""}, Row{4, false, u""}, Row{-1, false, u""}}) {
        text = u"x";
        EXPECT_EQ(MoveCacheLineToTop(settings, r.n, text), r.ok) << r.n;
        EXPECT_EQ(text, r.text) << r.n;
    }
}

}  // namespace
}  // namespace forms
