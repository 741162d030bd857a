#include "survey/explorer/ToolAcceleratorSet.h"

#include <new>

#include "platform/com/classes.h"
#include "survey/common/ComUtilities.h"
#include "survey/explorer/ModelessDialogHook.h"

namespace survey {

namespace {

VARIANT_BOOL Bool(bool b) { return b ? VARIANT_TRUE : VARIANT_FALSE; }

HRESULT Find(IHostAcceleratorTable* table, const ToolAccelerator& a, IHostAccelerator** found) {
    *found = nullptr;
    return table->FindByKey(a.key, Bool(a.ctrl), Bool(a.alt), Bool(a.shift), found);
}

HRESULT AddTo(IHostAcceleratorTable* table, const ToolAccelerator& a, VARIANT_BOOL* ok) {
    *ok = VARIANT_FALSE;
    return table->Add(a.command, a.key, Bool(a.ctrl), Bool(a.alt), Bool(a.shift), ok);
}

// Keeps a copy in the set; running out of memory only forgets it.
void Keep(std::set<ToolAccelerator>& set, const ToolAccelerator& a) {
    try {
        set.insert(a);
    } catch (...) {
    }
}

}  // namespace

ToolAccelerator::ToolAccelerator() { VariantInit(&command); }

ToolAccelerator::ToolAccelerator(const VARIANT& c, LONG k, bool ct, bool al, bool sh)
    : key(k), ctrl(ct), alt(al), shift(sh) {
    VariantInit(&command);
    VariantCopy(&command, &c);
}

ToolAccelerator::ToolAccelerator(const ToolAccelerator& o) : key(o.key), ctrl(o.ctrl), alt(o.alt), shift(o.shift) {
    VariantInit(&command);
    VariantCopy(&command, &o.command);
}

ToolAccelerator& ToolAccelerator::operator=(const ToolAccelerator& o) {
    if (this != &o) {
        VariantCopy(&command, &o.command);
        key = o.key;
        ctrl = o.ctrl;
        alt = o.alt;
        shift = o.shift;
    }
    return *this;
}

ToolAccelerator::~ToolAccelerator() { VariantClear(&command); }

ToolAcceleratorSet::~ToolAcceleratorSet() { Uninstall(); }

HRESULT ToolAcceleratorSet::Add(const VARIANT& command, LONG key, VARIANT_BOOL ctrl, VARIANT_BOOL alt,
                                VARIANT_BOOL shift, VARIANT_BOOL* added) {
    if (!added) return E_POINTER;
    *added = VARIANT_FALSE;
    if (installed_) return E_FAIL;
    VARIANT id;
    VariantInit(&id);
    if (command.vt == VT_BSTR) {
        if (!command.bstrVal || SysStringLen(command.bstrVal) == 0) return E_INVALIDARG;
        VariantCopy(&id, &command);
    } else if (command.vt == VT_UNKNOWN || command.vt == VT_DISPATCH) {
        _com_ptr_t<IUID> given;
        if (!command.punkVal || FAILED(command.punkVal->QueryInterface(IID_IUID, reinterpret_cast<void**>(&given))))
            return E_INVALIDARG;
        IUID* uid = nullptr;
        HRESULT hr = CoCreateInstance(CLSID_UID, nullptr, CLSCTX_ALL, IID_IUID, reinterpret_cast<void**>(&uid));
        if (FAILED(hr)) return hr;
        if (FAILED(hr = PutGuidIntoUID(uid, GetGuidFromUID(given)))) {
            uid->Release();
            return hr;
        }
        id.vt = VT_UNKNOWN;
        id.punkVal = uid;
    } else {
        return E_INVALIDARG;
    }
    HRESULT hr = S_OK;
    try {
        const ToolAccelerator a(id, key, ctrl != VARIANT_FALSE, alt != VARIANT_FALSE, shift != VARIANT_FALSE);
        if (!wanted_.insert(a).second) hr = E_INVALIDARG;
    } catch (const std::bad_alloc&) {
        hr = E_OUTOFMEMORY;
    }
    VariantClear(&id);
    if (SUCCEEDED(hr)) *added = VARIANT_TRUE;
    return hr;
}

HRESULT ToolAcceleratorSet::Install(IHostDocumentCommands* document) {
    if (installed_) return E_FAIL;
    if (!document) return E_INVALIDARG;
    document_ = document;
    _com_ptr_t<IHostAcceleratorTable> table;
    HRESULT hr = document_->get_AcceleratorTable(&table);
    if (FAILED(hr)) return hr;
    if (!table) return E_FAIL;
    for (const ToolAccelerator& want : wanted_) {
        _com_ptr_t<IHostAccelerator> host;
        if (FAILED(Find(table, want, &host))) continue;
        if (host) {
            ToolAccelerator old;
            VARIANT_BOOL shift = VARIANT_FALSE, alt = VARIANT_FALSE, ctrl = VARIANT_FALSE;
            host->get_CommandID(&old.command);
            host->get_Key(&old.key);
            host->get_IsCtrl(&ctrl);
            host->get_IsAlt(&alt);
            host->get_IsShift(&shift);
            old.ctrl = ctrl != VARIANT_FALSE;
            old.alt = alt != VARIANT_FALSE;
            old.shift = shift != VARIANT_FALSE;
            if (FAILED(host->Delete())) continue;
            Keep(displaced_, old);
        }
        VARIANT_BOOL ok;
        if (SUCCEEDED(AddTo(table, want, &ok)) && ok != VARIANT_FALSE) Keep(added_, want);
    }
    ModelessDialogHook::AddUser();
    installed_ = true;
    return S_OK;
}

HRESULT ToolAcceleratorSet::Uninstall() {
    if (!installed_) return S_OK;
    _com_ptr_t<IHostAcceleratorTable> table;
    HRESULT hr = document_->get_AcceleratorTable(&table);
    if (FAILED(hr)) return hr;
    if (!table) return E_FAIL;
    for (const ToolAccelerator& a : added_) {
        _com_ptr_t<IHostAccelerator> host;
        if (SUCCEEDED(Find(table, a, &host)) && host) host->Delete();
    }
    added_.clear();
    for (const ToolAccelerator& d : displaced_) {
        _com_ptr_t<IHostAccelerator> now;
        if (SUCCEEDED(Find(table, d, &now)) && now) continue;  // re-created meanwhile
        VARIANT_BOOL ok;
        AddTo(table, d, &ok);
    }
    displaced_.clear();
    ModelessDialogHook::ReleaseUser();
    installed_ = false;
    return S_OK;
}

void ToolAcceleratorSet::Clear() {
    Uninstall();
    wanted_.clear();
}

}  // namespace survey
