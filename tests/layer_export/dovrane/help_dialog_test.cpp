// The library's help dialog and message box through the test session's
// records: WM_HELP and the context menu call WinHelp with the identifiers,
// and the box lays out right to left for Hebrew and Arabic users.
#include "layer_export/dovrane/HelpDialog.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "layer_export/dovrane/DovraneModule.h"
#include "platform/ui/responder.h"
#include "platform/ui/test/session.h"
#include "platform/win32/registry.h"

namespace {

using dovrane::HelpDialog;

class DovraneHelp : public ::testing::Test {
protected:
    void SetUp() override {
        ui::test::SetFailureReporter([](const std::string& s) { ADD_FAILURE() << s; });
        session = std::make_unique<ui::test::Session>();
    }
    void TearDown() override {
        session->Finish();
        session.reset();
        ui::test::SetFailureReporter(nullptr);
    }
    // The calls since the last look.
    std::vector<ui::ModalCall> Calls() {
        std::vector<ui::ModalCall> out(session->ModalCalls().begin() + static_cast<long>(seen),
                                       session->ModalCalls().end());
        seen = session->ModalCalls().size();
        return out;
    }
    std::unique_ptr<ui::test::Session> session;
    std::size_t seen = 0;
};

LRESULT Help(HWND dialog, int id) {
    HELPINFO info{sizeof(HELPINFO), HELPINFO_WINDOW, id, id == -1 ? nullptr : GetDlgItem(dialog, id), 0, {0, 0}};
    return SendMessageW(dialog, WM_HELP, 0, reinterpret_cast<LPARAM>(&info));
}

LPARAM ScreenPointOf(HWND control) {
    RECT r{};
    GetWindowRect(control, &r);
    return MAKELPARAM((r.left + r.right) / 2, (r.top + r.bottom) / 2);
}

// Dialog 4000 on the library's resources: F1 help for one control as a
// popup, the context menu's pairs for the whole dialog or the control under
// the pointer; nothing for -1 or without a help file.
TEST_F(DovraneHelp, HelpCallsCarryTheIdentifiers) {
    const std::vector<int> whole = {4533, 4533, 4507, 4507, 4527, 4527, 4512, 4512, 4501, 4501, 4504, 4504, 4500, 4500};
    struct Case {
        HelpDialog::HelpMode mode;
        const char16_t* file;
        std::vector<int> popup, menu;
    };
    const Case cases[] = {
        {HelpDialog::kWholeDialog, dovrane::kDovraneHelpFile, {4512}, whole},
        {HelpDialog::kControlUnderPointer, u"other.hlp", {4512}, {4512, 4512}},
        {HelpDialog::kWholeDialog, u"", {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        HelpDialog d(4000, nullptr, dovrane::DovraneOwnModule(), c.mode);
        d.SetHelpFile(c.file);
        ASSERT_TRUE(d.Create());
        const HWND h = d.m_hWnd, edit = GetDlgItem(h, 4512);
        EXPECT_EQ((GetWindowLongW(h, GWL_EXSTYLE) & WS_EX_CONTEXTHELP) != 0, !c.popup.empty());
        Help(h, -1);
        EXPECT_TRUE(Calls().empty());
        if (!c.popup.empty())
            for (int i = 0; i < 2; ++i) session->Respond(u"", u"OK");
        Help(h, 4512);
        SendMessageW(h, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(edit), ScreenPointOf(edit));
        const auto calls = Calls();
        if (c.popup.empty()) {
            EXPECT_TRUE(calls.empty());
        } else {
            ASSERT_EQ(calls.size(), 2u);
            EXPECT_EQ(calls[0].kind, ui::ModalKind::Help);
            EXPECT_EQ(calls[0].text, c.file);
            EXPECT_EQ(calls[0].style, static_cast<UINT>(HELP_CONTEXTPOPUP));
            EXPECT_EQ(calls[0].owner, edit);
            EXPECT_EQ(calls[0].choices, c.popup);
            EXPECT_EQ(calls[1].style, static_cast<UINT>(HELP_CONTEXTMENU));
            EXPECT_EQ(calls[1].owner, edit);
            EXPECT_EQ(calls[1].choices, c.menu);
        }
        d.DestroyWindow();
    }
}

// The box's flags and language for each user: right to left for Hebrew
// and Arabic unless a switch says "false", whatever the module's own
// switches; no text shows nothing; no owner is the focus window.
TEST_F(DovraneHelp, MessageBoxLaysOutRightToLeft) {
    constexpr UINT kRtl = MB_RTLREADING | MB_RIGHT, kBox = MB_OKCANCEL | MB_ICONEXCLAMATION;
    struct Case {
        LANGID language;
        const char16_t *rtl, *rtlUi;
        UINT style;
        LANGID shown;
    };
    const Case cases[] = {
        {0x040D, nullptr, nullptr, kBox | kRtl, 13},   // Hebrew, no switches
        {0x0401, nullptr, u"1", kBox | kRtl, 1},       // Arabic
        {0x0401, u"FaLsE", nullptr, kBox, 1},
        {0x040D, nullptr, u"false", kBox, 13},
        {0x040C, nullptr, nullptr, kBox, 12},          // French
        {0x0409, u"true", u"true", kBox, 9},
    };
    HelpDialog owner(4000, nullptr, dovrane::DovraneOwnModule(), HelpDialog::kWholeDialog);
    ASSERT_TRUE(owner.Create());
    ::SetFocus(GetDlgItem(owner.m_hWnd, 4512));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language);
        SetEnvironmentVariableW(u"VOSK_RTL", c.rtl);
        SetEnvironmentVariableW(u"VOSK_RTLUI", c.rtlUi);
        session->Respond(u"Export", u"Cancel");
        EXPECT_EQ(dovrane::RtlMessageBoxFor(c.language, nullptr, u"Export has failed", u"Export", kBox), IDCANCEL);
        const auto calls = Calls();
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].style, c.style);
        EXPECT_EQ(calls[0].language & 0x3FF, c.shown);
        EXPECT_EQ(calls[0].owner, GetDlgItem(owner.m_hWnd, 4512));
    }
    SetEnvironmentVariableW(u"VOSK_RTL", nullptr);
    SetEnvironmentVariableW(u"VOSK_RTLUI", nullptr);
    EXPECT_EQ(dovrane::RtlMessageBoxFor(0x040D, nullptr, nullptr, u"Export", MB_OK), 0);
    EXPECT_TRUE(Calls().empty());
    // The dialog's own box is owned by the dialog.
    session->Respond(u"Export", u"OK");
    EXPECT_EQ(owner.MessageBox(u"Export has failed", u"Export", MB_OK), IDOK);
    const auto calls = Calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].owner, owner.m_hWnd);
    owner.DestroyWindow();
}

}  // namespace
