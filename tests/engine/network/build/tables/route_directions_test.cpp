/*
 * Checks the route direction table built from the numbered RouteDir sections of the build
 * parameters. The table is written to a temporary directory and read back, so the checks apply to
 * the stored content. Parameters are set before the write call, which takes only the output path.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "engine/network/build/driver/BuildParameters.h"
#include "engine/network/build/tables/RouteDirections.h"
#include "engine/network/config/parameters/BuildParameterSet.h"
#include "extractor/kvowriter/TableReadBack.h"
#include "tests/engine/network/build/ParameterScope.h"
#include "tests/support/TempDir.h"

using namespace netbuild;

namespace {

using Parameters = buildtest::ParameterScope;

}  // namespace

TEST(RouteDirections, CodesInSectionOrderThenTheCatchAll) {
    Parameters p;
    p.set.SetParam(u"RouteDir1", u"Code", u"N");
    p.set.SetParam(u"RouteDir1", u"Text", u"North");
    p.set.SetParam(u"RouteDir2", u"Code", u"");  // skipped, the list goes on
    p.set.SetParam(u"RouteDir2", u"Text", u"none");
    p.set.SetParam(u"RouteDir3", u"Code", u"SW");
    p.set.SetParam(u"RouteDir3", u"Text", u"S\u00fcdwest");
    p.set.SetParam(u"RouteDir5", u"Code", u"X");  // after the gap at 4: not read
    p.set.SetParam(u"RouteDir5", u"Text", u"x");
    testsupport::TempDir dir("routedir");
    ASSERT_TRUE(WriteRouteDirectionTable(dir.Win("routedirection.kvo")));
    const shptable::ReadTableData t = shptable::ReadTable(dir.File("routedirection.kvo"));
    // RouteDir1 and RouteDir3 give a row each, and the catch-all "*" with an empty text is added
    // last. The empty code at 2 is passed over, but the absent section 4 ends the list.
    ASSERT_EQ(t.rows, 3);
    ASSERT_EQ(t.fields.size(), 2u);
    EXPECT_EQ(t.fields[0].name, "VALUE");
    EXPECT_EQ(t.fields[1].name, "TEXT");
    EXPECT_EQ(t.fields[0].texts, (std::vector<std::u16string>{u"N", u"SW", u"*"}));
    EXPECT_EQ(t.fields[1].texts, (std::vector<std::u16string>{u"North", u"S\u00fcdwest", u""}));
}

TEST(RouteDirections, EmptyListAndMissingText) {
    Parameters p;
    testsupport::TempDir dir("routedir");
    ASSERT_TRUE(WriteRouteDirectionTable(dir.Win("routedirection.kvo")));
    const shptable::ReadTableData t = shptable::ReadTable(dir.File("routedirection.kvo"));
    // Without any section the table is still written, holding just the catch-all row.
    ASSERT_EQ(t.rows, 1);
    EXPECT_EQ(t.fields[0].texts, (std::vector<std::u16string>{u"*"}));
    EXPECT_EQ(t.fields[1].texts, (std::vector<std::u16string>{u""}));

    p.set.SetParam(u"RouteDir1", u"Code", u"N");  // no "Text"
    // A code without a text fails the whole write, and no file is left at the output path.
    EXPECT_FALSE(WriteRouteDirectionTable(dir.Win("other.kvo")));
    EXPECT_FALSE(std::filesystem::exists(dir.File("other.kvo")));
}
