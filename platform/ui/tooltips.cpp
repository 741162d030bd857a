// The built-in classes: the tooltip window and the recorder of messages a
// built-in class does not implement.
#include "platform/ui/tooltips.h"

#include <algorithm>
#include <mutex>

#include "platform/ui/builtin.h"
#include "platform/ui/detail/state.h"
#include "platform/ui/window.h"

using namespace ui::detail;

namespace {

struct Tool {
    UINT flags;
    HWND hwnd;
    UINT_PTR id;
    RECT rect;
    HINSTANCE hinst;
    std::u16string text;
    bool callback;
    LPARAM lParam;
};

struct TooltipState {
    std::vector<Tool> tools;
    bool active = true;
    int maxWidth = -1;
    int delays[4] = {500, 5000, 100, 500};
};

std::mutex g_unimplementedMutex;
std::vector<ui::Unimplemented>& UnimplementedList() {
    static auto* v = new std::vector<ui::Unimplemented>;
    return *v;
}

TooltipState* StateOf(HWND h) {
    Window* w = Peek(h);
    return w ? static_cast<TooltipState*>(w->controlState) : nullptr;
}

std::vector<Tool>::iterator FindTool(TooltipState& s, const TTTOOLINFOW* ti) {
    return std::find_if(s.tools.begin(), s.tools.end(),
                        [&](const Tool& t) { return t.hwnd == ti->hwnd && t.id == ti->uId; });
}

void SetText(Tool& t, const TTTOOLINFOW* ti) {
    t.callback = ti->lpszText == LPSTR_TEXTCALLBACKW;
    t.text.clear();
    if (t.callback || !ti->lpszText) return;
    if (IS_INTRESOURCE(ti->lpszText)) {  // a string resource of hinst: kept as "#id"
        std::u16string digits;
        for (auto v = reinterpret_cast<ULONG_PTR>(ti->lpszText); v; v /= 10)
            digits.insert(digits.begin(), static_cast<char16_t>(u'0' + v % 10));
        t.text = u"#" + digits;
    } else {
        t.text = ti->lpszText;
    }
}

LRESULT TooltipProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_NCCREATE) {
        Window* w = Peek(h);
        w->controlState = new TooltipState;
        w->freeControlState = [](void* p) { delete static_cast<TooltipState*>(p); };
        // Tooltips are top-most popups whatever their creator asked for.
        w->exStyle |= WS_EX_TOOLWINDOW | WS_EX_TOPMOST;
        return TRUE;
    }
    TooltipState* s = StateOf(h);
    if (!s) return DefWindowProcW(h, msg, wp, lp);
    const auto* ti = reinterpret_cast<const TTTOOLINFOW*>(lp);
    switch (msg) {
        case TTM_ACTIVATE: s->active = wp != 0; return 0;
        case TTM_SETDELAYTIME:
            if (wp < 4) s->delays[wp] = static_cast<int>(static_cast<short>(LOWORD(lp)));
            return 0;
        case TTM_RELAYEVENT: return 0;  // nothing is shown headless
        case TTM_POP:
        case TTM_UPDATE: return 0;
        case TTM_GETTOOLCOUNT: return static_cast<LRESULT>(s->tools.size());
        case TTM_SETMAXTIPWIDTH: {
            const int old = s->maxWidth;
            s->maxWidth = static_cast<int>(lp);
            return old;
        }
        case TTM_GETMAXTIPWIDTH: return s->maxWidth;
        case TTM_ADDTOOLW: {
            if (!ti || ti->cbSize < sizeof(UINT) * 2 + sizeof(HWND) + sizeof(UINT_PTR) + sizeof(RECT)) return FALSE;
            auto it = FindTool(*s, ti);
            Tool t{ti->uFlags, ti->hwnd, ti->uId, ti->rect, ti->hinst, {}, false, ti->lParam};
            SetText(t, ti);
            if (it != s->tools.end()) *it = t;
            else s->tools.push_back(t);
            return TRUE;
        }
        case TTM_DELTOOLW: {
            if (!ti) return 0;
            auto it = FindTool(*s, ti);
            if (it != s->tools.end()) s->tools.erase(it);
            return 0;
        }
        case TTM_NEWTOOLRECTW: {
            if (!ti) return 0;
            auto it = FindTool(*s, ti);
            if (it != s->tools.end()) it->rect = ti->rect;
            return 0;
        }
        case TTM_UPDATETIPTEXTW: {
            if (!ti) return 0;
            auto it = FindTool(*s, ti);
            if (it != s->tools.end()) SetText(*it, ti);
            return 0;
        }
        case TTM_GETTOOLINFOW:
        case TTM_GETTEXTW: {
            auto* out = reinterpret_cast<TTTOOLINFOW*>(lp);
            if (!out) return FALSE;
            auto it = FindTool(*s, out);
            if (it == s->tools.end()) return FALSE;
            if (msg == TTM_GETTOOLINFOW) {
                out->uFlags = it->flags;
                out->rect = it->rect;
                out->hinst = it->hinst;
                out->lParam = it->lParam;
            }
            if (out->lpszText && out->lpszText != LPSTR_TEXTCALLBACKW) {
                // The caller's buffer holds 80 units, as the message defines.
                const std::size_t k = std::min<std::size_t>(it->text.size(), 79);
                it->text.copy(out->lpszText, k);
                out->lpszText[k] = 0;
            }
            return TRUE;
        }
        default:
            if (msg >= WM_USER) {
                Window* w = Peek(h);
                RecordUnimplemented(w ? w->cls->name : u"", msg);
                return 0;
            }
            return DefWindowProcW(h, msg, wp, lp);
    }
}

}  // namespace

namespace ui::detail {

void RegisterBuiltInClasses() {
    std::lock_guard<std::recursive_mutex> lock(G().mutex);
    auto c = std::make_unique<Class>();
    c->name = TOOLTIPS_CLASSW;
    c->atom = G().userAtoms.Add(c->name);
    c->style = CS_GLOBALCLASS | CS_DBLCLKS | CS_SAVEBITS;
    c->proc = &TooltipProc;
    c->builtIn = true;
    G().classes.push_back(std::move(c));
}

void RecordUnimplemented(const std::u16string& cls, UINT msg) {
    std::lock_guard<std::mutex> lock(g_unimplementedMutex);
    if (UnimplementedList().size() < 4096) UnimplementedList().push_back(ui::Unimplemented{cls, msg});
}

}  // namespace ui::detail

namespace ui {

std::vector<Unimplemented> TakeUnimplemented() {
    std::lock_guard<std::mutex> lock(g_unimplementedMutex);
    std::vector<Unimplemented> out;
    out.swap(UnimplementedList());
    return out;
}

std::vector<std::u16string> BuiltInClassNames() { return {TOOLTIPS_CLASSW}; }

std::size_t ToolCount(HWND tooltip) {
    TooltipState* s = StateOf(tooltip);
    return s ? s->tools.size() : 0;
}

}  // namespace ui
