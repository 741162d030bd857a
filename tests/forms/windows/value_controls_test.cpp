// The content window's value checks and value controls called directly:
// the check of each type and rule, the entry error's texts, the word pairs
// of check boxes, the stored forms of list picks and the caches.
#include <gtest/gtest.h>

#include "platform/ui/controls/combobox.h"
#include "platform/ui/controls/edit.h"
#include "platform/ui/dialogs/dialog.h"
#include "platform/ui/pump.h"
#include "tests/forms/FormsLocales.h"
#include "tests/forms/FormsSession.h"
#include "tests/forms/windows/ValueDialog.h"

namespace forms {
namespace {

using formstest::Utf8;
using formstest::ValueDialog;

using Shown = formstest::ShownValueDialog;

// Drives the value controls of a shown test dialog directly and reads the effects from the
// settings, the records and the focus. CheckTextValue returns true for a refused text; a refusal
// leaves a status code and message, unless a script answered 0, and sends the focus back once
// messages are pumped. Accepted changes go into the control's NodeInfo record, from which OK
// builds gszXMLOut. The flag g_IsIntrnChange marks the program's own fills, which must not count
// as edits. Most cases take a new dialog, because status, messages, cache and focus would
// otherwise carry over.
TEST(FormsEntryChecks, EachTypeAndRule) {
    // Dates need both the form and a real day: 1/2/2004 lacks the leading zeros, and 31/02/2004
    // has the form but no such day. Both ends of a range belong to it, so 1 and 100 pass while 0
    // and 101 do not. A rule with its own message ("rv") shows that one even for text that is no
    // number.
    struct Case {
        const char* control;
        const char16_t* text;
        bool refused;
        const char* status;
    } cases[] = {
        {"d", u"1/2/2004", true, "Type mismatch, expecting a valid date\\r\\nFormat: DD/MM/YYYY"},
        {"d", u"01/02/2004", false, ""},
        {"d", u"31/02/2004", true, "Type mismatch, expecting a valid date\\r\\nFormat: DD/MM/YYYY"},
        {"d", u"", false, ""},
        {"dn", u"N/R", false, ""},
        {"dn", u"1/2/2004", true, "Type mismatch, expecting a valid date or N/R\\r\\nFormat: DD/MM/YYYY / N/R"},
        {"dn", u"x", true, "Type mismatch, expecting a valid date or N/R\\r\\nFormat: DD/MM/YYYY / N/R"},
        {"pct", u"50%", false, ""},
        {"pct", u"50", true, "Type mismatch, expecting a number with '%' at the end"},
        {"pct", u"50%%", true, "Type mismatch, expecting a number with '%' at the end"},
        {"pct", u"", false, ""},
        {"npct", u"50", false, ""},
        {"npct", u"50%", false, ""},
        {"npct", u"5x", true, "Type mismatch, expecting a number with or without '%' at the end"},
        {"cd", u"1,2,3", false, ""},
        {"cd", u"1,2,x", true, "Type mismatch, expecting a number/comma delimited list of numbers"},
        {"rng", u"100", false, ""},
        {"rng", u"1", false, ""},
        {"rng", u"101", true, "Value out of range, please enter a value between [1-100]"},
        {"rng", u"0", true, "Value out of range, please enter a value between [1-100]"},
        {"rng", u"", false, ""},
        {"rv", u"11", true, "One to ten, please"},
        {"rv", u"x", true, "One to ten, please"},
        {"col", u"abc", true, "Type mismatch, expecting an integer number"},
        {"note", u"anything", false, ""},
        {"typed", u"anything", false, ""},
    };
    for (const Case& c : cases) {
        Shown s;
        Control& box = s.d[c.control];
        box.SetText(c.text);
        // Reset after SetText, so that the code and text compared below come from CheckTextValue
        // alone.
        s.d.settings.gnStatusCode = 0;
        s.d.settings.gszStatusString.clear();
        EXPECT_EQ(s.d.content.CheckTextValue(box), c.refused) << c.control << " " << Utf8(c.text);
        EXPECT_EQ(Utf8(s.d.settings.gszStatusString), c.status) << c.control << " " << Utf8(c.text);
        EXPECT_EQ(s.d.settings.gnStatusCode, c.refused ? 100 : 0) << c.control << " " << Utf8(c.text);
        // The entry error is recorded, not shown, while no box may be.
        EXPECT_EQ(s.d.settings.gszMessagesNotShown.size(), c.refused ? 1u : 0u) << c.control;
        // The refused box gets the focus back.
        s.Pump();
        if (c.refused) {
            EXPECT_EQ(s.d.FocusName(), c.control) << Utf8(c.text);
        }
    }
}

TEST(FormsEntryChecks, NothingIsCheckedWhileTheFocusIsOnCancel) {
    Shown s;
    s.d.frame.show(0);
    s.Pump();
    // "50" without the percent sign is refused in EachTypeAndRule, so the false result here comes
    // from where the focus is.
    s.d["pct"].SetText(u"50");
    SetFocus(HwndOf(s.d.settings.gWndCancelBtn));
    EXPECT_FALSE(s.d.content.CheckTextValue(s.d["pct"]));
    EXPECT_EQ(s.d.settings.gnStatusCode, 0);
    EXPECT_TRUE(s.d.settings.gszMessagesNotShown.empty());
}

TEST(FormsEntryChecks, ScriptRules) {
    {
        // 0 refuses without a message; the focus goes back.
        Shown s;
        s.d.results[u"IsGood"] = 0;
        s.d["scr"].SetText(u"bad");
        EXPECT_TRUE(s.d.content.CheckTextValue(s.d["scr"]));
        // Unlike a type or range refusal, which sets 100, a script's 0 leaves the status
        // untouched; the return value alone tells of it.
        EXPECT_EQ(s.d.settings.gnStatusCode, 0);
        EXPECT_TRUE(s.d.settings.gszMessagesNotShown.empty());
        s.Pump();
        EXPECT_EQ(s.d.FocusName(), "scr");
    }
    {
        // A procedure the script does not have: the engine answers 1.
        Shown s;
        s.d["scr"].SetText(u"any");
        EXPECT_FALSE(s.d.content.CheckTextValue(s.d["scr"]));
    }
    {
        // No script of the rule's language: refused with 413 naming the
        // rule, never in silence.
        Shown s;
        s.d["per"].SetText(u"x");
        EXPECT_TRUE(s.d.content.CheckTextValue(s.d["per"]));
        EXPECT_EQ(s.d.settings.gnStatusCode, 413);
        EXPECT_EQ(Utf8(s.d.settings.gszStatusString),
                  "Validation rule 'Perl:IsGood' failed: no script of the language 'Perl'");
        s.Pump();
        EXPECT_EQ(s.d.FocusName(), "per");
        // The dialog can still be cancelled; OK cannot commit.
        s.d.content.cmd_btn_Click(0);
        EXPECT_TRUE(s.d.content.Window().Loaded());
        EXPECT_EQ(s.d.settings.gszXMLOut, u"");
        s.d.content.cmd_btn_Click(1);
        EXPECT_FALSE(s.d.content.Window().Loaded());
    }
}

TEST(FormsEntryChecks, TheEntryErrorBoxWhenBoxesAreAllowed) {
    Shown s;
    s.d.settings.gbAllowUI = true;
    // The answer is registered before the check because the modal box opens inside CheckTextValue.
    s.scope.session().Respond(u"Entry error", u"OK");
    s.d["rng"].SetText(u"101");
    EXPECT_TRUE(s.d.content.CheckTextValue(s.d["rng"]));
    const auto& calls = s.scope.session().ModalCalls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].caption, u"Entry error");
    EXPECT_EQ(calls[0].text, u"Value out of range, please enter a value between [1-100]");
    // The mask keeps just the icon bits of the style, so the kind of buttons does not matter here.
    EXPECT_EQ(calls[0].style & 0xF0u, 0x40u);  // the information icon
    // A message is either shown or recorded, not both; the status code is 100 either way.
    EXPECT_TRUE(s.d.settings.gszMessagesNotShown.empty());
    EXPECT_EQ(s.d.settings.gnStatusCode, 100);
}

TEST(FormsEntryChecks, TheLastFocusedControl) {
    Shown s;
    for (const char* name : {"yes", "lst", "ms", "srs"}) {
        s.d[name].SetFocus();
        // The focus change is handled in the message loop, so LastFocusHwnd is read after pumping.
        s.Pump();
        EXPECT_EQ(SharedFrameState().LastFocusHwnd, s.d[name].hWnd()) << name;
    }
}

TEST(FormsEntryChecks, TwoRefusedControlsDoNotTradeTheFocusForEver) {
    // scr is refused and its focus is on the way back when per, which its
    // rule refuses even empty, loses the focus to it.
    Shown s;
    s.d.results[u"IsGood"] = 0;
    s.d["scr"].SetFocus();
    s.d["scr"].SetText(u"bad");
    // Leaving scr gets it refused, and its returning focus then takes the focus from per, which
    // would be refused in turn.
    s.d["per"].SetFocus();
    s.Pump();
    EXPECT_TRUE(s.scope.session().Failures().empty());
    // The control refused first keeps the focus. A status of 413 would mean that per's missing
    // Perl script had been reported on the way.
    EXPECT_EQ(s.d.FocusName(), "scr");
    EXPECT_EQ(s.d.settings.gnStatusCode, 0);
}

TEST(FormsEntryChecks, ARefusedValueKeepsTheCommitBackUntilItPasses) {
    Shown s;
    s.d["pct"].SetText(u"50");
    EXPECT_TRUE(s.d.content.CheckTextValue(s.d["pct"]));
    s.Pump();
    s.d.content.cmd_btn_Click(0);  // OK
    EXPECT_TRUE(s.d.content.Window().Loaded());
    EXPECT_EQ(s.d.settings.gszXMLOut, u"");
    // Correcting the text is enough: no separate check is called before the second OK, which
    // commits and unloads the window.
    s.d["pct"].SetText(u"50%");
    s.d.content.cmd_btn_Click(0);
    EXPECT_FALSE(s.d.content.Window().Loaded());
    EXPECT_NE(s.d.settings.gszXMLOut.find(u"<pct>50%</pct>"), std::u16string::npos);
}

TEST(FormsEntryChecks, CompanionTest) {
    Shown s;
    bool buddy = true;
    // The return value tells whether the button's tag names a window at all; the third argument
    // tells whether that window is the given control. For dots and note the answer is therefore
    // true with buddy false.
    EXPECT_TRUE(s.d.content.IsBuddy(s.d["dots"], s.d["col"], buddy));
    EXPECT_TRUE(buddy);
    EXPECT_TRUE(s.d.content.IsBuddy(s.d["dots"], s.d["note"], buddy));
    EXPECT_FALSE(buddy);
    // A tag that names no window.
    EXPECT_FALSE(s.d.content.IsBuddy(s.d["note"], s.d["col"], buddy));
    EXPECT_FALSE(s.d.content.IsBuddy(s.d["swatch"], s.d["col"], buddy));
}

TEST(FormsCheckBoxes, WordPairsOfTheStoredValue) {
    // The stored word chooses the pair whatever its case or quotes: "OFF" in quotes gives ON and
    // OFF without them. Empty text and -1 fall to true and false.
    struct Case {
        const char16_t* stored;
        const char* ticked;
        const char* cleared;
    } cases[] = {
        {u"Yes", "yes", "no"},       {u"no", "yes", "no"},       {u"\"OFF\"", "ON", "OFF"},
        {u"on", "ON", "OFF"},        {u"1", "1", "0"},           {u"0", "1", "0"},
        {u"true", "true", "false"},  {u"", "true", "false"},     {u"-1", "true", "false"},
    };
    for (const Case& c : cases) {
        Shown s;
        Control& box = s.d["one"];
        NodeInfo& record = s.d.Record("one");
        record.szValue = c.stored;
        // With the flag set the change counts as the loader's, so neither the record nor the dirty
        // flag may move.
        s.d.settings.g_IsIntrnChange = true;
        box.SetValue(0);
        s.d.settings.g_IsIntrnChange = false;
        EXPECT_EQ(record.szValue, c.stored) << "the loader's fill writes nothing";
        EXPECT_FALSE(s.d.settings.g_bIsDirty);
        box.SetValue(1);
        EXPECT_EQ(Utf8(record.szValue), c.ticked) << Utf8(c.stored);
        EXPECT_TRUE(s.d.settings.g_bIsDirty);
        // By now the record holds the ticked word instead of the stored one: -1 has become true,
        // and clearing must still lead to false.
        box.SetValue(0);
        EXPECT_EQ(Utf8(record.szValue), c.cleared) << Utf8(c.stored);
    }
}

TEST(FormsCheckBoxes, AHiddenBoxChangedByAScriptMarksNothing) {
    Shown s;
    Control& hidden = s.d["hid"];
    ASSERT_FALSE(hidden.Visible());
    hidden.SetValue(1);
    // The record follows the hidden box, yet the dialog stays unchanged for the user: not dirty,
    // and the Save button still disabled.
    EXPECT_EQ(Utf8(s.d.Record("hid").szValue), "yes");
    EXPECT_FALSE(s.d.settings.g_bIsDirty);
    EXPECT_FALSE(IsWindowEnabled(HwndOf(s.d.settings.gWndSaveBtn)));
}

TEST(FormsCheckBoxes, MarkChangedLeavesTheProgramsOwnFillAlone) {
    Shown s;
    s.d.settings.g_IsIntrnChange = true;
    // The result tells whether the change was marked, so a caller can see that a fill was passed
    // over.
    EXPECT_FALSE(s.d.content.MarkChanged());
    EXPECT_FALSE(s.d.settings.g_bIsDirty);
    s.d.settings.g_IsIntrnChange = false;
    EXPECT_TRUE(s.d.content.MarkChanged());
    EXPECT_TRUE(s.d.settings.g_bIsDirty);
}

TEST(FormsListBoxes, SelectionTextInListOrder) {
    Shown s;
    Control& list = s.d["lst"];
    EXPECT_EQ(xmlWin::GetSelectedListText(list), u"");
    // Selected last line first, so "A;C" proves that the text follows the list and not the order
    // of picking.
    for (int i : {2, 0}) SendMessageW(list.Window(), LB_SETSEL, TRUE, i);
    EXPECT_EQ(xmlWin::GetSelectedListText(list), u"A;C");
    // Items that stand for stored values are stored by them.
    SetItemValueId(list, 2, s.d.content.Items().Add(u"c-value"));
    s.d["typed"].SetText(u"free");
    EXPECT_EQ(Utf8(s.d.Record("lst").szValue), "A;c-value;free");
}

TEST(FormsDropDowns, MultiSelectPicks) {
    struct Case {
        const char16_t* stored;
        int pick;
        const char* text;
    } cases[] = {
        {u"A;B", 2, "A;B;C"},
        {u"A;B", 1, "A;B"},
        {u"a;b", 1, "a;b"},
        {u"", 0, "A"},
        {u"C", 0, "C;A"},
    };
    for (const Case& c : cases) {
        Shown s;
        // Set before the pick, since the new text is built from the record.
        s.d.Record("ms").szValue = c.stored;
        Control& ms = s.d["ms"];
        ms.SetListIndex(c.pick);
        EXPECT_EQ(Utf8(ms.Text()), c.text) << Utf8(c.stored);
        EXPECT_EQ(Utf8(s.d.Record("ms").szValue), c.text) << Utf8(c.stored);
    }
}

TEST(FormsDropDowns, EnterInAnEntrySelectorPicksTheLineWithItsText) {
    Shown s;
    Control& sel = s.d["sel"];
    // The key has to go to the combo box's edit child, which is the window that receives typing.
    HWND edit = GetWindow(sel.Window(), GW_CHILD);
    ASSERT_NE(edit, nullptr);
    sel.SetFocus();
    struct Case {
        const char16_t* text;
        int picked;
    } cases[] = {{u"k9", 0}, {u" k3 ", 2}, {u"K2", 2}, {u"", 2}};
    for (const Case& c : cases) {
        SetWindowTextW(sel.Window(), c.text);
        SendMessageW(edit, WM_KEYDOWN, VK_RETURN, 0);
        s.Pump();
        EXPECT_EQ(sel.ListIndex(), c.picked) << Utf8(c.text);
    }
    // The entries shown are no edit.
    EXPECT_FALSE(s.d.settings.g_bIsDirty);
}

TEST(FormsDropDowns, ALongSpatialReferenceIsStoredWhole) {
    Shown s;
    Control& srs = s.d["srs"];
    std::u16string full = u"PROJCS[\"Long\",GEOGCS[\"GCS\"";
    while (full.size() < 700) full += u",PARAMETER[\"x\",1.0]";
    full += u"]";
    // The cache entry ends in a line break, which must not reach the record: the stored value
    // equals the text without it.
    s.d.settings.colSP->Set(u"{SRS}Long", full + u"\r\n");
    srs.AddItem(u"Long");
    // The line shows "Long" but carries the cache key, so picking it leads from the item's value
    // to the key and on to the full text.
    SetItemValueId(srs, srs.ListCount() - 1, s.d.content.Items().Add(u"{SRS}Long"));
    srs.SetListIndex(srs.ListCount() - 1);
    EXPECT_EQ(s.d.Record("srs").szValue, full);
    EXPECT_GT(s.d.Record("srs").szValue.size(), 260u);
}

TEST(FormsDropDowns, ResolvedValues) {
    Shown s;
    Control& srs = s.d["srs"];
    std::u16string shown = u"Two", value;
    // The shown name leads to the item's value, here the key {SRS}Two, and the key to the cached
    // reference.
    EXPECT_TRUE(s.d.content.ResolveComboValue(srs, shown, value));
    EXPECT_EQ(Utf8(value), "PROJCS[\"Two\",GEOGCS[\"GCS\"]]");
    // A key the cache lost keeps the item's value.
    s.d.settings.colSP->Remove(u"{SRS}Two");
    EXPECT_TRUE(s.d.content.ResolveComboValue(srs, shown, value));
    EXPECT_EQ(Utf8(value), "{SRS}Two");
    // A full reference typed in is selected, added and cached.
    shown = u"PROJCS[\"Five\",GEOGCS[\"GCS\"]]";
    EXPECT_TRUE(s.d.content.ResolveComboValue(srs, shown, value));
    EXPECT_EQ(value, shown);
    // The box shows the name, the first quoted text of the reference, although value holds all of
    // it.
    EXPECT_EQ(Utf8(srs.Text()), "Five");
    const std::u16string* cache = s.d.settings.colSP->Find(u"SRS");
    ASSERT_NE(cache, nullptr);
    // Finding the text at position 0 means the new reference stands at the front of the cached
    // list.
    EXPECT_EQ(cache->rfind(shown, 0), 0u) << Utf8(*cache);
    // A plain list maps through its items only.
    Control& jmp = s.d["jmp"];
    shown = u"Go";
    EXPECT_TRUE(s.d.content.ResolveComboValue(jmp, shown, value));
    EXPECT_EQ(value, u"Go");
}

}  // namespace
}  // namespace forms

namespace forms {
namespace {

// A text box that gets the focus, by code, by Tab or by a click, has its
// caret after its last character and nothing selected.
TEST(FormsTextBoxes, TheCaretGoesAfterTheTextWhenTheBoxGetsTheFocus) {
    enum class How { Code, Tab, Click };
    for (const How how : {How::Code, How::Tab, How::Click}) {
        formstest::ShownValueDialog s;
        Control& box = s.d["note"];
        box.SetText(u"abcd");
        // A selection inside the text, so that a caret merely left where it was would give 1 and 2
        // instead of 4.
        SendMessageW(box.Window(), EM_SETSEL, 1, 2);
        // TRUE asks for the previous tab stop. Starting there means the box really gains the
        // focus, and that a single Tab reaches it.
        HWND before = GetNextDlgTabItem(s.d.content.Window().Window(), box.Window(), TRUE);
        ASSERT_NE(before, nullptr);
        SetFocus(before);
        s.Pump();
        if (how == How::Code) box.SetFocus();
        if (how == How::Tab) s.scope.session().Key(VK_TAB);
        // The click lands near the box's left edge, far from the text's end, so the caret must be
        // moved after the click has placed it.
        if (how == How::Click) s.scope.session().ClickAt(box.Window(), POINT{4, 4});
        s.Pump();
        ASSERT_EQ(s.d.FocusName(), "note") << static_cast<int>(how);
        DWORD start = 0, end = 0;
        SendMessageW(box.Window(), EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
        // Start and end both at 4, the length of "abcd", mean a caret after the last character
        // with nothing selected.
        EXPECT_EQ(start, 4u) << static_cast<int>(how);
        EXPECT_EQ(end, 4u) << static_cast<int>(how);
    }
}

}  // namespace
}  // namespace forms
