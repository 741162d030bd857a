// Property pages as pages of a property sheet (PropertySheetW).
//
// Each page becomes a PROPSHEETPAGEW whose dialog is an empty container
// the size of the page's info; the page lives inside it. The page is
// activated into its container when the sheet first shows it and shown
// with it; hiding the container hides the page, resizing it moves the
// page. PSN_KILLACTIVE validates a page that is dirty and asked for it
// (PROPPAGESTATUS_VALIDATE) by applying it: a refused Apply keeps the page.
// PSN_APPLY applies a dirty page (a refusal stays on it). A dirty status
// sends PSM_CHANGED, a clean one PSM_UNCHANGED. The sheet's end deactivates
// the pages; the object's end releases their objects and sites.
#pragma once

#pragma GCC visibility push(default)

#include <vector>

#include "platform/ui/dialogs/sheet.h"
#include "platform/ui/pages/page.h"

namespace ui {

class SheetPages {
public:
    struct Status {
        int page;
        DWORD flags;
    };

    SheetPages(std::vector<_com_ptr_t<IPropertyPage>> pages, std::vector<IUnknown*> objects, LCID locale);
    ~SheetPages();
    SheetPages(const SheetPages&) = delete;
    SheetPages& operator=(const SheetPages&) = delete;

    // Sites, objects and info for every page; the first failure (a page
    // refusing its objects or info), and then no sheet pages.
    HRESULT Prepare();
    // The pages for PROPSHEETHEADERW (PSH_PROPSHEETPAGE); valid while this lives.
    const std::vector<PROPSHEETPAGEW>& Pages() const { return psp_; }
    // For a modeless sheet's message loop: the current page's keystrokes,
    // then the sheet's navigation; true when the message was used.
    bool TranslateSheetMessage(HWND sheet, MSG* msg);
    // The site calls, in order.
    const std::vector<Status>& StatusCalls() const { return calls_; }

private:
    class Site;
    static INT_PTR CALLBACK Proc(HWND dlg, UINT message, WPARAM wp, LPARAM lp);
    void Release();

    std::vector<_com_ptr_t<IPropertyPage>> pages_;
    std::vector<IUnknown*> objects_;
    std::vector<Site*> sites_;
    std::vector<std::vector<std::uint8_t>> templates_;
    std::vector<std::u16string> titles_;
    std::vector<PROPSHEETPAGEW> psp_;
    std::vector<Status> calls_;
    LCID locale_;
};

}  // namespace ui

#pragma GCC visibility pop
