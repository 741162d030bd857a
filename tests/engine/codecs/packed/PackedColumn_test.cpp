/*
 * Checks the packed columns bit by bit and by decoding them again. A column is driven in two
 * passes over the same values: the scan gathers what its code book needs, and the write pass emits
 * parameters, tree, alphabet and coded values. Written yields the bits for comparison with
 * hand-built ones or with another writer, while Reopened yields a stream for CDeltaFieldCoder.
 * Exact layouts come first, then reuse, shared streams and the factory; real and generated data
 * sets feed the broad comparisons at the end.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <random>
#include <string>

#include "engine/codecs/packed/PackedColumn.h"
#include "tests/engine/codecs/packed/PackedBits.h"

using namespace packed;
using packedtest::Bits;
using packedtest::DecodeInts;
using packedtest::Padded;
using packedtest::Reopened;
using packedtest::Written;

namespace {

// Both passes must see the same values in the same order, because the book made from the scan has
// codes for the scanned classes alone. ASSERT macros return from the enclosing function, which is
// why this one is void; a failure ends this helper but not its caller.
void RunInts(CPackedColumn& c, const std::vector<std::int32_t>& values) {
    c.BeginScan();
    for (std::int32_t v : values) c.ScanInt(v);
    ASSERT_EQ(c.EndScan(), 1);
    c.BeginWrite();
    for (std::int32_t v : values) c.WriteInt(v);
    ASSERT_NE(c.EndWrite(), 0);
}

std::vector<bool> IntColumnBits(const CIntParams& p, const std::vector<std::int32_t>& values) {
    // A new column per call keeps state from earlier lists out of the expected bits.
    return Written([&](CBitStream& s) {
        CPackedIntColumn c;
        c.Attach(p, &s);
        RunInts(c, values);
    });
}

// The three-symbol tree of the worked example: node 0 (4, 1), node 1 (2, 3).
Bits& ThreeSymbolTree(Bits& b) { return b.N(3, 32).N(2, 32).N(4, 3).N(1, 3).N(2, 3).N(3, 3).N(0, 2).N(1, 2).N(2, 2); }

// Numeric field of a dBASE file, as doubles (an independent little reader).
std::vector<double> DbfNumbers(const std::string& path, const std::string& field) {
    std::ifstream in(path, std::ios::binary);
    std::vector<char> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // dBASE numbers are little-endian. The cast to BYTE keeps a char above 0x7F from being
    // sign-extended into the upper bits.
    auto u16 = [&](std::size_t at) { return std::uint32_t(BYTE(data[at])) | std::uint32_t(BYTE(data[at + 1])) << 8; };
    const std::uint32_t records = u16(4) | u16(6) << 16, header = u16(8), length = u16(10);
    // Offset 0 of a record is its deletion flag, so the first field starts at 1.
    std::size_t offset = 1, width = 0;
    // Field descriptors are 32 bytes each, start at offset 32 and end with the byte 0x0D. The name
    // is zero-terminated at the front, and the width is at byte 16.
    for (std::size_t at = 32; data[at] != 0x0D; at += 32) {
        const std::string name(&data[at]);
        if (name == field) {
            width = BYTE(data[at + 16]);
            break;
        }
        offset += BYTE(data[at + 16]);
    }
    std::vector<double> out;
    // A field that was not found leaves width at 0, and the result is then empty.
    for (std::uint32_t r = 0; width && r < records; ++r)
        out.push_back(std::strtod(std::string(&data[header + r * length + offset], width).c_str(), nullptr));
    return out;
}

std::vector<std::int32_t> Ints(const std::vector<double>& v) {
    std::vector<std::int32_t> out;
    // Rounds to the nearest integer, so a number that strtod yields slightly below a whole value
    // is not cut down. Results must fit in 32 bits.
    for (double d : v) out.push_back(static_cast<std::int32_t>(std::llround(d)));
    return out;
}

std::map<std::string, std::vector<std::int32_t>> DataSets() {
    const std::string data = QUILLON_TEST_DATA_DIR;
    std::map<std::string, std::vector<std::int32_t>> sets;
    const std::string roads = data + "/ontario/roads.dbf";
    sets["ROADS_ID"] = Ints(DbfNumbers(roads, "ROADS_ID"));
    sets["CLASS"] = Ints(DbfNumbers(roads, "CLASS"));
    sets["LENGTH"] = Ints(DbfNumbers(roads, "LENGTH"));
    sets["POP"] = Ints(DbfNumbers(data + "/geonames/cities.dbf", "POP"));
    // A fixed seed gives the same engine output in every run, so a failure can be repeated.
    std::mt19937 rng(42);
    std::vector<std::int32_t> uniform, zipf, sorted;
    // Over the full range, neighbouring values can differ by more than an int32 holds, so the
    // coder's differences have to wrap and still decode correctly.
    std::uniform_int_distribution<std::int32_t> any(INT32_MIN, INT32_MAX);
    for (int i = 0; i < 20000; ++i) uniform.push_back(any(rng));
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    // Gives mostly small values with a long tail: 0.5 becomes 2.29 -> 2 -> 1, and 0.1 becomes 15.8
    // -> 15 -> 14.
    for (int i = 0; i < 20000; ++i) zipf.push_back(static_cast<std::int32_t>(std::floor(std::pow(unit(rng), -1.2))) - 1);
    std::int32_t at = -5000;
    std::uniform_int_distribution<std::int32_t> gap(0, 12);
    // Steps of 0 to 12 keep the list in ascending order with some repeats, so the coded
    // differences stay small.
    for (int i = 0; i < 20000; ++i) sorted.push_back(at += gap(rng));
    sets["uniform"] = uniform;
    sets["zipf"] = zipf;
    sets["sorted"] = sorted;
    return sets;
}

}  // namespace

TEST(PackedIntColumn, WorkedExampleFiveFiveSeven) {
    Bits expect;
    expect.S("00000");
    ThreeSymbolTree(expect);
    // Differences from the previous value, starting at 0, are 5, 0 and 2. They fall into classes
    // 9, 0 and 4, which the alphabet lists in ascending order after its count.
    expect.V(3).B(true).V(0).V(4).V(9);
    // 5 is code 0 with raw bit 0, the difference 0 is code 10, and 2 is code 11. In the tree the
    // left child of node 0 is the leaf of class 9, hence its one-bit code.
    expect.S("0 0").S("10").S("11");
    EXPECT_EQ(IntColumnBits(CIntParams(), {5, 5, 7}), Padded(expect));
}

TEST(PackedIntColumn, RepeatBitsSevenSevenEight) {
    CIntParams p;
    p.Repeat = true;
    Bits expect;
    expect.S("10000");
    ThreeSymbolTree(expect);
    // Class 0 is still in the alphabet although the repeated 7 is written as a repeat bit and no
    // code: the scan counts it all the same.
    expect.V(3).B(true).V(0).V(1).V(9);
    // 7 is repeat bit 0, code 0 and raw bit 1; the second 7 is the repeat bit 1 alone; 8 is repeat
    // bit 0 and code 11 for the difference 1.
    expect.S("0 0 1").S("1").S("0 11");
    EXPECT_EQ(IntColumnBits(p, {7, 7, 8}), Padded(expect));
    // A first value 0 is the single repeat bit.
    const std::vector<bool> zero = IntColumnBits(p, {0});
    Bits one;
    one.S("10000").N(1, 32).N(1, 32).N(0, 1).V(1).B(true).V(0).S("1");
    EXPECT_EQ(zero, Padded(one));
}

TEST(PackedIntColumn, BaseAndDivisorGiveSymbolSeventeenAndRawBits) {
    CIntParams p;
    p.HasBase = true;
    p.Base = 100;
    p.HasScale = true;
    p.Scale = 10;
    Bits expect;
    expect.S("0 0 1").V(100).S("1").V(10).S("0");
    expect.N(1, 32).N(1, 32).N(0, 1);  // one symbol
    // The divisor is applied before the base: 1234 / 10 = 123, and 123 - 100 = 23, which is class
    // 17. In binary 23 is 10111, and the three bits between its first and last are the raw 011.
    expect.V(1).B(true).V(17);
    expect.N(3, 3);  // empty code, raw bits 011
    EXPECT_EQ(IntColumnBits(p, {1234}), Padded(expect));
}

// One column codes list after list (each with its own book, so the same
// class symbol sits at another place in each) exactly as fresh columns do,
// and a value its scan did not see is refused.
TEST(PackedIntColumn, ReusedColumnCodesEachListWithItsOwnBook) {
    const std::vector<std::vector<std::int32_t>> lists = {
        // Steps 100 and 200, then 1, 100 and 200: the second book puts both
        // of the first one's symbols one place later.
        {100, 300, 400}, {1, 101, 301}, {5, 5, 7, 1000, -3}, {-3, 1000, 1000, 0, 2, 65536},
        {9}, {}, {1, 2, 4, 8, 16, 32, 64, -64}, {5, 5, 7, 1000, -3}};
    for (bool repeat : {false, true}) {
        CIntParams p;
        p.Repeat = repeat;
        std::vector<bool> fresh;
        for (const auto& list : lists) {
            const std::vector<bool> one = IntColumnBits(p, list);
            // Written pads to a whole word, so both sides are joined from pieces padded alike.
            fresh.insert(fresh.end(), one.begin(), one.end());
        }
        std::vector<bool> reused;
        CPackedIntColumn c;
        for (const auto& list : lists) {
            const std::vector<bool> one = Written([&](CBitStream& s) {
                // Attach and BeginScan must drop the previous list's book. The third list comes
                // again at the end, so leftovers from the lists between them would change its
                // bits.
                c.Attach(p, &s);
                RunInts(c, list);
            });
            reused.insert(reused.end(), one.begin(), one.end());
        }
        EXPECT_EQ(reused, fresh) << "repeat " << repeat;
    }
    Written([&](CBitStream& s) {
        CPackedIntColumn c;
        c.Attach(CIntParams(), &s);
        c.BeginScan();
        // The differences are 1, 1 and 8.
        for (std::int32_t v : {1, 2, 10}) c.ScanInt(v);  // two classes: a real book
        ASSERT_EQ(c.EndScan(), 1);
        c.BeginWrite();
        c.WriteInt(1);
        try {
            // The difference from 1 is 2^20 - 1, far beyond the scanned classes, so the book has
            // no code for it.
            c.WriteInt(1 << 20);
            ADD_FAILURE() << "an unseen value was written";
        } catch (CArchiveException* e) {
            EXPECT_EQ(e->m_cause, 5);
            // The exception is thrown as a pointer, so the handler has to release it.
            e->Delete();
        }
    });
}

TEST(PackedIntColumn, DenseAlphabetIsEveryClassUpToTheLargest) {
    CIntParams p;
    p.TreeOnly = true;
    std::vector<bool> bits;
    CPackedIntColumn probe;
    bits = Written([&](CBitStream& s) {
        probe.Attach(p, &s);
        RunInts(probe, {0, 0, 5});
    });
    // The largest difference, 5, is class 9, so the dense alphabet runs from 0 to 9, although just
    // two classes occur.
    ASSERT_EQ(probe.Alphabet().GetCount(), 10u);
    EXPECT_EQ(probe.Alphabet().GetValue(9), 9u);
    // No alphabet follows the tree: the reader's TreeOnly path decodes it.
    auto s = Reopened([&](CBitStream& w) {
        CPackedIntColumn c;
        c.Attach(p, &w);
        RunInts(c, {0, 0, 5});
    });
    EXPECT_EQ(DecodeInts(*s, 3), (std::vector<std::int32_t>{0, 0, 5}));
    // Parameters, 10-leaf tree (k = 5, w = 4), three codes and one raw bit.
    CSymbolArray dense(CSymbolArray::kFixed);
    for (std::uint32_t i = 0; i < 10; ++i) dense.AppendValue(i);
    // Two 32-bit numbers, then two child links for each of the 9 inner nodes, then 10 leaf
    // symbols. Links number 19 nodes and take 5 bits; symbols 0 to 9 take 4. That makes 64 + 90 +
    // 40 = 194 bits.
    const std::size_t treeBits = 64 + 18 * 5 + 10 * 4;
    // TreeOnly is the one parameter set among the five leading bits.
    EXPECT_EQ(std::count(bits.begin(), bits.begin() + 5, true), 1);
    EXPECT_GE(bits.size(), 5 + treeBits);
}

TEST(PackedColumnFamily, EmptyColumnWritesAValidHead) {
    for (bool dense : {false, true}) {
        CIntParams p;
        p.TreeOnly = dense;
        auto s = Reopened([&](CBitStream& w) {
            CPackedIntColumn c;
            c.Attach(p, &w);
            c.BeginScan();
            EXPECT_EQ(c.EndScan(), 1);
            c.BeginWrite();
            EXPECT_EQ(c.EndWrite(), 1);
            w.WriteUInt32(0xCAFEF00D);
        });
        netcoders::CDeltaFieldCoder coder;
        coder.SetStream(s.get());
        coder.Begin();
        // Begin has to consume exactly the head of the empty column; one bit too many or too few
        // would garble the marker word.
        EXPECT_EQ(s->ReadUInt32(), 0xCAFEF00Du);
    }
}

TEST(PackedColumnFamily, TwoColumnsOnOneStreamInterleave) {
    CIntParams pa, pb;
    pb.Repeat = true;
    const std::vector<std::int32_t> a = {3, -9, 100000, 3}, b = {7, 7, 7, -1};
    auto s = Reopened([&](CBitStream& w) {
        CPackedIntColumn ca, cb;
        ca.Attach(pa, &w);
        cb.Attach(pb, &w);
        ca.BeginScan();
        cb.BeginScan();
        for (std::size_t i = 0; i < a.size(); ++i) ca.ScanInt(a[i]), cb.ScanInt(b[i]);
        ca.EndScan();
        cb.EndScan();
        // BeginWrite puts a column's head on the stream, so the reader must call Begin in this
        // same order.
        ca.BeginWrite();
        cb.BeginWrite();
        for (std::size_t i = 0; i < a.size(); ++i) ca.WriteInt(a[i]), cb.WriteInt(b[i]);
        ca.EndWrite();
        cb.EndWrite();
    });
    netcoders::CDeltaFieldCoder da, db;
    da.SetStream(s.get());
    db.SetStream(s.get());
    da.Begin();  // head 1
    db.Begin();  // head 2
    for (std::size_t i = 0; i < a.size(); ++i) {
        std::uint32_t x = 0, y = 0;
        // Values alternate on the stream, so each coder reads one at a time. Reading ahead would
        // take bits that belong to the other column.
        da.ReadUInt32s(&x, 1);
        db.ReadUInt32s(&y, 1);
        EXPECT_EQ(static_cast<std::int32_t>(x), a[i]);
        EXPECT_EQ(static_cast<std::int32_t>(y), b[i]);
    }
}

TEST(PackedColumnFamily, FactoryReadsTheTemplateParameters) {
    CIntParams p;
    p.Repeat = true;
    p.HasBase = true;
    p.Base = 0xFFFFFFF6u;  // -10
    auto templ = Reopened([&](CBitStream& w) {
        CPackedIntColumn c;
        c.Attach(p, &w);
        RunInts(c, {1, 2, 3});
    });
    const std::vector<bool> direct = IntColumnBits(p, {4, 4, -20});
    const std::vector<bool> made = Written([&](CBitStream& w) {
        // The template supplies its parameters alone. Its values 1, 2, 3 have no influence, as the
        // new column builds a book from its own scan.
        auto c = CreatePackedColumn(1, *templ, &w);
        RunInts(*c, {4, 4, -20});
    });
    EXPECT_EQ(made, direct);
    EXPECT_EQ(coderbits::Failure([&] {
                  // The earlier call moved the stream past the parameters, so it is set back
                  // before kind 7 is tried.
                  templ->Seek(0);
                  CreatePackedColumn(7, *templ, nullptr);
              }),
              "not supported");
}

TEST(PackedColumnFamily, CodesThirteenAndTwentyThreeMakeOneKind) {
    const std::vector<std::string> keys = {"ab", "ab", "c", "ab"};
    auto templ = Reopened([&](CBitStream& w) {
        w.WriteBit(0);
        CVarUIntCoder(5).Write(0, w);
        CVarUIntCoder(5).Write(8, w);
    });
    std::vector<std::vector<bool>> streams;
    for (int code : {13, 23}) {
        // Both codes read the same parameters, so the template has to be rewound for each.
        templ->Seek(0);
        streams.push_back(Written([&](CBitStream& w) {
            auto c = CreatePackedColumn(code, *templ, &w);
            c->BeginScan();
            for (const auto& k : keys) c->Scan({static_cast<std::uint32_t>(8 * k.size()), k.data()});
            ASSERT_EQ(c->EndScan(), 1);
            c->BeginWrite();
            for (const auto& k : keys) c->Write({static_cast<std::uint32_t>(8 * k.size()), k.data()});
            ASSERT_EQ(c->EndWrite(), 1);
        }));
    }
    EXPECT_EQ(streams[0], streams[1]);
}

TEST(PackedTextColumn, BytesThenZeroAndTooLongRefused) {
    STextParams p;
    p.maxBytes = 4;
    const std::vector<bool> bits = Written([&](CBitStream& w) {
        CPackedTextColumn c;
        c.Attach(p, &w);
        c.BeginScan();
        c.Scan({16, "ab"});
        c.Scan({0, ""});
        ASSERT_EQ(c.EndScan(), 1);
        c.BeginWrite();
        c.Write({16, "ab"});
        c.Write({0, ""});
        EXPECT_EQ(c.EndWrite(), 1);
    });
    // Counts: 0 twice, a and b once: 0 is a one-bit code, a and b two bits.
    Bits head;
    head.S("00").V(4);
    ASSERT_GE(bits.size(), head.Size());
    // Compares the parameters alone: two clear flags and the size limit 4.
    EXPECT_TRUE(std::equal(head.Raw().begin(), head.Raw().end(), bits.begin()));
    CPackedTextColumn c;
    CBitStream w(0);
    w.OpenMemory(64, 16);
    c.Attach(p, &w);
    c.BeginScan();
    // 40 bits are five bytes, one over the limit. The scan already refuses them, before the stream
    // has received anything.
    EXPECT_EQ(coderbits::Failure([&] { c.Scan({40, "abcde"}); }), "not supported");
}

TEST(PackedIntColumn, RoundTripsRealAndRandomDataForEveryParameterSet) {
    for (const auto& [name, values] : DataSets()) {
        ASSERT_FALSE(values.empty()) << name;
        // The four low bits of mask switch repeat, base, divisor and dense alphabet, which covers
        // the 16 combinations.
        for (int mask = 0; mask < 16; ++mask) {
            CIntParams p;
            p.Repeat = mask & 1;
            p.HasBase = mask & 2;
            p.Base = p.HasBase ? static_cast<std::uint32_t>(values[values.size() / 2]) : 0;
            p.HasScale = mask & 4;
            p.Scale = p.HasScale ? 10 : 0;
            p.TreeOnly = mask & 8;
            auto s = Reopened([&](CBitStream& w) {
                CPackedIntColumn c;
                c.Attach(p, &w);
                RunInts(c, values);
            });
            const std::vector<std::int32_t> back = DecodeInts(*s, values.size());
            for (std::size_t i = 0; i < values.size(); ++i) {
                // Integer division drops the last digit towards zero, so 57 comes back as 50 and
                // -57 as -50. The base does not show up here because the reader adds it back.
                const std::int32_t expect = p.HasScale ? values[i] / 10 * 10 : values[i];
                ASSERT_EQ(back[i], expect) << name << " mask " << mask << " at " << i;
            }
        }
    }
}

// Compares WriteIntColumn with the two-pass column under default parameters. The comparison is by
// bits, not by decoded values, so the book and the choice among equally long codes must agree too.
TEST(PackedIntColumn, DirectWriterWritesWhatTheColumnWrites) {
    std::vector<std::pair<std::string, std::vector<std::int32_t>>> cases = {
        {"empty", {}},
        {"one", {7}},
        {"zero", {0}},
        {"equal", {5, 5, 5, 5}},
        {"extremes", {INT32_MIN, INT32_MAX, INT32_MIN, 0, -1, INT32_MAX, 1}},
        {"worked example", {5, 5, 7}},
    };
    // Class counts 1, 1, 2, 3, 5, ... make the deepest tree a few values can.
    std::vector<std::int32_t> skewed;
    std::uint32_t at = 0;  // wraps: the values are the low 32 bits of the running sum
    // a runs through the Fibonacci numbers, and step 1 << c gives each c a class of its own. With
    // such counts, merging the two smallest adds one level at a time.
    for (std::uint32_t c = 0, a = 1, b = 1; c < 20; ++c, b += a, a = b - a)
        for (std::uint32_t k = 0; k < a; ++k) skewed.push_back(static_cast<std::int32_t>(at += 1u << c));
    cases.emplace_back("skewed", skewed);
    std::mt19937 rng(3);
    for (const auto& [name, values] : DataSets()) {
        cases.emplace_back(name, values);
        for (std::size_t n = 1; n <= 40; ++n) {
            // Needs sets of more than 40 values, since the remainder is taken by size minus n.
            const std::size_t from = rng() % (values.size() - n);
            cases.emplace_back(name + " slice", std::vector<std::int32_t>(values.begin() + from, values.begin() + from + n));
        }
    }
    for (const auto& [name, values] : cases)
        for (std::uint32_t lead : {0u, 3u}) {
            // Three leading bits put the column off the byte and word boundaries; with a lead of 0
            // nothing is written before it.
            const std::uint32_t leading = 0b101;
            const std::vector<bool> expect = Written([&](CBitStream& s) {
                s.WriteBits(&leading, lead);
                CPackedIntColumn c;
                c.Attach(CIntParams(), &s);
                RunInts(c, values);
            });
            const std::vector<bool> got = Written([&](CBitStream& s) {
                s.WriteBits(&leading, lead);
                // Takes the whole list at once, so there are no separate passes for the caller to
                // keep in step. The empty case hands over a count of 0.
                WriteIntColumn(values.data(), values.size(), s);
            });
            ASSERT_EQ(got, expect) << name << " of " << values.size() << " values, " << lead << " bits before";
        }
}
