// The formatted edit stand-in: value texts, the two switches on typed
// characters, and the data exchange of a double read back.
#include "platform/lumbry/lumbry.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/mfcui/dialog.h"
#include "platform/ui/controls/edit.h"
#include "platform/ui/test/session.h"
#include "platform/win32/paths.h"
#include "platform/win32/resource_layouts.h"

namespace {

constexpr int kEdit = 101;

std::string Narrow(const std::u16string& s) {
    std::string out;
    win32::Utf8FromUtf16(s, out);
    return out;
}

TEST(LumbryValues, FormatAndParse) {
    const struct {
        double value;
        const char* text;
    } formats[] = {{25, "25"}, {0.5, "0.5"}, {-12.125, "-12.125"}, {0, "0"}, {-0.0, "0"},
                   {1.0 / 3, "0.333333"}, {1e-9, "0"}, {32767, "32767"}};
    for (const auto& f : formats) {
        const std::u16string text = lumbry::FormatValue(f.value);
        EXPECT_EQ(Narrow(text), f.text) << f.value;
        ASSERT_TRUE(lumbry::ParseValue(text)) << f.text;  // read back
        EXPECT_EQ(lumbry::FormatValue(*lumbry::ParseValue(text)), text);
    }
    const struct {
        const char16_t* text;
        bool minus, fraction;
        std::optional<double> value;
    } parses[] = {
        {u"25", true, true, 25},    {u" -2.5 ", true, true, -2.5}, {u".5", true, true, 0.5},
        {u"5.", true, true, 5},     {u"-2", false, true, std::nullopt}, {u"2.5", true, false, std::nullopt},
        {u"2", false, false, 2},    {u"", true, true, std::nullopt},   {u"-", true, true, std::nullopt},
        {u".", true, true, std::nullopt}, {u"1.2.3", true, true, std::nullopt}, {u"1e3", true, true, std::nullopt},
        {u"12a", true, true, std::nullopt}, {u"\u0661", true, true, std::nullopt},
    };
    for (const auto& p : parses) EXPECT_EQ(lumbry::ParseValue(p.text, p.minus, p.fraction), p.value) << Narrow(p.text);
}

std::vector<std::uint8_t> OneEditTemplate() {
    win32::DialogTemplate t;
    t.style = DS_SETFONT | WS_POPUP | WS_CAPTION;
    t.title = u"Formatted";
    t.cx = 120, t.cy = 40;
    t.hasFont = true, t.pointSize = 8, t.weight = 400, t.face = u"MS Shell Dlg";
    win32::DialogItem e;
    e.windowClass = win32::ResourceId::Text(u"Edit");
    e.id = kEdit;
    e.style = WS_CHILD | WS_VISIBLE | WS_TABSTOP | ES_AUTOHSCROLL;
    e.x = 5, e.y = 5, e.cx = 100, e.cy = 12;
    t.items.push_back(e);
    return win32::WriteDialogTemplate(t);
}

class Page : public CDialog {
public:
    double value = 12.5;
    CFormatEdit edit;
    void DoDataExchange(CDataExchange* pDX) override { DDX_VOSK_CustomText(pDX, kEdit, value); }
};

class LumbryEdit : public ::testing::Test {
protected:
    void SetUp() override {
        ui::test::SetFailureReporter([](const std::string& s) { ADD_FAILURE() << s; });
        session = std::make_unique<ui::test::Session>();
        AfxSetAppName(u"Quillon");
        ASSERT_TRUE(page.CreateIndirect(OneEditTemplate()));
        ASSERT_TRUE(page.edit.SubclassDlgItem(kEdit, &page));
    }
    void TearDown() override {
        page.DestroyWindow();
        session->Finish();
        session.reset();
        ui::test::SetFailureReporter(nullptr);
    }
    void Type(const std::u16string& keys) {
        for (char16_t c : keys) page.edit.SendMessage(WM_CHAR, c, 0);
    }
    std::unique_ptr<ui::test::Session> session;
    Page page;
};

// Each switch refuses its character as typed; digits always pass.
TEST_F(LumbryEdit, SwitchesFilterTypedCharacters) {
    const struct {
        DWORD options;
        const char16_t* typed;
        const char16_t* shown;
    } cases[] = {
        {CFormatEdit::kAllowMinus | CFormatEdit::kAllowFraction, u"-12.5x", u"-12.5"},
        {CFormatEdit::kAllowFraction, u"-12.5", u"12.5"},
        {0, u"-12.5e", u"125"},
        {CFormatEdit::kAllowMinus, u"-1,5", u"-15"},
    };
    for (const auto& c : cases) {
        page.edit.SetOption(CFormatEdit::kAllowMinus | CFormatEdit::kAllowFraction, false);
        page.edit.SetOption(c.options, true);
        EXPECT_EQ(page.edit.GetOptions(), c.options);
        page.edit.SetWindowText(u"");
        Type(c.typed);
        EXPECT_EQ(Narrow(page.edit.GetWindowText()), Narrow(c.shown)) << Narrow(c.typed);
    }
}

// A load shows the value's text, a save reads it back; a text that is no
// number under the edit's switches fails with the framework's message and
// keeps the member.
TEST_F(LumbryEdit, ExchangeReadBack) {
    ASSERT_TRUE(page.UpdateData(FALSE));
    EXPECT_EQ(Narrow(page.edit.GetWindowText()), "12.5");
    ASSERT_EQ(page.edit.GetValue(), 12.5);
    page.edit.SetValue(0.25);
    EXPECT_EQ(Narrow(page.edit.GetWindowText()), "0.25");
    ASSERT_TRUE(page.UpdateData(TRUE));
    EXPECT_EQ(page.value, 0.25);
    const struct {
        const char16_t* text;
        bool minus;
    } refused[] = {{u"abc", true}, {u"", true}, {u"-3", false}};
    for (const auto& r : refused) {
        page.edit.SetOption(CFormatEdit::kAllowMinus, r.minus);
        page.edit.SetWindowText(r.text);
        const std::size_t calls = session->ModalCalls().size();
        session->Respond(u"Quillon", u"OK");
        EXPECT_FALSE(page.UpdateData(TRUE)) << Narrow(r.text);
        ASSERT_EQ(session->ModalCalls().size(), calls + 1);
        EXPECT_EQ(session->ModalCalls().back().text, u"Please enter a number.");
        EXPECT_EQ(page.value, 0.25);
    }
}

}  // namespace
