// The lookup-index file: bit goldens of its numbers, header and directory,
// the sections written and read back, and damaged files.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>

#include "engine/geocode/format/LookupFile.h"
#include "engine/network/model/BitStream.h"
#include "tests/engine/geocode/format/SampleLookupFile.h"

namespace {

using namespace geocode;
using geocode::testing::kSampleDataSet;
using geocode::testing::SampleLookupFile;

// Checks the file format at three levels: single numbers as exact bits, sections written alone and
// read back, and a whole sample file read intact and then damaged. Most tests write through a
// CLookupFileWriter, take its bytes and put a CLookupFileReader over them; sections written alone
// start at position 0, with no file header before them. Bits fill each word from the lowest up,
// words are stored low byte first, and finishing pads to a whole word, which is why short outputs
// end in zero bytes.
std::vector<std::uint8_t> BytesOf(CLookupFileWriter& w) { return w.Finish(); }

// Overwrites four bytes low byte first, the way the file stores a word. There is no range check,
// so at + 4 must not exceed the size of b.
void PutU32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// The structure named by the error of reading bytes, or "" when it reads.
std::string FailingStructure(const std::vector<std::uint8_t>& bytes) {
    try {
        CLookupFileReader r(bytes.data(), bytes.size(), "t.lix");
        SLookupFile f;
        ReadLookupFile(r, f);
    } catch (const CLookupFileError& e) {
        // rfind with start 0 matches at the beginning alone, so the message must open with the
        // file name and then the structure. An exception of another type is not caught here and
        // fails the calling test.
        EXPECT_EQ(std::string(e.what()).rfind("t.lix: " + e.Structure() + ": ", 0), 0u) << e.what();
        return e.Structure();
    }
    return "";
}

TEST(LookupFileBits, VarUIntGroupsOfFive) {
    CLookupFileWriter zero;
    zero.VU(0, 5);
    // Even zero takes one full group of five bits and its continuation bit, 6 bits in all.
    EXPECT_EQ(zero.BitPosition(), 6u);
    EXPECT_EQ(BytesOf(zero), (std::vector<std::uint8_t>{0, 0, 0, 0}));
    // 32: group 0, continuation 1, group 1, continuation 0.
    CLookupFileWriter w;
    w.VU(32, 5);
    EXPECT_EQ(w.BitPosition(), 12u);
    // The continuation bit is bit 5 (0x20) and the 1 of the second group is bit 6 (0x40), together
    // 0x60.
    EXPECT_EQ(BytesOf(w), (std::vector<std::uint8_t>{0x60, 0x00, 0, 0}));
    const auto bytes = std::vector<std::uint8_t>{0x60, 0x00, 0, 0};
    CLookupFileReader r(bytes.data(), bytes.size(), "vu");
    EXPECT_EQ(r.VU(5, "vu"), 32u);
}

TEST(LookupFileBits, VarUIntGroupsAndContinuations) {
    struct SCase {
        std::uint64_t value;
        std::uint32_t k, bits;
        std::vector<std::uint8_t> bytes;
    };
    // Each row gives the value, the group size, the bits used and the padded bytes. For 1000 the
    // low group is 8 and the high group 31: 8 + 32 (continuation) + 31 * 64 = 0x7E8, stored as E8
    // 07.
    const SCase cases[] = {
        {1000, 5, 12, {0xE8, 0x07, 0, 0}},                        // 01000 1, 11111 0
        {300, 8, 18, {0x2C, 0x03, 0, 0}},                         // 0x2C 1, 0x01 0
        {0x80000000u, 31, 64, {0, 0, 0, 0x80, 0x01, 0, 0, 0}},    // a group and its bit fill a word
        {0xFFFFFFFFu, 32, 33, {0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0}},       // a whole word, then its bit
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.value << " in groups of " << c.k);
        CLookupFileWriter w;
        w.VU(c.value, c.k);
        EXPECT_EQ(w.BitPosition(), c.bits);
        EXPECT_EQ(BytesOf(w), c.bytes);
        CLookupFileReader r(c.bytes.data(), c.bytes.size(), "vu");
        // Rows with groups below 32 bits are read back; the last row is checked by its written
        // bytes.
        if (c.value <= 0xFFFFFFFFu && c.k < 32) {
            EXPECT_EQ(r.VU(c.k, "vu"), c.value);
        }
    }
}

// Words copied from bytes: at a word's start and inside one, past the
// copy's own chunk and the writer's block, and nothing for no words.
TEST(LookupFileBits, WordsFromBytesWriteWhatWordByWordWrites) {
    // The lead bits set where the copy starts inside a word: at its beginning, three bits in, or
    // with a single bit left.
    for (const std::uint32_t lead : {0u, 3u, 31u})
        for (const std::size_t n : {std::size_t{0}, std::size_t{1}, std::size_t{257}, std::size_t{20000}}) {
            SCOPED_TRACE(::testing::Message() << "lead " << lead << " words " << n);
            std::vector<std::uint8_t> bytes(4 * n + 3);  // a tail shorter than a word is not copied
            // Adding i >> 8 keeps the pattern from repeating after 256 bytes, so a chunk copied
            // from the wrong place would show.
            for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 131 + (i >> 8));
            CLookupFileWriter bulk, single;
            // For lead 0 the mask is 0 and no bits are written. Both writers get the same lead, so
            // their outputs can be compared byte for byte.
            for (CLookupFileWriter* w : {&bulk, &single}) w->Bits(0x5A5A5A5Au & ((1u << lead) - 1), lead);
            bulk.WordBytes(bytes.data(), n);
            for (std::size_t i = 0; i < n; ++i)
                single.U32(static_cast<std::uint32_t>(bytes[4 * i]) | static_cast<std::uint32_t>(bytes[4 * i + 1]) << 8 |
                           static_cast<std::uint32_t>(bytes[4 * i + 2]) << 16 |
                           static_cast<std::uint32_t>(bytes[4 * i + 3]) << 24);
            EXPECT_EQ(bulk.BitPosition(), lead + 32ull * n);
            EXPECT_EQ(bulk.BitPosition(), single.BitPosition());
            const std::vector<std::uint8_t> got = BytesOf(bulk);
            EXPECT_EQ(got, BytesOf(single));
            // The input appears unchanged in the output just when the copy starts on a word
            // boundary; with a lead the bytes are shifted.
            if (lead == 0 && n > 0) {
                EXPECT_TRUE(std::equal(got.begin(), got.end(), bytes.begin()));
            }
        }
}

// A file of more words than the writer keeps in one block, and than it
// holds in memory (the first blocks go to its store), its stream flushed
// mid-word where its buffer is full (the open word is then taken back and
// rewritten) before and after blocks were stored, with patches on both
// sides of a stored block's edge: every byte is where the bits put it.
TEST(LookupFileBits, ManyBlocksAndAWordReopenedAcrossTheBuffer) {
    CLookupFileWriter w;
    std::vector<std::uint8_t> expected;
    // Writes a word and adds its bytes to expected, so the two grow in step. The words split by a
    // flush bypass this helper and have their bytes added by hand.
    auto word = [&](std::uint32_t v) {
        w.U32(v);
        for (int i = 0; i < 4; ++i) expected.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    };
    for (std::uint32_t i = 0; i < 1023; ++i) word(i * 2654435761u);
    w.Bits(0x15, 5);
    w.Stream().FlushWord();  // the 1024th word, partly written, fills the buffer
    w.Bits(0x7FFFFFF, 27);
    // 5 bits of 0x15 below 27 ones make 0xFFFFFFF5; the flush between the two parts must leave no
    // trace in it.
    expected.insert(expected.end(), {0xF5, 0xFF, 0xFF, 0xFF});
    for (std::uint32_t i = 0; i < 40000; ++i) word(i ^ 0xA5A5A5A5u);
    // 1024 + 40000 + 30655 = 71679 words are out after this loop, so the next, split word is
    // number 71680 = 70 * 1024 and again fills the buffer.
    for (std::uint32_t i = 0; i < 30655; ++i) word(i * 40503u);  // the buffer full again
    w.Bits(0x2A, 6);
    w.Stream().FlushWord();
    w.Bits(0x3FFFFFF, 26);
    expected.insert(expected.end(), {0xEA, 0xFF, 0xFF, 0xFF});
    for (std::uint32_t i = 0; i < 5000; ++i) word(~i);
    w.PatchU32(8, 0x01020304u);
    // Words 16383 and 16384 lie on the two sides of a block edge. The patches come after thousands
    // of later words, so they must also reach blocks that have left memory.
    w.PatchU32(4 * 16383, 0xCAFEBABEu);
    w.PatchU32(4 * 16384, 0xDEADBEEFu);
    PutU32(expected, 8, 0x01020304u);
    PutU32(expected, 4 * 16383, 0xCAFEBABEu);
    PutU32(expected, 4 * 16384, 0xDEADBEEFu);
    EXPECT_EQ(w.Align(), expected.size());
    EXPECT_EQ(BytesOf(w), expected);
}

TEST(LookupFileBits, HeaderBytesOfTheDataSetGuid) {
    CLookupFileWriter w;
    w.WriteHeader(kSampleDataSet);
    const auto b = w.FinishFile(0x1234);
    // 28 bytes are the directory position (4), the tag and version (8) and the data set GUID (16).
    // The position given to FinishFile ends up in the first word.
    ASSERT_EQ(b.size(), 28u);
    EXPECT_EQ(std::vector<std::uint8_t>(b.begin(), b.begin() + 12),
              (std::vector<std::uint8_t>{0x34, 0x12, 0, 0, 0x32, 0x58, 0x42, 0x49, 0, 3, 0, 0}));
    EXPECT_EQ(std::string(b.begin() + 4, b.begin() + 8), "2XBI");
    EXPECT_EQ(std::vector<std::uint8_t>(b.begin() + 12, b.end()),
              (std::vector<std::uint8_t>{0x33, 0x22, 0x11, 0x00, 0x55, 0x44, 0x77, 0x66, 0x88, 0x99, 0xAA, 0xBB,
                                         0xCC, 0xDD, 0xEE, 0xFF}));
}

TEST(LookupFileBits, EmptyDiacriticMapIsNineZeroBits) {
    CLookupFileWriter w;
    w.U32(0xFFFFFFFF);
    WriteDiacriticMap(w, {});
    // The map is just its count: a zero group of 8 bits and a continuation bit.
    EXPECT_EQ(w.BitPosition(), 32u + 9u);
    w.Bits(1, 1);  // the bit after the map lands at bit 9
    EXPECT_EQ(BytesOf(w), (std::vector<std::uint8_t>{0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x02, 0, 0}));
}

TEST(LookupSectionDirectory, WrittenInGuidByteOrderWhateverTheRegistration) {
    std::array<const GUID*, 5> guids = {&kIndexHeaderSection, &kFieldsSection, &kAliasMapsSection,
                                        &kDiacriticMapSection, &kConversionMapsSection};
    // next_permutation visits all orders only from the sorted one, so the pointers are sorted
    // first. Their addresses decide that start, but the loop still passes through all 5! = 120
    // registrations.
    std::sort(guids.begin(), guids.end());
    std::vector<std::uint8_t> first;
    int orders = 0;
    do {
        CLookupSectionDirectory d;
        // Clearing the two low bits makes each position a multiple of four.
        for (const GUID* g : guids) d[*g] = g->Data1 & 0xFFFC;  // a position per section
        CLookupFileWriter w;
        d.Write(w);
        const auto bytes = BytesOf(w);
        CLookupFileReader r(bytes.data(), bytes.size(), "dir");
        ASSERT_EQ(r.VU(5, "dir"), 5u);
        std::vector<std::uint8_t> leads;
        for (int i = 0; i < 5; ++i) {
            // The low byte of Data1 is the first byte of the GUID in the file, enough to tell the
            // five sections apart. The position after it must be read too, or the next GUID would
            // start at the wrong bit.
            leads.push_back(static_cast<std::uint8_t>(r.Guid("dir").Data1));
            r.VU(5, "dir");
        }
        EXPECT_EQ(leads, (std::vector<std::uint8_t>{0x0C, 0x11, 0x20, 0x53, 0x75}));
        if (first.empty()) first = bytes;
        EXPECT_EQ(bytes, first);
        ++orders;
    } while (std::next_permutation(guids.begin(), guids.end()));
    EXPECT_EQ(orders, 120);
}

TEST(LookupSectionDirectory, ASecondRegistrationOverwrites) {
    CLookupSectionDirectory d;
    d[kFieldsSection] = 8;
    d[kFieldsSection] = 12;
    EXPECT_EQ(d.GetCount(), 1);
    EXPECT_EQ(d.Find(kFieldsSection), 12u);
    // A section that was not registered answers kAbsentPosition instead of failing.
    EXPECT_EQ(d.Find(kAliasMapsSection), kAbsentPosition);
}

TEST(LookupFile, SectionsReadBackAsWritten) {
    const auto bytes = SampleLookupFile();
    CLookupFileReader r(bytes.data(), bytes.size(), "sample");
    SLookupFile f;
    ReadLookupFile(r, f);
    EXPECT_EQ(std::memcmp(&f.dataSet, &kSampleDataSet, 16), 0);
    EXPECT_EQ(f.directory.GetCount(), 5);
    EXPECT_EQ(f.directoryPosition % 4, 0u);
    ASSERT_EQ(f.fields.filters.size(), 1u);
    EXPECT_EQ(f.fields.filters[0].name, u"Country");
    EXPECT_EQ(f.fields.features[0].sources, (std::vector<std::u16string>{u"NAME", u"ALT_NAME"}));
    EXPECT_EQ(f.fields.features[0].required, 1u);
    EXPECT_EQ(f.indexHeader.tokenStorages.size(), 1u);
    ASSERT_EQ(f.indexHeader.entries.GetCount(), 1);
    const SIndexEntry& e = f.indexHeader.entries.begin()->second;
    EXPECT_EQ(e.featurePosition, 28u);
    EXPECT_EQ(e.filterBase, 32u);
    EXPECT_EQ(e.postingPosition, 36u);
    ASSERT_TRUE(f.aliasMaps.HasMaps());
    EXPECT_EQ(f.aliasMaps.pairCounts, (std::vector<std::uint32_t>{2}));
    ASSERT_EQ(f.aliasMaps.combinations.size(), 2u);
    EXPECT_EQ(f.aliasMaps.combinations[1][0], (std::vector<std::uint32_t>{0, kAbsentPosition}));
    ASSERT_EQ(f.diacritics.size(), 2u);
    EXPECT_EQ(f.diacritics[0].plain, u'E');
    EXPECT_EQ(f.diacritics[0].marked, u'\u00C9');
    EXPECT_EQ(f.conversionMaps.pairCounts, (std::vector<std::uint32_t>{0, 1}));
    const SStorageHeader keys = ReadStorageHeader(r, f.indexHeader.keys, "key storage");
    EXPECT_EQ(keys.count, 2500u);
    // 2500 elements at 1000 a block take three blocks, the last holding 500. Element 2499 is in
    // block 2499 / 1000 = 2 at slot 2499 % 1000 = 499.
    EXPECT_EQ(keys.BlockCount(), 3u);
    EXPECT_EQ(keys.BlockOf(2499), 2u);
    EXPECT_EQ(keys.SlotOf(2499), 499u);
    // A storage without elements still has a readable header, with no blocks.
    EXPECT_EQ(ReadStorageHeader(r, f.indexHeader.cids, "CID storage").BlockCount(), 0u);
}

TEST(LookupFile, EntriesAreWrittenInFieldListOrder) {
    SIndexHeaderSection h;
    // Entries are added out of order on purpose, so the order read back below comes from the field
    // lists and not from insertion.
    h.GetOrAddEntry({1, 0}).filterNumber = 1;
    h.GetOrAddEntry({0, 1});
    h.GetOrAddEntry({1});
    h.GetOrAddEntry({0});
    // Asking again for a field list gives the same entry, not a second one; filterNumber set above
    // must survive that.
    EXPECT_EQ(&h.GetOrAddEntry({1, 0}), &h.GetOrAddEntry({1, 0}));
    CLookupFileWriter w;
    h.Write(w);
    const auto bytes = BytesOf(w);
    CLookupFileReader r(bytes.data(), bytes.size(), "h");
    SIndexHeaderSection back;
    back.Read(r, 0);
    std::vector<FieldList> order;
    for (const auto& [key, e] : back.entries) order.push_back(key);
    EXPECT_EQ(order, (std::vector<FieldList>{{0}, {0, 1}, {1}, {1, 0}}));
    EXPECT_EQ(back.entries.Find({1, 0})->second.filterNumber, 1u);
}

TEST(LookupFile, VersionsOtherThan300AreRefused) {
    for (std::uint32_t version : {0x301u, 0x200u}) {
        auto bytes = SampleLookupFile();
        // Byte 8 is the version word, after the directory position and the four-byte tag.
        PutU32(bytes, 8, version);
        EXPECT_EQ(FailingStructure(bytes), "header") << version;
    }
    auto bytes = SampleLookupFile();
    // Flipping one bit of the tag's first byte turns 2 into 3, and the file is refused as a bad
    // header.
    bytes[4] ^= 1;
    EXPECT_EQ(FailingStructure(bytes), "header");
}

TEST(LookupFile, AbsentOptionalSectionsLeaveThemEmpty) {
    // An alias section whose X is 0xFFFFFFFF has no maps though counts follow.
    CLookupFileWriter w;
    SAliasMapsSection a;
    a.pairCounts = {5, 6};
    a.Write(w);
    const auto bytes = BytesOf(w);
    CLookupFileReader r(bytes.data(), bytes.size(), "a");
    SAliasMapsSection back;
    back.Read(r, 0, 2);
    EXPECT_FALSE(back.HasMaps());
    // The counts 5 and 6 were given to the writer, yet none come back: without a combination table
    // they are not taken over.
    EXPECT_TRUE(back.pairCounts.empty());
    EXPECT_TRUE(back.combinations.empty());
    // A conversion section with Y = 0xFFFFFFFF has no maps.
    CLookupFileWriter c;
    SConversionMapsSection conv;
    conv.Write(c, 3);
    const auto cb = BytesOf(c);
    CLookupFileReader cr(cb.data(), cb.size(), "c");
    conv.Read(cr, 0, 3);
    EXPECT_TRUE(conv.pairCounts.empty());
}

TEST(LookupFile, DiacriticMapIsCutTo65536Pairs) {
    CLookupFileWriter w;
    std::vector<SDiacriticPair> pairs(70000);
    // marked runs through all 65536 code units before it repeats, so the index of a kept pair can
    // be read from it.
    for (std::size_t i = 0; i < pairs.size(); ++i)
        pairs[i] = {static_cast<char16_t>(u'A' + i % 26), static_cast<char16_t>(i % 65536)};
    WriteDiacriticMap(w, pairs);
    const auto bytes = BytesOf(w);
    CLookupFileReader r(bytes.data(), bytes.size(), "d");
    const auto back = ReadDiacriticMap(r, 0);
    ASSERT_EQ(back.size(), 65536u);
    // The last pair kept is the one at index 65535, so the cut drops the tail, not the beginning.
    EXPECT_EQ(back[65535].marked, 65535);
    // A count the file cannot hold fails before anything is allocated.
    CLookupFileWriter big;
    // Just a count of 60000 is written, with no pairs after it: 18 bits, padded to one word.
    big.VU(60000, 8);
    const auto bb = BytesOf(big);
    CLookupFileReader br(bb.data(), bb.size(), "d");
    EXPECT_THROW(ReadDiacriticMap(br, 0), CLookupFileError);
}

TEST(LookupFile, DamagedFilesFailNamingTheStructure) {
    const auto good = SampleLookupFile();
    ASSERT_EQ(FailingStructure(good), "");
    // Every truncation fails cleanly.
    for (std::size_t n = 0; n < good.size(); ++n) {
        const std::vector<std::uint8_t> cut(good.begin(), good.begin() + n);
        EXPECT_NE(FailingStructure(cut), "") << n;
    }
    struct Case {
        const char* what;
        std::size_t at;
        std::uint32_t value;
        const char* structure;
    };
    // The intact file is read first because the damage below is placed by positions taken from its
    // directory and index header.
    CLookupFileReader r(good.data(), good.size(), "s");
    SLookupFile f;
    ReadLookupFile(r, f);
    const std::uint32_t fields = f.directory.Find(kFieldsSection);
    const Case cases[] = {
        {"directory past the end", 0, static_cast<std::uint32_t>(good.size() + 4), "section directory"},
        {"directory not aligned", 0, f.directoryPosition + 1, "section directory"},
        {"a huge field count", fields, 0x7FFFFFFF, "fields section"},
        {"a huge name length", fields + 12, 0x40000000, "fields section"},
    };
    for (const Case& c : cases) {
        // Each case starts from a fresh copy, so a failure comes from one damaged word alone.
        auto bad = good;
        PutU32(bad, c.at, c.value);
        EXPECT_EQ(FailingStructure(bad), c.structure) << c.what;
    }
    // Storage headers: 0 per block, a table outside the file.
    auto bad = good;
    PutU32(bad, f.indexHeader.keys + 8, 0);
    CLookupFileReader br(bad.data(), bad.size(), "s");
    EXPECT_THROW(ReadStorageHeader(br, f.indexHeader.keys, "key storage"), CLookupFileError);
    bad = good;
    PutU32(bad, f.indexHeader.keys, 0x10000000);
    CLookupFileReader br2(bad.data(), bad.size(), "s");
    // The table offset now points far beyond the end of the file and must be refused when the
    // header is read, before any block is looked up.
    EXPECT_THROW(ReadStorageHeader(br2, f.indexHeader.keys, "key storage"), CLookupFileError);
}

}  // namespace
