// The text symbol and text background editors run modally as the host runs
// them, over the host's text symbols and backgrounds: the text previewed
// and the text handed back, the Type list, the preview symbol of the
// background editor, the read-only mode, and a render of each.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <functional>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "platform/com/classes.h"
#include "platform/host/carto/TextObjects.h"
#include "platform/ui/controls/combobox.h"
#include "platform/ui/controls/tab.h"
#include "platform/ui/test/session.h"
#include "symbology/editors/EditorClasses.h"
#include "symbology/editors/TextEditors.h"
#include "symbology/module/PageClasses.h"
#include "symbology/module/SelvaneModule.h"
#include "symbology/module/SymbolPropertyPage.h"
#include "tests/support/RegistryDump.h"
#include "tests/symbology/ModalHost.h"
#include "tests/symbology/pages/PageSite.h"

namespace {

using symbology::CTextBackgroundEditor;
using symbology::CTextEditorBase;
using symbology::CTextSymbolEditor;

template <class I>
_com_ptr_t<I> As(IUnknown* object) {
    _com_ptr_t<I> p;
    if (object) object->QueryInterface(I::iid, reinterpret_cast<void**>(&p));
    return p;
}

// get_Text hands over a BSTR that the caller must free. The length comes from SysStringLen, not
// from a terminator, and a null BSTR reads as an empty string, so the tests see no difference
// between a null text and an empty one.
std::u16string TextOf(IUnknown* symbol) {
    BSTR b = nullptr;
    As<IHostTextSymbol>(symbol)->get_Text(&b);
    std::u16string out = b ? std::u16string(b, SysStringLen(b)) : std::u16string();
    SysFreeString(b);
    return out;
}

// The BSTR is an in argument, so by the COM rules it still belongs to this function after put_Text
// and is freed here.
void SetText(IUnknown* symbol, const char16_t* text) {
    BSTR b = SysAllocString(text);
    As<IHostTextSymbol>(symbol)->put_Text(b);
    SysFreeString(b);
}

// Compares by content through IHostClone, not by pointer. A failed IsEqual counts as unequal, and
// eq is tested against VARIANT_FALSE because VARIANT_TRUE is -1, not 1.
bool Equal(IUnknown* a, IUnknown* b) {
    VARIANT_BOOL eq = VARIANT_FALSE;
    return SUCCEEDED(As<IHostClone>(a)->IsEqual(As<IHostClone>(b), &eq)) && eq != VARIANT_FALSE;
}

// Takes a snapshot: the tests clone an object before an edit and pass the clone to Equal
// afterwards, which shows a change made in place that a pointer comparison would miss.
_com_ptr_t<IUnknown> CloneOf(IUnknown* object) {
    _com_ptr_t<IHostClone> copy;
    As<IHostClone>(object)->Clone(&copy);
    return As<IUnknown>(copy);
}

// An object without IPersist gives the all-zero CLSID, which differs from the classes the tests
// expect.
CLSID ClassOf(IUnknown* object) {
    CLSID c{};
    if (_com_ptr_t<IPersist> p = As<IPersist>(object)) p->GetClassID(&c);
    return c;
}

// The face list holds the machine's installed families: its count, in the
// combo's line and in its list's, is written as "items=<faces>".
std::string WithoutFaceCount(const std::string& dump, int comboId) {
    // Two passes are needed: the first finds the combo's number in the dump, the second rewrites
    // the lines that carry that number or the next one.
    std::vector<std::string> lines;
    std::istringstream in(dump);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    // The space after the id keeps a longer id out: 2889 does not match "id=28891 ".
    const std::regex combo("^\\s*#(\\d+) ComboBox id=" + std::to_string(comboId) + " ");
    std::vector<std::string> windows;
    for (const std::string& line : lines) {
        std::smatch m;
        if (std::regex_search(line, m, combo)) {
            windows.push_back("#" + m[1].str() + " ComboBox ");
            // The combo's list is taken to be the window numbered right after it: "#12 ComboBox
            // id=2889 " yields the prefixes "#12 ComboBox " and "#13 ComboLBox ".
            windows.push_back("#" + std::to_string(std::stoi(m[1].str()) + 1) + " ComboLBox ");
        }
    }
    const std::regex count("items=\\d+");
    std::string out;
    for (std::string& line : lines) {
        // Prefixes are compared from the first character that is not a space, so the indentation
        // of nested windows does not matter. A blank line gives npos and is passed through as it
        // is.
        const size_t start = line.find_first_not_of(' ');
        for (const std::string& w : windows)
            if (start != std::string::npos && line.compare(start, w.size(), w) == 0) {
                // Only lines of the chosen combo and its list are rewritten, "items=241" becoming
                // "items=<faces>"; the item counts of other lists stay in the dump and are still
                // compared.
                line = std::regex_replace(line, count, "items=<faces>");
                break;
            }
        // getline drops the line ends, so one is put back after each line; the result ends with a
        // newline even if the dump did not.
        out += line + "\n";
    }
    return out;
}

// A second text symbol class of the category: a host text symbol of 20
// points.
constexpr CLSID kLargeText = {0x3C1A59D0, 0x1F52, 0x4B0E, {0x8F, 0x11, 0x5D, 0x70, 0x21, 0xA4, 0x6B, 0x93}};

// Registers a class for a category in two steps: the display name as the default value of its
// CLSID key, then a key named after the category under Implemented Categories. The Type list shows
// these names, so ChooseType must be given the same spelling.
void PutInCategory(REFCLSID clsid, const char16_t* name, REFGUID category) {
    const std::u16string key = u"CLSID\\" + com::GuidText(clsid);
    HKEY k = nullptr;
    RegCreateKeyW(HKEY_CLASSES_ROOT, key.c_str(), &k);
    // The size is in bytes and includes the terminator, as REG_SZ requires: "Large Text" has 10
    // characters, so (10 + 1) * 2 = 22.
    RegSetValueExW(k, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(name),
                   static_cast<DWORD>((std::char_traits<char16_t>::length(name) + 1) * sizeof(char16_t)));
    RegCloseKey(k);
    // Membership is the key's mere presence, so no value is written. RegCreateKeyW also creates
    // the key in between, and k can be reused because the first key is already closed.
    RegCreateKeyW(HKEY_CLASSES_ROOT, (key + u"\\Implemented Categories\\" + com::GuidText(category)).c_str(), &k);
    RegCloseKey(k);
}

// Fixture that runs a real editor inside ModalHost. EditText and EditBackground build the editor,
// publish it through textEditor or backgroundEditor and pass the script lines and check to Run;
// check inspects the live editor, and the test then examines the Outcome and the pointer that came
// back.
class TextEditors : public symbology_test::PageSite {
protected:
    void SetUp() override {
        PageSite::SetUp();
        modal = std::make_unique<symbology_test::ModalHost>();
        host = modal->window;
        hostcarto::RegisterTextClasses();
        // A failed assertion here ends SetUp at once; gtest then skips the test body but still
        // calls TearDown.
        ASSERT_EQ(symbology::SelvaneRegisterServer(u"C:\\Selvane.dll"), S_OK);
        symbology::SelvaneModule().Server().AddToClassTable();
        // These two entries are the whole text category, which is why TypeChangeKeepsTheSample
        // expects a count of 2.
        PutInCategory(CLSID_TextSymbol, u"Text Symbol", CATID_HostTextSymbols);
        PutInCategory(kLargeText, u"Large Text", CATID_HostTextSymbols);
        com::RegisterClass(kLargeText, u"", [](IUnknown** out) {
            _com_ptr_t<IHostTextSymbol> t = hostcarto::NewTextSymbol();
            // The size of 20 is the mark by which tests recognise that a retype really created an
            // object of this class.
            t->put_Size(20);
            *out = t.Detach();
            return S_OK;
        });
        PutInCategory(CLSID_BalloonCallout, u"Balloon Callout", CATID_HostTextBackgrounds);
        PutInCategory(CLSID_MarkerTextBackground, u"Marker Text Background", CATID_HostTextBackgrounds);
        // The anchor mark's class.
        com::RegisterClass(CLSID_MarkerSymbol, u"", [](IUnknown** out) {
            *out = hostcarto::NewSymbolObject(hostcarto::NewSymbol(hostcarto::SymbolKind::SimpleMarker)).Detach();
            return S_OK;
        });
    }
    void TearDown() override {
        com::UnregisterClass(kLargeText);
        com::UnregisterClass(CLSID_MarkerSymbol);
        hostcarto::UnregisterTextClasses();
        // The modal host is destroyed here and not left to the member destructors, which would run
        // only after PageSite::TearDown.
        modal.reset();
        symbology::SelvaneUnregisterServer();
        PageSite::TearDown();
    }

    // hr starts as a failure, so a run in which the editor was never called cannot pass for a
    // successful one.
    struct Outcome {
        HRESULT hr = E_FAIL;
        VARIANT_BOOL edited = VARIANT_FALSE;
    };
    // Runs the text symbol editor over symbol, which is both input and output. In the script
    // "Click 1" ends the dialog with OK and "Click 2" with Cancel. check is read at the time of
    // the call, so a test must assign it first.
    Outcome EditText(_com_ptr_t<IHostTextSymbol>& symbol, const std::string& lines, bool readOnly = false,
                     IUnknown* options = nullptr) {
        Outcome out;
        modal->Run(
            *session,
            [&] {
                // The editor lives on the lambda's stack, so the published pointer is valid only
                // during the run and is cleared before the editor is destroyed.
                CTextSymbolEditor editor(nullptr, readOnly, options);
                textEditor = &editor;
                // EditSymbol may replace the pointer, so ownership is passed through it: Detach
                // gives up the reference without releasing it, and Attach takes over whatever
                // comes back without adding one. Keeping the reference in symbol meanwhile would
                // upset the count when the object is swapped.
                IHostTextSymbol* raw = symbol.Detach();
                out.hr = editor.EditSymbol(&raw, host, &out.edited, VARIANT_TRUE);
                symbol.Attach(raw);
                textEditor = nullptr;
            },
            lines, check);
        return out;
    }
    // Does the same for a background. Only the background's reference is passed in and out; text
    // is merely lent and may be null.
    Outcome EditBackground(_com_ptr_t<IHostTextBackground>& background, IHostTextSymbol* text,
                           const std::string& lines, bool readOnly = false) {
        Outcome out;
        modal->Run(
            *session,
            [&] {
                CTextBackgroundEditor editor(nullptr, readOnly);
                backgroundEditor = &editor;
                IHostTextBackground* raw = background.Detach();
                out.hr = editor.EditBackground(&raw, text, host, &out.edited, VARIANT_TRUE);
                background.Attach(raw);
                backgroundEditor = nullptr;
            },
            lines, check);
        return out;
    }
    // Chooses the Type entry of that name as a user does.
    void ChooseType(const char16_t* name) {
        HWND combo = session->WindowById(CTextEditorBase::kType);
        // Starting at -1 searches the list from its first entry, and only a whole-string match
        // counts. A missing name gives CB_ERR, which is -1 and fails the assertion below.
        const LRESULT at = SendMessageW(combo, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(name));
        ASSERT_GE(at, 0);
        SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(at), 0);
        // CB_SETCURSEL does not notify the parent, so the selection change a user would cause is
        // sent by hand; without it the list would show the new name but the editor would not
        // retype anything.
        SendMessageW(GetParent(combo), WM_COMMAND, MAKEWPARAM(CTextEditorBase::kType, CBN_SELCHANGE),
                     reinterpret_cast<LPARAM>(combo));
    }
    std::u16string ComboText(int id) {
        char16_t buf[128] = {};
        GetWindowTextW(session->WindowById(id), buf, 128);
        return buf;
    }

    // Being a member, it is constructed before SetUp and destroyed after TearDown, so it spans all
    // the registry writes of a test.
    const testsupport::ScratchRegistry registry;
    std::unique_ptr<symbology_test::ModalHost> modal;
    HWND host = nullptr;
    // The tests' lambdas capture locals by reference, so the run must take place while those
    // locals are in scope. An assertion that fails inside leaves only the lambda, not the test.
    std::function<void()> check;
    // Set only while EditText runs its editor, and null otherwise; backgroundEditor follows the
    // same rule for EditBackground.
    CTextSymbolEditor* textEditor = nullptr;
    CTextBackgroundEditor* backgroundEditor = nullptr;
};

// An empty text previews "AaBbYyZz", or "55" over a marker background, and
// comes back empty after OK; a text previews itself and is kept. Cancel
// leaves the caller's pointer; OK hands back a new object.
TEST_F(TextEditors, TextPreviewedAndHandedBack) {
    const struct Case {
        const char* name;
        const char16_t* text;
        // A pointer, so that null can stand for a symbol with no background.
        const CLSID* background;
        const char16_t* preview;
    } cases[] = {
        {"empty", u"", nullptr, u"AaBbYyZz"},
        {"empty over a marker", u"", &CLSID_MarkerTextBackground, u"55"},
        {"empty over a balloon", u"", &CLSID_BalloonCallout, u"AaBbYyZz"},
        {"a text", u"Main St", nullptr, u"Main St"},
        {"a text over a marker", u"12", &CLSID_MarkerTextBackground, u"12"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        _com_ptr_t<IHostTextSymbol> original = hostcarto::NewTextSymbol();
        SetText(original, c.text);
        if (c.background)
            As<IHostFormattedTextSymbol>(original)->put_Background(hostcarto::NewTextBackground(*c.background));
        const _com_ptr_t<IUnknown> before = CloneOf(original);
        // symbol shares the object with original but holds its own reference, so a later pointer
        // comparison tells whether the editor swapped it.
        _com_ptr_t<IHostTextSymbol> symbol = original;
        // Cancel must come first: OK replaces symbol with a new object, after which a Cancel pass
        // could no longer find it equal to original.
        for (bool ok : {false, true}) {
            std::u16string previewed, workingText;
            check = [&] {
                ASSERT_NE(textEditor, nullptr);
                previewed = textEditor->PreviewText();
                workingText = TextOf(textEditor->WorkingSymbol());
            };
            const Outcome out = EditText(symbol, ok ? "Advance 20\nClick 1\n" : "Advance 20\nClick 2\n");
            EXPECT_EQ(out.hr, S_OK);
            EXPECT_EQ(previewed, c.preview);
            // The sample is really written into the working symbol, not just drawn. That gives the
            // empty text expected after OK its meaning: the sample has to be taken out again.
            EXPECT_EQ(workingText, c.preview);
            EXPECT_EQ(out.edited, ok ? VARIANT_TRUE : VARIANT_FALSE);
            // Cancel expects the same pointer (true == !false), OK a different one (false ==
            // !true).
            EXPECT_EQ(symbol.GetInterfacePtr() == original.GetInterfacePtr(), !ok);
            EXPECT_EQ(TextOf(symbol), c.text);
            EXPECT_TRUE(Equal(symbol, before));
            EXPECT_TRUE(Equal(original, before)) << "the caller's symbol is never touched";
        }
    }
}

// Retyping a text with an empty text gives the new symbol the sample while
// editing and an empty text after OK; the Type list holds the category's
// text classes by name with the symbol's own selected.
TEST_F(TextEditors, TypeChangeKeepsTheSample) {
    // No text is set: the test relies on a new host text symbol having an empty one.
    _com_ptr_t<IHostTextSymbol> symbol = hostcarto::NewTextSymbol();
    std::u16string selectedBefore, textAfter;
    int entries = 0;
    check = [&] {
        // The selection is read before ChooseType changes it.
        selectedBefore = ComboText(CTextEditorBase::kType);
        entries = static_cast<int>(SendMessageW(session->WindowById(CTextEditorBase::kType), CB_GETCOUNT, 0, 0));
        ChooseType(u"Large Text");
        textAfter = TextOf(textEditor->WorkingSymbol());
    };
    const Outcome out = EditText(symbol, "Advance 20\nClick 1\n");
    EXPECT_EQ(out.edited, VARIANT_TRUE);
    EXPECT_EQ(entries, 2);
    EXPECT_EQ(selectedBefore, u"Text Symbol");
    EXPECT_EQ(textAfter, u"AaBbYyZz");
    double size = 0;
    symbol->get_Size(&size);
    EXPECT_EQ(size, 20) << "the new class's symbol came back";
    EXPECT_EQ(TextOf(symbol), u"");
}

// Cancel after edits (a retype of the text, of the background) leaves the
// caller's object and pointer as they were.
TEST_F(TextEditors, CancelAfterEditsLeavesTheCallersObject) {
    _com_ptr_t<IHostTextSymbol> original = hostcarto::NewTextSymbol();
    SetText(original, u"Quay");
    const _com_ptr_t<IUnknown> before = CloneOf(original);
    _com_ptr_t<IHostTextSymbol> symbol = original;
    double editedSize = 0;
    check = [&] {
        ChooseType(u"Large Text");
        // The working symbol is fetched after the retype, because the retype puts a new object in
        // its place.
        textEditor->WorkingSymbol()->get_Size(&editedSize);
    };
    Outcome out = EditText(symbol, "Advance 20\nClick 2\n");
    // Shows that an edit did take place; otherwise the Cancel checks below would prove nothing.
    EXPECT_EQ(editedSize, 20);
    EXPECT_EQ(out.edited, VARIANT_FALSE);
    EXPECT_EQ(symbol.GetInterfacePtr(), original.GetInterfacePtr());
    EXPECT_TRUE(Equal(original, before));

    _com_ptr_t<IHostTextBackground> balloon = hostcarto::NewTextBackground(CLSID_BalloonCallout);
    const _com_ptr_t<IUnknown> balloonBefore = CloneOf(balloon);
    _com_ptr_t<IHostTextBackground> background = balloon;
    bool retyped = false;
    check = [&] {
        ChooseType(u"Marker Text Background");
        retyped = As<IHostMarkerTextBackground>(backgroundEditor->WorkingBackground()) != nullptr;
    };
    out = EditBackground(background, original, "Advance 20\nClick 2\n");
    EXPECT_TRUE(retyped);
    EXPECT_EQ(out.edited, VARIANT_FALSE);
    EXPECT_EQ(background.GetInterfacePtr(), balloon.GetInterfacePtr());
    EXPECT_TRUE(Equal(balloon, balloonBefore));
}

// Without a text symbol the background previews on a new host text symbol;
// with one, on a copy of it carrying the edited background. The background
// returned on OK is the edited copy; a page change, a zoom and a retype put
// the current background on the preview again.
TEST_F(TextEditors, BackgroundPreviewSymbol) {
    for (bool given : {false, true}) {
        SCOPED_TRACE(given ? "text given" : "no text");
        _com_ptr_t<IHostTextSymbol> text = hostcarto::NewTextSymbol();
        SetText(text, u"Harbour");
        _com_ptr_t<IHostTextBackground> original = hostcarto::NewTextBackground(CLSID_BalloonCallout);
        const _com_ptr_t<IUnknown> before = CloneOf(original);
        _com_ptr_t<IHostTextBackground> background = original;
        CLSID previewClass{};
        std::u16string previewText;
        bool carriesWorking = false, carriesRetyped = false;
        std::u16string typeShown;
        check = [&] {
            IHostFormattedTextSymbol* preview = backgroundEditor->PreviewSymbol();
            ASSERT_NE(preview, nullptr);
            // Both sides are converted to IUnknown because COM guarantees a comparable identity
            // only for that interface.
            EXPECT_NE(As<IUnknown>(preview).GetInterfacePtr(), As<IUnknown>(text).GetInterfacePtr());
            previewClass = ClassOf(preview);
            previewText = TextOf(preview);
            _com_ptr_t<IHostTextBackground> shown;
            preview->get_Background(&shown);
            // Pointer equality is meant here: the preview must carry the working background
            // itself, not an equal copy.
            carriesWorking = shown.GetInterfacePtr() == backgroundEditor->WorkingBackground();
            typeShown = ComboText(CTextEditorBase::kType);
            ChooseType(u"Marker Text Background");
            // The old background is let go so that the second read alone decides carriesRetyped.
            // The preview pointer is kept across the retype, so the new background must arrive on
            // the same preview symbol.
            shown = nullptr;
            preview->get_Background(&shown);
            carriesRetyped = shown && As<IHostMarkerTextBackground>(shown) &&
                             shown.GetInterfacePtr() == backgroundEditor->WorkingBackground();
            // Goes back to the first class, since OK follows and the returned background is
            // expected to be a balloon.
            ChooseType(u"Balloon Callout");
        };
        const Outcome out = EditBackground(background, given ? text.GetInterfacePtr() : nullptr,
                                           "Advance 20\nClick 1\n");
        EXPECT_EQ(out.hr, S_OK);
        EXPECT_EQ(out.edited, VARIANT_TRUE);
        EXPECT_EQ(previewClass, CLSID_TextSymbol);
        EXPECT_EQ(previewText, given ? u"Harbour" : u"");
        EXPECT_TRUE(carriesWorking);
        EXPECT_TRUE(carriesRetyped);
        EXPECT_EQ(typeShown, u"Balloon Callout");
        EXPECT_NE(background.GetInterfacePtr(), original.GetInterfacePtr());
        EXPECT_EQ(ClassOf(background), CLSID_BalloonCallout);
        EXPECT_TRUE(Equal(original, before));
        // text was created without a background, so any background found on it now would have come
        // from the editor.
        _com_ptr_t<IHostTextBackground> onText;
        As<IHostFormattedTextSymbol>(text)->get_Background(&onText);
        EXPECT_FALSE(onText) << "the caller's text symbol is not given the background";
    }
}

// Read-only: the Type and Units combos are disabled and every page is
// read-only (its controls disabled), yet OK still ends the edit; writable:
// both combos enabled. The pages shown are those of each category.
TEST_F(TextEditors, ReadOnlyDisablesTheCombos) {
    for (bool readOnly : {false, true}) {
        SCOPED_TRACE(readOnly ? "read-only" : "writable");
        _com_ptr_t<IHostTextSymbol> symbol = hostcarto::NewTextSymbol();
        bool typeEnabled = !readOnly, unitsEnabled = !readOnly;
        // Starts at 0, so a check that never ran shows up in the expected count of 3.
        int tabs = 0;
        check = [&] {
            typeEnabled = IsWindowEnabled(session->WindowById(CTextEditorBase::kType)) != FALSE;
            unitsEnabled = IsWindowEnabled(session->WindowById(CTextEditorBase::kUnits)) != FALSE;
            tabs = static_cast<int>(SendMessageW(session->WindowById(CTextEditorBase::kTabs), TCM_GETITEMCOUNT, 0, 0));
        };
        const Outcome out = EditText(symbol, "Advance 20\nClick 1\n", readOnly);
        EXPECT_EQ(out.edited, VARIANT_TRUE);
        EXPECT_EQ(typeEnabled, !readOnly);
        EXPECT_EQ(unitsEnabled, !readOnly);
        EXPECT_EQ(tabs, 3) << "General, Formatted Text, Advanced Text";

        _com_ptr_t<IHostTextBackground> background = hostcarto::NewTextBackground(CLSID_LineCallout);
        int backgroundTabs = 0;
        bool backgroundType = !readOnly;
        check = [&] {
            backgroundType = IsWindowEnabled(session->WindowById(CTextEditorBase::kType)) != FALSE;
            backgroundTabs =
                static_cast<int>(SendMessageW(session->WindowById(CTextEditorBase::kTabs), TCM_GETITEMCOUNT, 0, 0));
        };
        // No text symbol is given, so this also covers a read-only editor previewing on a symbol
        // of its own.
        const Outcome back = EditBackground(background, nullptr, "Advance 20\nClick 1\n", readOnly);
        EXPECT_EQ(back.edited, VARIANT_TRUE);
        EXPECT_EQ(backgroundType, !readOnly);
        EXPECT_EQ(backgroundTabs, 1) << "Line Callout";
    }
}

// Through the COM classes as the host calls them: bad arguments refused
// before any dialog, a sound call runs the dialog with the class's title.
TEST_F(TextEditors, ThroughTheClasses) {
    IUnknown* made = nullptr;
    ASSERT_EQ(symbology::CreateTextSymbolEditorObject(&made), S_OK);
    _com_ptr_t<ITextSymbolEditing> editor = As<ITextSymbolEditing>(made);
    // As took a second reference, so the one from creation is dropped and editor is the sole
    // owner.
    made->Release();
    BSTR title = SysAllocString(u"Label Symbol");
    // The title must be set before EditSymbol, which opens the dialog that the caption is read
    // from.
    editor->put_Title(title);
    SysFreeString(title);
    _com_ptr_t<IHostTextSymbol> symbol = hostcarto::NewTextSymbol();
    std::u16string caption;
    check = [&] {
        char16_t buf[64] = {};
        // The dialog has no id to look up, so it is reached as the parent of its tab control.
        GetWindowTextW(GetParent(session->WindowById(CTextEditorBase::kTabs)), buf, 64);
        caption = buf;
    };
    VARIANT_BOOL edited = VARIANT_FALSE;
    HRESULT hr = E_FAIL;
    // Run is called directly because EditText would construct the editor class itself and bypass
    // the COM object under test.
    modal->Run(
        *session,
        [&] {
            IHostTextSymbol* raw = symbol.Detach();
            hr = editor->EditSymbol(&raw, host, &edited);
            symbol.Attach(raw);
        },
        "Advance 20\nClick 2\n", check);
    // Cancel is not an error: the call succeeds and only edited tells that nothing was accepted.
    EXPECT_EQ(hr, S_OK);
    EXPECT_EQ(edited, VARIANT_FALSE);
    EXPECT_EQ(caption, u"Label Symbol");
}

// The two editors as reviewed: a text over a balloon callout with its
// anchor mark, and the balloon's own pages over the same text.
TEST_F(TextEditors, Renders) {
    _com_ptr_t<IHostTextSymbol> symbol = hostcarto::NewTextSymbol();
    SetText(symbol, u"Harbour");
    symbol->put_Size(14);
    symbol->put_HorizontalAlignment(1);
    symbol->put_VerticalAlignment(1);
    _com_ptr_t<IHostTextBackground> balloon = hostcarto::NewTextBackground(CLSID_BalloonCallout);
    _com_ptr_t<IHostTextMargins> margins = As<IHostTextMargins>(balloon);
    margins->put_LeftMargin(4);
    margins->put_RightMargin(4);
    margins->put_TopMargin(3);
    margins->put_BottomMargin(3);
    _com_ptr_t<IHostFillSymbol> fill;
    As<IHostBalloonCallout>(balloon)->get_Symbol(&fill);
    hostcarto::SymbolOfObject(fill)->SetColor(hostcarto::Color::FromRgb(255, 240, 160));
    // The balloon is complete before it is attached, so the render does not depend on whether the
    // symbol keeps the object or a copy.
    As<IHostFormattedTextSymbol>(symbol)->put_Background(balloon);
    check = [&] { ExpectLooksAsReviewed(GetParent(session->WindowById(CTextEditorBase::kTabs)), "text_symbol_editor"); };
    // Ended with Cancel, so symbol and balloon reach the second render unchanged.
    EditText(symbol, "Advance 20\nClick 2\n");
    check = [&] {
        ExpectLooksAsReviewed(GetParent(session->WindowById(CTextEditorBase::kTabs)), "text_background_editor");
    };
    EditBackground(balloon, symbol, "Advance 20\nClick 2\n");
}


// The scenario of a read-only label symbol over a balloon callout, through
// the editor class: the dumps and the symbol returned against the golden.
TEST_F(TextEditors, BalloonTextReadOnlyScenario) {
    IUnknown* made = nullptr;
    ASSERT_EQ(symbology::CreateTextSymbolEditorObject(&made), S_OK);
    _com_ptr_t<ITextSymbolEditing> editor = As<ITextSymbolEditing>(made);
    made->Release();
    // Read-only is set through another interface of the same object, and before the dialog opens.
    As<IReadOnlyEditing>(editor)->put_ReadOnly(VARIANT_TRUE);
    _com_ptr_t<IHostTextSymbol> symbol = hostcarto::NewTextSymbol();
    SetText(symbol, u"Harbour");
    _com_ptr_t<IHostTextBackground> balloon = hostcarto::NewTextBackground(CLSID_BalloonCallout);
    As<IHostBalloonCallout>(balloon)->put_Style(2);
    As<IHostFormattedTextSymbol>(symbol)->put_Background(balloon);
    const _com_ptr_t<IUnknown> before = CloneOf(symbol);
    // Common stem of the script (.uis) and the expected output (.golden).
    const std::string base = std::string(QUILLON_TEST_DATA_DIR) + "/symbology/editors/balloon_text_read_only";
    std::ifstream in(base + ".uis");
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    const std::string script((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    VARIANT_BOOL edited = VARIANT_FALSE;
    HRESULT hr = E_FAIL;
    // No check is passed: the script alone drives the dialog and produces the dumps.
    modal->Run(
        *session,
        [&] {
            IHostTextSymbol* raw = symbol.Detach();
            hr = editor->EditSymbol(&raw, host, &edited);
            symbol.Attach(raw);
        },
        script);
    EXPECT_EQ(hr, S_OK);
    EXPECT_EQ(edited, VARIANT_TRUE);
    // Independent of the golden: the copy returned equals what was given
    // (a read-only page writes nothing) and keeps the oval balloon.
    EXPECT_TRUE(Equal(symbol, before));
    _com_ptr_t<IHostTextBackground> back;
    As<IHostFormattedTextSymbol>(symbol)->get_Background(&back);
    // Starts at a value the balloon was not given, so a getter that writes nothing fails the
    // comparison with 2.
    LONG style = -1;
    As<IHostBalloonCallout>(back)->get_Style(&style);
    EXPECT_EQ(style, 2);
    const std::u16string text = TextOf(symbol);
    // Narrowing each char16_t to char is lossless only for ASCII, which "Harbour" is. The note has
    // to be added before Output is read below, so that the golden also covers the returned symbol.
    session->Note("returned: text \"" + std::string(text.begin(), text.end()) + "\", balloon style " +
                  std::to_string(style) + (Equal(symbol, before) ? ", equal to the symbol given" : ", changed"));
    const std::string output = WithoutFaceCount(session->Output(), 2889);
    // Proves that the face count was found and replaced. If the combo's id changed, nothing would
    // match and the golden would depend on the fonts installed on the machine.
    EXPECT_NE(output, session->Output());
    // The variable only has to exist, even with an empty value; the run then rewrites the golden
    // and compares nothing. Binary mode keeps the line ends as plain newlines on every platform.
    if (std::getenv("UI_UPDATE_GOLDENS")) {
        std::ofstream(base + ".golden", std::ios::binary) << output;
    } else {
        std::ifstream g(base + ".golden");
        // A golden that cannot be opened reads as an empty string, so the comparison fails instead
        // of passing unnoticed.
        EXPECT_EQ(output, std::string((std::istreambuf_iterator<char>(g)), std::istreambuf_iterator<char>()));
    }
}

}  // namespace
