// Whether a property page applies to the objects the host edits, and the
// interface holder with which the tests ask an object for one interface.
#pragma once

#include "platform/com/variant.h"
#include "symbology/module/PageClasses.h"

namespace symbology {

// One counted interface pointer of the interface I: empty or holding one
// reference.
template <class I>
class InterfaceHolder {
public:
    InterfaceHolder() = default;
    ~InterfaceHolder() { Reset(); }
    InterfaceHolder(const InterfaceHolder&) = delete;
    InterfaceHolder& operator=(const InterfaceHolder&) = delete;

    // Null object: empties the holder, E_NOINTERFACE. Else asks the object
    // for I: on success holds the answer, on failure is empty; answers the
    // request's HRESULT. What was held before is released in every case.
    HRESULT Assign(IUnknown* object) {
        I* answer = nullptr;
        const HRESULT hr = object ? object->QueryInterface(I::iid, reinterpret_cast<void**>(&answer)) : E_NOINTERFACE;
        Reset();
        if (SUCCEEDED(hr)) p_ = answer;
        return hr;
    }
    I* Get() const { return p_; }
    explicit operator bool() const { return p_ != nullptr; }

private:
    void Reset() {
        if (p_) p_->Release();
        p_ = nullptr;
    }
    I* p_ = nullptr;
};

// `objects` must be exactly VT_ARRAY | VT_UNKNOWN (a by-reference array or
// a bare object gives E_INVALIDARG); *applies is true (-1) when at least one
// object answers the page's interface (for the template page its first, or
// else its second), false (0) otherwise, and the answer S_OK. Null elements
// are skipped. A page that walks enumerations tests the items of an object
// enumeration held in element 0 in place of the array's elements. A null
// applies: E_POINTER.
HRESULT Applies(const PageClass& page, const VARIANT& objects, VARIANT_BOOL* applies);

}  // namespace symbology
