#include "forms/windows/Frame.h"

#include <algorithm>
#include <cmath>

#include "forms/engine/XFDef.h"
#include "platform/gdi/gdi.h"
#include "platform/ui/input.h"
#include "platform/ui/paint.h"
#include "platform/ui/pump.h"
#include "platform/ui/window.h"
#include "platform/win32/threads.h"

namespace forms {

namespace {
// The frames of this thread by window, and the one key hook they share.
struct ThreadFrameList {
    std::vector<std::pair<HWND, xmlMainFrame*>> frames;
    HHOOK hook = nullptr;
};
ThreadFrameList& ThreadFrames() {
    thread_local ThreadFrameList list;
    return list;
}
// Posted by an activation: the first focus is placed once the activation,
// and the show that made it, are done.
constexpr UINT kFirstFocusMessage = WM_APP + 0x102;
bool IsMnemonicKey(WPARAM vk) { return (vk >= 'A' && vk <= 'Z') || (vk >= '0' && vk <= '9'); }
}  // namespace

FrameShared& SharedFrameState() {
    thread_local FrameShared state;
    return state;
}

std::int32_t RoundTwips(float value) { return static_cast<std::int32_t>(std::nearbyint(value)); }

xmlMainFrame::xmlMainFrame(bool embedded)
    : embedded_(embedded),
      form_(std::make_unique<Form>(embedded ? u"xmlMainOCX" : u"xmlMain", u"xfdWindow", kFrameDesignWidth,
                                   kFrameDesignHeight)) {
    if (embedded_) {
        // No border and no title bar: the client area is the whole window.
        HWND w = form_->Window();
        SetWindowLongW(w, GWL_STYLE, static_cast<LONG>(WS_POPUP | WS_CLIPCHILDREN));
        SetWindowPos(w, nullptr, 0, 0, TwipsToPixels(kFrameDesignWidth), TwipsToPixels(kFrameDesignHeight),
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
    }
    ControlDesc button;
    button.kind = ControlKind::CommandButton;
    button.name = u"cmd_btn";
    button.array = true;
    button.text = u"&OK";
    button.width = 1200;
    button.height = 345;
    form_->Add(button).SetTabIndex(kButtonsTabIndex);
    form_->SetEventSink([this](EventArgs& args) { OnEvent(args); });
    ThreadFrameList& list = ThreadFrames();
    if (list.frames.empty())
        list.hook = SetWindowsHookExW(WH_GETMESSAGE, &xmlMainFrame::AltKeyHook, nullptr, GetCurrentThreadId());
    list.frames.emplace_back(form_->Window(), this);
    previous_ = reinterpret_cast<WNDPROC>(SetWindowLongPtrW(form_->Window(), GWLP_WNDPROC,
                                                            reinterpret_cast<LONG_PTR>(&xmlMainFrame::FrameProc)));
}

LRESULT CALLBACK xmlMainFrame::FrameProc(HWND hwnd, UINT message, WPARAM wp, LPARAM lp) {
    xmlMainFrame* self = nullptr;
    for (const auto& [window, frame] : ThreadFrames().frames)
        if (window == hwnd) self = frame;
    if (!self) return DefWindowProcW(hwnd, message, wp, lp);
    if (message == WM_ACTIVATE && LOWORD(wp) != WA_INACTIVE) {
        const LRESULT r = CallWindowProcW(self->previous_, hwnd, message, wp, lp);
        self->OnActivated();
        return r;
    }
    if (message == kFirstFocusMessage) {
        self->FirstFocus();
        return 0;
    }
    if (message == WM_PAINT) {
        PAINTSTRUCT ps{};
        HDC dc = BeginPaint(hwnd, &ps);
        if (dc) self->PaintLines(dc);
        EndPaint(hwnd, &ps);
        return 0;
    }
    return CallWindowProcW(self->previous_, hwnd, message, wp, lp);
}

void xmlMainFrame::OnActivated() {
    SetCursor(LoadCursorW(nullptr, IDC_ARROW));
    if (activations_ >= 2) return;
    ++activations_;
    PostMessageW(form_->Window(), kFirstFocusMessage, 0, 0);
}

namespace {
bool CaptionMarksTemplate(HWND w) {
    char16_t text[4] = {};
    GetWindowTextW(w, text, 4);
    return (text[0] == u'{') && (text[1] == u'T' || text[1] == u't') && text[2] == u'}';
}
}  // namespace

void xmlMainFrame::FirstFocus() {
    if (!content_ || !content_->Loaded() || SharedFrameState().ListViewMode) return;
    // The control container: the content window's outermost visible Frame
    // or PictureBox.
    Control* container = nullptr;
    for (Control* c : content_->Controls())
        if (c->IsContainer() && !c->Container() && c->Visible()) {
            container = c;
            break;
        }
    if (!container) return;
    HWND b = GetWindow(container->Window(), GW_CHILD);
    if (!b) return;
    RECT rb{};
    GetWindowRect(b, &rb);
    bool visible = IsWindowVisible(b) != FALSE;
    for (HWND w = GetWindow(b, GW_HWNDNEXT); w; w = GetWindow(w, GW_HWNDNEXT)) {
        if (!IsWindow(w)) continue;
        RECT rw{};
        GetWindowRect(w, &rw);
        const bool higher = (rw.left >= 0 && rw.left <= rb.left && rw.top < rb.top) || (rw.top >= 0 && rw.top < rb.top);
        if (!higher && visible) continue;
        if (!IsWindowVisible(w) || CaptionMarksTemplate(w)) continue;
        b = w;
        rb = rw;
        visible = true;
    }
    if (!b || !IsWindow(b)) return;
    if (embedded_) {
        SetFocus(b);
        return;
    }
    // A group frame gives the focus to its last child.
    Control* group = content_->ControlFromHandle(static_cast<std::int32_t>(reinterpret_cast<std::uintptr_t>(b)));
    if (group && group->IsContainer()) {
        HWND first = GetWindow(b, GW_CHILD);
        b = first ? GetWindow(first, GW_HWNDLAST) : nullptr;
    }
    if (b && IsWindowEnabled(b)) SetFocus(b);
}

void xmlMainFrame::PaintLines(HDC dc) const {
    for (const FrameLine* line : {&light_, &dark_}) {
        const std::uint32_t c = line->BorderColor;
        HPEN pen = CreatePen(PS_SOLID, 1, RGB(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF));
        HGDIOBJ old = SelectObject(dc, pen);
        MoveToEx(dc, TwipsToPixels(line->X1), TwipsToPixels(line->Y1), nullptr);
        LineTo(dc, TwipsToPixels(line->X2), TwipsToPixels(line->Y2));
        SelectObject(dc, old);
        DeleteObject(pen);
    }
}

xmlMainFrame::~xmlMainFrame() {
    ThreadFrameList& list = ThreadFrames();
    for (auto it = list.frames.begin(); it != list.frames.end(); ++it)
        if (it->second == this) {
            list.frames.erase(it);
            break;
        }
    if (previous_ && form_->Loaded())
        SetWindowLongPtrW(form_->Window(), GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(previous_));
    if (list.frames.empty() && list.hook) {
        UnhookWindowsHookEx(list.hook);
        list.hook = nullptr;
    }
    form_->SetEventSink(nullptr);
}

LRESULT CALLBACK xmlMainFrame::AltKeyHook(int code, WPARAM wp, LPARAM lp) {
    auto* msg = reinterpret_cast<MSG*>(lp);
    ThreadFrameList& list = ThreadFrames();
    const HHOOK hook = list.hook;
    xmlMainFrame* target = nullptr;
    HWND root = msg && msg->hwnd ? GetAncestor(msg->hwnd, GA_ROOT) : nullptr;
    for (const auto& [window, frame] : list.frames)
        if (root && window == root && frame->form_->Loaded()) target = frame;
    if (code == HC_ACTION && wp == PM_REMOVE && target) {
        if (msg->message == WM_SYSCHAR) {
            msg->message = WM_NULL;
        } else if (msg->message == WM_SYSKEYDOWN && IsMnemonicKey(msg->wParam)) {
            std::int16_t key = static_cast<std::int16_t>(msg->wParam);
            std::int16_t shift = static_cast<std::int16_t>((GetKeyState(VK_SHIFT) < 0 ? 1 : 0) |
                                                           (GetKeyState(VK_CONTROL) < 0 ? 2 : 0) | 4);
            msg->message = WM_NULL;
            target->KeyDown(key, shift);
        }
    }
    return CallNextHookEx(hook, code, wp, lp);
}

void xmlMainFrame::clsBase(XFDef& base) { settings_ = &base.Globals(); }

void xmlMainFrame::cmd_btn_Click(std::int16_t index) {
    if (events_.DoCmdBtn) events_.DoCmdBtn(index);
}

void xmlMainFrame::KeyDown(std::int16_t& keyCode, std::int16_t& shift) {
    if (shift != 4 || keyCode == VK_MENU || !settings_ || !settings_->gclsCmdBtn) return;
    const std::u16string key(1, static_cast<char16_t>(keyCode));
    std::int32_t code = kCmdScript;
    std::shared_ptr<clsCmdInfo> cmd;
    if (!settings_->gclsCmdBtn->GetCmdAtAccel(key, code, cmd)) return;
    if (embedded_ && settings_->mb_Parent) return;
    cmd_btn_Click(cmd->nIndex);
}

void xmlMainFrame::SetCtrlFocus(bool bCtrlFirst) {
    if (embedded_) return;
    std::vector<std::int32_t> indexes = form_->Indexes(u"cmd_btn");
    if (!bCtrlFirst) std::reverse(indexes.begin(), indexes.end());
    for (std::int32_t i : indexes) {
        Control& b = form_->Item(u"cmd_btn", i);
        if (b.Visible() && b.Enabled()) {
            b.SetFocus();
            return;
        }
    }
}

void xmlMainFrame::OnButtonLostFocus(std::int32_t index) {
    if (embedded_) return;
    // The left Shift key; a Shift the input gave no side counts as the left.
    const bool shiftDown =
        GetKeyState(VK_LSHIFT) < 0 || (GetKeyState(VK_SHIFT) < 0 && GetKeyState(VK_RSHIFT) >= 0);
    const std::int32_t n = LoadedButtons();
    if (index == n - 1) {
        if (!shiftDown && events_.SetCtrlFocus) events_.SetCtrlFocus(true);
    } else if (index == 0 && shiftDown && events_.SetCtrlFocus) {
        events_.SetCtrlFocus(false);
    }
}

void xmlMainFrame::OnButtonGotFocus() {
    if (embedded_) return;
    // The content window is the frame's topmost child; the frame's own
    // buttons are never enabled from here.
    HWND top = GetWindow(form_->Window(), GW_CHILD);
    if (top && IsWindow(top) && !form_->ControlFromHandle(static_cast<std::int32_t>(reinterpret_cast<std::uintptr_t>(top))))
        EnableWindow(top, TRUE);
}

void xmlMainFrame::UnloadButtons() {
    const std::int16_t n = settings_ ? settings_->nCtrlCmdBtn : static_cast<std::int16_t>(LoadedButtons());
    try {
        for (std::int32_t i = n - 1; i >= 1; --i) form_->Unload(u"cmd_btn", i);
    } catch (const RuntimeError&) {
        // A member that is not loaded ends the step.
    }
}

void xmlMainFrame::RaiseEndDialog() {
    if (ended_) return;
    ended_ = true;
    if (events_.EndDialog) events_.EndDialog();
}

void xmlMainFrame::OnEvent(EventArgs& args) {
    const bool button = args.control && args.control->Name() == u"cmd_btn";
    switch (args.event) {
        case Event::Click:
            if (button) cmd_btn_Click(static_cast<std::int16_t>(args.control->Index()));
            break;
        case Event::LostFocus:
            if (button) OnButtonLostFocus(args.control->Index());
            break;
        case Event::GotFocus:
            if (button) OnButtonGotFocus();
            break;
        case Event::KeyDown:
            if (args.keyCode == VK_F1 && args.shift == 2 && events_.KeyDown) {
                std::int16_t code = static_cast<std::int16_t>(args.keyCode), shift = 2;
                events_.KeyDown(code, shift);
            }
            break;
        case Event::QueryUnload:
            if (settings_ && settings_->g_bIsDirty && events_.EndPrompt) {
                std::int32_t msgResult = 0;
                events_.EndPrompt(msgResult);
                if (msgResult == 2) args.cancel = true;
            }
            break;
        case Event::Unload:
            UnloadButtons();
            RaiseEndDialog();
            break;
        case Event::Change: break;
    }
}

void xmlMainFrame::ExtrnOCXQueryUnload() {
    if (!embedded_) return;
    UnloadButtons();
    form_->Unload(UnloadMode::Code);
    RaiseEndDialog();
}

clsxmlMain::~clsxmlMain() {
    if (dc_) ReleaseDC(dcWindow_, dc_);
}

HDC clsxmlMain::hDC() {
    if (!dc_ && frame_ && frame_->Window().Loaded()) {
        dcWindow_ = frame_->Window().Window();
        dc_ = GetDC(dcWindow_);
    }
    return dc_;
}

void clsxmlMain::Init() {
    frame_ = std::make_unique<xmlMainFrame>(ocx_);
    FrameEvents forward;
    forward.DoCmdBtn = [this](std::int16_t& i) {
        if (events.DoCmdBtn) events.DoCmdBtn(i);
    };
    forward.EndDialog = [this] {
        if (events.EndDialog) events.EndDialog();
    };
    forward.KeyDown = [this](std::int16_t& k, std::int16_t& s) {
        if (events.KeyDown) events.KeyDown(k, s);
    };
    forward.SetCurrentTab = [this] {
        if (events.SetCurrentTab) events.SetCurrentTab();
    };
    if (!ocx_) {
        forward.EndPrompt = [this](std::int32_t& r) {
            if (events.EndPrompt) events.EndPrompt(r);
        };
        forward.SetCtrlFocus = [this](bool first) {
            if (events.SetCtrlFocus) events.SetCtrlFocus(first);
        };
    }
    frame_->setEvents(std::move(forward));
    RECT r{};
    GetWindowRect(frame_->Window().Window(), &r);
    left_ = static_cast<float>(r.left * kTwipsPerPixel);
    top_ = static_cast<float>(r.top * kTwipsPerPixel);
    width_ = static_cast<float>((r.right - r.left) * kTwipsPerPixel);
    height_ = static_cast<float>((r.bottom - r.top) * kTwipsPerPixel);
}

void clsxmlMain::show(std::int16_t nModal) {
    if (ocx_) {
        ShowWindow(frame_->Window().Window(), SW_SHOWNA);
    } else if (nModal == 1) {
        frame_->Window().ShowModal();
    } else {
        frame_->Window().Show();
    }
}

void clsxmlMain::ApplyPlace() {
    MoveWindow(frame_->Window().Window(), TwipsToPixels(left_), TwipsToPixels(top_), TwipsToPixels(width_),
               TwipsToPixels(height_), TRUE);
}

void clsxmlMain::setLeft(std::int32_t v) { left_ = static_cast<float>(v); ApplyPlace(); }
void clsxmlMain::setWidth(std::int32_t v) { width_ = static_cast<float>(v); ApplyPlace(); }
void clsxmlMain::setHeight(std::int32_t v) { height_ = static_cast<float>(v); ApplyPlace(); }
void clsxmlMain::setTop(std::int32_t v) { top_ = static_cast<float>(v); ApplyPlace(); }
std::int32_t clsxmlMain::Left() const { return RoundTwips(left_); }
std::int32_t clsxmlMain::width() const { return RoundTwips(width_); }
std::int32_t clsxmlMain::Height() const { return RoundTwips(height_); }
std::int32_t clsxmlMain::Top() const { return RoundTwips(top_); }

void clsxmlMain::ExtrnOCXQueryUnload() {
    if (ocx_) frame_->ExtrnOCXQueryUnload();
}

void clsxmlMain::SetCtrlFocus(bool bCtrlFirst) {
    if (!ocx_) frame_->SetCtrlFocus(bCtrlFirst);
}

}  // namespace forms
