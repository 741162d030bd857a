/*
 * Checks the LZ coding of byte blocks from match search to decoded output. Data passes through
 * WriteByteBlock and a compressor into a bit stream, which is reopened and read back with a
 * decompressor. Tokenize and FindLongestMatch are also tested directly, so that a wrong match
 * shows up before any bits are written. The hash-chain search must pick the same tokens as the
 * exhaustive one, on real place names as well as on random data. Blocks assembled by hand cover
 * streams whose tokens contradict their byte count.
 */
#include <gtest/gtest.h>

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <fstream>
#include <random>
#include <set>
#include <string>

#include "engine/codecs/packed/PackedColumn.h"
#include "engine/geocode/blocks/ByteBlocks.h"
#include "tests/engine/codecs/packed/PackedBits.h"

using namespace geocode;
using packedtest::Bits;
using packedtest::Padded;
using packedtest::Reopened;
using packedtest::Written;

namespace {

std::vector<BYTE> Bytes(const std::string& s) { return std::vector<BYTE>(s.begin(), s.end()); }

// Gives the block's bits without decoding them, so the output of the two searches can be compared
// bit for bit; the flag picks the exhaustive one.
std::vector<bool> BlockBits(const std::vector<BYTE>& data, bool exhaustive = false) {
    return Written([&](CBitStream& s) {
        CLzBlockCompressor c(exhaustive);
        WriteByteBlock(data.data(), static_cast<std::uint32_t>(data.size()), c, s);
    });
}

std::vector<BYTE> RoundTrip(const std::vector<BYTE>& data) {
    auto s = Reopened([&](CBitStream& w) {
        CLzBlockCompressor c;
        WriteByteBlock(data.data(), static_cast<std::uint32_t>(data.size()), c, w);
    });
    CLzBlockDecompressor d;
    std::vector<char16_t> buffer;
    const std::uint32_t n = ReadByteBlock(*s, d, buffer);
    // The buffer holds 16-bit units but n counts bytes and may be odd, so the result is taken
    // through a byte pointer.
    const BYTE* p = reinterpret_cast<const BYTE*>(buffer.data());
    return std::vector<BYTE>(p, p + n);
}

// Writes literals as themselves and matches as (distance,length), so six equal letters read
// a(1,5).
std::string Tokens(const std::vector<SLzToken>& tokens) {
    std::string out;
    for (const SLzToken& t : tokens)
        out += t.match ? "(" + std::to_string(t.distance) + "," + std::to_string(t.length) + ")"
                       : std::string(1, static_cast<char>(t.literal));
    return out;
}

// The names folded: canonical decomposition, marks dropped, upper case.
std::vector<std::u16string> FoldedNames() {
    // ICU calls do nothing once status holds a failure, so one check after the last name covers
    // them all.
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfd = icu::Normalizer2::getNFDInstance(status);
    std::set<std::u16string> distinct;
    auto add = [&](const std::string& utf8) {
        icu::UnicodeString d = nfd->normalize(icu::UnicodeString::fromUTF8(utf8), status);
        std::u16string out;
        for (int32_t i = 0; i < d.length();) {
            const UChar32 c = d.char32At(i);
            // Steps by code point: a character outside the BMP takes two units, and stopping
            // between them would classify half a pair.
            i += U16_LENGTH(c);
            // After decomposition an accented letter is a base letter followed by its mark, so
            // skipping the mark leaves the base: U+00C9 becomes E.
            if (u_charType(c) == U_NON_SPACING_MARK) continue;
            const UChar32 u = u_toupper(c);
            if (u > 0xFFFF) {
                out += static_cast<char16_t>(U16_LEAD(u));
                out += static_cast<char16_t>(U16_TRAIL(u));
            } else {
                out += static_cast<char16_t>(u);
            }
        }
        // The set drops names that become equal by folding and keeps the rest in code unit order,
        // so neighbours in a block tend to share prefixes.
        distinct.insert(out);
    };
    const std::string dir = std::string(QUILLON_TEST_DATA_DIR) + "/geonames/";
    std::ifstream names(dir + "names.txt");
    for (std::string line; std::getline(names, line);) add(line);
    // The city names: field NAME of the dBASE file (the first field).
    std::ifstream dbf(dir + "cities.dbf", std::ios::binary);
    std::vector<char> data((std::istreambuf_iterator<char>(dbf)), std::istreambuf_iterator<char>());
    auto u32 = [&](std::size_t at) {
        // Each char passes through BYTE first; a negative char would otherwise spread its sign
        // over the higher bytes.
        return std::uint32_t(BYTE(data[at])) | std::uint32_t(BYTE(data[at + 1])) << 8 |
               std::uint32_t(BYTE(data[at + 2])) << 16 | std::uint32_t(BYTE(data[at + 3])) << 24;
    };
    // The dBASE header has a 32-bit record count at 4 and 16-bit header and record lengths at 8
    // and 10, hence the masks.
    const std::uint32_t records = u32(4), header = u32(8) & 0xFFFF, length = u32(10) & 0xFFFF;
    // Field descriptors begin at byte 32, and the field's width is byte 16 of its descriptor.
    const std::uint32_t width = BYTE(data[32 + 16]);
    for (std::uint32_t r = 0; r < records; ++r) {
        // Every record begins with a one-byte deletion flag, which the 1 steps over.
        std::string name(&data[header + r * length + 1], width);
        // For an all-blank field the search gives npos, and npos + 1 wraps to 0, so the whole name
        // is erased.
        name.erase(name.find_last_not_of(' ') + 1);
        add(name);
    }
    EXPECT_TRUE(U_SUCCESS(status));
    return {distinct.begin(), distinct.end()};
}

// The text block of a run of strings: each followed by a line feed, then 0.
std::vector<BYTE> TextBlock(const std::vector<std::u16string>& names, std::size_t from, std::size_t count) {
    std::u16string text;
    // The min shortens the last block when fewer than count names remain.
    for (std::size_t i = from; i < std::min(names.size(), from + count); ++i) text += names[i] + u'\n';
    text += u'\0';
    const BYTE* p = reinterpret_cast<const BYTE*>(text.data());
    return std::vector<BYTE>(p, p + 2 * text.size());
}

}  // namespace

TEST(ByteBlocks, TwoBytesAreStoredRaw) {
    Bits expect;
    // A clear first bit marks a raw block; the byte count follows in groups of seven bits, then
    // the bytes unchanged.
    expect.B(false).V(2, 7).N('h', 8).N('i', 8);
    EXPECT_EQ(BlockBits(Bytes("hi")), Padded(expect));
    EXPECT_EQ(RoundTrip(Bytes("hi")), Bytes("hi"));
    EXPECT_EQ(RoundTrip({}), std::vector<BYTE>{});
}

TEST(ByteBlocks, RunsDistancesAndShortMatches) {
    const std::vector<BYTE> equal(300, 'z');
    for (bool exhaustive : {false, true}) {
        // A copy is at most 255 long, so 300 bytes become 1 literal + 255 + 44. Distance 1 makes
        // each copy read bytes it has just produced.
        EXPECT_EQ(Tokens(Tokenize(equal.data(), 300, exhaustive)), "z(1,255)(1,44)");
        const std::vector<BYTE> near = Bytes("ABCDE1klmnABCDE2pqrsABCDE3");
        // The third ABCDE matches equally well at distances 10 and 20; the nearer one must win in
        // both searches.
        EXPECT_EQ(Tokens(Tokenize(near.data(), static_cast<std::uint32_t>(near.size()), exhaustive)),
                  "ABCDE1klmn(10,5)2pqrs(10,5)3");
        const std::vector<BYTE> shortOnes = Bytes("abXabYab");  // matches of 2 stay literals
        EXPECT_EQ(Tokens(Tokenize(shortOnes.data(), 8, exhaustive)), "abXabYab");
        const std::vector<BYTE> six = Bytes("aaaaaa");
        EXPECT_EQ(Tokens(Tokenize(six.data(), 6, exhaustive)), "a(1,5)");
    }
    EXPECT_EQ(RoundTrip(equal), equal);
    EXPECT_EQ(RoundTrip(Bytes("aaaaaa")), Bytes("aaaaaa"));
    std::uint32_t length = 0;
    const std::vector<BYTE> near = Bytes("ABCDE1klmnABCDE2pqrsABCDE3");
    // Six bytes remain from offset 20. Offsets 0 and 10 both agree for five of them, and the
    // search returns the nearer, 10.
    const BYTE* at = FindLongestMatch(near.data(), near.data() + 20, 6, &length);
    EXPECT_EQ(at - near.data(), 10);
    EXPECT_EQ(length, 5u);
}

TEST(ByteBlocks, MatchLengthEndsAtTheFirstUnequalByte) {
    // 40 distinct bytes and their copy, byte `at` of the first changed,
    // searched with each limit: the one match ends there or at the limit.
    std::vector<BYTE> data(80);
    for (std::size_t i = 0; i < 40; ++i) data[i] = data[40 + i] = static_cast<BYTE>(i + 1);
    // With at = 40 nothing is changed and the copy matches in full.
    for (std::uint32_t at = 0; at <= 40; ++at) {
        std::vector<BYTE> block = data;
        // 0xFF is not among the values 1 to 40, so the change cannot create another match.
        if (at < 40) block[at] = 0xFF;
        for (std::uint32_t limit : {1u, 7u, 8u, 9u, 15u, 16u, 17u, 24u, 31u, 40u}) {
            std::uint32_t length = 0;
            const BYTE* from = FindLongestMatch(block.data(), block.data() + 40, limit, &length);
            // With at = 9, limit 8 gives 8 and limit 16 gives 9. Lengths 1 and 2 are reported here
            // too; it is Tokenize that leaves such short matches as literals.
            EXPECT_EQ(length, std::min(at, limit)) << at << " " << limit;
            if (length > 0) {
                EXPECT_EQ(from, block.data()) << at << " " << limit;
            }
        }
    }
}

TEST(ByteBlocks, LongRunsAreStoredCompressed) {
    const std::vector<bool> bits = BlockBits(std::vector<BYTE>(300, 'z'));
    ASSERT_FALSE(bits.empty());
    // The first bit is the block's flag: 1 means compressed.
    EXPECT_TRUE(bits[0]);
}

namespace {

// A compressed block written token by token: n, then literals (distance 0
// in the list means a literal 'x') and copies {distance, length}.
std::unique_ptr<CBitStream> HandMade(std::uint32_t n, const std::vector<std::pair<std::uint32_t, std::uint32_t>>& tokens) {
    return Reopened([&](CBitStream& w) {
        // The order of these writes is the block format: flag, byte count in groups of five bits,
        // then the tokens. Nothing here checks n against the tokens, so a caller can build a
        // contradiction.
        w.WriteBit(1);
        CVarUIntCoder(5).Write(n, w);
        packed::CIntParams p;
        p.HasBase = true;
        p.Base = 1;
        packed::CPackedIntColumn offsets, lengths;
        offsets.Attach(p, &w);
        lengths.Attach(p, &w);
        // The packed columns work in two passes: the values are scanned first and written
        // afterwards, so both passes must see the same values in the same order.
        offsets.BeginScan();
        lengths.BeginScan();
        for (const auto& [d, l] : tokens)
            if (d) offsets.ScanInt(static_cast<std::int32_t>(d)), lengths.ScanInt(static_cast<std::int32_t>(l));
        // The closing offset 0 is written below as well, so it belongs in the scan. It has no
        // length to go with it.
        offsets.ScanInt(0);
        offsets.EndScan();
        lengths.EndScan();
        offsets.BeginWrite();
        lengths.BeginWrite();
        for (const auto& [d, l] : tokens) {
            // A 1 announces a copy, its offset and then its length; a 0 announces a literal of
            // eight plain bits.
            w.WriteBit(d ? 1 : 0);
            if (d) {
                offsets.WriteInt(static_cast<std::int32_t>(d));
                lengths.WriteInt(static_cast<std::int32_t>(l));
            } else {
                const BYTE x = 'x';
                w.WriteBits(&x, 8);
            }
        }
        // The block ends with a copy flag and offset 0, a distance no real copy can have.
        w.WriteBit(1);
        offsets.WriteInt(0);
        offsets.EndWrite();
        lengths.EndWrite();
    });
}

}  // namespace

TEST(ByteBlocks, DamagedBlocksFail) {
    CLzBlockDecompressor d;
    std::vector<char16_t> buffer;
    // Failure gives an empty string when the call succeeds, which is what the first, well-formed
    // block expects.
    auto decode = [&](std::unique_ptr<CBitStream> s) { return coderbits::Failure([&] { ReadByteBlock(*s, d, buffer); }); };
    EXPECT_EQ(decode(HandMade(6, {{0, 0}, {1, 5}})), "");   // a literal and (1, 5): six bytes
    EXPECT_EQ(std::u16string(buffer.data(), 3), u"\x7878\x7878\x7878");  // six bytes x
    EXPECT_EQ(decode(HandMade(4, {{1, 4}})), "archive 5");   // a copy before the first byte
    EXPECT_EQ(decode(HandMade(4, {{0, 0}, {1, 5}})), "archive 5");  // past the count
    EXPECT_EQ(decode(HandMade(5, {{0, 0}, {1, 3}})), "archive 5");  // short of it
    EXPECT_EQ(decode(HandMade(1, {{0, 0}, {0, 0}})), "archive 5");  // literal past it
    // Counts beyond what the stream holds.
    EXPECT_EQ(decode(coderbits::StreamOf(Bits().B(false).V(5000, 7).N(1, 8))), "archive 5");
    // The byte count of five million has no tokens behind it, so decoding must fail.
    EXPECT_EQ(decode(coderbits::StreamOf(Bits().B(true).V(5000000, 5))), "archive 5");
}

TEST(ByteBlocks, HashChainEqualsExhaustiveSearchOnNameBlocks) {
    const std::vector<std::u16string> names = FoldedNames();
    // The bounds catch a data file that was not found or was parsed wrongly; with few names the
    // comparison would prove little.
    EXPECT_GT(names.size(), 150000u);
    EXPECT_LT(names.size(), 170000u);
    struct Plan {
        // size is the number of names in a block, and every is the step between tested blocks:
        // {300, 3} takes blocks 0, 3, 6 and so on.
        std::size_t size, every;
    };
#ifdef NDEBUG
    const Plan plans[] = {{100, 1}, {300, 3}, {1000, 15}};
#else
    const Plan plans[] = {{100, 40}, {300, 100}, {1000, 300}};
#endif
    std::size_t blocks = 0;
    for (const Plan& plan : plans) {
        for (std::size_t b = 0; b * plan.size < names.size(); b += plan.every) {
            const std::vector<BYTE> block = TextBlock(names, b * plan.size, plan.size);
            const auto n = static_cast<std::uint32_t>(block.size());
            const std::vector<SLzToken> fast = Tokenize(block.data(), n, false);
            const std::vector<SLzToken> slow = Tokenize(block.data(), n, true);
            // Equal sizes are asserted first because the loop indexes both lists by the length of
            // one.
            ASSERT_EQ(fast.size(), slow.size()) << plan.size << " block " << b;
            for (std::size_t i = 0; i < fast.size(); ++i) {
                ASSERT_EQ(fast[i].match, slow[i].match);
                ASSERT_EQ(fast[i].distance, slow[i].distance) << plan.size << " block " << b << " token " << i;
                ASSERT_EQ(fast[i].length, slow[i].length);
            }
            // b moves in steps of every, so with step 15 this holds for blocks 0, 30, 60, and with
            // steps 40, 100 and 300 for every block tested.
            if (b % 10 == 0) {
                EXPECT_EQ(BlockBits(block), BlockBits(block, true));
                ASSERT_EQ(RoundTrip(block), block);
            }
            ++blocks;
        }
    }
    EXPECT_GT(blocks, 10u);
}

TEST(ByteBlocks, RandomAndEqualBlocksRoundTrip) {
    std::mt19937 rng(7);
    for (std::uint32_t n : {1u, 3u, 17u, 256u, 4000u}) {
        for (int alphabet : {2, 4, 256}) {
            std::vector<BYTE> data(n);
            // A small alphabet gives many competing matches, while 256 values leave mostly
            // literals.
            for (BYTE& b : data) b = static_cast<BYTE>(rng() % alphabet);
            EXPECT_EQ(BlockBits(data), BlockBits(data, true));
            ASSERT_EQ(RoundTrip(data), data);
        }
        const std::vector<BYTE> equal(n, 0x41);
        EXPECT_EQ(BlockBits(equal), BlockBits(equal, true));
        ASSERT_EQ(RoundTrip(equal), equal);
    }
}

namespace {

// Decompresses a compressed block into a buffer of exactly its size, so
// that a write past the output shows under the address sanitizer.
std::vector<BYTE> ExactRoundTrip(const std::vector<BYTE>& data) {
    auto s = Reopened([&](CBitStream& w) {
        CLzBlockCompressor c;
        WriteByteBlock(data.data(), static_cast<std::uint32_t>(data.size()), c, w);
    });
    // A raw block returns empty, which differs from the caller's data, so the test also demands
    // that the block was compressed.
    if (s->ReadBitValue() != 1) return {};
    CLzBlockDecompressor d;
    // The flag bit has been consumed above; the size must be read next, since the tokens begin
    // right behind it.
    const std::uint32_t n = d.ReadSize(*s);
    std::vector<BYTE> out(n);
    d.Decompress(*s, out.data(), n);
    return out;
}

}  // namespace

// Copies of every distance from 1 to 20 (overlapping their own output or
// not), long and short, ending at the block's last byte or a few before it.
TEST(ByteBlocks, PeriodicBlocksRoundTripIntoExactBuffers) {
    std::mt19937 rng(5);
    for (std::uint32_t period = 1; period <= 20; ++period)
        for (std::uint32_t length : {4 * period + 40, 262u, 600u})
            for (std::uint32_t tail : {0u, 1u, 7u, 9u}) {
                std::vector<BYTE> data;
                // The first period bytes are random and the loop below repeats them, so the
                // repeated part can be copied at distance period. With period 7 and length 262,
                // 255 bytes remain after the first seven, just the longest single copy.
                for (std::uint32_t i = 0; i < period; ++i) data.push_back(static_cast<BYTE>(rng()));
                while (data.size() < length) data.push_back(data[data.size() - period]);
                // The random tail puts bytes behind the last long copy; with tail 0 that copy may
                // run to the end of the buffer.
                for (std::uint32_t i = 0; i < tail; ++i) data.push_back(static_cast<BYTE>(rng()));
                ASSERT_EQ(ExactRoundTrip(data), data) << period << " " << length << " " << tail;
            }
}
