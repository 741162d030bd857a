// The compressed weights file written from a weights work file and read
// back by its layout and through the weights file reader.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/core/runtime/CIMError.h"
#include "engine/network/build/levelweights/WeightsCompressor.h"
#include "engine/network/build/weights/WeightsFile.h"
#include "engine/network/weights/weightfiles/WeigFile.h"
#include "tests/engine/network/build/RecordingSink.h"
#include "tests/engine/network/build/records/PackedSetFile.h"
#include "tests/support/TempDir.h"

using namespace netbuild;
using buildtest::FileBytes;
using buildtest::U32;

namespace {

// Record j: both stored orders, every edge code (record 2 has the high bit
// and code 2), sectors 0 .. 12 and, on record 5, one beyond 12.
SWeightRecord Record(std::uint32_t j) {
    SWeightRecord r;
    r.edgeValue = 70000 + j * 7;
    r.flags = static_cast<std::uint8_t>((j % 3 == 2 ? 4 : 0) | (j % 4));
    r.sector1 = static_cast<std::uint8_t>(j % 13);
    r.sector2 = static_cast<std::uint8_t>((j * 5 + 3) % 13);
    if (j == 5) r.sector1 = 14;
    return r;
}

std::vector<SWeightRecord> Weights(const std::u16string& path, std::uint32_t n) {
    CWeightsFile f;
    EXPECT_TRUE(f.Create(path, n, 0, 0, 0));
    std::vector<SWeightRecord> records;
    for (std::uint32_t j = 0; j < n; ++j) {
        records.push_back(Record(j));
        EXPECT_TRUE(f.WriteRecord(j, records.back()));
    }
    return records;
}

// The bytes written as `name` and opened by the reader; a refusal (when
// `refused`, else none) is the engine error -11 with the path and a cause.
CMyUnkPtr<netweights::CWeightsFileI> OpenBytes(const testsupport::TempDir& dir, const char* name,
                                               const std::string& bytes, bool refused) {
    { std::ofstream(dir.File(name), std::ios::binary) << bytes; }
    CMyUnkPtr<netweights::CWeightsFileI> file;
    CIMErrorInfo error;
    error.SetCode(0);
    try {
        netweights::OpenWeightsFile(dir.Win(name), file);
    } catch (CException* e) {
        CIMExceptionEx::ReportTo(e, &error);
        e->Delete();
    }
    EXPECT_EQ(!file, refused);
    EXPECT_EQ(error.Code(), refused ? -11 : 0);
    if (refused) {
        EXPECT_EQ(std::u16string(error.Text1()), dir.Win(name));
        EXPECT_NE(std::u16string(error.Text2()), u"");
    }
    return file;
}

// A block of the reader that lies outside the file, or holds more records
// than it has bits (each record ends in a raw bit), is refused when the
// file opens: the engine error -11 with the path and the cause.
TEST(WeightsCompressor, ReaderRefusesBlocksOutsideTheFileOrShorterThanTheirRecords) {
    testsupport::TempDir dir("wtcbad");
    Weights(dir.Win("a.wts"), 10);
    CWeightsCompressor().Compress(dir.Win("a.wts"), dir.Win("a.wtc"), nullptr, true);
    const std::string good = FileBytes(dir.File("a.wtc"));
    auto with = [&](std::initializer_list<std::pair<std::size_t, std::uint32_t>> words) {
        std::string b = good;
        for (const auto& [at, w] : words)
            for (int i = 0; i < 4; ++i) b[at + i] = static_cast<char>(w >> (8 * i));
        return b;
    };
    const std::string cases[] = {
        good,
        with({{4, 1u << 30}, {12, 1u << 30}}),                     // 2^30 records in one block
        with({{24, static_cast<std::uint32_t>(good.size()) + 4}}),  // the end past the file
        with({{24, U32(good, 20) - 4}}),                           // the end before the start
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        const CMyUnkPtr<netweights::CWeightsFileI> file = OpenBytes(dir, "b.wtc", cases[i], i > 0);
        if (i > 0) continue;
        ASSERT_TRUE(file);
        CMyUnkPtr<netweights::CWeightsBlockI> block;
        file->OpenBlock(0, block);
        float v = 0;
        EXPECT_TRUE(block->GetValue(1, 0, &v));
    }
}

// A compressed file cut anywhere is refused by the reader when it opens:
// the engine error -11 with the path and what is wrong.
TEST(WeightsCompressor, ReaderRefusesEveryCutAtOpen) {
    testsupport::TempDir dir("wtccut");
    Weights(dir.Win("a.wts"), 10);
    CWeightsCompressor().Compress(dir.Win("a.wts"), dir.Win("a.wtc"), nullptr, true);
    const std::string good = FileBytes(dir.File("a.wtc"));
    for (std::size_t n = 0; n < good.size(); ++n) {
        SCOPED_TRACE(n);
        OpenBytes(dir, "c.wtc", good.substr(0, n), true);
    }
}

TEST(WeightsCompressor, TwoBlocksReadInterleavedThroughTheReader) {
    testsupport::TempDir dir("wtc");
    const auto records = Weights(dir.Win("a.wts"), 6001);
    buildtest::RecordingSink sink;
    SetBuildLog(&sink);
    CWeightsCompressor().Compress(dir.Win("a.wts"), dir.Win("a.wtc"), nullptr, true);
    SetBuildLog(nullptr);
    ASSERT_EQ(sink.posts.size(), 1u);  // the sector 14 of record 5, written as it is
    EXPECT_EQ(std::get<1>(sink.posts[0]), 11);

    const std::string bytes = FileBytes(dir.File("a.wtc"));
    const std::uint32_t head[] = {0x47494557, 6001, 6, 6000, 1, 32};
    for (std::size_t i = 0; i < std::size(head); ++i) EXPECT_EQ(U32(bytes, 4 * i), head[i]) << i;
    EXPECT_EQ(U32(bytes, 28), bytes.size());

    CMyUnkPtr<netweights::CWeightsFileI> file;
    netweights::OpenWeightsFile(dir.Win("a.wtc"), file);
    ASSERT_TRUE(file);
    EXPECT_EQ(file->GetRecordCount(), 6001u);
    EXPECT_EQ(file->GetBlockCount(), 2u);
    EXPECT_EQ(file->GetAttributeCount(), 4u);
    CMyUnkPtr<netweights::CWeightsBlockI> blocks[2];
    file->OpenBlock(0, blocks[0]);
    file->OpenBlock(1, blocks[1]);
    float v = 0;
    EXPECT_FALSE(blocks[1]->GetValue(1, 0, &v));  // the second block holds one record
    for (std::uint32_t k = 0; k < 6001; ++k) {
        // The last record first, then block 0 with block 1 read between.
        const std::uint32_t j = k == 0 ? 6000 : k - 1;
        SCOPED_TRACE(j);
        const SWeightRecord& r = records[j];
        const bool stored = r.flags & 4;
        std::uint32_t b = 0, slot = 0;
        ASSERT_TRUE(file->SplitRecord(j, &b, &slot));
        netweights::CWeightsBlockI& block = *blocks[b];
        if (k % 1000 == 7) {
            EXPECT_TRUE(blocks[1]->GetValue(0, 1, &v));
        }
        EXPECT_TRUE(block.GetValue(slot, 0, &v));
        EXPECT_EQ(v, static_cast<float>(r.flags & 7));
        EXPECT_TRUE(block.GetValue(slot, 1, &v));
        EXPECT_EQ(v, static_cast<float>(r.edgeValue & 0xFFFF));
        const std::uint8_t sectors[2] = {stored ? r.sector1 : r.sector2, stored ? r.sector2 : r.sector1};
        for (std::uint32_t e = 0; e < 2; ++e) {
            int null = -1;
            EXPECT_TRUE(block.GetValueEx(slot, 2 + e, &v, &null));
            EXPECT_EQ(null, sectors[e] == 0 ? 1 : 0);
            if (sectors[e] != 0) {
                EXPECT_EQ(v, netweights::WeigSectorDegrees(sectors[e]));
            }
        }
    }
    blocks[0]->GetValue(2, 0, &v);
    EXPECT_EQ(v, 6.0f);  // high bit 1, low byte 2
}

TEST(WeightsCompressor, WithoutSectorsTwoAttributesAndTheNoneSector) {
    testsupport::TempDir dir("wtcplain");
    Weights(dir.Win("a.wts"), 6000);
    CWeightsCompressor().Compress(dir.Win("a.wts"), dir.Win("a.wtc"), nullptr, false);
    const std::string bytes = FileBytes(dir.File("a.wtc"));
    EXPECT_EQ(U32(bytes, 16), 0u);
    CMyUnkPtr<netweights::CWeightsFileI> file;
    netweights::OpenWeightsFile(dir.Win("a.wtc"), file);
    EXPECT_EQ(file->GetAttributeCount(), 2u);
    EXPECT_EQ(file->GetBlockCount(), 1u);
    std::uint32_t i = 9;
    EXPECT_FALSE(file->FindAttribute(u"fromazimuth", &i));
    EXPECT_TRUE(file->FindAttribute(u"blockid", &i));
    EXPECT_EQ(i, 1u);
    float scale = 0;
    EXPECT_TRUE(file->GetAttributeScale(1, &scale));
    EXPECT_EQ(scale, 1.0f);
    EXPECT_FALSE(file->GetAttributeScale(2, &scale));
    CMyUnkPtr<netweights::CWeightsBlockI> block;
    file->OpenBlock(0, block);
    float v = 0;
    EXPECT_TRUE(block->GetValue(5999, 3, &v));  // a full last block
    EXPECT_EQ(v, -7200.0f);
    EXPECT_FALSE(block->GetValue(6000, 0, &v));
    EXPECT_FALSE(block->GetValue(0, 4, &v));
    bool raised = false;
    try {
        file->OpenBlock(1, block);
    } catch (CArchiveException* e) {
        raised = e->m_cause == CArchiveException::badIndex;
        e->Delete();
    }
    EXPECT_TRUE(raised);
}

TEST(WeightsCompressor, SectorDegrees) {
    const std::pair<std::uint32_t, float> cases[] = {{0, 90}, {3, 0}, {4, 330}, {11, 120}, {1, 60}, {255, -7200}};
    for (auto [s, degrees] : cases) EXPECT_EQ(netweights::WeigSectorDegrees(s), degrees) << s;
}

TEST(WeightsCompressor, NoRecordsReportsCodeFourAndWritesNothing) {
    testsupport::TempDir dir("wtcnone");
    Weights(dir.Win("a.wts"), 0);
    buildtest::RecordingSink sink;
    SetBuildLog(&sink);
    LONG code = 0;
    try {
        CWeightsCompressor().Compress(dir.Win("a.wts"), dir.Win("a.wtc"), nullptr, true);
    } catch (CIMExceptionEx* e) {
        code = e->Code();
        EXPECT_NE(std::u16string(e->Text1()).find(u"a.wts"), std::u16string::npos);
        e->Delete();
    }
    SetBuildLog(nullptr);
    EXPECT_EQ(code, -16);
    ASSERT_EQ(sink.posts.size(), 1u);
    EXPECT_EQ(std::get<1>(sink.posts[0]), 4);
    std::vector<std::string> left;
    for (const auto& e : std::filesystem::directory_iterator(dir.File(""))) left.push_back(e.path().filename());
    EXPECT_EQ(left, std::vector<std::string>{"a.wts"});
}

}  // namespace
