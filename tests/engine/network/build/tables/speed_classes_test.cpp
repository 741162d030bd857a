/*
 * Checks how speed classes travel from the build parameters to a lookup and to a written speed
 * table. Each test fills a parameter scope, gives ReadClasses a fake streets table that knows one
 * field, and then examines the classes, the lookup from BuildLookup or the file from
 * WriteSpeedTable, read back from a temporary folder. ReadClasses has to succeed first, because
 * the lookup and the table are made from the classes it leaves in the set. The last test also
 * covers the level options that a build context derives from the same parameter section.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/runtime/CIMError.h"
#include "engine/network/build/driver/BuildContext.h"
#include "engine/network/build/driver/BuildParameters.h"
#include "engine/network/build/tables/SpeedClasses.h"
#include "engine/network/config/parameters/BuildParameterSet.h"
#include "extractor/kvowriter/TableReadBack.h"
#include "platform/mfc/exceptions.h"
#include "tests/engine/network/build/ParameterScope.h"
#include "tests/support/TempDir.h"

using namespace netbuild;

namespace {

struct Parameters : buildtest::ParameterScope {
    // A null argument leaves its key as it was, so repeated calls for one class add up. An empty
    // text is different: it does set the key.
    void Class(int i, const char16_t* from, const char16_t* to, const char16_t* name, const char16_t* speed) {
        const std::string s = "SpeedClass" + std::to_string(i);
        const std::u16string section(s.begin(), s.end());
        if (from) set.SetParam(section.c_str(), u"From", from);
        if (to) set.SetParam(section.c_str(), u"To", to);
        if (name) set.SetParam(section.c_str(), u"Description", name);
        if (speed) set.SetParam(section.c_str(), u"Speed", speed);
    }
};

// A streets table with one field of the given type.
struct Streets : IStreetFieldTypes {
    std::u16string name;
    int type = 0, size = 0;
    // The name must match exactly, case included. On a miss the two outputs stay unwritten.
    bool FindField(const std::u16string& n, int* t, int* s) override {
        if (n != name) return false;
        *t = type;
        *s = size;
        return true;
    }
};

// The engine error code or the class-library exception a call raises; 0
// when it returns.
template <class F>
int Raised(F f) {
    try {
        f();
        return 0;
    } catch (CIMExceptionEx* e) {
        // The code has to be read before Delete, which disposes of the exception object.
        const int code = e->Code();
        e->Delete();
        return code;
    } catch (CArchiveException* e) {
        e->Delete();
        // A marker chosen here, not a value taken from the exception. It keeps a CArchiveException
        // apart from the engine's -16.
        return 5;
    }
}

}  // namespace

TEST(SpeedClasses, NumericRangesAndTheirLookup) {
    // ReadClasses is not handed this object, yet its result depends on it, so the scope must stay
    // alive while the set is read.
    Parameters p;
    p.set.SetParam(u"SpeedClasses", u"SelectRadio", u"3");
    p.set.SetParam(u"SpeedClasses", u"SpeedClassField", u"kmh");
    // The factor divides the configured speeds: 30 / 2 = 15, 40 / 2 = 20 and 100 / 2 = 50.
    p.set.SetParam(u"SpeedClasses", u"SpeedTableSpeedFactor", u"2");
    // With an empty "To" the class covers the single value in "From", here 10 to 10.
    p.Class(1, u"10", u"", u"ten", u"30");
    p.Class(2, u"0", u"20", u"low", u"40");  // overlaps: class 1 wins for 10
    p.Class(3, u"50", u"120", u"fast", u"100");
    Streets streets;
    streets.name = u"kmh";
    streets.type = 1;
    streets.size = 2;
    CSpeedClassSet set;
    ASSERT_EQ(Raised([&] { set.ReadClasses(&streets); }), 0);
    ASSERT_EQ(set.Classes().size(), 3u);
    EXPECT_TRUE(set.IsNumeric());
    EXPECT_EQ(set.Classes()[0].speed, 15);
    EXPECT_EQ(set.Query(set.Classes()[0]), u"kmh Between '10' And '10'");
    CMyUnkPtr<CSpeedClassLookup> lookup;
    set.BuildLookup(lookup);
    // Index 3 is one past the last class and means that no class matched; the speed is then 5.0 /
    // 3600. Both ends of a range belong to it, and fractions count: 0.5 falls in 0 to 20. The text
    // "abc" is not read as 0, which would land in class 2 at index 1.
    const struct {
        const char16_t* value;
        int index;
        double speed;
    } cases[] = {{u"10", 0, 15}, {u"11", 1, 20}, {u"0", 1, 20}, {u"120", 2, 50}, {u"121", 3, 5.0 / 3600},
                 {u"abc", 3, 5.0 / 3600}, {u"0.5", 1, 20}, {u"55.9", 2, 50}};
    for (const auto& c : cases) {
        // No case expects -1, so a lookup that leaves its outputs unwritten fails the test.
        int index = -1;
        double speed = -1;
        lookup->Find(c.value, &index, &speed);
        EXPECT_EQ(index, c.index) << std::string(c.value, c.value + std::char_traits<char16_t>::length(c.value));
        EXPECT_DOUBLE_EQ(speed, c.speed);
    }

    testsupport::TempDir dir("speeds");
    ASSERT_EQ(Raised([&] { set.WriteSpeedTable(dir.Win("speedskvo.kvo")); }), 0);
    const shptable::ReadTableData t = shptable::ReadTable(dir.File("speedskvo.kvo"));
    // Three classes and a closing row for the streets that match none of them. In a numeric table
    // that row has 0 for both bounds and an empty query.
    ASSERT_EQ(t.rows, 4);
    ASSERT_EQ(t.fields.size(), 5u);
    EXPECT_EQ(t.fields[0].texts, (std::vector<std::u16string>{u"ten", u"low", u"fast", u"OtherRoads"}));
    // The table keeps the speeds as configured, so the first row says 30 and not the divided 15.
    EXPECT_EQ(t.fields[1].texts, (std::vector<std::u16string>{u"30", u"40", u"100", u"5"}));
    EXPECT_EQ(t.fields[2].doubles, (std::vector<double>{10, 0, 50, 0}));
    EXPECT_EQ(t.fields[3].doubles, (std::vector<double>{10, 20, 120, 0}));
    EXPECT_EQ(t.fields[4].texts.back(), u"");
    EXPECT_EQ(t.fields[4].texts[2], u"kmh Between '50' And '120'");
}

TEST(SpeedClasses, TextRangesInCodeUnitOrder) {
    Parameters p;
    p.set.SetParam(u"SpeedClasses", u"SelectRadio", u"1");  // a time field: the classes are still read
    p.set.SetParam(u"SpeedClasses", u"SpeedClassField", u"FCC");
    p.set.SetParam(u"SpeedClasses", u"SpeedTableSpeedFactor", u"1");
    p.Class(1, u"A10", u"A19", u"a", u"25");
    Streets streets;
    streets.name = u"FCC";
    streets.type = 4;  // text
    CSpeedClassSet set;
    set.ReadClasses(&streets);
    EXPECT_FALSE(set.IsNumeric());
    CMyUnkPtr<CSpeedClassLookup> lookup;
    set.BuildLookup(lookup);
    // A100 is inside the range because the comparison goes unit by unit: it extends A10, and its
    // third unit "0" is below the "9" of A19.
    for (const char16_t* hit : {u"A15", u"A100", u"A10", u"A19"}) {
        int index = -1;
        double speed = 0;
        lookup->Find(hit, &index, &speed);
        EXPECT_EQ(index, 0);
    }
    // A2 is above A19 since "2" is greater than "1", A1 is a shorter prefix of A10 and so below
    // it, and a small "a" sorts after every capital.
    for (const char16_t* miss : {u"A2", u"A1", u"B", u"a15"}) {
        int index = -1;
        double speed = 0;
        lookup->Find(miss, &index, &speed);
        EXPECT_EQ(index, 1);
    }
    testsupport::TempDir dir("speeds");
    set.WriteSpeedTable(dir.Win("speedskvo.kvo"));
    const shptable::ReadTableData t = shptable::ReadTable(dir.File("speedskvo.kvo"));
    // For a text field the closing row has "*" as its lower bound and an empty upper one, where a
    // numeric field has zeros.
    EXPECT_EQ(t.fields[2].texts, (std::vector<std::u16string>{u"A10", u"*"}));
    EXPECT_EQ(t.fields[3].texts, (std::vector<std::u16string>{u"A19", u""}));
}

TEST(SpeedClasses, ModeZeroAndFaults) {
    Parameters p;
    Streets streets;
    streets.name = u"kmh";
    // One set and one parameter scope serve the whole test. The configuration faults all give -16,
    // so the order of the settings decides which fault is met: each step repairs the one before
    // it.
    CSpeedClassSet set;
    EXPECT_EQ(Raised([&] { set.ReadClasses(&streets); }), -16);  // not configured
    // SelectRadio is still unset here, so a missing table is reported ahead of a missing
    // configuration.
    EXPECT_EQ(Raised([&] { set.ReadClasses(nullptr); }), 5);      // no streets table
    p.set.SetParam(u"SpeedClasses", u"SelectRadio", u"0");
    // Mode 0 needs no field, factor or classes. The set still counts as read, with an empty class
    // list.
    ASSERT_EQ(Raised([&] { set.ReadClasses(&streets); }), 0);
    EXPECT_TRUE(set.IsRead());
    EXPECT_TRUE(set.Classes().empty());
    testsupport::TempDir dir("speeds");
    set.WriteSpeedTable(dir.Win("speedskvo.kvo"));
    EXPECT_EQ(shptable::ReadTable(dir.File("speedskvo.kvo")).rows, 1);  // "OtherRoads" only
    CRouteBuildContext context;
    context.BuildLevelOptions(3);
    ASSERT_EQ(context.levelOptions.size(), 3u);
    // The first level differs from the upper ones in the fifth and sixth values, 0 and 1 against 1
    // and 0.
    EXPECT_EQ(context.levelOptions[0], (SLevelOptions{1, 1, 0, 0, 0, 1, 0}));
    EXPECT_EQ(context.levelOptions[1], (SLevelOptions{1, 1, 0, 0, 1, 0, 0}));
    EXPECT_EQ(context.levelOptions[2], (SLevelOptions{1, 1, 0, 0, 1, 0, 0}));
    p.set.SetParam(u"SpeedClasses", u"SelectRadio", u"3");
    // A second call replaces the earlier entry and reads the parameters afresh: the change from
    // mode 0 to 3 turns the third value from 0 to 1.
    context.BuildLevelOptions(1);
    EXPECT_EQ(context.levelOptions[0], (SLevelOptions{1, 1, 1, 0, 0, 1, 0}));

    p.set.SetParam(u"SpeedClasses", u"SpeedClassField", u"kmh");
    EXPECT_EQ(Raised([&] { set.ReadClasses(&streets); }), -16);  // no factor
    p.set.SetParam(u"SpeedClasses", u"SpeedTableSpeedFactor", u"1 km");
    EXPECT_EQ(Raised([&] { set.ReadClasses(&streets); }), -16);  // not a number
    p.set.SetParam(u"SpeedClasses", u"SpeedTableSpeedFactor", u"1");
    p.Class(1, u"1", nullptr, u"x", u"10");
    EXPECT_EQ(Raised([&] { set.ReadClasses(&streets); }), -16);  // no "To"
    // "From" is still 1 from the call before, so the range 1 to 2 is now complete and only the
    // speed text is wrong.
    p.Class(1, nullptr, u"2", nullptr, u"fast");
    EXPECT_EQ(Raised([&] { set.ReadClasses(&streets); }), -16);  // a speed that is no number
    // Only the speed changes. The class is now valid, which leaves the renamed streets field as
    // the one fault.
    p.Class(1, nullptr, nullptr, nullptr, u"10");
    streets.name = u"other";
    EXPECT_EQ(Raised([&] { set.ReadClasses(&streets); }), -16);  // no such field
}
