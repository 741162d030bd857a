#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/com/dispatch.h"
#include "platform/com/ptr.h"
#include "tests/support/CalcObject.h"

namespace {

using testing_support::Calc;
using testing_support::kCalcMembers;

constexpr LCID kEnUs = 0x0409;
constexpr LCID kDeDe = 0x0407;

VARIANT I4(LONG v) {
    VARIANT r;
    VariantInit(&r);
    r.vt = VT_I4;
    r.lVal = v;
    return r;
}

VARIANT Text(const char16_t* s) {
    VARIANT r;
    VariantInit(&r);
    r.vt = VT_BSTR;
    r.bstrVal = SysAllocString(s);
    return r;
}

std::u16string TextOf(const VARIANT& v) { return v.vt == VT_BSTR ? std::u16string(v.bstrVal, SysStringLen(v.bstrVal)) : u"?"; }

// Calls a member by name with arguments left to right.
struct Call {
    HRESULT hr = S_OK;
    VARIANT result;
    EXCEPINFO excep{};
    UINT argErr = 99;
    Call() { VariantInit(&result); }
    ~Call() {
        VariantClear(&result);
        com::ClearExcepInfo(&excep);
    }
};

void InvokeByName(IDispatch* d, const char16_t* name, WORD flags, std::vector<VARIANT> args, Call& c,
                  LCID lcid = kEnUs, bool put = false) {
    LPOLESTR n = const_cast<LPOLESTR>(name);
    DISPID id = 0;
    ASSERT_EQ(d->GetIDsOfNames(IID_NULL, &n, 1, lcid, &id), S_OK);
    std::vector<VARIANT> rg(args.rbegin(), args.rend());
    DISPID named = DISPID_PROPERTYPUT;
    DISPPARAMS dp = {rg.data(), put ? &named : nullptr, static_cast<UINT>(rg.size()), put ? 1u : 0u};
    c.hr = d->Invoke(id, IID_NULL, lcid, flags, &dp, put ? nullptr : &c.result, &c.excep, &c.argErr);
    for (VARIANT& v : args) VariantClear(&v);
}

class Dispatch : public ::testing::Test {
protected:
    Calc* calc = new Calc;
    ~Dispatch() override { calc->Release(); }
};

TEST_F(Dispatch, NamesIgnoreLetterCaseAndUnknownNamesFail) {
    for (const char16_t* name : {u"Add", u"add", u"ADD", u"aDd"}) {
        LPOLESTR n = const_cast<LPOLESTR>(name);
        DISPID id = -7;
        EXPECT_EQ(calc->GetIDsOfNames(IID_NULL, &n, 1, kEnUs, &id), S_OK);
        EXPECT_EQ(id, 1);
    }
    LPOLESTR names[] = {const_cast<LPOLESTR>(u"ADD"), const_cast<LPOLESTR>(u"B"), const_cast<LPOLESTR>(u"zz")};
    DISPID ids[3];
    EXPECT_EQ(calc->GetIDsOfNames(IID_NULL, names, 3, kEnUs, ids), DISP_E_UNKNOWNNAME);
    EXPECT_EQ(ids[0], 1);
    EXPECT_EQ(ids[1], 1);  // parameter b is the second
    EXPECT_EQ(ids[2], DISPID_UNKNOWN);
    LPOLESTR unknown = const_cast<LPOLESTR>(u"Subtract");
    DISPID id = 0;
    EXPECT_EQ(calc->GetIDsOfNames(IID_NULL, &unknown, 1, kEnUs, &id), DISP_E_UNKNOWNNAME);
    EXPECT_EQ(id, DISPID_UNKNOWN);
}

TEST_F(Dispatch, ArgumentCountsAndOmittedOptionals) {
    {
        Call c;
        InvokeByName(calc, u"add", DISPATCH_METHOD, {I4(2), I4(3)}, c);
        EXPECT_EQ(c.hr, S_OK);
        EXPECT_EQ(c.result.lVal, 5);
    }
    {
        // The omitted optional arrives as VT_ERROR DISP_E_PARAMNOTFOUND.
        Call c;
        InvokeByName(calc, u"Add", DISPATCH_METHOD, {I4(2)}, c);
        EXPECT_EQ(c.result.lVal, 102);
        Call p;
        InvokeByName(calc, u"Probe", DISPATCH_METHOD, {}, p);
        EXPECT_EQ(TextOf(p.result), u"missing");
        Call e;
        VARIANT empty;
        VariantInit(&empty);
        InvokeByName(calc, u"Probe", DISPATCH_METHOD, {empty}, e);
        EXPECT_EQ(TextOf(e.result), u"empty");
    }
    for (std::vector<VARIANT> args : {std::vector<VARIANT>{}, std::vector<VARIANT>{I4(1), I4(2), I4(3)}}) {
        Call c;
        InvokeByName(calc, u"Add", DISPATCH_METHOD, args, c);
        EXPECT_EQ(c.hr, DISP_E_BADPARAMCOUNT);
    }
    Call unknown;
    DISPPARAMS none = {nullptr, nullptr, 0, 0};
    unknown.hr = calc->Invoke(77, IID_NULL, kEnUs, DISPATCH_METHOD, &none, &unknown.result, nullptr, nullptr);
    EXPECT_EQ(unknown.hr, DISP_E_MEMBERNOTFOUND);
}

TEST_F(Dispatch, ArgumentsAreCoercedUnderTheCallersLocale) {
    struct Case {
        const char16_t* text;
        LCID lcid;
        HRESULT hr;
        double twice;
    } cases[] = {
        {u"3,5", kDeDe, S_OK, 7.0},
        {u"3.5", kEnUs, S_OK, 7.0},
        {u"3,5", kEnUs, S_OK, 70.0},  // a thousands separator there
        {u"drei", kEnUs, DISP_E_TYPEMISMATCH, 0},
    };
    for (const Case& k : cases) {
        Call c;
        InvokeByName(calc, u"Twice", DISPATCH_METHOD, {Text(k.text)}, c, k.lcid);
        EXPECT_EQ(c.hr, k.hr);
        if (k.hr == S_OK) {
            EXPECT_DOUBLE_EQ(c.result.dblVal, k.twice);
        } else {
            EXPECT_EQ(c.argErr, 0u);
        }
    }
    Call big;
    InvokeByName(calc, u"Small", DISPATCH_METHOD, {I4(40000)}, big);
    EXPECT_EQ(big.hr, DISP_E_OVERFLOW);
    Call half;
    InvokeByName(calc, u"Small", DISPATCH_METHOD, {Text(u"2.5")}, half);
    EXPECT_EQ(half.result.iVal, 2);
}

TEST_F(Dispatch, PropertiesWithArgumentsAndByReference) {
    Call put;
    InvokeByName(calc, u"Item", DISPATCH_PROPERTYPUT, {I4(2), Text(u"two")}, put, kEnUs, true);
    EXPECT_EQ(put.hr, S_OK);
    Call get;
    InvokeByName(calc, u"ITEM", DISPATCH_PROPERTYGET, {I4(2)}, get);
    EXPECT_EQ(TextOf(get.result), u"two");
    Call name;
    InvokeByName(calc, u"name", DISPATCH_PROPERTYPUT, {I4(12)}, name, kEnUs, true);
    EXPECT_EQ(calc->name, u"12");

    VARIANT a = I4(1), b = Text(u"b");
    VARIANT ra, rb;
    VariantInit(&ra);
    VariantInit(&rb);
    ra.vt = rb.vt = VT_BYREF | VT_VARIANT;
    ra.pvarVal = &a;
    rb.pvarVal = &b;
    Call swap;
    InvokeByName(calc, u"Swap", DISPATCH_METHOD, {ra, rb}, swap);
    EXPECT_EQ(swap.hr, S_OK);
    EXPECT_EQ(TextOf(a), u"b");
    EXPECT_EQ(b.vt, VT_I4);
    EXPECT_EQ(b.lVal, 1);
    VariantClear(&a);
    VariantClear(&b);
}

TEST_F(Dispatch, FailuresAnswerExceptionWithTheErrorInformation) {
    Call fail;
    InvokeByName(calc, u"Fail", DISPATCH_METHOD, {}, fail);
    EXPECT_EQ(fail.hr, DISP_E_EXCEPTION);
    EXPECT_EQ(fail.excep.scode, E_FAIL);
    EXPECT_EQ(std::u16string(fail.excep.bstrDescription), u"calc failed");
    EXPECT_EQ(std::u16string(fail.excep.bstrSource), u"Calc");
    Call thrown;
    InvokeByName(calc, u"Throws", DISPATCH_METHOD, {}, thrown);
    EXPECT_EQ(thrown.hr, DISP_E_EXCEPTION);
    EXPECT_EQ(std::u16string(thrown.excep.bstrDescription), u"thrown inside");
    Call index;
    InvokeByName(calc, u"Item", DISPATCH_PROPERTYGET, {I4(9)}, index);
    EXPECT_EQ(index.hr, DISP_E_EXCEPTION);
    EXPECT_EQ(index.excep.scode, DISP_E_BADINDEX);
    // The error information went into EXCEPINFO, not left on the thread.
    IErrorInfo* left = nullptr;
    EXPECT_EQ(GetErrorInfo(0, &left), S_FALSE);
}

TEST_F(Dispatch, TypeInformationListsTheTableInOrder) {
    UINT count = 0;
    EXPECT_EQ(calc->GetTypeInfoCount(&count), S_OK);
    EXPECT_EQ(count, 1u);
    ITypeInfo* ti = nullptr;
    EXPECT_EQ(calc->GetTypeInfo(1, kEnUs, &ti), DISP_E_BADINDEX);
    ASSERT_EQ(calc->GetTypeInfo(0, kEnUs, &ti), S_OK);
    TYPEATTR* attr = nullptr;
    ASSERT_EQ(ti->GetTypeAttr(&attr), S_OK);
    EXPECT_EQ(attr->typekind, TKIND_DISPATCH);
    EXPECT_EQ(attr->guid, testing_support::IID_ICalc);
    ASSERT_EQ(attr->cFuncs, std::size(kCalcMembers));
    ti->ReleaseTypeAttr(attr);
    for (UINT i = 0; i < std::size(kCalcMembers); ++i) {
        const com::Member& m = kCalcMembers[i];
        FUNCDESC* fd = nullptr;
        ASSERT_EQ(ti->GetFuncDesc(i, &fd), S_OK);
        EXPECT_EQ(fd->memid, m.dispid);
        const INVOKEKIND kind = m.kind == com::MemberKind::Method ? INVOKE_FUNC
                                : m.kind == com::MemberKind::Get  ? INVOKE_PROPERTYGET
                                                                  : INVOKE_PROPERTYPUT;
        EXPECT_EQ(fd->invkind, kind) << i;
        EXPECT_EQ(static_cast<std::size_t>(fd->cParams), m.params.size());
        SHORT optional = 0;
        std::size_t k = 0;
        for (const com::Param& p : m.params) {
            optional = static_cast<SHORT>(optional + ((p.flags & com::kOptional) ? 1 : 0));
            const ELEMDESC& e = fd->lprgelemdescParam[k++];
            if (p.flags & com::kByRef) {
                EXPECT_EQ(e.tdesc.vt, VT_PTR);
                EXPECT_EQ(e.tdesc.lptdesc->vt, p.vt);
            } else {
                EXPECT_EQ(e.tdesc.vt, p.vt);
            }
        }
        EXPECT_EQ(fd->cParamsOpt, optional);
        ti->ReleaseFuncDesc(fd);
    }
    FUNCDESC* past = nullptr;
    EXPECT_EQ(ti->GetFuncDesc(static_cast<UINT>(std::size(kCalcMembers)), &past), TYPE_E_ELEMENTNOTFOUND);

    BSTR names[4] = {};
    UINT got = 0;
    ASSERT_EQ(ti->GetNames(1, names, 4, &got), S_OK);
    ASSERT_EQ(got, 3u);
    EXPECT_EQ(std::u16string(names[0]), u"Add");
    EXPECT_EQ(std::u16string(names[2]), u"b");
    for (UINT i = 0; i < got; ++i) SysFreeString(names[i]);
    BSTR type = nullptr;
    ASSERT_EQ(ti->GetDocumentation(MEMBERID_NIL, &type, nullptr, nullptr, nullptr), S_OK);
    EXPECT_EQ(std::u16string(type), u"Calc");
    SysFreeString(type);
    ti->Release();
}

}  // namespace
