/*
 * Checks the build parameter store and the helpers around it: values set by section and name and
 * read back into a caller's buffer, speed conversion, and checks on field names. The store test
 * keeps one set and one buffer throughout, so its steps depend on their order. The helpers are
 * called without a set.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/network/config/parameters/BuildParameterSet.h"
#include "platform/mfc/exceptions.h"

using namespace netcfg;

TEST(BuildParameterSet, GetParamCopiesOnlyWhatFits) {
    CBuildParameterSet set;
    set.SetParam(u"Main", u"NumLevels", u"3");
    set.SetParam(u"Main", u"TempFolder", u"abcd");
    WCHAR buffer[5] = u"xxxx";
    ASSERT_TRUE(set.GetParam(u"Main", u"NumLevels", buffer, 5));
    EXPECT_EQ(std::u16string(buffer), u"3");
    // Exactly the buffer size: no room for the terminator.
    std::u16string before = buffer;
    // A refused read must leave the buffer as it was, not holding a cut value. Size 5 then takes
    // the four letters and the terminator.
    EXPECT_FALSE(set.GetParam(u"Main", u"TempFolder", buffer, 4));
    EXPECT_EQ(std::u16string(buffer), before);
    EXPECT_TRUE(set.GetParam(u"Main", u"TempFolder", buffer, 5));
    EXPECT_FALSE(set.GetParam(u"Main", u"Missing", buffer, 5));
    set.SetParam(u"Main", u"NumLevels", u"2");
    std::u16string value;
    // The lookup key is section and name joined with no separator. The second SetParam has
    // replaced "3".
    ASSERT_TRUE(set.Lookup(u"MainNumLevels", value));
    EXPECT_EQ(value, u"2");
}

TEST(BuildParameterSet, ConvertSpeed) {
    struct Case {
        const char16_t* unit;
        const char16_t* value;
        const char16_t* expected;
    } cases[] = {
        {u"kilometers_per_hour", u"100", u"62.137"},
        {u"miles_per_hour", u"55", u"55"},
        {u"miles_per_hour", u"55.5", u"55.5"},
        {u"kilometers_per_hour", u"0", u"0"},
        {u"furlongs_per_fortnight", u"0", u"0"},
        {u"meters_per_second", u"10", u"22.369"},
        {u"feet_per_second", u"10", u"6.818"},
        {u"nautical_miles_per_hour", u"10", u"11.508"},
    };
    // Results are miles per hour as text: 100 kilometers become 62.137, while miles come back
    // unchanged. An unknown unit passes with the value 0 but throws with 10.
    for (const Case& c : cases) EXPECT_EQ(CBuildParameterSet::ConvertSpeed(c.unit, c.value), c.expected);
    EXPECT_THROW(
        try { CBuildParameterSet::ConvertSpeed(u"furlongs_per_fortnight", u"10"); } catch (CNotSupportedException*) {
            // MFC exceptions are thrown as pointers; rethrowing an int gives EXPECT_THROW a plain
            // type to match.
            throw 1;
        },
        int);
}

TEST(BuildParameterSet, NameChecks) {
    EXPECT_FALSE(CBuildParameterSet::CheckReservedNames(u"Shape", {u"NAME", u"SHAPE1"}));
    EXPECT_FALSE(CBuildParameterSet::CheckReservedNames(u"Shape", {u"length"}));
    EXPECT_TRUE(CBuildParameterSet::CheckReservedNames(u"Shape", {u"Shape"}));
    // False means the name was found: "Kmh" matches "KMH", so case is ignored.
    EXPECT_FALSE(CBuildParameterSet::CheckNameNotInList({u"a", u"Kmh"}, u"KMH"));
    EXPECT_TRUE(CBuildParameterSet::CheckNameNotInList({u"a"}, u"b"));
    std::vector<std::u16string> names;
    // Empty and null names are dropped, so just "x" reaches the list.
    CBuildParameterSet::AddFieldName(u"", names);
    CBuildParameterSet::AddFieldName(nullptr, names);
    CBuildParameterSet::AddFieldName(u"x", names);
    EXPECT_EQ(names, std::vector<std::u16string>{u"x"});
}
