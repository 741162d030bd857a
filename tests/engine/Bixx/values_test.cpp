/*
 * Pins down three value helpers: dates packed into milliseconds, variants that change kind and
 * compare, and searches over sorted numbers and byte strings. Each test builds its own data and
 * shares nothing with the others. The expected numbers fix an encoding or a sort order, so a
 * changed number means that packed values or sorted tables no longer agree with the code.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/Bixx/ixx/SearchUtils.h"
#include "engine/Bixx/values/TimeValue.h"
#include "engine/Bixx/values/TypedValue.h"
#include "engine/core/runtime/Exceptions.h"

namespace {

using decore::gis_variant_t;
using decore::ValueKind;

TEST(TimeValue, ComposeAndDecompose) {
    const CTimeValue t = CTimeValue::FromParts(2008, 2, 14, 7, 11, 51, 0);
    // The count gives every month 31 days and every year 372, starting at 1900: 108 * 372 + 31 +
    // 13 = 40220 days of 86400000 ms, plus 25911000 ms for 07:11:51.
    EXPECT_EQ(t.Value(), 3475033911000);
    EXPECT_EQ(t.Year(), 2008);
    EXPECT_EQ(t.Month(), 2);
    EXPECT_EQ(t.Day(), 14);
    EXPECT_EQ(t.Hour(), 7);
    EXPECT_EQ(t.Minute(), 11);
    EXPECT_EQ(t.Second(), 51);
    EXPECT_EQ(t.Milliseconds(), 0);
    const CTimeValue before(-1);  // 1899-12-31 23:59:59.999
    EXPECT_EQ(before.Year(), 1899);
    EXPECT_EQ(before.Month(), 12);
    EXPECT_EQ(before.Day(), 31);
    EXPECT_EQ(before.Hour(), 23);
    EXPECT_EQ(before.Minute(), 59);
    EXPECT_EQ(before.Second(), 59);
    EXPECT_EQ(before.Milliseconds(), 999);
    // With 31 slots in each month, 31 February survives packing. Only the conversion to tm rolls
    // it over: February 2007 has 28 days, so 3 spill into March, which tm_mon counts as 2.
    const CTimeValue feb31 = CTimeValue::FromParts(2007, 2, 31, 0, 0, 0, 0);
    EXPECT_EQ(feb31.Month(), 2);
    EXPECT_EQ(feb31.Day(), 31);
    const std::tm tm = feb31.ToLocalTm();
    EXPECT_EQ(tm.tm_mon, 2);  // normalised to 3 March
    EXPECT_EQ(tm.tm_mday, 3);
    EXPECT_EQ(CTimeValue::FromSeconds(5, 7).Value(), 5007);
    EXPECT_EQ(CTimeValue::FromParts(1900, 1, 1, 0, 0, 0, 0).Value(), 0);
}

TEST(TypedValue, KindTable) {
    gis_variant_t s = gis_variant_t::FromString("abc");
    gis_variant_t n = gis_variant_t::FromInt32(5);
    gis_variant_t copy = s;
    EXPECT_EQ(gis_variant_t::Compare(copy, s), 0);
    copy.Convert(ValueKind::Int32, n);  // releases the string first
    EXPECT_EQ(copy.GetInt32(), 5);
    copy.Convert(ValueKind::String, s);
    EXPECT_EQ(copy.GetString(), "abc");
    EXPECT_EQ(gis_variant_t::Compare(gis_variant_t(), gis_variant_t()), 0);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // NaN is neither less than nor equal to itself, which leaves 1; swapping the operands gives 1
    // again.
    EXPECT_EQ(gis_variant_t::Compare(gis_variant_t::FromDouble(nan), gis_variant_t::FromDouble(nan)), 1);
    EXPECT_EQ(gis_variant_t::Compare(gis_variant_t::FromDouble(1), gis_variant_t::FromDouble(2)), -1);
    // 64-bit integers: the high half signed, then the low half unsigned.
    EXPECT_EQ(gis_variant_t::Compare(gis_variant_t::FromInt64(-1), gis_variant_t::FromInt64(0)), -1);
    // Both high halves are 0, so the low halves decide. Read as signed, 0xFFFFFFFF would be -1 and
    // sort below 1.
    EXPECT_EQ(gis_variant_t::Compare(gis_variant_t::FromInt64(0xFFFFFFFFll), gis_variant_t::FromInt64(1)), 1);
    EXPECT_EQ(gis_variant_t::Compare(gis_variant_t::FromString("a"), gis_variant_t::FromString("b")), -1);
    EXPECT_THROW(n.GetString(), decore::Exception);
    gis_variant_t a = n;
    a = s;
    // Self-assignment must not release the string before it is copied.
    a = a;
    EXPECT_EQ(a.GetString(), "abc");
}

TEST(SearchUtils, WidthsSearchesAndOrder) {
    EXPECT_EQ(kvo2x0ixx::BitsNeeded(0), 1);
    EXPECT_EQ(kvo2x0ixx::BitsNeeded(3), 2);
    EXPECT_EQ(kvo2x0ixx::BitsNeeded(4), 3);
    EXPECT_EQ(kvo2x0ixx::BitsNeeded(0xFFFFFFFFu), 32);
    const std::uint32_t v[] = {1, 5, 5, 9};
    // Among duplicates the last one is found: 5 stands at indexes 1 and 2.
    EXPECT_EQ(kvo2x0ixx::FindSortedIndex(5, v, 4), 2);
    EXPECT_EQ(kvo2x0ixx::FindSortedIndex(6, v, 4), -1);
    EXPECT_EQ(kvo2x0ixx::FindSortedIndex(1, v, 0), -1);
    const std::uint8_t x7f[] = {0x7F, 0x00}, x80[] = {0x80, 0x00}, three[] = {0, 0, 0};
    using kvo2x0ixx::ByteString;
    const ByteString entries[] = {{2, x7f}, {2, x80}, {3, three}};
    EXPECT_TRUE(kvo2x0ixx::ByteStringLess(entries[0], entries[1]));  // 0x80 after 0x7F
    EXPECT_TRUE(kvo2x0ixx::ByteStringLess(entries[1], entries[2]));  // shorter first
    EXPECT_FALSE(kvo2x0ixx::ByteStringLess(entries[1], entries[1]));
    EXPECT_EQ(kvo2x0ixx::FindSortedBytes(2, x80, entries, 3), 1);
    EXPECT_EQ(kvo2x0ixx::FindSortedBytes(3, three, entries, 3), 2);
    EXPECT_EQ(kvo2x0ixx::FindSortedBytes(1, three, entries, 3), -1);
    std::uint32_t words[2] = {};
    kvo2x0ixx::SetBit(words, 33);
    // Bit 33 lies in word 33 / 32 = 1 at position 33 % 32 = 1, hence the value 2.
    EXPECT_EQ(words[1], 2u);
}

}  // namespace
