/*
 * Runs VBScript snippets against a SharedClass registered as "ptq" and checks both the script's
 * answers and the dialog behind it. ScriptDialog supplies the site and the controls, Scripted owns
 * the object and the script control, and Eval and Exec turn results and script errors into plain
 * text that tests compare. Control goes from the snippet through "ptq" or a wrapper to the
 * dialog's control, and the tests then look at settings, log and window styles. The dialog must
 * exist before Scripted, which takes its site, and it is destroyed after it.
 */
#include "forms/scripting/SharedClass.h"

#include <gtest/gtest.h>

#include "platform/script/control.h"
#include "platform/ui/controls/edit.h"
#include "platform/ui/window.h"
#include "tests/forms/FormsLocales.h"
#include "tests/forms/FormsSession.h"
#include "tests/forms/scripting/ScriptDialog.h"

namespace forms {
namespace {

using formstest::Narrow;
using formstest::ScriptDialog;

// A script control holding "ptq" over the dialog.
struct Scripted {
    // The new object's first reference belongs to this struct; AddObject gets the bare pointer
    // under the name the snippets use. The language is set before the object is added.
    explicit Scripted(ScriptDialog& d) : ptq(new SharedClass(d.Site())) {
        EXPECT_EQ(control.SetLanguage(u"VBScript"), S_OK);
        EXPECT_EQ(control.AddObject(u"ptq", ptq, false), S_OK);
    }
    // Gives back the reference from new. The body runs before the members are destroyed, so the
    // control still exists at this point.
    ~Scripted() { ptq->Release(); }
    // The text form of the expression's value or "error: " and the description.
    std::string Eval(const std::u16string& expression) {
        VARIANT r, t;
        VariantInit(&r);
        VariantInit(&t);
        if (FAILED(control.Eval(expression, &r))) return "error: " + Narrow(control.Error().description);
        // Stands as the result when the conversion below fails: a script array of variants, type
        // 8204, would read "<kind 8204>".
        std::string s = "<kind " + std::to_string(r.vt) + ">";
        // Objects are told apart before converting, because a conversion to text would ask an
        // object for its default property. The fixed US English locale keeps a decimal point
        // whatever the user's locale is, and VARIANT_ALPHABOOL gives "True" rather than "-1".
        if (r.vt == VT_DISPATCH || r.vt == VT_EMPTY)
            s = r.vt == VT_EMPTY || !r.pdispVal ? "Nothing" : "object";
        else if (SUCCEEDED(VariantChangeTypeEx(&t, &r, 0x0409, VARIANT_ALPHABOOL, VT_BSTR)))
            s = Narrow(std::u16string(t.bstrVal, SysStringLen(t.bstrVal)));
        VariantClear(&r);
        VariantClear(&t);
        return s;
    }
    // Code stays in the same engine between calls, so a variable set in one Exec can be read by a
    // later Eval or Exec.
    std::string Exec(const std::u16string& code) {
        return SUCCEEDED(control.AddCode(code)) ? "ok" : "error: " + Narrow(control.Error().description);
    }
    SharedClass* ptq;
    script::Control control;
};

TEST(FormsScriptObject, ControlKeysAndWrappers) {
    // Declared first so that it is destroyed last, after Scripted and the dialog with its windows.
    formstest::WindowScope scope;
    ScriptDialog d;
    Scripted s(d);
    // Lookups need the "@" prefix and ignore letter case. GetControl answers Nothing for the list
    // box "@many" although getType knows it as LISTBOX, and "@go" is a TEXTBOX wrapper around a
    // COMMAND. An unknown key gives Nothing or empty text, not an error.
    const struct {
        const char16_t* expression;
        const char* value;
    } cases[] = {
        {u"TypeName(ptq.GetControl(\"@\"))", "Nothing"},
        {u"ptq.GetControl(\"@\") Is Nothing", "True"},
        {u"ptq.GetControl(\"kind\") Is Nothing", "True"},
        {u"ptq.GetControl(\"@many\") Is Nothing", "True"},
        {u"ptq.GetControl(\"@none\") Is Nothing", "True"},
        {u"ptq.GetControl(\"@KIND\").Name", "COMBOBOX"},
        {u"ptq.GetControl(\"@flag\").Name", "CHECKBOX"},
        {u"ptq.GetControl(\"@note\").Name", "TEXTBOX"},
        {u"ptq.GetControl(\"@go\").Name", "TEXTBOX"},
        {u"ptq.getType(\"@Go\")", "COMMAND"},
        {u"ptq.getType(\"@many\")", "LISTBOX"},
        {u"ptq.getType(\"@none\")", ""},
        {u"ptq.getType(\"many\")", ""},
        {u"ptq.GetControl(\"@kind\").ListCount", "4"},
        {u"ptq.GetControl(\"@kind\").ListIndex", "-1"},
        {u"ptq.GetControl(\"@kind\").FindString(\"ab\")", "2"},
        {u"ptq.GetControl(\"@kind\").FindString(\"zz\")", "-1"},
        {u"ptq.GetControl(\"@kind\").FindStringExact(\"XAB\")", "3"},
        {u"ptq.GetControl(\"@kind\").FindStringExact(\"xa\")", "-1"},
        {u"ptq.getValueOf(\"/r/n\")", "old"},
        {u"ptq.getValueOf(\"/r/none\")", ""},
        {u"ptq.getValueOf(\"@none\")", ""},
        {u"ptq.getValueOf(\"@many\")", ""},
        {u"ptq.result", "False"},
    };
    for (const auto& c : cases) EXPECT_EQ(s.Eval(c.expression), c.value) << Narrow(c.expression);
    // "@" alone is an XPath expression, and not a valid one.
    EXPECT_EQ(s.Eval(u"ptq.getValueOf(\"@\")").rfind("error: ", 0), 0u);
    EXPECT_EQ(s.Exec(u"ptq.result = True"), "ok");
    EXPECT_EQ(s.Eval(u"ptq.result"), "True");
    // Lookups, reads and setting the result leave the dialog unchanged.
    EXPECT_FALSE(d.settings.g_bIsDirty);
}

// The first entry that begins with the text, letter case ignored.
TEST(FormsScriptObject, FindStringOnAbcAndXab) {
    formstest::WindowScope scope;
    ScriptDialog d;
    d.kind->Clear();
    d.kind->AddItem(u"Abc");
    d.kind->AddItem(u"xab");
    Scripted s(d);
    // A case-sensitive search for a beginning would give -1 here, since neither "Abc" nor "xab"
    // starts with a small "ab".
    EXPECT_EQ(s.Eval(u"ptq.GetControl(\"@kind\").FindString(\"ab\")"), "0");
}

TEST(FormsScriptObject, ValuesThroughTheWrappers) {
    formstest::WindowScope scope;
    ScriptDialog d;
    Scripted s(d);
    EXPECT_EQ(s.Exec(u"ptq.GetControl(\"@kind\").ListIndex = 0"), "ok");
    // One assignment from script raises exactly one update event, and the picked line follows it.
    EXPECT_EQ(d.log, (std::vector<std::string>{"UpdateWithEvent kind"}));
    EXPECT_EQ(d.kind->ListIndex(), 0);
    // Without the second argument the stored code comes back, the same as with False; True asks
    // for the text the list shows.
    EXPECT_EQ(s.Eval(u"ptq.getValueOf(\"@kind\")"), "B12");
    EXPECT_EQ(s.Eval(u"ptq.getValueOf(\"@kind\", True)"), "Bridge");
    EXPECT_EQ(s.Eval(u"ptq.getValueOf(\"@kind\", False)"), "B12");
    EXPECT_EQ(s.Eval(u"ptq.GetControl(\"@kind\").ListIndex"), "0");

    // Cleared before each write, so the flag seen afterwards can come only from that write.
    d.settings.g_bIsDirty = false;
    d.settings.g_IsIntrnChange = true;  // the wrappers mark the change all the same
    EXPECT_EQ(s.Exec(u"ptq.GetControl(\"@flag\").Value = 1"), "ok");
    // Asks the native button itself, so the value must have reached the window and not just the
    // wrapper.
    EXPECT_EQ(SendMessageW(d.flag->Window(), BM_GETCHECK, 0, 0), 1);
    EXPECT_TRUE(d.settings.g_bIsDirty);
    EXPECT_EQ(s.Eval(u"ptq.getValueOf(\"@flag\")"), "1");

    d.settings.g_bIsDirty = false;
    // Long text must pass uncut through the write, the control and both ways of reading.
    const std::u16string longText(300, u'q');
    EXPECT_EQ(s.Exec(u"ptq.GetControl(\"@note\").Value = \"" + longText + u"\""), "ok");
    EXPECT_EQ(d.note->Text(), longText);
    EXPECT_TRUE(d.settings.g_bIsDirty);
    EXPECT_EQ(s.Eval(u"Len(ptq.GetControl(\"@note\").Value)"), "300");
    EXPECT_EQ(s.Eval(u"Len(ptq.getValueOf(\"@note\"))"), "300");
    d.settings.g_IsIntrnChange = false;
}

TEST(FormsScriptObject, DecimalSeparatorOfTheUser) {
    formstest::WindowScope scope;
    // Set before the dialog is built and restored after it is gone. Script values keep the point,
    // so "3.5" is shown as "3,5" and read back as "3.5".
    formstest::ScopedLocale german(0x0407);
    ScriptDialog d;
    Scripted s(d);
    EXPECT_EQ(s.Exec(u"ptq.GetControl(\"@width\").Value = \"3.5\""), "ok");
    EXPECT_EQ(d.width->Text(), u"3,5");
    EXPECT_EQ(s.Eval(u"ptq.GetControl(\"@width\").Value"), "3.5");
    EXPECT_EQ(s.Eval(u"ptq.getValueOf(\"@width\")"), "3.5");
}

TEST(FormsScriptObject, DisabledMakesReadOnly) {
    formstest::WindowScope scope;
    ScriptDialog d;
    Scripted s(d);
    // Reads the style afresh at each call, so it can be used before and after a change.
    const auto readOnly = [&] { return (GetWindowLongW(d.note->Window(), GWL_STYLE) & ES_READONLY) != 0; };
    EXPECT_EQ(s.Exec(u"ptq.Disabled(\"@note\") = True"), "ok");
    EXPECT_TRUE(readOnly());
    // Disabling a text box through the script sets the read-only style and leaves the window
    // enabled.
    EXPECT_TRUE(d.note->Enabled());
    EXPECT_EQ(d.settings.gclsID->WndxmlWin_, nullptr);
    EXPECT_EQ(s.Exec(u"ptq.Disabled(\"@NOTE\") = False"), "ok");
    EXPECT_FALSE(readOnly());
    EXPECT_EQ(s.Exec(u"ptq.Disabled(\"note\") = True"), "ok");  // not a control key
    EXPECT_FALSE(readOnly());
}

// Wrappers of controls the dialog unloaded fail as script errors.
TEST(FormsScriptObject, WrappersOfUnloadedControls) {
    formstest::WindowScope scope;
    ScriptDialog d;
    Scripted s(d);
    // The script variables keep the wrappers beyond this call, and so beyond the unload below.
    EXPECT_EQ(s.Exec(u"Set t = ptq.GetControl(\"@note\")\nSet k = ptq.GetControl(\"@kind\")"), "ok");
    d.content.extrnUnload();
    EXPECT_EQ(s.Eval(u"t.Value").rfind("error: ", 0), 0u);
    EXPECT_EQ(s.Eval(u"k.ListCount").rfind("error: ", 0), 0u);
    EXPECT_EQ(s.Exec(u"k.ListIndex = 1").rfind("error: ", 0), 0u);
    // Lookups by key through "ptq" just find nothing after the unload, while the wrappers kept in
    // t and k raise errors.
    EXPECT_EQ(s.Eval(u"ptq.getValueOf(\"@note\")"), "");
    EXPECT_EQ(s.Exec(u"ptq.Disabled(\"@note\") = True"), "ok");
    EXPECT_TRUE(d.log.empty());
}

TEST(FormsScriptObject, MessageBoxesWithoutPopupsAreRecorded) {
    formstest::WindowScope scope;
    ScriptDialog d;
    Scripted s(d);
    EXPECT_EQ(s.Exec(u"ptq.MessageBox \"Checked\", \"\""), "ok");
    EXPECT_EQ(d.settings.gszMessagesNotShown, (std::vector<std::u16string>{u"Checked"}));
    d.settings.gbAllowUI = true;
    // The answer is set up before the call that opens the box. An empty title argument gives the
    // caption "Warning: XADef".
    scope.session().Respond(u"Warning: XADef", u"OK");
    EXPECT_EQ(s.Exec(u"ptq.MessageBox \"Shown\", \"\""), "ok");
    scope.session().Respond(u"Mine", u"OK");
    EXPECT_EQ(s.Exec(u"ptq.MessageBox \"Shown\", \"Mine\""), "ok");
    // Still the one message from before gbAllowUI was set: boxes that are shown are not recorded.
    EXPECT_EQ(d.settings.gszMessagesNotShown.size(), 1u);
}

// A value read with the content window's item table leaves the registry
// without a pointer into that window: a later "ptq" with no window reads
// the picked line's text (an item table freed with its dialog is never
// read).
TEST(FormsScriptObject, TheRegistryKeepsNoItemTable) {
    formstest::WindowScope scope;
    ScriptDialog d;
    d.kind->SetListIndex(0);
    {
        // The inner scope ends the script control and drops this object's reference before the
        // registry is checked.
        Scripted s(d);
        EXPECT_EQ(s.Eval(u"ptq.getValueOf(\"@kind\")"), "B12");
    }
    EXPECT_EQ(d.settings.gclsID->items, nullptr);
    ScriptSite bare;
    bare.settings = &d.settings;
    // False means the smart pointer takes over the reference from new without adding one, so its
    // destructor balances the count.
    const _com_ptr_t<SharedClass> ptq(new SharedClass(bare), false);
    std::u16string value, error;
    EXPECT_TRUE(ptq->getValueOf(u"@kind", false, value, error));
    EXPECT_EQ(value, u"Bridge");
}

}  // namespace
}  // namespace forms
