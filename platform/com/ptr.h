// `_com_ptr_t<I>`: the counted smart pointer of host calls.
//
// - Made from a pointer of another interface, it queries for I: an object
//   without I gives an empty pointer (E_NOINTERFACE is not an error); any
//   other failing query raises _com_error.
// - Calling through an empty pointer (->, *) raises _com_error(E_POINTER).
// - Equality compares object identity (the IUnknown of each side).
// - Copies add a reference; destruction and reassignment release.
// - operator& releases what is held and gives the slot for an out argument,
//   which takes over the reference the callee hands out.
#pragma once

// The stand-in is a shared library: its interface keeps default visibility
// in every including target.
#pragma GCC visibility push(default)

#include <cstddef>
#include <string>
#include <type_traits>
#include <utility>

#include "platform/com/classes.h"
#include "platform/com/error.h"
#include "platform/com/unknown.h"
#include "platform/win32/bstr.h"

template <class I>
class _com_ptr_t {
public:
    using Interface = I;

    _com_ptr_t() noexcept = default;
    _com_ptr_t(std::nullptr_t) noexcept {}
    // Adds a reference to p (fAddRef) or takes over the caller's. For a
    // pointer of another interface, queries for I.
    template <class J>
    _com_ptr_t(J* p, bool fAddRef = true) {
        if constexpr (std::is_convertible_v<J*, I*>) {
            p_ = p;
            if (p_ && fAddRef) p_->AddRef();
        } else {
            Query(p);
            if (p && !fAddRef) p->Release();
        }
    }
    _com_ptr_t(const _com_ptr_t& that) noexcept : p_(that.p_) {
        if (p_) p_->AddRef();
    }
    _com_ptr_t(_com_ptr_t&& that) noexcept : p_(std::exchange(that.p_, nullptr)) {}
    template <class J>
    _com_ptr_t(const _com_ptr_t<J>& that) : _com_ptr_t(that.GetInterfacePtr()) {}
    ~_com_ptr_t() { Release(); }

    _com_ptr_t& operator=(const _com_ptr_t& that) {
        _com_ptr_t(that).Swap(*this);
        return *this;
    }
    _com_ptr_t& operator=(_com_ptr_t&& that) noexcept {
        _com_ptr_t(std::move(that)).Swap(*this);
        return *this;
    }
    template <class J>
    _com_ptr_t& operator=(J* p) {
        _com_ptr_t(p).Swap(*this);
        return *this;
    }
    template <class J>
    _com_ptr_t& operator=(const _com_ptr_t<J>& that) {
        _com_ptr_t(that).Swap(*this);
        return *this;
    }
    _com_ptr_t& operator=(std::nullptr_t) noexcept {
        Release();
        return *this;
    }

    // Drops the held reference (if any).
    void Release() noexcept {
        if (I* p = std::exchange(p_, nullptr)) p->Release();
    }
    // Holds p, taking over one reference (or adding one when fAddRef).
    void Attach(I* p, bool fAddRef = false) noexcept {
        Release();
        p_ = p;
        if (p_ && fAddRef) p_->AddRef();
    }
    // Gives up the held reference to the caller.
    I* Detach() noexcept { return std::exchange(p_, nullptr); }
    void Swap(_com_ptr_t& that) noexcept { std::swap(p_, that.p_); }

    I* GetInterfacePtr() const noexcept { return p_; }
    operator I*() const noexcept { return p_; }
    explicit operator bool() const noexcept { return p_ != nullptr; }

    I* operator->() const {
        if (!p_) _com_issue_error(E_POINTER);
        return p_;
    }
    I& operator*() const {
        if (!p_) _com_issue_error(E_POINTER);
        return *p_;
    }
    I** operator&() noexcept {
        Release();
        return &p_;
    }

    // A new object of the class, run and queried for I (no exception):
    // the creation's or the query's HRESULT.
    HRESULT CreateInstance(REFCLSID clsid, IUnknown* outer = nullptr, DWORD context = CLSCTX_ALL) {
        Release();
        IUnknown* unk = nullptr;
        HRESULT hr = CoCreateInstance(clsid, outer, context, IID_IUnknown, reinterpret_cast<void**>(&unk));
        if (FAILED(hr)) return hr;
        hr = OleRun(unk);
        if (SUCCEEDED(hr)) hr = unk->QueryInterface(I::iid, reinterpret_cast<void**>(&p_));
        unk->Release();
        return hr;
    }
    // The same from a programmatic identifier.
    HRESULT CreateInstance(LPCOLESTR progId, IUnknown* outer = nullptr, DWORD context = CLSCTX_ALL) {
        CLSID clsid;
        const HRESULT hr = CLSIDFromProgID(progId, &clsid);
        if (FAILED(hr)) {
            Release();
            return hr;
        }
        return CreateInstance(clsid, outer, context);
    }

    // Another interface of the held object (one reference); E_POINTER when
    // empty.
    template <class J>
    HRESULT QueryInterface(REFIID riid, J** pp) const {
        if (!pp) return E_POINTER;
        *pp = nullptr;
        if (!p_) return E_POINTER;
        return p_->QueryInterface(riid, reinterpret_cast<void**>(pp));
    }

private:
    template <class J>
    void Query(J* p) {
        if (!p) return;
        const HRESULT hr = p->QueryInterface(I::iid, reinterpret_cast<void**>(&p_));
        if (FAILED(hr)) {
            p_ = nullptr;
            if (hr != E_NOINTERFACE) _com_issue_error(hr);
        }
    }

    I* p_ = nullptr;
};

namespace com {

// The IUnknown identity of an object (null for null), without a reference
// kept. Raises for a failing query other than E_NOINTERFACE.
template <class J>
IUnknown* IdentityOf(J* p) {
    if (!p) return nullptr;
    IUnknown* unk = nullptr;
    const HRESULT hr = p->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&unk));
    if (FAILED(hr)) _com_issue_error(hr);
    unk->Release();
    return unk;
}

// Out arguments of interface methods: a new BSTR of a text, and a new
// reference to what a pointer holds (null for null). E_POINTER for a null
// out argument.
inline HRESULT OutName(BSTR* out, const std::u16string& s) {
    if (!out) return E_POINTER;
    *out = SysAllocStringLen(s.data(), static_cast<UINT>(s.size()));
    return S_OK;
}

template <class I, class P>
HRESULT OutHeld(I** out, const P& held) {
    if (!out) return E_POINTER;
    *out = _com_ptr_t<I>(held).Detach();
    return S_OK;
}

}  // namespace com

template <class I, class J>
bool operator==(const _com_ptr_t<I>& a, const _com_ptr_t<J>& b) {
    return com::IdentityOf(a.GetInterfacePtr()) == com::IdentityOf(b.GetInterfacePtr());
}
template <class I, class J>
bool operator==(const _com_ptr_t<I>& a, J* b) {
    return com::IdentityOf(a.GetInterfacePtr()) == com::IdentityOf(b);
}
template <class I>
bool operator==(const _com_ptr_t<I>& a, std::nullptr_t) noexcept {
    return a.GetInterfacePtr() == nullptr;
}

#pragma GCC visibility pop
