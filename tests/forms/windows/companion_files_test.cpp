// The replace question of a save-file text box: asked for an existing
// file, not again for the file the user agreed to replace, asked again
// once that file changed or another file is named.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <sys/time.h>

#include "forms/modules/Tags.h"
#include "forms/windows/ContentWindow.h"
#include "platform/ui/test/session.h"
#include "tests/forms/FormsLocales.h"
#include "tests/forms/FormsSession.h"
#include "tests/forms/windows/ValueDialog.h"
#include "tests/support/TempDir.h"
#include "platform/win32/paths.h"

namespace forms {
namespace {

// A window with one text box and the button whose tag ties the two together. `settings` is
// declared before `w` so that it outlives the window, which is given its address.
struct SaveBox {
    clssGlobals_ settings;
    xmlWin w;
    Control* box = nullptr;

    explicit SaveBox(const std::u16string& options, const std::u16string& action = u"FILE") {
        settings.colSP = std::make_shared<TextCollection>();
        w.setSettings(&settings);
        box = &w.AddControl(u"ctrl_txt", 1, MakeValueTag({.name = u"out", .type = 1, .path = u"/#document/r/out"}));
        const std::string h = std::to_string(box->hWnd());
        // Counted from 0, field 0 is the box's handle as decimal text, 2 the action, 3 the start
        // folder, 4 the filters and 5 the options; start and filters stay empty here.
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

// Sets access and write time to whole seconds, so a test can tell a change of size from a change
// of time. A failed assertion leaves only this helper, not the calling test.
void SetWriteTime(const std::string& file, long seconds) {
    const timeval times[2] = {{seconds, 0}, {seconds, 0}};
    ASSERT_EQ(::utimes(file.c_str(), times), 0);
}

TEST(FormsCompanionFiles, ReplaceIsAskedOnceForTheSameFileAndAgainWhenItChanged) {
    formstest::WindowScope scope;
    // The question is compared word for word, so the locale is pinned to US English.
    formstest::ScopedLocale english(0x0409);
    testsupport::TempDir dir("save");
    dir.Write("a.txt", "one");
    dir.Write("b.txt", "two");
    SetWriteTime(dir.File("a.txt"), 1'000'000);
    const std::u16string a = dir.Win("a.txt"), b = dir.Win("b.txt");
    SaveBox s(u" saveFileDialog ; OverwritePrompt ");
    const std::u16string question = a + u" already exists.\nDo you want to replace it?";
    // Hands over the recorded questions and empties the list, so each call tells only of what was
    // asked since the last one.
    auto asked = [&] { return std::exchange(s.settings.gszMessagesNotShown, {}); };

    // Popups off: recorded, the default Yes agrees.
    EXPECT_EQ(s.Leave(a), std::make_pair(true, false));
    EXPECT_EQ(asked(), std::vector<std::u16string>{question});
    EXPECT_EQ(s.Leave(a), std::make_pair(true, false));
    EXPECT_TRUE(asked().empty());
    // The same name, other contents: a new question.
    dir.Write("a.txt", "one more");
    // The rewrite grows the file from 3 to 8 bytes; putting the old time back leaves the size as
    // the only difference.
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
    // b.txt was agreed to a moment ago and has not changed, yet it is asked about again, because
    // the missing file in between cleared the consent.
    EXPECT_EQ(s.Leave(b), std::make_pair(true, false));
    EXPECT_EQ(asked().size(), 1u);

    // Shown: No cancels and keeps nothing; Yes agrees.
    s.settings.gbAllowUI = true;
    dir.Write("b.txt", "changed");
    // The new contents void the earlier consent to b.txt, so a box appears. A No must not be
    // remembered as consent, or the next call would pass without asking and leave the Yes unused.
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
    // The first three rows each lack one thing: the prompt option, the save option and the FILE
    // action. The last has a blank text, which names no file to replace.
    const Case cases[] = {
        {u"SAVEFILEDIALOG", u"FILE", u"a.txt", true},        // no OVERWRITEPROMPT: nothing asked
        {u"OVERWRITEPROMPT", u"FILE", u"a.txt", false},      // an open-file box
        {u"SAVEFILEDIALOG;OVERWRITEPROMPT", u"DIR", u"a.txt", false},
        {u"SAVEFILEDIALOG;OVERWRITEPROMPT", u"file", u"  ", false},
    };
    for (const Case& c : cases) {
        SaveBox s(c.options, c.action);
        // a.txt stands for the real path of the existing file, so a question could arise in the
        // rows that use it; the blank text is taken as it is.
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
    // True keeps the focus in the box. The refusal is not an entry error, so the status code stays
    // 0; after a Yes the same text lets the focus go.
    EXPECT_TRUE(s.w.CheckTextValue(*s.box));
    EXPECT_EQ(s.settings.gnStatusCode, 0);
    scope.session().Respond(u"Save As", u"Yes");
    EXPECT_FALSE(s.w.CheckTextValue(*s.box));
}


// A text box and its FILE button of the given tag fields 3 to 5.
struct FileButton {
    clssGlobals_ settings;
    xmlWin w;
    Control* box = nullptr;
    Control* button = nullptr;

    FileButton(const std::u16string& start, const std::u16string& filters, const std::u16string& options) {
        settings.colSP = std::make_shared<TextCollection>();
        w.setSettings(&settings);
        box = &w.AddControl(u"ctrl_txt", 1, MakeValueTag({.name = u"in", .type = 1, .path = u"/#document/r/in"}));
        const std::string h = std::to_string(box->hWnd());
        button = &w.AddControl(u"ctrl_btn", 1,
                               WriteTag({std::u16string(h.begin(), h.end()), u"12", u"FILE", start, filters, options}));
    }
};

// The folder the dialog opens at: the box's path when it names something,
// else its folder when that exists, else the tag's or the cached start.
TEST(FormsFileChooser, OpensAtTheFolderOfTheCurrentPath) {
    formstest::WindowScope scope;
    testsupport::TempDir dir("choose");
    std::filesystem::create_directory(dir.File("sub"));
    dir.Write("a.txt", "one");
    dir.Write("sub/form.qzdef", "<x/>");
    const std::u16string folder = dir.Win(), sub = dir.Win("sub");
    struct Case {
        std::u16string text, cached, start;
    };
    // An existing a.txt is itself the start, while the existing form.qzdef gives only its folder.
    // A missing file falls back to its folder, and a trailing backslash is dropped. With no usable
    // path the cached folder goes before the tag's C:\start, but a path that exists goes before
    // both.
    const Case cases[] = {
        {dir.Win("a.txt"), u"", dir.Win("a.txt")},
        {dir.Win("missing.txt"), u"", folder},
        {dir.Win("sub") + u"\\", u"", sub},
        {dir.Win("sub/form.qzdef"), u"", sub},
        {u"", u"", u"C:\\start"},
        {u"", u"C:\\cached", u"C:\\cached"},
        {u"X:\\none\\b.txt", u"", u"C:\\start"},  // no such folder
        {dir.Win("a.txt"), u"C:\\cached", dir.Win("a.txt")},
    };
    for (const Case& c : cases) {
        FileButton f(u"C:\\start", u"", u"");
        if (!c.cached.empty()) f.settings.colSP->Set(u"DEFAULTFILEOPENSTARTUP", c.cached);
        f.box->SetText(c.text);
        const std::size_t before = scope.session().ModalCalls().size();
        std::u16string text;
        scope.session().Respond(u"Select file", u"Cancel");
        EXPECT_FALSE(f.w.ChooseFileForButton(*f.button, false, text));
        ASSERT_EQ(scope.session().ModalCalls().size(), before + 1);
        const ui::ModalCall& call = scope.session().ModalCalls().back();
        EXPECT_EQ(call.kind, ui::ModalKind::OpenFile);
        EXPECT_EQ(call.caption, u"Select file");
        EXPECT_EQ(call.style, 0x81004u);
        EXPECT_EQ(call.text, c.start) << formstest::Utf8(c.text);
        EXPECT_EQ(f.box->Text(), c.text);
    }
}

TEST(FormsFileChooser, ChosenFilesAreWrittenIntoTheBox) {
    formstest::WindowScope scope;
    testsupport::TempDir dir("choose");
    for (const char* name : {"a.txt", "b.txt", "c.txt"}) dir.Write(name, name);
    const std::u16string a = dir.Win("a.txt"), b = dir.Win("b.txt"), c = dir.Win("c.txt");
    const std::u16string three = a + u"|" + b + u"|" + c;
    struct Case {
        std::u16string options, answer, text;
        std::uint32_t flags;
    };
    // The scripted answer separates paths with | and the box receives them joined by commas.
    // FILETITLEONLY keeps the file name alone. ALLOWMULTISELECT, in small or capital letters and
    // with spaces around it, adds 0x200 to the style: 0x81004 becomes 0x81204.
    const Case cases[] = {
        {u"", a, a, 0x81004},
        {u" allowMultiSelect ", three, a + u"," + b + u"," + c, 0x81204},
        {u"ALLOWMULTISELECT;FILETITLEONLY", three, u"a.txt,b.txt,c.txt", 0x81204},
        {u"FILETITLEONLY", b, u"b.txt", 0x81004},
        // Without multiple choice several paths are one name, which is not there.
        {u"", three, u"old", 0x81004},
    };
    for (const Case& k : cases) {
        FileButton f(u"", u"Text files | *.txt | All | *.*", k.options);
        f.box->SetText(u"old");
        scope.session().Respond(u"Select file", k.answer);
        // The text old marks the row whose choice is refused. It needs two more answers, one for
        // the message and one for the dialog that comes back after it.
        if (k.text == u"old") {
            // "File not found." and the dialog again, cancelled.
            scope.session().Respond(u"Select file", u"OK");
            scope.session().Respond(u"Select file", u"Cancel");
        }
        std::u16string text;
        const std::size_t before = scope.session().ModalCalls().size();
        EXPECT_EQ(f.w.ChooseFileForButton(*f.button, false, text), k.text != u"old") << formstest::Utf8(k.options);
        EXPECT_EQ(f.box->Text(), k.text) << formstest::Utf8(k.options);
        ASSERT_GT(scope.session().ModalCalls().size(), before);
        // `before` is the index of this row's first dialog; the refused choice adds more records
        // after it, so the last record would be the wrong one to look at.
        EXPECT_EQ(scope.session().ModalCalls()[before].style, k.flags);
        EXPECT_TRUE(text.empty());
    }
}

// The file's lines, each ended by CRLF whatever the file itself uses: a\nb without a final line
// end gives a\r\nb\r\n. The tests below expect ChooseFileForButton to return projection files in
// this form.
std::u16string LinesOf(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    std::u16string out;
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        out += win32::Utf16FromUtf8(line) + u"\r\n";
    }
    return out;
}

TEST(FormsFileChooser, ProjectionFilesGiveTheirContentsInOrder) {
    formstest::WindowScope scope;
    const std::string data = std::string(QUILLON_TEST_DATA_DIR) + "/shapefiles/";
    const std::u16string nc = win32::FromHostPath(data + "nc.prj"), world = win32::FromHostPath(data + "world.prj");
    const std::u16string expected = LinesOf(data + "nc.prj") + LinesOf(data + "world.prj");
    // Guards against a missing data file, for which both sides of the later comparison could be
    // empty.
    ASSERT_NE(expected.find(u"North_American_1927"), std::u16string::npos);
    {
        FileButton f(u"", u"", u"FILETITLEONLY");
        f.box->SetText(u"old");
        // Two files are chosen though the tag does not allow several: asked for a projection, the
        // chooser sets the multiple-choice bit 0x200 by itself, as the style below shows.
        scope.session().Respond(u"Select spatial reference file", nc + u"|" + world);
        std::u16string text = u"before";
        EXPECT_TRUE(f.w.ChooseFileForButton(*f.button, true, text));
        // The old content of `text` is replaced, not extended, and the box is left alone in spite
        // of FILETITLEONLY.
        EXPECT_EQ(text, expected);
        EXPECT_EQ(f.box->Text(), u"old");
        const ui::ModalCall& call = scope.session().ModalCalls().back();
        EXPECT_EQ(call.style, 0x81204u);
        EXPECT_NE(call.text.find(u"Coordinate Systems\\"), std::u16string::npos);
    }
    {
        // The PRJ2FILE option reads the files as well.
        FileButton f(u"", u"", u"PRJ2FILE;ALLOWMULTISELECT");
        // The order is the reverse of the block above, so a result sorted by name would fail here.
        scope.session().Respond(u"Select file", world + u"|" + nc);
        std::u16string text;
        EXPECT_TRUE(f.w.ChooseFileForButton(*f.button, false, text));
        EXPECT_EQ(text, LinesOf(data + "world.prj") + LinesOf(data + "nc.prj"));
        EXPECT_EQ(f.box->Text(), u"");
    }
}

// No answer is queued, because the method must give up before a dialog opens: it returns false,
// the log does not grow and the box keeps its text.
TEST(FormsFileChooser, CatalogKeywordWithoutFilterShowsNothing) {
    formstest::WindowScope scope;
    FileButton f(u"", u"", u"QBDIALOG");
    f.box->SetText(u"old");
    const std::size_t before = scope.session().ModalCalls().size();
    std::u16string text;
    EXPECT_FALSE(f.w.ChooseFileForButton(*f.button, false, text));
    EXPECT_EQ(scope.session().ModalCalls().size(), before);
    EXPECT_EQ(f.box->Text(), u"old");
}

// Replacing a file agreed in the save dialog is not asked again on leaving
// the box; another existing file is.
TEST(FormsFileChooser, OverwriteAgreedInTheDialogIsAskedOnce) {
    formstest::WindowScope scope;
    formstest::ScopedLocale english(0x0409);
    testsupport::TempDir dir("choose");
    dir.Write("a.txt", "one");
    dir.Write("b.txt", "two");
    FileButton f(u"", u"", u"SAVEFILEDIALOG;OVERWRITEPROMPT");
    const std::size_t before = scope.session().ModalCalls().size();
    // Both steps carry the caption Save As, so the order matters: the first answer goes to the
    // file dialog, the second to its replace question.
    scope.session().Respond(u"Save As", dir.Win("a.txt"));
    scope.session().Respond(u"Save As", u"Yes");
    std::u16string text;
    EXPECT_TRUE(f.w.ChooseFileForButton(*f.button, false, text));
    ASSERT_EQ(scope.session().ModalCalls().size(), before + 2);
    EXPECT_EQ(scope.session().ModalCalls()[before].kind, ui::ModalKind::SaveFile);
    EXPECT_EQ(scope.session().ModalCalls()[before].style, 0x80006u);
    EXPECT_EQ(scope.session().ModalCalls()[before + 1].kind, ui::ModalKind::MessageBox);
    EXPECT_EQ(f.box->Text(), dir.Win("a.txt"));
    bool cancel = false;
    // The consent given in the dialog also counts for this check, so the unchanged a.txt passes
    // without a further question. b.txt was not agreed to and ends up as one recorded question,
    // since popups are off.
    EXPECT_TRUE(f.w.CheckFileOverwrite(*f.box, cancel));
    EXPECT_FALSE(cancel);
    EXPECT_TRUE(f.settings.gszMessagesNotShown.empty());
    f.box->SetText(dir.Win("b.txt"));
    EXPECT_TRUE(f.w.CheckFileOverwrite(*f.box, cancel));
    EXPECT_EQ(f.settings.gszMessagesNotShown.size(), 1u);
}

}  // namespace
}  // namespace forms
