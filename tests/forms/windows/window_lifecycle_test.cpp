// The save question on closing and the release of the generated controls:
// no question without PROMPTONCANCEL, a refused value turning Yes into
// Cancel, Cancel answering 2, and the text boxes unloaded from the last one
// down to 1 with the design-time box 0 kept until the window goes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "forms/modules/Common.h"
#include "forms/modules/Tags.h"
#include "forms/windows/ContentWindow.h"
#include "platform/ui/responder.h"
#include "platform/ui/window.h"
#include "tests/forms/FormsSession.h"
#include "tests/forms/windows/FrameDialog.h"

namespace forms {
namespace {

using formstest::Dialog;
using formstest::Log;

TEST(FormsWindowLifecycle, TheSaveQuestionOnClosing) {
    struct Case {
        const char* name;
        const char16_t* prompt;      // PROMPTONCANCEL; null: absent
        const char16_t* answer;      // the user's answer to the question
        const char16_t* numberText;  // typed into the number box first; null: none
        std::int32_t result;
        bool asked, written;
    } cases[] = {
        {"absent", nullptr, nullptr, nullptr, kAnswerNo, false, false},
        {"false", u"false", nullptr, nullptr, kAnswerNo, false, false},
        {"yes, Yes with a number that is none", u"yes", u"Yes", u"12x", kAnswerCancel, true, false},
        {"yes, Cancel", u"yes", u"Cancel", nullptr, kAnswerCancel, true, false},
        {"yes, No", u"yes", u"No", nullptr, kAnswerNo, true, false},
        {"yes, Yes", u"yes", u"Yes", nullptr, kAnswerYes, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        formstest::WindowScope scope;
        Dialog d;
        d.settings.gbAllowUI = true;
        // A float that is no number is refused, as the value checks do.
        d.content.check = [&d](Control& box, const std::u16string& value, bool quiet) {
            double n = 0;
            if (TagTypeCode(box.Tag()) != kTypeFloat || (LeadingNumber(value, n) && value.find(u'x') == value.npos))
                return true;
            if (!quiet) d.log.push_back("EntryError " + formstest::Narrow(value));
            return false;
        };
        if (c.prompt) d.settings.colSP->Set(u"PROMPTONCANCEL", c.prompt);
        d.note->SetText(u"new");
        if (c.numberText) {
            d.content.Window().Show();
            d.number->SetFocus();
            scope.session().RunUntilIdle();
            d.number->SetText(c.numberText);
        }
        d.Take();
        if (c.answer) scope.session().Respond(u"Ptq", c.answer);
        std::int32_t result = -1;
        d.content.procEndPrompt(result);
        EXPECT_EQ(result, c.result);
        const Log log = d.Take();
        // The refused value's entry error is shown again and the focus
        // stays on it.
        EXPECT_EQ(log, c.numberText ? Log{"EntryError 12x"} : Log{});
        if (c.numberText) {
            EXPECT_EQ(d.content.Window().ActiveControl(), d.number);
        }
        EXPECT_EQ(d.Out().empty(), !c.written) << formstest::Narrow(d.Out());
        EXPECT_EQ(d.content.Update(), c.written);
        EXPECT_TRUE(d.settings.gszMessagesNotShown.empty());
        // The question: "Do you want to save changes?" with Yes, No and
        // Cancel, asked only when the setting is a true word.
        std::vector<std::u16string> asked;
        for (const ui::ModalCall& call : scope.session().ModalCalls())
            if (call.kind == ui::ModalKind::MessageBox) asked.push_back(call.text);
        const std::vector<std::u16string> question{u"Do you want to save changes?"};
        EXPECT_EQ(asked, c.asked ? question : std::vector<std::u16string>{});
    }
}

// The order in which the windows of the content window's controls go.
std::vector<std::string>* gDestroyed = nullptr;
WNDPROC gPrevious[6] = {};
LRESULT CALLBACK RecordDestroy(HWND hwnd, UINT message, WPARAM wp, LPARAM lp) {
    const auto k = static_cast<std::size_t>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (message == WM_DESTROY && gDestroyed)
        gDestroyed->push_back(k == 5 ? std::string("ctrl_cb(1)") : "ctrl_txt(" + std::to_string(k) + ")");
    return CallWindowProcW(gPrevious[k], hwnd, message, wp, lp);
}

TEST(FormsWindowLifecycle, FiveTextBoxesGoFromTheLastAndBoxZeroStays) {
    formstest::WindowScope scope;
    std::vector<std::string> destroyed;
    {
        Dialog d;
        Form& window = d.content.Window();
        d.content.AddControl(u"ctrl_txt", 4, u"");
        ASSERT_EQ(window.Indexes(u"ctrl_txt"), (std::vector<std::int32_t>{0, 1, 2, 3, 4}));
        for (std::int32_t k = 0; k <= 5; ++k) {
            const HWND h = (k == 5 ? window.Item(u"ctrl_cb", 1) : window.Item(u"ctrl_txt", k)).Window();
            SetWindowLongPtrW(h, GWLP_USERDATA, k);
            gPrevious[k] = reinterpret_cast<WNDPROC>(
                SetWindowLongPtrW(h, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&RecordDestroy)));
        }
        gDestroyed = &destroyed;
        d.content.extrnUnload();
        EXPECT_FALSE(window.Loaded());
    }
    gDestroyed = nullptr;
    // 4, 3, 2, 1 while the controls are released (the combo boxes after
    // the text boxes); 0 stays and goes only with the window.
    EXPECT_EQ(destroyed, (std::vector<std::string>{"ctrl_txt(4)", "ctrl_txt(3)", "ctrl_txt(2)", "ctrl_txt(1)",
                                                   "ctrl_cb(1)", "ctrl_txt(0)"}));
}

}  // namespace
}  // namespace forms
