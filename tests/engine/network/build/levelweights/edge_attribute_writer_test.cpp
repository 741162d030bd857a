// The edge attribute file written from a weights work file and read back by
// its layout and through the weights file reader.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/core/runtime/CIMError.h"
#include "engine/network/build/levelweights/EdgeAttributeWriter.h"
#include "engine/network/build/levelweights/LevelFileOutput.h"
#include "engine/network/build/records/PackedRecordSet.h"
#include "engine/network/build/turns/TurnFiles.h"
#include "engine/network/build/weights/WeightsFile.h"
#include "engine/network/weights/weightfiles/Wei2File.h"
#include "tests/engine/network/build/Raises.h"
#include "tests/engine/network/build/RecordingSink.h"
#include "tests/engine/network/build/records/PackedSetFile.h"
#include "tests/support/TempDir.h"

using namespace netbuild;
using buildtest::ErrorOf;
using buildtest::SFile;
using buildtest::FileBytes;
using buildtest::U32;

namespace {

std::string Le(double v) {
    const std::uint64_t b = std::bit_cast<std::uint64_t>(v);
    std::string s;
    for (int i = 0; i < 8; ++i) s.push_back(static_cast<char>(b >> (8 * i)));
    return s;
}

// Record j of a small level: both stored orders, every edge code, azimuth
// pairs (10, 5), (5, 10) and a missing one, a length that rounds to 0.
SWeightRecord Record(std::uint32_t j) {
    SWeightRecord r;
    r.objectId = j;
    r.length = j == 3 ? 4.0 : 10.0 + 7.5 * (j % 50);
    r.time = 100.0 + 3.0 * (j % 17);
    r.edgeValue = 1000 + j * 3;
    r.flags = static_cast<std::uint8_t>((j % 3 == 0 ? 4 : 0) | (j % 4));
    r.sector1 = static_cast<std::uint8_t>(1 + j % 12);
    r.sector2 = static_cast<std::uint8_t>(12 - j % 12);
    r.azimuth1 = static_cast<std::uint16_t>(j % 72);
    r.azimuth2 = static_cast<std::uint16_t>((j * 5) % 72);
    if (j == 0) r.azimuth1 = 10, r.azimuth2 = 5;
    if (j == 1) r.azimuth1 = 10, r.azimuth2 = 5;  // stored the other way: 5, 10
    if (j == 2) r.azimuth2 = 72;
    r.x1 = static_cast<std::int32_t>(j * 10), r.y1 = static_cast<std::int32_t>(j * 3 + 5);
    r.x2 = static_cast<std::int32_t>(j * 10 + 7), r.y2 = static_cast<std::int32_t>((j * 37) % 1000);
    r.valency1 = static_cast<std::uint16_t>(j % 5);
    r.valency2 = static_cast<std::uint16_t>(j % 7);
    return r;
}

struct Level {
    std::u16string wts, tpt, wt2;
    std::vector<SWeightRecord> records;
};

Level MakeLevel(testsupport::TempDir& dir, std::uint32_t n) {
    Level l{dir.Win("a.wts"), dir.Win("a.tpt"), dir.Win("a.wt2"), {}};
    CWeightsFile f;
    EXPECT_TRUE(f.Create(l.wts, n, 1.5, 2.5, 3.5));
    for (std::uint32_t j = 0; j < n; ++j) {
        l.records.push_back(Record(j));
        EXPECT_TRUE(f.WriteRecord(j, l.records.back()));
    }
    f.Close();
    CTurnParticipationBuilder b;
    for (auto [record, direction, kind] : {std::tuple{10, 1, 2}, {10, 0, 1}, {10, 1, 1}, {4, 255, 1}})
        EXPECT_TRUE(b.Add(record, static_cast<std::uint8_t>(direction), kind));
    EXPECT_TRUE(b.Save(l.tpt));
    return l;
}

SLevelOptions LevelOne() {
    SLevelOptions o;
    o.sectors = o.length = o.staticTime = 1;
    o.blockSize2048 = 1;
    return o;
}

float Rounded(double v, double scale) {
    const double t = std::trunc(v * scale + 0.5);
    return static_cast<float>(t < 1 ? 1 : t);
}

TEST(EdgeAttributeWriter, LevelOneFieldsAndBlocksByTheirLayout) {
    testsupport::TempDir dir("wt2");
    const Level l = MakeLevel(dir, 2049);
    CEdgeAttributeWriter().Write(l.wts, l.wt2, l.tpt, nullptr, LevelOne());
    const SFile f(FileBytes(dir.File("a.wt2")));
    EXPECT_EQ(U32(f.bytes, 0), 0x32494557u);
    EXPECT_EQ(U32(f.bytes, 4), 0x01000000u);
    EXPECT_EQ(f.n, 2049u);
    EXPECT_EQ(f.b, 2048u);
    struct Field {
        int kind;
        const char* name;
        std::uint32_t code;
        int dataType;
        std::string extra;
    } const expected[] = {
        {99, "TurnParticipationType", 11, 0, ""},
        {99, "FromSector", 1, 0, ""},
        {99, "ToSector", 1, 0, ""},
        {0, "Length", 1, 14, ""},
        {0, "StaticTime", 1, 1, Le(0.1)},
        // E = 13: the scale 5.0, a bit 1, the modulus 73 and 7 zero bits.
        {99, "Azimuth", 1, 1, Le(5.0) + std::string("\x93\x00\x00\x00\x00", 5)},
        {3, "FromStaticValency", 1, 0, ""},
        {3, "ToStaticValency", 1, 0, ""},
    };
    ASSERT_EQ(f.fields.size(), std::size(expected));
    for (std::size_t i = 0; i < f.fields.size(); ++i) {
        SCOPED_TRACE(expected[i].name);
        EXPECT_EQ(f.fields[i].kind, expected[i].kind);
        EXPECT_EQ(f.fields[i].name, expected[i].name);
        EXPECT_EQ(f.fields[i].code, expected[i].code);
        EXPECT_EQ(f.fields[i].dataType, expected[i].dataType);
        EXPECT_EQ(f.fields[i].extra, expected[i].extra);
    }
    ASSERT_EQ(f.table.size(), 3u);
    EXPECT_EQ(f.t % 4, 0u);
    EXPECT_EQ(f.table[0], f.t + 12);
    EXPECT_EQ(f.table[2], f.bytes.size());
    for (std::size_t b = 0; b < 2; ++b) EXPECT_EQ(U32(f.bytes, f.table[b]), f.table[b] + 4 * 9);  // F + 1 = 9

    const std::vector<std::int32_t> azimuth = f.Values(5);
    EXPECT_EQ(azimuth[0], -2294);  // a 10, z 5
    EXPECT_EQ(azimuth[1], 2310);   // read against its stored order: a 5, z 10
    EXPECT_EQ(azimuth[2], -2592);  // a missing azimuth
    EXPECT_EQ(AzimuthPairCode(72, 3), -2592);
    const std::vector<std::int32_t> turns = f.Values(0);
    for (std::uint32_t j = 0; j < turns.size(); ++j) EXPECT_EQ(turns[j], j == 4 ? 0x01 : j == 10 ? 0x06 : 0) << j;
    EXPECT_EQ(f.Values(3)[3], 1);  // 4 m at 0.1 rounds to 0, stored as 1

    // The packed record set of the later steps opens it.
    CPackedRecordSet set;
    EXPECT_TRUE(set.Open(l.wt2)) << std::string(set.LastError().begin(), set.LastError().end());
    EXPECT_EQ(set.GetFieldCount(), 8);
}

TEST(EdgeAttributeWriter, EveryValueReadsBackThroughTheWeightsReader) {
    testsupport::TempDir dir("wt2read");
    const Level l = MakeLevel(dir, 2100);
    CEdgeAttributeWriter().Write(l.wts, l.wt2, l.tpt, nullptr, LevelOne());
    CMyUnkPtr<netweights::CWeightsFileI> file;
    netweights::OpenWeightsFile(l.wt2, file);
    ASSERT_TRUE(file);
    EXPECT_EQ(file->GetRecordCount(), 2100u);
    EXPECT_EQ(file->GetBlockCount(), 2u);
    auto index = [&](const char16_t* name) {
        std::uint32_t i = 99;
        EXPECT_TRUE(file->FindAttribute(name, &i)) << std::u16string(name).size();
        return i;
    };
    const std::uint32_t direction = index(u"direction"), blockId = index(u"BlockID"), turns = index(u"TurnParticipationType"),
                        from = index(u"FromSector"), to = index(u"ToSector"), length = index(u"Length"),
                        time = index(u"StaticTime"), fromAz = index(u"FromAzimuth"), toAz = index(u"ToAzimuth"),
                        fromVal = index(u"FromStaticValency"), toVal = index(u"ToStaticValency");
    const double mile = std::bit_cast<double>(0x3F445C7C153520ECull);
    CMyUnkPtr<netweights::CWeightsBlockI> blocks[2];
    file->OpenBlock(1, blocks[1]);  // both alive, read interleaved
    file->OpenBlock(0, blocks[0]);
    for (std::uint32_t k = 0; k < 4096; ++k) {
        const std::uint32_t j = (k % 2) ? 2048 + (k / 2) % 52 : k / 2;
        SCOPED_TRACE(j);
        const SWeightRecord& r = l.records[j];
        const bool stored = r.flags & 4;
        std::uint32_t b = 0, slot = 0;
        ASSERT_TRUE(file->SplitRecord(j, &b, &slot));
        netweights::CWeightsBlockI& block = *blocks[b];
        auto value = [&](std::uint32_t attribute) {
            float v = -1;
            EXPECT_TRUE(block.GetValue(slot, attribute, &v));
            return v;
        };
        EXPECT_EQ(value(direction), static_cast<float>(r.flags & 7));
        EXPECT_EQ(value(blockId), static_cast<float>(r.edgeValue));
        EXPECT_EQ(value(turns), j == 4 ? 1.0f : j == 10 ? 6.0f : 0.0f);
        EXPECT_EQ(value(from), static_cast<float>(stored ? r.sector1 : r.sector2));
        EXPECT_EQ(value(to), static_cast<float>(stored ? r.sector2 : r.sector1));
        EXPECT_EQ(value(length), static_cast<float>(Rounded(r.length, 0.1) * mile));
        EXPECT_EQ(value(time), static_cast<float>(Rounded(r.time, 0.01) * 0.1));
        // A missing azimuth (pair code -2592, the column's null) reads as null.
        const bool none = r.azimuth1 == 72 || r.azimuth2 == 72;
        for (const auto& [attribute, code] : {std::pair{fromAz, stored ? r.azimuth1 : r.azimuth2},
                                            std::pair{toAz, stored ? r.azimuth2 : r.azimuth1}}) {
            float v = -1;
            int null = -1;
            EXPECT_TRUE(block.GetValueEx(slot, attribute, &v, &null));
            EXPECT_EQ(null, none ? 1 : 0);
            EXPECT_EQ(v, none ? 0.0f : 5.0f * code);
        }
        EXPECT_EQ(value(fromVal), static_cast<float>(stored ? r.valency1 : r.valency2));
        EXPECT_EQ(value(toVal), static_cast<float>(stored ? r.valency2 : r.valency1));
    }
}

TEST(EdgeAttributeWriter, EndCoordinatesReadBackScaledFromTheWeightsHeader) {
    testsupport::TempDir dir("wt2points");
    const Level l = MakeLevel(dir, 1500);
    SLevelOptions o;
    o.endCoordinates = o.roadClass = 1;
    CEdgeAttributeWriter().Write(l.wts, l.wt2, l.tpt, nullptr, o);
    const SFile f(FileBytes(dir.File("a.wt2")));
    ASSERT_EQ(f.fields.size(), 7u);
    EXPECT_EQ(f.fields[2].name, "From");
    EXPECT_EQ(f.fields[2].code, 71u);
    EXPECT_EQ(f.fields[2].extra, Le(1.5) + Le(2.5) + Le(3.5));
    CMyUnkPtr<netweights::CWeightsFileI> file;
    netweights::OpenWeightsFile(l.wt2, file);
    std::uint32_t fromX = 0, toY = 0, roadClass = 0;
    ASSERT_TRUE(file->FindAttribute(u"FromX", &fromX));
    ASSERT_TRUE(file->FindAttribute(u"ToY", &toY));
    ASSERT_TRUE(file->FindAttribute(u"RoadClass", &roadClass));
    for (std::uint32_t b = 0; b < 2; ++b) {
        CMyUnkPtr<netweights::CWeightsBlockI> block;
        file->OpenBlock(b, block);
        for (std::uint32_t slot = 0; slot < (b ? 500u : 1000u); ++slot) {
            const SWeightRecord& r = l.records[b * 1000 + slot];
            const bool stored = r.flags & 4;
            float v[4] = {};
            for (std::uint32_t k = 0; k < 4; ++k) EXPECT_TRUE(block->GetValue(slot, fromX + k, &v[k]));
            EXPECT_EQ(v[0], static_cast<float>((stored ? r.x1 : r.x2) * 3.5 + 1.5)) << slot;
            EXPECT_EQ(v[1], static_cast<float>((stored ? r.y1 : r.y2) * 3.5 + 2.5)) << slot;
            EXPECT_EQ(v[2], static_cast<float>((stored ? r.x2 : r.x1) * 3.5 + 1.5)) << slot;
            EXPECT_EQ(v[3], static_cast<float>((stored ? r.y2 : r.y1) * 3.5 + 2.5)) << slot;
        }
    }
}

// A later step adds a field through the packed record set; the reader then
// finds it beside the written ones.
TEST(EdgeAttributeWriter, AFieldAddedByThePackedRecordSetReadsBeside) {
    testsupport::TempDir dir("wt2add");
    const Level l = MakeLevel(dir, 2100);
    CEdgeAttributeWriter().Write(l.wts, l.wt2, l.tpt, nullptr, LevelOne());
    {
        CPackedRecordSet set;
        ASSERT_TRUE(set.Open(l.wt2));
        int field = -1;
        VARIANT zero;
        zero.vt = VT_I4;
        zero.lVal = 0;
        ASSERT_TRUE(set.AddField(99, u"TimeZoneID", 11, 0, false, false, zero, &field));
        for (std::uint32_t j = 0; j < 2100; j += 3) {
            VARIANT v;
            v.vt = VT_I4;
            v.lVal = static_cast<LONG>(300 + j);
            ASSERT_TRUE(set.SetValue(field, j, v));
        }
        ASSERT_TRUE(set.Save());
    }
    CMyUnkPtr<netweights::CWeightsFileI> file;
    netweights::OpenWeightsFile(l.wt2, file);
    std::uint32_t zone = 0, length = 0;
    ASSERT_TRUE(file->FindAttribute(u"TimeZoneID", &zone));
    ASSERT_TRUE(file->FindAttribute(u"Length", &length));
    for (std::uint32_t b = 0; b < 2; ++b) {
        CMyUnkPtr<netweights::CWeightsBlockI> block;
        file->OpenBlock(b, block);
        for (std::uint32_t slot = 0; slot < (b ? 52u : 2048u); ++slot) {
            const std::uint32_t j = b * 2048 + slot;
            float v = -1;
            EXPECT_TRUE(block->GetValue(slot, zone, &v));
            EXPECT_EQ(v, j % 3 ? 0.0f : static_cast<float>(300 + j)) << j;
            EXPECT_TRUE(block->GetValue(slot, length, &v));
            EXPECT_EQ(v, static_cast<float>(Rounded(l.records[j].length, 0.1) * std::bit_cast<double>(0x3F445C7C153520ECull)));
        }
    }
}

TEST(EdgeAttributeWriter, CoarseTimeScaleAndThousandRecordBlocks) {
    testsupport::TempDir dir("wt2coarse");
    const Level l = MakeLevel(dir, 1001);
    SLevelOptions o;
    o.staticTime = o.coarseTimeScale = 1;
    CEdgeAttributeWriter().Write(l.wts, l.wt2, l.tpt, nullptr, o);
    const SFile f(FileBytes(dir.File("a.wt2")));
    EXPECT_EQ(f.b, 1000u);
    EXPECT_EQ(f.table.size(), 3u);
    ASSERT_EQ(f.fields.size(), 3u);
    EXPECT_EQ(f.fields[1].name, "StaticTime");
    EXPECT_EQ(f.fields[1].dataType, 21);
    EXPECT_EQ(f.fields[1].extra, "");
    EXPECT_EQ(f.fields[2].name, "Azimuth");
    const std::vector<std::int32_t> t = f.Values(1);
    for (std::uint32_t j = 0; j < t.size(); ++j) EXPECT_EQ(t[j], Rounded(l.records[j].time, 0.001)) << j;
}

TEST(EdgeAttributeWriter, FailuresReportCodeFourAndKeepTheOldFile) {
    testsupport::TempDir dir("wt2fail");
    const Level l = MakeLevel(dir, 5);
    { std::ofstream(dir.File("a.wt2"), std::ios::binary) << "old"; }
    buildtest::RecordingSink sink;
    SetBuildLog(&sink);
    const auto missing = ErrorOf([&] { CEdgeAttributeWriter().Write(l.wts, l.wt2, dir.Win("none.tpt"), nullptr, LevelOne()); });
    EXPECT_EQ(missing.first, -16);
    EXPECT_NE(missing.second.find(u"a.wt2"), std::u16string::npos);
    CWeightsFile empty;
    ASSERT_TRUE(empty.Create(dir.Win("e.wts"), 0, 0, 0, 0));
    empty.Close();
    const auto none = ErrorOf([&] { CEdgeAttributeWriter().Write(dir.Win("e.wts"), l.wt2, l.tpt, nullptr, LevelOne()); });
    EXPECT_EQ(none.first, -16);
    EXPECT_NE(none.second.find(u"e.wts"), std::u16string::npos);
    SetBuildLog(nullptr);
    ASSERT_EQ(sink.posts.size(), 2u);
    for (const auto& [level, code, text] : sink.posts) EXPECT_EQ(code, 4);
    EXPECT_EQ(FileBytes(dir.File("a.wt2")), "old");
    std::size_t files = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir.File(""))) files += e.path().extension() == ".tmp";
    EXPECT_EQ(files, 0u);
}

// A level file may not pass 4 GiB: on a sparse file, the word that would
// cross the limit is refused naming the file, and the file is dropped.
TEST(LevelFileOutput, AnOffsetPastFourGiBIsRefusedNamingTheFile) {
    testsupport::TempDir dir("lfo");
    const std::u16string target = dir.Win("big.wtc");
    {
        CLevelFileOutput out(target);
        out.SeekTo(kLevelFileLimit - 7);
        out.Word(1);
        const auto e = ErrorOf([&] { out.Word(2); });
        EXPECT_EQ(e.first, -16);
        EXPECT_NE(e.second.find(u"big.wtc"), std::u16string::npos);
        EXPECT_EQ(out.Position(), kLevelFileLimit - 3);
    }
    EXPECT_FALSE(std::filesystem::exists(dir.File("big.wtc")));
    EXPECT_TRUE(std::filesystem::is_empty(dir.File("")));
}

}  // namespace
