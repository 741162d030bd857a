/*
 * Drives the engine as an automation client would, through GetIDsOfNames and Invoke on an
 * XFDefObject that wraps it. The helpers build variants, call a member by name and release the
 * arguments, and the tests compare the results with the state of the engine itself. Later tests
 * add a registered control, the form definition's scripts, a script control that holds the engine
 * as an object, and an attached dialog whose values are saved to files. A result that holds a
 * string or an object belongs to the test, which must clear it or take it over.
 */
#include "forms/engine/XFDefDispatch.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "forms/engine/DefaultXml.h"
#include "forms/engine/DialogEnd.h"
#include "forms/scripting/SharedClass.h"
#include "forms/windows/Frame.h"
#include "tests/support/TempDir.h"
#include "forms/windows/ContentWindow.h"
#include "platform/script/control.h"
#include "tests/forms/FormsSession.h"
#include "tests/forms/scripting/ScriptDialog.h"

namespace forms {
namespace {

using formstest::Narrow;

// Calls a member by its name (as spelled) with the arguments (left to right).
HRESULT Call(IDispatch* object, const char16_t* name, WORD flags, std::vector<VARIANT> args, VARIANT& result) {
    DISPID id = DISPID_UNKNOWN;
    // GetIDsOfNames takes non-const names in the platform's character type, hence the casts; the
    // name is only read.
    LPOLESTR names[] = {const_cast<LPOLESTR>(reinterpret_cast<const OLECHAR*>(name))};
    HRESULT hr = object->GetIDsOfNames(IID_NULL, names, 1, 0, &id);
    if (FAILED(hr)) return hr;
    // DISPPARAMS lists arguments from last to first. The copies share their strings with args, so
    // only one of the two vectors may be cleared.
    std::vector<VARIANT> reversed(args.rbegin(), args.rend());
    // A property put must name its value argument DISPID_PROPERTYPUT. For other calls both the
    // pointer and the count of named arguments stay empty.
    DISPID put = DISPID_PROPERTYPUT;
    DISPPARAMS params{reversed.data(), (flags & DISPATCH_PROPERTYPUT) ? &put : nullptr,
                      static_cast<UINT>(reversed.size()), (flags & DISPATCH_PROPERTYPUT) ? 1u : 0u};
    // This overwrites the result without freeing it, so a caller that reuses one variant must
    // clear a string or object in it first.
    VariantInit(&result);
    hr = object->Invoke(id, IID_NULL, 0, flags, &params, &result, nullptr, nullptr);
    // The arguments are used up here: copying a VARIANT does not copy its string, so the caller's
    // variants are no longer valid after the call.
    for (VARIANT& v : args) VariantClear(&v);
    return hr;
}
VARIANT Text(const std::u16string& s) {
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_BSTR;
    // The length is passed on, so the text may hold null characters. The string is freed by Call
    // when the variant is used as an argument.
    v.bstrVal = SysAllocStringLen(s.data(), static_cast<UINT>(s.size()));
    return v;
}
VARIANT Long(std::int32_t n) {
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_I4;
    v.lVal = n;
    return v;
}
// Reads the string member without looking at vt, so the variant must hold a string. A null BSTR
// counts as empty text, as is usual for that type.
std::u16string TextOf(const VARIANT& v) { return v.bstrVal ? std::u16string(v.bstrVal, SysStringLen(v.bstrVal)) : u""; }

// The interface answers under its identifier and under the earlier one,
// with the same table; other identifiers are refused.
TEST(FormsXFDefDispatch, AnswersTheCurrentAndTheEarlierInterface) {
    XFDef engine;
    engine.SetCaption(u"Parcel");
    // The false makes the pointer take over the reference that the new object starts with. With an
    // extra AddRef the object would never be freed.
    const _com_ptr_t<IDispatch> object(new XFDefObject(engine), false);
    for (const IID& iid : {kIidXFDef, kIidXFDefEarlier, IID_IDispatch}) {
        void* raw = nullptr;
        ASSERT_EQ(object->QueryInterface(iid, &raw), S_OK);
        // QueryInterface has already added a reference, which this pointer takes over and releases
        // at the end of each round.
        const _com_ptr_t<IDispatch> asked(static_cast<IDispatch*>(raw), false);
        // The same pointer for each identifier shows that one table serves them all.
        EXPECT_EQ(asked.GetInterfacePtr(), object.GetInterfacePtr());
        VARIANT r;
        ASSERT_EQ(Call(asked, u"Caption", DISPATCH_PROPERTYGET, {}, r), S_OK);
        EXPECT_EQ(TextOf(r), u"Parcel");
        VariantClear(&r);
    }
    constexpr IID other = {0x8A64CB02, 0xD25C, 0x482F, {0x9D, 0xCB, 0xE0, 0x0F, 0x9E, 0xBC, 0x97, 0xD1}};
    // Starts as a non-null value so that the test can see the refused query reset it.
    void* raw = reinterpret_cast<void*>(1);
    EXPECT_EQ(object->QueryInterface(other, &raw), E_NOINTERFACE);
    EXPECT_EQ(raw, nullptr);
}

// The interface's names, in any case, reach their dispids.
TEST(FormsXFDefDispatch, NamesIgnoreCaseAndReachTheirIds) {
    XFDef engine;
    const _com_ptr_t<IDispatch> object(new XFDefObject(engine), false);
    // The spellings differ in case from one another on purpose; the expected ids are the named
    // constants, not numbers repeated here.
    const struct {
        const char16_t* name;
        DISPID id;
    } cases[] = {{u"parent", kDispParent},         {u"XMLXPATH", kDispXMLXPath},     {u"caption", kDispCaption},
                 {u"WIDTH", kDispWidth},           {u"StatusID", kDispStatusId},    {u"statusstring", kDispStatusString},
                 {u"UPDATEDXML", kDispUpdatedXml}, {u"validate", kDispValidate},    {u"SETPROPERTY", kDispSetProperty},
                 {u"getproperty", kDispGetProperty}, {u"getcontrol", kDispXFDefGetControl},
                 {u"okbuttoncaption", kDispOKButtonCaption}, {u"allowpopups", kDispAllowPopups},
                 {u"SYNCHRONIZEUI", kDispSynchronizeUI}, {u"save", kDispSave},
                 {u"createDefaultXML", kDispCreateDefaultXml}, {u"SHOW", kDispShow}};
    for (const auto& c : cases) {
        DISPID id = DISPID_UNKNOWN;
        LPOLESTR names[] = {const_cast<LPOLESTR>(reinterpret_cast<const OLECHAR*>(c.name))};
        EXPECT_EQ(object->GetIDsOfNames(IID_NULL, names, 1, 0, &id), S_OK) << Narrow(c.name);
        EXPECT_EQ(id, c.id) << Narrow(c.name);
    }
    DISPID id = DISPID_UNKNOWN;
    // The whole name must match: "show2" is unknown even though "show" is a member.
    LPOLESTR unknown[] = {const_cast<LPOLESTR>(reinterpret_cast<const OLECHAR*>(u"show2"))};
    EXPECT_EQ(object->GetIDsOfNames(IID_NULL, unknown, 1, 0, &id), DISP_E_UNKNOWNNAME);
}

// Properties written through the table are the engine's; reads come back.
TEST(FormsXFDefDispatch, PropertiesAndSettingsThroughInvoke) {
    XFDef engine;
    const _com_ptr_t<IDispatch> object(new XFDefObject(engine), false);
    VARIANT r;
    ASSERT_EQ(Call(object, u"caption", DISPATCH_PROPERTYPUT, {Text(u"Bridge data")}, r), S_OK);
    // Read from the engine directly, so a wrapper that merely kept the value for itself would fail
    // here.
    EXPECT_EQ(engine.Caption(), u"Bridge data");
    ASSERT_EQ(Call(object, u"CAPTION", DISPATCH_PROPERTYGET, {}, r), S_OK);
    EXPECT_EQ(r.vt, VT_BSTR);
    EXPECT_EQ(TextOf(r), u"Bridge data");
    VariantClear(&r);
    ASSERT_EQ(Call(object, u"Height", DISPATCH_PROPERTYPUT, {Long(240)}, r), S_OK);
    ASSERT_EQ(Call(object, u"height", DISPATCH_PROPERTYGET, {}, r), S_OK);
    EXPECT_EQ(r.vt, VT_I4);
    EXPECT_EQ(r.lVal, 240);
    // Width has not been set, unlike Height, and reads as -1.
    ASSERT_EQ(Call(object, u"Width", DISPATCH_PROPERTYGET, {}, r), S_OK);
    EXPECT_EQ(r.lVal, -1);
    ASSERT_EQ(Call(object, u"savEonok", DISPATCH_PROPERTYGET, {}, r), S_OK);
    EXPECT_EQ(r.vt, VT_BOOL);
    EXPECT_EQ(r.boolVal, VARIANT_TRUE);

    // setProperty: trimmed upper-cased names, blank values refused.
    ASSERT_EQ(Call(object, u"setproperty", DISPATCH_METHOD, {Text(u" Prompt "), Text(u"1")}, r), S_OK);
    EXPECT_EQ(r.boolVal, VARIANT_TRUE);
    ASSERT_EQ(Call(object, u"SetProperty", DISPATCH_METHOD, {Text(u"other"), Text(u"  ")}, r), S_OK);
    EXPECT_EQ(r.boolVal, VARIANT_FALSE);
    // Stored from " Prompt " and found as "PROMPT", which shows the trimming and the upper case of
    // the stored name.
    ASSERT_EQ(Call(object, u"GETPROPERTY", DISPATCH_METHOD, {Text(u"PROMPT")}, r), S_OK);
    EXPECT_EQ(TextOf(r), u"1");
    VariantClear(&r);
    EXPECT_EQ(engine.getProperty(u"PROMPT"), u"1");
    // The blank write was refused, so nothing is stored under the name.
    EXPECT_EQ(engine.getProperty(u"OTHER"), u"");
    // A missing argument is the caller's fault, not a crash.
    EXPECT_EQ(Call(object, u"setProperty", DISPATCH_METHOD, {Text(u"x")}, r), DISP_E_BADPARAMCOUNT);

    // The failed call shows up in its HRESULT only; the engine's status stays 0.
    ASSERT_EQ(Call(object, u"statusid", DISPATCH_PROPERTYGET, {}, r), S_OK);
    EXPECT_EQ(r.lVal, 0);
}

// GetControl hands out the scripts' wrapper of a registered control; keys
// without "@" and unknown ids give nothing.
TEST(FormsXFDefDispatch, GetControlGivesTheWrapper) {
    formstest::WindowScope scope;
    XFDef engine;
    xmlWin content;
    content.setSettings(&engine.Globals());
    // No dialog is built here, so the registry that GetControl searches is created by hand.
    engine.Globals().gclsID = std::make_shared<clsID>();
    Control& note = content.AddControl(u"ctrl_txt", 1, u"");
    auto info = std::make_shared<clsIDInfo>();
    info->hCtrlWnd = note.hWnd();
    info->ctrlType_ = kIdTextBox;
    // The registry entry holds the control weakly; the content window must stay alive while the
    // wrapper is used.
    info->ctrl_ = note.weak_from_this();
    ASSERT_TRUE(engine.Globals().gclsID->AddID(u"note", info));
    // The text is set after registration, so the value read below has to come from the control and
    // not from the registry entry.
    note.SetText(u"old bridge");
    const _com_ptr_t<IDispatch> object(new XFDefObject(engine), false);
    VARIANT r;
    ASSERT_EQ(Call(object, u"GETCONTROL", DISPATCH_METHOD, {Text(u"@note")}, r), S_OK);
    ASSERT_EQ(r.vt, VT_DISPATCH);
    ASSERT_NE(r.pdispVal, nullptr);
    // Takes over the reference held in the result, so r must not be cleared as well.
    const _com_ptr_t<IDispatch> wrapper(r.pdispVal, false);
    VARIANT value;
    ASSERT_EQ(Call(wrapper, u"value", DISPATCH_PROPERTYGET, {}, value), S_OK);
    EXPECT_EQ(TextOf(value), u"old bridge");
    VariantClear(&value);
    // The keys fail in different ways: no "@", no id after it, and an id that is not registered.
    // Each call still succeeds and returns an object variant with a null pointer.
    for (const char16_t* key : {u"note", u"@", u"@bridge"}) {
        ASSERT_EQ(Call(object, u"GetControl", DISPATCH_METHOD, {Text(key)}, r), S_OK) << Narrow(key);
        EXPECT_EQ(r.vt, VT_DISPATCH);
        EXPECT_EQ(r.pdispVal, nullptr) << Narrow(key);
    }
    content.extrnUnload();
}

// The engine's script calls run the form definition's Script elements.
TEST(FormsXFDefDispatch, ScriptCallsRunTheDefinitionsScripts) {
    XFDef engine;
    engine.SetXFDef(
        u"<XFDef><Header/><Script language=\"VBScript\">"
        u"Function Twice(s)\nTwice = s * 2\nEnd Function\n"
        u"Function Ptq_Initialize()\nptq.MessageBox \"started\", \"t\"\nEnd Function\n"
        u"Function Ptq_Load()\nptq.MessageBox \"reloaded\", \"t\"\nEnd Function\n"
        u"Function OK_OnClick()\nOK_OnClick = 1\nEnd Function</Script></XFDef>");
    ASSERT_TRUE(engine.FormDefinition());
    // With popups off, the texts of MessageBox are collected in the globals, so the test can read
    // them and does not wait on a window.
    engine.SetAllowPopups(false);
    std::int32_t result = 0, ret = 0;
    // The target is written "language:procedure". One output tells whether the script ran, the
    // other carries its return value: "21" * 2 = 42.
    engine.doScript(u"VBScript:Twice", u"21", result, ret);
    EXPECT_EQ(result, kScriptRan);
    EXPECT_EQ(ret, 42);
    std::u16string value, argv;
    result = ret = 0;
    // An event is found by the handler's name alone, in any case, so "ok_onclick" reaches
    // OK_OnClick.
    engine.doScriptEvent(u"ok_onclick", value, argv, result, ret);
    EXPECT_EQ(ret, 1);
    // The flag picks the procedure: false runs Ptq_Initialize and true runs Ptq_Load. The order of
    // the two collected messages proves it.
    engine.RunStartupScript(false);
    engine.RunStartupScript(true);
    EXPECT_EQ(engine.Globals().gszMessagesNotShown, (std::vector<std::u16string>{u"started", u"reloaded"}));
    EXPECT_EQ(engine.StatusId(), 0);
    // A failing call reports itself on the engine.
    result = ret = 0;
    // "x" cannot be multiplied, so VBScript raises a type mismatch inside Twice.
    engine.doScript(u"VBScript:Twice", u"x", result, ret);
    EXPECT_EQ(result, kScriptFailed);
    EXPECT_EQ(engine.StatusId(), kStatusScriptError);
}

// A script control given the engine reaches its members by any case.
TEST(FormsXFDefDispatch, ScriptControlReachesTheEngine) {
    XFDef engine;
    const _com_ptr_t<IDispatch> object(new XFDefObject(engine), false);
    script::Control control;
    ASSERT_EQ(control.SetLanguage(u"VBScript"), S_OK);
    ASSERT_EQ(control.AddObject(u"host", object, false), S_OK);
    // The script writes a property, calls a method and reads both back in other letter cases. Its
    // result joins them with the width, which nothing has set: "Bridges/edit/-1".
    ASSERT_EQ(control.AddCode(u"Function Go()\nhost.CAPTION = \"Bridges\"\nhost.SETPROPERTY \"Mode\", \"edit\"\n"
                              u"Go = host.caption & \"/\" & host.getproperty(\"MODE\") & \"/\" & host.width\nEnd Function"),
              S_OK);
    VARIANT r;
    VariantInit(&r);
    ASSERT_EQ(control.Run(u"Go", {}, &r), S_OK) << Narrow(control.Error().description);
    // The text variant is read only after Run has succeeded, since TextOf relies on a string being
    // there.
    EXPECT_EQ(TextOf(r), u"Bridges/edit/-1");
    VariantClear(&r);
    // The caption has reached the engine itself, not just the object the script holds.
    EXPECT_EQ(engine.Caption(), u"Bridges");
}

// Save, SynchronizeUI and CreateDefaultXml through the table: no dialog
// saves nothing; a shown dialog's values go to the destination, else
// OutputXml; an embedded one writes nothing; an unwritable path is 700.
// The default XML drops the definition keywords (412 without a definition).
TEST(FormsXFDefDispatch, SavesAndTheDefaultXmlThroughInvoke) {
    formstest::WindowScope scope;
    testsupport::TempDir dir;
    XFDef engine;
    const _com_ptr_t<IDispatch> object(new XFDefObject(engine), false);
    VARIANT r;
    // Without a definition the call still returns S_OK with empty text; the failure is visible
    // only in the engine's status.
    ASSERT_EQ(Call(object, u"createdefaultxml", DISPATCH_METHOD, {}, r), S_OK);
    EXPECT_EQ(TextOf(r), u"");
    VariantClear(&r);
    EXPECT_EQ(engine.StatusId(), kStatusNoAttributeDefinition);
    ASSERT_EQ(Call(object, u"Save", DISPATCH_METHOD, {Text(dir.Win("none.xml"))}, r), S_OK);
    EXPECT_EQ(r.boolVal, VARIANT_FALSE);
    EXPECT_EQ(engine.StatusId(), 0) << "a save clears the status; no dialog is no failure";
    EXPECT_FALSE(std::filesystem::exists(dir.File("none.xml")));

    // The attributes a_TYPE_ and a_DESCRIPTION_ describe the element "a" and are dropped. The
    // attribute unit is ordinary data and stays, as does the element's value.
    engine.SetXADef(u"<r a_TYPE_=\"INT\" a_DESCRIPTION_=\"A\" unit=\"m\"><a>1</a></r>");
    ASSERT_EQ(Call(object, u"CREATEDEFAULTXML", DISPATCH_METHOD, {}, r), S_OK);
    EXPECT_EQ(TextOf(r), u"<r unit=\"m\"><a>1</a></r>");
    VariantClear(&r);
    engine.SetInputXml(u"<r><a>1</a></r>");
    ASSERT_EQ(engine.StatusId(), 0);

    auto frame = std::make_unique<clsxmlMain>();
    frame->Init();
    frame->setSettings(&engine.Globals());
    auto content = std::make_unique<xmlWin>();
    content->setSettings(&engine.Globals());
    bool written = false;
    // This replaces the step that moves the entries into the XML. It only records that it was
    // called, so the files below must contain the input document unchanged.
    content->writeEntries = [&](clssGlobals_&) { written = true; };
    // The engine owns both windows from here on; the local pointers are empty afterwards.
    engine.AttachDialog(std::move(frame), std::move(content));
    // This is the destination when Save gets an empty path and when SynchronizeUI is called, which
    // takes no path.
    engine.SetOutputXml(dir.Win("out.xml"));
    // Each case gives the call, whether the dialog counts as embedded, and the outcome. Embedded
    // and unwritable both return false, but only the unwritable path sets a failure status.
    const struct {
        const char16_t* member;
        std::vector<VARIANT> args;
        bool embedded;
        const char* file;  // where it writes; null: nothing
        std::int32_t status;
    } cases[] = {
        {u"synchronizeui", {}, false, "out.xml", 0},
        {u"save", {Text(u"")}, false, "out.xml", 0},
        {u"SAVE", {Text(dir.Win("there.xml"))}, false, "there.xml", 0},
        {u"Save", {Text(dir.Win("embedded.xml"))}, true, nullptr, 0},
        {u"Save", {Text(dir.Win("no folder/x.xml"))}, false, nullptr, kStatusSaveFailed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Narrow(c.member) + (c.file ? std::string(" ") + c.file : ""));
        std::error_code ec;
        // Removes the file of an earlier case, which could otherwise pass for the result of this
        // one. The error code overload keeps a missing file from throwing.
        std::filesystem::remove(dir.File("out.xml"), ec);
        written = false;
        engine.Globals().mb_Parent = c.embedded;
        // Call frees the strings in the case's arguments, so each case can be run only once.
        ASSERT_EQ(Call(object, c.member, DISPATCH_METHOD, c.args, r), S_OK);
        EXPECT_EQ(r.boolVal, c.file ? VARIANT_TRUE : VARIANT_FALSE);
        // Holds for the embedded and the failing case too: the entries are written to the XML
        // before it is decided whether a file follows.
        EXPECT_TRUE(written) << "the values are written first";
        EXPECT_EQ(engine.StatusId(), c.status);
        if (c.file) {
            // The saved document ends with a line feed that the input did not have.
            EXPECT_EQ(dir.Read(c.file), "<r><a>1</a></r>\n") << c.file;
        }
    }
    engine.Globals().mb_Parent = false;
    // The writer set above refers to a local flag that is destroyed before the engine, so the
    // dialog is disposed of while that flag still exists.
    engine.DisposeDialog();
}

}  // namespace
}  // namespace forms
