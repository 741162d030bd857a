#include "platform/ui/pages/frame.h"

#include <algorithm>
#include <set>

#include "platform/com/classes.h"
#include "platform/com/taskmem.h"
#include "platform/ui/controls/button.h"
#include "platform/ui/controls/tab.h"
#include "platform/ui/dialogs/dialog.h"
#include "platform/ui/pump.h"
#include "platform/ui/window.h"
#include "platform/win32/resource_layouts.h"

namespace {

constexpr int kMargin = 7;
constexpr int kButtonWidth = 75;
constexpr int kButtonHeight = 23;
constexpr int kButtonGap = 6;

win32::DialogItem Item(std::u16string cls, std::u16string text, int id, DWORD style) {
    win32::DialogItem item;
    item.windowClass = win32::ResourceId::Text(std::move(cls));
    item.title = win32::ResourceId::Text(std::move(text));
    item.id = static_cast<std::uint32_t>(id);
    item.style = style | WS_CHILD | WS_VISIBLE;
    item.cx = 50;
    item.cy = 14;
    return item;
}

std::vector<std::uint8_t> FrameTemplate(bool child, const std::u16string& caption) {
    win32::DialogTemplate t;
    t.style = child ? (WS_CHILD | WS_VISIBLE | DS_CONTROL) : (WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME);
    t.exStyle = child ? WS_EX_CONTROLPARENT : 0;
    t.title = caption;
    t.cx = 100;
    t.cy = 100;
    t.items = {Item(WC_TABCONTROLW, u"", IDC_PAGE_TABS, WS_TABSTOP),
               Item(WC_BUTTONW, u"OK", IDOK, WS_TABSTOP | BS_DEFPUSHBUTTON),
               Item(WC_BUTTONW, u"Cancel", IDCANCEL, WS_TABSTOP | BS_PUSHBUTTON),
               Item(WC_BUTTONW, u"&Apply", IDC_PAGE_APPLY, WS_TABSTOP | WS_DISABLED | BS_PUSHBUTTON)};
    return win32::WriteDialogTemplate(t);
}

}  // namespace

namespace ui {

// One page's site: it reports to the frame while the frame lives.
class PageFrame::Site final : public com::Object<IPropertyPageSite> {
public:
    Site(PageFrame* frame, int index) : frame_(frame), index_(index) {}
    void Orphan() { frame_ = nullptr; }

    HRESULT OnStatusChange(DWORD flags) override {
        if (!frame_) return E_UNEXPECTED;
        frame_->OnStatus(index_, flags);
        return S_OK;
    }
    HRESULT GetLocaleID(LCID* locale) override {
        if (!locale) return E_POINTER;
        if (!frame_) return E_UNEXPECTED;
        *locale = frame_->locale_;
        return S_OK;
    }
    HRESULT GetPageContainer(IUnknown** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        return E_NOTIMPL;
    }
    HRESULT TranslateAccelerator(MSG*) override { return S_FALSE; }

private:
    PageFrame* frame_;
    int index_;
};

PageFrame::PageFrame(std::vector<_com_ptr_t<IPropertyPage>> pages, std::vector<IUnknown*> objects, LCID locale)
    : pages_(std::move(pages)), objects_(std::move(objects)), locale_(locale) {
    for (IUnknown* o : objects_)
        if (o) o->AddRef();
    active_.assign(pages_.size(), false);
}

PageFrame::~PageFrame() {
    Close();
    if (HWND h = std::exchange(hwnd_, nullptr)) {
        SetWindowLongPtrW(h, DWLP_USER, 0);
        DestroyWindow(h);
    }
    for (IUnknown* o : objects_)
        if (o) o->Release();
}

HRESULT PageFrame::Prepare() {
    for (std::size_t i = 0; i < pages_.size(); ++i) {
        if (!pages_[i]) return E_POINTER;
        auto* site = new Site(this, static_cast<int>(i));
        sites_.push_back(site);
        HRESULT hr = pages_[i]->SetPageSite(site);
        if (SUCCEEDED(hr)) hr = pages_[i]->SetObjects(static_cast<ULONG>(objects_.size()), objects_.data());
        if (FAILED(hr)) return hr;
        PROPPAGEINFO info{};
        info.cb = sizeof info;
        if (FAILED(hr = pages_[i]->GetPageInfo(&info))) return hr;
        titles_.emplace_back(info.pszTitle ? info.pszTitle : u"");
        largest_.cx = std::max(largest_.cx, info.size.cx);
        largest_.cy = std::max(largest_.cy, info.size.cy);
        CoTaskMemFree(info.pszTitle);
        CoTaskMemFree(info.pszDocString);
        CoTaskMemFree(info.pszHelpFile);
    }
    return S_OK;
}

HWND PageFrame::Tabs() const { return hwnd_ ? GetDlgItem(hwnd_, IDC_PAGE_TABS) : nullptr; }

HRESULT PageFrame::Layout(HWND dlg) {
    hwnd_ = dlg;
    HWND tabs = GetDlgItem(dlg, IDC_PAGE_TABS);
    for (std::size_t i = 0; i < titles_.size(); ++i) {
        TCITEMW item{};
        item.mask = TCIF_TEXT;
        item.pszText = titles_[i].data();
        SendMessageW(tabs, TCM_INSERTITEMW, i, reinterpret_cast<LPARAM>(&item));
    }
    RECT display{0, 0, largest_.cx, largest_.cy};
    RECT outer = display;
    SendMessageW(tabs, TCM_ADJUSTRECT, TRUE, reinterpret_cast<LPARAM>(&outer));
    // The tab area is at least as wide as the button row under it; narrower
    // pages stay at its left.
    constexpr int kRowWidth = 3 * kButtonWidth + 2 * kButtonGap;
    if (outer.right - outer.left < kRowWidth) outer.right = outer.left + kRowWidth;
    const int dx = kMargin - outer.left, dy = kMargin - outer.top;
    OffsetRect(&outer, dx, dy);
    OffsetRect(&display, dx, dy);
    area_ = display;
    MoveWindow(tabs, outer.left, outer.top, outer.right - outer.left, outer.bottom - outer.top, FALSE);
    int x = outer.right;
    const int y = outer.bottom + kButtonGap;
    for (int id : {IDC_PAGE_APPLY, IDCANCEL, IDOK}) {
        x -= kButtonWidth;
        MoveWindow(GetDlgItem(dlg, id), x, y, kButtonWidth, kButtonHeight, FALSE);
        x -= kButtonGap;
    }
    RECT frame{0, 0, outer.right + kMargin, y + kButtonHeight + kMargin};
    AdjustWindowRectEx(&frame, static_cast<DWORD>(GetWindowLongW(dlg, GWL_STYLE)), FALSE,
                       static_cast<DWORD>(GetWindowLongW(dlg, GWL_EXSTYLE)));
    SetWindowPos(dlg, nullptr, 0, 0, frame.right - frame.left, frame.bottom - frame.top,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    return pages_.empty() || Select(0) ? S_OK : E_FAIL;
}

bool PageFrame::Select(int index) {
    if (!hwnd_ || index < 0 || static_cast<std::size_t>(index) >= pages_.size()) return false;
    if (index == current_) return true;
    if (current_ >= 0) pages_[current_]->Show(SW_HIDE);
    if (!active_[index]) {
        std::set<HWND> before;
        for (HWND c = GetWindow(hwnd_, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) before.insert(c);
        if (FAILED(pages_[index]->Activate(hwnd_, &area_, GetParent(hwnd_) == nullptr))) return false;
        active_[index] = true;
        // The page's window goes above the tab area.
        for (HWND c = GetWindow(hwnd_, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
            if (!before.count(c)) {
                SetWindowPos(c, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
                break;
            }
        }
    }
    current_ = index;
    pages_[index]->Show(SW_SHOW);
    HWND tabs = Tabs();
    if (SendMessageW(tabs, TCM_GETCURSEL, 0, 0) != index) SendMessageW(tabs, TCM_SETCURSEL, index, 0);
    return true;
}

HRESULT PageFrame::ApplyAll() {
    HRESULT first = S_OK;
    for (auto& p : pages_) {
        if (p->IsPageDirty() != S_OK) continue;
        const HRESULT hr = p->Apply();
        if (FAILED(hr) && SUCCEEDED(first)) first = hr;
    }
    if (hwnd_ && SUCCEEDED(first)) EnableWindow(GetDlgItem(hwnd_, IDC_PAGE_APPLY), FALSE);
    return first;
}

void PageFrame::OnStatus(int page, DWORD flags) {
    calls_.push_back({page, flags});
    if ((flags & PROPPAGESTATUS_DIRTY) && hwnd_) EnableWindow(GetDlgItem(hwnd_, IDC_PAGE_APPLY), TRUE);
}

void PageFrame::Close() {
    if (closed_) return;
    closed_ = true;
    for (std::size_t i = 0; i < pages_.size(); ++i) {
        if (!pages_[i]) continue;
        if (i < active_.size() && active_[i]) pages_[i]->Deactivate();
        pages_[i]->SetObjects(0, nullptr);
        pages_[i]->SetPageSite(nullptr);
    }
    for (Site* s : sites_) {
        s->Orphan();
        s->Release();
    }
    sites_.clear();
}

INT_PTR CALLBACK PageFrame::Proc(HWND dlg, UINT message, WPARAM wp, LPARAM lp) {
    if (message == WM_INITDIALOG) SetWindowLongPtrW(dlg, DWLP_USER, lp);
    auto* frame = reinterpret_cast<PageFrame*>(GetWindowLongPtrW(dlg, DWLP_USER));
    if (!frame) return FALSE;
    switch (message) {
        case WM_INITDIALOG:
            if (FAILED(frame->Layout(dlg))) EndDialog(dlg, -1);
            return FALSE;
        case WM_NOTIFY: {
            const auto* n = reinterpret_cast<const NMHDR*>(lp);
            if (n && n->idFrom == IDC_PAGE_TABS && n->code == TCN_SELCHANGE)
                frame->Select(static_cast<int>(SendMessageW(n->hwndFrom, TCM_GETCURSEL, 0, 0)));
            return TRUE;
        }
        case WM_COMMAND:
            switch (LOWORD(wp)) {
                case IDOK:
                    if (SUCCEEDED(frame->ApplyAll())) {
                        frame->Close();
                        EndDialog(dlg, IDOK);
                    }
                    return TRUE;
                case IDCANCEL:
                    frame->Close();
                    EndDialog(dlg, IDCANCEL);
                    return TRUE;
                case IDC_PAGE_APPLY:
                    frame->ApplyAll();
                    return TRUE;
                default:
                    return FALSE;
            }
        case WM_DESTROY:
            frame->Close();
            if (frame->hwnd_ == dlg) frame->hwnd_ = nullptr;
            return FALSE;
        default:
            return FALSE;
    }
}

std::unique_ptr<PageFrame> PageFrame::Create(HWND parent, POINT at, std::vector<_com_ptr_t<IPropertyPage>> pages,
                                             std::vector<IUnknown*> objects, LCID locale, HRESULT* hr) {
    std::unique_ptr<PageFrame> frame(new PageFrame(std::move(pages), std::move(objects), locale));
    HRESULT result = frame->Prepare();
    if (SUCCEEDED(result)) {
        const std::vector<std::uint8_t> bytes = FrameTemplate(true, u"");
        HWND dlg = CreateDialogFromTemplate(nullptr, bytes.data(), bytes.size(), nullptr, 0, parent, &Proc,
                                            reinterpret_cast<LPARAM>(frame.get()));
        if (!dlg || !frame->hwnd_) {
            result = E_FAIL;
        } else {
            SetWindowPos(dlg, nullptr, at.x, at.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        }
    }
    if (hr) *hr = result;
    if (FAILED(result)) return nullptr;
    return frame;
}

INT_PTR PageFrame::Modal(HWND owner, const std::u16string& caption, std::vector<_com_ptr_t<IPropertyPage>> pages,
                         std::vector<IUnknown*> objects, LCID locale, HRESULT* hr) {
    PageFrame frame(std::move(pages), std::move(objects), locale);
    HRESULT result = frame.Prepare();
    INT_PTR answer = -1;
    if (SUCCEEDED(result)) {
        const std::vector<std::uint8_t> bytes = FrameTemplate(false, caption);
        answer = DialogBoxFromTemplate(nullptr, bytes.data(), bytes.size(), nullptr, 0, owner, &Proc,
                                       reinterpret_cast<LPARAM>(&frame));
        if (answer == -1) result = E_FAIL;
    }
    frame.Close();
    if (hr) *hr = result;
    return answer;
}

}  // namespace ui

HRESULT OleCreatePropertyFrame(HWND hwndOwner, UINT, UINT, LPCOLESTR lpszCaption, ULONG cObjects, IUnknown** ppUnk,
                               ULONG cPages, const CLSID* pPageClsID, LCID lcid, DWORD, LPVOID) {
    if ((cObjects && !ppUnk) || (cPages && !pPageClsID)) return E_POINTER;
    std::vector<_com_ptr_t<IPropertyPage>> pages;
    for (ULONG i = 0; i < cPages; ++i) {
        _com_ptr_t<IPropertyPage> page;
        const HRESULT hr = page.CreateInstance(pPageClsID[i], nullptr, CLSCTX_INPROC_SERVER);
        if (FAILED(hr)) return hr;
        pages.push_back(std::move(page));
    }
    HRESULT hr = S_OK;
    ui::PageFrame::Modal(hwndOwner, lpszCaption ? lpszCaption : u"", std::move(pages),
                         std::vector<IUnknown*>(ppUnk, ppUnk + cObjects), lcid, &hr);
    return hr;
}
