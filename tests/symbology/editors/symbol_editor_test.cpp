// The symbol property editor run modally as the host runs it: a script
// clicks through the dialog, and the symbol handed back (or left) is read
// afterwards. The library's page classes are registered, so the fill
// pages show for fill layers.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/com/taskmem.h"
#include "platform/host/HostAppObjects.h"
#include "platform/host/carto/StyleFile.h"
#include "platform/host/carto/SymbolObjects.h"
#include "platform/pannery/pannery.h"
#include "platform/ui/controls/button.h"
#include "platform/ui/controls/combobox.h"
#include "platform/ui/controls/listbox.h"
#include "platform/ui/controls/tab.h"
#include "platform/ui/paint.h"
#include "platform/ui/responder.h"
#include "platform/ui/test/session.h"
#include "symbology/editors/EditorClasses.h"
#include "symbology/editors/SymbolEditor.h"
#include "symbology/module/PageClasses.h"
#include "symbology/pages/LinePages.h"
#include "symbology/module/SelvaneModule.h"
#include "symbology/module/SymbolPropertyPage.h"
#include "tests/support/RegistryDump.h"
#include "tests/symbology/editors/TestPageBase.h"
#include "tests/symbology/editors/TextFakes.h"
#include "tests/symbology/ModalHost.h"
#include "tests/symbology/pages/PageSite.h"

namespace {

using hostcarto::Ref;
using hostcarto::SymbolKind;
using symbology::CSymbolEditor;

Ref<hostcarto::ISymbol> Line(double width) {
    Ref<hostcarto::ISymbol> s = hostcarto::NewSymbol(SymbolKind::SimpleLine);
    s->SetSize(width);
    return s;
}

_com_ptr_t<IHostSymbol> ObjectOf(const Ref<hostcarto::ISymbol>& s) { return hostcarto::NewSymbolObject(s); }

// The sizes of a multi-layer symbol's layers, in layer order.
std::vector<double> LayerSizes(IUnknown* object) {
    std::vector<double> out;
    Ref<hostcarto::ISymbol> s = hostcarto::SymbolOfObject(object);
    if (!s) return out;
    for (int i = 0; i < s->LayerCount(); ++i) out.push_back(s->LayerAt(i)->GetSize());
    return out;
}

// The layers' visibility and lock flags, in layer order.
void ExpectLayerFlags(IUnknown* symbol, const std::vector<bool>& wantVisible, const std::vector<bool>& wantLocked) {
    _com_ptr_t<IHostLayerVisible> visible;
    _com_ptr_t<IHostLayerLock> lock;
    ASSERT_EQ(symbol->QueryInterface(IID_IHostLayerVisible, reinterpret_cast<void**>(&visible)), S_OK);
    ASSERT_EQ(symbol->QueryInterface(IID_IHostLayerLock, reinterpret_cast<void**>(&lock)), S_OK);
    for (std::size_t i = 0; i < wantVisible.size(); ++i) {
        VARIANT_BOOL v = VARIANT_FALSE, l = VARIANT_FALSE;
        visible->get_LayerVisible(static_cast<LONG>(i), &v);
        lock->get_LayerLock(static_cast<LONG>(i), &l);
        EXPECT_EQ(v != VARIANT_FALSE, wantVisible[i]) << i;
        EXPECT_EQ(l != VARIANT_FALSE, wantLocked[i]) << i;
    }
}

bool Equal(IUnknown* a, IUnknown* b) {
    _com_ptr_t<IHostClone> ca, cb;
    a->QueryInterface(IID_IHostClone, reinterpret_cast<void**>(&ca));
    b->QueryInterface(IID_IHostClone, reinterpret_cast<void**>(&cb));
    VARIANT_BOOL eq = VARIANT_FALSE;
    return ca && cb && SUCCEEDED(ca->IsEqual(cb, &eq)) && eq == VARIANT_TRUE;
}

// A symbol object of another model: it answers the interfaces listed.
class ForeignSymbol final : public com::Object<IHostSymbol> {
public:
    explicit ForeignSymbol(std::vector<IID> iids) : iids_(std::move(iids)) {}
    HRESULT QueryInterface(REFIID riid, void** ppv) override {
        if (!ppv) return E_POINTER;
        for (const IID& iid : iids_)
            if (iid == riid) {
                *ppv = static_cast<IHostSymbol*>(this);
                AddRef();
                return S_OK;
            }
        return Object::QueryInterface(riid, ppv);
    }

private:
    std::vector<IID> iids_;
};

class SymbolEditor : public symbology_test::PageSite {
protected:
    void SetUp() override {
        PageSite::SetUp();
        modal = std::make_unique<symbology_test::ModalHost>();
        host = modal->window;
        hostcarto::RegisterSymbolEditingClasses();
        ASSERT_EQ(symbology::SelvaneRegisterServer(u"C:\\Selvane.dll"), S_OK);
        symbology::SelvaneModule().Server().AddToClassTable();
    }
    void TearDown() override {
        modal.reset();
        symbology::SelvaneUnregisterServer();
        PageSite::TearDown();
    }

    struct Outcome {
        HRESULT hr = E_FAIL;
        VARIANT_BOOL edited = VARIANT_FALSE;
    };
    // Opens the editor on *symbol from the host's button and runs the
    // script's lines inside its loop.
    Outcome Edit(_com_ptr_t<IHostSymbol>& symbol, const std::string& lines, bool readOnly = false,
                 VARIANT_BOOL showUnits = VARIANT_TRUE) {
        Outcome out;
        modal->Run(
            *session,
            [&] {
                CSymbolEditor editor(nullptr, readOnly, nullptr);
                IHostSymbol* raw = symbol.Detach();
                out.hr = editor.EditSymbol(&raw, host, &out.edited, showUnits);
                symbol.Attach(raw);
            },
            lines, check);
        return out;
    }

    const testsupport::ScratchRegistry registry;
    std::unique_ptr<symbology_test::ModalHost> modal;
    HWND host = nullptr;
    // Run inside the editor's loop at the script's "Advance 20".
    std::function<void()> check;
};

// A simple marker comes back after OK as a multi-layer marker with one
// layer equal to it; Cancel leaves the caller's pointer and symbol as they
// were.
TEST_F(SymbolEditor, SimpleMarkerComesBackMultiLayerAndCancelLeavesIt) {
    Ref<hostcarto::ISymbol> marker = hostcarto::NewSymbol(SymbolKind::SimpleMarker);
    marker->SetSize(10);
    _com_ptr_t<IHostSymbol> original = ObjectOf(marker);
    _com_ptr_t<IHostSymbol> symbol = original;

    Outcome cancel = Edit(symbol, "Click 2\n");
    EXPECT_EQ(cancel.hr, S_OK);
    EXPECT_EQ(cancel.edited, VARIANT_FALSE);
    EXPECT_EQ(symbol.GetInterfacePtr(), original.GetInterfacePtr());

    Outcome ok = Edit(symbol, "Click 1\n");
    EXPECT_EQ(ok.hr, S_OK);
    EXPECT_EQ(ok.edited, VARIANT_TRUE);
    ASSERT_NE(symbol.GetInterfacePtr(), original.GetInterfacePtr());
    _com_ptr_t<IHostMultiLayerMarkerSymbol> multi;
    ASSERT_EQ(symbol->QueryInterface(IID_IHostMultiLayerMarkerSymbol, reinterpret_cast<void**>(&multi)), S_OK);
    ASSERT_EQ(LayerSizes(symbol), (std::vector<double>{10}));
    EXPECT_TRUE(Equal(hostcarto::NewSymbolObject(hostcarto::SymbolOfObject(symbol)->LayerAt(0)), original));
    EXPECT_EQ(hostcarto::SymbolOfObject(original), marker);  // the caller's own symbol object still views it
}

// Layer commands on a three-layer line, the result read after OK: up moves
// the selected layer, delete removes it and is refused on the last layer,
// paste inserts independent clones at the selected row. The caller's symbol
// never changes.
TEST_F(SymbolEditor, LayerCommands) {
    const struct Case {
        const char* name;
        std::string lines;
        std::vector<double> sizes;
    } cases[] = {
        {"up", "Select 2668 2\nClick 2674\n", {1, 3, 2}},
        {"up on the first row", "Select 2668 0\nClick 2674\n", {1, 2, 3}},
        {"down", "Select 2668 0\nClick 2675\n", {2, 1, 3}},
        {"down on the last row", "Select 2668 2\nClick 2675\n", {1, 2, 3}},
        {"up then delete", "Select 2668 2\nClick 2674\nSelect 2668 0\nClick 2670\n", {3, 2}},
        {"delete to one and once more", "Click 2670\nClick 2670\nClick 2670\nClick 2670\n", {3}},
        {"copy, paste twice", "Select 2668 2\nClick 2706\nSelect 2668 1\nClick 2679\nClick 2679\n",
         {1, 3, 3, 2, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Ref<hostcarto::ISymbol> line = hostcarto::NewSymbol(SymbolKind::MultiLayerLine);
        for (double w : {1.0, 2.0, 3.0}) line->AddLayer(Line(w));
        _com_ptr_t<IHostSymbol> symbol = ObjectOf(line);
        const Outcome out = Edit(symbol, c.lines + "Click 1\n");
        EXPECT_EQ(out.edited, VARIANT_TRUE);
        EXPECT_EQ(LayerSizes(symbol), c.sizes);
        EXPECT_EQ(LayerSizes(ObjectOf(line)), (std::vector<double>{1, 2, 3}));
        // No two layers are one symbol.
        Ref<hostcarto::ISymbol> result = hostcarto::SymbolOfObject(symbol);
        for (int i = 0; i < result->LayerCount(); ++i)
            for (int j = i + 1; j < result->LayerCount(); ++j)
                EXPECT_NE(result->LayerAt(i).get(), result->LayerAt(j).get()) << i << " " << j;
    }
}

// A page of another module in the same category: it takes line layers, is
// always dirty and, told to apply, widens its layer to 5 points.
int gApplies = 0;
class WidthPage final : public symbology_test::OneKindPage {
public:
    WidthPage() : OneKindPage(u"Width", IID_IHostLineSymbol) {}
    HRESULT SetObjects(ULONG count, IUnknown** objects) override {
        line_ = nullptr;
        if (count > 0) objects[0]->QueryInterface(IID_IHostLineSymbol, reinterpret_cast<void**>(&line_));
        return S_OK;
    }
    HRESULT Apply() override {
        ++gApplies;
        return line_ ? line_->PutWidth(5) : E_UNEXPECTED;
    }

private:
    _com_ptr_t<IHostLineSymbol> line_;
};

// The dirty pages apply on OK, into the editor's copy, which comes back;
// Cancel applies nothing, hands nothing back and the caller's line is as it
// was.
TEST_F(SymbolEditor, DirtyPagesApplyOnlyOnOk) {
    const CLSID kWidthPage = {0x5E1E2000, 0, 0, {1, 2, 3, 4, 5, 6, 7, 8}};
    ASSERT_TRUE(com::RegisterClass(kWidthPage, u"", [](IUnknown** out) {
        *out = static_cast<IPropertyPage*>(new WidthPage);
        return S_OK;
    }));
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyW(HKEY_CLASSES_ROOT,
                            (u"CLSID\\" + com::GuidText(kWidthPage) + u"\\Implemented Categories\\" +
                             com::GuidText(symbology::CATID_SymbolPropertyPages))
                                .c_str(),
                            &key),
              ERROR_SUCCESS);
    RegCloseKey(key);
    for (const bool ok : {false, true}) {
        SCOPED_TRACE(ok ? "OK" : "Cancel");
        gApplies = 0;
        Ref<hostcarto::ISymbol> line = Line(1);
        _com_ptr_t<IHostSymbol> original = ObjectOf(line);
        _com_ptr_t<IHostSymbol> symbol = original;
        const Outcome out = Edit(symbol, ok ? "Click 1\n" : "Click 2\n");
        EXPECT_EQ(out.hr, S_OK);
        EXPECT_EQ(line->GetSize(), 1);
        EXPECT_EQ(gApplies, ok ? 1 : 0);
        if (ok) {
            ASSERT_EQ(out.edited, VARIANT_TRUE);
            EXPECT_EQ(LayerSizes(symbol), (std::vector<double>{5}));
        } else {
            EXPECT_EQ(out.edited, VARIANT_FALSE);
            EXPECT_EQ(symbol.GetInterfacePtr(), original.GetInterfacePtr());
        }
    }
    com::UnregisterClass(kWidthPage);
}

// Two line classes in the line category (widths 7 and 9) and one of the
// classes offered only with the extension (width 11).
struct LineClass {
    CLSID clsid;
    const char16_t* name;
    double width;
};
const LineClass kLineClasses[] = {
    {{0x5E1E3001, 0, 0, {0, 0, 0, 0, 0, 0, 0, 1}}, u"Heavy Line", 9},
    {{0x5E1E3002, 0, 0, {0, 0, 0, 0, 0, 0, 0, 2}}, u"Dash Line", 7},
    {{0x773F7274, 0xAEFB, 0x11D5, {0x81, 0x12, 0x00, 0xC0, 0x4F, 0xA0, 0xAD, 0xF8}}, u"Extension Line", 11},
};
constexpr CATID kLineCategory = {0x5424FB00, 0x5713, 0x11D2, {0x97, 0xE5, 0x00, 0x80, 0xC7, 0xE0, 0x41, 0x96}};

void RegisterLineClasses() {
    for (const LineClass& c : kLineClasses) {
        const double width = c.width;
        com::RegisterClass(c.clsid, u"", [width](IUnknown** out) {
            *out = ObjectOf(Line(width)).Detach();
            return S_OK;
        });
        const std::u16string key = u"CLSID\\" + com::GuidText(c.clsid);
        HKEY k = nullptr;
        RegCreateKeyW(HKEY_CLASSES_ROOT, key.c_str(), &k);
        RegSetValueExW(k, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(c.name),
                       static_cast<DWORD>((std::char_traits<char16_t>::length(c.name) + 1) * sizeof(char16_t)));
        RegCloseKey(k);
        RegCreateKeyW(HKEY_CLASSES_ROOT, (key + u"\\Implemented Categories\\" + com::GuidText(kLineCategory)).c_str(),
                      &k);
        RegCloseKey(k);
    }
}

void UnregisterLineClasses() {
    for (const LineClass& c : kLineClasses) com::UnregisterClass(c.clsid);
}

// The scenario of a user working the layers of a line (move, delete, Type
// change, add); the dumps and the layers returned against the golden.
TEST_F(SymbolEditor, LineLayersScenario) {
    RegisterLineClasses();
    Ref<hostcarto::ISymbol> line = hostcarto::NewSymbol(SymbolKind::MultiLayerLine);
    for (double w : {1.0, 2.0, 3.0}) line->AddLayer(Line(w));
    _com_ptr_t<IHostSymbol> symbol = ObjectOf(line);
    const std::string base = std::string(QUILLON_TEST_DATA_DIR) + "/symbology/editors/line_layers";
    std::ifstream in(base + ".uis");
    const std::string script((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const Outcome out = Edit(symbol, script);
    EXPECT_EQ(out.hr, S_OK);
    EXPECT_EQ(out.edited, VARIANT_TRUE);
    std::string widths = "returned layer widths:";
    for (double w : LayerSizes(symbol)) widths += " " + std::to_string(static_cast<int>(w));
    session->Note(widths);
    // Independent of the golden: rows 3, 1, 2 after the move; row 0 deleted
    // leaves 1, 2; retyped to "Dash Line" (first in sorted order) gives 7,
    // 2; the add puts a new 7 first.
    EXPECT_EQ(LayerSizes(symbol), (std::vector<double>{7, 7, 2}));
    UnregisterLineClasses();
    symbology_test::ExpectOutputAsGolden(*session, base);
}

// The layer list's flags: the padlock of row 1 toggles its lock while row
// 0 is selected and then selects row 1; the check box of row 2 hides its
// layer and the preview is redrawn; a click below the rows changes nothing.
// The returned copy carries the flags, the caller's symbol none.
TEST_F(SymbolEditor, LayerListFlags) {
    Ref<hostcarto::ISymbol> line = hostcarto::NewSymbol(SymbolKind::MultiLayerLine);
    for (double w : {1.0, 2.0, 3.0}) line->AddLayer(Line(w));
    _com_ptr_t<IHostSymbol> symbol = ObjectOf(line);
    int selectedAfterLock = -2;
    check = [&] {
        HWND list = session->WindowById(CSymbolEditor::kLayers);
        RECT c{};
        GetClientRect(list, &c);
        const int h = static_cast<int>(SendMessageW(list, LB_GETITEMHEIGHT, 0, 0));
        ASSERT_EQ(h, 24);
        session->ClickAt(list, POINT{c.right - 10, h + h / 2});  // row 1's padlock
        selectedAfterLock = static_cast<int>(SendMessageW(list, LB_GETCURSEL, 0, 0));
        session->ClickAt(list, POINT{6, 2 * h + h / 2});       // row 2's check box
        session->ClickAt(list, POINT{c.right - 10, 3 * h + 4});  // below the rows
        session->ClickAt(list, POINT{6, 3 * h + 4});
    };
    const Outcome out = Edit(symbol, "Advance 20\nClick 1\n");
    EXPECT_EQ(out.edited, VARIANT_TRUE);
    EXPECT_EQ(selectedAfterLock, 1);
    ExpectLayerFlags(symbol, {true, true, false}, {false, true, false});
    _com_ptr_t<IHostLayerLock> callerLock;
    ObjectOf(line)->QueryInterface(IID_IHostLayerLock, reinterpret_cast<void**>(&callerLock));
    VARIANT_BOOL l = VARIANT_TRUE;
    callerLock->get_LayerLock(1, &l);
    EXPECT_EQ(l, VARIANT_FALSE);
}

// A step of a real page's spin (the simple line page's width) changes the
// shown layer and redraws the preview at once: the page's change report
// carries the dirty flag alone, on which the editor redraws. OK hands back
// the stepped width.
TEST_F(SymbolEditor, PageSpinRedrawsThePreview) {
    _com_ptr_t<IHostSymbol> symbol = ObjectOf(Line(2));
    BOOL invalidated = FALSE;
    bool found = false;
    check = [&] {
        HWND preview = session->WindowById(CSymbolEditor::kPreview);
        HWND spin = session->WindowById(symbology::CSimpleLinePage::kWidthSpin);
        found = preview && spin;
        if (!found) return;
        ValidateRect(preview, nullptr);
        SendMessageW(spin, WM_KEYDOWN, VK_UP, 1);
        SendMessageW(spin, WM_KEYUP, VK_UP, 1);
        RECT r{};
        invalidated = GetUpdateRect(preview, &r, FALSE);
    };
    const Outcome out = Edit(symbol, "Advance 20\nClick 1\n");
    ASSERT_TRUE(found);
    EXPECT_TRUE(invalidated);
    EXPECT_EQ(out.edited, VARIANT_TRUE);
    EXPECT_EQ(LayerSizes(symbol), (std::vector<double>{3}));
}

// A multi-layer marker's pages include the Mask page, put among them by
// its priority (100: after the marker page); a line's pages do not.
TEST_F(SymbolEditor, MaskPageForMarkersOnly) {
    const struct Case {
        const char* name;
        SymbolKind kind;
        std::vector<std::u16string> tabs;
    } cases[] = {
        {"marker", SymbolKind::SimpleMarker, {u"Simple Marker", u"Mask"}},
        {"line", SymbolKind::SimpleLine, {u"Simple Line"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        _com_ptr_t<IHostSymbol> symbol = ObjectOf(hostcarto::NewSymbol(c.kind));
        std::vector<std::u16string> tabs;
        check = [&] { tabs = symbology_test::TabTexts(session->WindowById(CSymbolEditor::kTabs)); };
        Edit(symbol, "Advance 20\nClick 2\n");
        EXPECT_EQ(tabs, c.tabs);
    }
}

// Help over the page area is the shown page's: F1 on the width edit of
// the simple line page pops up the page's context for it on the site
// control, and the context menu there gives that control's pair on the
// page window. Over the OK button F1 uses its identifier with the
// dialog's help file and the context menu lists the dialog's controls.
// The dialog's own help follows every F1.
TEST_F(SymbolEditor, PageAreaHelp) {
    _com_ptr_t<IHostSymbol> symbol = ObjectOf(Line(2));
    std::vector<std::string> calls;
    const int width = symbology::CSimpleLinePage::kWidth;
    check = [&] {
        HWND edit = session->WindowById(width);
        HWND dialog = GetParent(session->WindowById(CSymbolEditor::kTabs));
        HWND site = session->WindowById(CSymbolEditor::kPageArea);
        ASSERT_TRUE(edit && dialog && site);
        HWND page = GetParent(edit);
        for (int i = 0; i < 6; ++i) session->Respond(u"", u"OK");
        const std::size_t before = session->ModalCalls().size();
        for (HWND over : {edit, GetDlgItem(dialog, IDOK)}) {
            RECT r{};
            GetWindowRect(over, &r);
            HELPINFO info{};
            info.cbSize = sizeof info;
            info.iContextType = HELPINFO_WINDOW;
            info.iCtrlId = GetDlgCtrlID(over);
            info.MousePos = POINT{r.left + 2, r.top + 2};
            SendMessageW(dialog, WM_HELP, 0, reinterpret_cast<LPARAM>(&info));
            SendMessageW(dialog, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(over), MAKELPARAM(r.left + 2, r.top + 2));
        }
        const auto& all = session->ModalCalls();
        for (std::size_t i = before; i < all.size(); ++i) {
            const ui::ModalCall& c = all[i];
            if (c.kind != ui::ModalKind::Help) continue;
            std::string line = c.owner == site ? "site" : c.owner == page ? "page" : c.owner == dialog ? "dialog"
                                                                                                       : "other";
            line += " " + std::to_string(c.style);
            for (std::size_t k = 0; k < c.choices.size() && k < 4; ++k) line += " " + std::to_string(c.choices[k]);
            line += c.text.find(u".hlp") != std::u16string::npos ? " hlp" : " -";
            calls.push_back(line);
        }
    };
    Edit(symbol, "Advance 20\nClick 2\n");
    const std::string popup = std::to_string(HELP_CONTEXTPOPUP), menu = std::to_string(HELP_CONTEXTMENU),
                      context = std::to_string(HELP_CONTEXT), id = std::to_string(width),
                      pageContext = std::to_string(0x50000 + width);
    ASSERT_EQ(calls.size(), 6u);
    EXPECT_EQ(calls[0], "site " + popup + " " + pageContext + " hlp");
    EXPECT_EQ(calls[1], "dialog " + context + " " + std::to_string(CSymbolEditor::kDialog) + " hlp");
    EXPECT_EQ(calls[2], "page " + menu + " " + id + " " + pageContext + " hlp");
    EXPECT_EQ(calls[3], "dialog " + popup + " 1 hlp");
    EXPECT_EQ(calls[4], calls[1]);
    EXPECT_EQ(calls[5].rfind("other " + menu + " ", 0), 0u) << calls[5];
}

// The editor over a three-layer fill (the middle layer hidden, the first
// locked), as reviewed: tabs of the fill pages, rows with check boxes,
// swatches and padlocks, the preview of the visible layers.
TEST_F(SymbolEditor, Renders) {
    Ref<hostcarto::ISymbol> fill = hostcarto::NewSymbol(SymbolKind::MultiLayerFill);
    const hostcarto::Color colors[] = {hostcarto::Color::FromRgb(200, 0, 0), hostcarto::Color::FromRgb(0, 160, 0),
                                       hostcarto::Color::FromRgb(0, 0, 200)};
    for (const hostcarto::Color& c : colors) {
        Ref<hostcarto::ISymbol> layer = hostcarto::NewSymbol(SymbolKind::SimpleFill);
        layer->SetColor(c);
        layer->SetOutline(Line(1));
        fill->AddLayer(layer);
    }
    _com_ptr_t<IHostSymbol> object = ObjectOf(fill);
    _com_ptr_t<IHostLayerVisible> visible;
    object->QueryInterface(IID_IHostLayerVisible, reinterpret_cast<void**>(&visible));
    visible->put_LayerVisible(1, VARIANT_FALSE);
    _com_ptr_t<IHostLayerLock> lock;
    object->QueryInterface(IID_IHostLayerLock, reinterpret_cast<void**>(&lock));
    lock->put_LayerLock(0, VARIANT_TRUE);
    check = [&] {
        HWND dialog = GetParent(session->WindowById(CSymbolEditor::kTabs));
        ASSERT_NE(dialog, nullptr);
        ExpectLooksAsReviewed(dialog, "symbol_editor_fill");
    };
    Edit(object, "Advance 20\nClick 2\n");
}

// The running application and the extension lookup as the editor asks
// them.
class FakeApp final : public com::Object<IApplication> {
public:
    explicit FakeApp(const char16_t* name) : name_(name) {}
    HRESULT get_Name(BSTR* name) override {
        *name = SysAllocString(name_);
        return S_OK;
    }
    HRESULT get_Document(IHostDocument** d) override {
        *d = nullptr;
        return E_NOTIMPL;
    }
    HRESULT get_hWnd(LONG* h) override {
        *h = 0;
        return E_NOTIMPL;
    }
    HRESULT FindExtension(IUID*, IUnknown** e) override {
        *e = nullptr;
        return E_NOTIMPL;
    }

private:
    const char16_t* name_;
};

class FakeLookup final : public com::Object<IHostExtensionLookup> {
public:
    explicit FakeLookup(bool found) : found_(found) {}
    HRESULT FindExtension(VARIANT id, IUnknown** extension) override {
        *extension = nullptr;
        if (id.vt != VT_UNKNOWN || !id.punkVal) return E_INVALIDARG;
        if (found_) *extension = new FakeLookup(false);
        return S_OK;
    }

private:
    bool found_;
};

// The Type list offers the extension's classes only in the globe
// application or with the extension found, and one of them never in the
// globe application; the list is sorted by display name.
TEST_F(SymbolEditor, TypeListByApplicationAndExtension) {
    RegisterLineClasses();
    const LineClass globeLine{{0x470B7275, 0x3552, 0x11D6, {0xA1, 0x2D, 0x00, 0x50, 0x8B, 0xD6, 0x0C, 0xB9}},
                              u"Globe Line", 13};
    com::RegisterClass(globeLine.clsid, u"", [](IUnknown** out) {
        *out = ObjectOf(Line(13)).Detach();
        return S_OK;
    });
    HKEY k = nullptr;
    RegCreateKeyW(HKEY_CLASSES_ROOT,
                  (u"CLSID\\" + com::GuidText(globeLine.clsid) + u"\\Implemented Categories\\" +
                   com::GuidText(kLineCategory))
                      .c_str(),
                  &k);
    RegCloseKey(k);
    RegCreateKeyW(HKEY_CLASSES_ROOT, (u"CLSID\\" + com::GuidText(globeLine.clsid)).c_str(), &k);
    RegSetValueExW(k, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(globeLine.name),
                   static_cast<DWORD>((std::char_traits<char16_t>::length(globeLine.name) + 1) * sizeof(char16_t)));
    RegCloseKey(k);
    const struct Case {
        const char16_t* app;  // null: none
        int lookup;           // -1 none, 0 not found, 1 found
        std::vector<std::u16string> types;
    } cases[] = {
        {nullptr, -1, {u"Dash Line", u"Heavy Line"}},
        {u"ORBISK", -1, {u"Dash Line", u"Extension Line", u"Heavy Line"}},
        {u"Dorvane", 1, {u"Dash Line", u"Extension Line", u"Globe Line", u"Heavy Line"}},
        {u"Dorvane", 0, {u"Dash Line", u"Heavy Line"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lookup);
        if (c.app) {
            const char16_t* name = c.app;
            com::RegisterClass(CLSID_HostAppRef, u"", [name](IUnknown** out) {
                *out = (new FakeApp(name))->Identity();
                return S_OK;
            });
        }
        if (c.lookup >= 0) {
            const bool found = c.lookup == 1;
            com::RegisterClass(CLSID_HostExtensionLookup, u"", [found](IUnknown** out) {
                *out = (new FakeLookup(found))->Identity();
                return S_OK;
            });
        }
        std::vector<std::u16string> types;
        check = [&] {
            HWND combo = session->WindowById(CSymbolEditor::kType);
            const int n = static_cast<int>(SendMessageW(combo, CB_GETCOUNT, 0, 0));
            for (int i = 0; i < n; ++i) {
                char16_t text[64] = {};
                SendMessageW(combo, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
                types.emplace_back(text);
            }
        };
        _com_ptr_t<IHostSymbol> symbol = ObjectOf(Line(1));
        Edit(symbol, "Advance 20\nClick 2\n");
        EXPECT_EQ(types, c.types);
        com::UnregisterClass(CLSID_HostAppRef);
        com::UnregisterClass(CLSID_HostExtensionLookup);
    }
    com::UnregisterClass(globeLine.clsid);
    UnregisterLineClasses();
}

// Zoom in stops at 400 %, zoom out at 50 %, the third button goes back to
// 100 %; paste with no row selected adds nothing.
TEST_F(SymbolEditor, ZoomStepsAndPasteWithoutARow) {
    std::vector<int> zooms;
    check = [&] {
        HWND zoom = session->WindowById(CSymbolEditor::kZoom);
        const auto cur = [&] { return static_cast<int>(SendMessageW(zoom, CB_GETCURSEL, 0, 0)); };
        zooms.push_back(cur());
        for (int id : {CSymbolEditor::kZoomIn, CSymbolEditor::kZoomIn, CSymbolEditor::kZoomIn,
                       CSymbolEditor::kZoom100, CSymbolEditor::kZoomOut, CSymbolEditor::kZoomOut,
                       CSymbolEditor::kZoomOut}) {
            session->Click(session->WindowById(id));
            zooms.push_back(cur());
        }
        HWND list = session->WindowById(CSymbolEditor::kLayers);
        session->Click(session->WindowById(CSymbolEditor::kCopy));
        SendMessageW(list, LB_SETCURSEL, static_cast<WPARAM>(-1), 0);
        session->Click(session->WindowById(CSymbolEditor::kPaste));
    };
    _com_ptr_t<IHostSymbol> symbol = ObjectOf(Line(2));
    const Outcome out = Edit(symbol, "Advance 20\nClick 1\n");
    EXPECT_EQ(zooms, (std::vector<int>{2, 1, 0, 0, 2, 3, 4, 4}));
    EXPECT_EQ(out.edited, VARIANT_TRUE);
    EXPECT_EQ(LayerSizes(symbol), (std::vector<double>{2}));
}

// A read-only editor cannot be closed with OK: the first click is
// ignored, Cancel closes it, and nothing is handed back.
TEST_F(SymbolEditor, ReadOnlyIgnoresOk) {
    _com_ptr_t<IHostSymbol> original = ObjectOf(Line(2));
    _com_ptr_t<IHostSymbol> symbol = original;
    const Outcome out = Edit(symbol, "Click 1\nNote \"still open\"\nClick 2\n", true);
    EXPECT_EQ(out.hr, S_OK);
    EXPECT_EQ(out.edited, VARIANT_FALSE);
    EXPECT_EQ(symbol.GetInterfacePtr(), original.GetInterfacePtr());
}

// The unit is read from and written to the profile only when the Units
// combo is shown: a hidden combo leaves the user's unit alone.
TEST_F(SymbolEditor, UnitsProfileOnlyWhenShown) {
    const auto unit = [] { return KfGetProfileInt(CSymbolEditor::kProfileSection, u"Units", 2); };
    ASSERT_TRUE(KfWriteProfileInt(CSymbolEditor::kProfileSection, u"Units", 7));
    ASSERT_EQ(unit(), 7u);
    _com_ptr_t<IHostSymbol> symbol = ObjectOf(Line(2));
    Edit(symbol, "Click 2\n", false, VARIANT_FALSE);
    EXPECT_EQ(unit(), 7u);
    Edit(symbol, "Click 2\n", false, VARIANT_TRUE);
    EXPECT_EQ(unit(), 7u);
    Edit(symbol, "Click 2685\nKey HOME\nClick 2685\nClick 2\n", false, VARIANT_TRUE);  // points, the first of the list
    EXPECT_EQ(unit(), 2u);
}

// Refusals before any dialog: null arguments, a null symbol, a symbol that
// cannot be cloned, and one that references a representation rule (after
// its message over the parent window).
TEST_F(SymbolEditor, Refusals) {
    constexpr IID kRepresentationRule = {
        0x2FE1DFE4, 0x63C2, 0x4334, {0xB5, 0x22, 0x6F, 0xBE, 0x77, 0xC3, 0x10, 0x9C}};
    CSymbolEditor editor(nullptr, false, nullptr);
    VARIANT_BOOL edited = VARIANT_TRUE;
    IHostSymbol* none = nullptr;
    EXPECT_EQ(editor.EditSymbol(nullptr, host, &edited, VARIANT_TRUE), E_POINTER);
    EXPECT_EQ(edited, VARIANT_FALSE);
    EXPECT_EQ(editor.EditSymbol(&none, host, nullptr, VARIANT_TRUE), E_POINTER);
    EXPECT_EQ(editor.EditSymbol(&none, host, &edited, VARIANT_TRUE), E_INVALIDARG);

    IHostSymbol* plain = new ForeignSymbol({});
    EXPECT_EQ(editor.EditSymbol(&plain, host, &edited, VARIANT_TRUE), E_INVALIDARG);
    plain->Release();

    session->Respond(u"Map", u"OK");
    IHostSymbol* rule = new ForeignSymbol({kRepresentationRule, IID_IHostClone});
    EXPECT_EQ(editor.EditSymbol(&rule, host, &edited, VARIANT_TRUE), E_INVALIDARG);
    rule->Release();
    ASSERT_EQ(session->ModalCalls().size(), 1u);
    EXPECT_EQ(session->ModalCalls()[0].text,
              u"Symbols referencing a representation rule cannot be edited using the symbol editor.");
    EXPECT_EQ(session->ModalCalls()[0].caption, u"Map");
}

// A text symbol goes to the text symbol editor class instead of this
// dialog, read-only or not; that editor reports no edit, so the caller's
// symbol is left as it was and no dialog or message is shown.
TEST_F(SymbolEditor, TextSymbolsGoToTheTextEditor) {
    IUnknown* props = nullptr;
    ASSERT_EQ(symbology::CreateSimpleTextPropsReadOnly(&props), S_OK);
    for (bool readOnly : {false, true}) {
        SCOPED_TRACE(readOnly ? "read-only" : "editable");
        CSymbolEditor editor(nullptr, readOnly, props);
        auto* fake = new symbology_test::FakeText(true);
        IHostSymbol* symbol = fake;
        VARIANT_BOOL edited = VARIANT_TRUE;
        HRESULT hr = E_FAIL;
        bool typeEnabled = readOnly;
        std::u16string caption;
        check = [&] {
            // The text editor's dialog, not this editor's.
            HWND type = session->WindowById(2772);
            ASSERT_NE(type, nullptr);
            typeEnabled = IsWindowEnabled(type) != FALSE;
            char16_t buf[32] = {};
            GetWindowTextW(GetParent(type), buf, 32);
            caption = buf;
        };
        modal->Run(
            *session, [&] { hr = editor.EditSymbol(&symbol, host, &edited, VARIANT_TRUE); }, "Advance 20\nClick 2\n",
            check);
        EXPECT_EQ(hr, S_OK);
        EXPECT_EQ(edited, VARIANT_FALSE);
        EXPECT_EQ(symbol, static_cast<IHostSymbol*>(fake));
        EXPECT_EQ(fake->clones, 1);
        EXPECT_EQ(caption, u"Editor");
        EXPECT_EQ(typeEnabled, !readOnly) << "the read-only flag is handed on";
        EXPECT_EQ(editor.GetSafeHwnd(), nullptr);
        symbol->Release();
    }
    props->Release();
}

}  // namespace

namespace {
// The multi-layer interfaces as one: add puts first, move and delete find
// the layer viewed, wrong kinds and strangers are refused.
TEST(LayerStack, EditsTheLayersOfEachKind) {
    Ref<hostcarto::ISymbol> line = hostcarto::NewSymbol(SymbolKind::MultiLayerLine);
    for (double w : {1.0, 2.0, 3.0}) line->AddLayer(Line(w));
    _com_ptr_t<IHostSymbol> object = ObjectOf(line);
    symbology::LayerStack stack;
    stack.Attach(object);
    ASSERT_EQ(stack.GetKind(), symbology::LayerStack::Kind::kLine);
    ASSERT_EQ(stack.Count(), 3);
    EXPECT_EQ(stack.Move(stack.Layer(0), 1), S_OK);
    EXPECT_EQ(LayerSizes(object), (std::vector<double>{2, 1, 3}));
    EXPECT_EQ(stack.Move(stack.Layer(0), 3), E_INVALIDARG);
    EXPECT_EQ(stack.Add(ObjectOf(Line(9))), S_OK);
    EXPECT_EQ(LayerSizes(object), (std::vector<double>{9, 2, 1, 3}));
    EXPECT_EQ(stack.Add(ObjectOf(hostcarto::NewSymbol(SymbolKind::SimpleMarker))), E_INVALIDARG);
    EXPECT_EQ(stack.Delete(ObjectOf(Line(2))), E_INVALIDARG);  // equal, but not a layer
    EXPECT_EQ(stack.Delete(stack.Layer(1)), S_OK);
    EXPECT_EQ(LayerSizes(object), (std::vector<double>{9, 1, 3}));
    stack.Attach(ObjectOf(Line(1)));
    EXPECT_FALSE(stack.IsMultiLayer());
    EXPECT_EQ(stack.Add(ObjectOf(Line(2))), E_NOINTERFACE);
}
}  // namespace

namespace {

_com_ptr_t<ISymbolEditing> NewEditorObject() {
    _com_ptr_t<IClassFactory> factory;
    EXPECT_EQ(symbology::SelvaneGetClassObject(CLSID_SymbolEditor, IID_IClassFactory,
                                               reinterpret_cast<void**>(&factory)),
              S_OK);
    _com_ptr_t<ISymbolEditing> editor;
    if (factory) factory->CreateInstance(nullptr, IID_ISymbolEditing, reinterpret_cast<void**>(&editor));
    return editor;
}

ULONG Refs(IUnknown* p) {
    p->AddRef();
    return p->Release();
}

// The class's settings: an empty title handed out as null, units shown and
// editing allowed by default, null outs refused; the options object held
// once however often it is given, handed out only as the marker interface.
TEST(SymbolEditorClass, Settings) {
    _com_ptr_t<ISymbolEditing> editor = NewEditorObject();
    ASSERT_TRUE(editor);
    BSTR title = reinterpret_cast<BSTR>(1);
    EXPECT_EQ(editor->get_Title(&title), S_OK);
    EXPECT_EQ(title, nullptr);
    EXPECT_EQ(editor->get_Title(nullptr), E_POINTER);
    BSTR given = SysAllocString(u"Line Symbol");
    EXPECT_EQ(editor->put_Title(given), S_OK);
    SysFreeString(given);
    EXPECT_EQ(editor->get_Title(&title), S_OK);
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(std::u16string(title), u"Line Symbol");
    SysFreeString(title);
    VARIANT_BOOL v = VARIANT_FALSE;
    EXPECT_EQ(editor->get_ShowUnits(&v), S_OK);
    EXPECT_EQ(v, VARIANT_TRUE);
    EXPECT_EQ(editor->get_ShowUnits(nullptr), E_POINTER);

    _com_ptr_t<IReadOnlyEditing> readOnly;
    ASSERT_EQ(editor->QueryInterface(IID_IReadOnlyEditing, reinterpret_cast<void**>(&readOnly)), S_OK);
    EXPECT_EQ(readOnly->get_ReadOnly(&v), S_OK);
    EXPECT_EQ(v, VARIANT_FALSE);
    EXPECT_EQ(readOnly->get_ReadOnly(nullptr), E_POINTER);

    _com_ptr_t<ISymbolEditorOptions> options;
    ASSERT_EQ(editor->QueryInterface(IID_ISymbolEditorOptions, reinterpret_cast<void**>(&options)), S_OK);
    EXPECT_EQ(options->putref_Options(nullptr), E_POINTER);
    IUnknown* props = nullptr;
    ASSERT_EQ(symbology::CreateSimpleTextPropsReadOnly(&props), S_OK);
    EXPECT_EQ(options->putref_Options(props), S_OK);
    EXPECT_EQ(Refs(props), 2u);
    EXPECT_EQ(options->putref_Options(props), S_OK);
    EXPECT_EQ(Refs(props), 2u);
    IReadOnlyTextPropsMarker* marker = nullptr;
    EXPECT_EQ(options->get_Options(&marker), S_OK);
    EXPECT_NE(marker, nullptr);
    if (marker) marker->Release();
    EXPECT_EQ(options->get_Options(nullptr), E_POINTER);

    _com_ptr_t<IHostSymbol> other = ObjectOf(Line(1));
    EXPECT_EQ(options->putref_Options(other), S_OK);
    EXPECT_EQ(Refs(props), 1u);  // the earlier one let go
    marker = reinterpret_cast<IReadOnlyTextPropsMarker*>(1);
    EXPECT_EQ(options->get_Options(&marker), S_OK);
    EXPECT_EQ(marker, nullptr);
    props->Release();
}

}  // namespace

// Through the class as the host calls it: its title becomes the caption,
// a hidden Units combo, a read-only editor that OK does not close; the
// dialog's result is the class's.
TEST_F(SymbolEditor, ThroughTheClass) {
    _com_ptr_t<ISymbolEditing> editor = NewEditorObject();
    ASSERT_TRUE(editor);
    BSTR title = SysAllocString(u"Line Symbol");
    editor->put_Title(title);
    SysFreeString(title);
    editor->put_ShowUnits(VARIANT_FALSE);
    _com_ptr_t<IReadOnlyEditing> readOnly;
    editor->QueryInterface(IID_IReadOnlyEditing, reinterpret_cast<void**>(&readOnly));
    readOnly->put_ReadOnly(VARIANT_TRUE);

    std::u16string caption;
    bool unitsShown = true;
    const auto look = [&] {
        HWND dialog = GetParent(session->WindowById(CSymbolEditor::kTabs));
        char16_t text[64] = {};
        GetWindowTextW(dialog, text, 64);
        caption = text;
        unitsShown = IsWindowVisible(session->WindowById(CSymbolEditor::kUnits)) != FALSE;
    };
    _com_ptr_t<IHostSymbol> original = ObjectOf(Line(2));
    _com_ptr_t<IHostSymbol> symbol = original;
    HRESULT hr = E_FAIL;
    VARIANT_BOOL edited = VARIANT_TRUE;
    modal->Run(
        *session,
        [&] {
            IHostSymbol* raw = symbol.Detach();
            hr = editor->EditSymbol(&raw, host, &edited);
            symbol.Attach(raw);
        },
        "Advance 20\nClick 1\nClick 2\n", look);
    EXPECT_EQ(hr, S_OK);
    EXPECT_EQ(edited, VARIANT_FALSE);
    EXPECT_EQ(symbol.GetInterfacePtr(), original.GetInterfacePtr());
    EXPECT_EQ(caption, u"Line Symbol");
    EXPECT_FALSE(unitsShown);

    // A refusal of the dialog is the class's answer.
    IHostSymbol* none = nullptr;
    EXPECT_EQ(editor->EditSymbol(&none, host, &edited), E_INVALIDARG);
    EXPECT_EQ(editor->EditSymbol(nullptr, host, &edited), E_POINTER);
}

// A three-layer line edited through the editor class as the host calls it
// (the scenario line_layers_mm.uis), the user's unit millimetres: the last
// layer moved up, row 1 locked and row 2 hidden on the layer list, the
// shown layer's width typed as 1 mm, OK. The returned symbol's stream
// against the golden.
TEST_F(SymbolEditor, LineLayersInMillimetresScenario) {
    _com_ptr_t<ISymbolEditing> editor = NewEditorObject();
    ASSERT_TRUE(editor);
    Ref<hostcarto::ISymbol> line = hostcarto::NewSymbol(SymbolKind::MultiLayerLine);
    for (double w : {1.0, 2.0, 3.0}) line->AddLayer(Line(w));
    _com_ptr_t<IHostSymbol> symbol = ObjectOf(line);
    const std::vector<double> before = LayerSizes(symbol);
    ASSERT_TRUE(KfWriteProfileInt(CSymbolEditor::kProfileSection, u"Units", 7));  // millimetres
    check = [&] {
        HWND list = session->WindowById(CSymbolEditor::kLayers);
        RECT c{};
        GetClientRect(list, &c);
        const int h = static_cast<int>(SendMessageW(list, LB_GETITEMHEIGHT, 0, 0));
        session->ClickAt(list, POINT{c.right - 10, h + h / 2});  // row 1's padlock
        session->ClickAt(list, POINT{6, 2 * h + h / 2});         // row 2's check box
    };
    const std::string base = std::string(QUILLON_TEST_DATA_DIR) + "/symbology/editors/line_layers_mm";
    std::ifstream in(base + ".uis");
    const std::string script((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(script.empty());
    HRESULT hr = E_FAIL;
    VARIANT_BOOL edited = VARIANT_FALSE;
    modal->Run(
        *session,
        [&] {
            IHostSymbol* raw = symbol.Detach();
            hr = editor->EditSymbol(&raw, host, &edited);
            symbol.Attach(raw);
        },
        script, check);
    EXPECT_EQ(hr, S_OK);
    EXPECT_EQ(edited, VARIANT_TRUE);
    session->Note("returned stream " + symbology_test::HexOf(hostcarto::EncodeSymbol(hostcarto::SymbolOfObject(symbol))));
    // Independent of the golden: the last layer moved up one row, then row
    // 0 typed 1 mm wide; row 1 locked, row 2 hidden.
    const std::vector<double> widths = LayerSizes(symbol);
    ASSERT_EQ(widths.size(), 3u);
    EXPECT_NEAR(widths[0], 72.0 / 25.4, 1e-9);
    EXPECT_EQ(widths[1], before[2]);
    EXPECT_EQ(widths[2], before[1]);
    ExpectLayerFlags(symbol, {true, true, false}, {false, true, false});
    symbology_test::ExpectOutputAsGolden(*session, base);
}
