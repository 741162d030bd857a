/*
 * Checks the building blocks of symbol coding: mapping integer differences to a small symbol plus
 * raw bits, building and storing a code tree from symbol counts, and arrays that hold the symbols'
 * values. Position ties these together, as count i, alphabet entry i and code i belong to the same
 * symbol. A code book joins a tree to an alphabet, and a coder bound to the book writes codes that
 * the tree decodes back to symbol numbers. Stored trees and arrays with impossible numbers must
 * fail while being read.
 */
#include <gtest/gtest.h>

#include <climits>

#include "engine/codecs/packed/SymbolCoding.h"
#include "tests/engine/codecs/packed/PackedBits.h"

using namespace packed;
using packedtest::Bits;
using packedtest::Padded;
using packedtest::Written;

TEST(ClassCode, TableOfDifferences) {
    // In these rows the symbol's lowest bit is set for an odd d and the next bit for a negative
    // one, while the rest grows with the size. 23 lies in 16 to 31 and is odd, so it gets 4 * 4 +
    // 1 = 17. Its raw part is (23 - 16) / 2 = 3 in 3 bits, because the parity is already in the
    // symbol.
    struct Case {
        std::int32_t d;
        std::uint32_t symbol, raw, rawBits;
    } cases[] = {{0, 0, 0, 0}, {1, 1, 0, 0}, {-1, 3, 0, 0}, {-2, 2, 0, 0}, {2, 4, 0, 0},
                 {5, 9, 0, 1}, {-3, 7, 0, 0}, {23, 17, 3, 3}, {-4, 6, 0, 0}, {-5, 11, 0, 1}};
    for (const Case& c : cases) {
        const SClassCode code = ClassOf(c.d);
        EXPECT_EQ(code.symbol, c.symbol) << c.d;
        EXPECT_EQ(code.raw, c.raw) << c.d;
        EXPECT_EQ(code.rawBits, c.rawBits) << c.d;
        EXPECT_EQ(DifferenceOf(code.symbol, code.raw), c.d);
    }
    for (std::int64_t d = -70000; d <= 70000; d += 7) {
        const SClassCode code = ClassOf(static_cast<std::int32_t>(d));
        ASSERT_EQ(DifferenceOf(code.symbol, code.raw), d);
    }
    // The ends of the range are tried separately because negating INT_MIN would overflow; the
    // symbol must stay small even there.
    for (std::int32_t d : {INT_MIN, INT_MIN + 1, INT_MAX, INT_MAX - 1}) {
        const SClassCode code = ClassOf(d);
        EXPECT_EQ(DifferenceOf(code.symbol, code.raw), d);
        EXPECT_LE(code.symbol, 131u);
    }
}

TEST(CodeTree, TwoEqualCountsPutSymbolZeroFirst) {
    kvcodec::CWidthArray counts;
    counts.Set(0, 1);
    counts.Set(1, 1);
    const CCodeTree tree = CCodeTree::Build(counts);
    EXPECT_EQ(tree.FirstChild(0), 1u);  // leaf of symbol 0
    EXPECT_EQ(tree.SecondChild(0), 2u);
    CSymbolArray alphabet(CSymbolArray::kFixed);
    alphabet.AppendValue(10);
    alphabet.AppendValue(20);
    CCodeBook book;
    book.Build(alphabet, tree);
    ASSERT_EQ(book.GetCount(), 2u);
    EXPECT_EQ(book.Codes().GetBits(0), 1u);
    // A code's first bit is the lowest bit of its first byte: 0 leads to the first child, 1 to the
    // second.
    EXPECT_EQ(book.Codes().GetData(0)[0] & 1, 0);
    EXPECT_EQ(book.Codes().GetData(1)[0] & 1, 1);
}

TEST(CodeTree, OneSymbolHasOneLeafAndEmptyCodes) {
    kvcodec::CWidthArray counts;
    counts.Set(0, 5);
    const CCodeTree tree = CCodeTree::Build(counts);
    EXPECT_EQ(tree.GetSymbolCount(), 1u);
    EXPECT_EQ(tree.GetLeafWidth(), 1u);
    // Stored are the symbol count, the leaf width and one leaf entry of 1 bit. With no inner node
    // there are no child numbers.
    EXPECT_EQ(Written([&](CBitStream& s) { tree.Write(s); }), Padded(Bits().N(1, 32).N(1, 32).N(0, 1)));
    CSymbolArray alphabet(CSymbolArray::kFixed);
    alphabet.AppendValue(7);
    CCodeBook book;
    book.Build(alphabet, tree);
    CSymbolCoder coder;
    coder.Bind(&book);
    const std::uint32_t seven = 7;
    // The root is itself the leaf, so the code has no bits: WriteKey succeeds and the stream stays
    // empty.
    EXPECT_EQ(Written([&](CBitStream& s) { EXPECT_TRUE(coder.WriteKey(&seven, 32, s)); }), std::vector<bool>{});
}

TEST(CodeTree, ZeroCountsMergeFirstAndStillGetCodes) {
    kvcodec::CWidthArray counts;
    // The two zeros merge first into 0, that joins 4 to make 4, and this joins 9 last. Symbol 0
    // thus gets 1 bit, symbol 2 gets 2 bits and the zero-count symbols get 3 each.
    counts.Set(0, 9);
    counts.Set(1, 0);
    counts.Set(2, 4);
    counts.Set(3, 0);
    const CCodeTree tree = CCodeTree::Build(counts);
    CSymbolArray alphabet(CSymbolArray::kFixed);
    for (std::uint32_t i = 0; i < 4; ++i) alphabet.AppendValue(i);
    CCodeBook book;
    book.Build(alphabet, tree);
    ASSERT_EQ(book.GetCount(), 4u);
    EXPECT_EQ(book.Codes().GetBits(0), 1u);  // the heaviest
    EXPECT_GT(book.Codes().GetBits(1), 1u);
    EXPECT_GT(book.Codes().GetBits(3), 1u);
    // Round trip of the stored tree, and decoding each code.
    CBitStream s(0);
    s.OpenMemory(4096, 64);
    tree.Write(s);
    CSymbolCoder coder;
    coder.Bind(&book);
    for (std::size_t i = 0; i < 4; ++i) coder.WriteIndex(i, s);
    s.Finish();
    s.RewindForRead();
    s.Seek(0);
    // The tree lies ahead of the codes, so reading it leaves the stream at the first code. Decode
    // gives the symbol number without needing the alphabet.
    CCodeTree back;
    back.Read(s);
    for (std::uint32_t i = 0; i < 4; ++i) EXPECT_EQ(back.Decode(s), i);
}

TEST(CodeTree, DamagedStoredTreesAreRefused) {
    auto fails = [](const Bits& b) {
        auto s = coderbits::StreamOf(b);
        CCodeTree t;
        return coderbits::Failure([&] { t.Read(*s); });
    };
    EXPECT_EQ(fails(Bits().N(0, 32).N(1, 32)), "archive 5");       // no symbols
    // 17 bits could hold 70000, so it is the count itself that gets refused.
    EXPECT_EQ(fails(Bits().N(70000, 32).N(17, 32)), "archive 5");  // too many
    EXPECT_EQ(fails(Bits().N(2, 32).N(40, 32)), "archive 5");      // leaf width
    // n = 2, k = 2: node 0's child 0 is not above 0.
    EXPECT_EQ(fails(Bits().N(2, 32).N(2, 32).N(0, 2).N(2, 2).N(0, 2).N(1, 2)), "archive 5");
    // Two leaves and their root are nodes 0 to 2, so child 3 lies past the end.
    EXPECT_EQ(fails(Bits().N(2, 32).N(2, 32).N(1, 2).N(3, 2).N(0, 2).N(1, 2)), "archive 5");
}

TEST(SymbolArray, VariableEntriesStoreLengthSteps) {
    CSymbolArray a(CSymbolArray::kVariable);
    const BYTE x[2] = {0xA5, 0x3C};
    a.Append(x, 8);
    a.Append(x + 1, 8);
    a.Append(x, 16);
    a.Append(nullptr, 0);
    Bits expect;
    // The second 4 is the total size in bytes, 1 + 1 + 2 + 0. Each entry then stores a flag and
    // the change in bits from the previous length, starting from 0: 8, 0, 8, and finally 16 with
    // the flag set because the length drops back to 0.
    expect.V(4).B(false).V(4);
    expect.B(false).V(8).N(0xA5, 8);
    expect.B(false).V(0).N(0x3C, 8);
    // The low byte comes first, so 0xA5 and 0x3C make 0x3CA5.
    expect.B(false).V(8).N(0x3CA5, 16);
    expect.B(true).V(16);
    EXPECT_EQ(Written([&](CBitStream& s) { a.Write(s); }), Padded(expect));
    auto s = coderbits::StreamOf(expect);
    CSymbolArray back;
    back.Read(*s);
    ASSERT_EQ(back.GetCount(), 4u);
    EXPECT_EQ(back.GetBits(2), 16u);
    EXPECT_EQ(back.GetData(2)[1], 0x3C);
    EXPECT_EQ(back.GetBits(3), 0u);
}

TEST(SymbolArray, EntriesBeyondTheDeclaredTotalAreRefused) {
    Bits b;
    b.V(2).B(false).V(1);                 // total 1 byte
    // The first entry fills the one declared byte, which leaves no room for the second.
    b.B(false).V(8).N(1, 8).B(false).V(0).N(2, 8);
    auto s = coderbits::StreamOf(b);
    CSymbolArray a;
    EXPECT_EQ(coderbits::Failure([&] { a.Read(*s); }), "archive 5");
}

TEST(SortedSymbolArray, ValueAndLengthOrders) {
    const BYTE ab[2] = {'a', 'b'}, b[1] = {'b'}, a[1] = {'a'};
    EXPECT_LT(CompareValueOrder(a, 8, ab, 16), 0);  // prefix first
    EXPECT_LT(CompareValueOrder(ab, 16, b, 8), 0);
    EXPECT_GT(CompareLengthOrder(ab, 16, b, 8), 0);
    // Both bytes end in the bits 101, and bits above the given length must not take part.
    const BYTE p = 0x05, q = 0xFD;                   // low 3 bits equal
    EXPECT_EQ(CompareValueOrder(&p, 3, &q, 3), 0);
    CSortedSymbolArray s(CSymbolArray::kVariable);
    s.InsertSorted(b, 8);
    s.InsertSorted(ab, 16);
    s.InsertSorted(a, 8);
    std::size_t i = 9;
    EXPECT_TRUE(s.Find(ab, 16, &i));
    EXPECT_EQ(i, 1u);
    // The sorted order is a, ab, b. On a miss the index is the place where the key would go: 0xFD
    // sorts after b, hence 3.
    EXPECT_FALSE(s.Find(&q, 8, &i));
    EXPECT_EQ(i, 3u);
}
