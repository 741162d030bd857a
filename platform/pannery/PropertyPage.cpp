/*
 * Implements a COM property page on top of a dialog class: the host calls PropertyPage, which
 * creates one CComPropertyPage on demand and forwards loading, applying and cancelling to it.
 * SetObjects may come before or after Activate; it loads the page at once but updates the controls
 * only if the window exists. Activate makes a fresh window each time, while the dialog object, the
 * objects and the dirty flag outlive Deactivate. Calls such as Activate, SetObjects and Apply
 * switch to the module state given at construction before they enter the page's code.
 */
#include "platform/pannery/PropertyPage.h"

#include <new>
#include <utility>

#include "platform/com/taskmem.h"
#include "platform/ui/responder.h"
#include "platform/win32/resource.h"
#include "platform/win32/resource_layouts.h"

namespace pannery {

namespace {

// A parent window for the class library's calls, given back unowned.
class ParentWnd {
public:
    explicit ParentWnd(HWND h) { wnd_.m_hWnd = h; }
    // Clearing the borrowed handle keeps CWnd's destructor from destroying the host's window.
    ~ParentWnd() { wnd_.m_hWnd = nullptr; }
    ParentWnd(const ParentWnd&) = delete;
    ParentWnd& operator=(const ParentWnd&) = delete;
    CWnd* get() { return &wnd_; }

private:
    CWnd wnd_;
};

}  // namespace

// ---- CComPropertyPage ----

CComPropertyPage::CComPropertyPage(UINT templateId, UINT) { m_nIDTemplate = templateId; }

// The derived part is already gone here, so its overrides do not run during this destroy.
CComPropertyPage::~CComPropertyPage() {
    if (m_hWnd) DestroyWindow();
}

bool CComPropertyPage::TakesObject(IUnknown*) { return true; }

AFX_MODULE_STATE* CComPropertyPage::ModuleState() const { return owner_ ? owner_->ModuleState() : nullptr; }

BOOL CComPropertyPage::OnSetActive() { return TRUE; }

// An object that refuses the values neither stops the loop nor changes the result.
BOOL CComPropertyPage::OnApply() {
    if (owner_)
        for (IUnknown* o : owner_->Objects()) ApplyToObject(o);
    SetModified(FALSE);
    return TRUE;
}

BOOL CComPropertyPage::OnQueryCancel() { return TRUE; }

void CComPropertyPage::SetModified(BOOL changed) {
    // Only marking is ignored while loading; clearing still goes through. The site hears of each
    // accepted marking, but of CLEAN only when the page was dirty before.
    if (loading_ && changed) return;
    const bool was = modified_;
    modified_ = changed != FALSE;
    IPropertyPageSite* site = owner_ ? owner_->Site() : nullptr;
    if (!site) return;
    if (modified_)
        site->OnStatusChange(PROPPAGESTATUS_DIRTY | PROPPAGESTATUS_VALIDATE);
    else if (was)
        site->OnStatusChange(PROPPAGESTATUS_CLEAN);
}

// ---- PropertyPage ----

PropertyPage::PropertyPage(HINSTANCE resources, UINT templateId, AFX_MODULE_STATE* state, std::u16string helpFile)
    : resources_(resources), templateId_(templateId), state_(state), helpFile_(std::move(helpFile)) {}

PropertyPage::~PropertyPage() {
    {
        // The block ends the module state's scope once the page is gone. The page goes before the
        // objects and the site because it can still reach them through owner_.
        AFX_MANAGE_STATE(state_);
        delete page_;
    }
    ReleaseObjects();
    if (site_) site_->Release();
}

void PropertyPage::ReleaseObjects() {
    // The member is emptied before the first Release, so a call that comes back in meanwhile finds
    // no half-released list.
    for (IUnknown* o : std::exchange(objects_, {})) o->Release();
}

CComPropertyPage* PropertyPage::Page() {
    if (!pageMade_) {
        // Set before the attempt, so CreatePage runs at most once; after a failure Page keeps
        // returning null.
        pageMade_ = true;
        AFX_MANAGE_STATE(state_);
        page_ = CreatePage();
        if (page_) page_->owner_ = this;
    }
    return page_;
}

HWND PropertyPage::Window() const { return page_ ? page_->m_hWnd : nullptr; }

std::u16string PropertyPage::HelpFilePath() const { return helpFile_ + u".hlp"; }

HRESULT PropertyPage::SetPageSite(IPropertyPageSite* site) {
    // AddRef comes before Release so that passing the current site again cannot drop its last
    // reference.
    if (site) site->AddRef();
    if (site_) site_->Release();
    site_ = site;
    return S_OK;
}

HRESULT PropertyPage::Activate(HWND parent, LPCRECT rect, BOOL) {
    if (!rect) return E_POINTER;
    CComPropertyPage* page = Page();
    if (!page) return E_OUTOFMEMORY;
    AFX_MANAGE_STATE(state_);
    // A repeated Activate replaces the window instead of reusing it.
    if (page->m_hWnd) page->DestroyWindow();
    win32::DialogTemplate t;
    if (!ui::ReadPageTemplate(resources_, static_cast<int>(templateId_), t)) return E_FAIL;
    DWORD style = t.style, ex = t.exStyle;
    ui::PageStyles(style, ex);
    t.style = style;
    t.exStyle = ex;
    ParentWnd wnd(parent);
    // Controls filled during creation can report changes; loading_ keeps those from marking the
    // page dirty.
    page->loading_ = true;
    const BOOL made = page->CreateIndirect(win32::WriteDialogTemplate(t), wnd.get());
    page->loading_ = false;
    if (!made || !page->m_hWnd) return E_FAIL;
    page->activated_ = false;
    // The rectangle holds edges, not a size: (10, 20, 210, 120) places a 200 by 100 window at (10,
    // 20).
    MoveWindow(page->m_hWnd, rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top, FALSE);
    return S_OK;
}

HRESULT PropertyPage::Deactivate() {
    if (page_ && page_->m_hWnd) {
        AFX_MANAGE_STATE(state_);
        page_->DestroyWindow();
    }
    return S_OK;
}

HRESULT PropertyPage::GetPageInfo(PROPPAGEINFO* info) {
    if (!info) return E_POINTER;
    win32::DialogTemplate t;
    if (!ui::ReadPageTemplate(resources_, static_cast<int>(templateId_), t)) return E_FAIL;
    *info = PROPPAGEINFO{};
    info->cb = sizeof *info;
    // Task memory, which the caller frees under the OLE rules.
    info->pszTitle = com::TaskString(t.title);
    if (!info->pszTitle) return E_OUTOFMEMORY;
    info->size = ui::PageSize(t);
    return S_OK;
}

HRESULT PropertyPage::SetObjects(ULONG count, IUnknown** objects) {
    if (count > 0 && !objects) return E_POINTER;
    // The old objects go even if none of the new ones is usable, so a call that fails from here on
    // leaves the page without objects.
    ReleaseObjects();
    if (count == 0) return S_OK;
    CComPropertyPage* page = Page();
    if (!page) return E_OUTOFMEMORY;
    AFX_MANAGE_STATE(state_);
    std::vector<IUnknown*> taken;
    for (ULONG i = 0; i < count; ++i) {
        // Null or refused entries are skipped, not errors: of three objects with one refused, two
        // are kept and the result is S_OK.
        if (!objects[i] || !page->TakesObject(objects[i])) continue;
        objects[i]->AddRef();
        taken.push_back(objects[i]);
    }
    if (taken.empty()) return E_NOINTERFACE;
    objects_ = std::move(taken);
    page->LoadFromObject(objects_.front());
    if (page->m_hWnd) {
        page->loading_ = true;
        page->UpdateData(FALSE);
        page->loading_ = false;
    }
    return S_OK;
}

HRESULT PropertyPage::Show(UINT cmdShow) {
    if (!page_ || !page_->m_hWnd) return E_UNEXPECTED;
    AFX_MANAGE_STATE(state_);
    // activated_ belongs to the window and firstActive_ to the page object, so after a second
    // Activate OnSetActive runs again, now with IsFirstActivation false.
    if (cmdShow != SW_HIDE && !page_->activated_) {
        page_->activated_ = true;
        page_->OnSetActive();
        page_->firstActive_ = false;
    }
    ShowWindow(page_->m_hWnd, static_cast<int>(cmdShow));
    return S_OK;
}

HRESULT PropertyPage::Move(LPCRECT rect) {
    if (!rect) return E_POINTER;
    if (!page_ || !page_->m_hWnd) return E_UNEXPECTED;
    MoveWindow(page_->m_hWnd, rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top, TRUE);
    return S_OK;
}

HRESULT PropertyPage::IsPageDirty() { return page_ && page_->IsModified() ? S_OK : S_FALSE; }

HRESULT PropertyPage::Apply() {
    if (objects_.empty()) return E_UNEXPECTED;
    if (!page_) return S_OK;
    AFX_MANAGE_STATE(state_);
    return page_->OnApply() ? S_OK : E_FAIL;
}

HRESULT PropertyPage::Help(LPCOLESTR) {
    const std::u16string file = HelpFilePath();
    // Template 100 asks for context 0x20064.
    WinHelpW(Window(), file.c_str(), HELP_CONTEXT, static_cast<ULONG_PTR>(0x20000 + templateId_));
    return S_OK;
}

HRESULT PropertyPage::TranslateAccelerator(MSG* msg) {
    if (!msg) return E_POINTER;
    if (!page_ || !page_->m_hWnd) return S_FALSE;
    // S_FALSE tells the host that the key is still its own to handle.
    return IsDialogMessageW(page_->m_hWnd, msg) ? S_OK : S_FALSE;
}

// Works on an object outside the set given to SetObjects: the page is made if needed, no reference
// is kept, and the dirty flag stays as it was.
HRESULT PropertyPage::QueryObject(VARIANT object) {
    if (object.vt != VT_UNKNOWN && object.vt != VT_DISPATCH) return E_INVALIDARG;
    IUnknown* o = object.punkVal;
    CComPropertyPage* page = Page();
    if (!page) return E_OUTOFMEMORY;
    AFX_MANAGE_STATE(state_);
    if (!o || !page->TakesObject(o)) return E_NOINTERFACE;
    return page->ApplyToObject(o) ? S_OK : E_NOINTERFACE;
}

HRESULT PropertyPage::GetHelpFile(LONG, BSTR* helpFile) {
    if (!helpFile) return E_POINTER;
    *helpFile = SysAllocString(HelpFilePath().c_str());
    return *helpFile ? S_OK : E_OUTOFMEMORY;
}

// Control 1001 (0x3E9) gives 0x503E9.
HRESULT PropertyPage::GetHelpId(LONG controlId, LONG* helpId) {
    if (!helpId) return E_POINTER;
    *helpId = 0x50000 + controlId;
    return S_OK;
}

HRESULT PropertyPage::Cancel() {
    if (page_) {
        AFX_MANAGE_STATE(state_);
        // S_FALSE reports the page's refusal, and OnCancel is then not run.
        if (!page_->OnQueryCancel()) return S_FALSE;
        page_->OnCancel();
    }
    return S_OK;
}

}  // namespace pannery
