#include "tools/mobiletools/PathDisplay.h"

#include <gtest/gtest.h>

namespace {

TEST(PathDisplay, MessagesNameFilesAsTheUserTypedThem) {
    mobiletools::PathDisplay paths;
    paths.Add("\\home\\me\\maps\\none.dyx", "maps/none.dyx");
    paths.Add("\\home\\me\\out", "out/");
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
    };
    for (const auto& c : cases) EXPECT_EQ(paths.Rewrite(c.message), c.shown) << c.message;
}

}  // namespace
