// The object view host: the site a survey object tool talks to (activation,
// its accelerator keys in the host, its view window parked in a hidden
// holder while not shown, its state reports as window messages, the
// explorer's navigation keys and the "New" command), and the explorer pane
// that shows the current tool's view above the state bar and navigator.
#pragma once

#include <functional>
#include <string>

#include "platform/atl/window.h"
#include "platform/com/ptr.h"
#include "survey/common/WindowHelpers.h"
#include "survey/editor/Bramwick.h"
#include "survey/editor/BramwickEditing.h"
#include "survey/explorer/Messages.h"
#include "survey/explorer/SurveyExplorerWnd.h"
#include "survey/explorer/ToolAcceleratorSet.h"
#include "survey/explorer/bars/ObjectNavigatorBar.h"
#include "survey/explorer/bars/ObjectStateBar.h"

inline constexpr IID IID_ISurveyToolSite = TessalyGuid(0xAB854E81, 0xEC60, 0x11D4, 0xBAB9A08BA2000000ull);
inline constexpr IID IID_ISurveyObjectTool = TessalyGuid(0xA5693321, 0xDB30, 0x11D4, 0xBAAC705471000000ull);
inline constexpr IID IID_ISurveyObjectView = TessalyGuid(0x2B9DBF71, 0xCF40, 0x11D4, 0x947B009027BE2299ull);
inline constexpr IID IID_IObjectDataState = TessalyGuid(0x4EFA1981, 0x6CDC, 0x11D5, 0xBB3D24634E000000ull);
inline constexpr IID IID_IObjectEditingState = TessalyGuid(0xE47BB151, 0x6CDB, 0x11D5, 0xBB3D24634E000000ull);

struct ISurveyToolSite;

// What a survey object tool offers its site and the explorer.
struct ISurveyObjectTool : IUnknown {
    static constexpr const IID& iid = IID_ISurveyObjectTool;
    // The tool takes its site and the extension; a failure leaves it out.
    virtual HRESULT SetSite(ISurveyToolSite* site, IBramwick* extension) = 0;  // 3
    virtual HRESULT put_ReadOnly(VARIANT_BOOL readOnly) = 0;          // 4
    virtual HRESULT Activate() = 0;                                   // 5
    virtual HRESULT Deactivate() = 0;                                 // 6
    virtual HRESULT EditSessionChanged() = 0;                         // 7
    virtual HRESULT get_NewObjectName(BSTR* name) = 0;                // 8
    virtual HRESULT Reserved9() { return E_NOTIMPL; }
    // Whether the tool can show and edit the object.
    virtual HRESULT CanHandle(ISurveyObject* object, VARIANT_BOOL* can) = 0;  // 10
    virtual HRESULT get_CanCreateObject(VARIANT_BOOL* can) = 0;       // 11
    virtual HRESULT CreateObject(IUnknown** object) = 0;              // 12
    virtual HRESULT get_CanCreateFeatures(VARIANT_BOOL* can) = 0;     // 13
    virtual HRESULT put_SketchCommandState(VARIANT_BOOL state) = 0;   // 14
    virtual HRESULT Reserved15() { return E_NOTIMPL; }
    virtual HRESULT get_HostedObject(IUnknown** object) = 0;          // 16
};

struct ISurveyObjectView : IUnknown {
    static constexpr const IID& iid = IID_ISurveyObjectView;
    virtual HRESULT get_Window(HWND* window) = 0;                                        // 3
    virtual HRESULT GetPreferredSize(int* width, int* height) = 0;                       // 4
    virtual HRESULT Reserved5() { return E_NOTIMPL; }
    virtual HRESULT OfferKey(LONG key, LONG modifiers, VARIANT_BOOL* handled) = 0;       // 6
    virtual HRESULT get_HasSelection(VARIANT_BOOL* has) = 0;                             // 7
    virtual HRESULT get_Selection(IUnknown** selection) = 0;                             // 8
};

// A tool's object state: slot 3 when the tool reports a change, 5 when the
// pane refreshes.
struct IObjectDataState : IUnknown {
    static constexpr const IID& iid = IID_IObjectDataState;
    virtual HRESULT get_ReportedState(int* state) = 0;  // 3
    virtual HRESULT Reserved4() { return E_NOTIMPL; }
    virtual HRESULT get_State(int* state) = 0;          // 5
};

struct IObjectEditingState : IUnknown {
    static constexpr const IID& iid = IID_IObjectEditingState;
    virtual HRESULT get_ReportedState(int* state) = 0;  // 3
    virtual HRESULT Reserved4() { return E_NOTIMPL; }
    virtual HRESULT get_State(int* state) = 0;          // 5
};

// The site a tool is given.
struct ISurveyToolSite : IUnknown {
    static constexpr const IID& iid = IID_ISurveyToolSite;
    virtual HRESULT EnableAccelerators() = 0;        // 3
    virtual HRESULT DisableAccelerators() = 0;       // 4
    virtual HRESULT AcceleratorsChanged() = 0;       // 5
    virtual HRESULT IsActive() = 0;                  // 6
    virtual HRESULT EditingStateChanged() = 0;       // 7
    virtual HRESULT DataStateChanged() = 0;          // 8
    virtual HRESULT NewObject() = 0;                 // 9
    virtual HRESULT GetHostObject(IUnknown** object) = 0;  // 10
};

namespace survey {

class CObjectViewHost final : public com::Object<ISurveyToolSite> {
public:
    // hostObject: what GetHostObject hands out (may be null).
    void Init(IUnknown* tool, IBramwick* extension, IUnknown* editor, IUnknown* hostObject = nullptr);
    void SetActive(BOOL active);
    void SetReadOnly(BOOL readOnly);
    HRESULT NotifyEditSession();
    void ResetSketchState();
    HWND GetViewWindow();
    int TakeBackViewWindow(HWND window);
    HRESULT GetToolObject(IUnknown** out);
    void HandleKey(LONG key, LONG modifiers);
    void Detach();

    ISurveyObjectTool* Tool() const { return tool_; }
    bool AcceleratorsRegistered() const { return registered_; }
    HWND Holder() const { return holder_; }
    const ToolAcceleratorSet& Accelerators() const { return accelerators_; }

    // ISurveyToolSite
    HRESULT EnableAccelerators() override;
    HRESULT DisableAccelerators() override;
    HRESULT AcceleratorsChanged() override;
    HRESULT IsActive() override { return active_ ? S_OK : E_UNEXPECTED; }
    HRESULT EditingStateChanged() override;
    HRESULT DataStateChanged() override;
    HRESULT NewObject() override;
    HRESULT GetHostObject(IUnknown** object) override;

private:
    ~CObjectViewHost() override;
    HRESULT RebuildAccelerators();
    HRESULT Register();
    template <class State>
    HRESULT ReportState(WPARAM which);

    _com_ptr_t<ISurveyObjectTool> tool_;
    bool active_ = false;
    bool registered_ = false;
    bool viewTaken_ = false;
    _com_ptr_t<IUnknown> editor_;
    IBramwick* extension_ = nullptr;
    _com_ptr_t<IUnknown> hostObject_;
    ToolAcceleratorSet accelerators_;
    HWND holder_ = nullptr;
    HWND view_ = nullptr;
};

// What the object view pane uses of the extension.
struct ViewHostOwner {
    IBramwick* bramwick = nullptr;
    // The active tool's site; null when there is none.
    std::function<CObjectViewHost*()> activeSite;
    // Gives a view window back to the site that owns it (destroyed when none does).
    std::function<void(HWND)> takeBack;
};

class ObjectViewHostWnd final : public ExplorerPane, public CDialogImpl<ObjectViewHostWnd> {
public:
    enum { IDD = 11085 };
    static constexpr int kNoViewId = 11036, kSeparatorId = 11048;

    explicit ObjectViewHostWnd(ViewHostOwner owner);
    ~ObjectViewHostWnd() override;

    // ExplorerPane
    HWND CreatePane(HWND explorer) override;
    void DestroyPane() override;
    HWND Window() const override { return m_hWnd; }
    void Show(LONG itemId, IStream* state) override;
    void SaveState(IStream*) override {}
    LONG GetItemId() const override { return itemId_; }
    HRESULT HasSelection(VARIANT_BOOL* has) override;
    HRESULT GetSelection(IUnknown** selection) override;
    void Refresh() override;
    SIZE PreferredSize() override;
    HRESULT GetPreferredSize(int* width, int* height);

    void Layout(int width, int height, bool viewOnly);
    LONG ShownIndex() const { return shown_; }
    HWND HostedView() const { return hosted_; }
    ObjectNavigatorBar& Navigator() { return navigator_; }
    ObjectStateBar& StateBar() { return stateBar_; }
    HWND NoViewControl() const { return noView_; }

    BEGIN_MSG_MAP(ObjectViewHostWnd)
        MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
        MESSAGE_HANDLER(WM_DESTROY, OnDestroy)
        MESSAGE_HANDLER(WM_SIZE, OnSize)
        MESSAGE_HANDLER(WM_DRAWITEM, OnDrawItem)
        MESSAGE_HANDLER(kOfferKey, OnOfferKey)
        MESSAGE_HANDLER(kNavigatorRequest, OnNavigate)
        MESSAGE_HANDLER(kToolStateReport, OnToolState)
    END_MSG_MAP()

private:
    LRESULT OnInitDialog(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnDestroy(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnSize(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnDrawItem(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnOfferKey(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnNavigate(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnToolState(UINT, WPARAM, LPARAM, BOOL&);

    bool HasCurrentItem();
    void ReleaseView();
    void ShowNoView(bool show);
    void Band(int& band, int& sep, int& gap);
    void ReadStates();

    ViewHostOwner owner_;
    ObjectNavigatorBar navigator_;
    ObjectStateBar stateBar_;
    EtchedSeparatorWnd separator_;
    HWND hosted_ = nullptr;
    _com_ptr_t<ISurveyObjectView> view_;
    LONG shown_ = -1;
    LONG itemId_ = -1;
    HWND noView_ = nullptr;
};

}  // namespace survey
