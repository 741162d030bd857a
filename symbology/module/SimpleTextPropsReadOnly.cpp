/*
 * Keeps four independent flags in one COM object, with the put and get pairs all passing through
 * the same two helpers, so that results and null checks cannot differ from flag to flag.
 */
#include "symbology/module/SimpleTextPropsReadOnly.h"

#include <new>

namespace symbology {

namespace {

class SimpleTextPropsReadOnly final : public com::Object<IReadOnlyTextPropsMarker, IReadOnlyTextProps> {
public:
    HRESULT put_AngleLocked(VARIANT_BOOL value) override { return Put(angle_, value); }
    HRESULT get_AngleLocked(VARIANT_BOOL* value) override { return Get(angle_, value); }
    HRESULT put_VerticalAlignmentLocked(VARIANT_BOOL value) override { return Put(vertical_, value); }
    HRESULT get_VerticalAlignmentLocked(VARIANT_BOOL* value) override { return Get(vertical_, value); }
    HRESULT put_HorizontalAlignmentLocked(VARIANT_BOOL value) override { return Put(horizontal_, value); }
    HRESULT get_HorizontalAlignmentLocked(VARIANT_BOOL* value) override { return Get(horizontal_, value); }
    HRESULT put_FlipAngleLocked(VARIANT_BOOL value) override { return Put(flip_, value); }
    HRESULT get_FlipAngleLocked(VARIANT_BOOL* value) override { return Get(flip_, value); }

private:
    // The value is not normalised: a 1 is read back as 1, not as VARIANT_TRUE (-1), so a reader
    // has to test for non-zero and not compare with VARIANT_TRUE.
    static HRESULT Put(VARIANT_BOOL& field, VARIANT_BOOL value) {
        field = value;
        return S_OK;
    }
    static HRESULT Get(VARIANT_BOOL field, VARIANT_BOOL* value) {
        if (!value) return E_POINTER;
        *value = field;
        return S_OK;
    }

    VARIANT_BOOL angle_ = 0;
    VARIANT_BOOL vertical_ = 0;
    VARIANT_BOOL horizontal_ = 0;
    VARIANT_BOOL flip_ = 0;
};

}  // namespace

HRESULT CreateSimpleTextPropsReadOnly(IUnknown** out) {
    if (!out) return E_POINTER;
    // With nothrow a failed allocation gives null and not an exception, and the caller gets
    // E_OUTOFMEMORY with *out null.
    auto* object = new (std::nothrow) SimpleTextPropsReadOnly;
    *out = object ? object->Identity() : nullptr;
    return object ? S_OK : E_OUTOFMEMORY;
}

}  // namespace symbology
