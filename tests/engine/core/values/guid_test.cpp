/*
 * Checks the text form, the 16-byte file form and the two sort orders of a GUID, and the table
 * lookups built on those orders. Text order compares the first field as a number, while file order
 * compares the stored bytes, so the same keys can sort differently. A table therefore has to be
 * searched with the comparison that sorted it. FindGuid gets the key of a row through an accessor,
 * which lets it serve arrays of GUIDs as well as arrays of pointers.
 */
#include "engine/core/values/Guid.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

const GUID kSample = {0x0E64875A, 0x36DB, 0x41C6, {0xA3, 0xC3, 0x90, 0x32, 0x30, 0xC0, 0xB5, 0x89}};

// Varies just the first field and the last byte, so two keys can agree in Data1 and differ at the
// very end.
GUID Make(std::uint32_t d1, std::uint8_t last = 0) { return GUID{d1, 1, 2, {3, 4, 5, 6, 7, 8, 9, last}}; }

TEST(GuidTest, TextRoundTrip) {
    // 36 characters and the terminator. With one byte less, as further down, the result is 0 and
    // an empty string, not a cut text.
    char text[37];
    EXPECT_EQ(GuidToText(kSample, text, sizeof text), 36);
    EXPECT_STREQ(text, "0E64875A-36DB-41C6-A3C3-903230C0B589");

    GUID g{};
    EXPECT_TRUE(ParseGuidHex("0E64875A36DB41C6A3C3903230C0B589", g));
    EXPECT_EQ(g, kSample);
    GUID lower{};
    // Lower-case digits are accepted, and whatever follows the 32nd digit is ignored.
    EXPECT_TRUE(ParseGuidHex("0e64875a36db41c6a3c3903230c0b589}trailing", lower));
    EXPECT_EQ(lower, kSample);

    char small[36];
    EXPECT_EQ(GuidToText(kSample, small, sizeof small), 0);
    EXPECT_STREQ(small, "");
}

TEST(GuidTest, ParseStopsAtFirstNonDigit) {
    GUID g{};
    // This marker shows that parsing stopped at the hyphen, before the second field was written.
    g.Data2 = 0x7777;
    EXPECT_FALSE(ParseGuidHex("0E64875A-36DB-41C6-A3C3-903230C0B589", g));
    EXPECT_EQ(g.Data1, 0x0E64875Au);  // the field before the hyphen is written
    EXPECT_EQ(g.Data2, 0x7777);
    EXPECT_FALSE(ParseGuidHex("0E64875A36DB41C6A3C3903230C0B58", g));  // 31 digits
    EXPECT_FALSE(ParseGuidHex("", g));
    EXPECT_FALSE(ParseGuidHex(nullptr, g));
    EXPECT_FALSE(ParseGuidHex("0E64875A36DB41C6A3C3903230C0B58G", g));
}

TEST(GuidTest, FileForm) {
    // The first three fields are stored low byte first, so 0x0E64875A becomes 5A 87 64 0E. The
    // last eight bytes keep their order.
    const std::uint8_t bytes[16] = {0x5A, 0x87, 0x64, 0x0E, 0xDB, 0x36, 0xC6, 0x41,
                                    0xA3, 0xC3, 0x90, 0x32, 0x30, 0xC0, 0xB5, 0x89};
    std::uint8_t out[16];
    WriteGuidLE(kSample, out);
    EXPECT_EQ(std::memcmp(out, bytes, 16), 0);
    EXPECT_EQ(ReadGuidLE(bytes), kSample);
}

const GUID& Self(const GUID& g) { return g; }

TEST(GuidTest, FindInTextOrder) {
    // Text order compares Data1 as a number: 0x7FFFFFFF before 0x80000000.
    const GUID table[] = {Make(1), Make(5), Make(5, 1), Make(9), Make(0x7FFFFFFF), Make(0x80000000), Make(0xFFFFFFFF)};
    const int n = static_cast<int>(std::size(table));
    for (int i = 1; i < n; ++i) EXPECT_LT(CompareGuidText(table[i - 1], table[i]), 0) << i;
    for (int i = 0; i < n; ++i) EXPECT_EQ(FindGuid(table[i], table, n, Self), i) << i;
    // Looks for the last row of each prefix, from one row to the full table, to catch errors at
    // the upper bound.
    for (int count = 1; count <= n; ++count) EXPECT_EQ(FindGuid(table[count - 1], table, count, Self), count - 1);
    EXPECT_EQ(FindGuid(Make(5, 2), table, n, Self), -1);  // Data1 matches, other bytes differ
    for (std::uint32_t absent : {0u, 2u, 6u, 0x80000001u}) EXPECT_EQ(FindGuid(Make(absent), table, n, Self), -1);
    EXPECT_EQ(FindGuid(Make(1), table, 0, Self), -1);
}

TEST(GuidTest, SortedPointerSearch) {
    std::vector<GUID> keys = {Make(9), Make(1, 2), Make(1, 1), Make(0x80000000), Make(0x100), kSample};
    std::vector<const GUID*> sorted;
    for (const GUID& k : keys) sorted.push_back(&k);
    // The elements are themselves pointers, so qsort hands the comparison pointers to pointers.
    // They point into keys, which must not grow from here on.
    std::qsort(sorted.data(), sorted.size(), sizeof(const GUID*), &CompareGuidKeys);
    for (std::size_t i = 1; i < sorted.size(); ++i)
        EXPECT_LT(CompareGuidKeys(&sorted[i - 1], &sorted[i]), 0) << i;
    EXPECT_EQ(*sorted[0], Make(0x80000000));  // file-form byte order: 00 00 00 80 before 00 01 00 00
    EXPECT_EQ(*sorted[1], Make(0x100));
    EXPECT_EQ(CompareGuidKeys(&sorted[0], &sorted[0]), 0);

    const int n = static_cast<int>(sorted.size());
    auto find = [&](const GUID& key, const GUID* const* rows, int count) {
        // CompareGuidFile has to agree with the order CompareGuidKeys gave the rows, or the search
        // would miss keys that are present.
        return FindGuid(key, rows, count, [](const GUID* g) -> const GUID& { return *g; }, &CompareGuidFile);
    };
    for (int i = 0; i < n; ++i) EXPECT_EQ(find(*sorted[i], sorted.data(), n), i) << i;
    EXPECT_EQ(find(Make(1, 3), sorted.data(), n), -1);
    EXPECT_EQ(find(Make(0), sorted.data(), n), -1);
    EXPECT_EQ(find(Make(0xFFFFFFFF), sorted.data(), n), -1);
    EXPECT_EQ(find(kSample, sorted.data(), 0), -1);
    // The index counts from the pointer passed in, so the third row of the full table is row 0
    // here.
    EXPECT_EQ(find(*sorted[2], sorted.data() + 2, 1), 0);
    EXPECT_EQ(find(*sorted[3], sorted.data() + 2, 1), -1);
}

}  // namespace
