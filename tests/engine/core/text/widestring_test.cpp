/*
 * Checks a string class that counts surrogate pairs as single characters and shares its buffer
 * between copies until one is written. S and Units read the text through GetString, so contents
 * and unit length are checked apart from GetLength. Buffer sharing shows as equal GetString
 * pointers, and growth as exact capacities. The case-mapping and format tests pin the thread's
 * locale first, since their results depend on it.
 */
#include "engine/core/text/WideString.h"

#include "platform/mfc/exceptions.h"
#include "tests/engine/core/thread_locale.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

std::u16string S(const CWideString& s) { return s.GetString(); }
// Counts UTF-16 units up to the terminator, where GetLength counts characters: 4 against 3 for
// kSmiley.
size_t Units(const CWideString& s) { return WideStrLen(s.GetString()); }

// "a", U+1F600 as a surrogate pair, "b".
const char16_t kSmiley[] = u"a\U0001F600b";

TEST(WideStringTest, NonBmpTextCountsPairsAsOneCharacter) {
    CWideString s(kSmiley);
    EXPECT_EQ(s.GetLength(), 3);
    EXPECT_EQ(Units(s), 4u);
    // Indexes are in characters, and a pair is reported by its high unit. The 'b' is therefore at
    // index 2 although it is the fourth unit, and index 3, the length, reads as 0.
    EXPECT_EQ(s.GetAt(1), 0xD83D);
    EXPECT_EQ(s[2], u'b');
    EXPECT_EQ(s.GetAt(3), 0);
    EXPECT_EQ(s.FindCharFromStart(u'b'), 2);
    EXPECT_EQ(s.ReverseFind(u'b'), 2);
    // A search for one unit never matches half of a pair.
    EXPECT_EQ(s.FindCharFromStart(0xD83D), -1);
    // The lone low half in the set must not match inside the pair, so the first hit is the 'b'.
    EXPECT_EQ(s.FindOneOf(u"\xDE00" u"b"), 2);
    EXPECT_EQ(s.Find(u"b", 1), 2);
    EXPECT_EQ(S(s.Left(2)), u"a\U0001F600");
    EXPECT_EQ(S(s.Right(1)), u"b");
    // Taking more characters than remain takes what there is.
    EXPECT_EQ(S(s.Mid(1, 3)), u"\U0001F600b");
    EXPECT_EQ(S(s.MidToEnd(1)), u"\U0001F600b");

    CWideString t(kSmiley);
    EXPECT_EQ(t.Remove(0xD83D), 1);  // the whole pair goes
    EXPECT_EQ(S(t), u"ab");
    CWideString u(kSmiley);
    // Delete returns the new length, not the number of characters removed.
    EXPECT_EQ(u.Delete(1, 1), 2);
    EXPECT_EQ(S(u), u"ab");
    EXPECT_EQ(Utf16CountChars(kSmiley), 3);
}

TEST(WideStringTest, CopyOfNullHandleOwnsAnEmptyBuffer) {
    CWideString null;
    EXPECT_EQ(null.GetCapacity(), 0u);
    CWideString copy(null);
    EXPECT_GT(copy.GetCapacity(), 0u);
    EXPECT_TRUE(null.IsEmpty());
    EXPECT_TRUE(copy.IsEmpty());
    EXPECT_EQ(S(copy), u"");
}

// The capacities fit 2 * (length + 1), terminator included: length 3 gives 8 and length 8 gives
// 18.
TEST(WideStringTest, GrowthRuleDoublesTheRequest) {
    CWideString s;
    s = u"abc";
    EXPECT_EQ(s.GetCapacity(), 8u);
    CWideString fits(s);
    // The buffer is shared with s, so the append first makes a copy sized for the old length 3,
    // again 8 units. Seven units and the terminator then fill it exactly.
    fits += u"defg";
    EXPECT_EQ(Units(fits), 7u);
    EXPECT_EQ(fits.GetCapacity(), 8u);  // copied on write with the same rule
    CWideString grows = s;
    grows.Empty();
    grows = u"abc";
    grows += u"defgh";
    EXPECT_EQ(S(grows), u"abcdefgh");
    EXPECT_EQ(grows.GetCapacity(), 18u);

    CWideString exact(u"abc");
    // Eight units leave no room for the terminator in a capacity of 8, so the buffer must grow.
    EXPECT_EQ(exact.Replace(u"c", u"cdefgh"), 1);  // new length 8 == capacity
    EXPECT_EQ(S(exact), u"abcdefgh");
    EXPECT_EQ(exact.GetCapacity(), 18u);
}

TEST(WideStringTest, CopiesShareUntilWritten) {
    CWideString a(u"shared");
    CWideString b(a);
    EXPECT_EQ(a.GetString(), b.GetString());
    EXPECT_TRUE(a.IsShared());
    // The write gives b a buffer of its own, which leaves a as the one owner of the old text.
    b.SetAt(0, u'S');
    EXPECT_EQ(S(a), u"shared");
    EXPECT_EQ(S(b), u"Shared");
    EXPECT_FALSE(a.IsShared());

    CWideString self(u"xy");
    self += self;
    EXPECT_EQ(S(self), u"xy");
    CWideString alias(u"xy");
    // The source ends at the terminator that the appended 'y' overwrites, so its length must be
    // known before the copy starts.
    alias += alias.GetString() + 1;  // text inside the own buffer
    EXPECT_EQ(S(alias), u"xyy");
}

TEST(WideStringTest, SubStringsAndEditsAtTheEdges) {
    CWideString abc(u"abc");
    EXPECT_TRUE(abc.Left(0).IsEmpty());
    EXPECT_EQ(abc.Left(5).GetString(), abc.GetString());  // shares the header
    EXPECT_EQ(S(abc.Mid(1, 10)), u"bc");
    // A start beyond the end gives an empty string, while a count that is too large is cut to what
    // remains.
    EXPECT_TRUE(abc.Mid(4, 1).IsEmpty());
    EXPECT_EQ(abc.Mid(0, 3).GetString(), abc.GetString());

    CWideString abcd(u"abcd");
    EXPECT_EQ(abcd.Delete(1, 100), 1);
    EXPECT_EQ(S(abcd), u"a");
    CWideString ab(u"ab");
    // An index past the end appends and a negative one inserts at the front. The result is the new
    // length.
    EXPECT_EQ(ab.Insert(10, u'x'), 3);
    EXPECT_EQ(S(ab), u"abx");
    EXPECT_EQ(ab.Insert(-1, u'<'), 4);
    EXPECT_EQ(S(ab), u"<abx");

    CWideString r(u"a-b-c");
    EXPECT_EQ(r.ReplaceChar(u'-', u'+'), 2);
    EXPECT_EQ(r.ReplaceChar(u'+', u'+'), 0);
    EXPECT_EQ(r.Replace(u"+", u"--"), 2);
    EXPECT_EQ(S(r), u"a--b--c");
    EXPECT_EQ(r.Replace(u"", u"x"), 0);

    CWideString t(u" \t\u00A0 text \n");
    t.TrimLeft();
    t.TrimRight();
    EXPECT_EQ(S(t), u"text");
    CWideString z(u"00120");
    z.TrimLeftChar(u'0');
    z.TrimRightChar(u'0');
    EXPECT_EQ(S(z), u"12");
    CWideString set(u"xyxzabc");
    // The set is matched one character at a time in any order, so x, y, x and z go and trimming
    // stops at 'a'.
    set.TrimLeftSet(u"xyz");
    EXPECT_EQ(S(set), u"abc");
    set.TrimLeftSet(u"");
    EXPECT_EQ(S(set), u"abc");
}

TEST(WideStringTest, ComparisonOfEmptyStrings) {
    CWideString empty;
    EXPECT_EQ(empty.Compare(u""), 0);
    EXPECT_EQ(empty.Compare(u"a"), -1);
    EXPECT_EQ(empty.CompareNoCase(u""), 0);
    EXPECT_EQ(empty.CompareNoCase(u"a"), -1);
    EXPECT_TRUE(empty == u"");
    CWideString a(u"abc");
    EXPECT_LT(a.Compare(u"abd"), 0);
    EXPECT_GT(a.Compare(u"ab"), 0);
    EXPECT_EQ(a.CompareNoCase(u"ABC"), 0);
    EXPECT_TRUE(a == CWideString(u"abc"));
    EXPECT_TRUE(a != u"ABC");
    // The parentheses matter: without them u'<' + u"x" would be pointer arithmetic on the literal,
    // not a concatenation.
    EXPECT_EQ(S(u'<' + (u"x" + a) + CWideString(u"!")), u"<xabc!");
}

TEST(WideStringTest, BuffersAndFailures) {
    CWideString s(u"abc");
    WCHAR* p = s.GetBuffer(10);
    ASSERT_NE(p, nullptr);
    p[3] = u'd';
    // p[3] replaced the old terminator, and ReleaseBuffer without a length has to find the end of
    // the text by itself.
    p[4] = 0;
    s.ReleaseBuffer();
    EXPECT_EQ(S(s), u"abcd");
    EXPECT_EQ(s.GetBuffer(-1), nullptr);
    WCHAR* q = s.GetBufferSetLength(2);
    EXPECT_EQ(q[2], 0);
    EXPECT_EQ(S(s), u"ab");

    CWideString n;
    // Asking for more characters than the text holds throws, and the exception is thrown by
    // pointer. The string can still be assigned afterwards.
    EXPECT_THROW(n.AssignTextN(u"ab", 3), CMemoryException*);
    n.AssignTextN(kSmiley, 2);
    EXPECT_EQ(S(n), u"a\U0001F600");
    EXPECT_TRUE(CWideString(u'x', 0).GetCapacity() == 0);
    EXPECT_EQ(S(CWideString(u'x', 3)), u"xxx");
}

TEST(WideStringTest, CaseMappingGrowsTheText) {
    ScopedThreadLocale pin("de", "DE");
    CWideString s(u"straße");
    // The sharp s becomes two letters, so six characters turn into seven, and lowering them does
    // not bring it back.
    s.MakeUpper();
    EXPECT_EQ(S(s), u"STRASSE");
    s.MakeLower();
    EXPECT_EQ(S(s), u"strasse");
    // This pin replaces the German one while that is still in scope, because the constructor
    // removes the thread's record before setting its own.
    ScopedThreadLocale tr("tr", "TR");
    CWideString i(u"i");
    i.MakeUpper();
    EXPECT_EQ(S(i), u"\u0130");
}

class WideStringFormatTest : public ::testing::TestWithParam<PinnedLocale> {};

TEST_P(WideStringFormatTest, FormatEstimatesAndPrintsInTheLocale) {
    const PinnedLocale& loc = GetParam();
    ScopedThreadLocale pin(loc.language, loc.country);
    CWideString s;
    // A null text prints as "(null)": six characters and two brackets make 8. The cast gives the
    // variable argument the pointer type that %s reads.
    EXPECT_EQ(s.Format(u"[%s]", static_cast<const WCHAR*>(nullptr)), 8);
    EXPECT_EQ(S(s), u"[(null)]");
    s.Format(u"%5.2f", 1e300);
    EXPECT_EQ(Units(s), 304u);  // 301 digits, the separator and two decimals
    EXPECT_EQ(s.GetAt(301), loc.decimal);
    s.Format(u"%d|%I64u|%s|%.3f", -42, 1099511627776ULL, u"x", 2.5);
    EXPECT_EQ(S(s), WithSeparator(u"-42|1099511627776|x|2.500", loc.decimal));
    // The widest precision is measured, not trusted.
    s.Format(u"%.*f", 2147483647, 1.5);
    // One digit, the separator and 999 decimals make 1001, so the requested precision is capped at
    // 999.
    EXPECT_EQ(s.GetLength(), 1001);
    EXPECT_EQ(s.GetAt(1), loc.decimal);
    // The estimate reads sizes as printing does: "ll" is a 64-bit size, so
    // %llS takes a narrow text (three heap bytes, read as such).
    const std::unique_ptr<char[]> narrow(new char[3]{'a', 'b', 0});
    s.Format(u"[%llS|%lld|%*d]", narrow.get(), -1234567890123LL, -3, 7);
    EXPECT_EQ(S(s), u"[ab|-1234567890123|  7]");  // a negative width pads, unaligned
    // The old text does not survive a shorter result.
    s.Format(u"%c", u'z');
    EXPECT_EQ(S(s), u"z");
}

INSTANTIATE_TEST_SUITE_P(Locales, WideStringFormatTest, ::testing::ValuesIn(kPinnedLocales), LocaleName);

TEST(WideStringTest, CopiesAcrossThreadsKeepTheCount) {
    // Four threads make 2000 rounds of two copies each, and every hundredth round writes to one
    // copy and so detaches it. A lost count update would leave the source marked as shared after
    // the join, or free its buffer too early.
    const CWideString source(u"shared between threads");
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&source] {
            for (int i = 0; i < 2000; ++i) {
                CWideString copy(source);
                CWideString again = copy;
                if (i % 100 == 0) again.AppendChar(u'!');
            }
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_FALSE(source.IsShared());
    EXPECT_EQ(S(source), u"shared between threads");
}

}  // namespace
