// The DATE companion button: the picked day is written into its field as
// dd/mm/yyyy; a picker closed without a day leaves the field as it was.
#include <gtest/gtest.h>

#include <regex>

#include "forms/modules/Tags.h"
#include "forms/windows/ContentWindow.h"
#include "platform/ui/test/session.h"
#include "tests/forms/FormsSession.h"
#include "tests/forms/windows/ValueDialog.h"

namespace forms {
namespace {

std::uint64_t OrdinalOf(const ui::test::Session& session, HWND h) {
    for (std::uint64_t n = 1; n < 5000; ++n)
        if (session.WindowByOrdinal(n) == h) return n;
    return 0;
}

std::uint64_t LastOrdinal(const ui::test::Session& session) {
    std::uint64_t n = 1;
    while (session.WindowByOrdinal(n)) ++n;
    return n - 1;
}

// Runs `input` (a script; {button} the DATE button, {calendar} the
// picker's calendar) on a field holding `text`; the field's text after.
std::string AfterDate(const std::u16string& text, std::string input) {
    formstest::WindowScope scope;
    ui::test::Session& session = scope.session();
    clssGlobals_ settings;
    settings.colSP = std::make_shared<TextCollection>();
    xmlWin w;
    w.setSettings(&settings);
    Control& field = w.AddControl(u"ctrl_txt", 1, MakeValueTag({.name = u"d", .type = kTypeDate, .path = u"/#document/r/d"}));
    Control& button = w.AddControl(u"ctrl_btn", 1, MakeCompanionTag(field.hWnd(), u"DATE", u""));
    button.SetLeft(1500);
    field.SetText(text);
    w.Window().Show();
    session.RunUntilIdle();
    // The picker's window and its calendar are the next two made.
    const std::uint64_t last = LastOrdinal(session);
    for (const auto& [key, value] : {std::pair{std::string("{button}"), OrdinalOf(session, button.Window())},
                                     {std::string("{calendar}"), last + 2}})
        for (std::size_t at = input.find(key); at != std::string::npos; at = input.find(key))
            input.replace(at, key.size(), "#" + std::to_string(value));
    std::vector<std::string> errors;
    EXPECT_TRUE(session.RunScript(input, errors));
    for (const std::string& e : errors) ADD_FAILURE() << e;
    session.RunUntilIdle();
    return formstest::Utf8(field.Text());
}

TEST(FormsCompanionDate, ClosedWithoutADayLeavesTheField) {
    for (const char16_t* text : {u"", u"05/01/2020", u"not a date"})
        EXPECT_EQ(AfterDate(text, "Click {button}\nKey ESCAPE\n"), formstest::Utf8(text));
}

TEST(FormsCompanionDate, APickedDayIsWrittenAsDayMonthYear) {
    const std::string written = AfterDate(u"05/01/2020", "Click {button}\nClick {calendar} at 88 72\n");
    EXPECT_TRUE(std::regex_match(written, std::regex("\\d\\d/\\d\\d/\\d{4}"))) << written;
    EXPECT_NE(written, "05/01/2020");
}

}  // namespace
}  // namespace forms
