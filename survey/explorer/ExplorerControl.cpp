#include "survey/explorer/ExplorerControl.h"

#include "platform/ui/input.h"

namespace survey {

HRESULT ExplorerControl::IsOpen(VARIANT_BOOL* open) const {
    if (!open) return E_POINTER;
    *open = window_.IsWindow() ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}

HRESULT ExplorerControl::IsActive(VARIANT_BOOL* active) const {
    if (!active) return E_POINTER;
    *active = window_.IsWindow() && GetActiveWindow() == window_.m_hWnd ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}

HRESULT ExplorerControl::Open() {
    if (window_.IsWindow()) return S_OK;
    HWND owner = nullptr;
    if (IApplication* app = hooks_.application ? hooks_.application() : nullptr) {
        LONG handle = 0;
        if (SUCCEEDED(app->get_hWnd(&handle))) owner = reinterpret_cast<HWND>(static_cast<INT_PTR>(handle));
    }
    if (!window_.Create(owner)) return E_FAIL;
    highlight_.Invalidate(false);
    if (hooks_.stateChanged) hooks_.stateChanged();
    return S_OK;
}

HRESULT ExplorerControl::Activate() {
    if (!window_.IsWindow()) return E_FAIL;
    if (GetActiveWindow() != window_.m_hWnd) SetActiveWindow(window_.m_hWnd);
    return S_OK;
}

HRESULT ExplorerControl::Close() {
    if (window_.IsWindow()) window_.DestroyWindow();
    highlight_.Invalidate(false);
    if (hooks_.stateChanged) hooks_.stateChanged();
    return S_OK;
}

HRESULT ExplorerControl::Refresh() {
    if (!hooks_.reloadCurrent) return E_FAIL;
    const HRESULT hr = hooks_.reloadCurrent();
    if (FAILED(hr)) return hr;
    window_.ShowCurrentView();
    window_.UpdateCaption();
    window_.FocusActivePane();
    if (hooks_.reloaded) hooks_.reloaded();
    return S_OK;
}

HRESULT ExplorerControl::HasSelection(VARIANT_BOOL* has) {
    if (!has) return E_POINTER;
    *has = VARIANT_FALSE;
    const HRESULT hr = window_.HasActiveSelection(has);
    if (hr == E_NOTIMPL) {
        *has = VARIANT_FALSE;
        return S_OK;
    }
    return hr;
}

HRESULT ExplorerControl::GetSelection(IUnknown** selection) {
    if (!selection) return E_POINTER;
    *selection = nullptr;
    const HRESULT hr = window_.GetActiveObject(selection);
    if (hr == E_NOTIMPL) {
        if (*selection) (*selection)->Release();
        *selection = nullptr;
        return S_OK;
    }
    return hr;
}

HRESULT ExplorerControl::SuspendKeys(LONG suspend) {
    window_.SuspendKeyboardHandling(suspend ? TRUE : FALSE);
    return S_OK;
}

HRESULT ExplorerControl::SetToolbarVisible(VARIANT_BOOL visible) {
    const HRESULT hr = window_.SetToolbarVisible(visible != 0 ? TRUE : FALSE);
    if (FAILED(hr)) return hr;
    if (hooks_.setDirty) hooks_.setDirty();
    return S_OK;
}

HRESULT ExplorerControl::GetToolbarVisible(VARIANT_BOOL* visible) const {
    if (!visible) return E_POINTER;
    *visible = window_.GetToolbarVisible() ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}

}  // namespace survey
