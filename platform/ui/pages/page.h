// Property pages and their site: the page and site contracts, and a page
// made from a dialog template.
//
// A page lives in a child window of the site's choosing. Activate makes
// that window from the page's dialog template with its frame rewritten:
// WS_CAPTION, WS_SYSMENU, WS_POPUP, DS_MODALFRAME, WS_EX_WINDOWEDGE and
// WS_EX_DLGMODALFRAME go, WS_CHILD, DS_CONTROL and WS_EX_CONTROLPARENT
// come, and the window is placed at the site's rectangle, hidden until Show.
// Show(SW_HIDE) keeps the window and its controls' state; Deactivate
// destroys the window and keeps what the page's objects hold.
//
// A user's change goes into the page's objects first, then the page tells
// its site (OnStatusChange(PROPPAGESTATUS_DIRTY | PROPPAGESTATUS_VALIDATE)),
// so a site that redraws from the objects sees the change. IsPageDirty is
// S_OK only after a change since the last Apply; Apply writes the values
// back.
#pragma once

#pragma GCC visibility push(default)

#include <cstdint>
#include <string>
#include <vector>

#include "platform/com/ptr.h"
#include "platform/com/unknown.h"
#include "platform/ui/messages.h"
#include "platform/win32/rect.h"
#include "platform/win32/resource_layouts.h"

inline constexpr IID IID_IPropertyPageSite = {
    0xB196B28C, 0xBAB4, 0x101A, {0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07}};
inline constexpr IID IID_IPropertyPage = {0xB196B28D, 0xBAB4, 0x101A, {0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07}};

#define PROPPAGESTATUS_DIRTY 0x01
#define PROPPAGESTATUS_VALIDATE 0x02
#define PROPPAGESTATUS_CLEAN 0x04

// What a page tells its site. The strings are task memory (CoTaskMemAlloc)
// that the caller frees.
struct PROPPAGEINFO {
    ULONG cb;
    LPOLESTR pszTitle;
    SIZE size;  // pixels
    LPOLESTR pszDocString;
    LPOLESTR pszHelpFile;
    DWORD dwHelpContext;
};

struct IPropertyPageSite : IUnknown {
    static constexpr const IID& iid = IID_IPropertyPageSite;
    virtual HRESULT OnStatusChange(DWORD dwFlags) = 0;
    virtual HRESULT GetLocaleID(LCID* pLocaleID) = 0;
    // The frame's object; E_NOTIMPL when the site has none to give.
    virtual HRESULT GetPageContainer(IUnknown** ppUnk) = 0;
    // S_OK when the site used the keystroke.
    virtual HRESULT TranslateAccelerator(MSG* pMsg) = 0;
};

struct IPropertyPage : IUnknown {
    static constexpr const IID& iid = IID_IPropertyPage;
    // Null releases the site.
    virtual HRESULT SetPageSite(IPropertyPageSite* pPageSite) = 0;
    virtual HRESULT Activate(HWND hWndParent, LPCRECT pRect, BOOL bModal) = 0;
    virtual HRESULT Deactivate() = 0;
    virtual HRESULT GetPageInfo(PROPPAGEINFO* pPageInfo) = 0;
    // (0, null) releases the objects. An object without the page's
    // interface: E_NOINTERFACE and the page keeps no object.
    virtual HRESULT SetObjects(ULONG cObjects, IUnknown** ppUnk) = 0;
    virtual HRESULT Show(UINT nCmdShow) = 0;
    virtual HRESULT Move(LPCRECT pRect) = 0;
    virtual HRESULT IsPageDirty() = 0;
    virtual HRESULT Apply() = 0;
    virtual HRESULT Help(LPCOLESTR pszHelpDir) = 0;
    // S_OK when the page used the keystroke (its dialog's navigation).
    virtual HRESULT TranslateAccelerator(MSG* pMsg) = 0;
};

namespace ui {

// The template's style and extended style as a page inside a site has them.
void PageStyles(DWORD& style, DWORD& exStyle);
// A module's dialog template (RT_DIALOG) as a page reads it; false when
// it is missing or unreadable.
bool ReadPageTemplate(HINSTANCE module, int id, win32::DialogTemplate& t);
// The page's size in pixels for its template (the fixed dialog base units).
SIZE PageSize(const win32::DialogTemplate& t);

// A page from a dialog template of a module (RT_DIALOG, its DLGINIT too).
// A derived class names the interface its objects must answer, loads the
// controls from the objects, stores a control's change into them and
// writes them back on Apply.
class DialogPage : public com::Object<IPropertyPage> {
public:
    HRESULT SetPageSite(IPropertyPageSite* site) override;
    // A second Activate without Deactivate replaces the first window.
    HRESULT Activate(HWND parent, LPCRECT rect, BOOL modal) override;
    // During one of the page's own messages the window goes when that
    // message is finished; the page can be activated again at once.
    HRESULT Deactivate() override;
    HRESULT GetPageInfo(PROPPAGEINFO* info) override;
    HRESULT SetObjects(ULONG count, IUnknown** objects) override;
    HRESULT Show(UINT cmdShow) override;
    HRESULT Move(LPCRECT rect) override;
    HRESULT IsPageDirty() override;
    // Without objects: E_UNEXPECTED and nothing changes. Clean: S_OK.
    HRESULT Apply() override;
    HRESULT Help(LPCOLESTR) override { return E_NOTIMPL; }
    HRESULT TranslateAccelerator(MSG* msg) override;

    // The page's window (null while inactive).
    HWND Window() const { return hwnd_; }

protected:
    DialogPage(HINSTANCE module, int templateId, std::u16string title);
    ~DialogPage() override;

    // The interface every object must answer.
    virtual const IID& ObjectInterface() const = 0;
    // The controls from the objects (after the window is made).
    virtual void Load(HWND dlg) = 0;
    // A control's notification: the change stored into the objects; true
    // when something changed.
    virtual bool Store(HWND dlg, int id, int code) = 0;
    // The values written back.
    virtual HRESULT Commit() = 0;

    // The objects as ObjectInterface() answers them.
    const std::vector<IUnknown*>& Objects() const { return objects_; }
    IPropertyPageSite* Site() const { return site_; }

private:
    static INT_PTR CALLBACK Proc(HWND dlg, UINT message, WPARAM wp, LPARAM lp);
    void ReleaseObjects();
    void DestroyWindowNow();

    HINSTANCE module_;
    int templateId_;
    std::u16string title_;
    HWND hwnd_ = nullptr;
    IPropertyPageSite* site_ = nullptr;
    std::vector<IUnknown*> objects_;
    bool dirty_ = false;
    bool loading_ = false;
    int busy_ = 0;                      // the page's own messages under way
    std::vector<HWND> retired_;         // windows to destroy when they are done
};

}  // namespace ui

#pragma GCC visibility pop
