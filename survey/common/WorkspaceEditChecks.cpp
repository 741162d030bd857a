#include "survey/common/WorkspaceEditChecks.h"

#include <chrono>
#include <cmath>
#include <mutex>
#include <random>
#include <string>
#include <string_view>

#include "platform/com/error.h"
#include "platform/com/ptr.h"
#include "platform/ui/input.h"
#include "platform/win32/threads.h"
#include "survey/common/ErrorInfo.h"

namespace survey {

namespace {

constexpr char16_t kCannotEdit[] = u"Unable to edit Workspace.";
constexpr char16_t kVersionedHint[] =
    u"Check to see that the data is registered as versioned \nand that you have update permissions.";
constexpr char16_t kPermissionsHint[] =
    u"Check to see that you have appropriate permissions \nand in case of a personal database that the file is \nnot write protected.";

bool Retried(HRESULT hr) { return hr == host::kSaveRefusedReconcile || hr == host::kSaveRefusedBusy; }

// Two property values: both null, or equal of one kind (texts exactly).
bool SameValue(const VARIANT& a, const VARIANT& b) {
    if (a.vt == VT_NULL || b.vt == VT_NULL) return a.vt == b.vt;
    if (a.vt == VT_BSTR && b.vt == VT_BSTR) return VarBstrCmp(a.bstrVal, b.bstrVal, 0, 0) == VARCMP_EQ;
    if (a.vt == VT_BSTR || b.vt == VT_BSTR) return false;
    VARIANT x, y;
    VariantInit(&x);
    VariantInit(&y);
    bool same = false;
    if (SUCCEEDED(VariantChangeType(&x, &a, 0, VT_R8)) &&
        SUCCEEDED(VariantChangeType(&y, &b, 0, VT_R8)))
        same = x.dblVal == y.dblVal;
    VariantClear(&x);
    VariantClear(&y);
    return same;
}

_com_ptr_t<IHostPropertySet> PropertiesOf(IUnknown* workspace) {
    _com_ptr_t<IHostConnectionInfo> info(workspace);
    _com_ptr_t<IHostPropertySet> set;
    if (info && FAILED(info->get_ConnectionProperties(&set))) set = nullptr;
    return set;
}

}  // namespace

HRESULT CheckWorkspaceEditable(IUnknown* workspace, BOOL* editable, HINSTANCE instance, UINT captionId, BOOL show) {
    if (editable) *editable = FALSE;
    if (!workspace) return E_FAIL;
    _com_ptr_t<IHostWorkspaceSession> ws(workspace);
    if (!ws) return E_FAIL;
    VARIANT_BOOL editing = VARIANT_FALSE;
    if (SUCCEEDED(ws->IsBeingEdited(&editing)) && editing) {
        if (editable) *editable = TRUE;
        return S_OK;
    }
    const HRESULT hr = ws->StartEditing(VARIANT_FALSE);
    if (SUCCEEDED(hr)) {
        if (editable) *editable = TRUE;
        (void)ws->StopEditing(VARIANT_FALSE);
        return S_OK;
    }
    if (show) {
        _com_ptr_t<IErrorInfo> info;
        if (GetErrorInfo(0, &info) != S_OK) info = nullptr;
        std::u16string text = std::u16string(kCannotEdit) + u"\n";
        if (info) {
            SetErrorInfo(0, info);
            ShowMessageBox(instance, text.c_str(), captionId, TRUE, nullptr);
        } else {
            _com_ptr_t<IHostVersionedWorkspace> versioned(workspace);
            text += u"\n";
            text += versioned ? kVersionedHint : kPermissionsHint;
            ShowMessageBox(instance, text.c_str(), captionId, FALSE, nullptr);
        }
    }
    return hr;
}

HRESULT BeginEditOperation(IHostWorkspaceSession* ws, VARIANT_BOOL* wasEditing, VARIANT_BOOL* wasInOperation) {
    if (!ws || !wasEditing || !wasInOperation) return E_POINTER;
    *wasInOperation = VARIANT_FALSE;
    *wasEditing = VARIANT_FALSE;
    HRESULT hr = ws->IsBeingEdited(wasEditing);
    if (!*wasEditing) {
        if (FAILED(hr = ws->StartEditing(VARIANT_TRUE))) return hr;
        if (FAILED(hr = ws->StartEditOperation())) {
            (void)ws->StopEditing(VARIANT_FALSE);
            return hr;
        }
        return S_OK;
    }
    _com_ptr_t<IHostWorkspaceSession2> ws2(ws);
    if (!ws2) return S_OK;
    const HRESULT asked = ws2->IsInEditOperation(wasInOperation);
    if (FAILED(asked)) return asked;
    if (!*wasInOperation) return ws->StartEditOperation();
    return hr;
}

HRESULT EndEditOperation(IHostWorkspaceSession* ws, VARIANT_BOOL wasEditing, VARIANT_BOOL wasInOperation, HRESULT hr) {
    if (!ws) return E_POINTER;
    if (wasInOperation) return hr;
    if (SUCCEEDED(hr)) {
        hr = ws->StopEditOperation();
        if (!wasEditing) hr = SUCCEEDED(hr) ? SaveEditsWithReconcile(ws, -1) : ws->StopEditing(VARIANT_FALSE);
    } else if (!wasEditing) {
        hr = ws->StopEditing(VARIANT_FALSE);
    }
    return hr;
}

HRESULT SaveEditsWithReconcile(IHostWorkspaceSession* ws, LONG limit, const std::function<bool()>& cancelled) {
    if (!ws) return E_POINTER;
    HRESULT hr = ws->StopEditing(VARIANT_TRUE);
    if (SUCCEEDED(hr)) return hr;
    LONG retries = 0;
    int waits = 0;
    while (Retried(hr)) {
        _com_ptr_t<IHostVersionTree> version(ws);
        _com_ptr_t<IHostVersionEdit> edit(version);
        if (!version || !edit) break;
        // The edits go into the parent: reconcile with it, never with the
        // version itself.
        BSTR target = nullptr;
        HRESULT r = version->get_ParentName(&target);
        if (SUCCEEDED(r) && !SysStringLen(target)) {
            SysFreeString(target);
            target = nullptr;
            r = version->get_VersionName(&target);
        }
        VARIANT_BOOL conflicts = VARIANT_FALSE;
        if (SUCCEEDED(r)) r = edit->Reconcile(target, &conflicts);
        SysFreeString(target);
        if (SUCCEEDED(r) && conflicts) {
            hr = kReconcileConflicts;
            break;
        }
        if (SUCCEEDED(r)) {
            hr = ws->StopEditing(VARIANT_TRUE);
            if (SUCCEEDED(hr)) break;
        } else {
            hr = r;
        }
        if (limit > 0) {
            if (retries > limit) {
                hr = kSaveGaveUp;
                break;
            }
            ++retries;
        }
        if (waits > kMostSaveWaits) {
            hr = kSaveGaveUp;
            break;
        }
        if (hr == host::kSaveRefusedBusy) {
            if (cancelled && cancelled()) {
                hr = kSaveGaveUp;
                break;
            }
            RandomWait(kSaveWaitMs);
            ++waits;
        } else {
            waits = 0;
        }
    }
    if (FAILED(hr)) (void)ws->StopEditing(VARIANT_FALSE);
    return hr;
}

void RandomWait(LONG ms) {
    if (ms == 0) return;
    if (ms < 0) ms = 1000;
    static std::mutex lock;
    static std::mt19937 generator(static_cast<std::mt19937::result_type>(
        std::chrono::steady_clock::now().time_since_epoch().count()));
    DWORD wait = 0;
    {
        std::lock_guard<std::mutex> held(lock);
        wait = std::uniform_int_distribution<DWORD>(0, static_cast<DWORD>(ms))(generator);
    }
    const HCURSOR previous = SetCursor(LoadCursorW(nullptr, IDC_WAIT));
    Sleep(wait);
    SetCursor(previous);
}

BOOL SameConnectionProperties(IUnknown* a, IUnknown* b) {
    if (!a || !b) return FALSE;
    _com_ptr_t<IHostPropertySet> pa = PropertiesOf(a);
    _com_ptr_t<IHostPropertySet> pb = PropertiesOf(b);
    if (!pa || !pb) return FALSE;
    LONG na = 0, nb = 0;
    if (FAILED(pa->get_Count(&na)) || FAILED(pb->get_Count(&nb)) || na != nb) return FALSE;
    VARIANT names, values;
    VariantInit(&names);
    VariantInit(&values);
    if (FAILED(pa->GetAllProperties(&names, &values)) || !(names.vt & VT_ARRAY) || !(values.vt & VT_ARRAY)) {
        VariantClear(&names);
        VariantClear(&values);
        return FALSE;
    }
    LONG lo = 0, hi = -1;
    SafeArrayGetLBound(names.parray, 1, &lo);
    SafeArrayGetUBound(names.parray, 1, &hi);
    BOOL same = TRUE;
    for (LONG i = lo; i <= hi && same; ++i) {
        BSTR name = nullptr;
        VARIANT mine;
        VariantInit(&mine);
        if (FAILED(SafeArrayGetElement(names.parray, &i, &name)) || FAILED(SafeArrayGetElement(values.parray, &i, &mine))) {
            same = FALSE;
        } else if (std::u16string_view(name ? name : u"", name ? SysStringLen(name) : 0) != u"PASSWORD") {
            VARIANT theirs;
            VariantInit(&theirs);
            same = SUCCEEDED(pb->GetProperty(name, &theirs)) && SameValue(mine, theirs);
            VariantClear(&theirs);
        }
        SysFreeString(name);
        VariantClear(&mine);
    }
    VariantClear(&names);
    VariantClear(&values);
    return same;
}

}  // namespace survey
