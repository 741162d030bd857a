/*
 * Drives the date picker and the error window as a user would, with keys and clicks sent through
 * the session, and then reads the result from the form object, which outlives its closed window.
 * Refusal texts are checked on their own first, since the error window merely shows what it is
 * given. Two tests compare the rendered windows with stored pictures. Input is followed by
 * RunUntilIdle, because closing is seen only once the queued messages have run.
 */
#include "forms/controls/Windows.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "platform/gdi/gdi.h"
#include "platform/gdi/image_files.h"
#include "platform/ui/controls/monthcal.h"
#include "platform/ui/input.h"
#include "platform/ui/pump.h"
#include "platform/ui/render.h"
#include "platform/ui/window.h"
#include "tests/forms/FormsLocales.h"
#include "tests/forms/FormsRender.h"
#include "tests/forms/FormsSession.h"

using formstest::ExpectRender;
using formstest::U8;

namespace forms {
namespace {

SYSTEMTIME Day(WORD y, WORD m, WORD d) {
    SYSTEMTIME t{};
    t.wYear = y;
    t.wMonth = m;
    t.wDay = d;
    return t;
}

// The client point of a day in the calendar's grid of six weeks from the
// Sunday on or before the first of the shown month.
POINT DayCell(int row, int column) { return POINT{4 + column * 24 + 12, 40 + row * 16 + 8}; }

TEST(FormsDatePicker, EscapeClosesWithoutADate) {
    formstest::WindowScope scope;
    const SYSTEMTIME today = Day(2026, 12, 16);
    // The picker takes its starting day from the caller, which keeps the test independent of the
    // real date.
    date_frm picker(&today);
    EXPECT_EQ(picker.Window().Caption(), u"Select date");
    SYSTEMTIME value{};
    ASSERT_TRUE(SendMessageW(picker.Calendar(), MCM_GETCURSEL, 0, reinterpret_cast<LPARAM>(&value)));
    EXPECT_EQ(value.wYear, 2026);
    EXPECT_EQ(value.wMonth, 12);
    EXPECT_EQ(value.wDay, 16);
    picker.Show();
    scope.session().RunUntilIdle();
    scope.session().Key(VK_ESCAPE);
    scope.session().RunUntilIdle();
    EXPECT_FALSE(picker.Window().Loaded());
    // Closing by Escape leaves the date empty; that is how a caller tells a cancelled picker from
    // a chosen day.
    EXPECT_EQ(picker.dateSelected(), u"");
}

TEST(FormsDatePicker, AClickedDayIsTheDate) {
    struct Row {
        SYSTEMTIME today;
        int row, column;
        const char16_t* date;
    };
    const Row rows[] = {
        {Day(2011, 12, 1), 1, 5, u"20111209"},   // 1 Dec 2011 is a Thursday
        {Day(2008, 3, 20), 1, 3, u"20080305"},   // 1 Mar 2008 is a Saturday
        {Day(2026, 12, 16), 0, 0, u"20261129"},  // a day of the month before
    };
    for (const Row& r : rows) {
        formstest::WindowScope scope;
        date_frm picker(&r.today);
        picker.Show();
        scope.session().RunUntilIdle();
        // A click on a day both chooses it and closes the window, with no further button.
        ASSERT_TRUE(scope.session().ClickAt(picker.Calendar(), DayCell(r.row, r.column)));
        scope.session().RunUntilIdle();
        EXPECT_FALSE(picker.Window().Loaded()) << U8(r.date);
        EXPECT_EQ(picker.dateSelected(), r.date);
    }
}

TEST(FormsDatePicker, RendersOnTheSixteenthOfDecember) {
    formstest::WindowScope scope;
    const SYSTEMTIME today = Day(2026, 12, 16);
    date_frm picker(&today);
    picker.Show();
    scope.session().RunUntilIdle();
    ExpectRender(scope.session(), picker.Window().Window(), "date-picker");
}

TEST(FormsErrorWindow, RefusalTextsAndTitles) {
    struct Row {
        std::int32_t code;
        const char16_t* name;
        const char16_t* detail;
        const char16_t* text;
        const char16_t* title;
        const char16_t* shown;
    };
    // The last column is null where Shown() equals the text. Code 407 differs: its text carries a
    // suffix that Shown() leaves out. For 404 the detail is the wanted type, while for 406 and 407
    // it is the message itself and the name does not appear.
    const Row rows[] = {
        {403, u"size", u"", u"Unknown type value detected for size.Valid values are (String, Bool, Int, Float, Date, Time, DateTime, Currency)",
         u"#Invalid type", nullptr},
        {404, u"qty", u"INT", u"Illegal value detected for qty. (INT) value required", u"#Invalid value", nullptr},
        {405, u"kind", u"", u"Illegal value detected for kind.Value must be one on the list", u"#Invalid value", nullptr},
        {406, u"out", u"File cannot be created", u"File cannot be created", u"#Validation failed", nullptr},
        {407, u"in", u"Pick an existing file", u"Pick an existing file_FILE_VALIDATION_", u"#Validation failed",
         u"Pick an existing file"},
    };
    for (const Row& r : rows) {
        const Refusal f = RefusalOf(r.code, r.name, r.detail);
        EXPECT_EQ(f.status, r.code);
        EXPECT_EQ(f.text, r.text) << r.code;
        EXPECT_EQ(f.title, r.title) << r.code;
        EXPECT_EQ(f.Shown(), r.shown ? r.shown : r.text) << r.code;
    }
    // A code without a refusal text of its own yields an empty text rather than an error.
    EXPECT_EQ(RefusalOf(100, u"x").text, u"");
}

// Reads at most 511 characters, the last place being kept for the terminator; longer window texts
// would be cut.
std::u16string WindowText(HWND w) {
    WCHAR buffer[512] = {};
    GetWindowTextW(w, buffer, 512);
    return reinterpret_cast<const char16_t*>(buffer);
}

TEST(FormsErrorWindow, TitleDescriptionAndOk) {
    formstest::WindowScope scope;
    disperr_frm err;
    EXPECT_EQ(err.Window().Caption(), u"Ptq");
    err.SetErr(u"#Invalid value", u"");
    EXPECT_EQ(err.Window().Item(u"err_lbl").Caption(), u"#Invalid value");
    EXPECT_EQ(WindowText(err.Description()), u"");
    EXPECT_EQ(err.Window().Item(u"ok_btn").Caption(), u"&OK");
    err.Show();
    scope.session().RunUntilIdle();
    ASSERT_TRUE(scope.session().Click(err.Window().Item(u"ok_btn").Window()));
    scope.session().RunUntilIdle();
    EXPECT_FALSE(err.Window().Loaded());
}

TEST(FormsErrorWindow, RendersThreeRefusedValues) {
    formstest::WindowScope scope;
    disperr_frm err;
    const Refusal a = RefusalOf(404, u"qty", u"INT"), b = RefusalOf(405, u"kind"), c = RefusalOf(404, u"when", u"DATE");
    // One title stands over several refusals, taken here from the first, and the descriptions are
    // joined by CR and LF so that the text shows them on separate lines.
    err.SetErr(a.title, a.Shown() + u"\r\n" + b.Shown() + u"\r\n" + c.Shown());
    err.Show();
    scope.session().RunUntilIdle();
    ExpectRender(scope.session(), err.Window().Window(), "error-window");
}

}  // namespace
}  // namespace forms
