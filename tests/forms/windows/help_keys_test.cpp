// The content window's keys and context help: Escape and Enter reach the
// frame as its Cancel and OK accelerators except in an embedded dialog,
// and the help viewer gets the help file and topic as one argument.
#include <gtest/gtest.h>

#include <optional>
#include <utility>

#include "forms/modules/Tags.h"
#include "forms/windows/ContentWindow.h"
#include "forms/windows/Help.h"
#include "tests/forms/FormsSession.h"
#include "tests/support/FakeProgram.h"

namespace forms {
namespace {

using Key = std::pair<std::int16_t, std::int16_t>;

TEST(FormsKeys, EscapeAndEnterBecomeTheFrameAccelerators) {
    formstest::WindowScope scope;
    struct Case {
        bool embedded;
        Key typed;
        std::optional<Key> reaches;  // what the frame gets; none: no event
    };
    const Case cases[] = {
        {false, {27, 0}, Key{67, 4}},   // Escape: Alt+C
        {true, {27, 0}, std::nullopt},  // embedded: nothing
        {false, {13, 0}, Key{79, 4}},   // Enter: Alt+O
        {false, {13, 1}, Key{79, 4}},   // Shift+Enter too
        {false, {13, 2}, std::nullopt},  // Ctrl+Enter: nothing
        {true, {13, 0}, std::nullopt},
        {false, {112, 2}, Key{112, 2}},  // Ctrl+F1 without help file still reaches the frame
        {false, {9, 1}, Key{9, 1}},
        {true, {65, 0}, Key{65, 0}},
    };
    for (const Case& c : cases) {
        clssGlobals_ settings;
        settings.mb_Parent = c.embedded;
        xmlWin w;
        w.setSettings(&settings);
        std::optional<Key> got;
        w.events.KeyDown = [&](std::int16_t& k, std::int16_t& s) { got = Key{k, s}; };
        std::int16_t key = c.typed.first, shift = c.typed.second;
        w.WindowKeyDown(key, shift);
        EXPECT_EQ(got, c.reaches) << "key " << c.typed.first << " shift " << c.typed.second << " embedded "
                                  << c.embedded;
    }
}

TEST(FormsHelp, ViewerArgumentFromFileAndTopic) {
    formstest::WindowScope scope;
    xmlWin w;
    Control& topic = w.AddControl(u"ctrl_txt", 1, MakeValueTag({.name = u"a", .help = u"Intro"}));
    Control& bare = w.AddControl(u"ctrl_txt", 2, u"");
    Control& none = w.AddControl(u"ctrl_txt", 3, MakeValueTag({.name = u"b"}));
    Control& same = w.AddControl(u"ctrl_txt", 4, MakeValueTag({.name = u"c", .help = u"c:\\H\\DOC.chm"}));
    struct Case {
        const char16_t* file;
        const Control* active;
        std::optional<std::u16string> argument;
    };
    const Case cases[] = {
        {u"C:\\h\\doc.chm", &topic, u"C:\\h\\doc.chm::/Intro.htm"},
        {u"C:\\h\\doc.CHM", &bare, u"C:\\h\\doc.CHM"},  // no tag: the file itself
        {u"C:\\h\\doc.chm", &none, std::nullopt},        // a tag without topic
        {u"C:\\h\\doc.chm", &same, u"C:\\h\\doc.chm"},   // the topic is the file
        {u"C:\\h\\doc.hlp", &topic, std::nullopt},
        {u"C:\\h\\docchm", &bare, std::nullopt},
        {u"", &bare, std::nullopt},
        {u"C:\\h\\doc.chm", nullptr, std::nullopt},
    };
    for (const Case& c : cases) {
        clssGlobals_ settings;
        settings.sz_hdr_hlpName = c.file;
        HelpCommand command;
        const bool made = MakeHelpCommand(settings, c.active, command);
        EXPECT_EQ(made, c.argument.has_value()) << std::string(c.file, c.file + std::char_traits<char16_t>::length(c.file));
        if (!made || !c.argument) continue;
        EXPECT_EQ(command.program, kDesktopOpener);
        EXPECT_EQ(command.args, std::vector<std::u16string>{*c.argument});
    }
    // The viewer setting, trimmed.
    clssGlobals_ settings;
    settings.sz_hdr_hlpName = u"doc.chm";
    settings.colSP = std::make_shared<TextCollection>();
    settings.colSP->Set(kHelpViewerSetting, u"  /opt/view er  ");
    HelpCommand command;
    ASSERT_TRUE(MakeHelpCommand(settings, &bare, command));
    EXPECT_EQ(command.program, u"/opt/view er");
}

// A topic that a shell would run as a command reaches the viewer as one
// argument, and nothing else runs.
TEST(FormsHelp, TopicThatLooksLikeACommandIsOneArgument) {
    formstest::WindowScope scope;
    testsupport::TempDir dir("help");
    const std::string hit = dir.File("hit");
    const std::u16string hit16 = win32::Utf16FromUtf8(hit);
    const std::u16string topics[] = {u"a; touch " + hit16, u"a | touch " + hit16, u"$(touch " + hit16 + u")",
                                     u"a\ntouch " + hit16, u"`touch " + hit16 + u"` & x"};
    int n = 0;
    for (const std::u16string& topic : topics) {
        testsupport::FakeProgram viewer(dir, "viewer" + std::to_string(n++));
        clssGlobals_ settings;
        settings.sz_hdr_hlpName = u"C:\\h\\doc.chm";
        settings.colSP = std::make_shared<TextCollection>();
        settings.colSP->Set(kHelpViewerSetting, viewer.Program());
        xmlWin w;
        w.setSettings(&settings);
        Control& c = w.AddControl(u"ctrl_txt", 1, MakeValueTag({.name = u"a", .help = topic}));
        w.OpenHelp(&c);
        std::string expected;
        win32::Utf8FromUtf16(u"C:\\h\\doc.chm::/" + topic + u".htm", expected);
        EXPECT_EQ(viewer.Arguments(), std::vector<std::string>{expected});
        EXPECT_FALSE(dir.Exists("hit"));
    }
}

}  // namespace
}  // namespace forms
