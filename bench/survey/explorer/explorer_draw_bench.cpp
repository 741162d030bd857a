// The explorer's button images against the same blits issued directly, and
// key messages through the modeless-window hook against the pump without
// it. 10^4 repaints (a transparent and a disabled image each) and 10^5
// key messages; prints the median times of 7 runs, their ratios and the
// drawing objects left after the repaints.
#include <chrono>
#include <cstdio>
#include <vector>

#include "bench/support/Median.h"
#include "platform/atl/window.h"
#include "platform/gdi/gdi.h"
#include "platform/ui/pump.h"
#include "platform/win32/threads.h"
#include "survey/common/Module.h"
#include "survey/explorer/Messages.h"
#include "survey/explorer/ModelessDialogHook.h"
#include "survey/explorer/bars/ButtonImageDrawer.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kRepaints = 10000, kKeys = 100000, kRuns = 7;

double Seconds(Clock::time_point from) { return std::chrono::duration<double>(Clock::now() - from).count(); }

HBITMAP Image() {
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP b = CreateBitmap(16, 16, 1, 32, nullptr);
    HGDIOBJ old = SelectObject(dc, b);
    // The four left columns, pixel 0,0 among them, are magenta and act as the background that
    // Prepare reads from that corner. The red part of the other columns is 80 at x = 4, 140 at 7,
    // 0 at 8 and 140 at 15.
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) SetPixel(dc, x, y, x < 4 ? RGB(255, 0, 255) : RGB(20 * (x % 8), 100, 200));
    // A bitmap can be selected into only one device context at a time, so it is taken out here
    // before others select it into theirs.
    SelectObject(dc, old);
    DeleteDC(dc);
    return b;
}

// The drawer's blits with everything made beforehand: the floor a drawer
// that allocates nothing per repaint can reach.
struct DirectBlits {
    explicit DirectBlits(HDC target, HBITMAP image) {
        src = CreateCompatibleDC(target);
        img = CreateCompatibleDC(target);
        mask = CreateCompatibleDC(target);
        temp = CreateCompatibleDC(target);
        imgBmp = CreateCompatibleBitmap(target, 16, 16);
        maskBmp = CreateBitmap(16, 16, 1, 1, nullptr);
        tempBmp = CreateCompatibleBitmap(target, 16, 16);
        SelectObject(img, imgBmp);
        SelectObject(mask, maskBmp);
        SelectObject(temp, tempBmp);
        source = image;
    }
    ~DirectBlits() {
        // The contexts go first because the bitmaps are still selected into them, and a selected
        // bitmap cannot be deleted. The source image is not in the list: it belongs to the caller.
        for (HDC d : {src, img, mask, temp}) DeleteDC(d);
        for (HBITMAP b : {imgBmp, maskBmp, tempBmp}) DeleteObject(b);
    }
    // Leaves one saved state on the target, which Draw takes off again with RestoreDC after each
    // of its two halves.
    void Prepare(HDC target) {
        SaveDC(target);
        HGDIOBJ old = SelectObject(src, source);
        StretchBlt(img, 0, 0, 16, 16, src, 0, 0, 16, 16, SRCCOPY);
        SelectObject(src, old);
        // A blit from colour to monochrome turns pixels equal to the source's background colour
        // white and the rest black. Setting that colour from the corner pixel first makes the mask
        // white in the four magenta columns and black elsewhere.
        SetBkColor(img, GetPixel(img, 0, 0));
        BitBlt(mask, 0, 0, 16, 16, img, 0, 0, SRCCOPY);
    }
    void Draw(HDC target) {
        Prepare(target);
        BitBlt(temp, 0, 0, 16, 16, target, 2, 2, SRCCOPY);
        // XOR, AND, XOR keeps the target under white mask pixels and puts the image under black
        // ones. With target 0x0F and image 0x3C the first XOR gives 0x33; a white mask keeps it
        // and the last XOR returns 0x0F, a black mask makes it 0 and the last XOR gives 0x3C.
        BitBlt(temp, 0, 0, 16, 16, img, 0, 0, SRCINVERT);
        BitBlt(temp, 0, 0, 16, 16, mask, 0, 0, SRCAND);
        BitBlt(temp, 0, 0, 16, 16, img, 0, 0, SRCINVERT);
        BitBlt(target, 2, 2, 16, 16, temp, 0, 0, SRCCOPY);
        RestoreDC(target, -1);
        Prepare(target);
        for (int d : {0, -1}) {
            BitBlt(target, 2 + d, 2 + d, 16, 16, mask, 0, 0, SRCAND);
            BitBlt(target, 2 + d, 2 + d, 16, 16, mask, 0, 0, SRCPAINT);
        }
        RestoreDC(target, -1);
    }
    HDC src, img, mask, temp;
    HBITMAP imgBmp, maskBmp, tempBmp, source;
};

class Registered : public CWindowImpl<Registered> {
public:
    BEGIN_MSG_MAP(Registered)
        MESSAGE_HANDLER(survey::kOfferKey, OnOffer)
    END_MSG_MAP()
    LRESULT OnOffer(UINT, WPARAM, LPARAM, BOOL&) { return 0; }
};

LRESULT CALLBACK EmptyHook(int code, WPARAM wp, LPARAM lp) { return CallNextHookEx(nullptr, code, wp, lp); }

double PumpKeys(HWND target) {
    const auto start = Clock::now();
    // Batches of 100 keep the posted queue short, and the total is exact only while kKeys is a
    // multiple of 100. TranslateMessage is not called, so no WM_CHAR messages join the keys.
    for (int i = 0; i < kKeys; i += 100) {
        for (int k = 0; k < 100; ++k) PostMessageW(target, WM_KEYDOWN, 'A' + k % 26, 0);
        MSG m;
        while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&m);
    }
    return Seconds(start);
}

}  // namespace

int main() {
    HDC target = CreateCompatibleDC(nullptr);
    HBITMAP surface = CreateBitmap(24, 24, 1, 32, nullptr);
    SelectObject(target, surface);
    HBITMAP image = Image();
    survey::ButtonImageDrawer& drawer = survey::ToolbarImageDrawer();
    const RECT r{0, 0, 20, 20};
    drawer.DrawImage(target, image, r, 0, 0, 0);  // the first repaint makes the scratch objects
    const std::size_t objects = gdi::LiveObjects();

    std::vector<double> drawn, direct;
    std::size_t after = objects;
    DirectBlits blits(target, image);
    for (int run = 0; run < kRuns; ++run) {
        const std::size_t before = gdi::LiveObjects();
        auto start = Clock::now();
        for (int i = 0; i < kRepaints; ++i) {
            drawer.DrawImage(target, image, r, 0, 0, 0);
            drawer.DrawImageDisabled(target, image, r, 0, 0, 0);
        }
        drawn.push_back(Seconds(start));
        // DirectBlits made seven objects of its own after the baseline was taken, so the growth
        // within a run is added to the baseline instead of printing the raw count. Only the last
        // run's figure is kept.
        after = objects + (gdi::LiveObjects() - before);
        start = Clock::now();
        for (int i = 0; i < kRepaints; ++i) blits.Draw(target);
        direct.push_back(Seconds(start));
    }
    const double d = quillon_bench::Median(drawn), b = quillon_bench::Median(direct);
    std::printf("button images: %d repaints %.4f s, direct blits %.4f s, ratio %.3f; drawing objects %zu -> %zu\n",
                kRepaints, d, b, d / b, objects, after);

    Registered window;
    RECT wr{0, 0, 10, 10};
    window.Create(nullptr, wr, u"keys", WS_POPUP);
    std::vector<double> hooked, offered, plain, empty;
    survey::ModelessDialogHook::SetModuleInstance(survey::ModuleInstance());
    for (int run = 0; run < kRuns; ++run) {
        // Each variant runs once per pass, so a drift in machine speed touches all four. This
        // plain case relies on the previous pass having taken its hooks down.
        plain.push_back(PumpKeys(window));
        // The window layer's own cost of one hook: a hook that only chains.
        HHOOK e = SetWindowsHookExW(WH_GETMESSAGE, EmptyHook, nullptr, GetCurrentThreadId());
        empty.push_back(PumpKeys(window));
        UnhookWindowsHookEx(e);
        // The hook held by a user (a tool's accelerators) with no window to offer to.
        survey::ModelessDialogHook::AddUser();
        hooked.push_back(PumpKeys(window));
        // And with a registered window offered every key (it takes none).
        survey::ModelessDialogHook::RegisterWindow(window);
        offered.push_back(PumpKeys(window));
        // Undone in the reverse order of the set-up, window first and then the user, so that the
        // next pass starts from the same state.
        survey::ModelessDialogHook::UnregisterWindow(window);
        survey::ModelessDialogHook::ReleaseUser();
    }
    survey::ModelessDialogHook::ClearModuleInstance();
    const double h = quillon_bench::Median(hooked), o = quillon_bench::Median(offered),
                 p = quillon_bench::Median(plain), e = quillon_bench::Median(empty);
    std::printf("key messages: %d without a hook %.4f s; an empty hook %.4f s, ratio %.3f; through the hook "
                "%.4f s, ratio %.3f; offered to a window %.4f s, ratio %.3f\n",
                kKeys, p, e, e / p, h, h / p, o, o / p);
    window.DestroyWindow();
    DeleteObject(image);
    // Deleting the context first frees the surface, which is still selected into it.
    DeleteDC(target);
    DeleteObject(surface);
    return 0;
}
