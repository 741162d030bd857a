/*
 * Checks how the build looks up its parameters, reports its messages and names its files.
 * Parameter texts go into a ParameterScope and come back through the GetBuildParam functions,
 * which read whatever source is set at that moment. Reports go through CBuildLog to the sink given
 * to SetBuildLog, where they are kept as level, code and text. Source and sink are shared by the
 * whole process, so a test that sets one must not leave a pointer to its own local object behind.
 */
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "engine/network/build/driver/BuildLog.h"
#include "engine/network/build/driver/BuildParameters.h"
#include "engine/network/build/driver/BuildContext.h"
#include "engine/network/config/parameters/BuildParameterSet.h"
#include "platform/mfc/exceptions.h"
#include "tests/engine/network/build/ParameterScope.h"
#include "tests/engine/network/build/RecordingSink.h"

using namespace netbuild;

namespace {

// Cuts each unit to one byte, which is enough for the plain ASCII values it prints.
std::string Narrow(std::u16string_view t) { return std::string(t.begin(), t.end()); }

using Parameters = buildtest::ParameterScope;

using Sink = buildtest::RecordingSink;

}  // namespace

TEST(BuildParameters, NumbersAndTexts) {
    Parameters p;
    const struct {
        const char16_t* value;
        int expected;
    } ints[] = {{u"3", 3}, {u"3.9", 3}, {u"-2.5", -2}, {u"3 levels", 99}, {u"", 0}, {u" 7", 7}, {u"7 ", 99},
                {u"1e2", 100}, {u"+4", 4}, {u".5", 0}, {u"abc", 99}, {u"  ", 99}, {u"99999999999", INT_MAX},
                {u"-1e30", INT_MIN}, {u"2e", 99}};
    // A text counts as a number only if nothing follows it: "7 " and "2e" give the default 99,
    // while a blank in front is accepted. Fractions are cut toward zero (-2.5 gives -2), values
    // beyond the range stop at INT_MAX or INT_MIN, and an empty text is 0 but blanks alone are
    // not.
    for (const auto& c : ints) {
        p.set.SetParam(u"Main", u"NumLevels", c.value);
        EXPECT_EQ(GetBuildParamInt(u"Main", u"NumLevels", 99), c.expected) << Narrow(c.value);
    }
    EXPECT_EQ(GetBuildParamInt(u"Main", u"Missing", 5), 5);

    WCHAR buffer[255];
    p.set.SetParam(u"Files", u"Long", std::u16string(300, u'x').c_str());
    EXPECT_EQ(GetBuildParamString(u"Files", u"Long", u"dflt", buffer, 255), 4);  // too long: the default
    EXPECT_EQ(std::u16string(buffer), u"dflt");
    WCHAR small[4];
    p.set.SetParam(u"Files", u"Short", u"abc");
    // Three letters and the end mark fill the four units exactly, the longest text that still
    // fits.
    EXPECT_EQ(GetBuildParamString(u"Files", u"Short", u"", small, 4), 3);
    EXPECT_EQ(std::u16string(small), u"abc");
    p.set.SetParam(u"Files", u"Short", u"abcd");  // no room for it: the default, cut
    EXPECT_EQ(GetBuildParamString(u"Files", u"Short", u"xyzzy", small, 4), 3);
    EXPECT_EQ(std::u16string(small), u"xyz");

    std::u16string text = u"old";
    p.set.SetParam(u"Files", u"Empty", u"");
    // The return value tells an empty value from a missing key; the text is cleared in both cases,
    // so the old content does not survive either.
    EXPECT_TRUE(GetBuildParamText(u"Files", u"Empty", text));
    EXPECT_EQ(text, u"");
    text = u"old";
    EXPECT_FALSE(GetBuildParamText(u"Files", u"Missing", text));
    EXPECT_EQ(text, u"");
    p.set.SetParam(u"Files", u"Output", u"C:\\out\\net");
    EXPECT_TRUE(GetBuildParamText(u"Files", u"Output", text));
    EXPECT_EQ(text, u"C:\\out\\net");
}

TEST(BuildParameters, WithoutASourceEveryKeyIsMissing) {
    SetBuildParameterSource(nullptr);
    EXPECT_EQ(GetBuildParamInt(u"Main", u"NumLevels", 2), 2);
    std::u16string text;
    EXPECT_FALSE(GetBuildParamText(u"Main", u"NumLevels", text));
}

TEST(BuildLog, ReportsReachTheSinkFormatted) {
    EXPECT_EQ(CBuildLog::GetMessageLimit(), -1);
    EXPECT_EQ(CBuildLog::Status(u"Step %d: skipped", 4), 15);  // no sink: the length, nothing reported
    Sink sink;
    SetBuildLog(&sink);
    EXPECT_EQ(CBuildLog::GetMessageLimit(), 10);
    EXPECT_EQ(CBuildLog::Message(u"Can not open file: %s", 51, u"a.kvo"), 1);
    EXPECT_EQ(CBuildLog::Warning(u"%s %I64u", 2034, u"id", 12345678901ull), 1);
    EXPECT_EQ(CBuildLog::Status(u"Step %d: skipped", 4), 1);
    EXPECT_EQ(CBuildLog::Status(std::u16string(2000, u'y').c_str()), 1);  // cut to the buffer
    EXPECT_EQ(CBuildLog::Status(u"100%n"), 0);                             // a refused format: nothing
    sink.fail = true;
    EXPECT_EQ(CBuildLog::Message(u"lost", 1), 0);  // the sink's exception stays inside
    // The sink is a local object, and the ASSERT below could leave the test at once, so the log
    // has to let go of it first.
    SetBuildLog(nullptr);
    // Six reports were made with the sink set, but the refused format and the throwing sink left
    // nothing. Level 2 belongs to Message, 1 to Warning and 0 to Status, whose code is 0. The
    // 2,000 letters come out as 1,023.
    ASSERT_EQ(sink.posts.size(), 4u);
    EXPECT_EQ(sink.posts[0], (std::tuple<int, int, std::u16string>{2, 51, u"Can not open file: a.kvo"}));
    EXPECT_EQ(sink.posts[1], (std::tuple<int, int, std::u16string>{1, 2034, u"id 12345678901"}));
    EXPECT_EQ(sink.posts[2], (std::tuple<int, int, std::u16string>{0, 0, u"Step 4: skipped"}));
    EXPECT_EQ(std::get<2>(sink.posts[3]), std::u16string(1023, u'y'));
}

TEST(BuildFileNames, LevelsOneAndThree) {
    Parameters p;
    p.set.SetParam(u"Files", u"IncludeFile", u"W:\\in\\streets.inc");
    const std::u16string src = u"S:\\data\\streets", work = u"W:\\work\\streets", out = u"O:\\out\\streets";
    CRouteBuildContext c;
    c.SetFileNames(src, work, out, 1);
    EXPECT_EQ(c.current.descriptor, src + u".rs");
    EXPECT_EQ(c.current.streets, src + u".kvo");
    EXPECT_EQ(c.current.topology, work + u".tpl");
    EXPECT_EQ(c.current.compressedTopology, out + u".tpc");
    EXPECT_EQ(c.current.exc, out + u".exc");
    EXPECT_EQ(c.current.inc, u"W:\\in\\streets.inc");
    EXPECT_EQ(c.current.turnParticipationLevel1, work + u".tpt");
    EXPECT_EQ(c.current.edgeAttributesLevel1, out + u".wt2");
    EXPECT_EQ(c.next.candidateTopology, work + u"_2.tpl");
    EXPECT_EQ(c.next.topology, work + u"2.tpl");
    EXPECT_EQ(c.next.streets, out + u"2.kvr");
    EXPECT_EQ(c.next.levelJunctionMap, out + u"2.ulc");

    // The same context is used again, because the level 1 turn participation name has to survive
    // the change to level 3. Streets now come from the output folder as "3.kvr", the table that
    // level 2 named as its `next`.
    c.SetFileNames(src, work, out, 3);
    EXPECT_EQ(c.current.topology, work + u"3.tpl");
    EXPECT_EQ(c.current.streets, out + u"3.kvr");
    EXPECT_EQ(c.current.exc, work + u"3.exc");
    EXPECT_EQ(c.current.inc, work + u"3.inc");
    EXPECT_EQ(c.current.values, work + u".val");  // never numbered
    EXPECT_EQ(c.current.oneWayTimeDomains, work + u".owtd");
    EXPECT_EQ(c.current.turnParticipationLevel1, work + u".tpt");  // kept from level 1
    EXPECT_EQ(c.next.topology, work + u"4.tpl");
    EXPECT_EQ(c.next.candidateWeights, work + u"_4.wts");
    EXPECT_EQ(OutputFolderTable(out, u"speedskvo.kvo"), u"O:\\out\\speedskvo.kvo");
}
