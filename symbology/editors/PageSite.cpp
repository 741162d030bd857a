/*
 * Finds the property pages that apply to an object, lists them in a tab strip and hosts them over
 * one control of a dialog. BuildPageList prepares the pages, then FillPageTabs gives them to the
 * strip and to the site, which activates them and shows the selected one. The strip and the site
 * hold separate references to a page, so ClearPageTabs and Close both have to run before it is let
 * go. Change reports travel from a page through SymbolEditorPageSite to the inner site, where
 * EditorOwnSite runs the editor's callback.
 */
#include "symbology/editors/PageSite.h"

#include <string>

#include "platform/com/taskmem.h"
#include "platform/com/variant.h"
#include "platform/kernfold/objects.h"
#include "platform/ui/controls/combobox.h"
#include "platform/ui/controls/tab.h"
#include "platform/ui/responder.h"
#include "platform/ui/window.h"
#include "platform/win32/wcrt.h"
#include "symbology/module/SymbolPropertyPage.h"

namespace symbology {

namespace {

// Returns null both for a null object and for one that does not answer the interface, so callers
// need a single test.
template <class I>
_com_ptr_t<I> Ask(IUnknown* object) {
    _com_ptr_t<I> p;
    if (object) object->QueryInterface(I::iid, reinterpret_cast<void**>(&p));
    return p;
}

// Applies with the object as the one element of a VT_ARRAY | VT_UNKNOWN.
bool PageApplies(IHostPageContext* context, IUnknown* object) {
    VARIANT objects;
    VariantInit(&objects);
    SAFEARRAY* array = SafeArrayCreateVector(VT_UNKNOWN, 0, 1);
    if (!array) return false;
    LONG index = 0;
    SafeArrayPutElement(array, &index, object);  // takes its own reference
    objects.vt = VT_ARRAY | VT_UNKNOWN;
    // From here the variant owns the array: VariantClear destroys it and releases the element,
    // whether or not Applies succeeded.
    objects.parray = array;
    VARIANT_BOOL applies = VARIANT_FALSE;
    const HRESULT hr = context->Applies(objects, &applies);
    VariantClear(&objects);
    return SUCCEEDED(hr) && applies != VARIANT_FALSE;
}

std::u16string PageTitle(IPropertyPage* page) {
    PROPPAGEINFO info{};
    // The caller sets the structure size before GetPageInfo, as the interface requires. The
    // strings that come back are the caller's to free, and the zeroed structure makes the three
    // frees harmless when the call fails.
    info.cb = sizeof info;
    std::u16string title;
    if (SUCCEEDED(page->GetPageInfo(&info)) && info.pszTitle) title = info.pszTitle;
    CoTaskMemFree(info.pszTitle);
    CoTaskMemFree(info.pszDocString);
    CoTaskMemFree(info.pszHelpFile);
    return title;
}

void TellUnits(IPropertyPage* page, LONG units) {
    if (_com_ptr_t<IPageUnits> u = Ask<IPageUnits>(page)) u->put_Units(units);
}

std::u16string SelectedTabText(HWND tabs) {
    const int count = static_cast<int>(SendMessageW(tabs, TCM_GETITEMCOUNT, 0, 0));
    const int selected = static_cast<int>(SendMessageW(tabs, TCM_GETCURSEL, 0, 0));
    // An empty result stands for no earlier selection, and FillPageTabs then falls back to the
    // first tab.
    if (count <= 0 || selected < 0) return {};
    char16_t text[256] = {};
    TCITEMW item{};
    item.mask = TCIF_TEXT;
    item.pszText = text;
    item.cchTextMax = 256;
    if (!SendMessageW(tabs, TCM_GETITEMW, static_cast<WPARAM>(selected), reinterpret_cast<LPARAM>(&item))) return {};
    return text;
}

}  // namespace

void InsertByPriority(PageList& list, ListedPage page) {
    // With priorities 10, 20, 20 in the list, a page of 25 is appended here. Another 20 is not
    // greater than the last one, so the search below stops at index 1 and puts it ahead of both
    // equals.
    if (list.empty() || page.priority > list.back().priority) {
        list.push_back(std::move(page));
        return;
    }
    auto at = list.begin();
    while (at != list.end() && at->priority < page.priority) ++at;
    list.insert(at, std::move(page));
}

PageList BuildPageList(const PageListRequest& request) {
    PageList list;
    kf::CategoryMgr classes(request.category);
    for (;;) {
        _com_ptr_t<IHostPageContext> context;
        if (!classes.CreateNext(IID_IHostPageContext, reinterpret_cast<void**>(&context))) break;
        // A class that could not be made leaves the pointer null while the enumeration goes on;
        // only a false CreateNext ends the loop.
        if (!context) continue;
        _com_ptr_t<IPropertyPage> page = Ask<IPropertyPage>(context);
        if (!page || !PageApplies(context, request.object)) continue;
        // Set before SetObjects, so the page already knows that it is read-only when it receives
        // its objects.
        if (request.readOnly)
            if (_com_ptr_t<IReadOnlyEditing> ro = Ask<IReadOnlyEditing>(context)) ro->put_ReadOnly(VARIANT_TRUE);
        LONG priority = 0;
        context->get_Priority(&priority);
        // The object stays first and the options second, so pages can tell them apart by position.
        // The array itself lasts just for the call.
        std::vector<IUnknown*> objects{request.object};
        if (request.options) objects.push_back(request.options);
        page->SetObjects(static_cast<ULONG>(objects.size()), objects.data());
        InsertByPriority(list, ListedPage{page, priority});
    }
    return list;
}

// ---- SymbolEditorPageSite

_com_ptr_t<SymbolEditorPageSite> SymbolEditorPageSite::Create(HWND control) {
    _com_ptr_t<SymbolEditorPageSite> site;
    // Attach adopts the new object's first reference instead of adding another, which would keep
    // the site from ever being destroyed.
    site.Attach(new SymbolEditorPageSite(control));
    return site;
}

SymbolEditorPageSite::~SymbolEditorPageSite() { Close(); }

void SymbolEditorPageSite::SetInnerSite(IPropertyPageSite* inner) { inner_ = inner; }

RECT SymbolEditorPageSite::PageArea() const {
    RECT r{};
    GetWindowRect(control_, &r);
    // The rectangle's two corners are converted from screen to the parent's client coordinates,
    // because the pages are placed as children of that parent.
    MapWindowPoints(nullptr, GetParent(control_), reinterpret_cast<POINT*>(&r), 2);
    return r;
}

void SymbolEditorPageSite::SetPages(const PageList& pages) {
    for (_com_ptr_t<IPropertyPage>& page : hosted_) page->Deactivate();
    hosted_.clear();
    for (const ListedPage& listed : pages) {
        IPropertyPage* page = listed.page;
        // A page needs its site before it is activated, since it may call the site while it
        // creates its window.
        page->SetPageSite(this);
        const RECT area = PageArea();
        page->Activate(GetParent(control_), &area, TRUE);
        hosted_.emplace_back(page);
    }
}

// The old page is hidden before the new one is shown, so two pages are not visible over the same
// area.
void SymbolEditorPageSite::ShowPage(IPropertyPage* page) {
    if (current_) current_->Show(SW_HIDE);
    current_ = page;
    if (current_) current_->Show(SW_SHOW);
}

// A page holds a reference to its site while the site holds the page. SetPageSite(nullptr) breaks
// that cycle; waiting for the destructor would not, as it runs only after the pages have let go. A
// second call finds nothing left to do.
void SymbolEditorPageSite::Close() {
    current_ = nullptr;
    for (_com_ptr_t<IPropertyPage>& page : hosted_) {
        page->Deactivate();
        page->SetPageSite(nullptr);
    }
    hosted_.clear();
    inner_ = nullptr;
}

HRESULT SymbolEditorPageSite::OnStatusChange(DWORD flags) {
    if (inner_) inner_->OnStatusChange(flags);
    return S_OK;
}

HRESULT SymbolEditorPageSite::GetLocaleID(LCID* locale) {
    if (!locale) return E_POINTER;
    *locale = 0;
    if (inner_) inner_->GetLocaleID(locale);
    return S_OK;
}

HRESULT SymbolEditorPageSite::GetPageContainer(IUnknown** container) {
    if (!container) return E_POINTER;
    *container = nullptr;
    if (inner_) inner_->GetPageContainer(container);
    return S_OK;
}

HRESULT SymbolEditorPageSite::TranslateAccelerator(MSG* message) {
    if (inner_) inner_->TranslateAccelerator(message);
    return S_OK;
}

HRESULT SymbolEditorPageSite::PageChanged() { return OnStatusChange(PROPPAGESTATUS_DIRTY); }

// The texts are valid only when this returns true: the file may already be set when the lookup of
// the help context fails.
bool SymbolEditorPageSite::PageHelp(int controlId, std::u16string& file, LONG& context) const {
    _com_ptr_t<IHostPageContext> page = Ask<IHostPageContext>(current_);
    if (!page) return false;
    BSTR name = nullptr;
    if (FAILED(page->GetHelpFile(controlId, &name))) return false;
    file = name ? std::u16string(name) : std::u16string();
    SysFreeString(name);
    context = 0;
    return SUCCEEDED(page->GetHelpId(controlId, &context));
}

void SymbolEditorPageSite::ContextHelpAt(POINT screen) const {
    HWND page = GetWindow(control_, GW_HWNDLAST);
    if (!page || page == control_) return;
    POINT at = screen;
    ScreenToClient(page, &at);
    HWND child = ChildWindowFromPoint(page, at);
    // ChildWindowFromPoint returns the page itself where no control lies under the point, and null
    // outside it.
    if (!child || child == page) return;
    const int id = GetDlgCtrlID(child);
    std::u16string file;
    LONG context = 0;
    if (!PageHelp(id, file, context)) return;
    // WinHelp reads control and context numbers in pairs until it meets a pair of zeros, which the
    // last two entries supply.
    const DWORD pairs[] = {static_cast<DWORD>(id), static_cast<DWORD>(context), 0, 0};
    WinHelpW(page, file.c_str(), HELP_CONTEXTMENU, reinterpret_cast<ULONG_PTR>(pairs));
}

void SymbolEditorPageSite::HelpForControl(int controlId) const {
    std::u16string file;
    LONG context = 0;
    if (!PageHelp(controlId, file, context)) return;
    HWND owner = control_ ? control_ : GetParent(GetFocus());
    WinHelpW(owner, file.c_str(), HELP_CONTEXTPOPUP, static_cast<ULONG_PTR>(context));
}

// ---- EditorOwnSite

HRESULT EditorOwnSite::QueryInterface(REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    // The pointer goes out without an AddRef because this object keeps no count: AddRef and
    // Release return constants. The dialog must therefore outlive any page still using the site.
    if (riid != IID_IUnknown && riid != IID_IPropertyPageSite) return E_NOINTERFACE;
    *ppv = static_cast<IPropertyPageSite*>(this);
    return S_OK;
}

HRESULT EditorOwnSite::OnStatusChange(DWORD flags) {
    // The flags are compared as a whole, so a report that combines the dirty flag with another one
    // does not run the callback.
    if (flags == PROPPAGESTATUS_DIRTY && onChange_) onChange_();
    return S_OK;
}

HRESULT EditorOwnSite::GetLocaleID(LCID* locale) {
    if (!locale) return E_POINTER;
    *locale = 0;
    return S_OK;
}

HRESULT EditorOwnSite::GetPageContainer(IUnknown** container) {
    if (!container) return E_POINTER;
    *container = nullptr;
    return S_OK;
}

HRESULT EditorOwnSite::TranslateAccelerator(MSG* message) { return message ? S_OK : E_POINTER; }

// ---- The tab strip

int FillPageTabs(HWND tabs, PageList pages, LONG units, SymbolEditorPageSite& site) {
    // Read before the strip is cleared, as the old title is gone afterwards. The list is a copy
    // with references of its own, so clearing the tabs cannot destroy a page that is about to be
    // inserted again.
    const std::u16string before = SelectedTabText(tabs);
    ClearPageTabs(tabs);
    int select = 0;
    for (std::size_t i = 0; i < pages.size(); ++i) {
        IPropertyPage* page = pages[i].page;
        std::u16string title = PageTitle(page);
        TellUnits(page, units);
        TCITEMW item{};
        item.mask = TCIF_TEXT | TCIF_PARAM;
        item.pszText = title.data();
        item.lParam = reinterpret_cast<LPARAM>(page);
        // The item's reference is taken only if the insertion succeeded; otherwise ClearPageTabs
        // would have no item through which to release it.
        if (SendMessageW(tabs, TCM_INSERTITEMW, i, reinterpret_cast<LPARAM>(&item)) >= 0) page->AddRef();
        if (!before.empty() && _wcsicmp(title.c_str(), before.c_str()) == 0) select = static_cast<int>(i);
    }
    // TCM_SETCURSEL sends no TCN_SELCHANGE, so the page is shown explicitly below, after SetPages
    // has activated it.
    SendMessageW(tabs, TCM_SETCURSEL, static_cast<WPARAM>(select), 0);
    site.SetPages(pages);
    if (pages.empty()) return -1;
    site.ShowPage(pages[static_cast<std::size_t>(select)].page);
    return select;
}

IPropertyPage* PageOfTab(HWND tabs, int index) {
    TCITEMW item{};
    item.mask = TCIF_PARAM;
    if (index < 0 || !SendMessageW(tabs, TCM_GETITEMW, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&item)))
        return nullptr;
    return reinterpret_cast<IPropertyPage*>(item.lParam);
}

void ClearPageTabs(HWND tabs) {
    const int count = static_cast<int>(SendMessageW(tabs, TCM_GETITEMCOUNT, 0, 0));
    // The references are released while the items still exist, because the item parameter is the
    // strip's only record of them.
    for (int i = 0; i < count; ++i)
        if (IPropertyPage* page = PageOfTab(tabs, i)) page->Release();
    SendMessageW(tabs, TCM_DELETEALLITEMS, 0, 0);
}

void TellPagesUnits(HWND tabs, LONG units) {
    const int count = static_cast<int>(SendMessageW(tabs, TCM_GETITEMCOUNT, 0, 0));
    for (int i = 0; i < count; ++i)
        if (IPropertyPage* page = PageOfTab(tabs, i)) TellUnits(page, units);
}

int ApplyDirtyPages(HWND tabs) {
    int applied = 0;
    const int count = static_cast<int>(SendMessageW(tabs, TCM_GETITEMCOUNT, 0, 0));
    for (int i = 0; i < count; ++i) {
        IPropertyPage* page = PageOfTab(tabs, i);
        // Compared with S_OK and not tested for success, because a page without changes answers
        // S_FALSE, which is a success code too.
        if (page && page->IsPageDirty() == S_OK) {
            page->Apply();
            ++applied;
        }
    }
    return applied;
}

}  // namespace symbology
