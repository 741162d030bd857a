/*
 * Pins the table of column codings and the arithmetic that maps coordinates to grid numbers. The
 * table part compares each row with an expected one and then goes through the lookups and
 * factories that take a GUID, so a changed identifier, order or default parameter shows up as a
 * failure. The quantizer part checks hand-worked values first, then random coordinates against two
 * yardsticks: the distance to the neighbouring grid points, and a full extended-precision
 * computation written out here. The array accessor over the caller's memory is tested on the side.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>

#include "engine/Compressor/CompressionKinds.h"
#include "tests/engine/Compressor/CodingTestUtil.h"

namespace {

using namespace codingtest;

// Each field is printed as upper-case hex of fixed width, so comparing two texts orders them like
// the numbers in them. The text takes 38 characters plus the terminator, which fits in 40.
std::string GuidText(const GUID& g) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", g.Data1, g.Data2, g.Data3, g.Data4[0],
                  g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
    return buf;
}

// One expected row. v9Only means that the table row must carry a message for V2, and the row's
// position must equal the numeric value of its CdfKind.
struct KindRow {
    const char* guid;
    const char* name;
    bool v9Only;
    bool wide;
};

const KindRow kRows[kCompressionKindCount] = {
    {"{0E64875A-36DB-41C6-A3C3-903230C0B589}", "Fix", false, false},
    {"{0EA100F5-6463-4C5C-A2A7-006C6CF187EA}", "RleNL32", false, false},
    {"{0F5BEE0B-7929-4836-AE31-688FE185842C}", "Line", false, false},
    {"{13E66F4A-9927-43C1-ACCE-C729231A4698}", "Point64", true, true},
    {"{1C6E5DB8-9382-4E74-8EFD-D9302C22768D}", "SepLine64", true, true},
    {"{32342E11-866E-4AF2-83A9-BFCF772DCA71}", "Zip", false, false},
    {"{6983D415-46F5-4D4C-811A-9F5FD6558C14}", "Range", false, false},
    {"{7E606015-EC12-4097-BDD6-AACA7AB65561}", "Line64", true, true},
    {"{8DF92473-4CD6-4BB5-BE23-9B2B08ED8DBF}", "Symbol", false, false},
    {"{9710052E-4565-493D-BDCB-5273C15C0C4C}", "NL64", false, false},
    {"{A5B23CCE-37FD-4338-A8EB-819B301EE4F1}", "Dbl", true, false},
    {"{AC7853B4-C7DF-471D-925A-21C9D35F96E5}", "RleWord", false, false},
    {"{AF2D5381-EEF3-4632-BD25-F8BD21F9755E}", "SepLine", false, false},
    {"{B987C269-FDEF-4B90-85C8-8EDC59F711B9}", "Point", false, false},
    {"{C05B437A-F77B-4CF9-841D-B5A0FF2648D8}", "RleSymbol", false, false},
    {"{C502389F-F7EA-4F9A-BBED-0DF813B4A516}", "SepSymbol", false, false},
    {"{C682F4E4-5B79-421F-A3CC-1CA9632D5044}", "NL32", false, false},
    {"{CF0843E2-572B-4934-98EF-365150272882}", "RleNL64", false, false},
    {"{D3B0716B-A9EB-4AC1-84ED-2F13F459CCE0}", "FreqWord", false, false},
    {"{DA04F9E9-58D7-451C-8227-427819ECE1DA}", "Word", false, false},
    {"{EE15BFD1-B078-48C0-B990-240F3B80D603}", "Blob", true, false},
    {"{F247BC09-278F-4D3B-A46E-87781219948E}", "RleFreqWord", false, false},
    {"{F782AFFD-58A7-4F88-B920-8C51296B9916}", "BBox", false, false},
    {"{F9D26385-96E4-46EA-8847-D2032C7F9354}", "Time", true, false},
    {"{FB77A6C5-84EE-4BF7-BE41-3F634D20D352}", "BBox64", true, true},
};

TEST(CompressionKinds, TableIsTheFileFormat) {
    const CompressionKindInfo* table = CompressionKindTable();
    for (int i = 0; i < kCompressionKindCount; ++i) {
        SCOPED_TRACE(kRows[i].name);
        EXPECT_EQ(GuidText(table[i].guid), kRows[i].guid);
        EXPECT_STREQ(table[i].name, kRows[i].name);
        EXPECT_EQ(static_cast<int>(table[i].kind), i);
        EXPECT_EQ(table[i].v2Message != nullptr, kRows[i].v9Only);
        EXPECT_EQ(table[i].wide, kRows[i].wide);
        // The lookup must return the table's own row, not a copy, because the addresses are
        // compared.
        EXPECT_EQ(FindCompressionKind(table[i].guid), &table[i]);
        // Every coding has both halves in this build.
        EXPECT_TRUE(table[i].create && table[i].decoder);
        if (i) {
            // Strictly ascending order also rules out two rows with the same GUID.
            EXPECT_LT(GuidText(table[i - 1].guid), GuidText(table[i].guid));
        }
    }
    // Flipping the lowest bit of the last byte turns the NL32 identifier ending in 5044 into one
    // ending in 5045, so a lookup that compared fewer than all 16 bytes could still find a row.
    GUID unknown = table[16].guid;
    unknown.Data4[7] ^= 1;
    EXPECT_EQ(FindCompressionKind(unknown), nullptr);
    EXPECT_EQ(CreateCdfCompressor(unknown, nullptr), nullptr);
    EXPECT_EQ(CreateDecompressor(&unknown, true), nullptr);
    EXPECT_EQ(CreateDecompressor(nullptr, true), nullptr);
}

TEST(CompressionKinds, StoredFormOfAKind) {
    // {0E64875A-36DB-41C6-A3C3-903230C0B589} as stored beside a column: Data1,
    // Data2, Data3 little-endian, then the last eight bytes as they stand.
    const std::uint8_t stored[16] = {0x5A, 0x87, 0x64, 0x0E, 0xDB, 0x36, 0xC6, 0x41, 0xA3, 0xC3, 0x90, 0x32, 0x30, 0xC0, 0xB5, 0x89};
    GUID g;
    // The fields are copied one by one, which on a little-endian machine turns 5A 87 64 0E into
    // Data1 = 0x0E64875A.
    std::memcpy(&g.Data1, stored, 4);
    std::memcpy(&g.Data2, stored + 4, 2);
    std::memcpy(&g.Data3, stored + 6, 2);
    std::memcpy(g.Data4, stored + 8, 8);
    const CompressionKindInfo* row = FindCompressionKind(g);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->kind, CdfKind::Fix);
}

TEST(CompressionKinds, CompressorsStartWithDefaultParameters) {
    for (CdfKind k : {CdfKind::NL32, CdfKind::NL64, CdfKind::RleNL32, CdfKind::RleNL64, CdfKind::Range, CdfKind::Zip,
                      CdfKind::Word, CdfKind::RleWord, CdfKind::Symbol, CdfKind::RleSymbol, CdfKind::SepSymbol,
                      CdfKind::FreqWord, CdfKind::RleFreqWord, CdfKind::Blob, CdfKind::Time, CdfKind::Fix}) {
        Ref<ICdfCompressor> c(CreateCdfCompressor(KindGuid(k), nullptr));
        ASSERT_TRUE(c);
        // The set is read from a fresh compressor before anything is assigned, so these are the
        // values a caller gets by leaving the parameters alone.
        const CdfParamSet* p = c->GetParams();
        EXPECT_EQ(p->atomSize, 2);
        EXPECT_EQ(p->separator, 32);
        EXPECT_EQ(p->precision, 15);
        EXPECT_EQ(p->nullAtom, 1);
        EXPECT_EQ(p->nullValue, 0x7FFFFFFFFFFFFFFFll);
        EXPECT_FALSE(p->flag1);
        EXPECT_TRUE(p->allowRuns);
        EXPECT_FALSE(p->keepMilliseconds || p->flag4 || p->firstPrevFlag || p->firstPointBasedOnFlag);
    }
}

TEST(Quantize, NearestGridPointTiesDown) {
    struct Case {
        double v, s, o;
        std::int64_t want;
    };
    // A value is shifted by the origin, scaled and rounded: 1000.05 becomes (1000.05 - 1000) x 100
    // = 5. Ties go towards minus infinity, so 2.5 gives 2 and -2.5 gives -3.
    const Case cases[] = {
        {2.4, 1, 0, 2}, {2.5, 1, 0, 2}, {2.6, 1, 0, 3}, {-2.5, 1, 0, -3}, {3.0, 1, 0, 3},
        {1000.05, 100, 1000, 5}, {0.3, 10, 0, 3}, {-0.25, 2, 0, -1}, {1e30, 1, 0, 0x7FFFFFFF},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.v);
        // 1e30 is clamped to the largest signed 32-bit number. The 64-bit result has other limits,
        // so it is not compared.
        if (c.want == 0x7FFFFFFF) {
            EXPECT_EQ(Quantize32(c.v, c.s, c.o), 0x7FFFFFFF);
            continue;
        }
        EXPECT_EQ(Quantize32(c.v, c.s, c.o), c.want);
        EXPECT_EQ(Quantize64(c.v, c.s, c.o), c.want);
    }
    CdfParamSet p;
    p.originX = 10;
    p.originY = -10;
    p.originZ = 0.5;
    // Each axis takes its own origin from the set, and the caller gives the scale: (12.5 - 10) x 1
    // = 2.5 gives 2, (-12.5 + 10) x 1 = -2.5 gives -3, and (0.75 - 0.5) x 4 gives 1.
    EXPECT_EQ(p.QuantizeX(12.5, 1), 2);
    EXPECT_EQ(p.QuantizeY64(-12.5, 1), -3);
    EXPECT_EQ(p.QuantizeZ64(0.75, 4), 1);
}

// Both the double path and the extended one: random coordinates on the
// grids the writers use (2^30 cells over an extent), and values a hair off
// the midpoint between two cells, must give the grid point whose
// reconstruction is nearest.
TEST(Quantize, NearestGridPointOnEitherSideOfTheShortCut) {
    std::mt19937_64 random(7);
    struct Grid {
        double origin, extent;
    };
    const Grid grids[] = {{-180, 360}, {0, 1e-3}, {913000.25, 250000}, {-1e7, 2e7}, {1e9, 1e-2}};
    for (const Grid& g : grids) {
        const double s = 1073741824.0 / g.extent;
        std::uniform_real_distribution<double> pick(g.origin, g.origin + g.extent);
        for (int i = 0; i < 20000; ++i) {
            double v = pick(random);
            if (i % 4 == 1) {
                // Near a midpoint: the cell's centre line plus or minus a few ulps.
                const double k = std::floor((v - g.origin) * s);
                v = std::nextafter(g.origin + (k + 0.5) / s, i % 8 == 1 ? 1e300 : -1e300);
            }
            const std::int32_t r = Quantize32(v, s, g.origin);
            // Grid numbers here run up to about 2^30, so both widths must agree without clamping.
            EXPECT_EQ(Quantize64(v, s, g.origin), r);
            auto dist = [&](std::int64_t k) {
                return std::fabs(static_cast<long double>(g.origin) + static_cast<long double>(k) / s - v);
            };
            // Reconstructions in double differ from the exact grid values by
            // rounding only: a neighbour may be nearer by at most that.
            const long double slack = std::max(std::fabs(v), std::fabs(g.origin)) * 0x1p-50L + 0x1p-1000L;
            ASSERT_LE(dist(r), dist(r - 1) + slack) << std::hexfloat << v << " on grid " << g.origin;
            ASSERT_LE(dist(r), dist(r + 1) + slack) << std::hexfloat << v << " on grid " << g.origin;
        }
    }
}

// The full computation alone (extended precision, then the neighbour whose
// reconstruction lies nearer): the short cut must give its answer exactly
// wherever it is taken.
template <class Int>
Int QuantizeInFull(double v, double s, double o) {
    using Lim = std::numeric_limits<Int>;
    // Adding 0.5 before floor sends a tie to the upper point; the comparison below brings it down
    // again. For 2.5 on the unit grid x is 3, and 2 * 2.5 <= 3 + 2 then selects 2.
    const long double x = std::floor((static_cast<long double>(v) - o) * static_cast<long double>(s) + 0.5L);
    if (std::isnan(x)) return 0;
    // Clamping comes before the cast, since converting a floating value outside Int's range is
    // undefined.
    if (x <= static_cast<long double>(Lim::min())) return Lim::min();
    if (x >= static_cast<long double>(Lim::max())) return Lim::max();
    const Int r = static_cast<Int>(x);
    // Distances are judged by the reconstruction in plain double, which can disagree with the
    // extended result near a midpoint; this is why the neighbour is tried as well. The tests
    // against Lim keep r - 1 and r + 1 from overflowing.
    auto recon = [&](Int k) { return o + static_cast<double>(k) / s; };
    const double f = recon(r);
    if (v < f && r > Lim::min()) return 2 * v <= f + recon(r - 1) ? r - 1 : r;
    if (v > f && r < Lim::max()) return f + recon(r + 1) <= 2 * v ? r + 1 : r;
    return r;
}

// Grids whose coordinates times the scale lie between 2^32 and 2^35 cells
// (metres of a national grid on 2^31 cells over the frame, origins far from
// zero): random values, values a few ulps off a midpoint, and values on a
// grid point give the full computation's grid value in both widths.
TEST(Quantize, ShortCutGivesTheFullComputationsValueOnLargeGrids) {
    std::mt19937_64 random(11);
    struct Grid {
        double origin, extent, cells;
    };
    const Grid grids[] = {{1386700.0, 335000.0, 2147418112.0}, {5.0e6, 1.5e6, 2147418112.0},
                          {-1.2e6, 4.0e5, 1.6e9},              {4.0e6, 1.0e3, 1073741824.0}, {1e9, 10.0, 1073741824.0}};
    for (const Grid& g : grids) {
        const double s = g.cells / g.extent;
        std::uniform_real_distribution<double> pick(g.origin, g.origin + g.extent);
        for (int i = 0; i < 40000; ++i) {
            double v = pick(random);
            const double k = std::floor((v - g.origin) * s);
            // Of every four values one stays random, one is a double right beside a midpoint, one
            // is the midpoint as computed in double, and one is a grid point; k comes from the
            // random value before it is replaced.
            if (i % 4 == 1) v = std::nextafter(g.origin + (k + 0.5) / s, i % 8 == 1 ? 1e300 : -1e300);
            if (i % 4 == 2) v = g.origin + (k + 0.5) / s;
            if (i % 4 == 3) v = g.origin + k / s;
            ASSERT_EQ(Quantize32(v, s, g.origin), QuantizeInFull<std::int32_t>(v, s, g.origin))
                << std::hexfloat << v << " on grid " << g.origin << " scale " << s;
            ASSERT_EQ(Quantize64(v, s, g.origin), QuantizeInFull<std::int64_t>(v, s, g.origin))
                << std::hexfloat << v << " on grid " << g.origin << " scale " << s;
        }
    }
}

TEST(CGenTypeAccessor, ViewsTheCallersArray) {
    // An empty array still gives an accessor object, with a count of zero and no array.
    Ref<CTypeAccessor<int>> empty(CreateIntAccessor(nullptr, 0));
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->GetCount(), 0);
    EXPECT_FALSE(empty->Next());
    EXPECT_EQ(empty->GetArray(), nullptr);
    std::int64_t v[3] = {1, 2, 3};
    Ref<CTypeAccessor<std::int64_t>> a(CreateInt64Accessor(v, 3));
    // The caller's own pointer comes back, so the array has to outlive the accessor.
    EXPECT_EQ(a->GetArray(), v);
    EXPECT_FALSE(a->HasNullFlags());
    // The accessor starts on the first value, so three values allow two moves.
    EXPECT_TRUE(a->Next());
    EXPECT_TRUE(a->Next());
    EXPECT_FALSE(a->Next());
    CdfValue rec;
    EXPECT_FALSE(a->GetValue(&rec));
}

TEST(CompressionKinds, V9OnlyKindsAndTheirMessages) {
    // The texts are compared letter for letter as spelled, and the three 64-bit line and box kinds
    // share one.
    EXPECT_STREQ(CompressionKindOf(CdfKind::Point64).v2Message, "Point64Compressor in V2 does not supported");
    EXPECT_STREQ(CompressionKindOf(CdfKind::Dbl).v2Message, "Double compessor not supported (V2 version)");
    EXPECT_STREQ(CompressionKindOf(CdfKind::Blob).v2Message, "Blob in V2-version does not supported");
    EXPECT_STREQ(CompressionKindOf(CdfKind::Time).v2Message, "TimeDate compressor not supported (V2 version)");
    for (CdfKind k : {CdfKind::Line64, CdfKind::SepLine64, CdfKind::BBox64})
        EXPECT_STREQ(CompressionKindOf(k).v2Message, "Line64Compressor in V2 does not supported");
}

}  // namespace
