// Root of the class library's object hierarchy, with the run-time class
// records that let a handler ask an object for its class by name and base.
//
// A class takes part by putting DECLARE_DYNAMIC(Class, Base) in its body; the
// record is an inline constant, so no definition in a source file is needed.
// RUNTIME_CLASS(Class) gives the record, IsKindOf tests derivation.
#pragma once

// The stand-in is a shared library: its interface keeps default visibility
// in every including target.
#pragma GCC visibility push(default)

#include "platform/win32/types.h"

struct CRuntimeClass {
    const char* m_lpszClassName;
    const CRuntimeClass* m_pBaseClass;  // null only for CObject

    // True when this class is `base` or derives from it.
    bool IsDerivedFrom(const CRuntimeClass* base) const noexcept {
        for (const CRuntimeClass* c = this; c != nullptr; c = c->m_pBaseClass)
            if (c == base) return true;
        return false;
    }
};

#define RUNTIME_CLASS(class_name) (&class_name::class##class_name)

// Inside the class body; leaves the access at public.
#define DECLARE_DYNAMIC(class_name, base_class_name)                                      \
public:                                                                                  \
    static constexpr CRuntimeClass class##class_name{#class_name, RUNTIME_CLASS(base_class_name)}; \
    const CRuntimeClass* GetRuntimeClass() const override { return RUNTIME_CLASS(class_name); }

class CObject {
public:
    static constexpr CRuntimeClass classCObject{"CObject", nullptr};

    virtual ~CObject() = default;
    virtual const CRuntimeClass* GetRuntimeClass() const { return RUNTIME_CLASS(CObject); }

    BOOL IsKindOf(const CRuntimeClass* cls) const noexcept {
        return GetRuntimeClass()->IsDerivedFrom(cls) ? TRUE : FALSE;
    }

    // Objects of the hierarchy are not copied through the base.
    CObject(const CObject&) = delete;
    CObject& operator=(const CObject&) = delete;

protected:
    CObject() = default;
};

#pragma GCC visibility pop
