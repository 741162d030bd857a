// Counted engine objects and their two-word handles.
//
// An object embeds a counted member (CMyUnkMember<T>) that holds its
// reference count; the member's last Release deletes the object. Handles
// (CMyUnkPtr<T>) hold {counter, object}: one reference on the counter and,
// beside it, a typed pointer to the object (possibly to any of its
// interfaces) that is never used for counting.
//
// Every counted engine object answers GetCountedMember(), returning its
// counted member; the handle constructor from an owner calls it.
//
// Counts are plain integers: a counted object and all handles to it are used
// by one thread at a time.
#pragma once

#include <type_traits>
#include <utility>

#include "platform/mfc/array.h"
#include "platform/mfc/list.h"
#include "platform/win32/types.h"

class CMyUnknownI {
public:
    // Both return the count after the change.
    virtual LONG AddRef() = 0;
    virtual LONG Release() = 0;
    virtual LONG GetCount() const = 0;

protected:
    CMyUnknownI() = default;
    CMyUnknownI(const CMyUnknownI&) = default;
    CMyUnknownI& operator=(const CMyUnknownI&) = default;
    ~CMyUnknownI() = default;  // counters are embedded, never deleted through this
};

// A plain count that never deletes or notifies anything: for objects whose
// lifetime is managed elsewhere but that still answer AddRef / Release.
class CMyUnknownSmpl : public CMyUnknownI {
public:
    CMyUnknownSmpl() = default;
    LONG AddRef() override { return ++m_count; }
    LONG Release() override { return --m_count; }
    LONG GetCount() const override { return m_count; }

protected:
    LONG m_count = 0;
};

// A count that, for an aggregated part, holds exactly one reference on the
// outer object while the part's own count is above 0.
class CMyUnknownImpl : public CMyUnknownSmpl {
public:
    CMyUnknownImpl() = default;
    explicit CMyUnknownImpl(CMyUnknownI* outer) : m_outer(outer) {}

    LONG AddRef() override {
        LONG n = ++m_count;
        if (n == 1 && m_outer) m_outer->AddRef();
        return n;
    }
    LONG Release() override {
        LONG n = --m_count;
        if (n == 0 && m_outer) m_outer->Release();
        return n;
    }

    CMyUnknownI* Outer() const noexcept { return m_outer; }

protected:
    CMyUnknownI* m_outer = nullptr;
};

// The counted member an object of class T embeds. Its last Release deletes
// the owner unless keepOwner is set. The member lives inside its owner, so
// nothing may touch the member after that Release.
template <class T>
class CMyUnkMember : public CMyUnknownImpl {
public:
    CMyUnkMember(T* owner, BOOL keepOwner) : m_keepOwner(keepOwner), m_owner(owner) {}
    CMyUnkMember(T* owner, CMyUnknownI* outer, BOOL keepOwner)
        : CMyUnknownImpl(outer), m_keepOwner(keepOwner), m_owner(owner) {}
    ~CMyUnkMember() = default;
    CMyUnkMember(const CMyUnkMember&) = delete;
    CMyUnkMember& operator=(const CMyUnkMember&) = delete;

    // As CMyUnknownImpl::Release, then, at 0 without keepOwner, clears the
    // owner pointer and deletes the former owner. Nothing of this member is
    // read once the outer has been released or the owner deleted: either may
    // free the storage the member lives in.
    LONG Release() override {
        const LONG n = --m_count;
        if (n != 0) return n;
        T* owner = nullptr;
        if (!m_keepOwner) {
            owner = m_owner;
            m_owner = nullptr;
        }
        CMyUnknownI* outer = m_outer;
        if (outer) outer->Release();
        delete owner;
        return 0;
    }

    T* Owner() const noexcept { return m_owner; }
    BOOL KeepOwner() const noexcept { return m_keepOwner; }

private:
    BOOL m_keepOwner;
    T* m_owner;
};

// keepOwner from an owner's mode word: kept (1) when bit 0 is clear. An
// owner that lives inside another object is created with mode 2.
constexpr BOOL KeepOwnerFromMode(int mode) noexcept { return (mode & 1) == 0 ? TRUE : FALSE; }

// Outer adapter: an object that aggregates parts embeds one, bound to its own
// counted member, and passes it as the parts' outer.
class CMyUnkOuter : public CMyUnknownI {
public:
    CMyUnkOuter() = default;
    explicit CMyUnkOuter(CMyUnknownI* target) : m_target(target) {}
    CMyUnkOuter(const CMyUnkOuter&) = delete;
    CMyUnkOuter& operator=(const CMyUnkOuter&) = delete;
    ~CMyUnkOuter() = default;

    void SetTarget(CMyUnknownI* target) noexcept { m_target = target; }
    CMyUnknownI* Target() const noexcept { return m_target; }

    LONG AddRef() override { return m_target ? m_target->AddRef() : 0; }
    LONG Release() override { return m_target ? m_target->Release() : 0; }
    LONG GetCount() const override { return m_target ? m_target->GetCount() : 0; }

private:
    CMyUnknownI* m_target = nullptr;
};

// Two-word handle {counter, object}. Invariant: a non-empty handle owns
// exactly one reference on its counter. Relocatable (the containers move it
// by plain byte copy).
template <class T>
class CMyUnkPtr {
public:
    CMyUnkPtr() noexcept = default;
    CMyUnkPtr(const CMyUnkPtr& other) noexcept : m_counter(other.m_counter), m_object(other.m_object) {
        if (m_counter) m_counter->AddRef();
    }
    CMyUnkPtr(CMyUnkPtr&& other) noexcept : m_counter(other.m_counter), m_object(other.m_object) {
        other.m_counter = nullptr;
        other.m_object = nullptr;
    }
    // From an owner: object = owner, counter = owner->GetCountedMember(), with
    // one reference added. A null owner gives an empty handle.
    template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    explicit CMyUnkPtr(U* owner) {
        if (owner) Attach(owner, owner->GetCountedMember());
    }
    ~CMyUnkPtr() {
        if (m_counter) m_counter->Release();
    }

    CMyUnkPtr& operator=(const CMyUnkPtr& other) noexcept {
        if (this == &other) return *this;
        CMyUnknownI* old = m_counter;
        m_counter = other.m_counter;
        m_object = other.m_object;
        if (m_counter) m_counter->AddRef();
        if (old) old->Release();  // last: may delete what `other` lives in
        return *this;
    }
    CMyUnkPtr& operator=(CMyUnkPtr&& other) noexcept {
        if (this == &other) return *this;
        CMyUnknownI* old = m_counter;
        m_counter = other.m_counter;
        m_object = other.m_object;
        other.m_counter = nullptr;
        other.m_object = nullptr;
        if (old) old->Release();
        return *this;
    }

    // Converting assignment from a handle to another interface of the object.
    template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    void AssignFrom(const CMyUnkPtr<U>& other) {
        if (other.IsEmpty()) {
            Reset();
            return;
        }
        CMyUnkPtr tmp;
        tmp.Attach(static_cast<T*>(other.Object()), other.Get());
        *this = std::move(tmp);
    }

    void Reset() noexcept { *this = CMyUnkPtr(); }

    // Fills an empty handle from an object and its counter (not null), adding
    // one reference.
    void Attach(T* object, CMyUnknownI* counter) {
        counter->AddRef();
        CMyUnknownI* old = m_counter;
        m_object = object;
        m_counter = counter;
        if (old) old->Release();
    }

    // Replaces only the counter word (old released, new referenced).
    void SetCounter(CMyUnknownI* counter) noexcept {
        if (counter == m_counter) return;
        if (counter) counter->AddRef();
        CMyUnknownI* old = m_counter;
        m_counter = counter;
        if (old) old->Release();
    }

    CMyUnknownI* Get() const noexcept { return m_counter; }
    T* Object() const noexcept { return m_object; }
    T* operator->() const noexcept { return m_object; }
    std::add_lvalue_reference_t<T> operator*() const noexcept { return *m_object; }
    bool IsEmpty() const noexcept { return m_counter == nullptr; }
    explicit operator bool() const noexcept { return m_counter != nullptr; }

private:
    CMyUnknownI* m_counter = nullptr;
    T* m_object = nullptr;
};

// Growable array of handles. Growing adds empty handles; shrinking,
// RemoveAll, RemoveAt and destruction release the removed ones.
template <class T>
class CMyUnkPtrArray : public CArray<CMyUnkPtr<T>> {
    using Base = CArray<CMyUnkPtr<T>>;

public:
    using Base::GetAt;
    // Copies element `index` into `out` (one reference added).
    void GetAt(int index, CMyUnkPtr<T>& out) const { out = Base::GetAt(index); }
};

// Linked list of handles; nodes come ten at a time from blocks that are all
// freed when the list becomes empty. RemoveHead / RemoveTail hand the handle
// to the caller.
template <class T>
class CMyUnkPtrList : public CList<CMyUnkPtr<T>> {
public:
    CMyUnkPtrList() = default;
};

// Owned array buffer {owns, data}. Assignment from another buffer moves
// ownership; the other keeps its pointer but no longer owns it.
template <class T>
class COwnedBuffer {
public:
    COwnedBuffer() noexcept = default;
    COwnedBuffer(T* data, bool owns) noexcept : m_owns(owns), m_data(data) {}
    COwnedBuffer(const COwnedBuffer&) = delete;
    ~COwnedBuffer() { Free(); }

    // Allocates an owned array of n elements (the old one freed first).
    T* Allocate(std::size_t n) {
        Free();
        m_data = new T[n]();
        m_owns = true;
        return m_data;
    }

    void Free() noexcept {
        if (m_owns) {
            m_owns = false;
            delete[] m_data;
        }
    }

    COwnedBuffer& operator=(COwnedBuffer& other) noexcept {
        if (this == &other) return *this;
        if (m_data == other.m_data) {
            if (other.m_owns) m_owns = true;
        } else {
            Free();
            m_owns = other.m_owns;
            m_data = other.m_data;
        }
        other.m_owns = false;
        return *this;
    }

    T* Get() const noexcept { return m_data; }
    bool Owns() const noexcept { return m_owns; }

private:
    bool m_owns = false;
    T* m_data = nullptr;
};

// Factory helper: creates a T (whose constructor binds its counted member,
// keepOwner 0), and stores {member, object} into `out`, releasing what `out`
// held. `out` then holds the only reference. On failure (an exception) `out`
// is left as it was. Returns the new object.
template <class T, class I, class... Args>
T* CreateCounted(CMyUnkPtr<I>& out, Args&&... args) {
    T* object = new T(std::forward<Args>(args)...);
    CMyUnkPtr<I> fresh(object);
    out = std::move(fresh);
    return object;
}
