// Steps 1-3 of the build on berlin_adlershof, then its edge attribute and
// compressed weights files: every edge reads back as its weight record.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/network/build/driver/RouteBuilder.h"
#include "engine/network/build/levelweights/EdgeAttributeWriter.h"
#include "engine/network/build/levelweights/WeightsCompressor.h"
#include "engine/network/build/turns/TurnFiles.h"
#include "engine/network/build/weights/WeightsFile.h"
#include "engine/network/weights/weightfiles/WeightsFiles.h"
#include "extractor/kvowriter/ShapefileLoader.h"
#include "platform/win32/paths.h"
#include "tests/engine/network/build/ParameterScope.h"
#include "tests/engine/network/build/RecordingSink.h"
#include "tests/support/TempDir.h"

using namespace netbuild;

namespace {

// A packet that ignores the position and text it is given and always answers no to a cancel
// request, so the packet cannot stop the build before its end.
class Packet final : public IBuildPacket {
public:
    void SetPosition(int) override {}
    void SetText(const std::u16string&) override {}
    bool CancelRequested() override { return false; }
};

// Scales, rounds to the nearest whole number by adding 0.5 and truncating, and lifts results below
// 1 to 1. With scale 0.1, 1234 gives 123.4, then 123.9, then 123; 3 gives 0.8, which truncates to
// 0 and is returned as 1.
float Rounded(double v, double scale) {
    const double t = std::trunc(v * scale + 0.5);
    return static_cast<float>(t < 1 ? 1 : t);
}

TEST(LevelWeightFiles, BerlinAdlershofEdgesReadBackAsTheirWeightRecords) {
    testsupport::TempDir dir("lwreal");
    const std::string source = std::string(QUILLON_TEST_DATA_DIR) + "/streets/berlin_adlershof/streets";
    auto table = shptable::Load(source, 0x200);
    // The last argument is an eighth of the row count rounded up: 17 rows give 3. std::max keeps
    // it at 1 for an empty table.
    shptable::Write(table, dir.File("streets"), 0x200, std::max(1, (table.rows + 7) / 8));
    buildtest::ParameterScope params;
    params.set.SetParam(u"SpeedClasses", u"SelectRadio", u"0");
    params.set.SetParam(u"Main", u"NumLevels", u"1");
    params.set.SetParam(u"Main", u"OneWays", u"1");
    params.set.SetParam(u"FieldNames", u"OneWay", u"oneway");
    params.set.SetParam(u"OneWayFormat", u"FromTo", u"1");
    params.set.SetParam(u"OneWayFormat", u"ToFrom", u"2");
    params.set.SetParam(u"OneWayFormat", u"Opened", u"3");
    params.set.SetParam(u"OneWayFormat", u"Closed", u"0");
    buildtest::RecordingSink log;
    Packet packet;
    SRouteBuildTask task;
    // The task keeps plain pointers to the parameters, the packet and the log, so those locals
    // have to outlive the build.
    task.parameters = &params.source;
    task.packet = &packet;
    task.log = &log;
    task.outputFolder = dir.Win() + u"\\";
    task.sourcePath = dir.Win("streets.kvo");
    ASSERT_TRUE(RunRouteBuild(task));
    SetBuildParameterSource(nullptr);

    const std::u16string work = dir.Win("$R_TEMP$") + u"\\streets";
    CWeightsFile w;
    ASSERT_TRUE(w.OpenRead(work + u".wts"));
    std::vector<SWeightRecord> records(w.GetRecordCount());
    // The records are read into memory and the file closed before the two writers are given the
    // same path; the vector is the reference for the comparisons below.
    for (std::uint32_t i = 0; i < records.size(); ++i) ASSERT_TRUE(w.ReadRecord(i, records[i]));
    w.Close();
    // Guards against a pass on a nearly empty network, where the loop below would compare next to
    // nothing.
    ASSERT_GT(records.size(), 1000u);
    // No turns table: an empty turn participation file.
    ASSERT_TRUE(CTurnParticipationBuilder().Save(work + u".tpt"));
    SLevelOptions options;
    options.sectors = options.length = options.staticTime = options.blockSize2048 = 1;
    CEdgeAttributeWriter().Write(work + u".wts", dir.Win("streets.wt2"), work + u".tpt", nullptr, options);
    CWeightsCompressor().Compress(work + u".wts", dir.Win("streets.wtc"), nullptr, true);
    SetBuildLog(nullptr);
    // A post of level 2 fails the test and shows its code; posts of other levels are let through.
    for (const auto& [level, code, text] : log.posts) EXPECT_NE(level, 2) << code;

    CMyUnkPtr<netweights::CWeightsFileI> wt2, wtc;
    netweights::OpenWeightsFile(dir.Win("streets.wt2"), wt2);
    netweights::OpenWeightsFile(dir.Win("streets.wtc"), wtc);
    ASSERT_EQ(wt2->GetRecordCount(), records.size());
    ASSERT_EQ(wtc->GetRecordCount(), records.size());
    // EXPECT_TRUE is used because the lambda returns a value, and gtest's ASSERT macros need a
    // void function. A failed lookup is thus recorded and the lambda still returns.
    auto index = [](netweights::CWeightsFileI& f, const char16_t* name) {
        std::uint32_t i = 999;
        EXPECT_TRUE(f.FindAttribute(name, &i));
        return i;
    };
    const std::uint32_t direction = index(*wt2, u"Direction"), fromAz = index(*wt2, u"FromAzimuth"),
                        toAz = index(*wt2, u"ToAzimuth"), length = index(*wt2, u"Length"),
                        time = index(*wt2, u"StaticTime"), fromSector = index(*wtc, u"FromAzimuth");
    // Written as a bit pattern to fix the factor to its last bit, since the lengths below are
    // compared for exact float equality.
    const double mile = std::bit_cast<double>(0x3F445C7C153520ECull);
    std::size_t oneWays = 0, turned = 0, missing = 0;
    CMyUnkPtr<netweights::CWeightsBlockI> a, c;
    // No record falls in block ~0u, so the first pass of the loop opens a block in both files.
    std::uint32_t aBlock = ~0u, cBlock = ~0u;
    for (std::uint32_t j = 0; j < records.size(); ++j) {
        SCOPED_TRACE(j);
        const SWeightRecord& r = records[j];
        // Bit 4 gives the stored order: when set, the from side is azimuth1 and sector1; when
        // clear, the two sides change places.
        const bool stored = r.flags & 4;
        oneWays += (r.flags & 3) == 1 || (r.flags & 3) == 2;
        turned += !stored;
        std::uint32_t b = 0, slot = 0, cb = 0, cslot = 0;
        // The files are split separately because their block sizes may differ. Records are visited
        // in ascending order, so a block is opened just when its number changes.
        wt2->SplitRecord(j, &b, &slot);
        wtc->SplitRecord(j, &cb, &cslot);
        if (b != aBlock) wt2->OpenBlock(aBlock = b, a);
        if (cb != cBlock) wtc->OpenBlock(cBlock = cb, c);
        float v = -1;
        ASSERT_TRUE(a->GetValue(slot, direction, &v));
        // The stored-order bit and the two-bit code come back as one number: flags 4 with code 2
        // read as 6.
        EXPECT_EQ(v, static_cast<float>(r.flags & 7));
        ASSERT_TRUE(c->GetValue(cslot, 0, &v));
        EXPECT_EQ(v, static_cast<float>(r.flags & 7));
        // A missing azimuth reads as null.
        const bool none = r.azimuth1 == 72 || r.azimuth2 == 72;
        // 72 on either side makes both azimuths null, even if the other one is known. Known values
        // count steps of 5 degrees, so 18 reads as 90.
        missing += none;
        EXPECT_EQ(a->GetValue(slot, fromAz, &v), !none);
        if (!none) {
            EXPECT_EQ(v, 5.0f * (stored ? r.azimuth1 : r.azimuth2));
        }
        EXPECT_EQ(a->GetValue(slot, toAz, &v), !none);
        if (!none) {
            EXPECT_EQ(v, 5.0f * (stored ? r.azimuth2 : r.azimuth1));
        }
        EXPECT_TRUE(a->GetValue(slot, length, &v));
        // The product is formed in double and cast to float last; another order could differ in
        // the final bit.
        EXPECT_EQ(v, static_cast<float>(Rounded(r.length, 0.1) * mile));
        EXPECT_TRUE(a->GetValue(slot, time, &v));
        // A time of 4567 becomes 45.67, rounds to 46 and reads back as 4.6.
        EXPECT_EQ(v, static_cast<float>(Rounded(r.time, 0.01) * 0.1));
        const std::uint8_t s = stored ? r.sector1 : r.sector2;
        int null = -1;
        // Unlike GetValue for a missing azimuth above, GetValueEx succeeds for a null and reports
        // it through its last argument. Sector 0 is the null here, so its degrees are not
        // compared.
        EXPECT_TRUE(c->GetValueEx(cslot, fromSector, &v, &null));
        EXPECT_EQ(null, s == 0 ? 1 : 0);
        if (s != 0) {
            EXPECT_EQ(v, netweights::WeigSectorDegrees(s));
        }
    }
    // Both orders and one-ways occur, so the direction bit and code are held.
    EXPECT_GT(oneWays, 0u);
    EXPECT_GT(turned, 0u);
    EXPECT_LT(turned, records.size());
    // At least one record has both azimuths, so the azimuth comparisons above did run.
    EXPECT_LT(missing, records.size());
}

}  // namespace
