/*
 * Checks columns that collapse equal consecutive keys into runs, by writing them to a bit stream
 * and reading the result back, either raw or through the run-of-integers record coder. A column
 * works in two passes: the scan pass sees the keys and fixes the runs, then the write pass must be
 * given the same keys again. A run's stored length is the number of repeats after its first key,
 * so a lone key has length 0. The last tests cover write passes that disagree with the scan and
 * keys over the size limit.
 */
#include <gtest/gtest.h>

#include <random>

#include "engine/codecs/packed/RunColumns.h"
#include "engine/network/model/coders/RecordCoders.h"
#include "tests/engine/codecs/packed/PackedBits.h"

using namespace packed;
using packedtest::Reopened;
using packedtest::Written;

namespace {

// ASSERT_EQ returns from this helper only, so after a failed scan the calling test runs on.
void Scan(CPackedColumn& c, const std::vector<std::int32_t>& keys) {
    c.BeginScan();
    for (std::int32_t k : keys) c.ScanInt(k);
    ASSERT_EQ(c.EndScan(), 1);
}

// Reads a kind-11 stream back: the run record, then per run its key and
// length through two integer decoders.
std::vector<std::pair<std::int32_t, std::uint32_t>> ReadRuns(CBitStream& s, std::size_t runs) {
    // The record comes first in the stream, then the heads of both decoders, lengths before keys.
    // Inside a run the order turns round, key before length; a swap in either place would hand one
    // decoder the other's bits.
    SRunIntParams record;
    record.Read(s);
    netcoders::CDeltaFieldCoder lengths, keys;
    lengths.SetStream(&s);
    keys.SetStream(&s);
    lengths.Begin();
    keys.Begin();
    std::vector<std::pair<std::int32_t, std::uint32_t>> out;
    for (std::size_t i = 0; i < runs; ++i) {
        std::uint32_t k = 0, n = 0;
        keys.ReadUInt32s(&k, 1);
        lengths.ReadUInt32s(&n, 1);
        out.emplace_back(static_cast<std::int32_t>(k), n);
    }
    return out;
}

}  // namespace

TEST(RunColumns, RunsOfEqualConsecutiveKeys) {
    SRunIntParams p;
    CPackedRunIntColumn c;
    auto s = Reopened([&](CBitStream& w) {
        c.Attach(p, &w);
        Scan(c, {5, 5, 5, 7, 5});
        // 5, 5, 5 is one key with 2 repeats. The last 5 starts a new run because only neighbours
        // are compared.
        EXPECT_EQ(c.Runs(), (std::vector<std::uint32_t>{2, 0, 0}));
        c.BeginWrite();
        for (std::int32_t k : {5, 5, 5, 7, 5}) c.WriteInt(k);
        EXPECT_EQ(c.EndWrite(), 1);
    });
    using R = std::vector<std::pair<std::int32_t, std::uint32_t>>;
    EXPECT_EQ(ReadRuns(*s, 3), (R{{5, 2}, {7, 0}, {5, 0}}));

    // One record: one run of length 0. No record: the heads only.
    auto one = Reopened([&](CBitStream& w) {
        CPackedRunIntColumn d;
        d.Attach(p, &w);
        Scan(d, {-42});
        d.BeginWrite();
        d.WriteInt(-42);
        EXPECT_EQ(d.EndWrite(), 1);
    });
    EXPECT_EQ(ReadRuns(*one, 1), (R{{-42, 0}}));
    auto none = Reopened([&](CBitStream& w) {
        CPackedRunIntColumn d;
        d.Attach(p, &w);
        Scan(d, {});
        d.BeginWrite();
        EXPECT_EQ(d.EndWrite(), 1);
        // The marker shows that reading zero runs consumes exactly what the empty column wrote.
        w.WriteUInt32(0x5EED);
    });
    ReadRuns(*none, 0);
    EXPECT_EQ(none->ReadUInt32(), 0x5EEDu);
}

// Kind 11 read back record by record through the run-of-integers record
// coder, under every run record and with skips.
TEST(RunColumns, RunsOfIntegersReadBackThroughTheRecordCoder) {
    std::mt19937 rng(5);
    std::vector<std::vector<std::int32_t>> lists = {{5, 5, 5, 7, 5}, {-42}, {}};
    std::vector<std::int32_t> runs;
    while (runs.size() < 5000) {
        // One draw in eight is any 32-bit value, the rest lie in 0 to 49. Two draws in a row may
        // pick the same key and then form one longer run.
        const std::int32_t key = rng() % 8 == 0 ? static_cast<std::int32_t>(rng()) : static_cast<std::int32_t>(rng() % 50);
        for (std::uint32_t n = 1 + rng() % (rng() % 4 == 0 ? 300 : 6); n > 0; --n) runs.push_back(key);
    }
    lists.push_back(runs);
    // The three bits of mask switch the key parameter, the length base and the key base
    // separately; mask 5, for example, sets the first and the last.
    for (int mask = 0; mask < 8; ++mask) {
        SRunIntParams p;
        p.keyHasParameter = mask & 1;
        p.keyParameter = 9;
        p.lengthHasBase = mask & 2;
        p.lengthBase = 1;
        p.keyHasBase = mask & 4;
        // The field is unsigned, so -100 is held modulo 2^32 as 4294967196.
        p.keyBase = static_cast<std::uint32_t>(-100);
        for (const auto& keys : lists) {
            for (int skipping = 0; skipping < 2; ++skipping) {
                auto s = Reopened([&](CBitStream& w) {
                    CPackedRunIntColumn c;
                    c.Attach(p, &w);
                    Scan(c, keys);
                    c.BeginWrite();
                    for (std::int32_t k : keys) c.WriteInt(k);
                    EXPECT_EQ(c.EndWrite(), 1);
                });
                netcoders::CRunIntRecordCoder coder;
                coder.SetStream(s.get());
                coder.Begin();
                EXPECT_EQ(coder.RunRecord().FlagB, p.keyHasParameter);
                EXPECT_EQ(coder.RunRecord().FlagC, p.keyHasBase);
                for (std::size_t i = 0; i < keys.size(); ++i) {
                    // Skips positions 2, 6, 10 and so on. In {5, 5, 5, 7, 5} that is the last 5 of
                    // the first run, so position 3 gives 7 only if Skip uses up one repeat just as
                    // Read does.
                    if (skipping && i % 4 == 2) {
                        coder.Skip();
                        continue;
                    }
                    std::int32_t v = 0;
                    netcoders::CCodedValue value;
                    value.dest = &v;
                    coder.Read(value);
                    ASSERT_EQ(v, keys[i]) << mask << " at " << i;
                }
                EXPECT_TRUE(coder.End());
            }
        }
    }
}

TEST(RunColumns, IntegerPairsAreTwoKeysARecord) {
    SRunIntParams p;
    CPackedIntPairColumn c;
    auto s = Reopened([&](CBitStream& w) {
        c.Attach(p, &w);
        // A record is 64 bits, two 32-bit keys taken in order, so the column sees 1, 1, 1, 2. The
        // run of 1s crosses the record boundary: key 1 with 2 repeats, then key 2 with none.
        const std::int32_t r[2][2] = {{1, 1}, {1, 2}};
        c.BeginScan();
        for (const auto& x : r) c.Scan({64, x});
        ASSERT_EQ(c.EndScan(), 1);
        c.BeginWrite();
        for (const auto& x : r) c.Write({64, x});
        EXPECT_EQ(c.EndWrite(), 1);
    });
    using R = std::vector<std::pair<std::int32_t, std::uint32_t>>;
    EXPECT_EQ(ReadRuns(*s, 2), (R{{1, 2}, {2, 0}}));
}

TEST(RunColumns, WritePassMustSeeTheScanPassKeys) {
    CBitStream w(0);
    w.OpenMemory(4096, 64);
    SRunIntParams p;
    CPackedRunIntColumn c;
    c.Attach(p, &w);
    Scan(c, {5, 5, 5, 7});
    c.BeginWrite();
    // The scan found 5 with 2 repeats, so a third 5 is due. The 7 throws on the spot, and EndWrite
    // still answers 0 afterwards.
    c.WriteInt(5);
    c.WriteInt(5);
    EXPECT_EQ(coderbits::Failure([&] { c.WriteInt(7); }), "archive 5");
    EXPECT_EQ(c.EndWrite(), 0);

    // A write pass that ends early: no throw, EndWrite answers 0.
    CPackedRunIntColumn d;
    d.Attach(p, &w);
    Scan(d, {5, 5, 7});
    d.BeginWrite();
    d.WriteInt(5);
    d.WriteInt(5);
    EXPECT_EQ(d.EndWrite(), 0);
}

TEST(RunColumns, TextAndDictionaryKeysLongerThanTheMaximumAreRefused) {
    CBitStream w(0);
    w.OpenMemory(4096, 64);
    SRunTextParams tp;
    // Sizes are passed in bits: 3 bytes admit 24, and 32 is refused already in the scan pass.
    tp.keyMaxBytes = 3;
    CPackedRunTextColumn t;
    t.Attach(tp, &w);
    t.BeginScan();
    t.Scan({24, "abc"});
    EXPECT_EQ(coderbits::Failure([&] { t.Scan({32, "abcd"}); }), "not supported");
    SRunDictParams dp;
    dp.keyMaxBytes = 2;
    CPackedRunDictColumn d;
    d.Attach(dp, &w);
    d.BeginScan();
    // 17 bits need a third byte, so a single bit over the 2-byte limit is enough for refusal.
    EXPECT_EQ(coderbits::Failure([&] { d.Scan({17, "abc"}); }), "not supported");
}
