#include "survey/explorer/panes/ObjectViewHost.h"

#include <algorithm>

#include "platform/com/classes.h"
#include "platform/host/HostAccelerators.h"
#include "platform/host/HostApplication.h"
#include "platform/ui/controls/static.h"
#include "platform/ui/metrics.h"
#include "survey/commands/AcceleratorCommands.h"
#include "survey/common/Module.h"
#include "survey/editor/ResultSets.h"

namespace survey {

namespace {
constexpr UINT kForwardMessage = 0x037F;
constexpr int kNoViewBitmap = 11109;
constexpr UINT kNoViewText = 11014, kNewText = 11011;
}  // namespace

// ---- The site ---------------------------------------------------------------

CObjectViewHost::~CObjectViewHost() { Detach(); }

void CObjectViewHost::Init(IUnknown* tool, IBramwick* extension, IUnknown* editor, IUnknown* hostObject) {
    tool_ = _com_ptr_t<ISurveyObjectTool>(tool);
    extension_ = extension;
    editor_ = editor;
    hostObject_ = hostObject;
}

void CObjectViewHost::SetActive(BOOL active) {
    active_ = active != FALSE;
    if (!tool_) return;
    if (active_) {
        tool_->Activate();
        RebuildAccelerators();
        // Keys the tool enabled while activating were registered from the
        // table before the rebuild: the host gets the rebuilt one.
        if (registered_) Register();
        VARIANT_BOOL features = VARIANT_FALSE;
        if (SUCCEEDED(tool_->get_CanCreateFeatures(&features)) && features) {
            VARIANT_BOOL shared = VARIANT_FALSE;
            _com_ptr_t<IBramwickToolHost> host(extension_);
            if (host && SUCCEEDED(host->GetSharedToolFlag(&shared))) tool_->put_SketchCommandState(shared);
        }
    } else {
        accelerators_.Clear();
        tool_->Deactivate();
        // The keys left the host with the table: the next activation's
        // EnableAccelerators must put them back.
        registered_ = false;
    }
}

void CObjectViewHost::SetReadOnly(BOOL readOnly) {
    if (active_ && tool_) tool_->put_ReadOnly(readOnly ? VARIANT_TRUE : VARIANT_FALSE);
}

HRESULT CObjectViewHost::NotifyEditSession() { return tool_ ? tool_->EditSessionChanged() : E_FAIL; }

void CObjectViewHost::ResetSketchState() {
    if (!registered_ || !tool_) return;
    _com_ptr_t<ISurveyMapTool> map(tool_.GetInterfacePtr());
    if (!map) return;
    VARIANT_BOOL features = VARIANT_FALSE;
    if (SUCCEEDED(tool_->get_CanCreateFeatures(&features)) && features) tool_->put_SketchCommandState(VARIANT_FALSE);
    VARIANT_BOOL complete = VARIANT_FALSE;
    map->get_SketchComplete(&complete);
}

HRESULT CObjectViewHost::RebuildAccelerators() {
    accelerators_.Clear();
    _com_ptr_t<IUID> id;
    HRESULT hr = CoCreateInstance(CLSID_UID, nullptr, CLSCTX_ALL, IID_IUID, reinterpret_cast<void**>(&id));
    if (FAILED(hr)) return hr;
    _com_ptr_t<ISurveyMapTool> map(tool_.GetInterfacePtr());
    if (!map) return S_OK;
    VARIANT text;
    VariantInit(&text);
    text.vt = VT_BSTR;
    text.bstrVal = NewBstr(com::GuidText(CLSID_ToolAccel));
    id->put_Value(text);
    VariantClear(&text);
    int count = 0;
    if (FAILED(map->get_AcceleratorCount(&count))) count = 0;
    VARIANT command;
    VariantInit(&command);
    command.vt = VT_UNKNOWN;
    command.punkVal = id.GetInterfacePtr();
    for (int i = 0; i < count; ++i) {
        int key = 0, modifiers = 0;
        if (FAILED(map->GetAccelerator(i, &key, &modifiers))) continue;
        VARIANT_BOOL added = VARIANT_FALSE;
        accelerators_.Add(command, key, (modifiers & kModCtrl) ? VARIANT_TRUE : VARIANT_FALSE,
                          (modifiers & kModAlt) ? VARIANT_TRUE : VARIANT_FALSE,
                          (modifiers & kModShift) ? VARIANT_TRUE : VARIANT_FALSE, &added);
    }
    return S_OK;
}

HRESULT CObjectViewHost::Register() {
    if (!extension_) return E_FAIL;
    _com_ptr_t<IUnknown> unk;
    HRESULT hr = extension_->GetApplication(&unk);
    if (FAILED(hr)) return hr;
    _com_ptr_t<IApplication> app(unk);
    if (!app) return E_NOINTERFACE;
    _com_ptr_t<IHostDocument> document;
    if (FAILED(hr = app->get_Document(&document))) return hr;
    _com_ptr_t<IHostDocumentCommands> commands(document.GetInterfacePtr());
    if (!commands) return E_NOINTERFACE;
    return accelerators_.Install(commands);
}

HRESULT CObjectViewHost::EnableAccelerators() {
    if (!active_) return E_UNEXPECTED;
    if (!registered_) {
        Register();
        registered_ = true;
    }
    return S_OK;
}

HRESULT CObjectViewHost::DisableAccelerators() {
    if (!active_) return E_UNEXPECTED;
    if (registered_) {
        accelerators_.Uninstall();
        registered_ = false;
    }
    return S_OK;
}

HRESULT CObjectViewHost::AcceleratorsChanged() {
    if (!active_) return E_UNEXPECTED;
    RebuildAccelerators();
    if (registered_) Register();
    return S_OK;
}

template <class State>
HRESULT CObjectViewHost::ReportState(WPARAM which) {
    if (!active_) return E_UNEXPECTED;
    _com_ptr_t<State> state(tool_.GetInterfacePtr());
    if (!state) return E_FAIL;
    int value = 0;
    const HRESULT hr = state->get_ReportedState(&value);
    if (FAILED(hr)) return hr;
    HWND parent = view_ ? ::GetParent(view_) : nullptr;
    if (!parent || !::IsWindow(parent)) return E_FAIL;
    // A parked view's report goes nowhere: the holder is a plain static.
    if (parent != holder_) ::SendMessageW(parent, kToolStateReport, which, value);
    return S_OK;
}

HRESULT CObjectViewHost::EditingStateChanged() { return ReportState<IObjectEditingState>(2); }
HRESULT CObjectViewHost::DataStateChanged() { return ReportState<IObjectDataState>(1); }

HRESULT CObjectViewHost::NewObject() {
    if (!active_) return E_UNEXPECTED;
    if (!tool_ || !extension_) return S_FALSE;
    LONG state = 0;
    if (FAILED(extension_->GetEditState(&state))) return E_UNEXPECTED;
    if (state == 0 || state == 3) return S_FALSE;
    VARIANT_BOOL can = VARIANT_FALSE;
    HRESULT hr = tool_->get_CanCreateObject(&can);
    if (FAILED(hr)) return hr;
    if (!can) return S_FALSE;
    _com_ptr_t<IUnknown> made;
    if (FAILED(hr = tool_->CreateObject(&made))) return hr;
    if (!made) return S_FALSE;
    BSTR name = nullptr;
    if (FAILED(hr = tool_->get_NewObjectName(&name))) return hr;
    _com_ptr_t<ISingleObjResSetDef> def;
    hr = CoCreateInstance(CLSID_SingleObjResSetDef, nullptr, CLSCTX_ALL, IID_ISingleObjResSetDef,
                          reinterpret_cast<void**>(&def));
    if (SUCCEEDED(hr)) hr = def->Set(name, _com_ptr_t<ISurveyObject>(made));
    SysFreeString(name);
    if (FAILED(hr)) return hr;
    BSTR text = NewBstr(ModuleText(kNewText));
    hr = extension_->Add(text, def, 2, nullptr);
    SysFreeString(text);
    return hr;
}

HRESULT CObjectViewHost::GetHostObject(IUnknown** object) {
    if (!active_) return E_UNEXPECTED;
    if (!object) return E_POINTER;
    *object = _com_ptr_t<IUnknown>(hostObject_).Detach();
    return S_OK;
}

HWND CObjectViewHost::GetViewWindow() {
    if (!viewTaken_) {
        viewTaken_ = true;
        _com_ptr_t<ISurveyObjectView> view(tool_.GetInterfacePtr());
        HWND w = nullptr;
        if (view && SUCCEEDED(view->get_Window(&w)) && w && ::IsWindow(w)) {
            view_ = w;
            if (!holder_)
                holder_ = ::CreateWindowExW(0, u"STATIC", u"", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
            ::SetParent(view_, holder_);
        }
    }
    return view_ && ::IsWindow(view_) ? view_ : nullptr;
}

int CObjectViewHost::TakeBackViewWindow(HWND window) {
    if (!viewTaken_ || !view_ || !holder_ || !::IsWindow(view_) || !::IsWindow(holder_) || window != view_) return 0;
    if (::GetParent(view_) != holder_) {
        ::ShowWindow(view_, SW_HIDE);
        ::SetParent(view_, holder_);
    }
    return 1;
}

HRESULT CObjectViewHost::GetToolObject(IUnknown** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    return tool_ ? tool_->get_HostedObject(out) : S_OK;
}

void CObjectViewHost::HandleKey(LONG key, LONG modifiers) {
    if (!(modifiers & kModAlt) || !extension_) return;
    LONG index = -1, count = 0;
    extension_->GetObjectIndex(&index);
    extension_->GetObjectCount(&count);
    switch (key) {
        case VK_PRIOR:
            if (index - 1 >= 0) extension_->SetObjectIndex(index - 1);
            break;
        case VK_NEXT:
            if (index + 1 < count) extension_->SetObjectIndex(index + 1);
            break;
        case VK_HOME: extension_->SetObjectIndex(0); break;
        case VK_END:
            if (count > 0) extension_->SetObjectIndex(count - 1);
            break;
        case VK_INSERT: NewObject(); break;
        default: break;
    }
}

void CObjectViewHost::Detach() {
    accelerators_.Clear();
    if (view_ && holder_ && ::IsWindow(view_) && ::IsWindow(holder_) && ::GetParent(view_) == holder_)
        ::DestroyWindow(view_);
    view_ = nullptr;
    if (holder_ && ::IsWindow(holder_)) ::DestroyWindow(holder_);
    holder_ = nullptr;
    viewTaken_ = false;
    extension_ = nullptr;
    tool_ = nullptr;
    editor_ = nullptr;
    hostObject_ = nullptr;
}

// ---- The pane ---------------------------------------------------------------

ObjectViewHostWnd::ObjectViewHostWnd(ViewHostOwner owner) : owner_(std::move(owner)), navigator_(1) {}

ObjectViewHostWnd::~ObjectViewHostWnd() {
    if (m_hWnd) DestroyWindow();
}

HWND ObjectViewHostWnd::CreatePane(HWND explorer) {
    if (m_hWnd) return m_hWnd;
    return CDialogImpl::Create(explorer, ResourceInstance());
}

void ObjectViewHostWnd::DestroyPane() {
    if (m_hWnd) DestroyWindow();
}

LRESULT ObjectViewHostWnd::OnInitDialog(UINT, WPARAM, LPARAM, BOOL&) {
    noView_ = ::CreateWindowExW(0, u"STATIC", u"", WS_CHILD | SS_OWNERDRAW, 0, 0, 10, 10, m_hWnd,
                                reinterpret_cast<HMENU>(static_cast<INT_PTR>(kNoViewId)), nullptr, nullptr);
    navigator_.Create(m_hWnd);
    navigator_.ShowControls(TRUE, TRUE);
    stateBar_.Create(m_hWnd);
    stateBar_.EnableEditState(TRUE);
    stateBar_.EnableObjectState(TRUE);
    if (stateBar_.m_hWnd) stateBar_.ShowWindow(SW_SHOW);
    separator_.Create(m_hWnd, 0, 0, 10, kSeparatorId);
    return TRUE;
}

LRESULT ObjectViewHostWnd::OnDestroy(UINT, WPARAM, LPARAM, BOOL& handled) {
    ReleaseView();
    noView_ = nullptr;
    handled = FALSE;
    return 0;
}

LRESULT ObjectViewHostWnd::OnSize(UINT, WPARAM, LPARAM lParam, BOOL& handled) {
    Layout(LOWORD(lParam), HIWORD(lParam), false);
    handled = FALSE;
    return 0;
}

bool ObjectViewHostWnd::HasCurrentItem() {
    LONG index = -1;
    return owner_.bramwick && SUCCEEDED(owner_.bramwick->GetCurrentIndex(&index)) && index >= 0;
}

void ObjectViewHostWnd::Band(int& band, int& sep, int& gap) {
    band = std::max(ObjectStateBar::GetHeight(), 0);
    sep = gap = 0;
    if (HasCurrentItem()) {
        RECT r{};
        if (navigator_.m_hWnd) navigator_.GetWindowRect(&r);
        band = r.bottom - r.top;
        sep = EtchedSeparatorWnd::GetHeight();
        gap = 2;
    }
}

void ObjectViewHostWnd::Layout(int width, int height, bool viewOnly) {
    int band = 0, sep = 0, gap = 0;
    Band(band, sep, gap);
    const RECT content{0, 0, width, height - band - sep - gap};
    if (hosted_)
        ::MoveWindow(hosted_, content.left, content.top, content.right, std::max<LONG>(content.bottom, 0), TRUE);
    if (viewOnly) return;
    if (noView_) {
        ::MoveWindow(noView_, 0, 0, content.right, std::max<LONG>(content.bottom, 0), TRUE);
        ::InvalidateRect(noView_, nullptr, TRUE);
    }
    if (separator_.IsWindow()) separator_.Move(0, height - band - sep, width);
    const int sw = stateBar_.m_hWnd ? stateBar_.GetWidth() : 0;
    if (stateBar_.m_hWnd) stateBar_.MoveWindow(2, height - band, sw, band);
    if (navigator_.m_hWnd) navigator_.MoveWindow(sw + 8, height - band, width - sw - 8, band);
}

void ObjectViewHostWnd::Show(LONG itemId, IStream*) {
    itemId_ = itemId;
    // Below any index, so that Show refreshes even without a current item.
    shown_ = -2;
    Refresh();
    if (shown_ < -1) shown_ = -1;
}

void ObjectViewHostWnd::ShowNoView(bool show) {
    if (noView_) ::ShowWindow(noView_, show ? SW_SHOW : SW_HIDE);
}

void ObjectViewHostWnd::ReleaseView() {
    if (hosted_) {
        HWND w = hosted_;
        hosted_ = nullptr;
        if (owner_.takeBack) owner_.takeBack(w);
    }
    view_ = nullptr;
}

void ObjectViewHostWnd::Refresh() {
    LONG cur = -1, count = 0;
    const bool item = HasCurrentItem();
    if (item && owner_.bramwick) {
        owner_.bramwick->GetObjectIndex(&cur);
        owner_.bramwick->GetObjectCount(&count);
    }
    if (cur == shown_) return;
    shown_ = cur;
    const bool band = item && cur >= 0;
    if (separator_.IsWindow()) separator_.Show(band ? SW_SHOW : SW_HIDE);
    if (navigator_.m_hWnd) {
        navigator_.ShowWindow(band ? SW_SHOW : SW_HIDE);
        if (band) navigator_.SetPosition(cur + 1, count);
        else navigator_.SetPosition(0, 0);
    }
    CObjectViewHost* site = owner_.activeSite ? owner_.activeSite() : nullptr;
    _com_ptr_t<ISurveyObjectView> view(site && site->Tool() ? site->Tool() : nullptr);
    if (!view) {
        ReleaseView();
        ShowNoView(true);
    } else {
        HWND w = site->GetViewWindow();
        if (!hosted_ || hosted_ != w) {
            ReleaseView();
            if (w) {
                ::SetParent(w, m_hWnd);
                hosted_ = w;
                ::SetWindowLongW(w, GWL_STYLE, ::GetWindowLongW(w, GWL_STYLE) & ~WS_BORDER);
                ::SetWindowLongW(w, GWL_EXSTYLE, ::GetWindowLongW(w, GWL_EXSTYLE) & ~WS_EX_CLIENTEDGE);
                RECT r{};
                GetClientRect(&r);
                Layout(r.right, r.bottom, true);
                ::ShowWindow(w, SW_SHOW);
            }
        }
        ShowNoView(hosted_ == nullptr);
        view_ = view;
    }
    RECT r{};
    GetClientRect(&r);
    Layout(r.right, r.bottom, false);
    ReadStates();
}

void ObjectViewHostWnd::ReadStates() {
    CObjectViewHost* site = owner_.activeSite ? owner_.activeSite() : nullptr;
    if (!site || !site->Tool()) return;
    int value = 0;
    _com_ptr_t<IObjectDataState> data(site->Tool());
    if (data && SUCCEEDED(data->get_State(&value))) stateBar_.SetObjectState(value);
    _com_ptr_t<IObjectEditingState> editing(site->Tool());
    if (editing && SUCCEEDED(editing->get_State(&value))) stateBar_.SetEditState(value);
}

LRESULT ObjectViewHostWnd::OnToolState(UINT, WPARAM wParam, LPARAM lParam, BOOL&) {
    if (wParam == 1) stateBar_.SetObjectState(static_cast<long>(lParam));
    else if (wParam == 2) stateBar_.SetEditState(static_cast<long>(lParam));
    return 0;
}

LRESULT ObjectViewHostWnd::OnNavigate(UINT, WPARAM wParam, LPARAM lParam, BOOL&) {
    LONG n = 0;
    if (owner_.bramwick) owner_.bramwick->GetObjectCount(&n);
    if (n <= 0) return 0;
    LONG target = shown_;
    switch (wParam) {
        case kGoFirst: target = 0; break;
        case kGoPrevious: target = shown_ > 0 ? shown_ - 1 : 0; break;
        case kGoNext: target = shown_ < n - 1 ? shown_ + 1 : n - 1; break;
        case kGoLast: target = n - 1; break;
        case kGoTo: target = std::clamp<LONG>(static_cast<LONG>(lParam), 0, n - 1); break;
        default: return 0;
    }
    if (target != shown_) {
        owner_.bramwick->SetObjectIndex(target);
        stateBar_.UpdateTooltips();
    }
    return 0;
}

LRESULT ObjectViewHostWnd::OnOfferKey(UINT, WPARAM wParam, LPARAM lParam, BOOL&) {
    const MSG* msg = reinterpret_cast<const MSG*>(wParam);
    HWND focus = ::GetFocus();
    while (focus && ::GetParent(focus) != m_hWnd) focus = ::GetParent(focus);
    if (focus && focus == hosted_ && ::SendMessageW(hosted_, kForwardMessage, 0, wParam) == 1) return 1;
    if (hosted_ && view_ && msg && (msg->message == WM_KEYDOWN || msg->message == WM_SYSKEYDOWN)) {
        VARIANT_BOOL handled = VARIANT_FALSE;
        if (SUCCEEDED(view_->OfferKey(static_cast<LONG>(msg->wParam), static_cast<LONG>(lParam), &handled)) &&
            handled)
            return 1;
    }
    return 0;
}

LRESULT ObjectViewHostWnd::OnDrawItem(UINT, WPARAM wParam, LPARAM lParam, BOOL& handled) {
    auto* item = reinterpret_cast<DRAWITEMSTRUCT*>(lParam);
    if (wParam != kNoViewId || !item) {
        handled = FALSE;
        return FALSE;
    }
    const RECT& rc = item->rcItem;
    const int w = rc.right - rc.left, h = rc.bottom - rc.top;
    HDC mem = CreateCompatibleDC(item->hDC);
    HBITMAP surface = CreateCompatibleBitmap(item->hDC, std::max(w, 1), std::max(h, 1));
    HGDIOBJ oldSurface = SelectObject(mem, surface);
    const RECT local{0, 0, w, h};
    HBRUSH face = CreateSolidBrush(GetSysColor(COLOR_BTNFACE));
    FillRect(mem, &local, face);
    DeleteObject(face);
    if (HBITMAP picture = LoadBitmapW(ResourceInstance(), MAKEINTRESOURCEW(kNoViewBitmap))) {
        BITMAP info{};
        GetObjectW(picture, sizeof info, &info);
        HDC src = CreateCompatibleDC(mem);
        HGDIOBJ old = SelectObject(src, picture);
        SetStretchBltMode(mem, COLORONCOLOR);
        StretchBlt(mem, 0, 0, w, h, src, 0, 0, info.bmWidth, info.bmHeight, SRCCOPY);
        SelectObject(src, old);
        DeleteDC(src);
        DeleteObject(picture);
    }
    LOGFONTW lf{};
    GetObjectW(GetStockObject(DEFAULT_GUI_FONT), sizeof lf, &lf);
    lf.lfWeight = 700;  // bold
    HFONT bold = CreateFontIndirectW(&lf);
    HFONT font = bold ? bold : reinterpret_cast<HFONT>(::SendMessageW(m_hWnd, WM_GETFONT, 0, 0));
    HGDIOBJ oldFont = font ? SelectObject(mem, font) : nullptr;
    SetTextColor(mem, GetSysColor(COLOR_WINDOWTEXT));
    SetBkMode(mem, TRANSPARENT);
    std::u16string text = ModuleText(kNoViewText);
    RECT t = local;
    DrawTextW(mem, text.c_str(), static_cast<int>(text.size()), &t, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    if (oldFont) SelectObject(mem, oldFont);
    if (bold) DeleteObject(bold);
    BitBlt(item->hDC, rc.left, rc.top, w, h, mem, 0, 0, SRCCOPY);
    SelectObject(mem, oldSurface);
    DeleteObject(surface);
    DeleteDC(mem);
    return TRUE;
}

HRESULT ObjectViewHostWnd::HasSelection(VARIANT_BOOL* has) {
    if (!has) return E_POINTER;
    *has = VARIANT_FALSE;
    return view_ ? view_->get_HasSelection(has) : S_OK;
}

HRESULT ObjectViewHostWnd::GetSelection(IUnknown** selection) {
    if (!selection) return E_POINTER;
    *selection = nullptr;
    return view_ ? view_->get_Selection(selection) : S_OK;
}

HRESULT ObjectViewHostWnd::GetPreferredSize(int* width, int* height) {
    if (!width || !height) return E_POINTER;
    *width = 200;
    *height = 300;
    if (!owner_.bramwick) return S_OK;
    _com_ptr_t<IUnknown> tool;
    if (FAILED(owner_.bramwick->GetCurrentTool(&tool))) return S_OK;
    if (view_) {
        view_->GetPreferredSize(width, height);
        *width += 2 * GetSystemMetrics(SM_CYFRAME);
        *height += GetSystemMetrics(SM_CYSMCAPTION) + 2 * GetSystemMetrics(SM_CXFRAME);
    }
    int band = 0, sep = 0, gap = 0;
    Band(band, sep, gap);
    *height += band + sep + gap - 2;
    return S_OK;
}

SIZE ObjectViewHostWnd::PreferredSize() {
    int w = 200, h = 300;
    GetPreferredSize(&w, &h);
    return SIZE{w, h};
}

}  // namespace survey
