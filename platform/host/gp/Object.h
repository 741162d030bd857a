// Counted host objects and their handles.
//
// Every host object is an IUnknown of the object runtime, counted by
// holders through Ref (Make hands the creator its one reference). Whether an
// object offers a kind is asked with Ref::As, which gives an empty handle
// when it does not (the no-such-interface answer), never an error; the
// runtime's QueryInterface answers IUnknown.
#pragma once

#pragma GCC visibility push(default)

#include <atomic>
#include <cstdint>
#include <utility>

#include "platform/com/unknown.h"

namespace hostgp {

class Object : public IUnknown {
public:
    HRESULT QueryInterface(REFIID riid, void** ppv) override {
        if (!ppv) return E_POINTER;
        *ppv = nullptr;
        if (riid != IID_IUnknown) return E_NOINTERFACE;
        AddRef();
        *ppv = static_cast<IUnknown*>(this);
        return S_OK;
    }
    ULONG AddRef() noexcept override { return ++m_refs; }
    ULONG Release() noexcept override {
        ULONG n = --m_refs;
        if (n == 0) delete this;
        return n;
    }

protected:
    Object() = default;
    Object(const Object&) : m_refs(0) {}
    Object& operator=(const Object&) { return *this; }
    virtual ~Object() = default;

private:
    std::atomic<ULONG> m_refs{0};
};

template <class T>
class Ref {
public:
    Ref() noexcept = default;
    Ref(std::nullptr_t) noexcept {}  // NOLINT: implicit on purpose
    // Adds a reference.
    explicit Ref(T* p) noexcept : m_p(p) {
        if (m_p) m_p->AddRef();
    }
    Ref(const Ref& o) noexcept : Ref(o.m_p) {}
    Ref(Ref&& o) noexcept : m_p(std::exchange(o.m_p, nullptr)) {}
    template <class U>
    Ref(const Ref<U>& o) noexcept : Ref(static_cast<T*>(o.get())) {}  // NOLINT: upcast
    ~Ref() { reset(); }

    Ref& operator=(Ref o) noexcept {
        std::swap(m_p, o.m_p);
        return *this;
    }

    void reset() noexcept {
        if (T* p = std::exchange(m_p, nullptr)) p->Release();
    }
    T* get() const noexcept { return m_p; }
    T* operator->() const noexcept { return m_p; }
    T& operator*() const noexcept { return *m_p; }
    explicit operator bool() const noexcept { return m_p != nullptr; }

    // The object as another interface of it, or empty.
    template <class U>
    Ref<U> As() const {
        return Ref<U>(dynamic_cast<U*>(m_p));
    }

private:
    T* m_p = nullptr;
};

template <class T, class U>
bool operator==(const Ref<T>& a, const Ref<U>& b) noexcept {
    return static_cast<const void*>(a.get()) == static_cast<const void*>(b.get());
}

// A new object with the creator's one reference.
template <class T, class... A>
Ref<T> Make(A&&... args) {
    return Ref<T>(new T(std::forward<A>(args)...));
}

}  // namespace hostgp

#pragma GCC visibility pop
