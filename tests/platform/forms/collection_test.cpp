// Collection and Err: keys without regard to case, indexes from 1, the
// failing calls with their numbers, and the error table.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/forms/collection.h"
#include "platform/forms/errors.h"

namespace {

// Checks how Collection finds values by key or by index, and how failing calls pass through the
// shared Err object. Values and At cast a stored std::any back to exactly std::u16string and would
// throw for another type, so the test that stores ints does its own cast. Raise records the error
// in Err and throws RuntimeError; ResumeNext catches that, returns false and leaves Err to be
// read. Because Err outlives a single test, it is cleared before a test relies on it.
std::vector<std::u16string> Values(const forms::Collection& c) {
    std::vector<std::u16string> out;
    for (const std::any& v : c) out.push_back(std::any_cast<std::u16string>(v));
    return out;
}

std::u16string At(const forms::Collection& c, std::int32_t i) { return std::any_cast<std::u16string>(c.Item(i)); }
std::u16string At(const forms::Collection& c, std::u16string_view k) { return std::any_cast<std::u16string>(c.Item(k)); }

TEST(FormsRuntimeCollection, KeysIgnoreCaseIndexesFromOneInsertionOrder) {
    // The count spans the collections alive anywhere, so the test compares with this starting
    // value and not with zero.
    const std::size_t base = forms::LiveCollectionEntries();
    {
        forms::Collection c;
        c.Add(std::u16string(u"metres"), u"Units");
        c.Add(std::u16string(u"none"));
        c.Add(std::u16string(u"EPSG:3035"), u"Grid");
        // The key is a capital A with diaeresis and is looked up below in its small form: case is
        // ignored beyond ASCII too.
        c.Add(std::u16string(u"\u00e4rger"), u"\u00c4");
        EXPECT_EQ(c.Count(), 4);
        EXPECT_EQ(forms::LiveCollectionEntries(), base + 4);
        EXPECT_EQ(Values(c), (std::vector<std::u16string>{u"metres", u"none", u"EPSG:3035", u"\u00e4rger"}));
        EXPECT_EQ(At(c, 1), u"metres");
        EXPECT_EQ(At(c, 4), u"\u00e4rger");
        for (const char16_t* k : {u"units", u"UNITS", u"uNiTs"}) EXPECT_EQ(At(c, k), u"metres");
        EXPECT_EQ(At(c, u"\u00e4"), u"\u00e4rger");
        EXPECT_TRUE(c.Contains(u"GRID"));
        // An entry added without a key, such as the second one, can't be reached through an empty
        // key.
        EXPECT_FALSE(c.Contains(u""));
        c.Remove(u"UNITS");  // by key: the later ones move up, keys still reach them
        EXPECT_EQ(At(c, 1), u"none");
        EXPECT_EQ(At(c, u"grid"), u"EPSG:3035");
        c.Remove(1);  // by index
        EXPECT_EQ(Values(c), (std::vector<std::u16string>{u"EPSG:3035", u"\u00e4rger"}));
        EXPECT_EQ(At(c, u"Grid"), u"EPSG:3035");
        c.Add(std::u16string(u"feet"), u"units");  // a removed key is free again
        // Two entries are left after the removals, so the new one goes to the end as index 3, not
        // back to the first place Units had.
        EXPECT_EQ(At(c, 3), u"feet");
        EXPECT_EQ(forms::LiveCollectionEntries(), base + 3);
    }
    // Leaving the block destroys the collection, which must give back the three entries it still
    // held.
    EXPECT_EQ(forms::LiveCollectionEntries(), base);
}

TEST(FormsRuntimeCollection, FailingCallsRaiseTheirNumbers) {
    forms::Collection c;
    c.Add(1, u"Key");
    c.Add(2);
    // With two entries the valid indexes are 1 and 2, so 0, 3 and -1 raise 9. A key that isn't
    // found, the empty one included, raises 5, and a key in use raises 457 whatever its case.
    const struct {
        const char* what;
        std::function<void()> op;
        std::int32_t number;
    } rows[] = {
        {"a key again", [&] { c.Add(3, u"Key"); }, 457},
        {"a key again in other case", [&] { c.Add(3, u"KEY"); }, 457},
        {"a missing key", [&] { c.Item(u"none"); }, 5},
        {"an empty key", [&] { c.Item(u""); }, 5},
        {"index 0", [&] { c.Item(0); }, 9},
        {"index past Count", [&] { c.Item(3); }, 9},
        {"negative index", [&] { c.Remove(-1); }, 9},
        {"Remove of a missing key", [&] { c.Remove(u"none"); }, 5},
    };
    for (const auto& r : rows) {
        forms::Err().Clear();
        EXPECT_FALSE(forms::ResumeNext(r.op)) << r.what;
        EXPECT_EQ(forms::Err().Number(), r.number) << r.what;
        EXPECT_EQ(forms::Err().Source(), u"Collection") << r.what;
    }
    EXPECT_EQ(c.Count(), 2);  // nothing added or taken
    // The refused Adds of 3 did not replace the value under Key.
    EXPECT_EQ(std::any_cast<int>(c.Item(u"key")), 1);
    c.Clear();
    EXPECT_EQ(c.Count(), 0);
    EXPECT_FALSE(c.Contains(u"Key"));
}

TEST(FormsRuntimeErr, RaiseSetsClearResetsResumeNextKeeps) {
    forms::ErrObject& err = forms::Err();
    err.Clear();
    try {
        err.Raise(1001, u"frmMain", u"Grid missing");
        ADD_FAILURE() << "Raise returned";
    } catch (const forms::RuntimeError& e) {
        EXPECT_EQ(e.Number(), 1001);
        EXPECT_EQ(e.Description(), u"Grid missing");
        EXPECT_EQ(e.Source(), u"frmMain");
        EXPECT_STREQ(e.what(), "run-time error 1001: Grid missing");
    }
    // Catching the exception doesn't reset Err: the number stays until Clear.
    EXPECT_EQ(err.Number(), 1001);
    EXPECT_EQ(err.Description(), u"Grid missing");
    err.Clear();
    EXPECT_EQ(err.Number(), 0);
    EXPECT_TRUE(err.Description().empty());
    EXPECT_TRUE(err.Source().empty());
    // An empty description takes the table's text.
    EXPECT_FALSE(forms::ResumeNext([&] { err.Raise(9); }));
    EXPECT_EQ(err.Description(), u"Subscript out of range");
    // 31999 has no text of its own, so the general one is used.
    EXPECT_FALSE(forms::ResumeNext([&] { err.Raise(31999); }));
    EXPECT_EQ(err.Description(), u"Application-defined or object-defined error");
    // Code that raises nothing leaves Err as it was.
    EXPECT_TRUE(forms::ResumeNext([] {}));
    EXPECT_EQ(err.Number(), 31999);
    // Other exceptions are not run-time errors: they pass.
    EXPECT_THROW(forms::ResumeNext([] { throw std::logic_error("x"); }), std::logic_error);
    // Keeps the last number raised here from carrying over into a later test.
    err.Clear();
}

// Ties each enumerator to its number and its text. Other tests expect these numbers as bare
// literals, 340, 343, 360 and 362 among them, so a changed value would break them as well as this
// table.
TEST(FormsRuntimeErr, FrozenNumbersAndTheirTexts) {
    const struct {
        forms::ErrorCode code;
        std::int32_t number;
        const char16_t* text;
    } rows[] = {
        {forms::ErrorCode::InvalidCall, 5, u"Invalid procedure call or argument"},
        {forms::ErrorCode::OutOfMemory, 7, u"Out of memory"},
        {forms::ErrorCode::SubscriptOutOfRange, 9, u"Subscript out of range"},
        {forms::ErrorCode::OutOfStack, 28, u"Out of stack space"},
        {forms::ErrorCode::NoSuchMember, 340, u"Control array element does not exist"},
        {forms::ErrorCode::NotAnArray, 343, u"Object not an array"},
        {forms::ErrorCode::AlreadyLoaded, 360, u"Object already loaded"},
        {forms::ErrorCode::DesignTimeMember, 362, u"Controls created at design time cannot be unloaded"},
        {forms::ErrorCode::ObjectUnloaded, 364, u"Object was unloaded"},
        {forms::ErrorCode::InvalidPropertyValue, 380, u"Invalid property value"},
        {forms::ErrorCode::NoSuchProperty, 438, u"Object does not support this property or method"},
        {forms::ErrorCode::DuplicateKey, 457, u"This key is already associated with an element of this collection"},
    };
    for (const auto& r : rows) {
        EXPECT_EQ(static_cast<std::int32_t>(r.code), r.number);
        EXPECT_EQ(forms::ErrorText(r.number), r.text) << r.number;
    }
}

}  // namespace
