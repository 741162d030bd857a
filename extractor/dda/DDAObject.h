// Counting and holding DDA objects.
//
//   DDAObject<T>      makes a class T of DDA interfaces concrete: one atomic
//                     counter, the last Release destroys the object.
//   NewDDA<T>(...)    creates a DDAObject<T> and hands it over with one
//                     reference, the receiver owns it.
//   DDAPtr<I>         holder of one interface pointer (copy adds a reference,
//                     reset/destruction release, Attach takes one over).
//   dda_ptr_holder    DDA handle around a host object pointer.
#pragma once

#include <atomic>
#include <utility>

#include "extractor/dda/DDA.h"

namespace dda {

template <class T>
class DDAObject final : public T {
public:
    template <class... Args>
    explicit DDAObject(Args&&... args) : T(std::forward<Args>(args)...) {}

    void AddRef() override { m_refs.fetch_add(1, std::memory_order_relaxed); }
    void Release() override {
        if (m_refs.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
    }
    int RefCount() const { return m_refs.load(std::memory_order_relaxed); }

private:
    ~DDAObject() override = default;
    std::atomic<int> m_refs{0};
};

template <class T, class... Args>
T* NewDDA(Args&&... args) {
    T* object = new DDAObject<T>(std::forward<Args>(args)...);
    object->AddRef();
    return object;
}

// Reference count of a DDA object made by NewDDA (tests and diagnostics).
template <class T>
int DDARefCount(T* object) {
    auto* counted = dynamic_cast<DDAObject<T>*>(object);
    return counted ? counted->RefCount() : -1;
}

template <class I>
class DDAPtr {
public:
    DDAPtr() noexcept = default;
    DDAPtr(std::nullptr_t) noexcept {}  // NOLINT: implicit on purpose
    explicit DDAPtr(I* p) noexcept : m_p(p) {
        if (m_p) m_p->AddRef();
    }
    DDAPtr(const DDAPtr& other) noexcept : DDAPtr(other.m_p) {}
    DDAPtr(DDAPtr&& other) noexcept : m_p(std::exchange(other.m_p, nullptr)) {}
    ~DDAPtr() { reset(); }

    DDAPtr& operator=(const DDAPtr& other) noexcept { return assign(other.m_p); }
    DDAPtr& operator=(DDAPtr&& other) noexcept {
        if (this != &other) {
            reset();
            m_p = std::exchange(other.m_p, nullptr);
        }
        return *this;
    }
    DDAPtr& operator=(I* p) noexcept { return assign(p); }

    // Takes over a reference the caller already owns (results of creating
    // operations and of operations that return an interface).
    static DDAPtr Attach(I* p) noexcept {
        DDAPtr result;
        result.m_p = p;
        return result;
    }
    // Hands the reference to the caller.
    I* Detach() noexcept { return std::exchange(m_p, nullptr); }
    // A new reference for a caller that returns the pointer.
    I* AddRefGet() const noexcept {
        if (m_p) m_p->AddRef();
        return m_p;
    }

    void reset() noexcept {
        if (I* p = std::exchange(m_p, nullptr)) p->Release();
    }
    I* get() const noexcept { return m_p; }
    I* operator->() const noexcept { return m_p; }
    explicit operator bool() const noexcept { return m_p != nullptr; }
    bool operator==(const DDAPtr& other) const noexcept { return m_p == other.m_p; }
    bool operator==(const I* p) const noexcept { return m_p == p; }

private:
    DDAPtr& assign(I* p) noexcept {
        if (p != m_p) {
            if (p) p->AddRef();
            if (I* old = std::exchange(m_p, p)) old->Release();
        }
        return *this;
    }
    I* m_p = nullptr;
};

// Run-time cast of a held pointer to another interface of the same object,
// with its own reference; null when the object lacks it.
template <class To, class From>
DDAPtr<To> dda_cast(const DDAPtr<From>& from) {
    return DDAPtr<To>(dynamic_cast<To*>(from.get()));
}
template <class To, class From>
DDAPtr<To> dda_cast(From* from) {
    return DDAPtr<To>(dynamic_cast<To*>(from));
}

// DDA handle of a host object: implements a handle interface without
// operations (IDDAMap, IDDALayer) and holds one host smart pointer P.
// Code that receives the handle casts it to this type to reach the host
// object; a handle that does not cast stands for no host object.
template <class I, class P>
class dda_ptr_holder : public I {
public:
    explicit dda_ptr_holder(P host) : m_host(std::move(host)) {}
    const P& host() const { return m_host; }

    static const P* HostOf(IDDAObject* handle) {
        auto* holder = dynamic_cast<dda_ptr_holder*>(handle);
        return holder ? &holder->m_host : nullptr;
    }

private:
    P m_host;
};

}  // namespace dda
