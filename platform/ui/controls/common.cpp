// Shared pieces of the control classes and the table that registers them.
#include <algorithm>
#include <mutex>

#include "platform/gdi/gdi.h"
#include "platform/ui/builtin.h"
#include "platform/ui/controls/detail.h"
#include "platform/ui/input.h"
#include "platform/ui/paint.h"
#include "platform/ui/pump.h"
#include "platform/ui/window.h"
#include "platform/win32/paths.h"

namespace ui::controls {

DWORD StyleOf(HWND h) {
    detail::Window* w = detail::Peek(h);
    return w ? w->style : 0;
}

UINT_PTR IdOf(HWND h) {
    detail::Window* w = detail::Peek(h);
    return w ? w->id : 0;
}

HWND ParentOf(HWND h) {
    detail::Window* w = detail::Peek(h);
    if (!w) return nullptr;
    if (w->parent) return detail::ToHwnd(w->parent->handle);
    return w->owner;
}

void Command(HWND h, UINT code) {
    HWND p = ParentOf(h);
    if (p) SendMessageW(p, WM_COMMAND, MAKEWPARAM(IdOf(h), code), reinterpret_cast<LPARAM>(h));
}

LRESULT Notify(HWND h, NMHDR& nm, UINT code) {
    nm.hwndFrom = h;
    nm.idFrom = IdOf(h);
    nm.code = code;
    HWND p = ParentOf(h);
    return p ? SendMessageW(p, WM_NOTIFY, nm.idFrom, reinterpret_cast<LPARAM>(&nm)) : 0;
}

int CopyBounded(std::u16string_view text, LPWSTR buf, int size) {
    if (!buf || size < 1) return 0;
    const std::size_t k = std::min<std::size_t>(text.size(), static_cast<std::size_t>(size - 1));
    std::copy_n(text.data(), k, buf);
    buf[k] = 0;
    return static_cast<int>(k);
}

std::u16string TextOf(LPCWSTR p) { return p ? std::u16string(p) : std::u16string(); }

namespace {
char16_t Fold(char16_t c) {
    if (c >= u'A' && c <= u'Z') return static_cast<char16_t>(c + 32);
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return static_cast<char16_t>(c + 32);
    return c;
}
}  // namespace

int CompareNoCase(std::u16string_view a, std::u16string_view b) {
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        const char16_t x = Fold(a[i]), y = Fold(b[i]);
        if (x != y) return x < y ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

bool StartsNoCase(std::u16string_view text, std::u16string_view prefix) {
    return text.size() >= prefix.size() && CompareNoCase(text.substr(0, prefix.size()), prefix) == 0;
}

namespace {
constexpr const char16_t* kFontProp = u"QuillonControlFont";
}  // namespace

PaintScope::PaintScope(HDC d, HWND h, int textColour) : dc(d) {
    if (!dc) return;
    auto font = reinterpret_cast<HGDIOBJ>(GetPropW(h, kFontProp));
    oldFont = SelectObject(dc, font ? font : GetStockObject(DEFAULT_GUI_FONT));
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, GetSysColor(textColour));
}

PaintScope::~PaintScope() {
    if (dc && oldFont) SelectObject(dc, oldFont);
}

void Fill(HDC dc, const RECT& r, int colour) {
    if (dc) FillRect(dc, &r, GetSysColorBrush(colour));
}

void Arrow(HDC dc, const RECT& r, int dir, bool enabled) {
    if (!dc) return;
    const int cx = (r.left + r.right) / 2, cy = (r.top + r.bottom) / 2;
    POINT p[3];
    switch (dir) {
        case 0: p[0] = {cx - 3, cy + 1}; p[1] = {cx + 3, cy + 1}; p[2] = {cx, cy - 2}; break;
        case 1: p[0] = {cx - 3, cy - 1}; p[1] = {cx + 3, cy - 1}; p[2] = {cx, cy + 2}; break;
        case 2: p[0] = {cx + 1, cy - 3}; p[1] = {cx + 1, cy + 3}; p[2] = {cx - 2, cy}; break;
        default: p[0] = {cx - 1, cy - 3}; p[1] = {cx - 1, cy + 3}; p[2] = {cx + 2, cy}; break;
    }
    HGDIOBJ oldBrush = SelectObject(dc, GetSysColorBrush(enabled ? COLOR_BTNTEXT : COLOR_GRAYTEXT));
    HGDIOBJ oldPen = SelectObject(dc, GetStockObject(NULL_PEN));
    Polygon(dc, p, 3);
    SelectObject(dc, oldPen);
    SelectObject(dc, oldBrush);
}

void Text(HDC dc, std::u16string_view text, RECT r, UINT format) {
    if (dc && !text.empty()) DrawTextW(dc, text.data(), static_cast<int>(text.size()), &r, format);
}

void Label(HDC dc, std::u16string_view text, RECT r, UINT format, bool enabled, int colour) {
    if (!dc) return;
    SetTextColor(dc, GetSysColor(enabled ? colour : COLOR_GRAYTEXT));
    Text(dc, text, r, format);
}

LRESULT Unhandled(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_SETFONT) {
        if (wp) SetPropW(h, kFontProp, reinterpret_cast<HANDLE>(wp));
        else RemovePropW(h, kFontProp);
        if (LOWORD(lp)) InvalidateRect(h, nullptr, TRUE);
        return 0;
    }
    if (msg == WM_GETFONT) return reinterpret_cast<LRESULT>(GetPropW(h, kFontProp));
    if (msg == WM_NCDESTROY) RemovePropW(h, kFontProp);
    // The control message ranges: edit, scroll bar and button (0xB0-0xFE),
    // combo box, static and list box (0x140-0x1FF), and WM_USER's.
    if ((msg >= 0x00B0 && msg < 0x00FF) || (msg >= 0x0140 && msg < 0x0200) || (msg >= WM_USER && msg < WM_APP)) {
        detail::Window* w = detail::Peek(h);
        detail::RecordUnimplemented(w ? w->cls->name : u"", msg);
        return 0;
    }
    return DefWindowProcW(h, msg, wp, lp);
}

bool KeyDown(int vk) { return GetKeyState(vk) < 0; }

std::string Utf8(std::u16string_view s) {
    std::string out;
    win32::Utf8FromUtf16(s, out);
    return out;
}

const std::vector<ClassEntry>& ClassTable() {
    static const std::vector<ClassEntry> table = {
        ButtonClass(), StaticClass(), EditClass(), ListBoxClass(), ComboLBoxClass(), ComboBoxClass(),
        ScrollBarClass(), UpDownClass(), TrackbarClass(), TabClass(), ListViewClass(), TreeViewClass(),
        TooltipClass(), MonthCalClass(),
    };
    return table;
}

}  // namespace ui::controls

namespace ui::detail {

void RegisterBuiltInClasses() {
    std::lock_guard<std::recursive_mutex> lock(G().mutex);
    for (const controls::ClassEntry& e : controls::ClassTable()) {
        auto c = std::make_unique<Class>();
        c->name = e.name;
        c->atom = G().userAtoms.Add(c->name);
        c->style = e.style | CS_GLOBALCLASS;
        c->proc = e.proc;
        c->builtIn = true;
        c->describe = e.describe;
        G().classes.push_back(std::move(c));
    }
}

}  // namespace ui::detail

namespace ui {

std::vector<std::u16string> BuiltInClassNames() {
    std::vector<std::u16string> out;
    for (const controls::ClassEntry& e : controls::ClassTable()) out.emplace_back(e.name);
    return out;
}

std::string DescribeControl(HWND h) {
    detail::Window* w = detail::Peek(h);
    if (!w || !w->cls || !w->cls->describe) return {};
    return w->cls->describe(h);
}

}  // namespace ui
