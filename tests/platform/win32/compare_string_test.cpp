// Comparing texts: code point order, and ICU's caseless order under
// NORM_IGNORECASE, the same under every locale.
#include <gtest/gtest.h>

#include <string>
#include <tuple>

#include "platform/win32/codepage.h"
#include "platform/win32/error.h"

namespace {

TEST(CompareString, CaselessAndExact) {
    // The sharp s folds to "ss", so texts of 6 and 7 units compare equal; lengths alone cannot
    // rule out equality.
    const std::tuple<std::u16string, std::u16string, int> rows[] = {
        {u"a", u"A", CSTR_EQUAL},           {u"a", u"b", CSTR_LESS_THAN}, {u"B", u"a", CSTR_GREATER_THAN},
        {u"\u00e9", u"\u00c9", CSTR_EQUAL}, {u"i", u"I", CSTR_EQUAL},     {u"stra\u00dfe", u"STRASSE", CSTR_EQUAL},
        {u"", u"", CSTR_EQUAL},             {u"", u"a", CSTR_LESS_THAN},  {u"ab", u"a", CSTR_GREATER_THAN}};
    // Turkish (0x041F) is included because its own casing rules would keep "i" and "I" apart.
    for (LCID lcid : {0x0409u, 0x0407u, 0x040Cu, 0x0401u, 0x041Fu}) {
        for (const auto& [a, b, want] : rows) {
            EXPECT_EQ(CompareStringW(lcid, NORM_IGNORECASE, a.c_str(), -1, b.c_str(), -1), want) << lcid;
            EXPECT_EQ(CompareStringW(lcid, NORM_IGNORECASE, a.data(), static_cast<int>(a.size()), b.data(),
                                     static_cast<int>(b.size())),
                      want)
                << lcid;
        }
    }
    // Without the flag code points decide: 0x61 is above 0x41.
    EXPECT_EQ(CompareStringW(0x0409, 0, u"a", -1, u"A", -1), CSTR_GREATER_THAN);
    // Only "ab" is compared on each side.
    EXPECT_EQ(CompareStringW(0x0409, 0, u"abc", 2, u"abd", 2), CSTR_EQUAL);
    EXPECT_EQ(CompareStringW(0x0409, 0x100, u"a", -1, u"A", -1), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_FLAGS));
    // 0 means failure and differs from CSTR_LESS_THAN, so callers must test for it separately.
    EXPECT_EQ(CompareStringW(0x0409, NORM_IGNORECASE, nullptr, -1, u"A", -1), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    // -1 marks terminated text; -2 is refused.
    EXPECT_EQ(CompareStringW(0x0409, NORM_IGNORECASE, u"a", -2, u"A", -1), 0);
}

}  // namespace
