#include "launcher/server/StatusWindow.h"

#include <algorithm>

#include "launcher/request/OpenCommand.h"
#include "platform/gdi/gdi.h"
#include "platform/ui/dde.h"
#include "platform/ui/input.h"
#include "platform/ui/metrics.h"
#include "platform/ui/paint.h"
#include "platform/ui/pump.h"
#include "platform/ui/window.h"
#include "platform/win32/module.h"
#include "platform/win32/resource_objects.h"

namespace launcher {
namespace {

// The one status window of the program (its procedure's object).
StatusWindow* g_window = nullptr;

}  // namespace

const LauncherMessages& Messages() {
    static const LauncherMessages messages{RegisterWindowMessageW(u"VOSK:APPLAUCHER_REQUEST_EXIT"),
                                           RegisterWindowMessageW(u"VOSK:APPLAUCHER_UI_UPDATE_LAYER"),
                                           RegisterWindowMessageW(u"VOSK:APPLAUCHER_UI_UPDATE_MSG")};
    return messages;
}

StatusWindow::StatusWindow(HINSTANCE icons, HINSTANCE texts, Callbacks callbacks)
    : icons_(icons), texts_(texts), callbacks_(std::move(callbacks)) {}

StatusWindow::~StatusWindow() { Destroy(); }

bool StatusWindow::Create() {
    if (hwnd_ || g_window) return false;
    Messages();
    service_ = GlobalAddAtomW(kServiceName);
    topic_ = GlobalAddAtomW(kTopicName);
    icon_ = LoadIconW(icons_, MAKEINTRESOURCEW(kProgramIcon));
    LOGFONTW lf{};
    GetObjectW(GetStockObject(ANSI_VAR_FONT), sizeof lf, &lf);
    lf.lfWeight = 400;
    lf.lfHeight = 14;
    font_ = CreateFontIndirectW(&lf);
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.style = CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = &StatusWindow::Procedure;
    wc.hInstance = icons_;
    wc.hIcon = icon_;
    wc.hCursor = LoadCursorW(nullptr, IDC_WAIT);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    wc.lpszClassName = kStatusClassName;
    registered_ = RegisterClassExW(&wc) != 0;
    statusLine_ = StatusText(texts_, kLaunchingString);
    detailLine_.clear();
    g_window = this;
    hwnd_ = CreateWindowExW(WS_EX_TOOLWINDOW | WS_EX_TOPMOST, kStatusClassName, kStatusTitle, WS_POPUP | WS_BORDER, 0, 0,
                            10, 10, nullptr, nullptr, icons_, nullptr);
    if (!hwnd_) {
        Destroy();
        return false;
    }
    // Centred (integer halves) in the work area of the pointer's monitor.
    RECT work{};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    const int x = work.left + (work.right - work.left - kStatusWidth) / 2;
    const int y = work.top + (work.bottom - work.top - kStatusHeight) / 2;
    SetWindowPos(hwnd_, HWND_TOPMOST, x, y, kStatusWidth, kStatusHeight, SWP_SHOWWINDOW);
    ShowWindow(hwnd_, SW_SHOW);
    return true;
}

void StatusWindow::Destroy() {
    if (hwnd_) {
        const HWND h = hwnd_;
        hwnd_ = nullptr;
        DestroyWindow(h);
    }
    if (registered_) UnregisterClassW(kStatusClassName, icons_);
    registered_ = false;
    if (service_) GlobalDeleteAtom(service_);
    if (topic_) GlobalDeleteAtom(topic_);
    service_ = topic_ = 0;
    if (font_) DeleteObject(font_);
    font_ = nullptr;
    if (icon_) DestroyIcon(icon_);
    icon_ = nullptr;
    if (g_window == this) g_window = nullptr;
}

LRESULT CALLBACK StatusWindow::Procedure(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (g_window) return g_window->Handle(hwnd, msg, wp, lp);
    return DefWindowProcW(hwnd, msg, wp, lp);
}

LRESULT StatusWindow::Handle(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    const LauncherMessages& m = Messages();
    if (msg == m.requestExit) {
        if (!callbacks_.mayExit || callbacks_.mayExit()) {
            ShowWindow(hwnd, SW_HIDE);
            PostQuitMessage(0);
        }
        return 0;
    }
    if (msg == m.updateLayer || msg == m.updateMessage) {
        const auto* text = reinterpret_cast<const char16_t*>(wp);
        (msg == m.updateLayer ? statusLine_ : detailLine_) = text ? text : u"";
        InvalidateRect(hwnd, nullptr, TRUE);
        UpdateWindow(hwnd);
        return 0;
    }
    switch (msg) {
    case WM_PAINT:
        Paint();
        return 0;
    case WM_DDE_INITIATE:
        OnInitiate(reinterpret_cast<HWND>(wp), lp);
        return 0;
    case WM_DDE_EXECUTE:
        OnExecute(reinterpret_cast<HWND>(wp), lp);
        return 0;
    case WM_DDE_TERMINATE:
        PostMessageW(reinterpret_cast<HWND>(wp), WM_DDE_TERMINATE, reinterpret_cast<WPARAM>(hwnd), lp);
        return 0;
    default:
        return DefWindowProcW(hwnd, msg, wp, lp);
    }
}

void StatusWindow::OnInitiate(HWND client, LPARAM lp) {
    const ATOM app = LOWORD(lp), topic = HIWORD(lp);
    if (!app || !topic || app != service_ || topic != topic_) return;
    // The answer's atoms are the client's to delete.
    GlobalAddAtomW(kServiceName);
    GlobalAddAtomW(kTopicName);
    SendMessageW(client, WM_DDE_ACK, reinterpret_cast<WPARAM>(hwnd_), MAKELPARAM(service_, topic_));
}

void StatusWindow::OnExecute(HWND client, LPARAM lp) {
    UINT_PTR lo = 0, hi = 0;
    UnpackDDElParam(WM_DDE_EXECUTE, lp, &lo, &hi);
    const HGLOBAL handle = reinterpret_cast<HGLOBAL>(hi);
    std::u16string text;
    bool tooLong = false;
    if (const auto* p = static_cast<const char16_t*>(GlobalLock(handle))) {
        const std::size_t units = GlobalSize(handle) / 2;
        const std::size_t n = static_cast<std::size_t>(std::find(p, p + units, u'\0') - p);
        tooLong = n > kMaxCommandUnits;
        if (!tooLong) text.assign(p, n);
        GlobalUnlock(handle);
    }
    std::string why;
    bool taken = false;
    if (tooLong) {
        why = "a command longer than " + std::to_string(kMaxCommandUnits) + " characters";
    } else if (const std::optional<OpenRequest> request = ParseOpenCommand(text, &why)) {
        taken = callbacks_.take && callbacks_.take(request->command);
        if (!taken) why = "the command could not be queued";
    }
    PostMessageW(client, WM_DDE_ACK, reinterpret_cast<WPARAM>(hwnd_),
                 ReuseDDElParam(lp, WM_DDE_EXECUTE, WM_DDE_ACK, taken ? 0x8000 : 0, hi));
    if (!taken && callbacks_.refused) callbacks_.refused(why);
}

void StatusWindow::Paint() {
    PAINTSTRUCT ps;
    const HDC dc = BeginPaint(hwnd_, &ps);
    if (dc) {
        if (icon_) DrawIcon(dc, 10, 5, icon_);
        const HGDIOBJ old = SelectObject(dc, font_);
        TextOutW(dc, 54, 7, statusLine_.c_str(), static_cast<int>(statusLine_.size()));
        if (!detailLine_.empty()) TextOutW(dc, 54, 22, detailLine_.c_str(), static_cast<int>(detailLine_.size()));
        SelectObject(dc, old);
    }
    EndPaint(hwnd_, &ps);
}

}  // namespace launcher
