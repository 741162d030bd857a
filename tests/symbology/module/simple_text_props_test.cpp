// The read-only text options object: four 16-bit locks, stored as given.
#include <gtest/gtest.h>

#include "platform/com/ptr.h"
#include "symbology/module/SimpleTextPropsReadOnly.h"

namespace {

using Put = HRESULT (*)(IReadOnlyTextProps*, VARIANT_BOOL);
using Get = HRESULT (*)(IReadOnlyTextProps*, VARIANT_BOOL*);
// Builds one table row from a lock's name: # turns it into the text for failure messages, and ##
// pastes it onto put_ and get_. The lambdas capture nothing, which is what lets them convert to
// the plain function pointers Put and Get.
#define LOCK(name)                                                                   \
    {#name, [](IReadOnlyTextProps* p, VARIANT_BOOL v) { return p->put_##name(v); }, \
     [](IReadOnlyTextProps* p, VARIANT_BOOL* v) { return p->get_##name(v); }}
const struct {
    const char* name;
    Put put;
    Get get;
} kLocks[] = {LOCK(AngleLocked), LOCK(VerticalAlignmentLocked), LOCK(HorizontalAlignmentLocked), LOCK(FlipAngleLocked)};
#undef LOCK

// The creation reference is released once QueryInterface has added its own, so the returned smart
// pointer is the only owner.
_com_ptr_t<IReadOnlyTextProps> NewProps() {
    IUnknown* object = nullptr;
    EXPECT_EQ(symbology::CreateSimpleTextPropsReadOnly(&object), S_OK);
    _com_ptr_t<IReadOnlyTextProps> props;
    EXPECT_EQ(object->QueryInterface(IID_IReadOnlyTextProps, reinterpret_cast<void**>(&props)), S_OK);
    object->Release();
    return props;
}

// Each lock starts false, keeps every value unchanged (no normalisation)
// and leaves the others alone.
TEST(SymbologyReadOnlyTextProps, EachLockKeepsItsValue) {
    // A fresh object for each lock keeps values written in one round from reaching the next.
    for (std::size_t i = 0; i < std::size(kLocks); ++i) {
        _com_ptr_t<IReadOnlyTextProps> props = NewProps();
        for (const auto& lock : kLocks) {
            // 7 is a value the test never stores, so a getter that returned S_OK without writing
            // would be noticed.
            VARIANT_BOOL v = 7;
            EXPECT_EQ(lock.get(props, &v), S_OK);
            EXPECT_EQ(v, 0) << lock.name;
        }
        // 1 and 0x1234 would come back as -1 if the setter normalised them to VARIANT_TRUE.
        for (VARIANT_BOOL value : {VARIANT_BOOL(-1), VARIANT_BOOL(1), VARIANT_BOOL(0x1234), VARIANT_BOOL(0)}) {
            EXPECT_EQ(kLocks[i].put(props, value), S_OK);
            for (std::size_t j = 0; j < std::size(kLocks); ++j) {
                VARIANT_BOOL v = 7;
                EXPECT_EQ(kLocks[j].get(props, &v), S_OK);
                // With i = 1 and 0x1234 stored, only VerticalAlignmentLocked may read 0x1234; the
                // other three must still read 0.
                EXPECT_EQ(v, i == j ? value : 0) << kLocks[i].name << " -> " << kLocks[j].name;
            }
        }
        for (const auto& lock : kLocks) EXPECT_EQ(lock.get(props, nullptr), E_POINTER) << lock.name;
    }
}

TEST(SymbologyReadOnlyTextProps, Interfaces) {
    EXPECT_EQ(symbology::CreateSimpleTextPropsReadOnly(nullptr), E_POINTER);
    _com_ptr_t<IReadOnlyTextProps> props = NewProps();
    // A non-null start value shows that the failed query itself sets the pointer to null.
    void* p = reinterpret_cast<void*>(1);
    constexpr IID kOther = {0x01020304, 0x0506, 0x0708, {1, 2, 3, 4, 5, 6, 7, 8}};
    EXPECT_EQ(props->QueryInterface(kOther, &p), E_NOINTERFACE);
    EXPECT_EQ(p, nullptr);
    EXPECT_EQ(props->QueryInterface(IID_IReadOnlyTextProps, nullptr), E_POINTER);
    // The marker interface is the same object.
    IUnknown* marker = nullptr;
    ASSERT_EQ(props->QueryInterface(IID_IReadOnlyTextPropsMarker, reinterpret_cast<void**>(&marker)), S_OK);
    // Written through props and read back through an interface obtained from marker, so the value
    // only arrives if both lead to the same state.
    ASSERT_EQ(props->put_HorizontalAlignmentLocked(VARIANT_TRUE), S_OK);
    IReadOnlyTextProps* again = nullptr;
    ASSERT_EQ(marker->QueryInterface(IID_IReadOnlyTextProps, reinterpret_cast<void**>(&again)), S_OK);
    VARIANT_BOOL v = 0;
    EXPECT_EQ(again->get_HorizontalAlignmentLocked(&v), S_OK);
    EXPECT_EQ(v, VARIANT_TRUE);
    // These two are raw pointers and need releasing by hand, whereas props releases its own
    // reference.
    again->Release();
    marker->Release();
}

}  // namespace
