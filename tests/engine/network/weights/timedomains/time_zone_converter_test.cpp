// Element times between universal and local time, with the zone shifts of
// a "timezones" dBASE table read by the network's time-zone table.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/network/weights/timedomains/TimeZoneConverter.h"
#include "tests/engine/network/weights/ElementValues.h"
#include "tests/support/TempDir.h"

namespace {

using weightstest::kNull;
using weightstest::ListProvider;

constexpr double kHour = 1.0 / 24;

// Zones 1 (+2 h), 5 (-5 h) and 7 (+5.5 h).
CMyUnkPtr<CTimeZoneTable> Zones(testsupport::TempDir& dir) {
    return weightstest::ZoneTable(dir, {{1, 2 * kHour}, {5, -5 * kHour}, {7, 5.5 * kHour}});
}

}  // namespace

// Edges read their zone at n / 2 (directed edges 6 and 7 both edge 3);
// the second kind reads its own attribute at n; the result is t + s to
// local time and t - s back.
TEST(TimeZoneConverter, ShiftsByTheElementsZone) {
    testsupport::TempDir dir("tzconvert");
    CVirtualRef<ListProvider> edges(new ListProvider), second(new ListProvider);
    edges->Add(u"Length", {1, 1, 1, 1});
    edges->Add(u"timezoneid", {1.0f, 5.0f, kNull, 7.9f, 4.0f});  // 7.9: zone 7; zone 4 is not in the table
    second->Add(u"TimeZoneID", {5.0f, 1.0f});
    CMyUnkPtr<CTimeZoneConverter> converter;
    CreateCounted<CTimeZoneConverter>(converter);
    ASSERT_TRUE(converter->Init(Zones(dir), edges.Get(), second.Get()));
    const double t = 46000.25;  // 2025-12-09 06:00
    const struct {
        std::uint32_t n, kind;
        bool ok;
        double local;
    } cases[] = {
        {0, 1, true, t + 2 * kHour},    {1, 1, true, t + 2 * kHour},   {2, 1, true, t - 5 * kHour},
        {6, 1, true, t + 5.5 * kHour},  {7, 1, true, t + 5.5 * kHour}, {4, 1, false, 0},  // null zone
        {8, 1, false, 0},                {10, 1, false, 0},              // zone 4 missing; past the records
        {0, 2, true, t - 5 * kHour},    {1, 2, true, t + 2 * kHour},   {2, 2, false, 0},
        {0, 0, false, 0},                {0, 3, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.n) + " kind " + std::to_string(c.kind));
        double local = -1, back = -1;
        ASSERT_EQ(converter->ToLocalTime(c.n, c.kind, &t, &local), c.ok);
        if (!c.ok) {
            EXPECT_EQ(local, -1.0);  // the output stays untouched
            continue;
        }
        EXPECT_DOUBLE_EQ(local, c.local);
        ASSERT_TRUE(converter->ToUniversalTime(c.n, c.kind, &local, &back));
        EXPECT_DOUBLE_EQ(back, t);
    }
}

// Without "TimeZoneID" in the second set only the second kind fails;
// without it in the first set (or without an accessor for it) Init fails.
TEST(TimeZoneConverter, WhereTheAttributeIsMissing) {
    testsupport::TempDir dir("tzmissing");
    const CMyUnkPtr<CTimeZoneTable> zones = Zones(dir);
    CVirtualRef<ListProvider> edges(new ListProvider), none(new ListProvider);
    edges->Add(u"TimeZoneID", {1.0f});
    none->Add(u"Length", {3.0f});
    const double t = 46000.0;
    double out = -1;
    CMyUnkPtr<CTimeZoneConverter> converter;
    CreateCounted<CTimeZoneConverter>(converter);
    for (CAttributeProviderI* second : {static_cast<CAttributeProviderI*>(none.Get()), static_cast<CAttributeProviderI*>(nullptr)}) {
        ASSERT_TRUE(converter->Init(zones, edges.Get(), second));
        EXPECT_TRUE(converter->ToLocalTime(0, 1, &t, &out));
        EXPECT_FALSE(converter->ToLocalTime(0, 2, &t, &out));
    }
    EXPECT_FALSE(converter->Init(zones, none.Get(), edges.Get()));
    EXPECT_FALSE(converter->IsInitialised());
    out = -1;
    EXPECT_FALSE(converter->ToLocalTime(0, 1, &t, &out));
    EXPECT_EQ(out, -1.0);
    edges->refuseAccessors = true;
    EXPECT_FALSE(converter->Init(zones, edges.Get(), nullptr));
    edges->refuseAccessors = false;
    EXPECT_FALSE(converter->Init({}, edges.Get(), nullptr));  // no time-zone table
}
