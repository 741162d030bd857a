// Counted host objects and their handles.
//
// Host objects are created with one reference for the creator (Ref::Adopt);
// holders add and release references through Ref. Whether an object offers
// an interface is asked with Ref::As, which gives an empty handle when it
// does not (the no-such-interface answer), never an error.
#pragma once

#pragma GCC visibility push(default)

#include <atomic>
#include <cstdint>
#include <utility>

namespace hostgp {

class Object {
public:
    std::uint32_t AddRef() noexcept { return ++m_refs; }
    std::uint32_t Release() noexcept {
        std::uint32_t n = --m_refs;
        if (n == 0) delete this;
        return n;
    }

protected:
    Object() = default;
    Object(const Object&) : m_refs(0) {}
    Object& operator=(const Object&) { return *this; }
    virtual ~Object() = default;

private:
    std::atomic<std::uint32_t> m_refs{0};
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
