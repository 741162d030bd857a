/*
 * Checks how strings with a stored byte length are allocated, laid out in memory, replaced and
 * freed. expectLayout reads the memory around the text directly and compares it with what the
 * length functions answer; the allocation table and the reallocation test both rely on it.
 * Reallocation changes the caller's pointer, so the tests read and free the string through the
 * updated variable.
 */
#include "platform/win32/bstr.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

namespace {

// The stored prefix and the two terminator bytes behind the text.
void expectLayout(BSTR b, std::uint32_t bytes) {
    ASSERT_NE(b, nullptr);
    std::uint32_t prefix;
    // The prefix counts bytes, not characters, and sits in the four bytes before the pointer.
    std::memcpy(&prefix, reinterpret_cast<const unsigned char*>(b) - 4, 4);
    EXPECT_EQ(prefix, bytes);
    EXPECT_EQ(SysStringByteLen(b), bytes);
    // An odd length rounds down: 3 bytes count as one character.
    EXPECT_EQ(SysStringLen(b), bytes / 2);
    const auto* end = reinterpret_cast<const unsigned char*>(b) + bytes;
    EXPECT_EQ(end[0], 0);
    EXPECT_EQ(end[1], 0);
}

TEST(Bstr, LengthsAndLayout) {
    struct Case {
        const char* what;
        BSTR (*make)();
        std::uint32_t bytes;
        std::u16string text;  // the characters, for even lengths
    };
    const Case cases[] = {
        {"terminated text", [] { return SysAllocString(u"abc"); }, 6, u"abc"},
        {"empty text", [] { return SysAllocString(u""); }, 0, u""},
        {"surrogate pair", [] { return SysAllocString(u"\U0001F600"); }, 4, u"\U0001F600"},
        {"prefix of a text", [] { return SysAllocStringLen(u"abcdef", 3); }, 6, u"abc"},
        {"embedded zero", [] { return SysAllocStringLen(u"a\0b", 3); }, 6, std::u16string(u"a\0b", 3)},
        {"zero-filled", [] { return SysAllocStringLen(nullptr, 4); }, 8, std::u16string(4, u'\0')},
        {"odd byte length", [] { return SysAllocStringByteLen("abc", 3); }, 3, u""},
        {"zero-filled bytes", [] { return SysAllocStringByteLen(nullptr, 2); }, 2, std::u16string(1, u'\0')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        BSTR b = c.make();
        expectLayout(b, c.bytes);
        // Text of an odd byte length has no whole last character to compare; its bytes are checked
        // after the loop.
        if (c.bytes % 2 == 0) {
            EXPECT_EQ(std::u16string(b, SysStringLen(b)), c.text);
        }
        SysFreeString(b);
    }
    BSTR odd = SysAllocStringByteLen("abc", 3);
    // Three text bytes, then the two terminator bytes at offsets 3 and 4.
    EXPECT_EQ(std::memcmp(odd, "abc\0\0", 5), 0);
    SysFreeString(odd);
}

TEST(Bstr, NullIsEmpty) {
    EXPECT_EQ(SysAllocString(nullptr), nullptr);
    EXPECT_EQ(SysStringLen(nullptr), 0u);
    EXPECT_EQ(SysStringByteLen(nullptr), 0u);
    SysFreeString(nullptr);
    // A length whose allocation size would wrap is refused.
    EXPECT_EQ(SysAllocStringLen(nullptr, 0xFFFFFFFFu), nullptr);
    EXPECT_EQ(SysAllocStringByteLen(nullptr, 0xFFFFFFFFu), nullptr);
}

TEST(Bstr, Reallocation) {
    BSTR b = SysAllocString(u"hello world");
    // The source may lie inside the string being replaced.
    ASSERT_TRUE(SysReAllocString(&b, b + 6));
    // "world" starts at index 6 and has five characters, so 10 bytes.
    expectLayout(b, 10);
    EXPECT_EQ(std::u16string(b), u"world");
    ASSERT_TRUE(SysReAllocStringLen(&b, b, 2));
    EXPECT_EQ(std::u16string(b), u"wo");
    ASSERT_TRUE(SysReAllocStringLen(&b, nullptr, 3));
    expectLayout(b, 6);
    // A null source leaves an empty string with a valid pointer, whereas SysAllocString answers
    // null with null.
    ASSERT_TRUE(SysReAllocString(&b, nullptr));
    expectLayout(b, 0);
    SysFreeString(b);

    BSTR fresh = nullptr;
    ASSERT_TRUE(SysReAllocString(&fresh, u"x"));
    EXPECT_EQ(SysStringLen(fresh), 1u);
    SysFreeString(fresh);
    EXPECT_FALSE(SysReAllocString(nullptr, u"x"));
}

}  // namespace
