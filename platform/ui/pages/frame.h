// A page frame: the site of a set of pages in a tab area, with OK, Cancel
// and Apply, as a child window of the caller's or as a modal frame.
//
// Each page gets a site of its own and the frame's objects (SetPageSite,
// SetObjects) before the frame asks for its info; the tab area is sized to
// the largest page, and is at least as wide as the button row (narrower
// pages at its left). A page is activated when its tab is first chosen and
// shown; choosing another tab hides it (its state stays). Apply is enabled
// while a page is dirty: it, and OK, apply every dirty page in tab order.
// Closing deactivates every page and releases their objects and sites.
#pragma once

#pragma GCC visibility push(default)

#include <memory>
#include <string>
#include <vector>

#include "platform/ui/pages/page.h"

#define IDC_PAGE_TABS 0x3020
#define IDC_PAGE_APPLY 0x3021

namespace ui {

class PageFrame {
public:
    struct Status {
        int page;
        DWORD flags;
    };

    // A child frame of parent at its client point; null with *hr set when a
    // page refuses its objects or info, or the window cannot be made.
    static std::unique_ptr<PageFrame> Create(HWND parent, POINT at, std::vector<_com_ptr_t<IPropertyPage>> pages,
                                             std::vector<IUnknown*> objects, LCID locale, HRESULT* hr);
    // The same as a modal frame with a caption (owner disabled while it
    // runs): IDOK or IDCANCEL, or -1 when it could not be made.
    static INT_PTR Modal(HWND owner, const std::u16string& caption, std::vector<_com_ptr_t<IPropertyPage>> pages,
                         std::vector<IUnknown*> objects, LCID locale, HRESULT* hr);
    ~PageFrame();
    PageFrame(const PageFrame&) = delete;
    PageFrame& operator=(const PageFrame&) = delete;

    HWND Window() const { return hwnd_; }
    HWND Tabs() const;
    int Current() const { return current_; }
    // Hides the current page and shows the index's (activating it first).
    bool Select(int index);
    // Applies every dirty page in tab order; the first failure.
    HRESULT ApplyAll();
    // The site calls, in order.
    const std::vector<Status>& StatusCalls() const { return calls_; }
    // The page area in the frame's client coordinates.
    RECT PageArea() const { return area_; }

private:
    class Site;
    PageFrame(std::vector<_com_ptr_t<IPropertyPage>> pages, std::vector<IUnknown*> objects, LCID locale);
    HRESULT Prepare();
    HRESULT Layout(HWND dlg);
    void OnStatus(int page, DWORD flags);
    void Close();
    static INT_PTR CALLBACK Proc(HWND dlg, UINT message, WPARAM wp, LPARAM lp);

    std::vector<_com_ptr_t<IPropertyPage>> pages_;
    std::vector<IUnknown*> objects_;
    std::vector<Site*> sites_;
    std::vector<bool> active_;
    std::vector<std::u16string> titles_;
    std::vector<Status> calls_;
    LCID locale_;
    SIZE largest_{0, 0};
    RECT area_{0, 0, 0, 0};
    HWND hwnd_ = nullptr;
    int current_ = -1;
    bool closed_ = false;
};

}  // namespace ui

// A modal frame over the objects with pages of the classes (made through
// the class table); x and y are not used (the frame is placed as a dialog is).
HRESULT OleCreatePropertyFrame(HWND hwndOwner, UINT x, UINT y, LPCOLESTR lpszCaption, ULONG cObjects,
                               IUnknown** ppUnk, ULONG cPages, const CLSID* pPageClsID, LCID lcid, DWORD dwReserved,
                               LPVOID pvReserved);

#pragma GCC visibility pop
