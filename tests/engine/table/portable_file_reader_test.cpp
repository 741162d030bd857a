/*
 * Checks a reader that takes fixed-size and variable-length values from a file, either through a
 * cached window or from a copy of the whole file. Tests write small files into a temporary
 * directory, open them, and compare values, positions and the exact text of failures. The position
 * is state shared by all reads and seeks, so a test that continues after a failure first seeks to
 * a known place. Opening a reader that is already open keeps the first file, which is why a close
 * must come before a new open.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "engine/table/PortableFileReader.h"
#include "tests/engine/table/TableTestUtil.h"

namespace {

using namespace kvodb_utils;
using namespace tabletest;

struct ReaderFixture : ::testing::Test {
    testsupport::TempDir dir;
    CPortableFileReader reader;
    // Call this once per test: with the reader still open, a second call would go on reading the
    // first file. A failed assertion leaves only this helper, not the test that called it.
    void OpenBytes(const std::vector<std::uint8_t>& bytes) {
        WriteFile(dir.File("f.bin"), bytes);
        reader.open(Wide(dir.File("f.bin")).c_str());
        ASSERT_TRUE(reader.isOpen());
    }
};

TEST_F(ReaderFixture, VariableLengthExamples) {
    struct Case {
        std::vector<std::uint8_t> bytes;
        bool is15;
        std::uint64_t value;
    };
    // A vluint7 has seven bits per byte, lowest group first, and a set high bit means that more
    // follows: AC 02 is 44 + 2 * 128 = 300. A vluint15 does the same with little-endian 16-bit
    // words: 01 80 01 00 is 1 + 1 * 32768 = 0x8001.
    const Case cases[] = {
        {{0x7F}, false, 127},
        {{0x80, 0x01}, false, 128},
        {{0xAC, 0x02}, false, 300},
        {{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01}, false, ~0ull},
        {{0x01, 0x80, 0x01, 0x00}, true, 0x8001},
        {{0xFF, 0x7F}, true, 0x7FFF},
        {{0x00, 0x80, 0x01, 0x00}, true, 0x8000},
    };
    for (const Case& c : cases) {
        std::vector<std::uint8_t> bytes = c.bytes;
        // The extra byte keeps the value from ending where the file ends, so a read that goes one
        // byte too far shows in the position instead of failing.
        bytes.push_back(0x55);
        CPortableFileReader r;
        WriteFile(dir.File("v.bin"), bytes);
        r.open(Wide(dir.File("v.bin")).c_str());
        EXPECT_EQ(c.is15 ? r.readVluint15() : r.readVluint7(), c.value);
        EXPECT_EQ(r.Position(), c.bytes.size());
        std::uint32_t used = 0;
        if (!c.is15) {
            // The memory decoder gets the bytes without the extra one and must stop at their exact
            // end.
            EXPECT_EQ(DecodeVluint7(c.bytes.data(), static_cast<std::uint32_t>(c.bytes.size()), &used), c.value);
        }
    }
}

TEST_F(ReaderFixture, CorruptedAndTruncatedValues) {
    // All ten bytes, and so all five words, ask for a continuation. The longest allowed form is
    // used up by then, and that counts as corruption even though the file ends there too.
    OpenBytes(std::vector<std::uint8_t>(10, 0x80));
    EXPECT_EQ(ThrownText([&] { reader.readVluint7(); }), "readVluint7: corrupted value");
    reader.seekTo(0);
    EXPECT_EQ(ThrownText([&] { reader.readVluint15(); }), "readVluint15: corrupted value");
    CPortableFileReader r;
    // The first word asks for another, but only one byte is left for it. The value is cut off, not
    // too long, so the message differs.
    WriteFile(dir.File("w.bin"), {0x80, 0x80, 0x80});
    r.open(Wide(dir.File("w.bin")).c_str());
    EXPECT_EQ(ThrownText([&] { r.readVluint15(); }), "readVluint15: end of file");
    r.seekTo(0);
    EXPECT_EQ(ThrownText([&] { r.skipVluint7(1); }), "skipVluint7: end of file");
    const std::uint8_t mem[10] = {0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80};
    EXPECT_EQ(ThrownText([&] { DecodeVluint7(mem, 10, nullptr); }), "readVluint7: corrupted value");
    // The same bytes with a limit of 3: the limit is reached before the longest form, so the
    // result is end of file and not corruption.
    EXPECT_EQ(ThrownText([&] { DecodeVluint7(mem, 3, nullptr); }), "readVluint7: end of file");
}

TEST_F(ReaderFixture, FixedReadsAtTheEnd) {
    OpenBytes({1, 2, 3});
    std::uint32_t d = 0;
    EXPECT_EQ(ThrownText([&] { reader.readDword(&d); }), "readDword: end of file");
    // A fixed read that does not fit consumes nothing, so the three bytes can still be read below.
    EXPECT_EQ(reader.Position(), 0u);
    std::uint8_t buf[3];
    reader.readBytes(buf, 3);
    EXPECT_EQ(reader.Position(), 3u);
    EXPECT_EQ(buf[2], 3);
    EXPECT_EQ(ThrownText([&] { reader.readBytes(buf, 1); }), "readBytes: end of file");
    reader.seekTo(0);
    // Skipping zero values must not touch the file or the position.
    reader.skipVluint7(0);
    EXPECT_EQ(reader.Position(), 0u);
    std::uint16_t w = 0;
    reader.readWord(&w);
    EXPECT_EQ(w, 0x0201);
}

TEST_F(ReaderFixture, SeekOrigins) {
    OpenBytes(std::vector<std::uint8_t>(5000, 7));
    // A successful seek returns 0, not the new position. Position 5000, just past the last byte,
    // is allowed, while 5001 is not.
    EXPECT_EQ(reader.seek(1, 5000), 0u);
    EXPECT_EQ(reader.Position(), 5000u);
    EXPECT_EQ(ThrownText([&] { reader.seek(1, 5001); }), "seek: end of file");
    EXPECT_EQ(reader.Position(), 5000u);
    EXPECT_EQ(ThrownText([&] { reader.seek(3, 0); }), "Bad cache direction");
    // In a file of 5000 bytes this lands before the start from whatever origin, and it is reported
    // with the same text as a seek past the end.
    EXPECT_EQ(ThrownText([&] { reader.seek(0, -6000); }), "seek: end of file");
    reader.seek(2, -100);
    reader.UpdateCache(4900);
    // The file has 5000 bytes, so 100 remain from position 4900.
    EXPECT_EQ(reader.Available(), 100u);
    // A read that does not fit the cache goes to the file directly.
    std::vector<std::uint8_t> big(3000);
    reader.seekTo(1000);
    reader.readBytes(big.data(), 3000);
    EXPECT_EQ(reader.Position(), 4000u);
    EXPECT_EQ(big[2999], 7);
}

// A reader holding its file whole answers every read as the windowed one:
// values, positions, what is available and the texts of the failures.
TEST_F(ReaderFixture, HeldFileReadsAsTheWindow) {
    std::vector<std::uint8_t> bytes(5000);
    // The first term repeats after 256 bytes. Adding i / 251 changes the repeat, so a read from an
    // offset wrong by 256 gives other values.
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>((i * 37 + i / 251) & 0xFF);
    bytes[4998] = 0x80;  // a vluint7 cut by the end
    bytes[4999] = 0x80;
    WriteFile(dir.File("h.bin"), bytes);
    auto run = [&](bool held) {
        CPortableFileReader r;
        r.open(Wide(dir.File("h.bin")).c_str());
        // The seek comes before HoldWhole, and the first step records the position, so a hold that
        // moved the reader would show.
        r.seekTo(10);
        // A limit of 0 is too small for the file, so the reader refuses and goes on using its
        // window.
        EXPECT_EQ(r.HoldWhole(held ? 5000 : 0), held);
        std::vector<std::string> seen;
        auto note = [&](const std::function<std::uint64_t()>& step) {
            // A step that succeeds adds its value and then an empty message with the position; one
            // that throws adds only the message and position. Failures therefore have to leave
            // both readers at the same place too.
            const std::string text = ThrownText([&] { seen.push_back(std::to_string(step())); });
            seen.push_back(text + "@" + std::to_string(r.Position()));
        };
        std::uint32_t d = 0;
        std::uint16_t w = 0;
        GUID g{};
        std::vector<std::uint8_t> block(5000);
        std::uint64_t q = 0;
        note([&] { return r.Position(); });
        note([&] { r.readDword(&d); return d; });
        note([&] { return r.readVluint7(); });
        note([&] { r.seekTo(2040); r.readDdword(&q); return q; });
        note([&] { r.readGuid(&g); return g.Data1; });
        note([&] { r.seekBy(-30); return r.readVluint15(); });
        // Combines the first and last byte of the block, so a large read that is shifted or ends
        // early changes the result.
        note([&] { r.readBytes(block.data(), 3000); return block[2999] + 256u * block[0]; });
        note([&] { r.seekTo(100); r.skipVluint7(3); r.skipVluint15(2); return r.Position(); });
        note([&] { r.seek(2, -10); r.readWord(&w); return w; });
        note([&] { r.seekTo(4998); return r.readVluint7(); });
        note([&] { r.seekTo(4999); r.readDword(&d); return d; });
        note([&] { return r.seek(1, 5001); });
        note([&] { r.seekTo(0); r.readBytes(block.data(), 5000); return block[4321]; });
        note([&] { r.readBytes(block.data(), 1); return 0; });
        note([&] { r.SetCacheMode(1); r.UpdateCache(1000); return r.Position(); });
        note([&] { r.UpdateCache(2000); r.readDword(&d); return d; });
        return seen;
    };
    // The runs are compared with each other and not with fixed numbers, so this test shows that
    // the modes agree; the tests above cover the values themselves.
    EXPECT_EQ(run(true), run(false));
}

TEST_F(ReaderFixture, HoldWholeWithinItsLimitOnly) {
    CPortableFileReader closed;
    EXPECT_FALSE(closed.HoldWhole(1000));
    OpenBytes({1, 2, 3, 4, 5});
    // The limit is inclusive: 4 is too small for five bytes and 5 is enough. A refusal leaves the
    // reader usable, so the next call can still succeed.
    EXPECT_FALSE(reader.HoldWhole(4));
    EXPECT_TRUE(reader.HoldWhole(5));
    EXPECT_EQ(reader.Available(), 5u);
    reader.close();
    // Reopened on another file: read afresh, through the window.
    WriteFile(dir.File("g.bin"), {9, 8, 7});
    reader.open(Wide(dir.File("g.bin")).c_str());
    std::uint16_t w = 0;
    reader.readWord(&w);
    // Bytes 9 and 8 come from the new file. If the held copy survived the close, the word would be
    // 0x0201.
    EXPECT_EQ(w, 0x0809);
    EXPECT_EQ(reader.Length(), 3u);
}

TEST(PortableFileReader, OpenMissingAndOpenTwice) {
    testsupport::TempDir dir;
    CPortableFileReader r;
    // A missing file does not throw. The reader simply stays closed with length 0 and can be
    // opened on another file afterwards.
    r.open(Wide(dir.File("missing.kvo")).c_str());
    EXPECT_FALSE(r.isOpen());
    EXPECT_EQ(r.Length(), 0u);
    WriteFile(dir.File("a"), {1, 2});
    WriteFile(dir.File("b"), {1, 2, 3, 4});
    r.open(Wide(dir.File("a")).c_str());
    r.open(Wide(dir.File("b")).c_str());
    // The files differ in length, so 2 shows that the second open was ignored.
    EXPECT_EQ(r.Length(), 2u);
}

}  // namespace
