// The control host: a test control made from a dialog template's CLSID
// text, fed its DLGINIT property stream, drawn into the dialog's render,
// placed on resizing, told of ambient changes; refusals leave the dialog
// open without the control.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "platform/atl/axhost.h"
#include "platform/com/classes.h"
#include "platform/com/picture.h"
#include "platform/com/ptr.h"
#include "platform/com/stream.h"
#include "platform/gdi/gdi.h"
#include "platform/gdi/image_files.h"
#include "platform/ui/controls/common.h"
#include "platform/ui/render.h"
#include "platform/ui/test/session.h"
#include "platform/ui/window.h"
#include "platform/win32/module.h"
#include "platform/win32/paths.h"
#include "platform/win32/resfile.h"
#include "platform/win32/resource.h"
#include "platform/win32/resource_layouts.h"

namespace {

// The three class ids cover the combinations the host must tell apart: TestGrid is registered and
// allowed, Foreign is registered but not allowed, and Unmade is allowed but never registered. The
// refusal cases rest on keeping these roles distinct.
constexpr CLSID CLSID_TestGrid = {0x6E2B9D01, 0x3C55, 0x4F2A, {0x8B, 0x72, 0x21, 0x32, 0x43, 0x54, 0x65, 0x01}};
constexpr CLSID CLSID_Foreign = {0x6E2B9D02, 0x3C55, 0x4F2A, {0x8B, 0x72, 0x21, 0x32, 0x43, 0x54, 0x65, 0x02}};
constexpr CLSID CLSID_Unmade = {0x6E2B9D03, 0x3C55, 0x4F2A, {0x8B, 0x72, 0x21, 0x32, 0x43, 0x54, 0x65, 0x03}};
constexpr IID IID_ITestGrid = {0x6E2B9D04, 0x3C55, 0x4F2A, {0x8B, 0x72, 0x21, 0x32, 0x43, 0x54, 0x65, 0x04}};

// The grids of one test write to this one log in call order, and tests compare it whole, so a new
// entry in any TestGrid method changes the expected sequences. SetUp empties it.
std::vector<std::string>& Log() {
    static std::vector<std::string> log;
    return log;
}
// Raised by the TestGrid constructor and lowered by its destructor. TearDown expects 0, so a
// reference leaked by the host or by a test shows up as a failure.
int& LiveGrids() {
    static int n = 0;
    return n;
}

// An interface that carries data, so a test can query a hosted control for it and read the state
// directly. The defaults tell a fresh control from a loaded one: the caption stays "(new)" until
// Load replaces it.
struct ITestGrid : IUnknown {
    static constexpr const IID& iid = IID_ITestGrid;
    std::u16string caption = u"(new)";
    COLORREF colour = 0x00FFFFFF;
    RECT place{0, 0, 0, 0};
    SIZEL extent{0, 0};
    LONG locale = 0;
    bool userMode = false;
};

// A windowless control: its stream is a caption (persisted string form)
// and a u32 colour; it draws a filled rectangle of that colour.
class TestGrid final : public com::Object<ITestGrid, IOleObject, IOleInPlaceObject, IViewObject, IPersistStreamInit,
                                          IOleControl> {
public:
    TestGrid() { ++LiveGrids(); }
    ~TestGrid() override {
        --LiveGrids();
        // Covers a grid that dies while it still holds a site, since site_ is a counted reference.
        if (site_) site_->Release();
    }
    // IOleObject
    HRESULT SetClientSite(IOleClientSite* site) override {
        Log().push_back(site ? "SetClientSite" : "SetClientSite(null)");
        // The new site is referenced before the old one is released; in the other order, setting
        // the same site again could destroy it between the two calls.
        if (site) site->AddRef();
        if (site_) site_->Release();
        site_ = site;
        return S_OK;
    }
    HRESULT GetClientSite(IOleClientSite** out) override {
        *out = site_;
        // The caller receives a reference of its own. With no site set the call still succeeds and
        // hands back null.
        if (site_) site_->AddRef();
        return S_OK;
    }
    HRESULT SetHostNames(LPCOLESTR, LPCOLESTR) override { return S_OK; }
    HRESULT Close(DWORD) override {
        Log().push_back("Close");
        return S_OK;
    }
    // Plays the control's half of in-place activation: it asks the site for permission, announces
    // itself, takes its rectangle and then reads two ambient properties. The site comes from the
    // argument, not from site_, and rect must not be null because it is dereferenced.
    HRESULT DoVerb(LONG verb, MSG*, IOleClientSite* active, LONG, HWND, LPCRECT rect) override {
        Log().push_back("DoVerb " + std::to_string(verb));
        _com_ptr_t<IOleInPlaceSite> ip(active);
        // A site without IOleInPlaceSite leaves ip null and fails the verb just as a refusal to
        // activate does. Nothing but the log has changed by then.
        if (!ip || ip->CanInPlaceActivate() != S_OK) return E_FAIL;
        ip->OnInPlaceActivate();
        place = *rect;
        _com_ptr_t<IDispatch> ambient(active);
        VARIANT v;
        VariantInit(&v);
        DISPPARAMS none{};
        // Ambient properties are read through the site's IDispatch. If the site has none, or does
        // not answer, locale keeps its default of 0, which the test can tell from the expected
        // 0x0409.
        if (ambient && ambient->Invoke(DISPID_AMBIENT_LOCALEID, IID_NULL, 0, DISPATCH_PROPERTYGET, &none, &v, nullptr,
                                       nullptr) == S_OK)
            locale = v.lVal;
        VariantInit(&v);
        // userMode starts false, so a true value shows that the host answered. The comparison is
        // with VARIANT_FALSE because VARIANT_TRUE is -1, not 1.
        if (ambient && ambient->Invoke(DISPID_AMBIENT_USERMODE, IID_NULL, 0, DISPATCH_PROPERTYGET, &none, &v, nullptr,
                                       nullptr) == S_OK)
            userMode = v.boolVal != VARIANT_FALSE;
        return S_OK;
    }
    HRESULT GetUserClassID(CLSID* c) override { return GetClassID(c); }
    // The size arrives in HIMETRIC units, not pixels; the tests convert their pixel sizes before
    // comparing with it.
    HRESULT SetExtent(DWORD, SIZEL* s) override {
        extent = *s;
        return S_OK;
    }
    HRESULT GetExtent(DWORD, SIZEL* s) override {
        *s = extent;
        return S_OK;
    }
    HRESULT GetMiscStatus(DWORD, DWORD* s) override {
        *s = 0;
        return S_OK;
    }
    // IOleInPlaceObject
    HRESULT GetWindow(HWND*) override { return E_FAIL; }
    HRESULT ContextSensitiveHelp(BOOL) override { return E_NOTIMPL; }
    HRESULT InPlaceDeactivate() override {
        Log().push_back("InPlaceDeactivate");
        // The site is told through site_, so deactivation has to come before SetClientSite(null).
        // After that call ip would be null and the notice would be skipped.
        _com_ptr_t<IOleInPlaceSite> ip(site_);
        if (ip) ip->OnInPlaceDeactivate();
        return S_OK;
    }
    HRESULT UIDeactivate() override { return S_OK; }
    // This is how a resized host reaches the control after activation. The clipping rectangle is
    // ignored, and place is overwritten whole.
    HRESULT SetObjectRects(LPCRECT pos, LPCRECT) override {
        place = *pos;
        return S_OK;
    }
    HRESULT ReactivateAndUndo() override { return E_NOTIMPL; }
    // IViewObject
    HRESULT Draw(DWORD, LONG, void*, void*, HDC, HDC dc, LPCRECTL bounds, LPCRECTL, BOOL (*)(ULONG_PTR),
                 ULONG_PTR) override {
        // A flat fill makes any pixel inside the bounds a sufficient check of both the drawing and
        // the loaded colour.
        HBRUSH b = CreateSolidBrush(colour);
        FillRect(dc, bounds, b);
        DeleteObject(b);
        return S_OK;
    }
    // IPersistStreamInit
    HRESULT GetClassID(CLSID* c) override {
        *c = CLSID_TestGrid;
        return S_OK;
    }
    HRESULT IsDirty() override { return S_FALSE; }
    // Reads in the order in which Save writes: first the string, then four bytes of colour. The
    // two methods must be changed together, since StreamRecord builds its test data with Save.
    HRESULT Load(IStream* s) override {
        Log().push_back("Load");
        BSTR text = nullptr;
        HRESULT hr = com::ReadStringFromStream(s, &text);
        if (FAILED(hr)) return hr;
        // An empty string may come back as a null BSTR, which assign could not take.
        caption.assign(text ? text : u"");
        SysFreeString(text);
        std::uint8_t c[4];
        ULONG got = 0;
        // A stream can report success and still deliver fewer bytes than asked for, so the count
        // is checked as well. On this failure the caption has already been replaced while the
        // colour keeps its old value.
        if (FAILED(s->Read(c, 4, &got)) || got != 4) return STG_E_READFAULT;
        // The bytes are joined lowest first, whatever the machine's byte order. RGB(0, 160, 80) is
        // 0x0050A000 and is stored as 00 A0 50 00.
        colour = static_cast<COLORREF>(c[0] | c[1] << 8 | c[2] << 16 | c[3] << 24);
        return S_OK;
    }
    HRESULT Save(IStream* s, BOOL) override {
        BSTR text = SysAllocStringLen(caption.data(), static_cast<UINT>(caption.size()));
        HRESULT hr = com::WriteStringToStream(s, text);
        SysFreeString(text);
        if (FAILED(hr)) return hr;
        // The fourth byte is written as 0, so the top byte of a COLORREF does not survive a round
        // trip.
        const std::uint8_t c[4] = {static_cast<std::uint8_t>(colour), static_cast<std::uint8_t>(colour >> 8),
                                   static_cast<std::uint8_t>(colour >> 16), 0};
        return s->Write(c, 4, nullptr);
    }
    HRESULT GetSizeMax(ULARGE_INTEGER*) override { return E_NOTIMPL; }
    // Changes no state, so the defaults of ITestGrid remain. The log entry is what separates a
    // control started new from one that was loaded.
    HRESULT InitNew() override {
        Log().push_back("InitNew");
        return S_OK;
    }
    // IOleControl
    HRESULT OnAmbientPropertyChange(DISPID id) override {
        // The id is logged in decimal with its sign; a changed background colour appears as
        // "Ambient -701".
        Log().push_back("Ambient " + std::to_string(id));
        return S_OK;
    }
    HRESULT FreezeEvents(BOOL) override { return S_OK; }

private:
    // An owned reference, or null before a site is set and after it is taken away.
    IOleClientSite* site_ = nullptr;
};

// Registered on first use and shared by the tests in this process, which is why each dialog below
// has an id of its own, from 700 to 706.
HMODULE Module() {
    static HMODULE m = win32::RegisterModule(u"axhost_test_module");
    return m;
}

// The control's stream as the resource compiler keeps it in DLGINIT: the
// byte count, then what the control's Save writes.
std::vector<std::uint8_t> StreamRecord(const std::u16string& caption, COLORREF colour, int extraClaim = 0) {
    // The false hands over the reference that new created without adding another. This grid also
    // counts in LiveGrids and is gone when the function returns.
    _com_ptr_t<ITestGrid> grid(new TestGrid, false);
    grid->caption = caption;
    grid->colour = colour;
    _com_ptr_t<IStream> s;
    com::CreateMemoryStream(nullptr, 0, &s);
    _com_ptr_t<IPersistStreamInit>(grid)->Save(s, TRUE);
    std::string bytes;
    com::MemoryStreamBytes(s, bytes);
    // The count covers the bytes after it, not itself. For the caption "x" the string takes 8
    // bytes and the colour 4, so the count is 12; an extraClaim of 1 makes it 13 while the data
    // stays 12 bytes long.
    const auto n = static_cast<std::uint32_t>(bytes.size() + static_cast<std::size_t>(extraClaim));
    std::vector<std::uint8_t> out = {static_cast<std::uint8_t>(n), static_cast<std::uint8_t>(n >> 8),
                                     static_cast<std::uint8_t>(n >> 16), static_cast<std::uint8_t>(n >> 24)};
    for (char c : bytes) out.push_back(static_cast<std::uint8_t>(c));
    return out;
}

// Position and size are in dialog units, as in a template, and are narrowed to 16 bits.
win32::DialogItem Item(std::u16string cls, int id, int x, int y, int cx, int cy) {
    win32::DialogItem i;
    i.windowClass = win32::ResourceId::Text(std::move(cls));
    i.id = static_cast<std::uint32_t>(id);
    i.style = WS_CHILD | WS_VISIBLE;
    i.x = static_cast<std::int16_t>(x);
    i.y = static_cast<std::int16_t>(y);
    i.cx = static_cast<std::int16_t>(cx);
    i.cy = static_cast<std::int16_t>(cy);
    return i;
}

// Dialog `id` with a label (id 100) and a control of the class (id 300),
// its DLGINIT holding the record given (none when empty).
void RegisterDialog(int id, const CLSID& clsid, const std::vector<std::uint8_t>& record) {
    win32::DialogTemplate t;
    t.style = WS_POPUP | WS_CAPTION | WS_VISIBLE;
    t.title = u"Survey";
    t.cx = 160;
    t.cy = 100;
    // The CLSID text stands where a window class name would, and this is what asks the dialog
    // creation for a hosted control. Id 300 must match the id in the DLGINIT record below.
    t.items = {Item(WC_STATICW, 100, 4, 4, 60, 10), Item(com::GuidText(clsid), 300, 8, 20, 120, 60)};
    std::vector<win32::ResourceEntry> entries(1);
    entries[0].type = win32::ResourceId::Ordinal(win32::kResourceDialog);
    entries[0].name = win32::ResourceId::Ordinal(static_cast<std::uint16_t>(id));
    entries[0].language = 0x409;
    entries[0].data = win32::WriteDialogTemplate(t);
    if (!record.empty()) {
        win32::ResourceEntry e;
        e.type = win32::ResourceId::Ordinal(240);
        // The DLGINIT entry carries the same name as the dialog, which ties the two resources
        // together.
        e.name = entries[0].name;
        e.language = 0x409;
        e.data = win32::WriteDialogInit({{300, WM_OCC_LOADFROMSTREAM, record}});
        entries.push_back(e);
    }
    const std::vector<std::uint8_t> table = win32::WriteResourceFile(entries);
    // An ASSERT in a helper leaves only the helper. The calling test goes on and would fail later,
    // when it opens the dialog.
    ASSERT_TRUE(win32::RegisterResources(Module(), table.data(), table.size()));
}

// Returns TRUE for WM_INITDIALOG, which leaves the initial focus to the dialog manager, and FALSE
// for the rest, so that default handling applies.
INT_PTR CALLBACK DialogProc(HWND, UINT m, WPARAM, LPARAM) { return m == WM_INITDIALOG; }

class AxHostTest : public ::testing::Test {
protected:
    void SetUp() override {
        ui::test::SetFailureReporter([](const std::string& s) { ADD_FAILURE() << s; });
        atl::AtlAxWinInit();  // process-wide, before the session counts the classes
        session = std::make_unique<ui::test::Session>();
        // SetUp runs for each test, but the initialiser of a static runs once per process, so the
        // classes are registered a single time. Both ids make a TestGrid; a refusal of Foreign
        // therefore comes from the allowed list and not from a failure to create it.
        static const bool once = [] {
            com::RegisterClass(CLSID_TestGrid, u"", [](IUnknown** out) {
                *out = (new TestGrid)->Identity();
                return S_OK;
            });
            com::RegisterClass(CLSID_Foreign, u"", [](IUnknown** out) {
                *out = (new TestGrid)->Identity();
                return S_OK;
            });
            return true;
        }();
        (void)once;
        atl::AllowHostedControls(Module(), {CLSID_TestGrid, CLSID_Unmade});
        Log().clear();
    }
    void TearDown() override {
        // Checked before the session ends, so a test has to destroy its windows and drop its
        // control pointers before its body returns.
        EXPECT_EQ(LiveGrids(), 0);
        session->Finish();
        session.reset();
        // Removed last, so that failures reported while the session finishes still reach the test.
        ui::test::SetFailureReporter(nullptr);
    }
    std::unique_ptr<ui::test::Session> session;
};

// Made from the template's CLSID text, loaded from its DLGINIT stream,
// activated in place with the ambient locale, drawn into the dialog's
// render, placed again on resizing, told of an ambient change, and closed
// with the dialog.
TEST_F(AxHostTest, ControlFromTemplateWithItsStream) {
    RegisterDialog(700, CLSID_TestGrid, StreamRecord(u"Parcels", RGB(0, 160, 80)));
    HWND dlg = AtlAxCreateDialogW(Module(), MAKEINTRESOURCEW(700), nullptr, DialogProc, 0);
    ASSERT_NE(dlg, nullptr);
    HWND host = GetDlgItem(dlg, 300);
    ASSERT_NE(host, nullptr);
    _com_ptr_t<IUnknown> unk;
    ASSERT_EQ(AtlAxGetControl(host, &unk), S_OK);
    _com_ptr_t<ITestGrid> grid(unk);
    ASSERT_TRUE(grid);
    EXPECT_EQ(grid->caption, u"Parcels");
    EXPECT_EQ(grid->colour, RGB(0, 160, 80));
    EXPECT_EQ(grid->locale, 0x0409);
    EXPECT_TRUE(grid->userMode);
    // The site is set before the stream is loaded, and activation follows once the control has its
    // state. InitNew must not appear beside Load.
    EXPECT_EQ(Log(), (std::vector<std::string>{"SetClientSite", "Load", "DoVerb -5"}));
    RECT client;
    GetClientRect(host, &client);
    // The 120 units become 120 * 6 / 4 = 180 pixels, with a horizontal base unit of 6 pixels.
    EXPECT_EQ(client.right, 180);  // 120 dialog units
    EXPECT_EQ(grid->place.right, 180);
    EXPECT_EQ(grid->extent.cx, com::PixelsToHimetric(180));

    session->RunUntilIdle();
    HBITMAP shot = ui::Render(dlg);
    ASSERT_NE(shot, nullptr);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, shot);
    // The probe point is the middle of the host's client area, converted here to the dialog's
    // client coordinates.
    POINT inside{client.right / 2, client.bottom / 2};
    MapWindowPoints(host, dlg, &inside, 1);
    RECT frame, dlgClient;
    GetWindowRect(dlg, &frame);
    POINT origin{0, 0};
    ClientToScreen(dlg, &origin);
    // The picture covers the whole window with its frame and caption, so the offset of the client
    // area within the window is added to the point.
    EXPECT_EQ(GetPixel(dc, inside.x + origin.x - frame.left, inside.y + origin.y - frame.top), RGB(0, 160, 80));
    GetClientRect(dlg, &dlgClient);
    // The bitmap is taken out of the DC before the DC goes, since it is still needed for the PNG
    // and is deleted afterwards.
    SelectObject(dc, old);
    DeleteDC(dc);
    if (std::getenv("UI_UPDATE_GOLDENS")) {
        std::string why;
        gdi::WritePng(shot, std::string(QUILLON_TEST_DATA_DIR) + "/ui/png/hosting/hosted_control.png", why);
    }
    DeleteObject(shot);

    // MoveWindow counts in pixels, so 90 and 40 are expected unchanged. That place.right is 90 and
    // not 98 shows the rectangle to be relative to the host, not to the dialog.
    MoveWindow(host, 8, 20, 90, 40, TRUE);
    EXPECT_EQ(grid->place.right, 90);
    EXPECT_EQ(grid->place.bottom, 40);
    EXPECT_EQ(grid->extent.cy, com::PixelsToHimetric(40));

    VARIANT colour;
    colour.vt = VT_I4;
    colour.lVal = 0x00FF0000;
    EXPECT_EQ(atl::SetAmbientProperty(host, DISPID_AMBIENT_BACKCOLOR, colour), S_OK);
    EXPECT_EQ(Log().back(), "Ambient -701");
    EXPECT_EQ(atl::SetAmbientProperty(dlg, DISPID_AMBIENT_BACKCOLOR, colour), E_FAIL);  // not a host

    // The test lets go of the control first, so no reference of its own remains while the dialog
    // closes.
    grid = nullptr;
    unk = nullptr;
    Log().clear();
    DestroyWindow(dlg);
    // Deactivation comes first because the control still needs its site to report it; the site is
    // taken away last.
    EXPECT_EQ(Log(), (std::vector<std::string>{"InPlaceDeactivate", "Close", "SetClientSite(null)"}));
}

// Without a stream the control is initialised new.
TEST_F(AxHostTest, ControlWithoutAStreamIsNew) {
    RegisterDialog(701, CLSID_TestGrid, {});
    HWND dlg = AtlAxCreateDialogW(Module(), MAKEINTRESOURCEW(701), nullptr, DialogProc, 0);
    ASSERT_NE(dlg, nullptr);
    EXPECT_EQ(Log(), (std::vector<std::string>{"SetClientSite", "InitNew", "DoVerb -5"}));
    DestroyWindow(dlg);
}

// A class not allowed, a stream claiming more than its record, a class
// allowed but in no class table: the dialog opens without the control and
// the refusal names the template, the control and the class.
TEST_F(AxHostTest, RefusalsLeaveTheDialogWithoutTheControl) {
    // The records fail in different ways: one claims a byte more than it has, and another, of 2
    // bytes, is too short to hold even the 4-byte count. The empty record of the last case means
    // that no DLGINIT is registered.
    const struct Case {
        const char* what;
        int id;
        CLSID clsid;
        std::vector<std::uint8_t> record;
        bool hostLeft;  // an empty host stays
        const char* cause;
    } cases[] = {
        {"a foreign class", 702, CLSID_Foreign, StreamRecord(u"x", 0), false, "is not allowed in this module"},
        {"a stream longer than its record", 703, CLSID_TestGrid, StreamRecord(u"x", 0, 1), false,
         "its property stream claims 13 bytes, its record holds 12"},
        {"a count alone, cut short", 704, CLSID_TestGrid, std::vector<std::uint8_t>(2, 0x01), false, "fewer than its count"},
        {"a class in no class table", 705, CLSID_Unmade, {}, true, "is not in the class table"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RegisterDialog(c.id, c.clsid, c.record);
        // The answer is arranged beforehand because the refusal opens its message box while the
        // dialog is still being created.
        session->Respond(u"*", u"OK");
        // The session keeps its calls across the loop, so the count before each case is what shows
        // that exactly one box was added.
        const std::size_t calls = session->ModalCalls().size();
        HWND dlg = AtlAxCreateDialogW(Module(), MAKEINTRESOURCEW(c.id), nullptr, DialogProc, 0);
        ASSERT_NE(dlg, nullptr);
        EXPECT_NE(GetDlgItem(dlg, 100), nullptr);
        HWND host = GetDlgItem(dlg, 300);
        EXPECT_EQ(host != nullptr, c.hostLeft);
        _com_ptr_t<IUnknown> unk;
        // In three of the cases host is null here, and in the fourth it is a window without a
        // control; both must give E_FAIL.
        EXPECT_EQ(AtlAxGetControl(host, &unk), E_FAIL);
        ASSERT_EQ(session->ModalCalls().size(), calls + 1);
        const ui::ModalCall& call = session->ModalCalls().back();
        EXPECT_EQ(call.kind, ui::ModalKind::DialogFailure);
        std::string text;
        win32::Utf8FromUtf16(call.text, text);
        EXPECT_NE(text.find(c.cause), std::string::npos) << text;
        std::string clsidText;
        win32::Utf8FromUtf16(com::GuidText(c.clsid), clsidText);
        // The full prefix with template and control id is expected only where the host was
        // removed. For the host that stays, the class text alone is checked.
        if (!c.hostLeft) {
            EXPECT_NE(text.find("dialog " + std::to_string(c.id) + ": control 300 of class " + clsidText),
                      std::string::npos)
                << text;
        } else {
            EXPECT_NE(text.find(clsidText), std::string::npos) << text;
        }
        DestroyWindow(dlg);
    }
}

// Modal: the control is there when the dialog's procedure first runs.
TEST_F(AxHostTest, ModalDialogHostsTheControl) {
    RegisterDialog(706, CLSID_TestGrid, StreamRecord(u"Modal", RGB(1, 2, 3)));
    // The lambda captures nothing, so it converts to a plain dialog procedure. Its pointers are
    // released when it returns, before the dialog is torn down.
    auto proc = [](HWND dlg, UINT m, WPARAM, LPARAM) -> INT_PTR {
        if (m != WM_INITDIALOG) return FALSE;
        _com_ptr_t<IUnknown> unk;
        _com_ptr_t<ITestGrid> grid;
        if (AtlAxGetControl(GetDlgItem(dlg, 300), &unk) == S_OK) grid = unk;
        // 7 means the control was present and loaded, 8 that it was not. Both differ from the 0
        // and -1 with which a dialog box call reports failure.
        EndDialog(dlg, grid && grid->caption == u"Modal" ? 7 : 8);
        return TRUE;
    };
    EXPECT_EQ(AtlAxDialogBoxW(Module(), MAKEINTRESOURCEW(706), nullptr, proc, 0), 7);
}

// A host made directly starts its control at once; one naming a class the
// module does not allow stays empty and says why.
TEST_F(AxHostTest, HostWindowMadeDirectly) {
    // SetUp has made this call already; the repetition shows that a second one does no harm.
    atl::AtlAxWinInit();
    HWND parent = CreateWindowExW(0, WC_STATICW, u"", WS_POPUP | WS_VISIBLE, 0, 0, 200, 200, nullptr, nullptr,
                                  Module(), nullptr);
    // The window text names the class to host. No template is involved and so no stream, hence
    // InitNew in the log.
    HWND host = CreateWindowExW(0, CAXWIN, com::GuidText(CLSID_TestGrid).c_str(), WS_CHILD | WS_VISIBLE, 5, 5, 50, 40,
                                parent, reinterpret_cast<HMENU>(9), Module(), nullptr);
    ASSERT_NE(host, nullptr);
    EXPECT_EQ(Log(), (std::vector<std::string>{"SetClientSite", "InitNew", "DoVerb -5"}));
    _com_ptr_t<IUnknown> unk;
    EXPECT_EQ(AtlAxGetControl(host, &unk), S_OK);
    unk = nullptr;
    session->Respond(u"*", u"OK");
    // Unlike a template's control of a foreign class, whose host is removed, this window is still
    // created and merely stays empty.
    HWND foreign = CreateWindowExW(0, CAXWIN, com::GuidText(CLSID_Foreign).c_str(), WS_CHILD | WS_VISIBLE, 5, 50, 50,
                                   40, parent, reinterpret_cast<HMENU>(10), Module(), nullptr);
    ASSERT_NE(foreign, nullptr);
    EXPECT_EQ(AtlAxGetControl(foreign, &unk), E_FAIL);
    ASSERT_FALSE(session->ModalCalls().empty());
    std::string text;
    win32::Utf8FromUtf16(session->ModalCalls().back().text, text);
    EXPECT_NE(text.find("control host 10: the class "), std::string::npos) << text;
    // Destroys both child hosts with the parent, and with them the control that TearDown expects
    // to be gone.
    DestroyWindow(parent);
}

}  // namespace
