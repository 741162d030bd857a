// The Survey Explorer: a modeless popup owned by the host's main window
// that shows the current entry of the extension's history in one pane (the
// blank pane with no entry, the object list for kind 1, the object view
// host for kind 2) below an optional toolbar, keeps each item's pane state
// in a stream of its own, and passes unclaimed shortcut keys to the host's
// accelerators.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "platform/atl/window.h"
#include "platform/com/ptr.h"
#include "platform/com/stream.h"
#include "survey/editor/Bramwick.h"
#include "survey/explorer/BlankPane.h"
#include "survey/explorer/Messages.h"
#include "survey/explorer/bars/ExplorerToolbarWnd.h"

namespace survey {

// What the explorer asks of the pane that shows an item.
class ExplorerPane {
public:
    virtual ~ExplorerPane() = default;
    // The pane's child window of the explorer; null on failure.
    virtual HWND CreatePane(HWND explorer) = 0;
    virtual void DestroyPane() = 0;
    virtual HWND Window() const = 0;
    virtual void Show(LONG itemId, IStream* state) = 0;
    virtual void SaveState(IStream* stream) = 0;
    virtual LONG GetItemId() const = 0;
    virtual HRESULT HasSelection(VARIANT_BOOL* has) = 0;
    virtual HRESULT GetSelection(IUnknown** selection) = 0;
    virtual void Refresh() = 0;
    // The keyboard focus: the list takes it, the object view host does not.
    virtual void Focus() {}
    // The window size the pane asks for (the object view host's).
    virtual SIZE PreferredSize() { return SIZE{200, 300}; }
    // The survey object the pane shows as active (the list's current row).
    virtual HRESULT GetActiveSurveyObject(ISurveyObject** object) {
        *object = nullptr;
        return S_OK;
    }
};

// What the explorer uses of its extension.
struct ExplorerOwner {
    IBramwick* bramwick = nullptr;
    // The host application; may be null.
    std::function<IApplication*()> application;
    // Closing the explorer (the close box).
    std::function<void()> close;
    // After activation changes.
    std::function<void()> stateChanged;
    // Makes the pane of a view kind (1 list, 2 object view host); null: none.
    std::function<std::unique_ptr<ExplorerPane>(LONG kind)> makePane;
};

class SurveyExplorerWnd : public CDialogImpl<SurveyExplorerWnd> {
public:
    enum { IDD = 11081 };
    static constexpr UINT kToolbarId = 11020;
    static constexpr int kToolbarHeight = 28;
    enum class StreamMode { Lookup, Create };

    explicit SurveyExplorerWnd(ExplorerOwner owner);
    ~SurveyExplorerWnd() override;

    // 1, or 0 when the window exists already or cannot be made.
    int Create(HWND owner);
    void ShowCurrentView();
    void UpdateCaption();
    void UpdateTitle();
    void FocusActivePane();
    void DropItemState(LONG itemId);
    HRESULT SetToolbarVisible(BOOL visible);
    BOOL GetToolbarVisible() const { return toolbarVisible_; }
    void UpdateToolbar();
    void SuspendKeyboardHandling(BOOL suspend);
    HRESULT HasActiveSelection(VARIANT_BOOL* has);
    HRESULT GetActiveObject(IUnknown** object);
    HRESULT GetActiveSurveyObject(ISurveyObject** object);

    // The window rectangle kept (screen), saved with the document.
    RECT WindowRect() const { return rect_; }
    void SetWindowRect(const RECT& r) { rect_ = r; }
    SIZE ListSize() const { return SIZE{listWidth_, listHeight_}; }
    // Not add-referenced: the map keeps the stream.
    IStream* GetItemStream(StreamMode mode, LONG itemId);
    std::size_t ItemStreamCount() const { return streams_.size(); }

    // The rectangle moved into the work area, its size kept, its top-left
    // corner inside when it is larger.
    static void FitRectToWorkArea(RECT& rect);
    void LayoutPanes(int width, int height);

    bool BlankShown() const { return blank_.IsWindow() != FALSE; }
    // The list (kind 1) or object view host (kind 2) while shown; null else.
    ExplorerPane* Pane(LONG kind) const;
    HWND ToolbarWindow() const { return toolbar_.IsWindow() ? toolbar_.m_hWnd : nullptr; }

    // WM_SETFOCUS first: the dialog's default focus handling never runs.
    BEGIN_MSG_MAP(SurveyExplorerWnd)
        MESSAGE_HANDLER(WM_SETFOCUS, OnSetFocus)
        MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
        COMMAND_ID_HANDLER(IDCANCEL, OnCancel)
        MESSAGE_HANDLER(WM_HELP, OnHelp)
        MESSAGE_HANDLER(WM_ACTIVATE, OnActivate)
        MESSAGE_HANDLER(WM_DESTROY, OnDestroy)
        MESSAGE_HANDLER(WM_SIZE, OnSize)
        MESSAGE_HANDLER(WM_MOVE, OnMove)
        MESSAGE_HANDLER(kOfferKey, OnOfferKey)
        MESSAGE_HANDLER(kDeferredWork, OnDeferredWork)
    END_MSG_MAP()

private:
    LRESULT OnSetFocus(UINT, WPARAM, LPARAM, BOOL&) { return TRUE; }
    LRESULT OnInitDialog(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnCancel(WORD, WORD, HWND, BOOL&);
    LRESULT OnHelp(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnActivate(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnDestroy(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnSize(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnMove(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnOfferKey(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnDeferredWork(UINT, WPARAM, LPARAM, BOOL&);

    std::u16string CaptionText();
    // The current item's id, view kind and name; false when there is none.
    bool CurrentItem(LONG& id, LONG& kind, std::u16string& name);
    void SaveAndDestroy(std::unique_ptr<ExplorerPane>& pane);
    void SavePaneState(ExplorerPane& pane);
    RECT PaneRect();
    int ToolbarCurrentHeight() const;
    void SizeWindow(int w, int h);
    std::u16string ObjectIdText();
    HWND GetFocusedChild() const;
    bool OfferToHost(const MSG& message, DWORD modifiers);

    ExplorerOwner owner_;
    std::map<LONG, _com_ptr_t<IStream>> streams_;
    BlankPane blank_;
    std::unique_ptr<ExplorerPane> list_, viewHost_;
    ExplorerToolbarWnd toolbar_;
    BOOL toolbarVisible_ = TRUE;
    LONG listWidth_ = 600, listHeight_ = 400;
    RECT rect_{200, 200, 500, 500};
    bool registered_ = false;
};

}  // namespace survey
