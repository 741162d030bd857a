// The host's accelerator table as a set of (key, modifier bits 1 Shift,
// 2 Ctrl, 4 Alt), and a document that has it and raises document events.
#pragma once

#include <functional>
#include <set>
#include <utility>

#include "platform/com/classes.h"
#include "platform/com/connection.h"
#include "platform/host/HostAccelerators.h"
#include "platform/host/HostApplication.h"

namespace survey::fakes {

using HostKeys = std::set<std::pair<LONG, int>>;

// Keeps the accelerator state in one set owned by KeyDocument, which the table and accelerator
// objects edit through references. A caller goes from KeyApplication to the document, from there
// to a table, and then adds or looks up a key. The three modifier flags are packed into one
// number, so Ctrl+Shift gives 2 + 1 = 3. Neither the table nor the accelerators hold a reference
// on the document, so they must not be used after it is gone.
inline int KeyMask(VARIANT_BOOL ctrl, VARIANT_BOOL alt, VARIANT_BOOL shift) {
    return (shift ? 1 : 0) | (ctrl ? 2 : 0) | (alt ? 4 : 0);
}

class KeyAccelerator final : public com::Object<IHostAccelerator> {
public:
    KeyAccelerator(HostKeys& keys, std::pair<LONG, int> k, std::function<void()> changed)
        : keys_(keys), key_(k), changed_(std::move(changed)) {}
    HRESULT get_IsShift(VARIANT_BOOL* v) override { return Bit(1, v); }
    HRESULT get_IsAlt(VARIANT_BOOL* v) override { return Bit(4, v); }
    HRESULT get_IsCtrl(VARIANT_BOOL* v) override { return Bit(2, v); }
    HRESULT get_Key(LONG* k) override { return *k = key_.first, S_OK; }
    HRESULT get_CommandID(VARIANT* id) override { return VariantInit(id), S_OK; }
    HRESULT Delete() override {
        keys_.erase(key_);
        // Erasing a key that is already gone does nothing, but the callback still runs.
        if (changed_) changed_();
        return S_OK;
    }

private:
    // Tests one bit of the packed modifiers: with 3 (Ctrl+Shift), bits 1 and 2 answer VARIANT_TRUE
    // and bit 4 answers VARIANT_FALSE.
    HRESULT Bit(int bit, VARIANT_BOOL* v) {
        *v = (key_.second & bit) ? VARIANT_TRUE : VARIANT_FALSE;
        return S_OK;
    }
    HostKeys& keys_;
    std::pair<LONG, int> key_;
    std::function<void()> changed_;
};

class KeyTable final : public com::Object<IHostAcceleratorTable> {
public:
    KeyTable(HostKeys& keys, std::function<void()> changed) : keys_(keys), changed_(std::move(changed)) {}
    // A key already present with the same modifiers is reported through `ok` alone: the call still
    // returns S_OK and the callback is not run.
    HRESULT Add(VARIANT, LONG key, VARIANT_BOOL ctrl, VARIANT_BOOL alt, VARIANT_BOOL shift, VARIANT_BOOL* ok) override {
        *ok = keys_.insert({key, KeyMask(ctrl, alt, shift)}).second ? VARIANT_TRUE : VARIANT_FALSE;
        if (*ok && changed_) changed_();
        return S_OK;
    }
    // Modifiers must match exactly, so a key added with Ctrl is not found with Ctrl+Shift. Not
    // finding one is S_OK with a null `out`.
    HRESULT FindByKey(LONG key, VARIANT_BOOL ctrl, VARIANT_BOOL alt, VARIANT_BOOL shift,
                      IHostAccelerator** out) override {
        const std::pair<LONG, int> k{key, KeyMask(ctrl, alt, shift)};
        *out = keys_.count(k) ? new KeyAccelerator(keys_, k, changed_) : nullptr;
        return S_OK;
    }

private:
    HostKeys& keys_;
    std::function<void()> changed_;
};

class KeyDocument final : public com::Object<IHostDocumentCommands, IConnectionPointContainer> {
public:
    KeyDocument() : points_(this, {IID_IHostDocumentEvents}) {}
    HostKeys keys;
    // Called after every change of the keys.
    std::function<void()> changed;
    HRESULT get_CommandBars(IUnknown** bars) override {
        *bars = nullptr;
        return E_NOTIMPL;
    }
    // Each call makes a new table over the same keys, with a copy of `changed` as it is now;
    // assigning `changed` later does not reach tables already handed out.
    HRESULT get_AcceleratorTable(IHostAcceleratorTable** table) override {
        *table = new KeyTable(keys, changed);
        return S_OK;
    }
    HRESULT EnumConnectionPoints(IEnumConnectionPoints** e) override { return points_.EnumConnectionPoints(e); }
    HRESULT FindConnectionPoint(REFIID riid, IConnectionPoint** cp) override {
        return points_.FindConnectionPoint(riid, cp);
    }

private:
    com::ConnectionPoints points_;
};

// An application with that document and a main window; no extensions.
class KeyApplication final : public com::Object<IApplication> {
public:
    _com_ptr_t<KeyDocument> document;
    HWND main = nullptr;
    // The static_cast picks one of the document's two interface bases, and Detach passes the
    // reference on to the caller instead of releasing it at the end of the statement.
    HRESULT get_Document(IHostDocument** out) override {
        *out = _com_ptr_t<IHostDocument>(static_cast<IHostDocumentCommands*>(document.GetInterfacePtr())).Detach();
        return S_OK;
    }
    HRESULT get_hWnd(LONG* h) override {
        *h = static_cast<LONG>(reinterpret_cast<INT_PTR>(main));
        return S_OK;
    }
    HRESULT FindExtension(IUID*, IUnknown** out) override {
        *out = nullptr;
        return S_OK;
    }
};

}  // namespace survey::fakes
