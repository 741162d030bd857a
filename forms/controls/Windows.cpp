/*
 * Builds the date picker and the error window on top of Form, and the texts for refused values.
 * The date picker replaces its form's window procedure with its own, which finds the object
 * through a map, stores a picked day and closes the window; other messages go on to the earlier
 * procedure. The error window needs no such hook: an event sink closes it when OK is clicked. Both
 * close by a posted WM_CLOSE, and the date is read from the object afterwards. RefusalOf is
 * independent of the windows and only fills a record.
 */
#include "forms/controls/Windows.h"

#include <map>
#include <string>

#include "forms/modules/Text.h"
#include "platform/ui/controls/edit.h"
#include "platform/ui/controls/monthcal.h"
#include "platform/ui/input.h"
#include "platform/ui/pump.h"
#include "platform/ui/window.h"
#include "platform/win32/dialog.h"
#include "platform/win32/module.h"

namespace forms {
namespace {

// Ids apart from those the form gives its controls (from 100 up).
constexpr int kCalendarId = 900;
constexpr int kDescriptionId = 901;

std::map<HWND, date_frm*>& DateWindows() {
    static std::map<HWND, date_frm*> windows;
    return windows;
}

// Pads with zeros on the left and never cuts: 3 at width 2 gives "03", 2031 at width 1 stays
// "2031".
std::u16string Digits(int v, int width) {
    std::string s = std::to_string(v);
    if (static_cast<int>(s.size()) < width) s.insert(0, static_cast<std::size_t>(width) - s.size(), '0');
    return std::u16string(s.begin(), s.end());
}

ControlDesc Desc(ControlKind kind, std::u16string name, float left, float top, float width, float height,
                 std::u16string text = {}) {
    ControlDesc d;
    d.kind = kind;
    d.name = std::move(name);
    d.left = left;
    d.top = top;
    d.width = width;
    d.height = height;
    d.text = std::move(text);
    return d;
}

}  // namespace

date_frm::date_frm(const SYSTEMTIME* today) {
    // The window is as large as the calendar needs.
    form_ = std::make_unique<Form>(u"date_frm", u"Select date", 2640, 2340);
    mv_ = CreateWindowExW(0, reinterpret_cast<LPCWSTR>(MONTHCAL_CLASSW), nullptr, WS_CHILD | WS_VISIBLE | WS_TABSTOP,
                          0, 0, 0, 0, form_->Window(), reinterpret_cast<HMENU>(static_cast<UINT_PTR>(kCalendarId)),
                          GetModuleHandleW(nullptr), nullptr);
    // The calendar is created with no size because only an existing control can report the size it
    // needs. The rectangle starts at 0, 0, so right and bottom serve as width and height.
    RECT need{};
    SendMessageW(mv_, MCM_GETMINREQRECT, 0, reinterpret_cast<LPARAM>(&need));
    MoveWindow(mv_, 0, 0, need.right, need.bottom, FALSE);
    SYSTEMTIME now{};
    if (today) now = *today;
    else GetLocalTime(&now);
    SendMessageW(mv_, MCM_SETTODAY, 0, reinterpret_cast<LPARAM>(&now));
    SendMessageW(mv_, MCM_SETCURSEL, 0, reinterpret_cast<LPARAM>(&now));
    // The map entry comes before the new procedure, since Proc passes messages of an unlisted
    // window to DefWindowProcW and not to the form.
    DateWindows()[form_->Window()] = this;
    previous_ = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(form_->Window(), GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&date_frm::Proc)));
}

date_frm::~date_frm() {
    // The form goes first, its last messages still through its own procedure.
    form_.reset();
    // WM_NCDESTROY normally removed the entry already; this drops one still left, so the map keeps
    // no pointer to a dead object.
    for (auto it = DateWindows().begin(); it != DateWindows().end();)
        it = it->second == this ? DateWindows().erase(it) : std::next(it);
}

void date_frm::Show() {
    form_->Show();
    SetFocus(mv_);
}

bool date_frm::ShowModal(Form* owner) {
    // Posted rather than sent, so the calendar gets it when the queue is next pumped and not
    // before the call below has begun.
    PostMessageW(mv_, WM_SETFOCUS, 0, 0);
    return form_->ShowModal(owner);
}

LRESULT CALLBACK date_frm::Proc(HWND hwnd, UINT message, WPARAM wp, LPARAM lp) {
    auto it = DateWindows().find(hwnd);
    if (it == DateWindows().end()) return DefWindowProcW(hwnd, message, wp, lp);
    date_frm& self = *it->second;
    // Copied out so that the final call needs neither the map entry, which may be erased by then,
    // nor the object.
    const WNDPROC previous = self.previous_;
    if (message == WM_NOTIFY) {
        const auto* nm = reinterpret_cast<const NMSELCHANGE*>(lp);
        // Notifications share only the header, so stSelStart is read only once sender and code
        // match. MCN_SELECT reports a pick by the user, whereas paging through the months does not
        // raise it.
        if (nm && nm->nmhdr.hwndFrom == self.mv_ && nm->nmhdr.code == MCN_SELECT) {
            const SYSTEMTIME& t = nm->stSelStart;
            // 5 March 2031 becomes "20310305"; the padding of month and day keeps the length
            // fixed.
            self.szDate_ = Digits(t.wYear, 1) + Digits(t.wMonth, 2) + Digits(t.wDay, 2);
            // Posted, so the calendar can finish sending this notification before its window goes
            // away.
            PostMessageW(hwnd, WM_CLOSE, 0, 0);
            return 0;
        }
    }
    // Esc: the dialog keys name the cancel command.
    if ((message == WM_COMMAND && LOWORD(wp) == IDCANCEL && lp == 0) || (message == WM_CHAR && wp == 27)) {
        // szDate_ is left alone, so it stays empty and the caller sees that no day was picked. The
        // lp test above leaves out commands sent by controls, which carry their window handle
        // there.
        PostMessageW(hwnd, WM_CLOSE, 0, 0);
        return 0;
    }
    if (message == WM_NCDESTROY) DateWindows().erase(it);
    return CallWindowProcW(previous, hwnd, message, wp, lp);
}

disperr_frm::disperr_frm() {
    form_ = std::make_unique<Form>(u"disperr_frm", kApplicationTitle, 7200, 2700);
    form_->Add(Desc(ControlKind::Label, u"err_lbl", 120, 120, 6960, 300));
    // The description: a read-only text box of several lines.
    desc_ = CreateWindowExW(WS_EX_CLIENTEDGE, reinterpret_cast<LPCWSTR>(u"Edit"), nullptr,
                            WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | ES_MULTILINE | ES_AUTOVSCROLL | ES_READONLY,
                            TwipsToPixels(120.0f), TwipsToPixels(480.0f), TwipsToPixels(6960.0f), TwipsToPixels(1500.0f),
                            form_->Window(), reinterpret_cast<HMENU>(static_cast<UINT_PTR>(kDescriptionId)),
                            GetModuleHandleW(nullptr), nullptr);
    // The right edge, 5880 + 1200 = 7080, lines up with that of the label and the text box, 120 +
    // 6960.
    ControlDesc ok = Desc(ControlKind::CommandButton, u"ok_btn", 5880, 2130, 1200, 405, u"&OK");
    ok.isDefault = true;
    ok.isCancel = true;
    form_->Add(ok);
    // The sink captures this, which holds because the object cannot be copied and owns the form.
    // The close is posted so that the click is fully handled first.
    form_->SetEventSink([this](EventArgs& a) {
        if (a.event == Event::Click && a.control && a.control->Name() == u"ok_btn") PostMessageW(form_->Window(), WM_CLOSE, 0, 0);
    });
    // A caller's hourglass gives way to the arrow.
    SetCursor(LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW)));
}

void disperr_frm::SetErr(std::u16string_view szTitle, std::u16string_view szDesc) {
    form_->Item(u"err_lbl").SetCaption(szTitle);
    // The copy supplies the closing NUL that the view may lack. The edit control starts a new line
    // at a CR LF pair.
    const std::u16string text(szDesc);
    SetWindowTextW(desc_, reinterpret_cast<LPCWSTR>(text.c_str()));
}

}  // namespace forms

namespace forms {

// Which arguments count depends on the code: 403 and 405 use only the name, 406 and 407 only the
// detail, 404 both. For example 404 with "Age" and "INT" gives "Illegal value detected for Age.
// (INT) value required". An unlisted code is kept as the status with empty texts.
Refusal RefusalOf(std::int32_t code, std::u16string_view name, std::u16string_view detail) {
    const std::u16string n(name), d(detail);
    switch (code) {
        case 403:
            return {code,
                    u"Unknown type value detected for " + n +
                        u".Valid values are (String, Bool, Int, Float, Date, Time, DateTime, Currency)",
                    u"#Invalid type", {}};
        case 404:
            return {code, u"Illegal value detected for " + n + u". (" + d + u") value required", u"#Invalid value", {}};
        case 405:
            return {code, u"Illegal value detected for " + n + u".Value must be one on the list", u"#Invalid value", {}};
        case 406: return {code, d, u"#Validation failed", {}};
        // The text carries a suffix that the description leaves out, so Shown returns the bare
        // message unless detail is empty.
        case 407: return {code, d + u"_FILE_VALIDATION_", u"#Validation failed", d};
        default: return {code, {}, {}, {}};
    }
}

}  // namespace forms
