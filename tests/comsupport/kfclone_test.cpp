// The clone support of persistable classes: copy, assign, equality and
// identity through the saved forms.
#include <gtest/gtest.h>

#include "comsupport/KFClone.h"
#include "platform/com/classes.h"
#include "platform/com/ptr.h"
#include "platform/kernfold/kernfold.h"

namespace {

// Exercises the comsupport clone helpers through a small persistable object whose saved form is a
// single string. Note passes the IHostClone calls on to the helpers together with its own
// identity, and the helpers can reach its data through the stream methods. MakeNote creates the
// objects under test and, on its first call, registers the factory that makes a kNote object. The
// "bad" prefix lets a test reach a failure that comes only after a successful save.
constexpr CLSID kNote = {0x7A1B2C3D, 0x1111, 0x4222, {0x83, 0x33, 0x44, 0x44, 0x55, 0x55, 0x66, 0x01}};
// Differs from kNote in the last byte only, and no factory is registered for it here.
constexpr CLSID kOther = {0x7A1B2C3D, 0x1111, 0x4222, {0x83, 0x33, 0x44, 0x44, 0x55, 0x55, 0x66, 0x02}};

// A text; a text starting with "bad" saves, but does not load again.
class Note final : public com::Object<IPersistStream, IHostClone> {
public:
    explicit Note(CLSID clsid = kNote) : clsid_(clsid) {}
    kf::String text;
    HRESULT GetClassID(CLSID* c) override {
        *c = clsid_;
        return S_OK;
    }
    HRESULT IsDirty() override { return S_FALSE; }
    HRESULT Load(IStream* s) override {
        // Reading into a local leaves the member untouched when the read fails or the prefix is
        // rejected. The assign test depends on this: after the failed "bad data" the target still
        // holds "new".
        kf::String t;
        HRESULT hr = t.Read(s);
        if (SUCCEEDED(hr) && t.Left(3).Text() == u"bad") hr = STG_E_READFAULT;
        if (SUCCEEDED(hr)) text = t;
        return hr;
    }
    HRESULT Save(IStream* s, BOOL) override { return text.Write(s); }
    HRESULT GetSizeMax(ULARGE_INTEGER*) override { return E_NOTIMPL; }
    HRESULT Clone(IHostClone** copy) override { return comsupport::CloneCopy(Identity(), {kNote}, copy); }
    HRESULT Assign(IHostClone* other) override { return comsupport::CloneAssign(Identity(), other, {kNote}); }
    HRESULT IsEqual(IHostClone* other, VARIANT_BOOL* equal) override {
        return comsupport::CloneIsEqual(Identity(), other, equal);
    }
    HRESULT IsIdentical(IHostClone* other, VARIANT_BOOL* same) override {
        return comsupport::CloneIsIdentical(Identity(), other, same);
    }

private:
    CLSID clsid_;
};

_com_ptr_t<IHostClone> MakeNote(const char16_t* text, CLSID clsid = kNote) {
    // A function-local static runs its initializer once, so later calls do not register the class
    // again.
    static const bool registered = com::RegisterClass(kNote, u"", [](IUnknown** out) {
        *out = static_cast<IPersistStream*>(new Note);
        return S_OK;
    });
    (void)registered;
    auto* n = new Note(clsid);
    n->text = text;
    // Passing false attaches without AddRef: the smart pointer takes over the reference held since
    // creation. Adding another would leak the note.
    return _com_ptr_t<IHostClone>(static_cast<IHostClone*>(n), false);
}

// The downcast is unchecked, so pass only interfaces that belong to a Note.
std::u16string TextOf(IHostClone* c) { return static_cast<Note*>(c)->text.Text(); }

TEST(ComsupportClone, CopyAndItsFailures) {
    auto a = MakeNote(u"alpha");
    IHostClone* copy = nullptr;
    ASSERT_EQ(a->Clone(&copy), S_OK);
    EXPECT_EQ(TextOf(copy), u"alpha");
    VARIANT_BOOL b = VARIANT_FALSE;
    EXPECT_EQ(a->IsEqual(copy, &b), S_OK);
    EXPECT_EQ(b, VARIANT_TRUE);
    EXPECT_EQ(a->IsIdentical(copy, &b), S_FALSE);
    EXPECT_EQ(b, VARIANT_FALSE);
    EXPECT_EQ(a->IsIdentical(a, &b), S_OK);
    EXPECT_EQ(b, VARIANT_TRUE);
    // Clone hands back a raw pointer that owns a reference, so it is released by hand.
    copy->Release();
    EXPECT_EQ(a->Clone(nullptr), E_INVALIDARG);
    // A copy whose load fails answers the load's failure, no object.
    auto bad = MakeNote(u"bad one");
    // A non-null start value proves that a failing Clone clears the output itself.
    copy = reinterpret_cast<IHostClone*>(1);
    EXPECT_EQ(bad->Clone(&copy), STG_E_READFAULT);
    EXPECT_EQ(copy, nullptr);
}

TEST(ComsupportClone, AssignKeepsTheTargetOnFailure) {
    auto target = MakeNote(u"kept");
    EXPECT_EQ(target->Assign(MakeNote(u"new")), S_OK);
    EXPECT_EQ(TextOf(target), u"new");
    EXPECT_EQ(target->Assign(MakeNote(u"bad data")), STG_E_READFAULT);
    EXPECT_EQ(TextOf(target), u"new");
    EXPECT_EQ(target->Assign(MakeNote(u"other", kOther)), E_FAIL);  // another class
    EXPECT_EQ(TextOf(target), u"new");
    EXPECT_EQ(target->Assign(nullptr), E_INVALIDARG);
}

TEST(ComsupportClone, EqualityOfSavedForms) {
    // Starting from the opposite of the expected answer shows that the call really writes the
    // result.
    VARIANT_BOOL b = VARIANT_TRUE;
    // Saved forms that differ only in length.
    EXPECT_EQ(MakeNote(u"ab")->IsEqual(MakeNote(u"abc"), &b), S_OK);
    EXPECT_EQ(b, VARIANT_FALSE);
    b = VARIANT_TRUE;
    EXPECT_EQ(MakeNote(u"ab")->IsEqual(nullptr, &b), S_OK);
    EXPECT_EQ(b, VARIANT_FALSE);
}

}  // namespace
