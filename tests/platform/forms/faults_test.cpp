// Faults of forms over windows: stale 32-bit handles, events of a control
// being unloaded, an Unload inside the control's own event, and DoEvents
// nested past its limit.
#include <algorithm>

#include "platform/ui/controls/button.h"
#include "platform/win32/error.h"
#include "tests/platform/forms/forms_fixture.h"

namespace formstest {
namespace {

class FormsRuntimeFaultTest : public FormControlTest {
protected:
    void SetUp() override {
        FormControlTest::SetUp();
        form->Add(forms::ControlDesc{forms::ControlKind::TextBox, u"txtItem", true, 120, 2520, 1200, 315, u"Item"});
    }
    bool Logged(const std::string& line) const { return std::find(events.begin(), events.end(), line) != events.end(); }
};

HWND HandleOf(std::int32_t v) { return reinterpret_cast<HWND>(static_cast<std::uintptr_t>(static_cast<std::uint32_t>(v))); }

TEST_F(FormsRuntimeFaultTest, EveryWindowAnswersItsThirtyTwoBitHandle) {
    for (forms::Control* c : form->Controls()) {
        const std::int32_t slot = c->hWnd();  // as a program keeps it
        EXPECT_EQ(form->ControlFromHandle(slot), c) << Narrow(c->Name());
        EXPECT_EQ(HandleOf(slot), c->Window());
    }
    EXPECT_EQ(form->ControlFromHandle(form->hWnd()), nullptr);  // the form is no control
    EXPECT_EQ(form->ControlFromHandle(0), nullptr);
}

TEST_F(FormsRuntimeFaultTest, StaleHandleAfterUnloadReachesNoControl) {
    const std::int32_t old = form->Load(u"txtItem", 1).hWnd();
    form->Unload(u"txtItem", 1);
    forms::Control& again = form->Load(u"txtItem", 1);
    again.SetText(u"new");
    EXPECT_NE(again.hWnd(), old);
    EXPECT_EQ(form->ControlFromHandle(old), nullptr);
    EXPECT_EQ(form->ControlFromHandle(again.hWnd()), &again);
    SetLastError(0);
    EXPECT_EQ(SendMessageW(HandleOf(old), WM_GETTEXTLENGTH, 0, 0), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
    EXPECT_FALSE(IsWindow(HandleOf(old)));
}

// A window procedure under the control's own that changes the text as the
// window is destroyed: the edit then notifies EN_CHANGE during Unload.
WNDPROC g_inner = nullptr;
LRESULT CALLBACK ChangeOnDestroy(HWND h, UINT m, WPARAM wp, LPARAM lp) {
    if (m == WM_DESTROY) CallWindowProcW(g_inner, h, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(u"late"));
    return CallWindowProcW(g_inner, h, m, wp, lp);
}

TEST_F(FormsRuntimeFaultTest, ChangeDuringUnloadIsDropped) {
    forms::Control& item = form->Load(u"txtItem", 1);
    g_inner = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(item.Window(), GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&ChangeOnDestroy)));
    SendMessageW(item.Window(), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(u"early"));
    EXPECT_TRUE(Logged("txtItem_Change(1)"));  // the procedure chain delivers while loaded
    events.clear();
    form->Unload(u"txtItem", 1);
    EXPECT_EQ(events, Lines{});
    EXPECT_TRUE(form->TakeUnhandledErrors().empty());
}

TEST_F(FormsRuntimeFaultTest, UnloadInsideOwnEventFinishesTheEvent) {
    form->Load(u"txtItem", 1);
    std::vector<std::string> seen;
    onEvent = [&](forms::EventArgs& a) {
        if (a.event != forms::Event::Change || a.control->Index() != 1) return;
        const std::size_t before = forms::CountObjects().controls;
        form->Unload(u"txtItem", 1);
        // The object outlives its window until the event returns.
        seen.push_back("alive " + std::to_string(forms::CountObjects().controls == before));
        seen.push_back("index " + std::to_string(a.control->Index()));
        seen.push_back(std::string("loaded ") + (a.control->Loaded() ? "yes" : "no"));
        seen.push_back(std::string("window ") + (IsWindow(a.control->Window()) ? "yes" : "no"));
        const bool ran = forms::ResumeNext([&] { a.control->Text(); });
        seen.push_back("Text " + std::to_string(ran) + " " + std::to_string(forms::Err().Number()));
        const std::vector<forms::Control*> all = form->Controls();
        seen.push_back("in Controls " + std::to_string(std::count(all.begin(), all.end(), a.control)));
    };
    const std::size_t before = forms::CountObjects().controls;
    form->Item(u"txtItem", 1).SetText(u"bye");
    EXPECT_EQ(seen, (Lines{"alive 1", "index 1", "loaded no", "window no", "Text 0 364", "in Controls 0"}));
    EXPECT_EQ(forms::CountObjects().controls, before - 1);  // freed once the event returned
    EXPECT_EQ(form->Indexes(u"txtItem"), std::vector<std::int32_t>{0});
}

TEST_F(FormsRuntimeFaultTest, DoEventsPastItsDepthRaisesOutOfStack) {
    int depth = 0, deepest = 0;
    std::vector<std::int32_t> numbers;
    onEvent = [&](forms::EventArgs& a) {
        if (a.event != forms::Event::Click || a.control->Name() != u"cmdOK") return;
        ++depth;
        deepest = std::max(deepest, depth);
        if (depth <= ui::kMaxDoEventsDepth) PostMessageW(a.control->Window(), BM_CLICK, 0, 0);
        forms::Err().Clear();
        if (!forms::ResumeNext([] { forms::DoEvents(); })) numbers.push_back(forms::Err().Number());
        --depth;
    };
    SendMessageW(Ok().Window(), BM_CLICK, 0, 0);
    onEvent = nullptr;
    session->RunUntilIdle();  // the last posted click, no longer nested
    EXPECT_EQ(deepest, ui::kMaxDoEventsDepth + 1);  // the first click is not inside DoEvents
    EXPECT_EQ(numbers, std::vector<std::int32_t>{28});
    EXPECT_EQ(forms::Err().Description(), u"Out of stack space");
}

TEST_F(FormsRuntimeFaultTest, ErrorLeftInAHandlerEndsOnlyTheHandler) {
    onEvent = [&](forms::EventArgs& a) {
        if (a.event == forms::Event::Change) form->Item(u"txtItem", 5).SetText(u"x");  // no member 5
    };
    txt->SetText(u"typed");
    EXPECT_EQ(Narrow(txt->Text()), "typed");
    const auto errors = form->TakeUnhandledErrors();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].Number(), 340);
    EXPECT_EQ(forms::Err().Number(), 340);
    EXPECT_EQ(forms::Err().Source(), u"txtItem");
}

}  // namespace
}  // namespace formstest
