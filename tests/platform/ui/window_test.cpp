// Classes, slots and subclassing, the tree and its z-order, geometry,
// metrics, update regions and the device-context seam.
#include "tests/platform/ui/fixture.h"

namespace {

using namespace uitest;

class WindowTest : public UiTest {};

// The procedure that Subclass replaced. It must be stored before the window gets its next message,
// because Subclass forwards everything to it.
WNDPROC g_original = nullptr;
LRESULT Subclass(HWND h, UINT m, WPARAM wp, LPARAM lp) {
    // The added 100 shows in the result that the call went through Subclass.
    if (m == WM_USER) return CallWindowProcW(g_original, h, m, wp, lp) + 100;
    return CallWindowProcW(g_original, h, m, wp, lp);
}

TEST_F(WindowTest, PointerSlotsRefuseThe32BitCalls) {
    HWND w = Top(u"W");
    for (int index : {GWLP_WNDPROC, GWLP_HINSTANCE, GWLP_HWNDPARENT, GWLP_USERDATA}) {
        // Zero is also a legal slot value, so the last error is cleared to tell a refusal from a
        // stored 0.
        SetLastError(0);
        EXPECT_EQ(GetWindowLongW(w, index), 0) << index;
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_INDEX)) << index;
        EXPECT_EQ(SetWindowLongW(w, index, 5), 0) << index;
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_INDEX)) << index;
    }
    // This value needs 33 bits; a slot cut to 32 would give back 0x23456789.
    SetWindowLongPtrW(w, GWLP_USERDATA, static_cast<LONG_PTR>(0x123456789ll));
    EXPECT_EQ(GetWindowLongPtrW(w, GWLP_USERDATA), static_cast<LONG_PTR>(0x123456789ll));
    // Extra bytes: 32-bit and pointer slots, out of range refused.
    EXPECT_EQ(SetWindowLongW(w, 4, 77), 0);
    EXPECT_EQ(GetWindowLongW(w, 4), 77);
    SetWindowLongPtrW(w, 8, static_cast<LONG_PTR>(-5));
    EXPECT_EQ(GetWindowLongPtrW(w, 8), -5);
    // A 32-bit read at 14 would cover bytes 14 to 17, while the pointer slot at 8 ends with byte
    // 15.
    EXPECT_EQ(GetWindowLongW(w, 14), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_INDEX));
    // A handle is a 32-bit value.
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(w) >> 32, 0u);
}

TEST_F(WindowTest, SubclassingThroughTheProcedureSlot) {
    HWND w = Top(u"W");
    g_original = reinterpret_cast<WNDPROC>(SetWindowLongPtrW(w, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&Subclass)));
    EXPECT_EQ(g_original, &LogProc);
    // Returning true means the handler answered and r is the result; for other messages it returns
    // false.
    Handlers()[w] = [](HWND, UINT m, WPARAM, LPARAM, LRESULT& r) {
        if (m != WM_USER) return false;
        r = 1;
        return true;
    };
    // The handler's 1 plus the 100 from Subclass.
    EXPECT_EQ(SendMessageW(w, WM_USER, 0, 0), 101);
    // With the old procedure back in the slot, the same message gives the bare 1 again.
    SetWindowLongPtrW(w, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(g_original));
    EXPECT_EQ(SendMessageW(w, WM_USER, 0, 0), 1);
}

TEST_F(WindowTest, ClassesRegisterOnceAndGoWithoutWindows) {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = &DefWindowProcW;
    wc.lpszClassName = u"UiTestLOG";  // the same name in another case
    EXPECT_EQ(RegisterClassExW(&wc), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CLASS_ALREADY_EXISTS));
    HWND w = Top(u"W");
    // Refused while w exists, since a live window still depends on its class.
    EXPECT_FALSE(UnregisterClassW(kLogClass, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CLASS_HAS_WINDOWS));
    WCHAR name[32];
    // The returned length leaves out the terminator.
    EXPECT_EQ(GetClassNameW(w, name, 32), 9);
    EXPECT_EQ(CreateWindowExW(0, u"NoSuchClass", u"", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CANNOT_FIND_WND_CLASS));
    // The built-in tooltip class needs no registration.
    HWND tip = CreateWindowExW(0, u"tooltips_class32", nullptr, WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(tip, nullptr);
    // The creation call passed no extended style, so the topmost bit comes from the class itself.
    EXPECT_TRUE(GetWindowLongW(tip, GWL_EXSTYLE) & WS_EX_TOPMOST);
    DestroyWindow(tip);
}

TEST_F(WindowTest, TreeZOrderAndGeometry) {
    HWND w = Top(u"W", 100, 100, 400, 300);
    HWND a = Child(w, u"A", 1, 10, 20, 50, 30);
    HWND b = Child(w, u"B", 2, 30, 40, 50, 30);
    // Children keep creation order from the top: the first is on top.
    EXPECT_EQ(GetWindow(w, GW_CHILD), a);
    EXPECT_EQ(GetWindow(a, GW_HWNDNEXT), b);
    EXPECT_EQ(GetDlgItem(w, 2), b);
    EXPECT_EQ(GetDlgCtrlID(b), 2);
    EXPECT_EQ(GetParent(a), w);
    // The two flags make the zero position and size ignored, so only the z-order changes.
    SetWindowPos(b, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    EXPECT_EQ(GetWindow(w, GW_CHILD), b);
    RECT r;
    GetWindowRect(a, &r);
    // The overlapped window's client area starts inside its 4-pixel frame and 19-pixel caption.
    EXPECT_EQ(r.left, 100 + 4 + 10);
    EXPECT_EQ(r.top, 100 + 4 + 19 + 20);
    GetClientRect(w, &r);
    // The frame takes 4 pixels on each side: 400 - 8 = 392 wide, and with the caption 300 - 8 - 19
    // = 273 high.
    EXPECT_EQ(r.right, 400 - 8);
    EXPECT_EQ(r.bottom, 300 - 8 - 19);
    // The reverse of the client size above: 392 by 273 must grow back to 400 by 300.
    RECT adjust{0, 0, 392, 273};
    AdjustWindowRectEx(&adjust, WS_OVERLAPPEDWINDOW, FALSE, 0);
    EXPECT_EQ(adjust.right - adjust.left, 400);
    EXPECT_EQ(adjust.bottom - adjust.top, 300);
    POINT p{0, 0};
    ClientToScreen(a, &p);
    // The child has no border, so its client origin is its corner at (114, 143) on screen. The
    // tested point lies outside b, which starts 20 pixels further right and down.
    EXPECT_EQ(WindowFromPoint(POINT{p.x + 1, p.y + 1}), a);
    // The point is in both children: a spans x 10 to 59 and y 20 to 49, b spans x 30 to 79 and y
    // 40 to 69. The z-order decides the answer.
    EXPECT_EQ(ChildWindowFromPoint(w, POINT{35, 45}), b);  // b is on top now
    MoveWindow(a, 0, 0, 10, 10, TRUE);
    GetWindowRect(a, &r);
    EXPECT_EQ(r.right - r.left, 10);
    EXPECT_TRUE(IsChild(w, a));
    EXPECT_FALSE(IsChild(a, w));
}

TEST_F(WindowTest, MetricsTables) {
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 1280);
    EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 1024);
    EXPECT_EQ(GetSystemMetrics(SM_CYCAPTION), 19);
    EXPECT_EQ(GetSystemMetrics(9999), 0);
    RECT work;
    ASSERT_TRUE(SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0));
    EXPECT_EQ(work.right, 1280);
    // The work area is as wide as the screen but ends above its bottom edge.
    EXPECT_LT(work.bottom, 1024);
    UINT v;
    EXPECT_FALSE(SystemParametersInfoW(0x9999, 0, &v, 0));
    EXPECT_EQ(GetSysColor(COLOR_WINDOW), RGB(255, 255, 255));
    EXPECT_EQ(GetSysColor(COLOR_BTNFACE), RGB(192, 192, 192));
    // A twip is 1/1440 inch, so the two constants have to change together.
    EXPECT_EQ(ui::kTwipsPerPixel * ui::kDpi, 1440);
}

// Update regions and the DC seam: BeginPaint asks the source for the
// client area's place on the top-level bitmap and the update's clip;
// without a source the paint structure is filled with hdc 0.
TEST_F(WindowTest, PaintingAndTheDcSeam) {
    HWND w = Top(u"W", 100, 100, 400, 300);
    HWND c = Child(w, u"C", 1, 10, 20, 50, 30);
    // Paints left over from creation are used up first; otherwise they would widen the update
    // rectangle checked below.
    session->RunUntilIdle();
    PAINTSTRUCT ps;
    RECT r{5, 5, 15, 15};
    InvalidateRect(c, &r, TRUE);
    // Zeroed so that the 15 read next can come only from GetUpdateRect.
    r = RECT{0, 0, 0, 0};
    EXPECT_TRUE(GetUpdateRect(c, &r, FALSE));
    EXPECT_EQ(r.right, 15);
    EXPECT_EQ(BeginPaint(c, &ps), nullptr);
    EXPECT_EQ(ps.hdc, nullptr);
    EXPECT_EQ(ps.rcPaint.left, 5);
    EXPECT_EQ(ps.rcPaint.right, 15);
    EXPECT_TRUE(ps.fErase);  // nobody erased: no class brush
    EndPaint(c, &ps);
    // The BeginPaint and EndPaint pair has validated the region, even without a device context.
    EXPECT_FALSE(GetUpdateRect(c, &r, FALSE));

    POINT seenOrigin{-1, -1};
    RECT seenClip{};
    int released = 0;
    // Just a recognisable value to compare; nothing is drawn through it.
    HDC fake = reinterpret_cast<HDC>(static_cast<std::uintptr_t>(0x4400));
    // The lambdas hold references to this test's locals, so the source has to be reset before the
    // test returns.
    ui::SetWindowDcSource({[&](HWND, POINT o, const RECT& clip) {
                               seenOrigin = o;
                               seenClip = clip;
                               return fake;
                           },
                           [&](HWND, HDC h) { released += h == fake; }});
    r = RECT{5, 5, 15, 15};
    InvalidateRect(c, &r, FALSE);
    EXPECT_EQ(BeginPaint(c, &ps), fake);
    EXPECT_EQ(seenOrigin.x, 4 + 10);  // the child's client area on the top-level window's bitmap
    EXPECT_EQ(seenOrigin.y, 4 + 19 + 20);
    // The clip is in the top-level bitmap's coordinates too: origin (14, 43) plus the update
    // rectangle gives left 19 and bottom 58.
    EXPECT_EQ(seenClip.left, 14 + 5);
    EXPECT_EQ(seenClip.bottom, 43 + 15);
    EndPaint(c, &ps);
    EXPECT_EQ(GetDC(w), fake);
    EXPECT_EQ(ReleaseDC(w, fake), 1);
    // One release from EndPaint and one from ReleaseDC; a handle other than the fake would add 0.
    EXPECT_EQ(released, 2);
    ui::SetWindowDcSource({});
    // Invalidating the parent reaches its children; the pump paints the
    // parent first.
    InvalidateRect(w, nullptr, TRUE);
    // Drops the messages logged so far, so the comparison sees just the paints of this pump.
    Log().clear();
    session->RunUntilIdle();
    EXPECT_EQ(Only({"WM_PAINT"}), (std::vector<std::string>{"W WM_PAINT", "C WM_PAINT"}));
}

TEST_F(WindowTest, TextThroughMessages) {
    HWND w = Top(u"Caption");
    WCHAR b[8];
    // The size of 4 includes the terminator, which leaves room for three characters.
    EXPECT_EQ(GetWindowTextW(w, b, 4), 3);
    EXPECT_EQ(std::u16string(b), u"Cap");
    EXPECT_TRUE(SetWindowTextW(w, u"New"));
    EXPECT_EQ(GetWindowTextLengthW(w), 3);
    EXPECT_EQ(FindWindowW(kLogClass, u"New"), w);
    EXPECT_TRUE(SetPropW(w, u"Key", reinterpret_cast<HANDLE>(5)));
    // Property names ignore case: the three spellings reach one entry, and removing it returns the
    // stored handle.
    EXPECT_EQ(GetPropW(w, u"KEY"), reinterpret_cast<HANDLE>(5));
    EXPECT_EQ(RemovePropW(w, u"key"), reinterpret_cast<HANDLE>(5));
}

}  // namespace
