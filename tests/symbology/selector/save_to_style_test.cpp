// The dialog asking for the name and category of a symbol saved to a style:
// at most 32 characters each, a name of blanks refused, OK handing out the
// texts as typed and Cancel nothing.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/ui/test/session.h"
#include "symbology/module/SelvaneModule.h"
#include "symbology/selector/SaveSymbolToStyle.h"
#include "tests/symbology/ModalHost.h"

namespace {

using symbology::SaveSymbolToStyleDialog;

class SaveToStyle : public ::testing::Test {
protected:
    void SetUp() override {
        ui::test::SetFailureReporter([](const std::string& s) { ADD_FAILURE() << s; });
        session = std::make_unique<ui::test::Session>();
        host = std::make_unique<symbology_test::ModalHost>();
    }
    void TearDown() override {
        host.reset();
        session->Finish();
        session.reset();
        ui::test::SetFailureReporter(nullptr);
    }

    struct Result {
        INT_PTR end = 0;
        std::u16string name, category;
    };
    // Types the name and the category, presses OK once and, when the dialog
    // is still open after that, Cancel.
    Result Save(const std::string& name, const std::string& category, bool refused) {
        Result r;
        bool open = false;
        const std::string script = "Click 2655\nType \"" + name + "\"\nClick 2631\nType \"" + category +
                                   "\"\n" + (refused ? "Respond \"*\" OK\n" : "") + "Click 1\nAdvance 20\n";
        host->Run(
            *session,
            [&] {
                AFX_MANAGE_STATE(symbology::SelvaneModuleState());
                SaveSymbolToStyleDialog dialog(nullptr);
                r.end = dialog.DoModal();
                r.name = dialog.SymbolName();
                r.category = dialog.Category();
            },
            script, [&] {
                open = session->WindowById(SaveSymbolToStyleDialog::kName) != nullptr;
                if (open) PostMessageW(GetParent(session->WindowById(SaveSymbolToStyleDialog::kName)), WM_COMMAND, IDCANCEL, 0);
            });
        session->RunUntilIdle();
        return r;
    }
    // The text of the last message box, empty for none.
    std::u16string LastMessage() const {
        const auto& calls = session->ModalCalls();
        return calls.empty() ? std::u16string() : calls.back().text;
    }

    std::unique_ptr<ui::test::Session> session;
    std::unique_ptr<symbology_test::ModalHost> host;
};

// 32 characters are taken, 33 refused at OK with the class library's
// message (name or category); the dialog then stays open and Cancel hands
// out nothing.
TEST_F(SaveToStyle, TextsOfAtMost32Characters) {
    const std::string n32(32, 'n'), n33(33, 'n');
    const struct Case {
        std::string name, category;
        bool accepted;
        const char16_t* message;
    } cases[] = {
        {n32, "Roads", true, nullptr},
        {n33, "Roads", false, u"Please enter no more than 32 characters."},
        {"Road", std::string(33, 'c'), false, u"Please enter no more than 32 characters."},
        {"Road", std::string(32, 'c'), true, nullptr},
        {"Road", "", true, nullptr},
        {"", "", true, nullptr},
        {"   ", "Roads", false, u"Please enter a symbol name that is not only blanks."},
        {" Road ", " Roads ", true, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name + "|" + c.category);
        const std::size_t before = session->ModalCalls().size();
        const Result r = Save(c.name, c.category, !c.accepted);
        if (c.accepted) {
            EXPECT_EQ(r.end, IDOK);
            EXPECT_EQ(r.name, std::u16string(c.name.begin(), c.name.end()));
            EXPECT_EQ(r.category, std::u16string(c.category.begin(), c.category.end()));
            EXPECT_EQ(session->ModalCalls().size(), before);
        } else {
            EXPECT_EQ(r.end, IDCANCEL);
            ASSERT_EQ(session->ModalCalls().size(), before + 1);
            EXPECT_EQ(LastMessage(), c.message);
        }
    }
}

}  // namespace
