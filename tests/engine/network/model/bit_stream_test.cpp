// Bit streams, the bit set and the selection streams over it.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "engine/coordsys/objects/BitSet.h"
#include "engine/coordsys/objects/PathResolver.h"
#include "engine/core/runtime/CIMError.h"
#include "engine/core/runtime/Exceptions.h"
#include "engine/network/model/BitStream.h"
#include "engine/network/model/Selections.h"
#include "platform/win32/files.h"
#include "platform/win32/paths.h"
#include "tests/support/TempDir.h"

namespace {

namespace fs = std::filesystem;

// Bytes of a memory stream after Finish.
std::vector<BYTE> Written(CBitStream& s) {
    const std::uint32_t end = s.Finish();
    s.RewindForRead();
    s.Seek(0);
    std::vector<BYTE> out(end);
    if (end) s.ReadBits(out.data(), end * 8);
    return out;
}

// The class-library exception code a body raises, as an error record sees it.
template <class Body>
LONG ErrorCode(Body body) {
    CIMErrorInfo record;
    const bool ok = Guarded([&] {
        body();
        return true;
    }, [&](CException* e) {
        CIMExceptionEx::ReportTo(e, &record);
        return false;
    });
    return ok ? 0 : record.Code();
}

TEST(BitStream, WrittenBitsAndWords) {
    CBitStream s(0);
    s.OpenMemory(1024, 16);
    s.WriteBit(1);
    s.WriteBit(0);
    s.WriteBit(1);
    EXPECT_EQ(s.Finish(), 4u);
    s.RewindForRead();
    s.Seek(0);
    EXPECT_EQ(s.ReadUInt32(), 5u);

    CBitStream t(0);
    t.OpenMemory(1024, 16);
    const BYTE src[2] = {0xAB, 0xCD};
    t.WriteBits(src, 12);
    EXPECT_EQ(Written(t), (std::vector<BYTE>{0xAB, 0x0D, 0, 0}));
}

TEST(BitStream, ValuesAcrossWordBoundaries) {
    CBitStream s(0);
    s.OpenMemory(1024, 2);  // two words: the buffer is written out on the way
    const std::uint32_t pad = 0;
    s.WriteBits(&pad, 20);
    s.WriteUInt32(0xDEADBEEF);
    s.WriteUInt32(0x01234567);
    s.Finish();
    s.RewindForRead();
    s.Seek(0);
    s.SkipBits(20);
    EXPECT_EQ(s.ReadUInt32(), 0xDEADBEEFu);
    BYTE bytes[4];
    s.ReadBits(bytes, 32);
    std::uint32_t v;
    std::memcpy(&v, bytes, 4);
    EXPECT_EQ(v, 0x01234567u);
}

TEST(BitStream, FlushInsideAWordLeavesNoGap) {
    CBitStream s(0);
    s.OpenMemory(1024, 16);
    const BYTE first = 0x15, second = 0x5;
    s.WriteBits(&first, 5);
    s.FlushWord();
    s.WriteBits(&second, 3);
    EXPECT_EQ(Written(s), (std::vector<BYTE>{static_cast<BYTE>(0x15 | (0x5 << 5)), 0, 0, 0}));
}

TEST(BitStream, WordsInBulkWriteWhatWordByWordWrites) {
    // Lead bits before the words (some flushed, so the open word is taken
    // back), word counts past a small buffer, and a tail after them.
    struct SCase {
        std::uint32_t lead;
        bool flush;
        std::size_t words;
    };
    const SCase cases[] = {{0, false, 0}, {0, false, 1},  {0, false, 9},  {0, true, 9}, {1, false, 9},
                           {7, true, 5},  {20, false, 9}, {31, true, 17}, {32, true, 9}, {33, false, 2}};
    for (const SCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "lead " << c.lead << " flush " << c.flush << " words " << c.words);
        std::vector<std::uint32_t> words(c.words);
        for (std::size_t i = 0; i < words.size(); ++i) words[i] = 0x9E3779B9u * static_cast<std::uint32_t>(i + 1) ^ 0x80000001u;
        auto write = [&](CBitStream& s, bool bulk) {
            s.OpenMemory(1024, 4);  // four words: the buffer is written out on the way
            const std::uint32_t lead[2] = {0xFFFFFFFFu, 0x5u};
            s.WriteBits(lead, c.lead);
            if (c.flush) s.FlushWord();
            if (bulk)
                s.WriteWords(words.data(), words.size());
            else
                for (std::uint32_t w : words) s.WriteUInt32(w);
            const std::uint32_t tail = 0x2B;
            s.WriteBits(&tail, 6);
            EXPECT_EQ(s.GetPendingBits(), (c.lead + 6) % 32);
            return Written(s);
        };
        CBitStream bulk(0), single(0);
        const std::vector<BYTE> got = write(bulk, true), want = write(single, false);
        EXPECT_EQ(got, want);
        EXPECT_EQ(got.size(), (c.lead + 32 * c.words + 6 + 31) / 32 * 4);
    }
}

TEST(BitStream, BytePositionWhileWriting) {
    CBitStream s(0);
    s.OpenMemory(1024, 2);  // two words: the buffer is written out on the way
    EXPECT_EQ(s.GetBytePosition(), 0u);
    s.WriteBit(1);
    EXPECT_EQ(s.GetBytePosition(), 1u);
    const std::uint32_t pad = 0;
    s.WriteBits(&pad, 31);
    EXPECT_EQ(s.GetBytePosition(), 4u);  // a full word, not yet buffered
    s.WriteUInt32(7);
    EXPECT_EQ(s.GetBytePosition(), 8u);  // the buffer went to the file
    s.WriteBits(&pad, 9);
    EXPECT_EQ(s.GetBytePosition(), 10u);
    s.FlushWord();
    EXPECT_EQ(s.GetBytePosition(), 10u);  // the pushed open word counts once
    s.WriteBits(&pad, 23);
    EXPECT_EQ(s.GetBytePosition(), 12u);
    EXPECT_EQ(s.Finish(), 12u);
    EXPECT_EQ(s.GetBytePosition(), 12u);
    s.WriteBit(1);
    EXPECT_EQ(s.GetBytePosition(), 13u);
    s.Seek(4);
    EXPECT_EQ(s.GetBytePosition(), 4u);

    s.RewindForRead();
    s.Seek(0);
    EXPECT_EQ(s.GetBytePosition(), 0u);
    s.SkipBits(33);
    EXPECT_EQ(s.GetBytePosition(), 5u);
}

TEST(BitStream, VarUIntGroups) {
    CBitStream s(0);
    s.OpenMemory(1024, 16);
    const CVarUIntCoder five(5);
    five.Write(0, s);
    five.Write(33, s);
    s.Finish();
    s.RewindForRead();
    s.Seek(0);
    std::uint32_t bits = 0;
    EXPECT_EQ(five.Read(s, &bits), 0u);
    EXPECT_EQ(bits, 6u);
    EXPECT_EQ(five.Read(s, &bits), 33u);
    EXPECT_EQ(bits, 12u);
}

// Numbers of every group count, after every bit offset, in a stream whose
// buffer holds few words (so that numbers straddle its refills): each reads
// back with its bit count; a number past 64 bits is refused.
TEST(BitStream, VarUIntsAtEveryOffsetAndBufferEnd) {
    const std::uint64_t values[] = {0,          1,          31,         32,         1023,          1024,
                                    33554431,   33554432,   0xFFFFFFFF, 1ull << 40, ~0ull >> 1,    ~0ull};
    for (const std::uint32_t k : {5u, 7u, 1u, 15u}) {
        const CVarUIntCoder coder(k);
        CBitStream s(0);
        s.OpenMemory(1024, 4);
        std::uint32_t filler = 0x5A5A5A5Au;
        for (std::uint32_t offset = 0; offset < 32; ++offset) {
            s.WriteBits(&filler, offset);
            for (const std::uint64_t v : values) coder.Write64(v, s);
        }
        s.Finish();
        s.RewindForRead();
        s.Seek(0);
        for (std::uint32_t offset = 0; offset < 32; ++offset) {
            std::uint32_t skipped = 0;
            s.ReadBits(&skipped, offset);
            for (const std::uint64_t v : values) {
                std::uint32_t bits = 0;
                ASSERT_EQ(coder.Read(s, &bits), v) << k << " at offset " << offset;
                std::uint32_t groups = 1;
                while (groups * k < 64 && (v >> (groups * k)) != 0) ++groups;
                ASSERT_EQ(bits, groups * (k + 1)) << k << " " << v;
            }
        }
    }
    // 13 groups of five bits, the last with its top bit set: past 64 bits.
    CBitStream s(0);
    s.OpenMemory(1024, 4);
    for (int g = 0; g < 13; ++g) {
        const std::uint32_t group = (g == 12 ? 0x10u : 0x1Fu) | (g < 12 ? 0x20u : 0u);
        s.WriteBits(&group, 6);
    }
    s.Finish();
    s.RewindForRead();
    s.Seek(0);
    EXPECT_EQ(ErrorCode([&] { CVarUIntCoder(5).Read(s); }), -10);
}

TEST(BitStream, SeeksAndFileEnds) {
    const testsupport::TempDir scratch("bitstream");
    const fs::path path = scratch.File("stream.bin");
    {
        std::ofstream out(path, std::ios::binary);
        out.write("\x01\x02\x03\x04\x05\x06", 6);  // a partial last word
    }
    const std::u16string wide = win32::FromHostPath(path.string());
    CBitStream r(1);
    r.Open(wide.c_str(), 1024);
    r.Seek(5);
    std::uint16_t w = 0;
    r.ReadUInt16(&w);
    EXPECT_EQ(w, 0x0006);  // the missing bytes read as 0
    r.Seek(1);
    BYTE b = 0;
    r.ReadBits(&b, 8);
    EXPECT_EQ(b, 0x02);
    EXPECT_EQ(ErrorCode([&] {
        r.Seek(4);
        r.ReadUInt32();
        r.ReadUInt32();
    }), -11);

    CBitStream wr(0);
    wr.OpenMemory(1024, 16);
    EXPECT_EQ(ErrorCode([&] { wr.Seek(3); }), -10);  // archive exception, bad index
}

// A file-backed writer that pads and seeks back to patch (as block writers
// do) leaves the bytes a memory writer leaves; a buffer of 3 words makes the
// pads fall inside and across buffer ends.
TEST(BitStream, FileWriterWithPadsAndSeeksWritesTheMemoryBytes) {
    auto write = [](CBitStream& s) {
        std::uint32_t x = 7;
        for (int block = 0; block < 40; ++block) {
            for (int i = 0; i < 1 + block % 9; ++i) {
                x = x * 1103515245u + 12345u;
                s.WriteBits(&x, 1 + (x >> 27));
            }
            s.Finish();
        }
        s.Seek(8);
        s.WriteUInt32(0xA5A5A5A5u);
        s.Finish();
    };
    CBitStream memory(0);
    memory.OpenMemory(64, 3);
    write(memory);
    std::vector<BYTE> expected(static_cast<std::size_t>(memory.GetFileLength()));
    memory.RewindForRead();
    memory.Seek(0);
    memory.ReadBits(expected.data(), static_cast<std::uint32_t>(expected.size() * 8));

    const testsupport::TempDir scratch("bitstream");
    const fs::path path = scratch.File("padded.bin");
    CBitStream file(0);
    file.Open(win32::FromHostPath(path.string()).c_str(), 3);
    write(file);
    file.Close();
    std::ifstream in(path, std::ios::binary);
    const std::vector<BYTE> got((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_GT(expected.size(), 40u);
    EXPECT_EQ(got, expected);
}

// A file of many buffers, read at positions that jump forward, back, inside
// the buffer held and to the same place twice: every word and the bits left
// must be those of the file.
TEST(BitStream, SeeksAcrossBuffersReadTheFile) {
    const testsupport::TempDir scratch("bitstream");
    const fs::path path = scratch.File("words.bin");
    constexpr std::uint32_t kWords = 64;
    {
        std::ofstream out(path, std::ios::binary);
        for (std::uint32_t i = 0; i < kWords; ++i) {
            const std::uint32_t w = 0x01000000u * i + 0x00010101u * (i ^ 0x5Au);
            const char bytes[4] = {char(w), char(w >> 8), char(w >> 16), char(w >> 24)};
            out.write(bytes, 4);
        }
    }
    auto word = [](std::uint32_t i) { return 0x01000000u * i + 0x00010101u * (i ^ 0x5Au); };
    const std::u16string wide = win32::FromHostPath(path.string());
    CBitStream r(1);
    r.Open(wide.c_str(), 4);  // buffers of 16 bytes
    for (const std::uint32_t at : {0u, 40u, 44u, 4u, 200u, 200u, 60u, 252u, 16u, 20u, 128u, 12u}) {
        SCOPED_TRACE(at);
        r.Seek(at);
        EXPECT_EQ(r.GetBitsLeft(), 8ull * (4 * kWords - at));
        EXPECT_EQ(r.ReadUInt32(), word(at / 4));
        if (at + 8 <= 4 * kWords) {
            EXPECT_EQ(r.ReadUInt32(), word(at / 4 + 1));
        }
    }
    r.Seek(250);  // inside a word: its last two bytes
    std::uint16_t half = 0;
    r.ReadUInt16(&half);
    EXPECT_EQ(half, word(62) >> 16);
}

// A seek that reads from an earlier position: the words and bits left at
// the position are the file's, and when the earlier position lies within
// one buffer of it, the bytes between are held (read again after the file
// is emptied, they are still the file's); otherwise, or after the position,
// the seek is a plain one.
TEST(BitStream, SeeksReadingFromAnEarlierPositionBufferTheBytesBetween) {
    const testsupport::TempDir scratch("bitstream");
    constexpr std::uint32_t kWords = 64;
    auto word = [](std::uint32_t i) { return 0x01000000u * i + 0x00010101u * (i ^ 0x3Cu); };
    const struct {
        std::uint32_t at, from;
        bool held;  // the bytes from `from` on are buffered
    } cases[] = {
        {40, 28, true},   // a few words before
        {41, 29, true},   // neither aligned
        {40, 40, true},   // the position itself
        {60, 48, true},   // up to the buffer's last word
        {60, 44, false},  // more than a buffer before: plain
        {40, 44, false},  // after the position: plain
        {250, 240, true},  // in the file's last words
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.at << " from " << c.from);
        const fs::path path = scratch.File("words" + std::to_string(c.at) + "_" + std::to_string(c.from) + ".bin");
        {
            std::ofstream out(path, std::ios::binary);
            for (std::uint32_t i = 0; i < kWords; ++i) {
                const std::uint32_t w = word(i);
                const char bytes[4] = {char(w), char(w >> 8), char(w >> 16), char(w >> 24)};
                out.write(bytes, 4);
            }
        }
        CBitStream r(1);
        r.Open(win32::FromHostPath(path.string()).c_str(), 4);  // buffers of 16 bytes
        r.Seek(200);  // another buffer held first
        r.ReadUInt32();
        r.Seek(c.at, c.from);
        EXPECT_EQ(r.GetBitsLeft(), 8ull * (4 * kWords - c.at));
        BYTE b = 0;
        r.ReadBits(&b, 8);
        EXPECT_EQ(b, static_cast<BYTE>(word(c.at / 4) >> (8 * (c.at % 4))));
        if (!c.held) continue;
        fs::resize_file(path, 0);
        const std::uint32_t first = (c.from + 3) / 4 * 4;
        r.Seek(first);
        for (std::uint32_t at = first; at + 4 <= c.at; at += 4) EXPECT_EQ(r.ReadUInt32(), word(at / 4)) << at;
    }
}

// Fields read through a read window, handed back to the stream at varying
// points, give the same values and positions as plain reads, across word
// and buffer ends (a buffer of 3 words).
TEST(BitStream, ReadWindowMatchesPlainReads) {
    std::vector<std::pair<std::uint32_t, std::uint32_t>> fields;  // width, value
    std::uint32_t x = 12345;
    for (int i = 0; i < 600; ++i) {
        x = x * 1103515245u + 12345u;
        const std::uint32_t width = 1 + (x >> 8) % 32;
        fields.emplace_back(width, (x ^ (x >> 13)) & (width == 32 ? ~0u : (1u << width) - 1));
    }
    CBitStream w(0);
    w.OpenMemory(4096, 3);
    for (const auto& [width, value] : fields) w.WriteBits(&value, width);
    w.Finish();
    w.RewindForRead();

    // Each case: how many fields a window reads before it hands back.
    for (std::uint32_t run : {1u, 2u, 5u, 17u, 600u}) {
        SCOPED_TRACE(run);
        w.Seek(0);
        std::size_t i = 0;
        std::uint64_t bits = 0;
        while (i < fields.size()) {
            {
                CBitReadWindow window(w);
                for (std::uint32_t k = 0; k < run && i < fields.size(); ++k, ++i) {
                    const auto [width, value] = fields[i];
                    if (!window.Ensure(width)) break;
                    const std::uint64_t mask = (std::uint64_t{1} << width) - 1;
                    ASSERT_EQ(window.Bits() & mask, value) << "field " << i;
                    window.Drop(width);
                    bits += width;
                }
            }
            // Then one field through the stream (which refills its buffer).
            if (i < fields.size()) {
                ASSERT_EQ(w.ReadBitsValue(fields[i].first), fields[i].second) << "field " << i;
                bits += fields[i].first;
                ++i;
            }
            ASSERT_EQ(w.GetBytePosition(), (bits + 7) / 8) << "after field " << i;
        }
    }
}

TEST(BitSet, CountsRanksAndSelects) {
    CBitSet s;
    s.Reset(10);
    s.SetAll();
    EXPECT_EQ(s.Bytes()[0], 0xFF);
    EXPECT_EQ(s.Bytes()[1], 0x03);
    EXPECT_EQ(s.Population(), 10u);

    CBitSet t;
    t.Reset(32);
    t.SetCounted(3);
    t.SetCounted(17);
    t.SetCounted(17);
    EXPECT_EQ(t.Population(), 2u);
    t.Assign(20, true);
    EXPECT_EQ(t.Population(), 2u);
    t.Assign(20, false);
    EXPECT_EQ(t.Rank(3), 0u);
    EXPECT_EQ(t.Rank(4), 1u);
    EXPECT_EQ(t.Rank(18), 2u);
    EXPECT_EQ(t.Select(1), 17u);
    EXPECT_EQ(t.Select(2), 0u);
    std::uint32_t at = 99;
    EXPECT_FALSE(t.Find(2, &at));  // "none" told apart from bit 0
    EXPECT_TRUE(t.Find(0, &at));
    EXPECT_EQ(at, 3u);
}

TEST(BitSetSelection, KeysInOrderAndRecycledSelections) {
    CMyUnkPtr<CBitSetSelection> stream;
    CBitSetSelection* s = CreateCounted<CBitSetSelection>(stream);
    s->Resize(10);
    s->Set(2);
    s->Set(7);
    s->First();
    CMyUnkPtr<ISelection> a, b;
    std::uint32_t key = 0;
    ASSERT_TRUE(s->GetNext(a));
    a->GetKey(&key);
    EXPECT_EQ(key, 2u);
    EXPECT_TRUE(a->IsComplete());
    ASSERT_TRUE(s->GetNext(b));
    b->GetKey(&key);
    EXPECT_EQ(key, 7u);
    EXPECT_TRUE(s->IsAtEnd());
    EXPECT_FALSE(s->GetNext(b));
    const ISelection* held = a.Object();
    s->First();
    ASSERT_TRUE(s->SeekTo(3, b));
    b->GetKey(&key);
    EXPECT_EQ(key, 7u);
    a.Reset();
    s->First();
    ASSERT_TRUE(s->SeekTo(2, b));
    b->GetKey(&key);
    EXPECT_EQ(key, 2u);
    EXPECT_EQ(b.Object(), held);  // the released selection came back
    s->First();
    EXPECT_FALSE(s->SeekTo(10, b));

    // A held selection keeps its stream alive.
    CMyUnkPtr<ISelection> keep = b;
    stream.Reset();
    keep->GetKey(&key);
    EXPECT_EQ(key, 2u);
}

TEST(PathResolver, CopiesPathsThatFit) {
    CMyUnkPtr<CCountedCallback> resolver;
    CreateCounted<CCountedCallback>(resolver, 0);
    std::u16string p259(259, u'a'), p260(260, u'a');
    WCHAR out[260];
    EXPECT_TRUE(resolver->ResolvePath(p259.c_str(), out, 260));
    EXPECT_EQ(std::u16string(out), p259);
    out[0] = u'x';
    EXPECT_FALSE(resolver->ResolvePath(p260.c_str(), out, 260));
    EXPECT_EQ(out[0], u'x');
    EXPECT_TRUE(resolver->ResolvePath(u"", out, 260));
    EXPECT_EQ(out[0], 0);
}

}  // namespace
