// The replace question of a save-file text box: asked for an existing
// file, not again for the file the user agreed to replace, asked again
// once that file changed or another file is named.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/time.h>

#include "forms/modules/Tags.h"
#include "forms/windows/ContentWindow.h"
#include "platform/ui/test/session.h"
#include "tests/forms/FormsLocales.h"
#include "tests/forms/FormsSession.h"
#include "tests/support/TempDir.h"

namespace forms {
namespace {

struct SaveBox {
    clssGlobals_ settings;
    xmlWin w;
    Control* box = nullptr;

    explicit SaveBox(const std::u16string& options, const std::u16string& action = u"FILE") {
        settings.colSP = std::make_shared<TextCollection>();
        w.setSettings(&settings);
        box = &w.AddControl(u"ctrl_txt", 1, MakeValueTag({.name = u"out", .type = 1, .path = u"/#document/r/out"}));
        const std::string h = std::to_string(box->hWnd());
        w.AddControl(u"ctrl_btn", 1,
                     WriteTag({std::u16string(h.begin(), h.end()), u"12", action, u"", u"", options}));
    }
    // Whether the box counts as a save-file box, and the cancel flag.
    std::pair<bool, bool> Leave(const std::u16string& text) {
        box->SetText(text);
        bool cancel = false;
        const bool saveBox = w.CheckFileOverwrite(*box, cancel);
        return {saveBox, cancel};
    }
};

void SetWriteTime(const std::string& file, long seconds) {
    const timeval times[2] = {{seconds, 0}, {seconds, 0}};
    ASSERT_EQ(::utimes(file.c_str(), times), 0);
}

TEST(FormsCompanionFiles, ReplaceIsAskedOnceForTheSameFileAndAgainWhenItChanged) {
    formstest::WindowScope scope;
    formstest::ScopedLocale english(0x0409);
    testsupport::TempDir dir("save");
    dir.Write("a.txt", "one");
    dir.Write("b.txt", "two");
    SetWriteTime(dir.File("a.txt"), 1'000'000);
    const std::u16string a = dir.Win("a.txt"), b = dir.Win("b.txt");
    SaveBox s(u" saveFileDialog ; OverwritePrompt ");
    const std::u16string question = a + u" already exists.\nDo you want to replace it?";
    auto asked = [&] { return std::exchange(s.settings.gszMessagesNotShown, {}); };

    // Popups off: recorded, the default Yes agrees.
    EXPECT_EQ(s.Leave(a), std::make_pair(true, false));
    EXPECT_EQ(asked(), std::vector<std::u16string>{question});
    EXPECT_EQ(s.Leave(a), std::make_pair(true, false));
    EXPECT_TRUE(asked().empty());
    // The same name, other contents: a new question.
    dir.Write("a.txt", "one more");
    SetWriteTime(dir.File("a.txt"), 1'000'000);
    EXPECT_EQ(s.Leave(a), std::make_pair(true, false));
    EXPECT_EQ(asked().size(), 1u);
    // Same size, written later: a new question.
    SetWriteTime(dir.File("a.txt"), 2'000'000);
    EXPECT_EQ(s.Leave(a), std::make_pair(true, false));
    EXPECT_EQ(asked().size(), 1u);
    EXPECT_EQ(s.Leave(a), std::make_pair(true, false));
    EXPECT_TRUE(asked().empty());
    // Another existing file is asked about.
    EXPECT_EQ(s.Leave(b), std::make_pair(true, false));
    EXPECT_EQ(asked().size(), 1u);
    // A file that is not there: nothing asked, the consent forgotten.
    EXPECT_EQ(s.Leave(dir.Win("none.txt")), std::make_pair(true, false));
    EXPECT_TRUE(asked().empty());
    EXPECT_EQ(s.Leave(b), std::make_pair(true, false));
    EXPECT_EQ(asked().size(), 1u);

    // Shown: No cancels and keeps nothing; Yes agrees.
    s.settings.gbAllowUI = true;
    dir.Write("b.txt", "changed");
    scope.session().Respond(u"Save As", u"No");
    EXPECT_EQ(s.Leave(b), std::make_pair(true, true));
    scope.session().Respond(u"Save As", u"Yes");
    EXPECT_EQ(s.Leave(b), std::make_pair(true, false));
    EXPECT_EQ(s.Leave(b), std::make_pair(true, false));  // no box: none answered
}

TEST(FormsCompanionFiles, OnlySaveFileBoxesAsk) {
    formstest::WindowScope scope;
    testsupport::TempDir dir("save");
    dir.Write("a.txt", "one");
    struct Case {
        const char16_t* options;
        const char16_t* action;
        const char16_t* text;
        bool saveBox;
    };
    const Case cases[] = {
        {u"SAVEFILEDIALOG", u"FILE", u"a.txt", true},        // no OVERWRITEPROMPT: nothing asked
        {u"OVERWRITEPROMPT", u"FILE", u"a.txt", false},      // an open-file box
        {u"SAVEFILEDIALOG;OVERWRITEPROMPT", u"DIR", u"a.txt", false},
        {u"SAVEFILEDIALOG;OVERWRITEPROMPT", u"file", u"  ", false},
    };
    for (const Case& c : cases) {
        SaveBox s(c.options, c.action);
        const std::u16string text = std::u16string(c.text) == u"a.txt" ? dir.Win("a.txt") : c.text;
        EXPECT_EQ(s.Leave(text), std::make_pair(c.saveBox, false));
        EXPECT_TRUE(s.settings.gszMessagesNotShown.empty());
    }
}

// Leaving the box with No keeps the focus there without an entry error.
TEST(FormsCompanionFiles, NoKeepsTheFocusInTheBox) {
    formstest::WindowScope scope;
    formstest::ScopedLocale english(0x0409);
    testsupport::TempDir dir("save");
    dir.Write("a.txt", "one");
    SaveBox s(u"SAVEFILEDIALOG;OVERWRITEPROMPT");
    s.settings.gbAllowUI = true;
    s.box->SetText(dir.Win("a.txt"));
    scope.session().Respond(u"Save As", u"No");
    EXPECT_TRUE(s.w.CheckTextValue(*s.box));
    EXPECT_EQ(s.settings.gnStatusCode, 0);
    scope.session().Respond(u"Save As", u"Yes");
    EXPECT_FALSE(s.w.CheckTextValue(*s.box));
}

}  // namespace
}  // namespace forms
