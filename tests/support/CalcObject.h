// A dispatch test object over a member table: methods, a property with an
// argument, optional and by-reference parameters, and failing members.
#pragma once

#include <stdexcept>
#include <string>

#include "platform/com/dispatch.h"
#include "platform/com/error.h"

namespace testing_support {

inline constexpr IID IID_ICalc = {0x5E0C1A01, 0x2B3C, 0x4D5E, {0x8F, 0x90, 0xA1, 0xB2, 0xC3, 0xD4, 0xE5, 0xF6}};

// The plain C++ interface a benchmark calls beside IDispatch.
struct DirectValue {
    virtual int Direct() const = 0;

protected:
    // Protected and not virtual, so a Calc cannot be deleted through a DirectValue pointer.
    ~DirectValue() = default;
};

class Calc final : public com::Dispatch<Calc>, public DirectValue {
public:
    // Defined below the member table, whose functions need Calc to be complete.
    static const com::DispatchTable& Table();

    std::u16string name = u"calc";
    VARIANT items[4];
    int direct = 41;

    Calc() {
        // VariantCopy clears its target first, so each item must be a valid empty VARIANT before
        // the first Put.
        for (VARIANT& v : items) VariantInit(&v);
    }
    ~Calc() override {
        for (VARIANT& v : items) VariantClear(&v);
    }
    // The member a benchmark calls directly (kept a real call).
    [[gnu::noinline]] int Direct() const override { return direct; }
};

// Overwrites the result without clearing it, so it must not own anything yet. The new string
// belongs to whoever receives the result.
inline void PutText(VARIANT* r, const std::u16string& s) {
    r->vt = VT_BSTR;
    r->bstrVal = SysAllocStringLen(s.data(), static_cast<UINT>(s.size()));
}

// Each entry gives a name, an id, a kind, the parameters, the result type and the function. Get
// and Put of one property share an id, and id 0 is the default member in COM. Most functions read
// an argument by its declared type without testing vt, so the declarations and bodies must change
// together.
inline const com::Member kCalcMembers[] = {
    {u"Add", 1, com::MemberKind::Method, {{u"a", VT_I4}, {u"b", VT_I4, com::kOptional}}, VT_I4,
     [](void*, VARIANT* a, VARIANT* r) {
         r->vt = VT_I4;
         // An omitted b arrives as VT_ERROR and counts as 100: Add(5) gives 105, Add(5, 2) gives
         // 7.
         r->lVal = a[0].lVal + (a[1].vt == VT_ERROR ? 100 : a[1].lVal);
         return S_OK;
     }},
    // What arrives for an optional: "missing", "empty" or the kind number.
    {u"Probe", 2, com::MemberKind::Method, {{u"x", VT_VARIANT, com::kOptional}}, VT_BSTR,
     [](void*, VARIANT* a, VARIANT* r) {
         // Only the last digit of the type is shown: VT_I4 (3) gives "kind 3", VT_BOOL (11) gives
         // "kind 1".
         if (a[0].vt == VT_ERROR && a[0].scode == DISP_E_PARAMNOTFOUND) PutText(r, u"missing");
         else if (a[0].vt == VT_EMPTY) PutText(r, u"empty");
         else PutText(r, u"kind " + std::u16string(1, static_cast<char16_t>(u'0' + a[0].vt % 10)));
         return S_OK;
     }},
    {u"Twice", 3, com::MemberKind::Method, {{u"x", VT_R8}}, VT_R8,
     [](void*, VARIANT* a, VARIANT* r) {
         r->vt = VT_R8;
         r->dblVal = a[0].dblVal * 2;
         return S_OK;
     }},
    {u"Small", 4, com::MemberKind::Method, {{u"x", VT_I2}}, VT_I2,
     [](void*, VARIANT* a, VARIANT* r) {
         r->vt = VT_I2;
         r->iVal = a[0].iVal;
         return S_OK;
     }},
    {u"Name", 5, com::MemberKind::Get, {}, VT_BSTR,
     [](void* self, VARIANT*, VARIANT* r) {
         PutText(r, static_cast<Calc*>(self)->name);
         return S_OK;
     }},
    {u"Name", 5, com::MemberKind::Put, {{u"value", VT_BSTR}}, VT_EMPTY,
     [](void* self, VARIANT* a, VARIANT*) {
         static_cast<Calc*>(self)->name.assign(a[0].bstrVal, SysStringLen(a[0].bstrVal));
         return S_OK;
     }},
    {u"Item", 6, com::MemberKind::Get, {{u"index", VT_I4}}, VT_VARIANT,
     [](void* self, VARIANT* a, VARIANT* r) {
         // The bounds match the four items and are tested before the array is touched; index 4
         // gives DISP_E_BADINDEX.
         if (a[0].lVal < 0 || a[0].lVal > 3)
             return com::ReportError(DISP_E_BADINDEX, IID_ICalc, u"Calc", u"index out of range");
         return VariantCopy(r, &static_cast<Calc*>(self)->items[a[0].lVal]);
     }},
    {u"Item", 6, com::MemberKind::Put, {{u"index", VT_I4}, {u"value", VT_VARIANT}}, VT_EMPTY,
     [](void* self, VARIANT* a, VARIANT*) {
         if (a[0].lVal < 0 || a[0].lVal > 3)
             return com::ReportError(DISP_E_BADINDEX, IID_ICalc, u"Calc", u"index out of range");
         // Releases what the item held and stores its own copy, so the caller keeps its argument.
         return VariantCopy(&static_cast<Calc*>(self)->items[a[0].lVal], &a[1]);
     }},
    {u"Swap", 7, com::MemberKind::Method, {{u"a", VT_VARIANT, com::kByRef}, {u"b", VT_VARIANT, com::kByRef}},
     VT_EMPTY,
     [](void*, VARIANT* a, VARIANT*) {
         // Swaps the raw structures. Ownership of strings and objects moves with them, so nothing
         // is copied or cleared and each still has one owner.
         const VARIANT t = a[0];
         a[0] = a[1];
         a[1] = t;
         return S_OK;
     }},
    {u"Fail", 8, com::MemberKind::Method, {}, VT_EMPTY,
     [](void*, VARIANT*, VARIANT*) { return com::ReportError(E_FAIL, IID_ICalc, u"Calc", u"calc failed"); }},
    {u"Throws", 9, com::MemberKind::Method, {}, VT_EMPTY,
     [](void*, VARIANT*, VARIANT*) -> HRESULT { throw std::runtime_error("thrown inside"); }},
    {u"Value", 0, com::MemberKind::Get, {}, VT_I4,
     [](void* self, VARIANT*, VARIANT* r) {
         r->vt = VT_I4;
         // The same field that Direct returns, here reached through dispatch.
         r->lVal = static_cast<Calc*>(self)->direct;
         return S_OK;
     }},
};

inline const com::DispatchTable& Calc::Table() {
    // Built once, on the first call, and shared by all Calc objects.
    static const com::DispatchTable table(kCalcMembers, u"Calc", IID_ICalc);
    return table;
}

}  // namespace testing_support
