/*
 * Checks that DisplayPaths() rewrites the paths inside a message for the user. NoteTypedPath()
 * records pairs of stored path and typed spelling in shared state, and DisplayPaths() puts the
 * typed spelling back or, without a match, turns the separators into slashes. ForgetTypedPaths()
 * clears the pairs, so the test calls it at both ends.
 */
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "platform/win32/paths.h"

namespace {

TEST(PathDisplay, MessagesNameFilesAsTheUserTypedThem) {
    win32::ForgetTypedPaths();
    win32::NoteTypedPath("\\home\\me\\maps\\none.dyx", "maps/none.dyx");
    // The typed form ends in a slash, and the result must still have a single one:
    // \home\me\out\roads.kvo becomes out/roads.kvo.
    win32::NoteTypedPath("\\home\\me\\out", "out/");
    // A dot after a recorded name also ends the match, so \home\me\out.dyx becomes out.dyx, while
    // \home\me\outer keeps its full path.
    const struct {
        const char* message;
        const char* shown;
    } cases[] = {
        {"\\home\\me\\maps\\none.dyx does not exist or is not supported.", "maps/none.dyx does not exist or is not supported."},
        {"/home/me/maps/none.dyx: <break> (line 3) without upper", "maps/none.dyx: <break> (line 3) without upper"},
        {"Extracting to \\home\\me\\out\\roads.kvo", "Extracting to out/roads.kvo"},
        {"Cannot write \"\\home\\me\\out.dyx\"", "Cannot write \"out.dyx\""},
        {"Writing /home/me/out/roads.kvo failed", "Writing out/roads.kvo failed"},
        // A path the user did not give is still shown with the system's separators.
        {"cannot open \\data\\ontario\\roads.shp.", "cannot open /data/ontario/roads.shp."},
        // Only whole components match.
        {"\\home\\me\\outer\\a.kvo", "/home/me/outer/a.kvo"},
        // A backslash inside a word is no path.
        {"a\\b", "a\\b"},
        {"no path here", "no path here"},
        // The long-path prefix and a drive designator are the engine's own.
        {"cannot read \\\\?\\C:\\tmp\\run\\a.kvo", "cannot read /tmp/run/a.kvo"},
        {"cannot read \\\\?\\home\\me\\out\\a.kvo", "cannot read out/a.kvo"},
        {"cannot read C:\\home\\me\\out\\b.kvi: bad", "cannot read out/b.kvi: bad"},
        {"speed table: \\\\netrebuild-1\\streets.rsx\\speedskvo.kvo", "speed table: //netrebuild-1/streets.rsx/speedskvo.kvo"},
        // Relative paths in the stored form.
        {"index .\\streets.idx\\Highway.ixx is missing", "index ./streets.idx/Highway.ixx is missing"},
        {"(..\\x\\y)", "(../x/y)"},
        {"table streets.rsx\\speedskvo.kvo", "table streets.rsx/speedskvo.kvo"},
        {"path=\\home\\me\\out\\c.kvo", "path=out/c.kvo"},
        {"\\jobs\\dup.acs:3: duplicate point", "/jobs/dup.acs:3: duplicate point"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(win32::DisplayPaths(std::string_view(c.message)), c.shown) << c.message;
        // The UTF-16 form has to give the same text as the narrow one.
        EXPECT_EQ(win32::DisplayPaths(win32::Utf16FromUtf8(c.message)), win32::Utf16FromUtf8(c.shown)) << c.message;
    }
    win32::ForgetTypedPaths();
    // The same folder was shown as out/ above; with the pairs cleared, its full path comes back
    // with slashes.
    EXPECT_EQ(win32::DisplayPaths(std::string_view("\\home\\me\\out\\roads.kvo")), "/home/me/out/roads.kvo");
}

}  // namespace
