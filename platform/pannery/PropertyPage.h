// Property pages of a COM library: PropertyPage, the COM object (OLE
// IPropertyPage and the help and object operations of the host's page
// context), and CComPropertyPage, the dialog page it drives.
//
// The COM object asks its derived class for the dialog page (CreatePage)
// the first time it needs it and owns it from then on. Of the objects it is
// given, the dialog page loads the first it takes (LoadFromObject) and
// applying writes into every object it takes (ApplyToObject). Activate
// makes the page's window from its template as a child of the site's window
// (frame styles rewritten as ui::PageStyles does), and the first Show runs
// the page's OnSetActive. Every call runs under the library's module state.
#pragma once

#pragma GCC visibility push(default)

#include <string>
#include <vector>

#include "platform/win32/bstr.h"
#include "platform/com/variant.h"
#include "platform/mfcui/dialog.h"
#include "platform/ui/pages/page.h"

// The host's page context: a page's priority, whether it applies, the
// object it would make, and its help and object operations.
inline constexpr IID IID_IHostPageContext = {
    0xF87FA8A3, 0xE51A, 0x11D1, {0x87, 0x7C, 0x00, 0x00, 0xF8, 0x75, 0x17, 0x20}};

struct IHostPageContext : IUnknown {
    static constexpr const IID& iid = IID_IHostPageContext;
    virtual HRESULT get_Priority(LONG* priority) = 0;
    // `objects` a VT_ARRAY | VT_UNKNOWN.
    virtual HRESULT Applies(VARIANT objects, VARIANT_BOOL* applies) = 0;
    virtual HRESULT CreateDefaultObject(VARIANT given, VARIANT* made) = 0;
    // Writes the page's values into the object (VT_UNKNOWN or VT_DISPATCH):
    // S_OK, or E_NOINTERFACE when the page takes no such object.
    virtual HRESULT QueryObject(VARIANT object) = 0;
    // The help file of a control of the page (a new BSTR).
    virtual HRESULT GetHelpFile(LONG controlId, BSTR* helpFile) = 0;
    // The help context of a control of the page.
    virtual HRESULT GetHelpId(LONG controlId, LONG* helpId) = 0;
    // The user cancelled: the page's OnCancel.
    virtual HRESULT Cancel() = 0;
};

namespace pannery {

class PropertyPage;

// A dialog page driven by PropertyPage: the derived page loads its controls
// from the first object it takes and writes them into every object on apply.
class CComPropertyPage : public CDialog {
public:
    // The second argument is not used.
    CComPropertyPage(UINT templateId, UINT unused);
    ~CComPropertyPage() override;

    UINT TemplateId() const { return m_nIDTemplate; }

    // Whether the page edits this object; every object by default.
    virtual bool TakesObject(IUnknown* object);
    virtual void LoadFromObject(IUnknown* object) = 0;
    // True when the object took the page's values.
    virtual bool ApplyToObject(IUnknown* object) = 0;

    // Each Show: the first initialises the page (IsFirstActivation true
    // during it). TRUE.
    virtual BOOL OnSetActive();
    // Writes the page into every object it takes, then the page is clean.
    virtual BOOL OnApply();
    // TRUE: the page may be cancelled.
    virtual BOOL OnQueryCancel();
    void OnCancel() override {}
    void OnOK() override {}

    // Marks the page changed (ignored while the window is made or loaded) (IsPageDirty S_OK) and tells the site
    // (PROPPAGESTATUS_DIRTY | PROPPAGESTATUS_VALIDATE); FALSE clears it.
    void SetModified(BOOL changed = TRUE);
    bool IsModified() const { return modified_; }

    // The library's module state the page runs under.
    AFX_MODULE_STATE* ModuleState() const;

protected:
    bool IsFirstActivation() const { return firstActive_; }

private:
    friend class PropertyPage;
    PropertyPage* owner_ = nullptr;
    bool modified_ = false;
    bool firstActive_ = true;
    bool activated_ = false;
    bool loading_ = false;
};

// The COM half. A derived class lists IHostPageContext among its
// interfaces' answers through QueryPage and supplies the page-specific
// parts (priority, applicability, default object).
class PropertyPage : public IPropertyPage, public IHostPageContext {
public:
    // The resource instance holds the template; `helpFile` is the help
    // file's base name.
    PropertyPage(HINSTANCE resources, UINT templateId, AFX_MODULE_STATE* state, std::u16string helpFile);
    virtual ~PropertyPage();
    PropertyPage(const PropertyPage&) = delete;
    PropertyPage& operator=(const PropertyPage&) = delete;

    // IPropertyPage
    HRESULT SetPageSite(IPropertyPageSite* site) override;
    HRESULT Activate(HWND parent, LPCRECT rect, BOOL modal) override;
    HRESULT Deactivate() override;
    HRESULT GetPageInfo(PROPPAGEINFO* info) override;
    // Objects the page takes none of: E_NOINTERFACE, and the page keeps none.
    HRESULT SetObjects(ULONG count, IUnknown** objects) override;
    HRESULT Show(UINT cmdShow) override;
    HRESULT Move(LPCRECT rect) override;
    HRESULT IsPageDirty() override;
    HRESULT Apply() override;
    HRESULT Help(LPCOLESTR helpDir) override;
    HRESULT TranslateAccelerator(MSG* msg) override;

    // IHostPageContext: the help and object operations.
    HRESULT QueryObject(VARIANT object) override;
    HRESULT GetHelpFile(LONG controlId, BSTR* helpFile) override;
    HRESULT GetHelpId(LONG controlId, LONG* helpId) override;
    HRESULT Cancel() override;

    // The dialog page, made on first need (null when it could not be made).
    CComPropertyPage* Page();
    IPropertyPageSite* Site() const { return site_; }
    AFX_MODULE_STATE* ModuleState() const { return state_; }
    HWND Window() const;
    // "<base>.hlp".
    std::u16string HelpFilePath() const;

protected:
    // The derived class's dialog page (owned by this object from then on);
    // null when it cannot be made.
    virtual CComPropertyPage* CreatePage() = 0;
    const std::vector<IUnknown*>& Objects() const { return objects_; }

private:
    friend class CComPropertyPage;
    void ReleaseObjects();

    HINSTANCE resources_;
    UINT templateId_;
    AFX_MODULE_STATE* state_;
    std::u16string helpFile_;
    IPropertyPageSite* site_ = nullptr;
    std::vector<IUnknown*> objects_;  // the objects the page takes
    CComPropertyPage* page_ = nullptr;
    bool pageMade_ = false;
};

}  // namespace pannery

#pragma GCC visibility pop
