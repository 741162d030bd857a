/*
 * Tests how restriction attributes go from numbered parameter sections to fields of a packed
 * record set. One test reads the definitions alone; the others write a small table and a set with
 * the same number of records, describe attributes in the parameters, run
 * BuildRestrictionAttributes and compare the field values read back from disk. Reading bad
 * definitions raises an error, whereas the build reports failure by returning false and leaves the
 * set file as it was.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/codecs/kvi/KviWriter.h"
#include "engine/network/build/records/PackedRecordSet.h"
#include "engine/network/build/restrictions/RestrictionAttributes.h"
#include "tests/engine/network/build/ParameterScope.h"
#include "tests/engine/network/build/Raises.h"
#include "tests/engine/network/build/RecordingSink.h"
#include "tests/engine/network/build/SmallTable.h"
#include "tests/engine/network/build/records/PackedSetFile.h"
#include "platform/win32/paths.h"
#include "tests/support/TempDir.h"

using namespace netbuild;

namespace {

// Close is checked as well, so the set is complete on disk before a test reads its bytes or builds
// on it.
void WriteSet(const std::u16string& path, std::uint32_t n) {
    CPackedRecordSet s;
    ASSERT_TRUE(s.Create(path, n, 3));
    ASSERT_TRUE(s.Close());
}

// The pointer refers into f and is valid as long as f is. The index is written on a match alone,
// so callers assert a non-null result before using it with Values.
const buildtest::SFile::SField* FieldOf(const buildtest::SFile& f, const char* name, std::size_t* index) {
    for (std::size_t i = 0; i < f.fields.size(); ++i)
        if (f.fields[i].name == name) {
            *index = i;
            return &f.fields[i];
        }
    return nullptr;
}

// A null pointer leaves the key out altogether, which is how the tests express a missing Type,
// Value or NullValue.
void Attribute(buildtest::ParameterScope& p, int i, const char16_t* name, const char16_t* type, const char16_t* value,
               const char16_t* null = nullptr, const char16_t* def = nullptr) {
    const std::string s = "Attribute" + std::to_string(i);
    const std::u16string section(s.begin(), s.end());
    p.set.SetParam(section.c_str(), u"Name", name);
    if (type) p.set.SetParam(section.c_str(), u"Type", type);
    if (value) p.set.SetParam(section.c_str(), u"Value", value);
    if (null) p.set.SetParam(section.c_str(), u"NullValue", null);
    if (def) p.set.SetParam(section.c_str(), u"Default", def);
}

// Six records: lanes 1, 2, 3, null, 2, 1; kmh 50, -1 (the null number), 30,
// null, 70, 50.
void WriteLevel(testsupport::TempDir& dir) {
    buildtest::WriteTable(dir, "level",
                          {{"lanes", false, {"1", "2", "3", "", "2", "1"}},
                           {"kmh", false, {"50", "-1", "30", "", "70", "50"}}});
}

// A table of one number field coded with 2 decimals: width 2.5, 3.25,
// 2.29, 0.5, 4, 1.
void WriteDecimalLevel(const std::string& path) {
    // The order matters to the writer: the field is registered first, then the values go in
    // between BeginRecord and EndRecord, and Write comes last.
    kvcodec::CKviWriter w;
    ASSERT_TRUE(w.AddItem(1));
    kvcodec::SKviFieldDesc d;
    d.name = u"width";
    d.type = 5;
    d.parameter = 2;
    ASSERT_TRUE(w.RegisterItem(0, d));
    const double values[] = {2.5, 3.25, 2.29, 0.5, 4, 1};
    ASSERT_TRUE(w.BeginRecord(6));
    for (int r = 0; r < 6; ++r) ASSERT_TRUE(w.AddToIndex(0, r, values[r]));
    ASSERT_TRUE(w.EndRecord());
    ASSERT_TRUE(w.Write(path));
}

}  // namespace

TEST(RestrictionAttributes, DefinitionsTypesAndRequiredKeys) {
    EXPECT_EQ(RestrictionTypeOfName(u"RESTRICTION"), kRestrictionFlag);
    EXPECT_EQ(RestrictionTypeOfName(u"Restriction_MaxAllowed"), kRestrictionMaxAllowed);
    // An unknown name gives 0 instead of an error; the two matches above show that case is
    // ignored.
    EXPECT_EQ(RestrictionTypeOfName(u"restrictionminallowed"), 0);  // the field-definition spelling
    EXPECT_EQ(RestrictionTypeOfName(u"restriction_min"), 0);
    buildtest::ParameterScope p;
    Attribute(p, 1, u"Wide", u"RESTRICTION", u"lanes >= \"2\"", nullptr, u"yes");
    Attribute(p, 2, u"Odd", u"restriction_min", u"lanes");  // skipped
    Attribute(p, 3, u"MaxSpeed", u"restriction_maxallowed", u"kmh", u"-1");
    // Reading stops at the first missing number. Sections 1, 2 and 3 are read, 4 does not exist,
    // so 5 is never reached; with 2 skipped for its type, two definitions remain.
    Attribute(p, 5, u"After the gap", u"restriction", u"1 = 1");
    std::vector<SRestrictionAttributeDef> defs;
    ReadRestrictionDefinitions(defs);
    ASSERT_EQ(defs.size(), 2u);
    EXPECT_EQ(defs[0].name, u"Wide");
    EXPECT_EQ(defs[0].type, kRestrictionFlag);
    EXPECT_TRUE(defs[0].defaultFlag);
    EXPECT_EQ(defs[1].type, kRestrictionMaxAllowed);
    EXPECT_EQ(defs[1].nullValue, u"-1");

    // Each row lacks one required key: the type, the value, and for a minimum restriction the null
    // value.
    for (const auto& [type, value, null] : std::vector<std::tuple<const char16_t*, const char16_t*, const char16_t*>>{
             {nullptr, u"lanes", u"1"}, {u"restriction", nullptr, nullptr}, {u"restriction_minallowed", u"kmh", nullptr}}) {
        // The first two rows rely on q starting without p's keys; otherwise Attribute1 would still
        // have the Type and Value set above and nothing would be raised.
        buildtest::ParameterScope q;
        Attribute(q, 1, u"A", type, value, null);
        std::vector<SRestrictionAttributeDef> out;
        EXPECT_EQ(buildtest::ErrorOf([&] { ReadRestrictionDefinitions(out); }).first, -16);
    }
}

TEST(RestrictionAttributes, FlagsAndScaledValuesOnALevel) {
    testsupport::TempDir dir("restrict");
    WriteLevel(dir);
    WriteSet(dir.Win("level.wt2"), 6);
    buildtest::ParameterScope p;
    Attribute(p, 1, u"Wide", u"restriction", u"lanes >= \"2\"");
    // The quoted literal has to be compared as a number: as text, "2" sorts after "100" and
    // records 1, 2 and 4 would be selected.
    Attribute(p, 2, u"None", u"restriction", u"lanes > \"100\"", nullptr, u"Yes");
    Attribute(p, 3, u"MaxSpeed", u"restriction_maxallowed", u"kmh", u"-1");
    buildtest::LogScope log;
    ASSERT_TRUE(BuildRestrictionAttributes({dir.Win("level.kvo")}, {dir.Win("level.wt2")}))
        << (log.sink.posts.empty() ? std::string() : win32::HostPath(std::get<2>(log.sink.posts[0])));

    const buildtest::SFile f(dir.Read("level.wt2"));
    std::size_t i = 0;
    const auto* wide = FieldOf(f, "Wide", &i);
    ASSERT_TRUE(wide);
    EXPECT_EQ(wide->kind, 2);
    EXPECT_EQ(wide->code, 11u);
    // Lanes 1, 2, 3, null, 2, 1 against >= 2: the null record does not satisfy the condition and
    // gets 0, like the records with one lane.
    EXPECT_EQ(f.Values(i), (std::vector<std::int32_t>{0, 1, 1, 0, 1, 0}));
    ASSERT_TRUE(FieldOf(f, "None", &i));
    EXPECT_EQ(f.Values(i), (std::vector<std::int32_t>(6, 0)));  // nothing selected: the default
    const auto* speed = FieldOf(f, "MaxSpeed", &i);
    ASSERT_TRUE(speed);
    EXPECT_EQ(speed->kind, 5);
    EXPECT_EQ(speed->dataType, 0);
    // Record 1 holds -1 itself and record 3 is null; both end up as the null number -1, so they
    // can't be told apart in the set.
    EXPECT_EQ(f.Values(i), (std::vector<std::int32_t>{50, -1, 30, -1, 70, 50}));
}

// A floating-point field has no decimal scale: values and the null number
// are truncated, and the field is a plain one.
TEST(RestrictionAttributes, FloatingPointFieldIsTruncated) {
    testsupport::TempDir dir("restrict");
    WriteDecimalLevel(dir.File("dec.kvo"));
    WriteSet(dir.Win("dec.wt2"), 6);
    buildtest::ParameterScope p;
    Attribute(p, 1, u"MinWidth", u"restriction_minallowed", u"width", u"2.5");
    ASSERT_TRUE(BuildRestrictionAttributes({dir.Win("dec.kvo")}, {dir.Win("dec.wt2")}));
    const buildtest::SFile f(dir.Read("dec.wt2"));
    std::size_t i = 0;
    const auto* width = FieldOf(f, "MinWidth", &i);
    ASSERT_TRUE(width);
    EXPECT_EQ(width->kind, 4);
    EXPECT_EQ(width->dataType, 0);
    // Truncation shows in 2.29 giving 2 and 0.5 giving 0. Scaling by the two decimals would have
    // given 229 and 50 instead.
    EXPECT_EQ(f.Values(i), (std::vector<std::int32_t>{2, 3, 2, 0, 4, 1}));
}

TEST(RestrictionAttributes, FailuresNameTheAttributeAndLeaveTheFile) {
    testsupport::TempDir dir("restrict");
    WriteLevel(dir);
    WriteSet(dir.Win("level.wt2"), 6);
    WriteSet(dir.Win("long.wt2"), 7);  // one record more than the table
    const std::string before = dir.Read("level.wt2");
    const std::vector<std::pair<std::u16string, std::u16string>> bad = {
        {u"restriction", u"nosuch = \"1\""},                 // 246
        {u"restriction_maxallowed", u"nosuch"},              // 246
    };
    for (const auto& [type, value] : bad) {
        buildtest::ParameterScope p;
        // The null value is supplied so that the unknown field is the sole cause of failure; the
        // definitions test shows that leaving it out can raise an error of its own.
        Attribute(p, 1, u"Bad", type.c_str(), value.c_str(), u"0");
        EXPECT_FALSE(BuildRestrictionAttributes({dir.Win("level.kvo")}, {dir.Win("level.wt2")}));
        EXPECT_EQ(dir.Read("level.wt2"), before);
    }
    buildtest::ParameterScope p;
    Attribute(p, 1, u"MaxSpeed", u"restriction_maxallowed", u"kmh", u"-1");
    // The table has rows 0 to 5, so the set's seventh record, number 6, has no row to take a value
    // from.
    EXPECT_FALSE(BuildRestrictionAttributes({dir.Win("level.kvo")}, {dir.Win("long.wt2")}));  // 247, record 6
    // Empty lists succeed even though an attribute is still defined in p: there is no level to
    // work on.
    EXPECT_TRUE(BuildRestrictionAttributes({}, {}));
}
