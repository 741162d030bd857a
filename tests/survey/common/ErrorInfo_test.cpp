#include "survey/common/ErrorInfo.h"

#include <string>
#include <vector>

#include "platform/com/classes.h"
#include "platform/com/ptr.h"
#include "platform/ui/input.h"
#include "survey/common/Module.h"
#include "survey/editor/ResultSets.h"
#include "tests/survey/support/UiFixture.h"

namespace {

std::u16string Description(IErrorInfo* e) {
    BSTR d = nullptr;
    e->GetDescription(&d);
    std::u16string s = survey::BstrText(d);
    SysFreeString(d);
    return s;
}

// The product's chain: its description is its errors' joined by "|".
class FakeChain final : public com::Object<ISurveyErrorChain, IErrorInfo> {
public:
    HRESULT Reserved3() override { return E_NOTIMPL; }
    HRESULT Reserved4() override { return E_NOTIMPL; }
    HRESULT Add(IErrorInfo* e) override {
        if (!e) return E_INVALIDARG;
        errors.push_back(Description(e));
        return S_OK;
    }
    HRESULT GetGUID(GUID* g) override {
        *g = GUID{};
        return S_OK;
    }
    HRESULT GetSource(BSTR* s) override {
        *s = nullptr;
        return S_OK;
    }
    HRESULT GetDescription(BSTR* d) override {
        std::u16string all;
        for (const auto& e : errors) all += (all.empty() ? u"" : u"|") + e;
        *d = survey::NewBstr(all);
        return S_OK;
    }
    HRESULT GetHelpFile(BSTR* f) override {
        *f = nullptr;
        return S_OK;
    }
    HRESULT GetHelpContext(DWORD* c) override {
        *c = 0;
        return S_OK;
    }
    std::vector<std::u16string> errors;
};

int g_surveyObjects = 0;

void RegisterProductClasses() {
    static const bool done = [] {
        com::RegisterClass(CLSID_SurveyErrorChain, u"", [](IUnknown** out) {
            *out = (new FakeChain)->Identity();
            return S_OK;
        });
        // Behaves as the platform's object; counts what it makes.
        com::RegisterClass(CLSID_SurveyErrorObject, u"", [](IUnknown** out) {
            ++g_surveyObjects;
            ICreateErrorInfo* c = nullptr;
            const HRESULT hr = CreateErrorInfo(&c);
            *out = c;
            return hr;
        });
        return true;
    }();
    (void)done;
}

std::u16string ThreadDescription() {
    _com_ptr_t<IErrorInfo> e;
    if (GetErrorInfo(0, &e) != S_OK) return u"<none>";
    return Description(e);
}

const IID kIid = {0x11111111, 0x2222, 0x3333, {1, 2, 3, 4, 5, 6, 7, 8}};

class ErrorInfoTest : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterProductClasses();
        SetErrorInfo(0, nullptr);
    }
    void TearDown() override { SetErrorInfo(0, nullptr); }
};

TEST_F(ErrorInfoTest, ReportErrorSetsTheFieldsAndReturnsTheGivenResult) {
    const int before = g_surveyObjects;
    EXPECT_EQ(survey::ReportError(E_ABORT, u"src", kIid, u"went wrong", TRUE, 7, u"help.chm"), E_ABORT);
    EXPECT_EQ(g_surveyObjects, before + 1);
    _com_ptr_t<IErrorInfo> e;
    ASSERT_EQ(GetErrorInfo(0, &e), S_OK);
    BSTR s = nullptr, f = nullptr;
    GUID g{};
    DWORD ctx = 0;
    e->GetSource(&s);
    e->GetHelpFile(&f);
    e->GetGUID(&g);
    e->GetHelpContext(&ctx);
    EXPECT_EQ(survey::BstrText(s), u"src");
    EXPECT_EQ(survey::BstrText(f), u"help.chm");
    EXPECT_EQ(g, kIid);
    EXPECT_EQ(ctx, 7u);
    EXPECT_EQ(Description(e), u"went wrong");
    SysFreeString(s);
    SysFreeString(f);
    // A help context without a file sets neither.
    survey::ReportError(E_FAIL, nullptr, kIid, nullptr, FALSE, 9, nullptr);
    ASSERT_EQ(GetErrorInfo(0, &e), S_OK);
    e->GetHelpContext(&ctx);
    EXPECT_EQ(ctx, 0u);
    EXPECT_EQ(g_surveyObjects, before + 1);
}

TEST_F(ErrorInfoTest, ObjectErrorInfoOnlyFromSupportingObjects) {
    survey::ReportError(E_FAIL, nullptr, kIid, u"kept", FALSE);
    IUnknown* plain = (new FakeChain)->Identity();  // offers no ISupportErrorInfo
    IErrorInfo* out = reinterpret_cast<IErrorInfo*>(1);
    EXPECT_EQ(survey::GetObjectErrorInfo(plain, kIid, &out), S_FALSE);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(survey::GetObjectErrorInfo(plain, kIid, nullptr), E_POINTER);
    EXPECT_FALSE(survey::SupportsErrorInfo(nullptr, kIid));
    EXPECT_EQ(ThreadDescription(), u"kept");
    plain->Release();
}

// The chain cases: what the thread holds before, and the chain's
// description after.
TEST_F(ErrorInfoTest, ChainKeepsEveryCauseOnTheThread) {
    // None: a chain of one.
    EXPECT_EQ(survey::ChainError(nullptr, kIid, u"one", FALSE), S_OK);
    EXPECT_EQ(ThreadDescription(), u"one");
    // A plain error: it goes first.
    survey::ReportError(E_FAIL, nullptr, kIid, u"first", FALSE);
    EXPECT_EQ(survey::ChainError(nullptr, kIid, u"second", FALSE), S_OK);
    // A chain already: the new error at its end, the chain still there.
    EXPECT_EQ(survey::ChainError(nullptr, kIid, u"third", TRUE), S_OK);
    EXPECT_EQ(survey::ChainError(nullptr, kIid, u"fourth", FALSE), S_OK);
    EXPECT_EQ(ThreadDescription(), u"first|second|third|fourth");
}

class MessageBoxes : public surveyui::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        SetErrorInfo(0, nullptr);
    }
    void Show(LPCOLESTR text, BOOL append, HWND owner) {
        session->Respond(u"*", u"OK");
        survey::ShowMessageBox(survey::ResourceInstance(), text, 0, append, owner);
    }
    // The boxes shown since the last call: owner and text.
    std::vector<ui::ModalCall> Boxes() {
        std::vector<ui::ModalCall> boxes;
        for (std::size_t i = seen; i < session->ModalCalls().size(); ++i) boxes.push_back(session->ModalCalls()[i]);
        seen = session->ModalCalls().size();
        return boxes;
    }
    std::size_t seen = 0;
};

TEST_F(MessageBoxes, TextErrorDescriptionAndOwner) {
    HWND active = Plain(u"active", WS_POPUP | WS_VISIBLE, 0, 0, 50, 50);
    HWND stale = Plain(u"stale", WS_POPUP, 0, 0, 50, 50);
    DestroyWindow(stale);
    SetActiveWindow(active);

    // No text, append, no error: nothing.
    survey::ShowMessageBox(survey::ResourceInstance(), nullptr, 0, TRUE, active);
    EXPECT_TRUE(Boxes().empty());

    // No text, an error: its description alone, no leading break.
    survey::ReportError(E_FAIL, nullptr, kIid, u"desc", FALSE);
    Show(nullptr, TRUE, stale);
    auto b = Boxes();
    ASSERT_EQ(b.size(), 1u);
    EXPECT_EQ(b[0].text, u"desc");
    EXPECT_EQ(b[0].owner, active);  // the stale owner gives way to the active window
    EXPECT_EQ(b[0].style, UINT(MB_OK));
    EXPECT_EQ(ThreadDescription(), u"<none>");

    survey::ReportError(E_FAIL, nullptr, kIid, u"desc", FALSE);
    Show(u"Text", TRUE, active);
    b = Boxes();
    ASSERT_EQ(b.size(), 1u);
    EXPECT_EQ(b[0].text, u"Text\ndesc");
    EXPECT_EQ(b[0].caption, u"");

    // Long texts are cut at 1023 characters.
    const std::u16string longText(1500, u'x');
    Show(longText.c_str(), FALSE, active);
    b = Boxes();
    ASSERT_EQ(b.size(), 1u);
    EXPECT_EQ(b[0].text.size(), 1023u);

    // With no active window a stale owner leaves the box owned by nobody.
    DestroyWindow(active);
    Show(u"alone", FALSE, stale);
    b = Boxes();
    ASSERT_EQ(b.size(), 1u);
    EXPECT_EQ(b[0].owner, nullptr);
}

TEST_F(MessageBoxes, EndingAnEditOperationShowsTheErrorUnderItsCaption) {
    survey::ReportError(0x80040238, nullptr, kIid, u"The geometry is not valid.", FALSE);
    session->Respond(u"Update Geometry", u"OK");
    survey::ShowMessageBoxById(survey::ResourceInstance(), 0, 11127, TRUE, nullptr);
    const auto b = Boxes();
    ASSERT_EQ(b.size(), 1u);
    EXPECT_EQ(b[0].caption, u"Update Geometry");
    EXPECT_EQ(b[0].text, u"The geometry is not valid.");
}

}  // namespace
