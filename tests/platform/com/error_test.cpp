/*
 * Checks how error details travel from a failing call to the _com_error that reports it.
 * Thing::Fail leaves a description, source and interface id in the calling thread's error slot and
 * returns the code; com::Check or _com_issue_errorex turns both into an exception. The slot is
 * shared by everything on the thread, so the order of calls inside a test matters.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "platform/com/ptr.h"
#include "tests/support/Text.h"

namespace {

constexpr IID IID_IThing = {0x33333333, 0x0000, 0x0000, {0, 0, 0, 0, 0, 0, 0, 1}};
constexpr IID IID_IOther = {0x33333333, 0x0000, 0x0000, {0, 0, 0, 0, 0, 0, 0, 2}};

struct IThing : IUnknown {
    static constexpr const IID& iid = IID_IThing;
    virtual HRESULT Fail() = 0;
};

class Thing final : public com::Object<IThing, ISupportErrorInfo> {
public:
    HRESULT Fail() override { return com::ReportError(E_INVALIDARG, IID_IThing, u"Thing", u"no such corner"); }
    HRESULT InterfaceSupportsErrorInfo(REFIID riid) override { return riid == IID_IThing ? S_OK : S_FALSE; }
};

using testsupport::Narrow;

TEST(ComError, MessagesOfCodes) {
    // Codes from 0x80040201 to 0x8004FFFF are numbered from 0x80040200: 0xFFFF - 0x200 = 65023.
    // The base itself would be number 0 and counts as unknown.
    struct Case {
        HRESULT hr;
        const char* text;
    } cases[] = {
        {E_FAIL, "Unspecified error"},
        {E_NOTIMPL, "Not implemented"},
        {E_POINTER, "Invalid pointer"},
        {static_cast<HRESULT>(0x80040201), "IDispatch error #1"},
        {static_cast<HRESULT>(0x8004FFFF), "IDispatch error #65023"},
        {static_cast<HRESULT>(0x80040200), "Unknown error 0x80040200"},
        {static_cast<HRESULT>(0x8000022C), "Unknown error 0x8000022C"},
        {static_cast<HRESULT>(0x1), "Unknown error 0x1"},
    };
    for (const Case& c : cases) EXPECT_EQ(Narrow(_com_error(c.hr).ErrorMessage()), c.text);
    EXPECT_EQ(_com_error(static_cast<HRESULT>(0x80040205)).WCode(), 5);
    EXPECT_EQ(_com_error(E_FAIL).WCode(), 0);
}

TEST(ComError, ErrorInfoIsPerThreadAndTakenOnce) {
    _com_ptr_t<IThing> thing(new Thing, false);
    EXPECT_EQ(thing->Fail(), E_INVALIDARG);
    // The first Fail has filled this thread's slot, yet a new thread finds its own empty and gets
    // a null pointer.
    std::thread([] {
        IErrorInfo* info = nullptr;
        EXPECT_EQ(GetErrorInfo(0, &info), S_FALSE);
        EXPECT_EQ(info, nullptr);
    }).join();
    try {
        com::Check(thing->Fail());
        FAIL() << "no exception";
    } catch (const _com_error& e) {
        EXPECT_EQ(e.Error(), E_INVALIDARG);
        EXPECT_EQ(e.Description(), u"no such corner");
        EXPECT_EQ(e.Source(), u"Thing");
        EXPECT_EQ(e.Guid(), IID_IThing);
        const _com_error copy = e;
        EXPECT_EQ(copy.Description(), u"no such corner");
    }
    IErrorInfo* info = nullptr;
    EXPECT_EQ(GetErrorInfo(0, &info), S_FALSE);  // taken by Check
}

TEST(ComError, IssueErrorExTakesInfoOnlyFromObjectsThatSupportIt) {
    _com_ptr_t<IThing> thing(new Thing, false);
    thing->Fail();
    try {
        // Thing answers S_FALSE for IID_IOther, so the pending info is neither used nor taken. The
        // next call needs it still there, as Fail is not called again.
        _com_issue_errorex(E_INVALIDARG, thing, IID_IOther);
    } catch (const _com_error& e) {
        EXPECT_EQ(e.Description(), u"");
    }
    try {
        _com_issue_errorex(E_INVALIDARG, thing, IID_IThing);
    } catch (const _com_error& e) {
        EXPECT_EQ(e.Description(), u"no such corner");
    }
    ICreateErrorInfo* create = nullptr;
    ASSERT_EQ(CreateErrorInfo(&create), S_OK);
    create->SetHelpContext(7);
    // The query takes its own reference, so create can be released and the object outlives the
    // clearing of the slot.
    _com_ptr_t<IErrorInfo> info(create);
    create->Release();
    SetErrorInfo(0, info);
    SetErrorInfo(0, nullptr);  // clears
    IErrorInfo* none = nullptr;
    EXPECT_EQ(GetErrorInfo(0, &none), S_FALSE);
    DWORD ctx = 0;
    info->GetHelpContext(&ctx);
    EXPECT_EQ(ctx, 7u);
}

}  // namespace
