/*
 * Checks a string class whose copies share one text until one of them is edited, and which caches
 * a narrow and a system string form of that text. Sharing is tested by comparing the pointers from
 * w_str, content by comparing copies made with Text. Much of the rest concerns aliasing: arguments
 * that point into the string being changed, and buffers handed out for direct writing between
 * GetBuffer and ReleaseBuffer. The last test copies one string on several threads at once.
 */
#include "engine/core/text/str_t.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/win32/bstr.h"
#include "platform/win32/module.h"

namespace {

using decore::str_t;

// Copies the text out, so that a comparison looks at the characters and not at the pointer.
std::u16string Text(const str_t& s) { return std::u16string(s.w_str()); }

TEST(StrTest, NullAndEmptyTextsGiveNoRepresentation) {
    // The cast picks the wide constructor; a bare nullptr would not say which pointer type is
    // meant.
    const str_t fromNullWide(static_cast<const WCHAR*>(nullptr));
    const str_t fromEmptyNarrow("");
    for (const str_t* s : {&fromNullWide, &fromEmptyNarrow}) {
        EXPECT_TRUE(s->empty());
        EXPECT_EQ(s->length(), 0);
        EXPECT_EQ(s->capacity(), 0u);
        ASSERT_NE(s->w_str(), nullptr);
        EXPECT_EQ(s->w_str()[0], 0);
        ASSERT_NE(s->c_str(), nullptr);
        EXPECT_STREQ(s->c_str(), "");
        // Asked a second time because fetching the wide and narrow forms must not change the state
        // of the string.
        EXPECT_TRUE(s->empty());
    }
    str_t s("abc");
    s = static_cast<const char*>(nullptr);
    EXPECT_TRUE(s.empty());
    EXPECT_EQ(Text(s), u"");
}

TEST(StrTest, NarrowFormIsCachedUntilChange) {
    str_t s(u"hello");
    const char* first = s.c_str();
    EXPECT_STREQ(first, "hello");
    // The same pointer again shows that the narrow form is not rebuilt on each call. The append
    // that follows must drop it, or the next check would still see "hello". The pointer in first
    // is not used after that.
    EXPECT_EQ(s.c_str(), first);
    s += " world";
    EXPECT_STREQ(s.c_str(), "hello world");
    EXPECT_EQ(Text(str_t("narrow")), u"narrow");
    EXPECT_EQ(s.c_at(4), 'o');
}

TEST(StrTest, SystemStringCachedUntilChange) {
    str_t s(u"abc");
    // This string belongs to s and isn't freed here, unlike the result of AllocSysString below,
    // which belongs to the caller and needs SysFreeString.
    BSTR b1 = s.bstr();
    EXPECT_EQ(s.bstr(), b1);
    EXPECT_EQ(SysStringLen(b1), 3u);
    s.append(u'd');
    BSTR b2 = s.bstr();
    EXPECT_EQ(std::u16string(b2), u"abcd");
    EXPECT_EQ(SysStringLen(b2), 4u);
    BSTR own = s.AllocSysString();
    EXPECT_NE(own, b2);
    EXPECT_EQ(std::u16string(own), u"abcd");
    SysFreeString(own);
}

TEST(StrTest, CopiesShareUntilEdited) {
    str_t a(u"shared");
    str_t b(a);
    str_t c;
    c = a;
    // Equal pointers mean that the three strings hold one text. Each edit below has to give its
    // string a text of its own first.
    EXPECT_EQ(a.w_str(), b.w_str());
    EXPECT_EQ(a.w_str(), c.w_str());
    b.toUpper();
    c.append(u"!");
    EXPECT_EQ(Text(a), u"shared");
    EXPECT_EQ(Text(b), u"SHARED");
    EXPECT_EQ(Text(c), u"shared!");

    str_t d(a);
    d.Empty();  // shared: d lets go, a keeps its text
    EXPECT_TRUE(d.empty());
    EXPECT_EQ(Text(a), u"shared");
    a.Empty();  // unshared: keeps the representation with an empty text
    EXPECT_TRUE(a.empty());
    EXPECT_GT(a.capacity(), 0u);
}

TEST(StrTest, EditsOfSharedTextLeaveOtherCopiesUnchanged) {
    // Each case edits a copy that still shares its text with the original. An edit that wrote to
    // the text without separating it first would give the right copy but also change the original,
    // which the second check catches. Lambdas without captures convert to the plain function
    // pointer.
    struct Case {
        const char* name;
        void (*edit)(str_t&);
        std::u16string expected;
    };
    const Case cases[] = {
        {"trim", [](str_t& s) { s.trim(); }, u"a b"},
        {"trimLeft", [](str_t& s) { s.trimLeft(); }, u"a b \t"},
        {"trimRight", [](str_t& s) { s.trimRight(); }, u" \n a b"},
        {"toLower", [](str_t& s) { s.toLower(); }, u" \n a b \t"},
        {"toUpper", [](str_t& s) { s.toUpper(); }, u" \n A B \t"},
        {"reverse", [](str_t& s) { s.reverse(); }, u"\t b a \n "},
        {"replace char", [](str_t& s) { EXPECT_EQ(s.replace(u' ', u'_'), 4); }, u"_\n_a_b_\t"},
        {"Replace", [](str_t& s) { EXPECT_EQ(s.Replace(u"a", u"xyz"), 1); }, u" \n xyz b \t"},
        {"append", [](str_t& s) { s += u"z"; }, u" \n a b \tz"},
        {"Reserve", [](str_t& s) { s.Reserve(100); }, u" \n a b \t"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const str_t original(u" \n a b \t");
        str_t copy(original);
        c.edit(copy);
        EXPECT_EQ(Text(copy), c.expected);
        EXPECT_EQ(Text(original), u" \n a b \t");
    }
    str_t empty;
    empty.trim();
    EXPECT_TRUE(empty.empty());
    str_t spaces(u"  \t ");
    spaces.trim();
    EXPECT_EQ(Text(spaces), u"");
}

TEST(StrTest, GetBufferMakesTextUnshareable) {
    str_t a(u"abc");
    str_t shared(a);
    WCHAR* w = a.GetBuffer();
    EXPECT_NE(w, shared.w_str());  // made unique first
    str_t copy(a);                 // taken while the buffer is out: own text
    EXPECT_NE(copy.w_str(), a.w_str());
    // Writes straight into the text of a, behind the back of the class. Had copy shared that text,
    // it would now read "Xbc" as well.
    w[0] = u'X';
    EXPECT_EQ(Text(a), u"Xbc");
    EXPECT_EQ(Text(copy), u"abc");
    EXPECT_STREQ(a.c_str(), "Xbc");
    // An append may move the text, so w must not be used from here on.
    a.append(u'd');  // an edit keeps the mark
    str_t copy2(a);
    EXPECT_NE(copy2.w_str(), a.w_str());
    // Ends the direct access, after which new copies share the text again.
    a.ReleaseBuffer();
    str_t copy3(a);
    EXPECT_EQ(copy3.w_str(), a.w_str());
    EXPECT_EQ(Text(copy3), u"Xbcd");
}

TEST(StrTest, BufferFilledToCapacityStaysTerminated) {
    // Grown by Reserve, and by the doubling of append.
    str_t reserved;
    reserved.Reserve(8);
    str_t appended(u"abcde");
    appended.append(u"fghij");
    for (str_t* s : {&reserved, &appended}) {
        const UINT cap = s->capacity();
        WCHAR* w = s->GetBuffer();
        // Writes all cap characters and no terminator. The text must therefore have room for one
        // more unit that is already zero, or ReleaseBuffer would not find the end at cap.
        for (UINT i = 0; i < cap; ++i) w[i] = u'x';
        s->ReleaseBuffer();
        EXPECT_EQ(s->length(), static_cast<int>(cap));
    }
}

TEST(StrTest, ReserveGrowsOnlyWhenNeeded) {
    str_t s;
    s.Reserve(0);
    EXPECT_EQ(s.capacity(), 0u);
    s.Reserve(20);
    EXPECT_EQ(s.capacity(), 20u);
    EXPECT_TRUE(s.empty());
    // Assignment takes a new text with exactly its own capacity, so the 20 reserved before are
    // gone. Reserve(2) then leaves the 4 alone because it doesn't shrink.
    s = u"abcd";
    s.Reserve(2);
    EXPECT_EQ(s.capacity(), 4u);
    s.Reserve(10);
    EXPECT_EQ(s.capacity(), 10u);
    EXPECT_EQ(Text(s), u"abcd");
}

TEST(StrTest, Compare) {
    // A null text compares like an empty one: equal to empty and less than any other.
    struct Case {
        const WCHAR* a;
        const WCHAR* b;
        bool caseSensitive;
        int sign;
    };
    const Case cases[] = {
        {u"", nullptr, true, 0},   {u"", u"", false, 0},      {u"", u"x", true, -1},
        {u"x", nullptr, true, 1},  {u"x", u"", true, 1},      {u"abc", u"abc", true, 0},
        {u"abc", u"ABC", true, 1}, {u"abc", u"ABC", false, 0}, {u"ab", u"abc", true, -1},
        {u"b", u"abc", false, 1},
    };
    // Reduces a result to -1, 0 or 1, because only its sign is expected, not its size.
    auto sign = [](int v) { return (v > 0) - (v < 0); };
    for (const Case& c : cases) {
        const str_t a(c.a);
        SCOPED_TRACE(std::string(a.c_str()) + " vs " + (c.b ? str_t(c.b).c_str() : "null"));
        EXPECT_EQ(sign(a.Compare(c.b, c.caseSensitive)), c.sign);
        EXPECT_EQ(sign(a.Compare(str_t(c.b), c.caseSensitive)), c.sign);
        // The temporary string lives until the end of the full expression, so its narrow pointer
        // is valid during the call. Together with the two lines above, this covers the wide, str_t
        // and narrow overloads.
        EXPECT_EQ(sign(a.Compare(c.b ? str_t(c.b).c_str() : nullptr, c.caseSensitive)), c.sign);
    }
    const str_t abc(u"abc");
    EXPECT_TRUE(abc == u"abc");
    EXPECT_TRUE(abc == "abc");
    EXPECT_TRUE(u"abc" == abc);
    EXPECT_TRUE(abc != str_t(u"abd"));
    EXPECT_TRUE(abc < u"abd");
    EXPECT_TRUE("abb" < abc);
    EXPECT_TRUE(abc >= str_t(u"abc"));
    EXPECT_TRUE(abc.IsEqual(u"ABC", false));
    EXPECT_FALSE(abc.IsEqual(u"ABC", true));
}

TEST(StrTest, Search) {
    // Positions for the table: a0 b1 c2 a3 b4 c5, CR at 6, LF at 7, x8, LF at 9, y10. A CR LF pair
    // is reported at its CR, so the first line break is 6; starting at 8 finds the single LF at 9.
    const str_t s(u"abcabc\r\nx\ny");
    struct Case {
        const char* name;
        int got, expected;
    };
    const Case cases[] = {
        {"find", s.find(u"bc"), 1},
        {"find from", s.find(u"bc", 2), 4},
        {"find narrow", s.find("ca"), 2},
        {"find str_t", s.find(str_t(u"x")), 8},
        {"find missing", s.find(u"zz"), -1},
        {"find empty pattern", s.find(u""), -1},
        {"find null pattern", s.find(static_cast<const WCHAR*>(nullptr)), -1},
        {"find start beyond length", s.find(u"a", 100), -1},
        {"find char", s.find(u'c'), 2},
        {"find char from", s.find(u'c', 3), 5},
        {"find narrow char", s.find('y'), 10},
        {"find char beyond length", s.find(u'a', 13), -1},
        {"rfind", s.rfind(u'a'), 3},
        {"rfind narrow", s.rfind('b'), 4},
        {"rfind missing", s.rfind(u'q'), -1},
        {"line break crlf", s.findLineBreak(), 6},
        {"line break lf", s.findLineBreak(8), 9},
        {"line break none", s.findLineBreak(10), -1},
        {"find in empty", str_t().find(u"a"), -1},
    };
    for (const Case& c : cases) EXPECT_EQ(c.got, c.expected) << c.name;

    // The form with an output reports success separately and leaves the index alone when nothing
    // is found.
    int index = 77;
    EXPECT_FALSE(s.find(u"zz", 0, index));
    EXPECT_EQ(index, 77);
    EXPECT_TRUE(s.find(u"abc", 1, index));
    EXPECT_EQ(index, 3);
    EXPECT_TRUE(s.rfind(u'\n', index));
    EXPECT_EQ(index, 9);
}

TEST(StrTest, Pieces) {
    const str_t s(u"abc");
    // Positions and counts beyond the end are cut to the text and are no error: substr(1, 10) of
    // "abc" is "bc" and substr(5) is empty.
    struct Case {
        const char* name;
        str_t got;
        std::u16string expected;
    };
    const Case cases[] = {
        {"substr 5", s.substr(5), u""},
        {"substr 3", s.substr(3), u""},
        {"substr 1,10", s.substr(1, 10), u"bc"},
        {"substr 1,1", s.substr(1, 1), u"b"},
        {"left 0", s.left(0), u""},
        {"left 5", s.left(5), u"abc"},
        {"left 2", s.left(2), u"ab"},
        {"right 2", s.right(2), u"bc"},
        {"right 9", s.right(9), u"abc"},
        {"right 0", s.right(0), u""},
        {"span including", str_t(u"aabxa").spanIncluding(u"ab"), u"aab"},
        {"span including none", s.spanIncluding(u"xyz"), u""},
        {"span excluding", str_t(u"key=value").spanExcluding(u"=:"), u"key"},
        {"span excluding first", str_t(u"=x").spanExcluding(u"="), u""},
    };
    for (const Case& c : cases) EXPECT_EQ(Text(c.got), c.expected) << c.name;
    // A count of -1 means up to the end. A piece that covers the whole string is a sharing copy,
    // not a new text.
    EXPECT_EQ(s.substr(0, -1).w_str(), s.w_str());  // the whole string shares
    EXPECT_EQ(s.left(5).w_str(), s.w_str());
    EXPECT_EQ(s.at(1), u'b');
    EXPECT_EQ(*s.at_ptr(2), u'c');

    str_t left, right;
    // Splits at the first separator only, so later ones stay in the right part.
    EXPECT_TRUE(str_t(u"name=a=b").split(u'=', left, right));
    EXPECT_EQ(Text(left), u"name");
    EXPECT_EQ(Text(right), u"a=b");
    EXPECT_TRUE(str_t(u"a::b").split(str_t(u"::"), left, right));
    EXPECT_EQ(Text(right), u"b");
    // Without a separator both outputs must keep what they had.
    left = u"keep";
    EXPECT_FALSE(s.split(u'=', left, right));
    EXPECT_EQ(Text(left), u"keep");
    str_t self(u"x,y");
    // The source is overwritten by its own left part, so both pieces have to be taken before
    // either output is assigned.
    EXPECT_TRUE(self.split(u',', self, right));  // an output may be the string itself
    EXPECT_EQ(Text(self), u"x");
    EXPECT_EQ(Text(right), u"y");
}

TEST(StrTest, Replace) {
    // Matches are found from left to right without overlap, so "aaaa" holds "aa" twice. The search
    // goes on after the inserted text: in "aaa", replacing "aa" with "aab" gives "aaba" with one
    // match. Replacing a text by itself counts as 0.
    struct Case {
        const WCHAR* text;
        const WCHAR* from;
        const WCHAR* to;
        int count;
        std::u16string expected;
        bool inPlace;  // the text buffer is kept
    };
    const Case cases[] = {
        {u"abab", u"ab", u"xyz", 2, u"xyzxyz", false},
        {u"abab", u"b", u"c", 2, u"acac", true},
        {u"abab", u"ab", u"ab", 0, u"abab", true},
        {u"abab", u"", u"x", 0, u"abab", true},
        {u"abab", u"zz", u"x", 0, u"abab", true},
        {u"aXXbXX", u"XX", u"", 2, u"ab", false},
        {u"aaaa", u"aa", u"b", 2, u"bb", false},
        {u"aaa", u"aa", u"aab", 1, u"aaba", false},
        {u"ab", u"ab", u"", 1, u"", false},
    };
    for (const Case& c : cases) {
        str_t s(c.text);
        SCOPED_TRACE(std::string(s.c_str()) + ": " + str_t(c.from).c_str() + " -> " + str_t(c.to).c_str());
        // Compared as an address after the edit, not read through, since the old text may be gone
        // by then.
        const WCHAR* before = s.w_str();
        EXPECT_EQ(s.Replace(c.from, c.to), c.count);
        EXPECT_EQ(Text(s), c.expected);
        if (c.inPlace) {
            EXPECT_EQ(s.w_str(), before);
        }
    }
    str_t s(u"abc");
    // Both the pattern and the edited text are s, so the pattern must stay readable until the
    // replacement is finished.
    EXPECT_EQ(s.Replace(s, str_t(u"x")), 1);  // arguments may be the string itself
    EXPECT_EQ(Text(s), u"x");
    EXPECT_EQ(s.replace(u'x', u'x'), 0);
    EXPECT_EQ(s.replace('x', 'y'), 1);
    EXPECT_EQ(Text(s), u"y");
}

TEST(StrTest, AppendAndConcatenation) {
    str_t s(u"ab");
    s.append(s);
    EXPECT_EQ(Text(s), u"abab");
    str_t t(s);
    // Here the source is the string itself and its text is also shared with t, so s has to
    // separate from t and still read the old characters.
    s += s;  // shared with t
    EXPECT_EQ(Text(s), u"abababab");
    EXPECT_EQ(Text(t), u"abab");
    // Points at the last two of eight characters. If growing released the old text before copying,
    // the pointer would dangle; the result is ten characters long.
    s.append(s.w_str() + 6);  // a pointer into the string itself
    EXPECT_EQ(Text(s), u"ababababab");

    str_t empty;
    empty.append(u"");
    empty.append(static_cast<const char*>(nullptr));
    empty.append(str_t());
    EXPECT_EQ(empty.capacity(), 0u);

    const str_t x(u"x");
    EXPECT_EQ(Text(x + u'y'), u"xy");
    EXPECT_EQ(Text(x + "y"), u"xy");
    EXPECT_EQ(Text(x + u"y"), u"xy");
    EXPECT_EQ(Text(x + x), u"xx");
    EXPECT_EQ(Text(u'y' + x), u"yx");
    EXPECT_EQ(Text("y" + x), u"yx");
    EXPECT_EQ(Text(u"y" + x), u"yx");

    std::u16string expected;
    str_t grow;
    // Ten thousand characters in small steps force the text to grow repeatedly; the standard
    // string beside it is the reference.
    for (int i = 0; i < 1000; ++i) {
        grow += u"0123456789";
        expected += u"0123456789";
    }
    EXPECT_EQ(Text(grow), expected);
}

TEST(StrTest, FormatMeasuresFirst) {
    str_t s;
    s.format(u"%d-%s-%c", 42, u"wide", u'z');
    EXPECT_EQ(Text(s), u"42-wide-z");
    const std::u16string longText(5000, u'q');
    s.format(u"<%s>", longText.c_str());
    // 5000 characters and the two brackets. The length is measured before writing, so a long
    // result isn't cut.
    EXPECT_EQ(s.length(), 5002);
    EXPECT_EQ(Text(s), u"<" + longText + u">");
    // The argument is the text that the result replaces, so the new text must be complete before
    // the old one is released.
    s.format(u"%s", s.w_str());  // an argument from the string itself
    EXPECT_EQ(s.length(), 5002);

    str_t a;
    a.FormatA("%d %s %.2f", -7, "narrow", 1.5);
    EXPECT_EQ(Text(a), u"-7 narrow 1.50");
    // The temporary string lives until the call has returned, long enough for its pointer.
    a.FormatA("%s", std::string(3000, 'n').c_str());
    EXPECT_EQ(a.length(), 3000);
    a.format(u"");
    EXPECT_TRUE(a.empty());
}

TEST(StrTest, FormatFromStringResource) {
    HMODULE module = win32::RegisterModule(u"StrTestStrings");
    ASSERT_NE(module, nullptr);
    const std::u16string long2000(2000, u'L');
    const win32::StringEntry entries[] = {{1, u"short text"}, {2, long2000.c_str()}, {3, u""}};
    ASSERT_TRUE(win32::RegisterStringTable(module, entries, 3));

    str_t s;
    // The unsigned literal selects the overload that takes a resource id and a module instead of a
    // format text.
    s.format(1u, module);
    EXPECT_EQ(Text(s), u"short text");
    s.format(2u, module);
    // A text from a resource is cut at 1022 characters, unlike the results of the format overloads
    // above.
    EXPECT_EQ(s.length(), 1022);
    EXPECT_EQ(Text(s), long2000.substr(0, 1022));
    s.format(3u, module);
    EXPECT_TRUE(s.empty());
    s = u"x";
    // An id that is not in the table clears the string, so the old "x" does not remain.
    s.format(99u, module);
    EXPECT_TRUE(s.empty());
}

TEST(StrTest, Utf16LeName) {
    char buffer[16];
    std::memset(buffer, 'x', sizeof buffer);
    EXPECT_TRUE(str_t::Utf16LeName(buffer, sizeof buffer));
    EXPECT_STREQ(buffer, "UTF-16LE");
    // "UTF-16LE" has eight characters and needs nine bytes with its terminator. One byte too few
    // gives false, and the buffer keeps its content.
    char small[8] = "keep";
    EXPECT_FALSE(str_t::Utf16LeName(small, sizeof small));
    EXPECT_STREQ(small, "keep");
}

TEST(StrTest, CopiesMayLiveAndDieOnSeveralThreads) {
    const str_t shared(u"shared between threads");
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&shared] {
            for (int i = 0; i < 20000; ++i) {
                // Each round takes two more references to the one text and drops them again,
                // 160000 over all threads. The count has to be atomic: a lost update could free
                // the text while others still use it, or keep it forever.
                str_t copy(shared);
                str_t again = copy;
            }
        });
    // The threads refer to shared by reference, so they must end before it is checked and
    // destroyed.
    for (auto& th : threads) th.join();
    EXPECT_EQ(Text(shared), u"shared between threads");
    // The text can still be shared afterwards, so the concurrent copies left its state intact.
    str_t last(shared);
    EXPECT_EQ(last.w_str(), shared.w_str());
}

}  // namespace
