// The two small modal windows of the engine: the date picker that a DATE
// field's companion button opens, and the error window with a title line,
// a description and an OK button. Both are made per use: construct, set up,
// show, read the result.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/forms/form.h"
#include "platform/win32/time.h"

namespace forms {

// "Select date" with a month calendar starting at today. A click on a day
// closes it with that date; Esc closes it without one.
class date_frm {
public:
    // today: the calendar's today and first value; null for the clock's.
    explicit date_frm(const SYSTEMTIME* today = nullptr);
    ~date_frm();
    date_frm(const date_frm&) = delete;
    date_frm& operator=(const date_frm&) = delete;

    // yyyymmdd of the picked day; empty when closed without a pick.
    const std::u16string& dateSelected() const { return szDate_; }
    Form& Window() { return *form_; }
    HWND Calendar() const { return mv_; }
    // Shows the window (at its position) with the focus on the calendar.
    void Show();
    bool ShowModal(Form* owner = nullptr);

private:
    static LRESULT CALLBACK Proc(HWND hwnd, UINT message, WPARAM wp, LPARAM lp);
    std::unique_ptr<Form> form_;
    HWND mv_ = nullptr;
    WNDPROC previous_ = nullptr;
    std::u16string szDate_;
};

// The error window, captioned with the application's title.
class disperr_frm {
public:
    disperr_frm();
    disperr_frm(const disperr_frm&) = delete;
    disperr_frm& operator=(const disperr_frm&) = delete;

    // The label shows the title, the text box the description.
    void SetErr(std::u16string_view szTitle, std::u16string_view szDesc);
    Form& Window() { return *form_; }
    void Show() { form_->Show(); }
    bool ShowModal(Form* owner = nullptr) { return form_->ShowModal(owner); }

    HWND Description() const { return desc_; }

private:
    std::unique_ptr<Form> form_;
    HWND desc_ = nullptr;
};

// A refused value's status (403 to 407), its status text, the error
// window's title and its description (the status text, except for 407).
// name: the element or attribute; detail: the upper-cased type name (404)
// or the file message (406, 407). Other codes give empty texts.
struct Refusal {
    std::int32_t status = 0;
    std::u16string text;
    std::u16string title;
    std::u16string description;  // empty: the status text
    const std::u16string& Shown() const { return description.empty() ? text : description; }
};
Refusal RefusalOf(std::int32_t code, std::u16string_view name, std::u16string_view detail = {});

}  // namespace forms
