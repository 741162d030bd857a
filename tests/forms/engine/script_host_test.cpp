/*
 * Runs script procedures through ScriptHost::doScript and checks the two numbers it hands back,
 * together with the status code, status text and message list that the host leaves in the dialog's
 * settings. Each test builds a ScriptDialog, wraps a form definition holding script elements in a
 * host, and sends a "language:procedure" head through Call. Hosts made from one dialog share its
 * settings, so a test that reuses the dialog has to clear whatever the previous call left there
 * before checking it again.
 */
#include "forms/engine/ScriptHost.h"

#include <gtest/gtest.h>

#include <chrono>

#include "tests/forms/FormsSession.h"
#include "tests/forms/scripting/ScriptDialog.h"

namespace forms {
namespace {

using formstest::DefinitionWith;
using formstest::Narrow;
using formstest::ScriptDialog;
using formstest::ScriptFile;

// result tells how the call went: 100 after a run, 0 when no procedure ran, kScriptFailed after an
// error. ret carries the procedure's own value as an integer.
struct Outcome {
    std::int32_t result, ret;
};

// Both numbers are passed by reference, so they are seeded first: -7 is a result no test expects,
// and start lets a caller tell an untouched ret from a written one.
Outcome Call(ScriptHost& host, const std::u16string& head, const std::u16string& argv = u"", std::int32_t start = 0) {
    Outcome o{-7, start};
    host.doScript(head, argv, o.result, o.ret);
    return o;
}

// Each function pins one conversion of a return value to an integer: "12ab" keeps its leading 12,
// while True gives 0 rather than VBScript's numeric -1. Echo returns the length and also shows the
// text, so a test can check both how much arrived and what it was.
constexpr char16_t kResults[] = uR"(
Function Five()
    Five = 5
End Function
Function Mixed()
    Mixed = "12ab"
End Function
Function Yes()
    Yes = True
End Function
Function Letters()
    Letters = "ab"
End Function
Function Half()
    Half = 2.5
End Function
Function Echo(text)
    Echo = Len(text)
    ptq.MessageBox text, "Echo"
End Function
)";

TEST(FormsScriptHost, CallsAndResults) {
    formstest::WindowScope scope;
    ScriptDialog d;
    ScriptHost host = d.Host(DefinitionWith({{u"VBScript", kResults}}));
    const struct {
        const char16_t* head;
        std::int32_t result, ret;
    } cases[] = {
        {u"VBScript", 0, 9},               // no ":": nothing happens
        {u"VBScript:Five", 100, 5},
        {u"vbscript:FIVE:CMDBTN", 100, 5},  // names ignore case, later fields unused
        {u"VBScript:Mixed", 100, 12},
        {u"VBScript:Yes", 100, 0},
        {u"VBScript:Letters", 100, 0},
        {u"VBScript:Half", 100, 2},         // rounded half to even
        {u"VBScript:Missing", 0, 1},        // not declared
        {u"JScript:Five", 0, 9},            // no element of the language: unchanged
    };
    for (const auto& c : cases) {
        // No procedure here returns 9, so a 9 afterwards means ret was not written. Missing ends
        // at 1, which shows that an undeclared procedure does write it.
        const Outcome o = Call(host, c.head, u"", 9);
        EXPECT_EQ(o.result, c.result) << Narrow(c.head);
        EXPECT_EQ(o.ret, c.ret) << Narrow(c.head);
    }
    EXPECT_EQ(d.settings.gnStatusCode, 0);
    // Without any script element ret changes from 0 to 1, unlike the JScript case above, where
    // elements exist but none has the language.
    ScriptHost none = d.Host(DefinitionWith({}));
    const Outcome o = Call(none, u"VBScript:Five");
    EXPECT_EQ(o.result, 0);
    EXPECT_EQ(o.ret, 1);
}

// The argument reaches the procedure as one text: quotes, parentheses and
// colons run nothing.
TEST(FormsScriptHost, ArgumentIsTextNeverCode) {
    formstest::WindowScope scope;
    ScriptDialog d;
    ScriptHost host = d.Host(DefinitionWith({{u"VBScript", kResults}}));
    // Pasted between the quotes of Echo("..."), this would read as three statements: Echo("x"),
    // then ptq.Disabled("@note") = True, then Echo("").
    const std::u16string hostile = u"x\"):ptq.Disabled(\"@note\") = True:Echo(\"";
    const Outcome o = Call(host, u"VBScript:Echo", hostile);
    EXPECT_EQ(o.result, 100);
    // All 39 characters must be counted; a text cut at its first quote would give 1.
    EXPECT_EQ(o.ret, static_cast<std::int32_t>(hostile.size()));
    EXPECT_EQ(d.settings.gszMessagesNotShown, (std::vector<std::u16string>{hostile}));
    EXPECT_TRUE(d.note->Enabled());
    EXPECT_EQ(GetWindowLongW(d.note->Window(), GWL_STYLE) & ES_READONLY, 0);
    // The probe file carries the same kind of text.
    ScriptHost probe = d.Host(DefinitionWith({{u"VBScript", ScriptFile("argument.vbs")}}));
    // The list grows across hosts and is compared whole below, so the first message has to go.
    d.settings.gszMessagesNotShown.clear();
    const std::u16string listText = u"a\"):Call ptq.MessageBox(\"ran\", \"\"):x(\"b";
    const Outcome p = Call(probe, u"VBScript:Picked", listText);
    EXPECT_EQ(p.result, 100);
    EXPECT_EQ(p.ret, 0);
    EXPECT_EQ(d.settings.gszMessagesNotShown, (std::vector<std::u16string>{u"got " + listText}));
}

TEST(FormsScriptHost, WhichElementRuns) {
    formstest::WindowScope scope;
    ScriptDialog d;
    const struct {
        const char* name;
        // An initializer_list only refers to its elements. They live as long as cases because the
        // braces initialize this member directly; a list copied in from a temporary would dangle.
        std::initializer_list<std::pair<std::u16string, std::u16string>> scripts;
        const char16_t* head;
        std::int32_t result, ret;
    } cases[] = {
        {"another language first",
         {{u"JScript", u"function Go() { return 7; }"}, {u"VBScript", u"Function Go()\nGo = 3\nEnd Function"}},
         u"VBScript:Go", 100, 3},
        {"declared in the second element of the language",
         {{u"VBScript", u"Function Other()\nEnd Function"}, {u"VBScript", u"Function Go()\nGo = 4\nEnd Function"}},
         u"VBScript:Go", 100, 4},
        {"an element without a language is skipped",
         {{u"", u"Function Go()\nGo = 8\nEnd Function"}, {u"VBScript", u"Function Go()\nGo = 6\nEnd Function"}},
         u"VBScript:Go", 100, 6},
        {"declared nowhere",
         {{u"VBScript", u"Function Other()\nEnd Function"}}, u"VBScript:Go", 0, 1},
    };
    // The Go functions of one case return different numbers, so ret names the element that ran: 6
    // and not 8 when the element without a language is passed over.
    for (const auto& c : cases) {
        ScriptHost host = d.Host(DefinitionWith(c.scripts));
        const Outcome o = Call(host, c.head);
        EXPECT_EQ(o.result, c.result) << c.name;
        EXPECT_EQ(o.ret, c.ret) << c.name;
    }
}

TEST(FormsScriptHost, ErrorsAreReported) {
    formstest::WindowScope scope;
    ScriptDialog d;
    // The division fails on the second line, before Bad gets its value. Starting ret at 5 shows
    // that the failure resets it to 0.
    ScriptHost host = d.Host(DefinitionWith({{u"VBScript", u"Function Bad()\nx = 1 / 0\nBad = 1\nEnd Function"}}));
    const Outcome o = Call(host, u"VBScript:Bad", u"", 5);
    EXPECT_EQ(o.result, kScriptFailed);
    EXPECT_EQ(o.ret, 0);  // a failed veto script blocks nothing
    EXPECT_EQ(d.settings.gnStatusCode, 413);
    const std::u16string& text = d.settings.gszStatusString;
    EXPECT_EQ(text.rfind(u"Script error: ", 0), 0u) << Narrow(text);
    EXPECT_NE(text.find(u"'Bad'"), std::u16string::npos) << Narrow(text);
    EXPECT_NE(text.find(u"line 2"), std::u16string::npos) << Narrow(text);
    EXPECT_EQ(d.settings.gszMessagesNotShown, (std::vector<std::u16string>{text}));
    // Shown when message boxes are allowed, with its title.
    d.settings.gbAllowUI = true;
    // The answer is set up before the call, because the message box opens inside doScript and
    // holds it until answered.
    scope.session().Respond(u"Script error: XFDef", u"OK");
    // This text fails to parse, yet it is reported with the same result and status code as an
    // error at run time.
    ScriptHost broken = d.Host(DefinitionWith({{u"VBScript", u"Function Go(\nEnd Function"}}));
    const Outcome c = Call(broken, u"VBScript:Go");
    EXPECT_EQ(c.result, kScriptFailed);
    EXPECT_EQ(d.settings.gnStatusCode, 413);
    // Still the one entry from the first error: a message that was shown is not added to the list.
    EXPECT_EQ(d.settings.gszMessagesNotShown.size(), 1u);
}

// Each probe breaches the sandbox: a script error, quickly, and the next
// call answers normally.
TEST(FormsScriptHost, SandboxProbes) {
    formstest::WindowScope scope;
    ScriptDialog d;
    const struct {
        const char* file;
        const char16_t* mention;  // in the status text
    } probes[] = {
        {"create_object.vbs", u"CreateObject"},
        {"get_object.vbs", u"GetObject"},
        {"execute.vbs", u"Execute"},
        {"endless_loop.vbs", u"statements"},
        {"deep_recursion.vbs", u"deeper than 256"},
        {"doubled_string.vbs", u"16 MiB"},
    };
    for (const auto& p : probes) {
        // Without this reset, the 413 and the text of the previous probe could satisfy the checks
        // below.
        d.settings.gnStatusCode = 0;
        d.settings.gszStatusString.clear();
        ScriptHost host = d.Host(DefinitionWith({{u"VBScript", ScriptFile(p.file)}}));
        const auto start = std::chrono::steady_clock::now();
        const Outcome o = Call(host, u"VBScript:Probe", u"", 1);
        const auto seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        EXPECT_EQ(o.result, kScriptFailed) << p.file;
        EXPECT_EQ(o.ret, 0) << p.file;
        EXPECT_EQ(d.settings.gnStatusCode, 413) << p.file;
        const std::u16string& text = d.settings.gszStatusString;
        EXPECT_EQ(text.rfind(u"Script error: ", 0), 0u) << p.file;
        std::u16string lower;
        // Both texts are lowered, ASCII letters only, so the match does not depend on how the
        // message spells a name.
        for (char16_t ch : text) lower += ch >= u'A' && ch <= u'Z' ? static_cast<char16_t>(ch + 32) : ch;
        std::u16string mention;
        for (const char16_t* m = p.mention; *m; ++m) mention += *m >= u'A' && *m <= u'Z' ? static_cast<char16_t>(*m + 32) : *m;
        EXPECT_NE(lower.find(mention), std::u16string::npos) << p.file << ": " << Narrow(text);
        // The time is checked after the call has returned, so this catches a slow stop but does
        // not interrupt a script that never ends.
        EXPECT_LT(seconds, 30.0) << p.file;
        // The dialog still answers.
        ScriptHost next = d.Host(DefinitionWith({{u"VBScript", kResults}}));
        const Outcome n = Call(next, u"VBScript:Five");
        EXPECT_EQ(n.result, 100) << p.file;
        EXPECT_EQ(n.ret, 5) << p.file;
        d.note->SetText(u"still");
        EXPECT_EQ(d.note->Text(), u"still");
    }
}

}  // namespace
}  // namespace forms
