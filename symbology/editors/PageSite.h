// The page machinery every symbol editor dialog shares: the list of the
// pages that apply to the object edited (ordered by priority), the tab strip
// that names them, and the site control that hosts them over the page area.
//
// Pages are found in a component category and must answer IHostPageContext
// (priority, applicability) and IPropertyPage (everything else); a class
// that cannot be made, answers neither or does not apply is skipped.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/com/ptr.h"
#include "platform/com/server.h"
#include "platform/com/unknown.h"
#include "platform/pannery/PropertyPage.h"
#include "platform/ui/pages/page.h"
#include "platform/win32/types.h"

// The report a hosted page of another kind sends its site: one change.
inline constexpr IID IID_IComPropertyPageSite = {
    0x3B81F6F1, 0x54A0, 0x11D3, {0xB8, 0xC3, 0x00, 0x60, 0x08, 0x02, 0xE6, 0x03}};

struct IComPropertyPageSite : IUnknown {
    static constexpr const IID& iid = IID_IComPropertyPageSite;
    virtual HRESULT PageChanged() = 0;
};

namespace symbology {

// One page of a page list with its priority.
struct ListedPage {
    _com_ptr_t<IPropertyPage> page;
    LONG priority = 0;
};
using PageList = std::vector<ListedPage>;

// Puts the page into the list in ascending priority: after the last page
// when the list is empty or the priority is greater than the last one's,
// else before the first page whose priority is greater or equal (so among
// equal priorities the page put later comes first).
void InsertByPriority(PageList& list, ListedPage page);

struct PageListRequest {
    CATID category{};
    IUnknown* object = nullptr;   // what the pages edit
    IUnknown* options = nullptr;  // given to every page after the object (null: none)
    bool readOnly = false;        // true: pages with IReadOnlyEditing are made read-only
};

// The pages of the category that apply to the object, in priority order,
// each already given its objects.
PageList BuildPageList(const PageListRequest& request);

// The site control of an editor dialog (a group box over the page area): the
// pages' site, hosting them as children of the dialog over its rectangle.
// Status changes, the locale and the container come from the inner site,
// the editor dialog's own.
class SymbolEditorPageSite final : public com::Object<IPropertyPageSite, IComPropertyPageSite> {
public:
    // The control whose window rectangle is the page area; its parent is the
    // dialog the pages are children of.
    static _com_ptr_t<SymbolEditorPageSite> Create(HWND control);

    // Takes a reference to the editor's own site, replacing any earlier one.
    void SetInnerSite(IPropertyPageSite* inner);
    // Deactivates and lets go of the pages hosted, then hosts and activates
    // the pages of the list, hidden until shown.
    void SetPages(const PageList& pages);
    // Hides the current page and shows this one (null: none is current).
    void ShowPage(IPropertyPage* page);
    IPropertyPage* CurrentPage() const { return current_.GetInterfacePtr(); }
    std::size_t HostedCount() const { return hosted_.size(); }
    // Deactivates and releases every page; the inner site goes too.
    void Close();

    // Page-area help. The context menu at a screen point: the control of
    // the page window (the site control's last sibling in Z-order) under
    // it gets its help pair as a context menu on the page window. F1 on a
    // control of the page: its help as a popup on the site control's
    // window. Nothing without a control, a current page or its help.
    void ContextHelpAt(POINT screen) const;
    void HelpForControl(int controlId) const;

    // IPropertyPageSite
    HRESULT OnStatusChange(DWORD flags) override;
    HRESULT GetLocaleID(LCID* locale) override;
    HRESULT GetPageContainer(IUnknown** container) override;
    HRESULT TranslateAccelerator(MSG* message) override;
    // IComPropertyPageSite: a change, as OnStatusChange(PROPPAGESTATUS_DIRTY).
    HRESULT PageChanged() override;

private:
    explicit SymbolEditorPageSite(HWND control) : control_(control) {}
    ~SymbolEditorPageSite() override;
    RECT PageArea() const;
    // The current page's help file and context of the control; false when
    // the page gives none.
    bool PageHelp(int controlId, std::u16string& file, LONG& context) const;

    HWND control_;
    _com_ptr_t<IPropertyPageSite> inner_;
    _com_ptr_t<IPropertyPage> current_;
    std::vector<_com_ptr_t<IPropertyPage>> hosted_;
};

// The editor dialog's own page site: a change report (flags exactly
// PROPPAGESTATUS_DIRTY) runs the editor's follow-up (its preview redrawn);
// nothing else is answered. It lives inside the dialog object, whose life
// its count never ends.
class EditorOwnSite final : public IPropertyPageSite {
public:
    explicit EditorOwnSite(std::function<void()> onChange) : onChange_(std::move(onChange)) {}
    EditorOwnSite(const EditorOwnSite&) = delete;
    EditorOwnSite& operator=(const EditorOwnSite&) = delete;

    HRESULT QueryInterface(REFIID riid, void** ppv) override;
    ULONG AddRef() override { return 2; }
    ULONG Release() override { return 1; }
    HRESULT OnStatusChange(DWORD flags) override;
    HRESULT GetLocaleID(LCID* locale) override;
    HRESULT GetPageContainer(IUnknown** container) override;
    HRESULT TranslateAccelerator(MSG* message) override;

private:
    std::function<void()> onChange_;
};

// ---- The tab strip: one item per page, its text the page's title, its
// parameter the page (one reference held by the item).

// Replaces the strip's items by the list's pages (each told the unit when it
// answers IPageUnits), selects the tab whose title equals the one selected
// before without regard to case (the last such, else the first), hands the
// pages to the site and shows the selected one. The selected index, -1 for
// an empty list.
int FillPageTabs(HWND tabs, PageList pages, LONG units, SymbolEditorPageSite& site);
// The page of a tab item (no reference taken); null out of range.
IPropertyPage* PageOfTab(HWND tabs, int index);
// Releases and deletes every item.
void ClearPageTabs(HWND tabs);
// Every page that answers IPageUnits is told the unit.
void TellPagesUnits(HWND tabs, LONG units);
// Every dirty page (IsPageDirty S_OK) applies; the count applied.
int ApplyDirtyPages(HWND tabs);

}  // namespace symbology
