/*
 * Checks reading registry values as text and sorting string arrays, both repeated under each test
 * locale because the results must not depend on it. The registry part writes values of several
 * types and reads them back with a default. The sorting part starts with small fixed lists, goes
 * on to the order of equal keys, and ends with large random lists compared against the sort
 * command and ICU.
 */
#include "forms/modules/Registry.h"

#include <gtest/gtest.h>
#include <unicode/stringoptions.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <fstream>
#include <random>

#include "platform/win32/paths.h"
#include "tests/forms/FormsLocales.h"
#include "tests/support/Command.h"
#include "tests/support/RegistryDump.h"
#include "tests/support/TempDir.h"

using formstest::AllLocales;
using formstest::ScopedLocale;
using formstest::U8;

namespace forms {
namespace {

class FormsRegistry : public ::testing::Test {
protected:
    // The registry_ member is constructed before SetUp runs and destroyed after the test, so it
    // surrounds these writes.
    void SetUp() override {
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Vosk\\Teldra", &key), ERROR_SUCCESS);
        const std::u16string dir = u"C:\\Program Files\\Teldra";
        // Sizes are in bytes and include the closing NUL: a text of n units needs (n + 1) * 2.
        RegSetValueExW(key, u"InstallDir", 0, REG_SZ, reinterpret_cast<const BYTE*>(dir.c_str()),
                       static_cast<DWORD>((dir.size() + 1) * 2));
        // Joined from parts, because a single literal would stop at the inner NUL. All five units
        // are stored, and the reader is expected to stop after "ab".
        const std::u16string cut = std::u16string(u"ab") + u'\0' + u"cd";
        RegSetValueExW(key, u"Cut", 0, REG_SZ, reinterpret_cast<const BYTE*>(cut.c_str()),
                       static_cast<DWORD>((cut.size() + 1) * 2));
        // With all 32 bits set, the number reads back as "-1": DWORD values are turned into signed
        // text.
        const DWORD all = 4294967295u, seven = 7;
        RegSetValueExW(key, u"AllBits", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&all), 4);
        RegSetValueExW(key, u"Seven", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&seven), 4);
        // An expandable string is not among the types the reader accepts, so the default comes
        // back, neither the raw text nor an expanded one.
        const std::u16string expand = u"%TEMP%\\x";
        RegSetValueExW(key, u"Expand", 0, REG_EXPAND_SZ, reinterpret_cast<const BYTE*>(expand.c_str()),
                       static_cast<DWORD>((expand.size() + 1) * 2));
        RegCloseKey(key);
    }
    testsupport::ScratchRegistry registry_;
};

TEST_F(FormsRegistry, ValueGoldens) {
    const std::tuple<const char16_t*, const char16_t*, const char16_t*> rows[] = {
        {u"InstallDir", u"", u"C:\\Program Files\\Teldra"},
        {u"Cut", u"", u"ab"},
        {u"AllBits", u"", u"-1"},
        {u"Seven", u"d", u"7"},
        {u"Missing", u"default", u"default"},
        {u"Expand", u"default", u"default"},
    };
    for (const auto& l : AllLocales()) {
        ScopedLocale scope(l.lcid);
        for (const auto& [name, def, want] : rows)
            EXPECT_EQ(U8(ReadRegistryValue(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Vosk\\Teldra", name, def)),
                      U8(want))
                << l.name << " " << U8(name);
        // A missing key is treated like a missing value: the default is returned. Without a
        // default the answer is an empty text.
        EXPECT_EQ(ReadRegistryValue(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Vosk\\None", u"InstallDir", u"d"), u"d");
        EXPECT_EQ(ReadRegistryValue(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Vosk\\Teldra", u"Missing"), u"");
    }
}

// Order 1 sorts upwards and 2 downwards. Order 0 is refused and leaves the list alone. An empty
// list also gives false, while a list with one text succeeds.
TEST(FormsSort, Goldens) {
    for (const auto& l : AllLocales()) {
        ScopedLocale scope(l.lcid);
        std::vector<std::u16string> t = {u"b", u"A", u"a"};
        EXPECT_TRUE(SortStringArray(t, 1));
        EXPECT_EQ(t, (std::vector<std::u16string>{u"A", u"a", u"b"})) << l.name;
        t = {u"b", u"A", u"a"};
        EXPECT_TRUE(SortStringArray(t, 2));
        // "A" still stands before "a" in the downward order: equal keys keep their input order and
        // are not mirrored.
        EXPECT_EQ(t, (std::vector<std::u16string>{u"b", u"A", u"a"})) << l.name;
        t = {u"b", u"a"};
        EXPECT_FALSE(SortStringArray(t, 0));
        EXPECT_EQ(t, (std::vector<std::u16string>{u"b", u"a"}));
        t = {u"only"};
        EXPECT_TRUE(SortStringArray(t, 1));
        EXPECT_EQ(t, std::vector<std::u16string>{u"only"});
        t.clear();
        EXPECT_FALSE(SortStringArray(t, 1));
        // No dotless-i surprise: "i" and "I" are one key in every locale.
        t = {u"j", u"I", u"i", u"h"};
        EXPECT_TRUE(SortStringArray(t, 1));
        EXPECT_EQ(t, (std::vector<std::u16string>{u"h", u"I", u"i", u"j"})) << l.name;
    }
}

// Equal texts keep their order, ascending and descending.
TEST(FormsSort, Stable) {
    std::vector<std::u16string> t;
    // All 200 texts are one key without case, and the alternating spelling makes any swap between
    // neighbours visible.
    for (int i = 0; i < 200; ++i) t.push_back(i % 2 ? u"Key" : u"kEY");
    t.push_back(u"a");
    t.push_back(u"z");
    std::vector<std::u16string> want = {u"a"};
    for (int i = 0; i < 200; ++i) want.push_back(i % 2 ? u"Key" : u"kEY");
    want.push_back(u"z");
    EXPECT_TRUE(SortStringArray(t, 1));
    EXPECT_EQ(t, want);
    // The full reversal brings "z" to the front and "a" to the end but also flips the 200 equal
    // texts. Reversing the inner part again restores their order.
    std::reverse(want.begin(), want.end());
    std::reverse(want.begin() + 1, want.end() - 1);
    EXPECT_TRUE(SortStringArray(t, 2));
    EXPECT_EQ(t, want);
}

// 10,000 seeded mixed-case texts: ASCII ones in the order of
// "LC_ALL=C.UTF-8 sort -f -s", texts with accents in ICU's caseless order.
TEST(FormsSort, AgreesWithSortFAndIcu) {
    // The fixed seed gives the same texts in every run, so a failure can be repeated.
    std::mt19937 rng(108);
    // Letters and digits only: the characters between "Z" and "a", such as "_", would sort
    // differently depending on whether case is folded up or down.
    const std::u16string ascii = u"abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    const std::u16string accents = u"\u00e9\u00c9\u00fc\u00dc\u00e5\u00c5\u0131\u0130\u00df";
    auto make = [&](bool accented) {
        std::u16string s;
        const int n = 1 + static_cast<int>(rng() % 6);
        for (int k = 0; k < n; ++k)
            s += (accented && rng() % 3 == 0) ? accents[rng() % accents.size()] : ascii[rng() % ascii.size()];
        return s;
    };
    std::vector<std::u16string> plain, mixed;
    for (int i = 0; i < 10000; ++i) {
        // Every seventh text repeats an earlier one, so equal keys are certain to occur. The test
        // for i > 0 also prevents a remainder by zero while the list is still empty.
        plain.push_back(i % 7 == 0 && i > 0 ? plain[rng() % plain.size()] : make(false));
        mixed.push_back(i % 7 == 0 && i > 0 ? mixed[rng() % mixed.size()] : make(true));
    }
    // ASCII: the independent tool.
    testsupport::TempDir dir("forms-sort");
    {
        // The inner block closes the stream, so the whole file is written before the command reads
        // it.
        std::ofstream f(dir.File("in.txt"));
        for (const auto& s : plain) f << U8(s) << "\n";
    }
    // The -f option ignores case and -s keeps equal lines in input order. Without -s, sort would
    // break ties by comparing the raw bytes.
    const std::string sorted = testsupport::CommandOutput("LC_ALL=C.UTF-8 sort -f -s " + dir.File("in.txt"));
    std::vector<std::u16string> want;
    std::size_t start = 0;
    for (std::size_t at; (at = sorted.find('\n', start)) != std::string::npos; start = at + 1)
        want.push_back(win32::Utf16FromUtf8(sorted.substr(start, at - start)));
    // Stops here if the command is missing or failed, before its output is taken as the expected
    // order.
    ASSERT_EQ(want.size(), plain.size()) << "sort -f did not answer";
    for (const auto& l : AllLocales()) {
        ScopedLocale scope(l.lcid);
        std::vector<std::u16string> got = plain;
        ASSERT_TRUE(SortStringArray(got, 1));
        EXPECT_EQ(got, want) << l.name;
    }
    // Accents: ICU's full case folding in code point order, stable.
    std::vector<std::u16string> icu = mixed;
    // Full folding can change the length of a text: "ß" compares as "ss". Comparing unit by unit
    // in lower case would give another order.
    std::stable_sort(icu.begin(), icu.end(), [](const std::u16string& a, const std::u16string& b) {
        UErrorCode e = U_ZERO_ERROR;
        return u_strCaseCompare(a.data(), static_cast<int32_t>(a.size()), b.data(), static_cast<int32_t>(b.size()),
                                U_FOLD_CASE_DEFAULT | U_COMPARE_CODE_POINT_ORDER, &e) < 0;
    });
    for (const auto& l : AllLocales()) {
        ScopedLocale scope(l.lcid);
        std::vector<std::u16string> got = mixed;
        ASSERT_TRUE(SortStringArray(got, 1));
        EXPECT_EQ(got, icu) << l.name;
    }
}

}  // namespace
}  // namespace forms
