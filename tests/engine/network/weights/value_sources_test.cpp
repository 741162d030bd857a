// The text recoder and the first-generation field value sources.
#include <gtest/gtest.h>

#include <bit>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/network/model/BitStream.h"
#include "engine/network/weights/TextRecoder.h"
#include "engine/network/weights/ValueSources.h"

namespace {

// ---- text recoder ------------------------------------------------------------

TEST(TextRecoder, CodePageIds) {
    // An id names its page in one of two ways: the page number in the upper 16 bits (1252 << 16),
    // or a small number above a low byte of 0xFF (511 is 0x1FF, 1023 is 0x3FF). 0x101FF mixes both
    // and is refused, as are 255 (0x0FF), with nothing above the low byte, and 0x6FF.
    struct Case {
        std::uint32_t id;
        bool ok;
        const char* source;
    };
    const Case cases[] = {
        {255, false, ""},           {0x6FF, false, ""},          {0x101FF, false, ""},
        {511, true, "UTF-8"},       {1252u << 16, true, "windows-1252"},
        {1200u << 16, true, "UTF-16LE"}, {1023, true, "UTF-16LE"}, {0x1234u << 16, false, ""},
    };
    // Each id gets a fresh recoder, because a recoder that already holds a page keeps it and would
    // answer true for the refused ids too.
    for (const Case& c : cases) {
        CTextRecoder r;
        EXPECT_EQ(r.SetCodePage(c.id), c.ok) << c.id;
        if (c.ok) {
            EXPECT_STREQ(r.SourceName(), c.source) << c.id;
        }
    }
    CTextRecoder fixed;
    ASSERT_TRUE(fixed.SetCodePage(511));
    // 255 is refused on a fresh recoder (first row above) but answered with true here, so true
    // means that a conversion is in place, not that this id was taken. CodePage() tells which one
    // is held.
    EXPECT_TRUE(fixed.SetCodePage(255));  // the first conversion stays
    EXPECT_EQ(fixed.CodePage(), 511u);
}

TEST(TextRecoder, ConversionsAndTruncation) {
    CTextRecoder le;
    ASSERT_TRUE(le.SetCodePage(1023));
    BYTE out[8];
    // The buffer starts as 0xEE, so the zero bytes compared below must have been written by
    // Convert.
    std::memset(out, 0xEE, sizeof out);
    // Three units take 6 bytes and the ending zero unit 2, so 8 bytes fit exactly. With 6 bytes
    // the text gives way to the terminator: two units stay, then the zero, and the result says
    // truncated.
    EXPECT_EQ(le.Convert(u"abc", 3, out, 8), kConvertComplete);
    EXPECT_EQ(std::memcmp(out, "a\0b\0c\0\0\0", 8), 0);
    EXPECT_EQ(le.Convert(u"abc", 3, out, 6), kConvertTruncated);
    EXPECT_EQ(std::memcmp(out, "a\0b\0\0\0", 6), 0);
    // The size is in bytes and includes the ending zero unit: 3 * 2 + 2 = 8, the smallest buffer
    // that converted whole above.
    int size = 0;
    EXPECT_TRUE(le.GetOutputSize(u"abc", 3, &size));
    EXPECT_EQ(size, 8);

    // A surrogate pair at the cut is dropped whole.
    const char16_t pair[] = {u'a', 0xD83D, 0xDE00, 0};
    // Six bytes hold two units and the terminator. The second unit would be the first half of the
    // pair, so only "a" and the zero are written, 4 bytes; the last 2 bytes are not compared
    // because nothing is promised about them.
    EXPECT_EQ(le.Convert(pair, 3, out, 6), kConvertTruncated);
    EXPECT_EQ(std::memcmp(out, "a\0\0\0", 4), 0);

    CTextRecoder be;
    // 767 is 0x2FF, the big-endian partner of 1023: the bytes 00 41 give U+0041. Read in
    // little-endian order they would be U+4100.
    ASSERT_TRUE(be.SetCodePage(767));
    const BYTE bytes[2] = {0x00, 0x41};
    WCHAR wide[4] = {};
    EXPECT_EQ(be.ToWide(bytes, 2, wide, 4), kConvertComplete);
    EXPECT_EQ(std::u16string(wide), u"A");

    CTextRecoder latin;
    ASSERT_TRUE(latin.SetCodePage(1252u << 16));
    char narrow[8] = {};
    // Characters the page lacks become one "?" each, and the conversion still counts as complete:
    // substitution is not reported through the result.
    EXPECT_EQ(latin.Convert(u"\u4E2D\u6587", 2, reinterpret_cast<BYTE*>(narrow), 8), kConvertComplete);
    EXPECT_STREQ(narrow, "??");
}

// ---- value sources -------------------------------------------------------------

// Parameters written as a table stores them, read back by the source.
struct Params {
    // The flags decide which values a source expects after the GUID, so they must agree with what
    // "own" writes.
    std::uint32_t flags = 0;
    // Writes the values that follow the GUID, in the order the source reads them; null writes
    // none. It is a plain function pointer, so the lambdas passed here cannot capture anything.
    void (*own)(CBitStream&) = nullptr;
};

// Builds the record in memory as flags, GUID, then the kind's own values, and goes back to its
// start before the source reads it. Finish comes before the rewind so that the last bits are in
// place. The version is not in the stream: it goes to ReadParams as an argument and can change the
// layout expected.
void Load(CValueSource& source, const Params& p, std::uint32_t version = 0x200) {
    CBitStream s(0);
    s.OpenMemory(4096, 256);
    const CVarUIntCoder seven(7);
    seven.Write(p.flags, s);
    s.WriteGuid(GUID{});
    if (p.own) p.own(s);
    s.Finish();
    s.RewindForRead();
    s.Seek(0);
    source.ReadParams(s, version);
}

void Var7(CBitStream& s, std::uint64_t v) { CVarUIntCoder(7).Write64(v, s); }

// The four bytes of the number in the machine's own order. Callers pass Raw(...).data() straight
// into a call: the temporary vector lives until that full expression ends, so the pointer must not
// be kept.
std::vector<BYTE> Raw(std::int32_t v) {
    std::vector<BYTE> b(4);
    std::memcpy(b.data(), &v, 4);
    return b;
}

// A date is packed as year << 9 | month << 5 | day. The getters give month and day one lower than
// packed: 2 and 29 come back as 1 and 28.
TEST(ValueSources, DatesFromPackedIntegers) {
    CDateValueSource date;
    Load(date, {2, [](CBitStream& s) { Var7(s, 0); }});
    struct Case {
        std::int32_t raw;
        bool isNull;
        LONG year, month, day;
    };
    // Month 13 gives a null date. 971000 unpacks to year 1896, month 7, day 24 and is null as
    // well, so a plausible month and day are not enough for a value.
    const Case cases[] = {
        {(2004 << 9) | (2 << 5) | 29, false, 2004, 1, 28},
        {(2004 << 9) | (13 << 5) | 1, true, 0, 0, 0},
        {971000, true, 0, 0, 0},
    };
    for (const Case& c : cases) {
        CDateFieldValue out;
        // A null date is still a successful read: the call returns true and the null shows only in
        // the value.
        ASSERT_TRUE(date.GetDate(Raw(c.raw).data(), 4, out));
        EXPECT_EQ(out.IsNull(), c.isNull) << c.raw;
        if (!c.isNull) {
            EXPECT_EQ(out.GetYear(), c.year);
            EXPECT_EQ(out.GetMonth(), c.month);
            EXPECT_EQ(out.GetDay(), c.day);
        }
    }
}

TEST(ValueSources, DoublesAsFixedValues) {
    CDoubleValueSource d;
    Load(d, {2, [](CBitStream& s) {
                 Var7(s, 0);  // maximum length
                 Var7(s, 1);  // decimals
             }});
    // With one decimal, 1.25 becomes 12.5 tenths, a tie that binary doubles hold exactly. It goes
    // away from zero to 13 and -13; rounding to even would give 12, and adding a half and flooring
    // would give -12 for the negative one.
    for (const auto& [value, fixed] : {std::pair{1.25, 13ll}, std::pair{-1.25, -13ll}}) {
        BYTE raw[8];
        std::memcpy(raw, &value, 8);
        CFixedFieldValue out;
        ASSERT_TRUE(d.GetFixed(raw, 8, out));
        EXPECT_EQ(out.GetValue(), fixed);
        EXPECT_EQ(out.GetScale(), 1u);
    }
}

TEST(ValueSources, IntegerNullMarker) {
    CIntValueSource i;
    // Flag 4 announces a null value, stored as a plain 32-bit word ahead of the variable-length
    // maximum.
    Load(i, {2 | 4, [](CBitStream& s) {
                 s.WriteUInt32(0xFFFFFFFFu);  // null value -1
                 Var7(s, 0);
             }});
    CIntFieldValue out;
    ASSERT_TRUE(i.GetInt(Raw(-1).data(), 4, out));
    EXPECT_TRUE(out.IsNull());
    // The same output object is used again on purpose: a read must clear the null left by the one
    // before. Zero is an ordinary value here, since only -1 is the marker.
    ASSERT_TRUE(i.GetInt(Raw(0).data(), 4, out));
    EXPECT_FALSE(out.IsNull());
    EXPECT_EQ(out.GetValue(), 0);

    // Version 9 parameters carry no null value.
    CIntValueSource v9;
    // The flags are again 2 | 4, so it is the version alone that drops the null value from the
    // layout. The stream holds just the maximum length, and -1 comes back as a number.
    Load(v9, {2 | 4, [](CBitStream& s) { Var7(s, 0); }}, 0x900);
    ASSERT_TRUE(v9.GetInt(Raw(-1).data(), 4, out));
    EXPECT_EQ(out.GetValue(), -1);
}

// When ok is false the remaining expectations are skipped, and when isNull is true the text is not
// compared.
struct TextCase {
    const char* what;
    std::uint32_t codePage;
    Params params;
    std::vector<BYTE> raw;
    bool ok;
    bool isNull;
    std::u16string text;
};

TEST(ValueSources, Texts) {
    const std::uint32_t latin = 1252u << 16;
    auto bytes = [](const char* t) { return std::vector<BYTE>(t, t + std::strlen(t)); };
    // The flags pick the path: 2 makes the raw bytes a 32-bit integer, 4 adds a null marker, 0x300
    // capitalises and 0x2000 pads in front. The last number written is the maximum length, where 0
    // means no limit.
    const TextCase cases[] = {
        {"prepend pad", latin, {0x2000, [](CBitStream& s) {
                                    // Padding puts two values ahead of the length, here '0' and 0,
                                    // then the width 5, so "42" gains three zeros.
                                    Var7(s, '0');
                                    Var7(s, 0);
                                    Var7(s, 5);
                                }},
         bytes("42"), true, false, u"00042"},
        {"capitalise", latin, {0x300, [](CBitStream& s) { Var7(s, 20); }}, bytes("hELLO wORLD"), true, false,
         u"Hello world"},
        {"capitalise one letter", latin, {0x300, [](CBitStream& s) { Var7(s, 20); }}, bytes("a"), true, false, u"A"},
        {"code page that cannot open", 0x1234u << 16, {0, [](CBitStream& s) { Var7(s, 20); }}, bytes("a"), false,
         false, u""},
        {"integer-backed null text", latin, {2 | 4, [](CBitStream& s) {
                                                 // The marker is 'A' | 'B' << 8 = 0x4241. The raw
                                                 // bytes A, B, 0, 0 read as a little-endian integer
                                                 // are the same number, so the value is null.
                                                 Var7(s, 'A' | ('B' << 8));
                                                 Var7(s, 20);
                                             }},
         {'A', 'B', 0, 0}, true, true, u""},
        {"integer-backed value", latin, {2 | 4, [](CBitStream& s) {
                                             // The third byte makes the integer 0x434241 =
                                             // 4407873. It differs from the marker, so its decimal
                                             // digits become the text.
                                             Var7(s, 'A' | ('B' << 8));
                                             Var7(s, 20);
                                         }},
         {'A', 'B', 'C', 0}, true, false, u"4407873"},
        {"text null marker", latin, {4, [](CBitStream& s) {
                                         // Without flag 2 the same marker is compared as text: its
                                         // bytes spell "AB".
                                         Var7(s, 'A' | ('B' << 8));
                                         Var7(s, 20);
                                     }},
         bytes("AB"), true, true, u""},
        {"text past the null marker", latin, {4, [](CBitStream& s) {
                                                  // The marker must match the whole text; "ABC" merely
                                                  // starts with it and stays a value.
                                                  Var7(s, 'A' | ('B' << 8));
                                                  Var7(s, 20);
                                              }},
         bytes("ABC"), true, false, u"ABC"},
        {"kept to the maximum length", latin, {0, [](CBitStream& s) { Var7(s, 3); }}, bytes("abcdef"), true, false,
         u"abc"},
        // The maximum counts whole characters: a letter with its mark is one.
        {"marks within the maximum though more units", 65001u << 16, {0, [](CBitStream& s) { Var7(s, 3); }},
         bytes("e\xCC\x81" "e\xCC\x81" "x"), true, false, u"e\u0301e\u0301x"},
        {"marks past the maximum", 65001u << 16, {0, [](CBitStream& s) { Var7(s, 2); }},
         bytes("e\xCC\x81" "e\xCC\x81" "x"), true, false, u"e\u0301e\u0301"},
        {"no maximum", latin, {0, [](CBitStream& s) { Var7(s, 0); }}, bytes("abcdef"), true, false, u"abcdef"},
        {"a maximum length past any column, without padding", latin,
         {0, [](CBitStream& s) { Var7(s, 0x7EFFFFFF); }}, bytes("abc"), true, false, u"abc"},
        {"padding to a width past any column", latin, {0x2000, [](CBitStream& s) {
                                                           Var7(s, '0');
                                                           Var7(s, 0);
                                                           Var7(s, 0x7EFFFFFF);
                                                       }},
         bytes("42"), false, false, u""},
    };
    for (const TextCase& c : cases) {
        SCOPED_TRACE(c.what);
        // The code page goes to the constructor and is not part of the parameters. Load reports
        // nothing, so a page that cannot be opened is expected to show at GetText.
        CTextValueSource t(c.codePage);
        Load(t, c.params);
        CStringFieldValue out;
        EXPECT_EQ(t.GetText(c.raw.data(), static_cast<int>(c.raw.size()), out), c.ok);
        if (!c.ok) continue;
        EXPECT_EQ(out.IsNull(), c.isNull);
        LPCWSTR text = nullptr;
        if (!c.isNull) {
            ASSERT_TRUE(out.GetText(text));
            EXPECT_EQ(std::u16string(text), c.text);
        }
    }
}

// The length is passed explicitly, so the text needs no terminator. Spaces around the number are
// dropped; text that is no number reads successfully as null rather than failing.
TEST(ValueSources, NumbersReadFromText) {
    const std::uint32_t latin = 1252u << 16;
    CTextIntValueSource i(latin);
    Load(i, {2, [](CBitStream& s) { Var7(s, 10); }});
    CIntFieldValue n;
    ASSERT_TRUE(i.GetInt(" -42 ", 5, n));
    EXPECT_EQ(n.GetValue(), -42);
    ASSERT_TRUE(i.GetInt("4x", 2, n));
    EXPECT_TRUE(n.IsNull());

    CTextDecimalValueSource d(latin);
    Load(d, {2, [](CBitStream& s) {
                 Var7(s, 10);
                 Var7(s, 2);
             }});
    CDoubleFieldValue v;
    ASSERT_TRUE(d.GetDouble("3.25", 4, v));
    EXPECT_EQ(v.GetValue(), 3.25);
    CFixedFieldValue f;
    // The second parameter is the number of decimals: 3.25 at two decimals is 325 with scale 2.
    ASSERT_TRUE(d.GetFixed("3.25", 4, f));
    EXPECT_EQ(f.GetValue(), 325);
    EXPECT_EQ(f.GetScale(), 2u);
}

// Numbers in text are read alike whether their bytes are read as ASCII or
// recoded: per code page, the same texts give the same values or nulls.
TEST(ValueSources, NumbersFromTextAlikeInEveryCodePage) {
    // One value serves both readers. The integer reader's answer is worked out from it in the
    // loop, since "1e3" and "5." are numbers to the decimal source but null to the integer one.
    struct Case {
        std::string raw;
        bool isNull;
        double value;
    };
    const Case cases[] = {
        {" 12.5 ", false, 12.5},  {"-0.125", false, -0.125}, {"5.", false, 5},      {".5", false, 0.5},
        {"+7", false, 7},         {"1e3", false, 1000},      {"-", true, 0},        {".", true, 0},
        {"1 2", true, 0},         {"", true, 0},             {"  ", true, 0},       {"4x", true, 0},
        {std::string("12\0\0", 4), false, 12},               {std::string("12\0x", 4), false, 12},
        {"\t3.0\r\n", false, 3},  {"0.1", false, 0.1},       {"123456789.987654321", false, 123456789.987654321},
    };
    // Windows-1252, UTF-8, the DOS Latin page, Shift_JIS: ASCII bytes read
    // as they are; UTF-16LE: recoded.
    for (const std::uint32_t page : {1252u << 16, 511u, 850u << 16, 932u << 16, 1023u}) {
        CTextDecimalValueSource d(page);
        // The three decimals do not round GetDouble: 123456789.987654321 is expected back in full.
        Load(d, {2, [](CBitStream& s) {
                     Var7(s, 24);
                     Var7(s, 3);
                 }});
        CTextIntValueSource i(page);
        Load(i, {2, [](CBitStream& s) { Var7(s, 24); }});
        for (const Case& c : cases) {
            SCOPED_TRACE(std::to_string(page) + " \"" + c.raw + "\"");
            std::string raw = c.raw;
            // Each byte becomes a UTF-16LE unit with a zero high byte. The braces build a
            // two-character string, so the zero is kept, and a zero byte inside the text becomes a
            // zero unit. The size passed below is then the doubled byte count.
            if (page == 1023u) {
                raw.clear();
                for (char b : c.raw) raw += std::string{b, '\0'};
            }
            CDoubleFieldValue v;
            ASSERT_TRUE(d.GetDouble(raw.data(), static_cast<int>(raw.size()), v));
            EXPECT_EQ(v.IsNull(), c.isNull);
            if (!c.isNull) {
                EXPECT_EQ(v.GetValue(), c.value);
            }
            // An integer is expected only if the value is whole and the text has neither point nor
            // exponent: "+7" gives 7, "5." gives null. The casts need values within the 32-bit
            // range, which a new case must respect.
            const bool whole = !c.isNull && c.value == static_cast<double>(static_cast<std::int32_t>(c.value)) &&
                               c.raw.find_first_of(".e") == std::string::npos;
            CIntFieldValue n;
            ASSERT_TRUE(i.GetInt(raw.data(), static_cast<int>(raw.size()), n));
            EXPECT_EQ(n.IsNull(), !whole);
            if (whole) {
                EXPECT_EQ(n.GetValue(), static_cast<std::int32_t>(c.value));
            }
        }
    }
    // Every decimal of up to 17 significant digits reads as strtod reads it,
    // to the bit (the sign of a zero too), as bytes and as UTF-16LE units;
    // the fixed texts straddle 15 and 16 digits and 2^53.
    for (const std::uint32_t page : {1252u << 16, 1023u}) {
        CTextDecimalValueSource d(page);
        Load(d, {2, [](CBitStream& s) {
                     Var7(s, 24);
                     Var7(s, 8);
                 }});
        // Null or a failed read counts as a mismatch. The bits are compared because == would take
        // -0.0 and 0.0 as equal.
        const auto same = [&](const std::string& text) {
            std::string raw = text;
            if (page == 1023u) {
                raw.clear();
                for (char b : text) raw += std::string{b, '\0'};
            }
            CDoubleFieldValue v;
            if (!d.GetDouble(raw.data(), static_cast<int>(raw.size()), v) || v.IsNull()) return false;
            return std::bit_cast<std::uint64_t>(v.GetValue()) == std::bit_cast<std::uint64_t>(std::strtod(text.c_str(), nullptr));
        };
        // 9007199254740993 is 2^53 + 1, which no double holds; it lies midway between two
        // neighbours and must come out as the even one, 9007199254740992.
        for (const char* text : {"-0.0", "-0", "0.000000000000001", "0.0000000000000001", "999999999999999.",
                                 "123456789012345", "1234567890123456", "9007199254740993", "900719925474099.3",
                                 "0.3", "2.675", "1.000000000000002", "-.000000000000125", "007.50"})
            EXPECT_TRUE(same(text)) << page << " " << text;
        // A fixed start makes the 20000 texts the same on each run and for both pages, so a
        // failure can be repeated. It must not be zero: the shifts and xors below would then yield
        // zero for ever.
        std::uint64_t x = 88172645463325252ull;
        for (int k = 0; k < 20000; ++k) {
            x ^= x << 13;
            x ^= x >> 7;
            x ^= x << 17;
            // The longest text is a sign, 8 digits, a point, 9 digits and the terminator, 20
            // characters. The width of 1 to 9 is only a minimum that adds leading zeros, so a
            // fraction can have more digits than it asks for, and the total stays within 17.
            char text[40];
            std::snprintf(text, sizeof text, "%s%llu.%0*llu", (x & 1) ? "-" : "",
                          static_cast<unsigned long long>((x >> 8) % 100000000ull), static_cast<int>(x % 9) + 1,
                          static_cast<unsigned long long>((x >> 20) % 1000000000ull) % 1000000000ull);
            // Stops at the first mismatch, which would otherwise be reported up to 20000 times per
            // page.
            ASSERT_TRUE(same(text)) << page << " " << text;
        }
    }
}

// UTF-16LE units that are not plain ASCII digits, signs, points or spaces
// are read through the recoder: the same values and nulls as it gives.
TEST(ValueSources, UnitsOfUtf16NumbersOutsideAscii) {
    struct Case {
        std::string raw;  // UTF-16LE bytes
        bool isNull;
        double value;
    };
    using namespace std::string_literals;
    // The s suffix keeps the zero bytes and the full length. The literals are split because an
    // escape runs on into the digits after it: "\0" directly followed by "2" would be a single
    // octal escape.
    const Case cases[] = {
        {"1\0" "2\0" "5"s, false, 12},                  // an odd last byte, dropped
        {"\xA0\0" "5\0" "\xA0\0"s, false, 5},          // no-break spaces trimmed
        {"1\0" "\x31\x06"s, true, 0},                 // a unit with a high byte
        {"\x60\x06"s, true, 0},                        // an Arabic-Indic digit
        {"7\0\0\0" "1\0"s, false, 7},                 // past the ending unit
        {"-\0" "2\0" ".\0" "5\0\0\0\0\0"s, false, -2.5},  // zero units after it
        {" \0 \0"s, true, 0},
    };
    CTextDecimalValueSource d(1023u);
    Load(d, {2, [](CBitStream& s) {
                 Var7(s, 24);
                 Var7(s, 3);
             }});
    CTextIntValueSource i(1023u);
    Load(i, {2, [](CBitStream& s) { Var7(s, 24); }});
    // U+0631 has the low byte of the digit "1" but a high byte of 6, so a reader looking at low
    // bytes alone would give 11 instead of null.
    for (const Case& c : cases) {
        CDoubleFieldValue v;
        ASSERT_TRUE(d.GetDouble(c.raw.data(), static_cast<int>(c.raw.size()), v));
        EXPECT_EQ(v.IsNull(), c.isNull) << testing::PrintToString(c.raw);
        if (!c.isNull) {
            EXPECT_EQ(v.GetValue(), c.value) << testing::PrintToString(c.raw);
        }
        CIntFieldValue n;
        ASSERT_TRUE(i.GetInt(c.raw.data(), static_cast<int>(c.raw.size()), n));
        // No test of the text is needed here, unlike in the previous test: the only case with a
        // point is -2.5, which is not whole anyway.
        const bool whole = !c.isNull && c.value == static_cast<double>(static_cast<std::int32_t>(c.value));
        EXPECT_EQ(n.IsNull(), !whole) << testing::PrintToString(c.raw);
        if (whole) {
            EXPECT_EQ(n.GetValue(), static_cast<std::int32_t>(c.value));
        }
    }
}

TEST(ValueSources, ConsumedBytesAndLinkData) {
    // The record is written by hand because the number of bytes consumed is checked and a link
    // record follows it in the same stream.
    CEmptyValueSource shape;
    CBitStream s(0);
    s.OpenMemory(4096, 256);
    const CVarUIntCoder seven(7);
    seven.Write(0x10, s);
    s.WriteGuid(GUID{});
    seven.Write(50, s);
    seven.Write(1, s);
    seven.Write(2, s);
    for (int k = 0; k < 4; ++k) {
        const double d = k + 0.5;
        std::uint64_t bits;
        std::memcpy(&bits, &d, 8);
        // A double is stored as two 32-bit words, the low one first.
        s.WriteUInt32(static_cast<std::uint32_t>(bits));
        s.WriteUInt32(static_cast<std::uint32_t>(bits >> 32));
    }
    for (int k = 0; k < 4; ++k) s.WriteUInt32(static_cast<std::uint32_t>(10 * k));
    // A link record: id, then a two-character name in UTF-16LE.
    s.WriteGuid(GUID{7, 0, 0, {}});
    // The name is preceded by its length in bytes, 4 for two units, and has no terminator in the
    // stream.
    seven.Write(4, s);
    const BYTE name[4] = {'I', 0, 'D', 0};
    s.WriteBits(name, 32);
    s.Finish();
    s.RewindForRead();
    s.Seek(0);
    // Flags 1 byte, GUID 16, three small numbers 1 each, four doubles 32 and four words 16: 68
    // bytes. The link record is not counted; ReadFieldLink picks it up where this read stops, so
    // the two calls must stay in this order.
    EXPECT_EQ(shape.ReadParams(s, 0x200), 1u + 16 + 1 + 1 + 1 + 32 + 16);
    std::uint32_t option = 9;
    // The option is not the stored number as it stands: 50 is stored first here and 1 is answered,
    // while in the round trip below 53 followed by zeros gives 3.
    EXPECT_TRUE(shape.GetOption(&option));
    EXPECT_EQ(option, 1u);
    EXPECT_EQ(shape.FourthDouble(), 3.5);
    EXPECT_EQ(shape.Words()[3], 30);
    CFieldLink link;
    ReadFieldLink(1023, s, &link);
    EXPECT_EQ(link.id.Data1, 7u);
    EXPECT_EQ(std::u16string(link.name.GetString()), u"ID");
}

// What WriteParams stores reads back: a 5-bit-group 0, then the layout.
template <class Source>
void RoundTrip(const Source& from, Source& to, std::uint32_t version = 0x200) {
    CBitStream s(0);
    s.OpenMemory(4096, 256);
    from.WriteParams(s, version);
    s.Finish();
    s.RewindForRead();
    s.Seek(0);
    // The leading number must be taken off here, since ReadParams of this generation starts at the
    // flags. A failed ASSERT leaves only this helper: the calling test goes on with an unread
    // source.
    ASSERT_EQ(CVarUIntCoder(5).Read(s), 0u);
    to.ReadParams(s, version);
}

TEST(ValueSources, WrittenParametersReadBack) {
    CIntValueSource i;
    Load(i, {4, [](CBitStream& s) {  // flags without bit 1: the writer sets it
                 s.WriteUInt32(7);
                 Var7(s, 11);
             }});
    CIntValueSource i2;
    RoundTrip(i, i2);
    EXPECT_EQ(i2.Flags(), 6u);
    std::int32_t null = 0;
    ASSERT_TRUE(i2.GetNullValue(&null));
    EXPECT_EQ(null, 7);
    EXPECT_EQ(i2.MaxLength(), 11u);

    CTextValueSource t(1252u << 16);
    Load(t, {0x300, [](CBitStream& s) { Var7(s, 4); }});
    CTextValueSource t2(1252u << 16);
    RoundTrip(t, t2);
    // The flags do not come back as loaded: 0x300 returns as 0xFF00. The capitalising rule is
    // gone, so "hELLO" keeps its case, while the maximum of 4 survives and still cuts it.
    EXPECT_EQ(t2.Flags(), 0xFF00u);  // case mode 0xF00: no case rule
    CStringFieldValue out;
    ASSERT_TRUE(t2.GetText("hELLO", 5, out));
    LPCWSTR text = nullptr;
    ASSERT_TRUE(out.GetText(text));
    EXPECT_EQ(std::u16string(text), u"hELL");

    CEmptyValueSource e;
    Load(e, {0x10, [](CBitStream& s) {
                 Var7(s, 53);
                 Var7(s, 0);
                 Var7(s, 0);
                 // Twelve zero words fill four doubles of two words each and the four words after
                 // them.
                 for (int k = 0; k < 12; ++k) s.WriteUInt32(0);
             }});
    CEmptyValueSource e2;
    RoundTrip(e, e2);
    // 0x10 comes back with 2 added, 18, just as the integer source's 4 came back as 6.
    EXPECT_EQ(e2.Flags(), 18u);
    std::uint32_t option = 0;
    ASSERT_TRUE(e2.GetOption(&option));
    EXPECT_EQ(option, 3u);
}

// ---- second generation -----------------------------------------------------------

// A 5-bit-group number, then the parameter record, read by the source.
template <class Record>
std::uint32_t LoadSecond(CValueSource& source, const Record& params, std::uint32_t lead = 0) {
    // This generation's record has no separate flags and GUID in front; ReadParams itself reads
    // the leading number, and its result counts those bits too.
    CBitStream s(0);
    s.OpenMemory(4096, 256);
    CVarUIntCoder(5).Write(lead, s);
    params.Write(s);
    s.Finish();
    s.RewindForRead();
    s.Seek(0);
    return source.ReadParams(s, 0);
}

// A refused GetText gives a visible marker, so it cannot be mistaken for an empty text.
std::u16string TextOf(const CStringFieldValue& v) {
    LPCWSTR text = nullptr;
    return v.GetText(text) ? std::u16string(text) : std::u16string(u"<none>");
}

TEST(SecondValueSources, TextModes) {
    auto bytes = [](const char* t) { return std::vector<BYTE>(t, t + std::strlen(t)); };
    struct Case {
        const char* what;
        std::uint32_t mode, maxLength;
        BYTE pad[2];
        std::vector<BYTE> raw;
        std::u16string text;
    };
    // Modes 1 to 4 choose the case rule; 0x10 pads behind and 0x20 in front. Pad text is added
    // whole: "xy" plus "ab" is 4 units, and another "ab" would pass 5. A first pad byte of 0 means
    // no padding, whatever the second holds. Unlike the first generation, the width never shortens
    // a text.
    const Case cases[] = {
        {"capitalise", 3, 20, {0, 0}, bytes("hELLO wORLD"), u"Hello world"},
        {"capitalise one letter", 3, 20, {0, 0}, bytes("a"), u"A"},
        {"upper", 1, 20, {0, 0}, bytes("Stra\xDF" "e"), u"STRASSE"},
        {"lower", 2, 20, {0, 0}, bytes("MAIN St"), u"main st"},
        {"title by words", 4, 20, {0, 0}, bytes("old mILL road"), u"Old Mill Road"},
        {"prepend pad", 0x20, 5, {'0', 0}, bytes("42"), u"00042"},
        {"append pad of two", 0x10, 5, {'a', 'b'}, bytes("x"), u"xabab"},
        {"pad stops within the maximum", 0x10, 5, {'a', 'b'}, bytes("xy"), u"xyab"},
        {"no truncation", 0, 3, {0, 0}, bytes("abcdef"), u"abcdef"},
        {"pad mode without pad text", 0x20, 5, {0, 'z'}, bytes("42"), u"42"},
        {"empty raw value", 3, 5, {0, 0}, {}, u""},
        {"windows-1252 bytes", 0, 5, {0, 0}, bytes("\x80\xE9"), u"\u20AC\u00E9"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        netcoders::CPackedSourceParamsD p;
        p.Value1 = c.mode;
        p.Value2 = c.maxLength;
        p.Byte1 = c.pad[0];
        p.Byte2 = c.pad[1];
        CTextValueSource2 t;
        LoadSecond(t, p);
        EXPECT_EQ(t.ValueWidth(), c.maxLength);
        EXPECT_FALSE(t.IsIntegerBacked());
        CStringFieldValue out;
        ASSERT_TRUE(t.GetText(c.raw.data(), static_cast<int>(c.raw.size()), out));
        // An empty raw value is an empty text, not a null, as no null marker is set.
        EXPECT_FALSE(out.IsNull());
        EXPECT_EQ(TextOf(out), c.text);
    }
}

TEST(SecondValueSources, APadWiderThanAnyTextColumnFailsTheRead) {
    netcoders::CPackedSourceParamsD p;
    p.Value1 = 0x10;
    p.Byte1 = 'a';
    const std::vector<BYTE> raw = {'x'};
    CStringFieldValue out;
    // The widest allowed pad still works and fills the text to exactly this width.
    p.Value2 = kMaxPadWidth;
    CTextValueSource2 widest;
    LoadSecond(widest, p);
    ASSERT_TRUE(widest.GetText(raw.data(), static_cast<int>(raw.size()), out));
    EXPECT_EQ(TextOf(out).size(), kMaxPadWidth);
    // A damaged width once padded each value to about two thousand million
    // units.
    p.Value2 = 0x7EFFFFFFu;
    CTextValueSource2 damaged;
    LoadSecond(damaged, p);
    EXPECT_FALSE(damaged.GetText(raw.data(), static_cast<int>(raw.size()), out));
    // Without padding the width only describes the column.
    p.Value1 = 0;
    CTextValueSource2 plain;
    LoadSecond(plain, p);
    ASSERT_TRUE(plain.GetText(raw.data(), static_cast<int>(raw.size()), out));
    EXPECT_EQ(TextOf(out), u"x");
}

TEST(SecondValueSources, IntegerBackedTextNullMarker) {
    netcoders::CPackedSourceParamsD p;
    p.Value2 = 11;
    // HasValue3 makes the raw bytes an integer; HasValue4 switches on the marker in Value4, whose
    // bits 0xFFFFFFFF are those of -1.
    p.HasValue3 = 1;
    p.HasValue4 = 1;
    p.Value4 = 0xFFFFFFFFu;
    CTextValueSource2 t;
    LoadSecond(t, p);
    EXPECT_TRUE(t.IsIntegerBacked());
    CStringFieldValue out;
    ASSERT_TRUE(t.GetText(Raw(-1).data(), 4, out));
    EXPECT_TRUE(out.IsNull());
    ASSERT_TRUE(t.GetText(Raw(-42).data(), 4, out));
    EXPECT_EQ(TextOf(out), u"-42");
    CStringBufferFieldValue buffer;
    ASSERT_TRUE(t.GetTextBuffer(Raw(7).data(), 4, buffer));
    LPCWSTR text = nullptr;
    ASSERT_TRUE(buffer.GetText(text));
    EXPECT_EQ(std::u16string(text), u"7");

    // Without has-null the marker is an ordinary value.
    p.HasValue4 = 0;
    CTextValueSource2 plain;
    LoadSecond(plain, p);
    ASSERT_TRUE(plain.GetText(Raw(-1).data(), 4, out));
    EXPECT_EQ(TextOf(out), u"-1");
}

TEST(SecondValueSources, NumbersAndNullMarkers) {
    netcoders::CPackedSourceParamsB b;
    b.HasValue1 = 1;
    b.Value1 = 0xFFFFFFFFu;  // null value -1
    b.Value2 = 10;
    CIntValueSource2 i;
    LoadSecond(i, b);
    EXPECT_EQ(i.ValueWidth(), 10u);
    CIntFieldValue n;
    ASSERT_TRUE(i.GetInt(Raw(-1).data(), 4, n));
    EXPECT_TRUE(n.IsNull());
    ASSERT_TRUE(i.GetInt(Raw(0).data(), 4, n));
    EXPECT_FALSE(n.IsNull());
    EXPECT_EQ(n.GetValue(), 0);

    // The same record serves the text reader: the marker is compared with the parsed number, so
    // "-1" is null as well.
    CTextIntValueSource2 ti;
    LoadSecond(ti, b);
    ASSERT_TRUE(ti.GetInt(" -42 ", 5, n));
    EXPECT_EQ(n.GetValue(), -42);
    ASSERT_TRUE(ti.GetInt("-1", 2, n));
    EXPECT_TRUE(n.IsNull());

    netcoders::CPackedSourceParamsC c;
    c.Value2 = 12;
    c.Value3 = 1;  // decimals
    CDoubleValueSource2 d;
    LoadSecond(d, c);
    EXPECT_EQ(d.ValueWidth(), 12u);
    for (const auto& [value, fixed] : {std::pair{1.25, 13ll}, std::pair{-1.25, -13ll}}) {
        BYTE raw[8];
        std::memcpy(raw, &value, 8);
        CFixedFieldValue out;
        ASSERT_TRUE(d.GetFixed(raw, 8, out));
        EXPECT_EQ(out.GetValue(), fixed);
        EXPECT_EQ(out.GetScale(), 1u);
    }

    const double marker = -9999.5;
    c.HasValue1 = 1;
    // The marker is stored as the bit pattern of the double, hence the copy instead of an
    // assignment, which would convert the number.
    std::memcpy(&c.Value1, &marker, 8);
    c.Value3 = 2;
    CDoubleValueSource2 dn;
    LoadSecond(dn, c);
    BYTE raw[8];
    std::memcpy(raw, &marker, 8);
    CDoubleFieldValue v;
    ASSERT_TRUE(dn.GetDouble(raw, 8, v));
    EXPECT_TRUE(v.IsNull());

    CTextDecimalValueSource2 td;
    LoadSecond(td, c);
    ASSERT_TRUE(td.GetDouble("3.25", 4, v));
    EXPECT_EQ(v.GetValue(), 3.25);
    CFixedFieldValue f;
    ASSERT_TRUE(td.GetFixed("3.25", 4, f));
    EXPECT_EQ(f.GetValue(), 325);
    EXPECT_EQ(f.GetScale(), 2u);
    // The parsed text equals the marker because -9999.5 has an exact binary form.
    ASSERT_TRUE(td.GetDouble("-9999.5", 7, v));
    EXPECT_TRUE(v.IsNull());
}

// Until ReadParams has run, the getters answer false rather than a null value. The factory returns
// null for the kinds 5 and 8.
TEST(SecondValueSources, UnreadSourcesAnswerFalse) {
    CIntValueSource2 i;
    CIntFieldValue n;
    EXPECT_FALSE(i.GetInt(Raw(1).data(), 4, n));
    CTextValueSource2 t;
    CStringFieldValue out;
    EXPECT_FALSE(t.GetText("a", 1, out));
    EXPECT_EQ(CreateSecondValueSource(8), nullptr);
    EXPECT_EQ(CreateSecondValueSource(5), nullptr);
    for (int kind : {0, 1, 2, 3, 4, 7}) EXPECT_EQ(CreateSecondValueSource(kind)->Kind(), kind);
}

TEST(SecondValueSources, FixedPointParametersAndRoundTrip) {
    netcoders::CPackedSourceParamsA a;
    a.Value1 = 3;
    a.Value2 = 4;
    a.HasValue3 = 1;
    a.Value3 = 51;
    const double scale = 0.25;
    std::memcpy(&a.Value4, &scale, 8);
    a.Value5 = 10;
    a.Value6 = 20;
    a.Value7 = 110;
    // The word is signed when read back: 0xFFFFFFF0 is -16.
    a.Value8 = 0xFFFFFFF0u;
    CEmptyValueSource2 e;
    // A leading number other than 0 is read past; 6 + 6 + 6 + 1 + 12 + 64
    // + 4 numbers of 6, 6, 12 and 42 bits = 161 bits, begun in 21 bytes.
    EXPECT_EQ(LoadSecond(e, a, 5), 21u);
    std::uint32_t code = 0;
    ASSERT_TRUE(e.GetCode(&code));
    EXPECT_EQ(code, 51u);
    EXPECT_EQ(e.ScaleParameter(), 0.25);
    EXPECT_EQ(e.FixedWords()[0], 10);
    EXPECT_EQ(e.FixedWords()[3], -16);
    EXPECT_EQ(e.FixedDoubles(), nullptr);

    // What WriteParams stores, ReadParams reads back whole.
    CBitStream s(0);
    s.OpenMemory(4096, 256);
    e.WriteParams(s, 0);
    s.Finish();
    s.RewindForRead();
    s.Seek(0);
    CEmptyValueSource2 back;
    // No leading number is taken off first, unlike in RoundTrip, because this generation's
    // ReadParams reads it itself.
    back.ReadParams(s, 0);
    EXPECT_EQ(back.Params().Value1, 3u);
    EXPECT_EQ(back.Params().Value2, 4u);
    EXPECT_EQ(back.ScaleParameter(), 0.25);
    EXPECT_EQ(back.FixedWords()[2], 110);

    // Value3 still holds 51, but without its has-flag the source reports no code.
    a.HasValue3 = 0;
    CEmptyValueSource2 uncoded;
    LoadSecond(uncoded, a);
    EXPECT_FALSE(uncoded.GetCode(&code));
}

}  // namespace
