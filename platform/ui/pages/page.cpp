/*
 * Runs a property page in a child dialog built from a module's template. Activate creates the
 * window; Proc ties it to the page at WM_INITDIALOG, has the derived class load the controls, then
 * turns WM_COMMAND into stored changes, a dirty flag and a call to the site. Apply has the derived
 * class commit and clears the flag. A window may be given up while one of its own messages still
 * runs, so busy_ counts the messages under way and retired_ keeps such windows until the count is
 * back at zero.
 */
#include "platform/ui/pages/page.h"

#include <algorithm>

#include "platform/com/taskmem.h"
#include "platform/ui/dialogs/dialog.h"
#include "platform/ui/pump.h"
#include "platform/ui/window.h"
#include "platform/win32/resource.h"
#include "platform/win32/resource_layouts.h"


namespace {

bool FindBytes(HINSTANCE module, int id, LPCWSTR type, const std::uint8_t*& data, std::size_t& size) {
    HRSRC r = FindResourceW(module, MAKEINTRESOURCEW(id), type);
    if (!r) return false;
    data = static_cast<const std::uint8_t*>(LockResource(LoadResource(module, r)));
    size = SizeofResource(module, r);
    return data != nullptr;
}

// Dialog units to pixels by the fixed base units, rounded as MulDiv rounds.
int Scale(int v, int mul, int div) {
    // The product is taken in 64 bits so that it cannot overflow, and halves go away from zero: 3
    // * 6 / 4 is (18 + 2) / 4 = 5, and -3 gives -5.
    const long long p = static_cast<long long>(v) * mul;
    return static_cast<int>(p >= 0 ? (p + div / 2) / div : -((-p + div / 2) / div));
}

// Keeps the page alive for one of its messages.
class Hold {
public:
    explicit Hold(IUnknown* page) : page_(page) { page_->AddRef(); }
    ~Hold() { page_->Release(); }
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;

private:
    IUnknown* page_;
};

// A window the page no longer answers for.
void Detach(HWND dlg) {
    // Unlinks the page first, so the messages DestroyWindow sends find none in Proc. The
    // destructor depends on this, since Hold must not touch a page already being destroyed.
    SetWindowLongPtrW(dlg, DWLP_USER, 0);
    DestroyWindow(dlg);
}

}  // namespace

namespace ui {

bool ReadPageTemplate(HINSTANCE module, int id, win32::DialogTemplate& t) {
    const std::uint8_t* data = nullptr;
    std::size_t size = 0;
    std::string why;
    return FindBytes(module, id, RT_DIALOG, data, size) && win32::ReadDialogTemplate(data, size, t, why);
}

SIZE PageSize(const win32::DialogTemplate& t) {
    return SIZE{Scale(t.cx, kDialogBaseX, 4), Scale(t.cy, kDialogBaseY, 8)};
}

void PageStyles(DWORD& style, DWORD& exStyle) {
    // WS_CAPTION contains WS_BORDER, so a plain border goes as well. Without WS_VISIBLE the window
    // stays hidden until Show.
    style = (style & ~static_cast<DWORD>(WS_CAPTION | WS_SYSMENU | WS_POPUP | WS_VISIBLE | DS_MODALFRAME)) |
            WS_CHILD | DS_CONTROL;
    exStyle = (exStyle & ~static_cast<DWORD>(WS_EX_WINDOWEDGE | WS_EX_DLGMODALFRAME)) | WS_EX_CONTROLPARENT;
}

DialogPage::DialogPage(HINSTANCE module, int templateId, std::u16string title)
    : module_(module), templateId_(templateId), title_(std::move(title)) {}

DialogPage::~DialogPage() {
    if (HWND h = std::exchange(hwnd_, nullptr)) Detach(h);
    for (HWND h : std::exchange(retired_, {})) Detach(h);
    ReleaseObjects();
    if (site_) site_->Release();
}

void DialogPage::ReleaseObjects() {
    for (IUnknown* o : std::exchange(objects_, {})) o->Release();
}

void DialogPage::DestroyWindowNow() {
    // hwnd_ is null before the window goes, so the page already counts as inactive while
    // WM_DESTROY runs.
    if (HWND h = std::exchange(hwnd_, nullptr)) DestroyWindow(h);
}

HRESULT DialogPage::SetPageSite(IPropertyPageSite* site) {
    // AddRef comes first, so setting the same site again cannot drop its last reference.
    if (site) site->AddRef();
    if (site_) site_->Release();
    site_ = site;
    return S_OK;
}

HRESULT DialogPage::Activate(HWND parent, LPCRECT rect, BOOL) {
    if (!rect) return E_POINTER;
    Deactivate();
    const std::uint8_t* data = nullptr;
    const std::uint8_t* init = nullptr;
    std::size_t size = 0, initSize = 0;
    if (!FindBytes(module_, templateId_, RT_DIALOG, data, size)) return E_FAIL;
    if (!FindBytes(module_, templateId_, RT_DLGINIT, init, initSize)) init = nullptr;
    win32::DialogTemplate t;
    std::string why;
    if (!win32::ReadDialogTemplate(data, size, t, why)) return E_FAIL;
    DWORD style = t.style, ex = t.exStyle;
    PageStyles(style, ex);
    t.style = style;
    t.exStyle = ex;
    const std::vector<std::uint8_t> bytes = win32::WriteDialogTemplate(t);
    // Controls may send WM_COMMAND while they are being created; the flag keeps Proc from taking
    // those for a user's change.
    loading_ = true;
    HWND dlg = CreateDialogFromTemplate(module_, bytes.data(), bytes.size(), init, initSize, parent, &Proc,
                                        reinterpret_cast<LPARAM>(this), &why);
    loading_ = false;
    if (!dlg) return E_FAIL;
    hwnd_ = dlg;
    MoveWindow(dlg, rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top, FALSE);
    return S_OK;
}

HRESULT DialogPage::Deactivate() {
    if (!hwnd_) return S_OK;
    if (busy_ > 0) {
        // Inside one of the page's messages: the window goes when it is done.
        ShowWindow(hwnd_, SW_HIDE);
        retired_.push_back(std::exchange(hwnd_, nullptr));
        return S_OK;
    }
    DestroyWindowNow();
    return S_OK;
}

HRESULT DialogPage::GetPageInfo(PROPPAGEINFO* info) {
    if (!info) return E_POINTER;
    win32::DialogTemplate t;
    if (!ReadPageTemplate(module_, templateId_, t)) return E_FAIL;
    *info = PROPPAGEINFO{};
    info->cb = sizeof *info;
    info->pszTitle = com::TaskString(title_);
    if (!info->pszTitle) return E_OUTOFMEMORY;
    info->size = PageSize(t);
    return S_OK;
}

HRESULT DialogPage::SetObjects(ULONG count, IUnknown** objects) {
    ReleaseObjects();
    if (count == 0) return S_OK;
    if (!objects) return E_POINTER;
    std::vector<IUnknown*> taken;
    for (ULONG i = 0; i < count; ++i) {
        void* p = nullptr;
        // A successful QueryInterface carries a reference, so the ones gathered so far are
        // released when a later object refuses.
        if (!objects[i] || FAILED(objects[i]->QueryInterface(ObjectInterface(), &p)) || !p) {
            for (IUnknown* o : taken) o->Release();
            return E_NOINTERFACE;
        }
        taken.push_back(static_cast<IUnknown*>(p));
    }
    objects_ = std::move(taken);
    return S_OK;
}

HRESULT DialogPage::Show(UINT cmdShow) {
    if (!hwnd_) return E_UNEXPECTED;
    ShowWindow(hwnd_, static_cast<int>(cmdShow));
    return S_OK;
}

HRESULT DialogPage::Move(LPCRECT rect) {
    if (!rect) return E_POINTER;
    if (!hwnd_) return E_UNEXPECTED;
    MoveWindow(hwnd_, rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top, TRUE);
    return S_OK;
}

HRESULT DialogPage::IsPageDirty() { return dirty_ ? S_OK : S_FALSE; }

HRESULT DialogPage::Apply() {
    // Checked before dirty_, so a clean page without objects also fails. A failed Commit leaves
    // the page dirty and the site untold.
    if (objects_.empty()) return E_UNEXPECTED;
    if (!dirty_) return S_OK;
    const HRESULT hr = Commit();
    if (FAILED(hr)) return hr;
    // Cleared before the site hears of it, so a site that asks IsPageDirty during the call gets
    // S_FALSE.
    dirty_ = false;
    if (site_) site_->OnStatusChange(PROPPAGESTATUS_CLEAN);
    return S_OK;
}

HRESULT DialogPage::TranslateAccelerator(MSG* msg) {
    if (!msg) return E_POINTER;
    if (!hwnd_) return S_FALSE;
    return IsDialogMessageW(hwnd_, msg) ? S_OK : S_FALSE;
}

INT_PTR CALLBACK DialogPage::Proc(HWND dlg, UINT message, WPARAM wp, LPARAM lp) {
    if (message == WM_INITDIALOG) SetWindowLongPtrW(dlg, DWLP_USER, lp);
    auto* page = reinterpret_cast<DialogPage*>(GetWindowLongPtrW(dlg, DWLP_USER));
    if (!page) return FALSE;
    INT_PTR result = FALSE;
    {
        // A handler may drop the last outside reference. The block ends the hold after the last
        // use of page, and result lives outside it.
        Hold hold(page->Identity());
        ++page->busy_;
        switch (message) {
            case WM_INITDIALOG:
                page->loading_ = true;
                page->Load(dlg);
                page->loading_ = false;
                result = FALSE;  // the site gives the focus
                break;
            case WM_COMMAND:
                if (!page->loading_ && page->Store(dlg, LOWORD(wp), HIWORD(wp))) {
                    page->dirty_ = true;
                    if (page->site_) page->site_->OnStatusChange(PROPPAGESTATUS_DIRTY | PROPPAGESTATUS_VALIDATE);
                }
                result = TRUE;
                break;
            case WM_DESTROY:
                // During a Deactivate, or after a new Activate, hwnd_ no longer names this window
                // and must stay as it is.
                if (page->hwnd_ == dlg) page->hwnd_ = nullptr;
                SetWindowLongPtrW(dlg, DWLP_USER, 0);
                break;
            default:
                break;
        }
        // Nested messages raise busy_ to 2 or more, so the outermost one destroys. The list is
        // emptied first because DestroyWindow sends WM_DESTROY back into Proc, which takes busy_
        // from 0 to 1 and back and would otherwise find the same windows again.
        if (--page->busy_ == 0 && !page->retired_.empty()) {
            for (HWND h : std::exchange(page->retired_, {})) DestroyWindow(h);
        }
    }
    return result;
}

}  // namespace ui
