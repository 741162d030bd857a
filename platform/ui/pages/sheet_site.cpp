/*
 * Hosts property pages in a property sheet. Prepare gives every page a Site and the shared
 * objects, measures it and builds a PROPSHEETPAGEW with an empty container dialog. Proc links the
 * container to its Site at WM_INITDIALOG and passes later messages on, and Site turns the sheet's
 * notifications into calls on the page; status calls go back through Site to the sheet as
 * messages. Release takes all this apart and also undoes a Prepare that failed half way.
 */
#include "platform/ui/pages/sheet_site.h"

#include <algorithm>

#include "platform/com/taskmem.h"
#include "platform/ui/dialogs/dialog.h"
#include "platform/ui/pump.h"
#include "platform/ui/window.h"
#include "platform/win32/resource_layouts.h"

namespace {

win32::DialogTemplate Container(int cx, int cy) {
    win32::DialogTemplate t;
    t.style = WS_CHILD | DS_CONTROL | DS_SETFONT;
    t.exStyle = WS_EX_CONTROLPARENT;
    t.cx = static_cast<std::int16_t>(cx);
    t.cy = static_cast<std::int16_t>(cy);
    t.hasFont = true, t.pointSize = 8, t.weight = 400, t.face = u"MS Shell Dlg";  // the sheet's font
    return t;
}

// Pixels per 4 horizontal and 8 vertical dialog units in the sheet's font.
RECT UnitPixels() {
    RECT r{0, 0, 4, 8};
    win32::DialogTemplate t = Container(10, 10);
    t.style = WS_POPUP | DS_SETFONT;  // a child needs a parent
    const std::vector<std::uint8_t> bytes = win32::WriteDialogTemplate(t);
    HWND probe = ui::CreateDialogFromTemplate(nullptr, bytes.data(), bytes.size(), nullptr, 0, nullptr,
                                              [](HWND, UINT, WPARAM, LPARAM) -> INT_PTR { return FALSE; }, 0);
    // Both values become divisors in Prepare, so a failed or non-positive measurement falls back
    // to one pixel per dialog unit.
    if (!probe || !MapDialogRect(probe, &r) || r.right <= 0 || r.bottom <= 0) r = RECT{0, 0, 4, 8};
    if (probe) DestroyWindow(probe);
    return r;
}

// A dialog procedure returns only whether it handled the message; the sheet reads the value itself
// from DWLP_MSGRESULT.
INT_PTR Answer(HWND dlg, LRESULT value) {
    SetWindowLongPtrW(dlg, DWLP_MSGRESULT, value);
    return TRUE;
}

}  // namespace

namespace ui {

// One page's site and container: it reports to the pages while they live.
class SheetPages::Site final : public com::Object<IPropertyPageSite> {
public:
    Site(SheetPages* owner, int index) : owner_(owner), index_(index) {}
    // A page may hold the site longer than the owner lives; from here on its status calls get
    // E_UNEXPECTED.
    void Orphan() { owner_ = nullptr; }

    HRESULT OnStatusChange(DWORD flags) override {
        if (!owner_) return E_UNEXPECTED;
        owner_->calls_.push_back({index_, flags});
        // Kept until a clean status comes. DIRTY | VALIDATE (3) sets it and sends PSM_CHANGED;
        // CLEAN (4) resets it and sends PSM_UNCHANGED.
        if (flags & PROPPAGESTATUS_VALIDATE) validate_ = true;
        if (container_ && (flags & (PROPPAGESTATUS_DIRTY | PROPPAGESTATUS_CLEAN))) {
            if (flags & PROPPAGESTATUS_CLEAN) validate_ = false;
            SendMessageW(GetParent(container_), flags & PROPPAGESTATUS_DIRTY ? PSM_CHANGED : PSM_UNCHANGED,
                         reinterpret_cast<WPARAM>(container_), 0);
        }
        return S_OK;
    }
    HRESULT GetLocaleID(LCID* locale) override {
        if (!locale) return E_POINTER;
        if (!owner_) return E_UNEXPECTED;
        *locale = owner_->locale_;
        return S_OK;
    }
    HRESULT GetPageContainer(IUnknown** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        return E_NOTIMPL;
    }
    HRESULT TranslateAccelerator(MSG*) override { return S_FALSE; }  // the sheet has no accelerators

    IPropertyPage* Page() const { return owner_ ? owner_->pages_[index_].GetInterfacePtr() : nullptr; }

    INT_PTR Message(HWND dlg, UINT message, WPARAM wp, LPARAM lp) {
        IPropertyPage* page = Page();
        if (!page) return FALSE;
        switch (message) {
            case WM_NOTIFY: {
                const auto* n = reinterpret_cast<const NMHDR*>(lp);
                if (!n || n->hwndFrom != GetParent(dlg)) return FALSE;
                if (n->code == PSN_SETACTIVE) {
                    // The page is activated once and only shown again when its tab returns, so its
                    // controls keep their state. After a failure active_ stays false, and the next
                    // PSN_SETACTIVE tries again.
                    if (!active_) {
                        RECT r;
                        GetClientRect(dlg, &r);
                        if (FAILED(page->Activate(dlg, &r, TRUE))) return Answer(dlg, -1);
                        active_ = true;
                    }
                    page->Show(SW_SHOW);
                    return Answer(dlg, 0);
                }
                if (n->code == PSN_KILLACTIVE) {
                    // Apply runs only for a dirty page that asked for validation; TRUE keeps the
                    // sheet on it.
                    const bool keep = validate_ && page->IsPageDirty() == S_OK && FAILED(page->Apply());
                    return Answer(dlg, keep);
                }
                if (n->code == PSN_APPLY) {
                    const bool refused = page->IsPageDirty() == S_OK && FAILED(page->Apply());
                    return Answer(dlg, refused ? PSNRET_INVALID_NOCHANGEPAGE : PSNRET_NOERROR);
                }
                return FALSE;
            }
            case WM_SHOWWINDOW:
                // A zero wp means the container is being hidden. Showing is left to PSN_SETACTIVE.
                if (!wp && active_) page->Show(SW_HIDE);
                return FALSE;
            case WM_SIZE:
                if (active_) {
                    RECT r{0, 0, static_cast<LONG>(LOWORD(lp)), static_cast<LONG>(HIWORD(lp))};
                    page->Move(&r);
                }
                return FALSE;
            case WM_DESTROY:
                End();
                return FALSE;
            default:
                return FALSE;
        }
    }
    void Attach(HWND dlg) { container_ = dlg; }
    HWND Container() const { return container_; }
    // The sheet ends (or the pages go first).
    void End() {
        // Both WM_DESTROY and Release come here; clearing active_ before the call lets Deactivate
        // run once per activation.
        if (active_) {
            active_ = false;
            if (IPropertyPage* page = Page()) page->Deactivate();
        }
        container_ = nullptr;
    }

private:
    SheetPages* owner_;
    int index_;
    HWND container_ = nullptr;
    bool active_ = false;
    bool validate_ = false;
};

SheetPages::SheetPages(std::vector<_com_ptr_t<IPropertyPage>> pages, std::vector<IUnknown*> objects, LCID locale)
    : pages_(std::move(pages)), objects_(std::move(objects)), locale_(locale) {
    for (IUnknown* o : objects_)
        if (o) o->AddRef();
}

SheetPages::~SheetPages() {
    // The pages let go of the objects before this class gives up its own references.
    Release();
    for (IUnknown* o : objects_)
        if (o) o->Release();
}

void SheetPages::Release() {
    // Unlinks every container before any site is released, so no late message reaches a dead Site.
    for (Site* s : sites_) {
        if (HWND c = s->Container()) SetWindowLongPtrW(c, DWLP_USER, 0);
        s->End();
    }
    // Runs over sites_, not pages_, since a failed Prepare may have reached only some pages; both
    // share the index.
    for (std::size_t i = 0; i < sites_.size(); ++i) {
        pages_[i]->SetObjects(0, nullptr);
        pages_[i]->SetPageSite(nullptr);
        sites_[i]->Orphan();
        sites_[i]->Release();
    }
    sites_.clear();
    // psp_ points into templates_ and titles_, so the three go together. calls_ keeps its record.
    psp_.clear();
    templates_.clear();
    titles_.clear();
}

HRESULT SheetPages::Prepare() {
    Release();
    const RECT unit = UnitPixels();
    for (std::size_t i = 0; i < pages_.size(); ++i) {
        if (!pages_[i]) {
            Release();
            return E_POINTER;
        }
        auto* site = new Site(this, static_cast<int>(i));
        // Entered before the page is called, so Release can undo this page too if a later step
        // fails.
        sites_.push_back(site);
        HRESULT hr = pages_[i]->SetPageSite(site);
        if (SUCCEEDED(hr)) hr = pages_[i]->SetObjects(static_cast<ULONG>(objects_.size()), objects_.data());
        PROPPAGEINFO info{};
        info.cb = sizeof info;
        if (SUCCEEDED(hr)) hr = pages_[i]->GetPageInfo(&info);
        if (FAILED(hr)) {
            Release();
            return hr;
        }
        titles_.emplace_back(info.pszTitle ? info.pszTitle : u"");
        // Dialog units rounded up, so that the page fits.
        const int cx = static_cast<int>((info.size.cx * 4 + unit.right - 1) / unit.right);
        const int cy = static_cast<int>((info.size.cy * 8 + unit.bottom - 1) / unit.bottom);
        templates_.push_back(win32::WriteDialogTemplate(Container(cx, cy)));
        CoTaskMemFree(info.pszTitle);
        CoTaskMemFree(info.pszDocString);
        CoTaskMemFree(info.pszHelpFile);
    }
    // A second pass, because growing titles_ can move short strings and leave earlier c_str()
    // pointers dangling.
    for (std::size_t i = 0; i < pages_.size(); ++i) {
        PROPSHEETPAGEW p{};
        p.dwSize = sizeof p;
        p.dwFlags = PSP_DLGINDIRECT | PSP_USETITLE;
        p.pResource = reinterpret_cast<LPCDLGTEMPLATEW>(templates_[i].data());
        p.pszTitle = titles_[i].c_str();
        p.pfnDlgProc = &Proc;
        p.lParam = reinterpret_cast<LPARAM>(sites_[i]);
        psp_.push_back(p);
    }
    return S_OK;
}

bool SheetPages::TranslateSheetMessage(HWND sheet, MSG* msg) {
    if (!sheet || !msg) return false;
    auto* current = reinterpret_cast<HWND>(SendMessageW(sheet, PSM_GETCURRENTPAGEHWND, 0, 0));
    for (Site* s : sites_) {
        if (!current || s->Container() != current) continue;
        // The page sees only messages for windows inside its container; what it does not use falls
        // through to the sheet.
        if (msg->hwnd && IsChild(current, msg->hwnd) && s->Page() && s->Page()->TranslateAccelerator(msg) == S_OK)
            return true;
    }
    return SendMessageW(sheet, PSM_ISDIALOGMESSAGE, 0, reinterpret_cast<LPARAM>(msg)) != 0;
}

INT_PTR CALLBACK SheetPages::Proc(HWND dlg, UINT message, WPARAM wp, LPARAM lp) {
    if (message == WM_INITDIALOG) {
        auto* site = reinterpret_cast<Site*>(reinterpret_cast<const PROPSHEETPAGEW*>(lp)->lParam);
        SetWindowLongPtrW(dlg, DWLP_USER, reinterpret_cast<LONG_PTR>(site));
        site->Attach(dlg);
        return FALSE;
    }
    auto* site = reinterpret_cast<Site*>(GetWindowLongPtrW(dlg, DWLP_USER));
    if (!site) return FALSE;
    // Later messages find no site, while this one still reaches End through the local pointer.
    if (message == WM_DESTROY) SetWindowLongPtrW(dlg, DWLP_USER, 0);
    return site->Message(dlg, message, wp, lp);
}

}  // namespace ui
