/*
 * Follows street edges through the junction step: each edge becomes one weight record and two
 * junction records, one for each end. BuildJunctions writes the weight records to one file and
 * spreads the junction records over a grid of files, which SortJunctionFiles then puts in order.
 * The first tests check the records by themselves and the later ones run whole builds on small
 * generated street lists. Totals over the files show that no street end is lost, and the log sink
 * shows which codes a failure reports and in which order.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <sys/resource.h>
#include <string>

#include "engine/network/build/junctions/JunctionStep.h"
#include "tests/engine/network/build/CancelAt.h"
#include "tests/engine/network/build/RecordingSink.h"
#include "tests/engine/network/build/StreetList.h"
#include "tests/support/TempDir.h"

using namespace netbuild;

// Sectors are 30 degrees wide and count from 1 at east, counterclockwise: 45 degrees is in sector
// 2 and north in 90 / 30 + 1 = 4. Azimuth codes are 5-degree steps clockwise from north, so east
// is 90 / 5 = 18. The second pair of values looks back from the last point, which turns east into
// 7 and 54.
TEST(JunctionStep, SectorsAndAzimuthCodesAtBothEnds) {
    struct Case {
        const char* name;
        SStreetPoint a, b;
        int sector1, azimuth1, sector2, azimuth2;
    } cases[] = {
        {"east", {0, 0}, {10, 0}, 1, 18, 7, 54},
        {"north", {0, 0}, {0, 10}, 4, 0, 10, 36},
        {"south", {0, 0}, {0, -10}, 10, 36, 4, 0},
        {"west", {0, 0}, {-10, 0}, 7, 54, 1, 18},
        {"92 degrees", {0, 0}, {-0.3489949670250097, 9.993908270190958}, 4, 0, 10, 36},
        {"45 degrees", {0, 0}, {5, 5}, 2, 9, 8, 45},
        {"coincident", {3, 4}, {3, 4}, 0, 72, 0, 72},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SStreetEdge e;
        // An edge of two vertices: the second is also the last, and the one before the last is the
        // first.
        e.first = e.beforeLast = c.a;
        e.second = e.last = c.b;
        const SWeightRecord r = MakeWeightRecord(e, 0, 0, 1, false);
        EXPECT_EQ(r.sector1, c.sector1);
        EXPECT_EQ(r.azimuth1, c.azimuth1);
        EXPECT_EQ(r.sector2, c.sector2);
        EXPECT_EQ(r.azimuth2, c.azimuth2);
    }
    // The sector's last bin and a bearing just short of north.
    EXPECT_EQ(SectorOf({0, 0}, {10, -0.001}), 12);
    EXPECT_EQ(AzimuthCode({0, 0}, {-0.001, 10}), 0);
    EXPECT_FALSE(SegmentAngle({1, 1}, {1, 1}).has_value());
}

TEST(JunctionStep, WeightAndJunctionRecordsOfAnEdge) {
    CJuncComparer comparer;
    buildtest::LogScope log;
    ASSERT_TRUE(comparer.Init(100, 200, 300, 400, 2, 2));
    SStreetEdge e;
    e.record = 5;
    e.objectId = 77;
    e.first = {100.25, 200.5};
    e.second = {150, 250};
    e.beforeLast = {250, 350};
    e.last = {300, 400};
    e.length = 2;
    e.time = 0.5;
    e.oneWay = 2;
    e.speedClass = 3;
    e.level1 = 1;
    e.level2 = -1;
    SWeightRecord r = MakeWeightRecord(e, 100, 200, 0.01, false);
    EXPECT_DOUBLE_EQ(r.length, 2 * 16093.3);
    EXPECT_DOUBLE_EQ(r.time, 500);
    EXPECT_EQ(r.objectId, 77u);
    EXPECT_EQ(r.x1, 25);
    // Coordinates are offsets from the given corner divided by the unit: (200.5 - 200) / 0.01 =
    // 50.
    EXPECT_EQ(r.y1, 50);
    EXPECT_EQ(r.x2, 20000);
    EXPECT_EQ(r.y2, 20000);
    EXPECT_EQ(r.roadClass, 3u);
    EXPECT_EQ(r.dataState, 1);
    EXPECT_EQ(r.flags, 2);
    EXPECT_EQ(r.timeZone, 0xFFFF);
    EXPECT_EQ(r.flagByte, 8);
    EXPECT_EQ(MakeWeightRecord(e, 100, 200, 0.01, true).flags, 0);  // disabled: closed
    SJunctionRecord j[2];
    MakeJunctionRecords(e, comparer, j);
    const auto a = comparer.ToInt(100.25, 200.5), b = comparer.ToInt(300, 400);
    // Edge 5 has the code -1 - 5 = -6 at its from end and 5 at its to end, each with the level of
    // that end.
    EXPECT_EQ(j[0], (SJunctionRecord{a[0], a[1], 1, -6}));
    EXPECT_EQ(j[1], (SJunctionRecord{b[0], b[1], -1, 5}));

    // An absent record 7 at the default point (xmin, ymax).
    SStreetEdge absent;
    absent.record = 7;
    absent.dataState = kAbsentRecord;
    // The four points coincide, which would give sector 0 and azimuth 72 for an ordinary edge. An
    // absent record gets 1 for all four values instead.
    absent.first = absent.second = absent.beforeLast = absent.last = {100, 400};
    absent.speedClass = 0;
    r = MakeWeightRecord(absent, 100, 200, 0.01, false);
    EXPECT_EQ(r.length, 0);
    EXPECT_EQ(r.time, 0);
    EXPECT_EQ(r.roadClass, 0u);
    EXPECT_EQ(r.dataState, 255);
    EXPECT_EQ(r.flags, 0);
    EXPECT_EQ(r.sector1, 1);
    EXPECT_EQ(r.sector2, 1);
    EXPECT_EQ(r.azimuth1, 1);
    EXPECT_EQ(r.azimuth2, 1);
    EXPECT_EQ(r.x1, 0);
    // The weight record keeps the default point, (400 - 200) / 0.01 = 20000, while both junction
    // records go to (0, 0).
    EXPECT_EQ(r.y1, 20000);
    MakeJunctionRecords(absent, comparer, j);
    EXPECT_EQ(j[0], (SJunctionRecord{0, 0, 0, -8}));
    EXPECT_EQ(j[1], (SJunctionRecord{0, 0, 0, 7}));
    // (0, 0) need not lie in the comparer's box; it still has a file.
    EXPECT_GE(comparer.GetFileIndex(j[0]), 0);
    EXPECT_LT(comparer.GetFileIndex(j[0]), comparer.GetFileCount());
}

TEST(JunctionStep, FilesOfAnEightByEightGrid) {
    buildtest::LogScope log;
    testsupport::TempDir dir("jstep");
    buildtest::StreetList streets;
    // The last street, i = 19, ends at (200, 57), which sets the upper corner expected in the
    // headers.
    for (int i = 0; i < 20; ++i) streets.Add({i * 10.0, 0}, {i * 10.0 + 10, i * 3.0});
    // The file name is appended directly to the folder, so the folder has to end in a separator.
    const std::u16string work = dir.Win() + u"\\";
    ASSERT_TRUE(BuildJunctions(&streets, dir.Win("s.wts"), work, 8, 8, nullptr));
    EXPECT_TRUE(log.sink.posts.empty());
    std::uint32_t total = 0;
    for (int i = 0; i < 64; ++i) {
        CJunctionFile f;
        // Every block has its file, even without records: 40 ends can fill at most 40 of the 64.
        ASSERT_TRUE(f.Open(JunctionFileName(work, i), 1)) << i;
        EXPECT_TRUE(f.Validate());
        const SJunctionFileHeader& h = f.GetHeader();
        EXPECT_EQ(h.fileIndex, i);
        EXPECT_EQ(h.xBlocks, 8);
        EXPECT_EQ(h.yBlocks, 8);
        EXPECT_EQ(h.sorted, 0);
        EXPECT_EQ(h.xmin, 0);  // the extent, not widened
        EXPECT_EQ(h.xmax, 200);
        EXPECT_EQ(h.ymax, 57);
        total += h.count;
    }
    EXPECT_EQ(total, 40u);
    EXPECT_FALSE(std::filesystem::exists(dir.File("j_1064.jnc")));
    CWeightsFile w;
    ASSERT_TRUE(w.OpenRead(dir.Win("s.wts")));
    EXPECT_EQ(w.GetRecordCount(), 20u);
    SWeightRecord r;
    ASSERT_TRUE(w.ReadRecord(19, r));
    EXPECT_EQ(r.objectId, 19u);
    EXPECT_EQ(r.x1, 190000);  // (190 - 0) / 0.001
}

TEST(JunctionStep, FailuresReportTheirCodes) {
    testsupport::TempDir dir("jstepfail");
    buildtest::StreetList none;
    {
        buildtest::LogScope log;
        // Without a weights path the build stops at once, with code 209 and no closing 210.
        EXPECT_FALSE(BuildJunctions(&none, u"", dir.Win() + u"\\", 8, 8, nullptr));
        ASSERT_EQ(log.sink.posts.size(), 1u);
        EXPECT_EQ(std::get<1>(log.sink.posts[0]), 209);
    }
    {
        // No streets: the pass fails without a message of its own.
        buildtest::LogScope log;
        none.Add({0, 0}, {1, 1});
        none.edges.clear();
        EXPECT_FALSE(BuildJunctions(&none, dir.Win("w.wts"), dir.Win() + u"\\", 2, 2, nullptr));
        ASSERT_FALSE(log.sink.posts.empty());
        EXPECT_EQ(std::get<1>(log.sink.posts.back()), 210);
    }
    {
        // A work folder that does not exist.
        buildtest::LogScope log;
        buildtest::StreetList one;
        one.Add({0, 0}, {1, 1});
        // The weights path is in a folder that exists, so the failure comes from the junction
        // files. Its own code 33 comes before the step's 210.
        EXPECT_FALSE(BuildJunctions(&one, dir.Win("w.wts"), dir.Win("missing") + u"\\", 2, 2, nullptr));
        ASSERT_EQ(log.sink.posts.size(), 2u);
        EXPECT_EQ(std::get<1>(log.sink.posts[0]), 33);
        EXPECT_EQ(std::get<1>(log.sink.posts[1]), 210);
    }
}

TEST(JunctionStep, AThirtyTwoByThirtyTwoGridUnderALowFileLimit) {
    rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &old), 0);
    // The grid alone has 1,024 files. A process may raise its soft limit up to the hard limit, so
    // a low hard limit would decide the result instead of the build. The skip comes before the
    // limit is changed, so there is nothing to restore.
    if (old.rlim_max != RLIM_INFINITY && old.rlim_max < 1200) GTEST_SKIP() << "hard limit below 1,200 files";
    rlimit low = old;
    low.rlim_cur = 256;
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
    buildtest::LogScope log;
    testsupport::TempDir dir("jstep32");
    buildtest::StreetList streets;
    for (int i = 0; i < 64; ++i)
        for (int j = 0; j < 64; ++j) streets.Add({i * 10.0, j * 10.0}, {i * 10.0 + 10, j * 10.0 + 5});
    // The result is kept and asserted after the old limit is back. A failed ASSERT returns at once
    // and would leave the low limit to the tests that follow.
    const bool built = BuildJunctions(&streets, dir.Win("s.wts"), dir.Win() + u"\\", 32, 32, nullptr);
    setrlimit(RLIMIT_NOFILE, &old);
    ASSERT_TRUE(built);
    EXPECT_TRUE(log.sink.posts.empty());
    std::uint32_t total = 0;
    for (int i = 0; i < 1024; ++i) {
        CJunctionFile f;
        ASSERT_TRUE(f.Open(JunctionFileName(dir.Win() + u"\\", i), 1)) << i;
        total += f.GetCount();
    }
    // Two ends for each of the 64 * 64 streets, 8192 records in all.
    EXPECT_EQ(total, 2u * 64 * 64);
}

TEST(JunctionStep, SortingOnWorkersStopsOnACancelAndReportsInFileOrder) {
    buildtest::LogScope log;
    testsupport::TempDir dir("jsortcancel");
    buildtest::StreetList streets;
    for (int i = 0; i < 40; ++i)
        for (int j = 0; j < 40; ++j) streets.Add({i * 10.0 + j, j * 10.0}, {i * 10.0, j * 10.0 + i});
    const std::u16string work = dir.Win() + u"\\";
    ASSERT_TRUE(BuildJunctions(&streets, dir.Win("s.wts"), work, 8, 8, nullptr));
    std::vector<std::u16string> files;
    for (int i = 0; i < 64; ++i) files.push_back(JunctionFileName(work, i));
    buildtest::CancelAt cancel(5);  // Begin's position, then the fourth file done
    // The cancel is an int thrown by the progress object. It must reach the caller as that int,
    // although the sorting itself runs on workers.
    EXPECT_THROW(SortJunctionFiles(files, &cancel), int);
    // Every file is whole, sorted or not.
    std::uint32_t total = 0, sorted = 0;
    for (const auto& f : files) {
        CJunctionFile j;
        ASSERT_TRUE(j.Open(f, 1));
        EXPECT_TRUE(j.Validate());
        total += j.GetCount();
        // The sorted flag is 0 or 1, so the sum is the number of sorted files.
        sorted += j.GetHeader().sorted;
    }
    EXPECT_EQ(total, 2u * 1600);
    // The workers run at most twice their number of files ahead of the progress.
    EXPECT_GE(sorted, 4u);
    // Four files were reported done before the cancel, and up to eight more may have been finished
    // ahead of the progress, so at most 12 are sorted.
    EXPECT_LE(sorted, 4u + 8u);
    // Two unreadable files: the first of them in list order is reported.
    files[10] = dir.Win("missing_a.jnc");
    files[40] = dir.Win("missing_b.jnc");
    log.sink.posts.clear();
    // Some of these files are already sorted from the cancelled run, so the sorter meets a mixture
    // of both kinds.
    EXPECT_FALSE(SortJunctionFiles(files, nullptr));
    // Just the open failure of missing_a and the closing 213. Nothing is posted for missing_b,
    // even if a worker came to it first.
    ASSERT_EQ(log.sink.posts.size(), 2u);
    EXPECT_EQ(std::get<1>(log.sink.posts[0]), 51);
    EXPECT_NE(std::get<2>(log.sink.posts[0]).find(u"missing_a.jnc"), std::u16string::npos);
    EXPECT_EQ(std::get<1>(log.sink.posts[1]), 213);
}
