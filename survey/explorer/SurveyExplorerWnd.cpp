#include "survey/explorer/SurveyExplorerWnd.h"

#include <cstdio>

#include "platform/ui/input.h"
#include "platform/ui/metrics.h"
#include "platform/ui/responder.h"
#include "platform/ui/window.h"
#include "platform/host/HostAccelerators.h"
#include "platform/host/HostCommandBars.h"
#include "survey/common/Module.h"
#include "survey/editor/ResultSets.h"
#include "survey/explorer/ModelessDialogHook.h"
#include "survey/explorer/bars/BarSupport.h"

namespace survey {

namespace {

constexpr UINT kTitleString = 11055;
constexpr UINT kHelpFileString = 11129;

VARIANT_BOOL Flag(bool b) { return b ? VARIANT_TRUE : VARIANT_FALSE; }

}  // namespace

SurveyExplorerWnd::SurveyExplorerWnd(ExplorerOwner owner)
    : owner_(std::move(owner)),
      toolbar_([this]() -> IApplication* { return owner_.application ? owner_.application() : nullptr; }) {}

SurveyExplorerWnd::~SurveyExplorerWnd() {
    if (toolbar_.IsWindow()) toolbar_.DestroyWindow();
    if (viewHost_) viewHost_->DestroyPane();
    viewHost_.reset();
    if (list_) list_->DestroyPane();
    list_.reset();
    if (blank_.IsWindow()) blank_.Close();
    streams_.clear();
    if (IsWindow()) DestroyWindow();
}

int SurveyExplorerWnd::Create(HWND owner) {
    if (IsWindow()) return 0;
    if (!CDialogImpl::Create(owner, ResourceInstance())) return 0;
    FocusActivePane();
    return 1;
}

ExplorerPane* SurveyExplorerWnd::Pane(LONG kind) const {
    if (kind == 1) return list_.get();
    if (kind == 2) return viewHost_.get();
    return nullptr;
}

bool SurveyExplorerWnd::CurrentItem(LONG& id, LONG& kind, std::u16string& name) {
    IBramwick* b = owner_.bramwick;
    LONG index = -1;
    if (!b || FAILED(b->GetCurrentIndex(&index)) || index < 0) return false;
    if (FAILED(b->GetItemId(index, &id)) || FAILED(b->GetItemViewKind(index, &kind))) return false;
    BSTR text = nullptr;
    if (SUCCEEDED(b->GetItemName(index, &text))) name = BstrText(text);
    SysFreeString(text);
    return true;
}

IStream* SurveyExplorerWnd::GetItemStream(StreamMode mode, LONG itemId) {
    const auto found = streams_.find(itemId);
    if (mode == StreamMode::Lookup) {
        if (found == streams_.end()) return nullptr;
        LARGE_INTEGER zero{};
        found->second->Seek(zero, STREAM_SEEK_SET, nullptr);
        return found->second.GetInterfacePtr();
    }
    if (found != streams_.end()) {
        ULARGE_INTEGER empty{};
        LARGE_INTEGER zero{};
        found->second->SetSize(empty);
        found->second->Seek(zero, STREAM_SEEK_SET, nullptr);
        return found->second.GetInterfacePtr();
    }
    _com_ptr_t<IStream> stream;
    if (FAILED(com::CreateMemoryStream(nullptr, 0, &stream)) || !stream) return nullptr;
    try {
        IStream* raw = stream.GetInterfacePtr();
        streams_.emplace(itemId, std::move(stream));
        return raw;
    } catch (...) {
        return nullptr;
    }
}

void SurveyExplorerWnd::DropItemState(LONG itemId) { streams_.erase(itemId); }

void SurveyExplorerWnd::SavePaneState(ExplorerPane& pane) {
    if (IStream* s = GetItemStream(StreamMode::Create, pane.GetItemId())) pane.SaveState(s);
}

void SurveyExplorerWnd::SaveAndDestroy(std::unique_ptr<ExplorerPane>& pane) {
    if (!pane) return;
    SavePaneState(*pane);
    pane->DestroyPane();
    pane.reset();
}

int SurveyExplorerWnd::ToolbarCurrentHeight() const { return toolbar_.IsWindow() ? toolbar_.GetCurrentHeight() : 0; }

RECT SurveyExplorerWnd::PaneRect() {
    RECT r{};
    GetClientRect(&r);
    if (toolbar_.IsWindow()) r.top = ToolbarCurrentHeight();
    return r;
}

void SurveyExplorerWnd::FitRectToWorkArea(RECT& rect) {
    RECT work{};
    if (!SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0)) work = RECT{0, 0, 800, 600};
    const auto shift = [&rect](LONG dx, LONG dy) { OffsetRect(&rect, dx, dy); };
    if (rect.right > work.right) shift(work.right - rect.right, 0);
    if (rect.bottom > work.bottom) shift(0, work.bottom - rect.bottom);
    if (rect.left < work.left) shift(work.left - rect.left, 0);
    if (rect.top < work.top) shift(0, work.top - rect.top);
}

void SurveyExplorerWnd::SizeWindow(int w, int h) {
    rect_.right = rect_.left + w;
    rect_.bottom = rect_.top + h;
    FitRectToWorkArea(rect_);
    const RECT r = rect_;
    MoveWindow(r, TRUE);
}

void SurveyExplorerWnd::ShowCurrentView() {
    if (!IsWindow()) return;
    LONG index = -1;
    if (owner_.bramwick) owner_.bramwick->GetCurrentIndex(&index);
    if (index == -1) {
        if (list_)
            SaveAndDestroy(list_);
        else
            SaveAndDestroy(viewHost_);
        const RECT r = PaneRect();
        if (!blank_.IsWindow() && blank_.Create(m_hWnd)) {
            blank_.MoveWindow(r, TRUE);
            blank_.ShowWindow(SW_SHOW);
        }
        BSTR blank = blank_.GetTitle();
        SetWindowTextW(m_hWnd, (ResourceText(kTitleString) + u" - " + BstrText(blank)).c_str());
        SysFreeString(blank);
        SizeWindow(400, 400 + ToolbarCurrentHeight());
        return;
    }
    if (blank_.IsWindow()) PostMessage(kDeferredWork, 1, 0);
    LONG id = 0, kind = 0;
    std::u16string name;
    if (!CurrentItem(id, kind, name)) {
        if (list_)
            SaveAndDestroy(list_);
        else
            SaveAndDestroy(viewHost_);
        return;
    }
    if (list_ && kind != 1)
        SaveAndDestroy(list_);
    else if (viewHost_ && kind != 2)
        SaveAndDestroy(viewHost_);
    const RECT r = PaneRect();
    std::unique_ptr<ExplorerPane>& pane = kind == 1 ? list_ : viewHost_;
    if (kind != 1 && kind != 2) return;
    if (!pane) {
        if (!owner_.makePane) return;
        pane = owner_.makePane(kind);
        if (!pane) return;
        HWND w = pane->CreatePane(m_hWnd);
        if (!w) {
            pane.reset();
            return;
        }
        ::MoveWindow(w, r.left, r.top, r.right - r.left, r.bottom - r.top, TRUE);
        pane->Show(id, GetItemStream(StreamMode::Lookup, id));
        if (kind == 1) ::ShowWindow(w, SW_SHOW);
    } else {
        SavePaneState(*pane);
        pane->Show(id, GetItemStream(StreamMode::Lookup, id));
    }
    if (kind == 1) {
        SizeWindow(listWidth_, listHeight_);
        return;
    }
    SIZE size = pane->PreferredSize();
    if (toolbarVisible_) size.cy += ToolbarCurrentHeight();
    SizeWindow(size.cx, size.cy);
    ::ShowWindow(pane->Window(), SW_SHOW);
}

std::u16string SurveyExplorerWnd::ObjectIdText() {
    _com_ptr_t<ISurveyObject> object;
    if (!owner_.bramwick || FAILED(owner_.bramwick->GetCurrentObject(&object)) || !object) return {};
    VARIANT_BOOL isNew = VARIANT_FALSE;
    if (FAILED(object->get_IsNew(&isNew))) return {};
    if (isNew) return u"*";
    LONG id = 0;
    if (FAILED(object->get_ID(&id))) return {};
    char text[24];
    std::snprintf(text, sizeof text, "%ld", static_cast<long>(id));
    return std::u16string(text, text + std::char_traits<char>::length(text));
}

std::u16string SurveyExplorerWnd::CaptionText() {
    std::u16string title = ResourceText(kTitleString);
    LONG id = 0, kind = 0;
    std::u16string name;
    if (!CurrentItem(id, kind, name)) return title + u" - []";
    std::u16string text;
    _com_ptr_t<ISurveyObject> object;
    _com_ptr_t<ISurveyClass> cls;
    if (owner_.bramwick && SUCCEEDED(owner_.bramwick->GetCurrentObject(&object)) && object) object->get_Class(&cls);
    BSTR b = nullptr;
    if (owner_.bramwick && SUCCEEDED(owner_.bramwick->GetCurrentObjectText(&b))) text = BstrText(b);
    SysFreeString(b);
    if (text.empty() && cls) {
        b = nullptr;
        if (SUCCEEDED(cls->get_Name(&b))) text = BstrText(b);
        SysFreeString(b);
    }
    title += u" | " + name + u" [" + text;
    const std::u16string idText = ObjectIdText();
    if (!idText.empty()) title += u" " + idText;
    return title + u"]";
}

void SurveyExplorerWnd::UpdateTitle() {
    if (IsWindow()) SetWindowTextW(m_hWnd, CaptionText().c_str());
}

void SurveyExplorerWnd::UpdateCaption() {
    if (!IsWindow() || (!list_ && !viewHost_)) return;
    UpdateTitle();
    if (list_) {
        list_->Refresh();
        return;
    }
    viewHost_->Refresh();
    SIZE size = viewHost_->PreferredSize();
    if (toolbarVisible_) size.cy += ToolbarCurrentHeight();
    SizeWindow(size.cx, size.cy);
}

void SurveyExplorerWnd::FocusActivePane() {
    if (IsWindow() && GetActiveWindow() != m_hWnd) return;
    if (list_) list_->Focus();
}

void SurveyExplorerWnd::LayoutPanes(int width, int height) {
    int top = 0;
    if (toolbar_.IsWindow()) {
        toolbar_.MoveWindow(0, 0, width, kToolbarHeight, TRUE);
        top = kToolbarHeight;
    }
    HWND pane = blank_.IsWindow() ? blank_.m_hWnd : list_ ? list_->Window() : viewHost_ ? viewHost_->Window() : nullptr;
    if (pane) ::MoveWindow(pane, 0, top, width, height - top, TRUE);
}

HRESULT SurveyExplorerWnd::SetToolbarVisible(BOOL visible) {
    visible = visible ? TRUE : FALSE;
    if (visible == toolbarVisible_) return S_OK;
    toolbarVisible_ = visible;
    if (!IsWindow()) return S_OK;
    if (toolbarVisible_ && !toolbar_.IsWindow()) {
        if (!toolbar_.Create(m_hWnd, kToolbarId)) return E_FAIL;
    } else if (!toolbarVisible_ && toolbar_.IsWindow()) {
        toolbar_.DestroyWindow();
    }
    RECT c{};
    GetClientRect(&c);
    LayoutPanes(c.right, c.bottom);
    return S_OK;
}

void SurveyExplorerWnd::UpdateToolbar() {
    if (toolbar_.IsWindow()) toolbar_.Update();
}

void SurveyExplorerWnd::SuspendKeyboardHandling(BOOL suspend) {
    if (!IsWindow()) return;
    if (suspend)
        ModelessDialogHook::UnregisterWindow(m_hWnd);
    else
        ModelessDialogHook::RegisterWindow(m_hWnd);
}

HRESULT SurveyExplorerWnd::HasActiveSelection(VARIANT_BOOL* has) {
    if (list_) return list_->HasSelection(has);
    if (viewHost_) return viewHost_->HasSelection(has);
    if (!has) return E_POINTER;
    *has = VARIANT_FALSE;
    return S_OK;
}

HRESULT SurveyExplorerWnd::GetActiveObject(IUnknown** object) {
    if (list_) return list_->GetSelection(object);
    if (viewHost_) return viewHost_->GetSelection(object);
    if (!object) return E_POINTER;
    *object = nullptr;
    return S_OK;
}

HRESULT SurveyExplorerWnd::GetActiveSurveyObject(ISurveyObject** object) {
    if (!object) return E_POINTER;
    *object = nullptr;
    if (list_) return list_->GetActiveSurveyObject(object);
    if (viewHost_ && owner_.bramwick) return owner_.bramwick->GetCurrentObject(object);
    return S_OK;
}

LRESULT SurveyExplorerWnd::OnInitDialog(UINT, WPARAM, LPARAM, BOOL&) {
    if (toolbarVisible_ && !toolbar_.IsWindow()) toolbar_.Create(m_hWnd, kToolbarId);
    FitRectToWorkArea(rect_);
    const RECT r = rect_;
    MoveWindow(r, TRUE);
    ModelessDialogHook::RegisterWindow(m_hWnd);
    ShowCurrentView();
    UpdateCaption();
    ShowWindow(SW_SHOW);
    return 0;
}

LRESULT SurveyExplorerWnd::OnCancel(WORD, WORD, HWND, BOOL&) {
    if (owner_.close)
        owner_.close();
    else
        DestroyWindow();
    return 0;
}

LRESULT SurveyExplorerWnd::OnHelp(UINT, WPARAM, LPARAM lParam, BOOL&) {
    const HELPINFO* info = reinterpret_cast<const HELPINFO*>(lParam);
    if (!info || info->iCtrlId == -1) return TRUE;
    int context = 0;
    if (::GetDlgItem(m_hWnd, info->iCtrlId)) {
        context = info->iCtrlId;
    } else if (info->iContextType == HELPINFO_WINDOW) {
        HWND at = WindowFromPoint(info->MousePos);
        // Down to the deepest child at the point.
        for (HWND child = at; child;) {
            POINT p = info->MousePos;
            ::ScreenToClient(child, &p);
            HWND next = ChildWindowFromPoint(child, p);
            if (!next || next == child) break;
            at = child = next;
        }
        HWND grandparent = at ? ::GetParent(::GetParent(at)) : nullptr;
        if (!grandparent) return TRUE;
        context = ::GetDlgCtrlID(grandparent);
    } else {
        return TRUE;
    }
    WinHelpW(m_hWnd, ResourceText(kHelpFileString).c_str(), HELP_CONTEXTPOPUP, static_cast<ULONG_PTR>(context));
    return TRUE;
}

LRESULT SurveyExplorerWnd::OnActivate(UINT, WPARAM, LPARAM, BOOL&) {
    FocusActivePane();
    if (owner_.stateChanged) owner_.stateChanged();
    return 0;
}

LRESULT SurveyExplorerWnd::OnDestroy(UINT, WPARAM, LPARAM, BOOL& handled) {
    // Between a new pane and the deferred close of the blank pane both
    // stand: end both, so no pane outlives its window.
    if (blank_.IsWindow()) blank_.Close();
    if (list_) {
        list_->DestroyPane();
        list_.reset();
    } else if (viewHost_) {
        viewHost_->DestroyPane();
        viewHost_.reset();
    }
    ModelessDialogHook::UnregisterWindow(m_hWnd);
    streams_.clear();
    handled = FALSE;
    return 0;
}

LRESULT SurveyExplorerWnd::OnSize(UINT, WPARAM, LPARAM lParam, BOOL& handled) {
    GetWindowRect(&rect_);
    LONG id = 0, kind = 0;
    std::u16string name;
    if (CurrentItem(id, kind, name) && kind == 1) {
        listWidth_ = rect_.right - rect_.left;
        listHeight_ = rect_.bottom - rect_.top;
    }
    LayoutPanes(LOWORD(lParam), HIWORD(lParam));
    handled = FALSE;
    return 0;
}

LRESULT SurveyExplorerWnd::OnMove(UINT, WPARAM, LPARAM, BOOL& handled) {
    GetWindowRect(&rect_);
    handled = FALSE;
    return 0;
}

LRESULT SurveyExplorerWnd::OnDeferredWork(UINT, WPARAM wParam, LPARAM, BOOL&) {
    if (wParam == 1 && blank_.IsWindow()) {
        blank_.Close();
        // Resizes meanwhile laid out the blank pane; the new pane gets the
        // client area now.
        RECT c{};
        GetClientRect(&c);
        LayoutPanes(c.right, c.bottom);
    }
    return 0;
}

HWND SurveyExplorerWnd::GetFocusedChild() const {
    for (HWND w = GetFocus(); w; w = ::GetParent(w))
        if (::GetParent(w) == m_hWnd) return w;
    return nullptr;
}

bool SurveyExplorerWnd::OfferToHost(const MSG& message, DWORD modifiers) {
    IApplication* app = owner_.application ? owner_.application() : nullptr;
    if (!app) return false;
    _com_ptr_t<IHostDocument> document;
    if (FAILED(app->get_Document(&document)) || !document) return false;
    _com_ptr_t<IHostDocumentCommands> commands;
    if (FAILED(document->QueryInterface(IID_IHostDocumentCommands, reinterpret_cast<void**>(&commands))) || !commands)
        return false;
    _com_ptr_t<IHostAcceleratorTable> table;
    if (FAILED(commands->get_AcceleratorTable(&table)) || !table) return false;
    _com_ptr_t<IHostAccelerator> accelerator;
    if (FAILED(table->FindByKey(static_cast<LONG>(message.wParam), Flag(modifiers & kModCtrl),
                                Flag(modifiers & kModAlt), Flag(modifiers & kModShift), &accelerator)) ||
        !accelerator)
        return false;
    VARIANT command;
    VariantInit(&command);
    bool done = false;
    if (SUCCEEDED(accelerator->get_CommandID(&command)) && command.vt == VT_UNKNOWN && command.punkVal) {
        _com_ptr_t<IUnknown> bars;
        _com_ptr_t<IHostCommandBars> found;
        if (SUCCEEDED(commands->get_CommandBars(&bars)) && bars &&
            SUCCEEDED(bars->QueryInterface(IID_IHostCommandBars, reinterpret_cast<void**>(&found))) && found) {
            _com_ptr_t<IHostCommandItem> commandItem;
            if (SUCCEEDED(found->Find(command, VARIANT_FALSE, VARIANT_FALSE, &commandItem)) && commandItem) {
                commandItem->Execute();
                done = true;
            }
        }
    }
    VariantClear(&command);
    return done;
}

LRESULT SurveyExplorerWnd::OnOfferKey(UINT, WPARAM wParam, LPARAM lParam, BOOL&) {
    const MSG* message = reinterpret_cast<const MSG*>(wParam);
    if (!message) return 0;
    HWND active = GetActiveWindow();
    if (IApplication* app = owner_.application ? owner_.application() : nullptr) {
        LONG main = 0;
        if (SUCCEEDED(app->get_hWnd(&main)) && main) {
            HWND mainWindow = reinterpret_cast<HWND>(static_cast<INT_PTR>(main));
            if (active != mainWindow && active != m_hWnd) return 0;
        }
    }
    HWND pane = list_ ? list_->Window() : viewHost_ ? viewHost_->Window() : blank_.IsWindow() ? blank_.m_hWnd : nullptr;
    if (pane && ::SendMessageW(pane, kOfferKey, wParam, lParam)) return 1;
    if (active != m_hWnd) return 0;
    const bool down = message->message == WM_KEYDOWN;
    const WPARAM key = message->wParam;
    if (down && (key == VK_CANCEL || key == VK_ESCAPE || key == VK_EXECUTE)) return 1;
    HWND focused = GetFocusedChild();
    if (down) {
        if (key == VK_RETURN && focused) {
            ::SendMessageW(focused, WM_NEXTDLGCTL, 0, 0);
            return 1;
        }
        const bool reserved = key == VK_DELETE || key == VK_LEFT || key == VK_RIGHT || key == VK_UP || key == VK_DOWN;
        if (!reserved && OfferToHost(*message, static_cast<DWORD>(lParam))) return 1;
    }
    return focused ? IsDialogMessageW(focused, const_cast<MSG*>(message)) : 0;
}

}  // namespace survey
