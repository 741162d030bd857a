/*
 * Implements the edit control as one window procedure over the window's own text and a small
 * per-window EditState. EditProc attaches the state on WM_NCCREATE and hands keys, characters and
 * painting to helpers that find the text again through TextRef. Typing, deletion and EM_REPLACESEL
 * all meet in Replace, which applies the style rules and the limit, edits the text and moves the
 * caret. WM_SETTEXT goes round Replace, so neither the limit nor the case styles apply to it. Both
 * ways end in Changed, which repaints and tells the parent.
 */
#include "platform/ui/controls/edit.h"

#include <algorithm>

#include "platform/gdi/gdi.h"
#include "platform/ui/controls/detail.h"
#include "platform/ui/input.h"
#include "platform/ui/paint.h"
#include "platform/ui/pump.h"
#include "platform/ui/window.h"

namespace ui::controls {
namespace {

constexpr std::size_t kDefaultLimit = 30000;
// What EM_LIMITTEXT with 0 selects, and the cap on larger requests.
constexpr std::size_t kMaxLimit = 0x7FFFFFFE;

// Holds what the window itself does not: the text stays in detail::Window. Positions count UTF-16
// units and must stay within 0 and the text's length, since Replace passes them straight to
// std::u16string::replace.
struct EditState {
    // Either one may be the larger: anchor 5 and caret 2 select units 2, 3 and 4. Equal values
    // mean no selection.
    std::size_t anchor = 0, caret = 0;  // the selection runs between them
    std::size_t limit = kDefaultLimit;
    bool modified = false;
    bool focus = false;
};

// Peek's result is used unchecked, so h must be a live window; EditProc calls this only after
// StateOf has found one.
std::u16string& TextRef(HWND h) { return detail::Peek(h)->text; }

std::size_t SelStart(const EditState& s) { return std::min(s.anchor, s.caret); }
std::size_t SelEnd(const EditState& s) { return std::max(s.anchor, s.caret); }

// Call it after text and caret are both updated, because a parent handling EN_UPDATE or EN_CHANGE
// may query the control.
void Changed(HWND h) {
    InvalidateRect(h, nullptr, TRUE);
    Command(h, EN_UPDATE);
    Command(h, EN_CHANGE);
}

// Replaces the selection with text (cut to the limit); false when nothing
// could change.
bool Replace(HWND h, EditState& s, std::u16string text, bool user) {
    // Case folding covers only ASCII letters: 'a' (0x61) less 32 is 'A' (0x41), while an accented
    // letter passes unchanged.
    const DWORD style = StyleOf(h);
    if (style & ES_UPPERCASE)
        for (char16_t& c : text) c = (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - 32) : c;
    if (style & ES_LOWERCASE)
        for (char16_t& c : text) c = (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + 32) : c;
    // The cut to one line comes before the limit check, so units that would be dropped anyway do
    // not count towards EN_MAXTEXT.
    if (!(style & ES_MULTILINE)) {  // a single line keeps its first line
        const std::size_t nl = text.find_first_of(u"\r\n");
        if (nl != std::u16string::npos) text.resize(nl);
    }
    std::u16string& t = TextRef(h);
    const std::size_t a = SelStart(s), b = SelEnd(s);
    // What stays after the selection goes; the new text may only fill the rest. With 10 units, 3
    // selected and a limit of 12, kept is 7, so an insertion of 8 is cut to 5.
    const std::size_t kept = t.size() - (b - a);
    bool cut = false;
    if (kept + text.size() > s.limit) {
        // kept can exceed the limit, as after a long WM_SETTEXT; the test keeps the unsigned
        // subtraction from wrapping and leaves nothing to insert.
        text.resize(s.limit > kept ? s.limit - kept : 0);
        cut = true;
    }
    // Nothing to insert and nothing to delete: the text stays, yet a refused insertion is still
    // reported with EN_MAXTEXT.
    if (text.empty() && a == b) {
        if (cut) Command(h, EN_MAXTEXT);
        return false;
    }
    {
        std::lock_guard<std::recursive_mutex> lock(detail::G().mutex);  // other threads read the text under it
        t.replace(a, b - a, text);
    }
    // The selection collapses behind the inserted text. The old offsets may no longer fit the
    // text, so this has to precede the notifications.
    s.anchor = s.caret = a + text.size();
    // Key and Char pass true here; EM_REPLACESEL passes whether wp is nonzero.
    if (user) s.modified = true;
    Changed(h);
    if (cut) Command(h, EN_MAXTEXT);
    return true;
}

// Leaving the anchor where it was is what makes a selection grow or shrink; without extend both
// ends meet at the new place.
void MoveCaret(EditState& s, std::size_t to, bool extend) {
    s.caret = to;
    if (!extend) s.anchor = to;
}

// A combo box's edit field leaves the list's keys to the combo box.
bool ComboKey(HWND h, UINT msg, WPARAM vk) {
    // The test is on the direct parent's class, so an edit placed in any other window keeps these
    // keys.
    detail::Window* w = detail::Peek(h);
    if (!w || !w->parent || w->parent->cls->name != WC_COMBOBOXW) return false;
    if (vk != VK_UP && vk != VK_DOWN && vk != VK_F4 && vk != VK_PRIOR && vk != VK_NEXT && vk != VK_RETURN &&
        vk != VK_ESCAPE)
        return false;
    // The message number is passed on as it came, so the combo box can tell WM_SYSKEYDOWN from
    // WM_KEYDOWN.
    SendMessageW(detail::ToHwnd(w->parent->handle), msg, vk, 0);
    return true;
}

void Key(HWND h, EditState& s, WPARAM vk) {
    if (ComboKey(h, WM_KEYDOWN, vk)) return;
    const std::u16string& t = TextRef(h);
    const bool shift = KeyDown(VK_SHIFT);
    switch (vk) {
        case VK_LEFT:
            // Without Shift an arrow first collapses a selection to its near end and does not step
            // on. With anchor 2 and caret 5, Left goes to 2 and Right to 5, while Shift+Left moves
            // only the caret, to 4.
            if (!shift && s.anchor != s.caret) MoveCaret(s, SelStart(s), false);
            else MoveCaret(s, s.caret ? s.caret - 1 : 0, shift);
            break;
        case VK_RIGHT:
            if (!shift && s.anchor != s.caret) MoveCaret(s, SelEnd(s), false);
            else MoveCaret(s, std::min(s.caret + 1, t.size()), shift);
            break;
        case VK_HOME: MoveCaret(s, 0, shift); break;
        case VK_END: MoveCaret(s, t.size(), shift); break;
        case VK_DELETE:
            if (StyleOf(h) & ES_READONLY) return;
            if (s.anchor == s.caret) {
                if (s.caret >= t.size()) return;
                // With no selection the unit after the caret is selected, so Replace with empty
                // text deletes it. At the end of the text there is none and nothing is sent.
                s.anchor = s.caret + 1;
            }
            Replace(h, s, u"", true);
            return;
        default: return;
    }
    InvalidateRect(h, nullptr, FALSE);
}

void Char(HWND h, EditState& s, char16_t c) {
    const DWORD style = StyleOf(h);
    if (style & ES_READONLY) return;
    if (c == VK_BACK) {
        if (s.anchor == s.caret) {
            if (!s.caret) return;
            // Backspace works like Delete in Key, but selects the unit before the caret.
            s.anchor = s.caret - 1;
        }
        Replace(h, s, u"", true);
        return;
    }
    if (c == u'\r') {
        // Enter is stored as the pair CR LF because Paint and EM_GETLINECOUNT break lines only at
        // that pair.
        if (style & ES_MULTILINE) Replace(h, s, u"\r\n", true);
        return;
    }
    if (c < 0x20) return;
    // Filters typed characters alone; text from EM_REPLACESEL or WM_SETTEXT is not held to digits.
    if ((style & ES_NUMBER) && (c < u'0' || c > u'9')) return;
    Replace(h, s, std::u16string(1, c), true);
}

// The text (each unit as '*' with ES_PASSWORD), the selection highlighted
// while focused; lines of a multi-line edit one under another.
void Paint(HWND h, EditState& s) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(h, &ps);
    if (dc) {
        const DWORD style = StyleOf(h);
        const bool enabled = IsWindowEnabled(h);
        RECT rc;
        GetClientRect(h, &rc);
        Fill(dc, rc, enabled && !(style & ES_READONLY) ? COLOR_WINDOW : COLOR_BTNFACE);
        // Lives inside this block so that the old font is selected back before EndPaint gives up
        // the DC.
        PaintScope scope(dc, h, enabled ? COLOR_WINDOWTEXT : COLOR_GRAYTEXT);
        // A copy, so masking with '*' leaves the stored text alone. Masking also covers CR and LF,
        // which puts a password on one line.
        std::u16string t = TextRef(h);
        if (style & ES_PASSWORD) t.assign(t.size(), u'*');
        TEXTMETRICW tm{};
        GetTextMetricsW(dc, &tm);
        const std::size_t a = SelStart(s), b = SelEnd(s);
        int y = 1;
        std::size_t start = 0;
        // The bound includes t.size() so that a line after a final break gets its pass: "ab\r\n"
        // runs with start 0, then with start 4, where end equals the size and the loop stops.
        while (start <= t.size()) {
            std::size_t end = (style & ES_MULTILINE) ? t.find(u"\r\n", start) : std::u16string::npos;
            if (end == std::u16string::npos) end = t.size();
            int x = 2;
            // Units are measured and drawn one at a time, since each may differ in colour and x
            // advances by its own width.
            for (std::size_t i = start; i < end; ++i) {
                SIZE ext{};
                GetTextExtentPoint32W(dc, &t[i], 1, &ext);
                const bool sel = s.focus && i >= a && i < b;
                if (sel) {
                    RECT hr{x, y, x + ext.cx, y + tm.tmHeight};
                    Fill(dc, hr, COLOR_HIGHLIGHT);
                    SetTextColor(dc, GetSysColor(COLOR_HIGHLIGHTTEXT));
                } else {
                    SetTextColor(dc, GetSysColor(enabled ? COLOR_WINDOWTEXT : COLOR_GRAYTEXT));
                }
                TextOutW(dc, x, y, &t[i], 1);
                x += ext.cx;
            }
            y += tm.tmHeight;
            if (end == t.size()) break;
            start = end + 2;
        }
    }
    EndPaint(h, &ps);
}

LRESULT EditProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_NCCREATE) {
        Attach<EditState>(h);
        return DefWindowProcW(h, msg, wp, lp);
    }
    EditState* s = StateOf<EditState>(h);
    if (!s) return DefWindowProcW(h, msg, wp, lp);
    std::u16string& t = TextRef(h);
    switch (msg) {
        case WM_CREATE:
            s->anchor = s->caret = 0;
            return 0;
        case WM_SETTEXT: {
            DefWindowProcW(h, msg, wp, lp);
            // Old offsets could lie past the end of the new text.
            s->anchor = s->caret = 0;
            s->modified = false;
            Changed(h);
            return TRUE;
        }
        case EM_GETSEL: {
            const auto a = static_cast<DWORD>(SelStart(*s)), b = static_cast<DWORD>(SelEnd(*s));
            if (auto* p = reinterpret_cast<DWORD*>(wp)) *p = a;
            if (auto* p = reinterpret_cast<DWORD*>(lp)) *p = b;
            // The packed answer has 16 bits for each end, so 70000 is returned as 65535; the
            // pointers receive the full values.
            return MAKELONG(std::min<DWORD>(a, 0xFFFF), std::min<DWORD>(b, 0xFFFF));
        }
        case EM_SETSEL: {
            // (0, -1) selects all; a start of -1 removes the selection.
            const auto a = static_cast<long long>(static_cast<int>(wp)), b = static_cast<long long>(static_cast<int>(lp));
            // Negative ends mean the text's length and larger ones are cut to it. A start above
            // the end is kept as given, which leaves the caret at the lower side.
            auto clamp = [&](long long v) { return v < 0 ? t.size() : std::min<std::size_t>(static_cast<std::size_t>(v), t.size()); };
            if (a < 0) {
                s->anchor = s->caret;
            } else {
                s->anchor = clamp(a);
                s->caret = clamp(b);
            }
            InvalidateRect(h, nullptr, FALSE);
            return 0;
        }
        case EM_REPLACESEL: Replace(h, *s, TextOf(reinterpret_cast<LPCWSTR>(lp)), wp != 0); return 0;
        // Text already longer than the new limit is not shortened.
        case EM_LIMITTEXT: s->limit = wp ? std::min<std::size_t>(wp, kMaxLimit) : kMaxLimit; return 0;
        case EM_GETLIMITTEXT: return static_cast<LRESULT>(s->limit);
        case EM_SETREADONLY: {
            const LONG st = GetWindowLongW(h, GWL_STYLE);
            // The flag is kept in the window style, where Key, Char and Paint test it.
            SetWindowLongW(h, GWL_STYLE, wp ? (st | ES_READONLY) : (st & ~ES_READONLY));
            InvalidateRect(h, nullptr, TRUE);
            return TRUE;
        }
        case EM_GETMODIFY: return s->modified;
        case EM_SETMODIFY: s->modified = wp != 0; return 0;
        case EM_GETLINECOUNT: {
            if (!(StyleOf(h) & ES_MULTILINE)) return 1;
            LRESULT n = 1;
            // Counts breaks plus one, in step with Paint: "a\r\nb\r\n" has 3 lines. Adding 2 steps
            // over the pair just found.
            for (std::size_t i = 0; (i = t.find(u"\r\n", i)) != std::u16string::npos; i += 2) ++n;
            return n;
        }
        case EM_SCROLLCARET: return TRUE;
        case WM_GETDLGCODE: {
            LRESULT code = DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS;
            // Asks the dialog code to leave keys such as Enter and Tab to a multi-line edit.
            if (StyleOf(h) & ES_MULTILINE) code |= DLGC_WANTALLKEYS;
            return code;
        }
        case WM_CHAR: Char(h, *s, static_cast<char16_t>(wp)); return 0;
        case WM_KEYDOWN: Key(h, *s, wp); return 0;
        case WM_KEYUP: return 0;
        case WM_SYSKEYDOWN:
            if (ComboKey(h, msg, wp)) return 0;
            return DefWindowProcW(h, msg, wp, lp);
        case WM_LBUTTONDOWN:
        case WM_LBUTTONDBLCLK:
            SetFocus(h);
            return 0;
        case WM_LBUTTONUP:
        case WM_MOUSEMOVE: return 0;
        case WM_SETFOCUS:
            // Paint highlights the selection only while this is set, hence the repaint on both
            // focus changes.
            s->focus = true;
            InvalidateRect(h, nullptr, FALSE);
            Command(h, EN_SETFOCUS);
            return 0;
        case WM_KILLFOCUS:
            s->focus = false;
            InvalidateRect(h, nullptr, FALSE);
            Command(h, EN_KILLFOCUS);
            return 0;
        case WM_ENABLE: InvalidateRect(h, nullptr, TRUE); return 0;
        case WM_PAINT: Paint(h, *s); return 0;
        default: return Unhandled(h, msg, wp, lp);
    }
}

// Gives for example "sel=2,5 modified", with the lower end first.
std::string Describe(HWND h) {
    EditState* s = StateOf<EditState>(h);
    if (!s) return {};
    std::string out = "sel=" + std::to_string(SelStart(*s)) + "," + std::to_string(SelEnd(*s));
    if (s->modified) out += " modified";
    return out;
}

}  // namespace

ClassEntry EditClass() { return {WC_EDITW, &EditProc, CS_DBLCLKS | CS_PARENTDC, &Describe}; }

}  // namespace ui::controls
