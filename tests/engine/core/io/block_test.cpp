#include "engine/core/io/block.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using decore::block_t;

block_t B(const std::vector<BYTE>& bytes) { return block_t(bytes.data(), static_cast<std::uint32_t>(bytes.size())); }
block_t S(const char* text) { return block_t(text, static_cast<std::uint32_t>(std::strlen(text))); }

std::string Str(const block_t& b) {
    return b.GetSize() ? std::string(reinterpret_cast<const char*>(b.GetData()), b.GetSize()) : std::string();
}

TEST(BlockTest, EmptyFormsCompareEqual) {
    const block_t sized(0u);
    const block_t fromNull(nullptr, 5);
    const block_t fromZero("abc", 0);
    for (const block_t* b : {&sized, &fromNull, &fromZero}) {
        EXPECT_TRUE(b->IsEmpty());
        EXPECT_EQ(b->GetSize(), 0u);
    }
    EXPECT_EQ(sized, fromNull);
    EXPECT_EQ(sized.Compare(fromNull), 0);
    EXPECT_EQ(fromNull.Compare("x", 0), 0);  // zero-length bytes are empty too
    EXPECT_LT(fromNull, S("a"));
}

TEST(BlockTest, CopiesShareUntilWritten) {
    block_t a = S("hello");
    block_t b = a;
    EXPECT_EQ(a.GetData(), b.GetData());  // shared representation

    BYTE* w = a.GetWritableData();         // a becomes unique and unshareable
    EXPECT_NE(a.GetData(), b.GetData());
    block_t c = a;                         // taken while the pointer is out: own bytes
    EXPECT_NE(c.GetData(), a.GetData());
    w[0] = 'J';
    EXPECT_EQ(Str(a), "Jello");
    EXPECT_EQ(Str(b), "hello");
    EXPECT_EQ(Str(c), "hello");

    block_t d;
    d = a;  // assignment follows the same rule
    EXPECT_NE(d.GetData(), a.GetData());

    a.EndWrite();
    block_t e = a;
    EXPECT_EQ(e.GetData(), a.GetData());
    EXPECT_EQ(Str(e), "Jello");
}

TEST(BlockTest, EditsOfSharedBlockLeaveSharersAlone) {
    block_t a = S("abc");
    const block_t keep = a;
    a.Resize(10);
    EXPECT_EQ(a.GetSize(), 10u);
    EXPECT_EQ(std::memcmp(a.GetData(), "abc", 3), 0);
    EXPECT_EQ(Str(keep), "abc");

    block_t r = S("abc");
    const block_t keep2 = r;
    r.Reverse();
    r.Append('d');
    EXPECT_EQ(Str(r), "cbad");
    EXPECT_EQ(Str(keep2), "abc");

    block_t cl = S("xyz");
    const block_t keep3 = cl;
    cl.Clear();
    EXPECT_TRUE(cl.IsEmpty());
    EXPECT_EQ(Str(keep3), "xyz");

    block_t self = S("ab");
    self = self;
    self.Append(self);
    EXPECT_EQ(Str(self), "abab");
}

TEST(BlockTest, ResizeGrowthMakesShareableAgain) {
    block_t a = S("abc");
    a.GetWritableData();
    a.Resize(2);  // no growth: the mark is kept
    block_t b = a;
    EXPECT_NE(b.GetData(), a.GetData());
    a.Resize(100);  // storage moves: shareable again
    EXPECT_EQ(a.GetCapacity(), 100u);
    block_t c = a;
    EXPECT_EQ(c.GetData(), a.GetData());

    block_t r = S("ab");
    r.Reserve(1);  // the length is not below 1: nothing grows
    EXPECT_EQ(r.GetCapacity(), 2u);
    r.Reserve(8);
    EXPECT_EQ(r.GetCapacity(), 8u);
    EXPECT_EQ(r.GetSize(), 2u);
}

TEST(BlockTest, Compare) {
    struct Case {
        std::vector<BYTE> a, b;
        int sign;
    };
    const Case cases[] = {
        {{1, 2}, {1, 2, 3}, -1},
        {{1, 3}, {1, 2, 3}, 1},
        {{1, 2, 3}, {1, 2, 3}, 0},
        {{0xFF}, {0x01}, 1},  // unsigned bytes
        {{}, {1}, -1},
        {{1}, {}, 1},
        {{}, {}, 0},
    };
    for (const Case& c : cases) {
        const block_t a = B(c.a), b = B(c.b);
        const int r = a.Compare(b);
        EXPECT_EQ((r > 0) - (r < 0), c.sign) << testing::PrintToString(c.a) << " vs " << testing::PrintToString(c.b);
        EXPECT_EQ(a < b, c.sign < 0);
        EXPECT_EQ(a >= b, c.sign >= 0);
        EXPECT_EQ(a == b, c.sign == 0);
    }
}

TEST(BlockTest, Find) {
    const block_t b = B({9, 9, 9, 9, 9, 7, 8, 9, 9});
    const BYTE pat[] = {7, 8};
    EXPECT_EQ(b.Find(pat, 2, 0), 5);
    EXPECT_EQ(b.Find(pat, 2, 5), 5);
    EXPECT_EQ(b.Find(pat, 2, 6), -1);
    EXPECT_EQ(b.Find(pat, 2, 100), -1);
    EXPECT_EQ(b.Find(nullptr, 2, 0), -1);
    EXPECT_EQ(b.Find(pat, 0, 0), -1);
    EXPECT_EQ(block_t().Find(pat, 2, 0), -1);
    std::int32_t at = 0;
    EXPECT_TRUE(b.Find(B({7, 8}), 0, at));
    EXPECT_EQ(at, 5);
    EXPECT_FALSE(b.Find(B({8, 7}), 0, at));
    EXPECT_EQ(at, -1);

    EXPECT_EQ(b.FindByte(9, 5), 7);
    EXPECT_EQ(b.FindByte(1), -1);
    EXPECT_EQ(b.ReverseFindByte(9), 8);
    EXPECT_EQ(b.ReverseFindByte(7), 5);
    EXPECT_EQ(block_t().ReverseFindByte(7), -1);
}

TEST(BlockTest, MidLeftRight) {
    const block_t b = S("abcdef");
    struct Case {
        block_t got;
        const char* want;
    };
    const Case cases[] = {
        {b.Mid(2, 3), "cde"}, {b.Mid(2), "cdef"},   {b.Mid(4, 100), "ef"}, {b.Mid(6), ""},
        {b.Mid(0, 6), "abcdef"}, {b.Left(2), "ab"}, {b.Left(0), ""},       {b.Left(9), "abcdef"},
        {b.Right(2), "ef"},   {b.Right(6), "abcdef"}, {b.Right(0), ""},
    };
    for (const Case& c : cases) EXPECT_EQ(Str(c.got), c.want);
    EXPECT_EQ(b.Mid(0, 6).GetData(), b.GetData());  // a whole copy shares
}

TEST(BlockTest, Replace) {
    struct Case {
        const char *text, *from, *to, *want;
        int count;
    };
    const Case cases[] = {
        {"aXbXc", "X", "Y", "aYbYc", 2},        // in place
        {"aXbXc", "X", "--", "a--b--c", 2},     // grows
        {"aXXbXXc", "XX", "", "abc", 2},        // shrinks to nothing between
        {"aaaa", "aa", "b", "bb", 2},           // continues after each replacement
        {"abc", "abc", "abc", "abc", 0},        // same bytes: no change
        {"abc", "", "z", "abc", 0},             // empty from
        {"abc", "q", "zz", "abc", 0},
    };
    for (const Case& c : cases) {
        block_t b = S(c.text);
        const block_t shared = b;
        EXPECT_EQ(b.Replace(S(c.from), S(c.to)), c.count) << c.text << " " << c.from;
        EXPECT_EQ(Str(b), c.want);
        EXPECT_EQ(Str(shared), c.text);
    }
    block_t self = S("abab");
    EXPECT_EQ(self.Replace(self, S("x")), 1);
    EXPECT_EQ(Str(self), "x");
}

TEST(BlockTest, ByteEditsAndConcatenation) {
    block_t b = S("banana");
    EXPECT_EQ(b.ReplaceByte('a', 'o'), 3);
    EXPECT_EQ(Str(b), "bonono");
    EXPECT_EQ(b.ReplaceByte('o', 'o'), 0);
    b.Fill('z');
    EXPECT_EQ(Str(b), "zzzzzz");
    block_t none;
    none.Fill('z');
    EXPECT_TRUE(none.IsEmpty());
    none.Append(block_t());
    EXPECT_EQ(none.GetData(), nullptr);

    EXPECT_EQ(Str(S("ab") + 'c'), "abc");
    EXPECT_EQ(Str('c' + S("ab")), "cab");
    EXPECT_EQ(Str(S("ab") + S("cd")), "abcd");
    EXPECT_EQ(Str(block_t() + block_t()), "");
    EXPECT_EQ(S("ab").GetAt(1), 'b');
}

}  // namespace
