// Script command buttons run their procedure and, when no script took the
// click, tell the host; a USERINPUT button writes what its handler gives.
#include <gtest/gtest.h>

#include "forms/modules/Tags.h"
#include "forms/windows/ContentWindow.h"
#include "platform/ui/test/session.h"
#include "tests/forms/FormsSession.h"
#include "tests/forms/windows/ValueDialog.h"

namespace forms {
namespace {

// Builds a fresh xmlWin for each table row, replaces its event hooks with recording lambdas and
// presses one button through CompanionClick. For a command button the click goes first to
// doScript, and the result set there decides whether SetEvent follows. For a USERINPUT button
// doUserDlg gets the companion field's text by reference, and what it leaves there may go back
// into the field. CompanionClick returns true in all rows, so the outcome is read from the
// recorded strings and the field.
TEST(FormsScriptButtons, ProcedureThenHostClick) {
    formstest::WindowScope scope;
    struct Case {
        const char16_t* id;
        std::int32_t result;
        std::string script, host;  // host: "" when not told
    };
    // Only result 1 passes the click on; 0 and 2 both keep it from the host. "Perl:Go" splits into
    // language and name, a bare "Save" runs as VBScript, and an empty id becomes "ID".
    const Case cases[] = {
        {u"Save", 1, "VBScript:Save:CMDBTN", "Save OnClick VBScript"},
        {u"Perl:Go", 1, "Perl:Go:CMDBTN", "Go OnClick Perl"},
        {u"Save", 0, "VBScript:Save:CMDBTN", ""},
        {u"Save", 2, "VBScript:Save:CMDBTN", ""},
        {u"", 1, "VBScript:ID:CMDBTN", "ID OnClick VBScript"},
    };
    for (const Case& c : cases) {
        clssGlobals_ settings;
        settings.colSP = std::make_shared<TextCollection>();
        xmlWin w;
        w.setSettings(&settings);
        Control& b = w.AddControl(u"ctrl_btn", 1, u"");
        // The tag holds the button's own window handle, so it can only be set once the button
        // exists.
        b.SetTag(MakeCommandTag(b.hWnd(), c.id));
        std::string script, host;
        WindowHandle sender = 0;
        w.events.doScript = [&](std::u16string& command, std::u16string& text, std::u16string& args,
                                std::int32_t&, std::int32_t& result) {
            // Any text or arguments add a suffix that no expected string has, so the comparison
            // also proves both are empty.
            script = formstest::Utf8(command) + (text.empty() && args.empty() ? "" : " with text");
            result = c.result;
        };
        w.events.SetEvent = [&](const std::u16string& id, const std::u16string& name, const std::u16string& args,
                                const std::u16string& value, WindowHandle hWnd) {
            host = formstest::Utf8(id) + " " + formstest::Utf8(name) + formstest::Utf8(args) + " " +
                   formstest::Utf8(value);
            sender = hWnd;
        };
        EXPECT_TRUE(w.CompanionClick(b));
        EXPECT_EQ(script, c.script);
        EXPECT_EQ(host, c.host);
        EXPECT_EQ(sender, c.host.empty() ? 0 : b.hWnd());
    }
}

TEST(FormsScriptButtons, UserInputWritesOnlyAGivenText) {
    formstest::WindowScope scope;
    struct Case {
        bool handler;
        const char16_t* reply;
        const char16_t* after;
    };
    // An empty reply leaves "old" standing, just as having no handler does.
    const Case cases[] = {{false, u"", u"old"}, {true, u"", u"old"}, {true, u"new", u"new"}};
    for (const Case& c : cases) {
        clssGlobals_ settings;
        settings.colSP = std::make_shared<TextCollection>();
        xmlWin w;
        w.setSettings(&settings);
        Control& field = w.AddControl(u"ctrl_txt", 1, MakeValueTag({.name = u"t", .type = 1, .path = u"/#document/r/t"}));
        Control& b = w.AddControl(u"ctrl_btn", 1, MakeCompanionTag(field.hWnd(), u"USERINPUT", u""));
        field.SetText(u"old");
        std::u16string seen;
        if (c.handler)
            w.events.doUserDlg = [&](std::u16string& text) {
                seen = text;
                text = c.reply;
            };
        EXPECT_TRUE(w.CompanionClick(b));
        EXPECT_EQ(field.Text(), c.after);
        // The handler is given the field's current text, in the same string it overwrites.
        EXPECT_EQ(seen, c.handler ? u"old" : u"");
    }
}

}  // namespace
}  // namespace forms
