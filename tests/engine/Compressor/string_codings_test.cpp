// Exact layouts of the word and symbol codings: the all-null columns, the
// place of values and repeat counts, and the null conventions of V2 and V9.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "engine/Decompressor/ValueDecoders.h"
#include "engine/core/runtime/MemManager.h"
#include "tests/engine/Compressor/CodingTestUtil.h"

namespace {

using namespace codingtest;

std::vector<std::uint8_t> EncodeTexts(CdfKind kind, bool v9, const std::vector<const char16_t*>& values, bool allowRuns = true) {
    Ref<ICdfCompressor> c(CreateCdfCompressor(KindGuid(kind), nullptr));
    c->GetParams()->allowRuns = allowRuns;
    std::vector<CdfValue> recs(values.size());
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (!values[i]) continue;  // null
        recs[i].kind = CdfValueKind::WideString;
        recs[i].text = decore::str_t(values[i]);
    }
    Ref<RecordAccessor> a(new RecordAccessor(recs));
    Ref<CdfBufStream> s(CdfBufStream::Create(v9));
    c->Compress(a.get(), v9, s.get());
    return std::vector<std::uint8_t>(s->GetData(), s->GetData() + s->GetLength());
}

std::string Bits(const std::vector<std::uint8_t>& bytes, int from = 0) {
    return BitString(bytes.data() + from / 8, static_cast<int>(bytes.size()) * 8 - from);
}
std::string Strip(std::string s) {
    s.erase(std::remove(s.begin(), s.end(), ' '), s.end());
    return s;
}

// Lengths of the decoded rows (0 = null).
std::vector<int> Lengths(CdfKind kind, bool v9, const std::vector<std::uint8_t>& bytes, int rows, std::uint32_t* flags = nullptr) {
    CDecodedBlock out;
    Decode(kind, v9, bytes, rows, out);
    std::vector<int> lens;
    for (int i = 0; i < rows; ++i) {
        CDecodedBytesRecord r;
        std::memcpy(&r, out.values.GetData() + 16 * i, sizeof r);
        lens.push_back(r.length);
    }
    if (flags) *flags = out.flags;
    return lens;
}

TEST(StringLayout, AllNullColumns) {
    const std::vector<const char16_t*> nulls(3, nullptr);
    struct Case {
        CdfKind kind;
        bool v9;
        const char* bits;  // from the first coded bit, zero padding to the byte cut
    };
    const Case cases[] = {
        // V2 Word: one-leaf tree, table of the single null word, no values.
        {CdfKind::Word, false, "0 010000 100000 1 100000  100000 100000 0  100000 010000 100000 0 100000 1000000000000000"},
        {CdfKind::RleWord, false, "0 0 1 010000 0 1 100000 100000 0  0 010000 100000 1 100000  100000 100000 0  100000 010000 100000 0 100000 1000000000000000"},
        // V9 Word: null entry position 0, a tree of the null leaf alone.
        {CdfKind::Word, true, "1 000000 010000 000000 100000 100000 0"},
        // V2 Symbol: every value is {nullAtom}: two leaves, terminator code 0,
        // nullAtom code 1; one run of the bits 1 0 and two unary repeats.
        {CdfKind::Symbol, false, "1 010000 100000 1 100000  010000 100000 10 01 0 1  010000 010000 010000 "
                                 "0100000 0000000000000000 0000000 1000000000000000  10 11 0"},
        // V2 FreqWord: as V2 Symbol with the separator-mode bit and the
        // alphabet's length steps.
        {CdfKind::FreqWord, false, "1 010000 100000 1 100000 0  010000 100000 10 01 0 1  010000 010000 010000 "
                                   "10 0000000000000000 0 1000000000000000  10 11 0"},
        {CdfKind::FreqWord, true, "1 010000 000000 0 000000 0000 111"},
        // V9 Symbol: the null bit array head (raw), an empty tree, then
        // after the alignment the 3 null bits.
        {CdfKind::Symbol, true, "1 010000 000000 0 000000 0000 111"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(CompressionKindOf(c.kind).name) + (c.v9 ? " V9" : " V2"));
        const auto bytes = EncodeTexts(c.kind, c.v9, nulls);
        std::string want = Strip(c.bits);
        want.resize((want.size() + 7) / 8 * 8, '0');
        EXPECT_EQ(Bits(bytes, c.v9 ? 32 : 0), want);
        std::uint32_t flags = 0;
        EXPECT_EQ(Lengths(c.kind, c.v9, bytes, 3, &flags), (std::vector<int>{0, 0, 0}));
        EXPECT_EQ(flags & 3u, 3u);
    }
    // A long column: V2 unary repeat counts take a bit per row.
    const std::vector<const char16_t*> many(20000, nullptr);
    for (CdfKind kind : {CdfKind::Word, CdfKind::RleWord, CdfKind::Symbol, CdfKind::RleSymbol, CdfKind::SepSymbol, CdfKind::FreqWord,
                         CdfKind::RleFreqWord})
        for (bool v9 : {false, true}) {
            if (kind == CdfKind::SepSymbol && v9) continue;  // refuses nulls
            SCOPED_TRACE(std::string(CompressionKindOf(kind).name) + (v9 ? " V9 long" : " V2 long"));
            std::uint32_t flags = 0;
            const auto lengths = Lengths(kind, v9, EncodeTexts(kind, v9, many), 20000, &flags);
            EXPECT_EQ(std::count(lengths.begin(), lengths.end(), 0), 20000);
            EXPECT_EQ(flags & 3u, 3u);
        }
}

// One value of the atoms A and B: symbol table {0, A, B}, three leaves; the
// value is the codes of A, B and the terminator (B: 1, A: 00, 0: 01).
TEST(StringLayout, SymbolValueIsItsAtomCodesAndTheTerminator) {
    const auto bytes = EncodeTexts(CdfKind::Symbol, false, {u"AB"});
    std::string bits = Bits(bytes);
    bits.erase(bits.find_last_of('1') + 1);
    ASSERT_GE(bits.size(), 5u);
    EXPECT_EQ(bits.substr(bits.size() - 5), "00101");
    EXPECT_EQ(Lengths(CdfKind::Symbol, false, bytes, 1), (std::vector<int>{6}));
}

// 1000 equal values with runs in V2: one coded value, then 999 one bits and
// the closing 0 (the reader reads a count after every row but the last). A
// Word column of one value is a one-leaf tree and has no value bits at all.
TEST(StringLayout, UnaryRunOfEqualValues) {
    const std::vector<const char16_t*> same(1000, u"same");
    EXPECT_LT(EncodeTexts(CdfKind::Word, false, same).size(), 20u);
    for (CdfKind kind : {CdfKind::Symbol}) {
        SCOPED_TRACE(CompressionKindOf(kind).name);
        const auto runs = EncodeTexts(kind, false, same);
        std::string bits = Bits(runs);
        bits.erase(bits.find_last_of('1') + 1);
        ASSERT_GE(bits.size(), 999u);
        EXPECT_EQ(bits.substr(bits.size() - 999), std::string(999, '1'));
        EXPECT_EQ(Bits(runs).substr(bits.size(), 1), "0");
        const auto plain = EncodeTexts(kind, false, same, false);
        EXPECT_GT(plain.size(), runs.size() + 100);
        EXPECT_EQ(Lengths(kind, false, runs, 1000), Lengths(kind, false, plain, 1000));
    }
}

// V9 Symbol A, null, B, B: the null travels in the bit array only; three
// values are decoded and spread from the back.
TEST(StringLayout, V9NullsAreSpreadFromTheBack) {
    for (CdfKind kind : {CdfKind::Symbol, CdfKind::RleSymbol, CdfKind::Word, CdfKind::RleWord, CdfKind::FreqWord, CdfKind::RleFreqWord}) {
        SCOPED_TRACE(CompressionKindOf(kind).name);
        const auto bytes = EncodeTexts(kind, true, {u"A", nullptr, u"B", u"B"});
        std::uint32_t flags = 0;
        EXPECT_EQ(Lengths(kind, true, bytes, 4, &flags), (std::vector<int>{4, 0, 4, 4}));
        EXPECT_EQ(flags & 3u, 1u);
    }
}

// V2 nulls are the one-atom value {nullAtom}: a real such value reads back
// as null, an empty value keeps the length of its zero atom.
TEST(StringLayout, V2NullConventions) {
    for (CdfKind kind : {CdfKind::Symbol, CdfKind::RleSymbol, CdfKind::SepSymbol, CdfKind::Word, CdfKind::RleWord, CdfKind::FreqWord,
                         CdfKind::RleFreqWord}) {
        SCOPED_TRACE(CompressionKindOf(kind).name);
        const auto bytes = EncodeTexts(kind, false, {u"", nullptr, nullptr, nullptr, nullptr, u"\x01", u"x\x01", u""});
        std::uint32_t flags = 0;
        EXPECT_EQ(Lengths(kind, false, bytes, 8, &flags), (std::vector<int>{2, 0, 0, 0, 0, 0, 6, 2}));
        EXPECT_EQ(flags & 3u, 1u);
    }
}

// A V2 frequent-word column of empty values: the leaf count 1 alone.
TEST(StringLayout, FreqWordOfEmptyValues) {
    const auto bytes = EncodeTexts(CdfKind::FreqWord, false, {u"", u"", u""});
    EXPECT_EQ(Bits(bytes), Strip("0 010000 000000 0 0 100000 000"));
    EXPECT_EQ(Lengths(CdfKind::FreqWord, false, bytes, 3), (std::vector<int>{2, 2, 2}));
}

// Repeated multi-word values become one code each; values that occur once
// are spelled through their pieces.
TEST(StringLayout, FrequentWordsShortenTheColumn) {
    std::vector<const char16_t*> vals;
    for (int i = 0; i < 600; ++i) vals.push_back(i % 3 == 0 ? u"New York City" : i % 3 == 1 ? u"Los Angeles" : u"San Francisco Bay");
    vals.push_back(u"York Bay City");
    for (bool v9 : {false, true}) {
        const auto freq = EncodeTexts(CdfKind::FreqWord, v9, vals, false);
        const auto sym = EncodeTexts(CdfKind::Symbol, v9, vals, false);
        EXPECT_LT(freq.size() * 3, sym.size());
        const auto lens = Lengths(CdfKind::FreqWord, v9, freq, static_cast<int>(vals.size()));
        EXPECT_EQ(lens[0], 28);
        EXPECT_EQ(lens[600], 28);
    }
}

TEST(StringLayout, RefusedColumns) {
    EXPECT_EQ(MessageOf([] { EncodeTexts(CdfKind::SepSymbol, true, {u"a", nullptr}); }),
              "Null values in \"CDF Separated Symbol\" compressor does not supported");
    Ref<ICdfCompressor> c(CreateCdfCompressor(KindGuid(CdfKind::Symbol), nullptr));
    c->GetParams()->atomSize = 4;
    std::vector<CdfValue> recs(1);
    recs[0].kind = CdfValueKind::Bytes;
    recs[0].bytes = decore::blob_t("abc", 3);
    Ref<RecordAccessor> a(new RecordAccessor(recs));
    Ref<CdfBufStream> s(CdfBufStream::Create(true));
    EXPECT_EQ(MessageOf([&] { c->Compress(a.get(), true, s.get()); }), "text length is not a multiple of atomSize");
    recs[0].bytes = decore::blob_t("abcd\0\0\0\0", 8);
    Ref<RecordAccessor> z(new RecordAccessor(recs));
    EXPECT_EQ(MessageOf([&] { c->Compress(z.get(), true, s.get()); }), "text holds the atom 0");
}

// Atoms of 1 and 4 bytes through byte-block values.
TEST(StringLayout, AtomSizesOneAndFour) {
    for (int atomSize : {1, 4})
        for (CdfKind kind : {CdfKind::Symbol, CdfKind::Word, CdfKind::SepSymbol})
            for (bool v9 : {false, true}) {
                SCOPED_TRACE(std::to_string(atomSize) + " " + CompressionKindOf(kind).name + (v9 ? " V9" : " V2"));
                const std::vector<std::string> vals = {std::string("abcdefgh"), std::string("\xff\xfe\xfd\xfc", 4), "", "abcdefgh"};
                Ref<ICdfCompressor> c(CreateCdfCompressor(KindGuid(kind), nullptr));
                c->GetParams()->atomSize = atomSize;
                std::vector<CdfValue> recs(vals.size());
                for (std::size_t i = 0; i < vals.size(); ++i) {
                    recs[i].kind = CdfValueKind::Bytes;
                    recs[i].bytes = decore::blob_t(vals[i].data(), static_cast<std::uint32_t>(vals[i].size()));
                }
                Ref<RecordAccessor> a(new RecordAccessor(recs));
                Ref<CdfBufStream> s(CdfBufStream::Create(v9));
                c->Compress(a.get(), v9, s.get());
                const std::vector<std::uint8_t> bytes(s->GetData(), s->GetData() + s->GetLength());
                CDecodedBlock out;
                Decode(kind, v9, bytes, 4, out);
                for (std::size_t i = 0; i < vals.size(); ++i) {
                    CDecodedBytesRecord r;
                    std::memcpy(&r, out.values.GetData() + 16 * i, sizeof r);
                    ASSERT_EQ(r.length, static_cast<int>(vals[i].size()) + atomSize);
                    EXPECT_EQ(std::string(reinterpret_cast<const char*>(r.data), vals[i].size()), vals[i]);
                    EXPECT_EQ(std::string(reinterpret_cast<const char*>(r.data) + vals[i].size(), static_cast<std::size_t>(atomSize)),
                              std::string(static_cast<std::size_t>(atomSize), '\0'));
                }
            }
}

// The dictionary takes its pages from the pool handed to the factory.
TEST(StringLayout, DictionaryPagesComeFromThePool) {
    struct CountingPool : genMemManager {
        CountingPool() : genMemManager(4096) {}
        Page GetPage() override {
            ++pages;
            return genMemManager::GetPage();
        }
        int pages = 0;
    } pool;
    for (CdfKind kind : {CdfKind::Word, CdfKind::Symbol, CdfKind::FreqWord}) {
        const int before = pool.pages;
        Ref<ICdfCompressor> c(CreateCdfCompressor(KindGuid(kind), &pool));
        std::vector<CdfValue> recs(50);
        for (std::size_t i = 0; i < recs.size(); ++i) {
            recs[i].kind = CdfValueKind::WideString;
            recs[i].text = decore::str_t(std::u16string(i + 1, u'x').c_str());
        }
        Ref<RecordAccessor> a(new RecordAccessor(recs));
        Ref<CdfBufStream> s(CdfBufStream::Create(true));
        c->Compress(a.get(), true, s.get());
        EXPECT_GT(pool.pages, before) << CompressionKindOf(kind).name;
    }
}

// One coder codes block after block: its atom tables grow for a block of
// higher atoms and are cleared of the last block's, so every block codes as
// a fresh coder codes it.
TEST(StringLayout, ReusedCoderCodesEachBlockAsAFreshOne) {
    const std::vector<std::vector<const char16_t*>> blocks = {
        {u"abc", u"abd", u"abc"},
        {u"\u4e2d\u6587", u"z", u"\u4e2d"},   // past the table so far
        {u"\uffff\u0001", u"\u00ff"},          // the highest atom
        {u"b", u"b", u"b", u"a"},                  // low again: no stale entry
        {u""},
        {u"\u0100\u4e2d", u"abc", u"\u0101"},
    };
    for (CdfKind kind : {CdfKind::Symbol, CdfKind::RleSymbol, CdfKind::SepSymbol, CdfKind::FreqWord, CdfKind::RleFreqWord})
        for (bool v9 : {false, true}) {
            Ref<ICdfCompressor> reused(CreateCdfCompressor(KindGuid(kind), nullptr));
            for (std::size_t b = 0; b < blocks.size(); ++b) {
                SCOPED_TRACE(std::string(CompressionKindOf(kind).name) + (v9 ? " V9" : " V2") + " block " + std::to_string(b));
                std::vector<CdfValue> recs(blocks[b].size());
                for (std::size_t i = 0; i < recs.size(); ++i) {
                    recs[i].kind = CdfValueKind::WideString;
                    recs[i].text = decore::str_t(blocks[b][i]);
                }
                Ref<RecordAccessor> a(new RecordAccessor(recs));
                Ref<CdfBufStream> s(CdfBufStream::Create(v9));
                reused->Compress(a.get(), v9, s.get());
                const std::vector<std::uint8_t> bytes(s->GetData(), s->GetData() + s->GetLength());
                EXPECT_EQ(bytes, EncodeTexts(kind, v9, blocks[b]));
                CDecodedBlock out;
                Decode(kind, v9, bytes, static_cast<int>(recs.size()), out);
                for (std::size_t i = 0; i < recs.size(); ++i) {
                    CDecodedBytesRecord r;
                    std::memcpy(&r, out.values.GetData() + 16 * i, sizeof r);
                    const std::u16string want(blocks[b][i]);
                    ASSERT_EQ(r.length, static_cast<int>(2 * want.size() + 2)) << i;
                    EXPECT_EQ(std::memcmp(r.data, want.data(), 2 * want.size()), 0) << i;
                }
            }
        }
}

}  // namespace
