// The Kvo-to-Kvo writer: a table of the roads shapefile in both format
// versions, rewritten with its records reversed in blocks of 1000, reads
// back value for value as the source's records in that order; an aborted
// table, or one with a block that cannot be coded, keeps the older one.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/runtime/Exceptions.h"
#include "extractor/kvo/Kvo2KvoWriter.h"
#include "extractor/kvowriter/ShapefileLoader.h"
#include "extractor/kvowriter/TableReadBack.h"
#include "tests/extractor/kvo/KvoTestUtil.h"
#include "tests/support/TempDir.h"

namespace dda {
namespace {

namespace fs = std::filesystem;

// An output extent of the source's grid.
CDoubleBox8 ExtentOf(const Table& src) {
    CDoubleBox8 extent;
    extent.kind = CDoubleBox8::kBox;
    extent.xmin = src.extent.originX;
    extent.ymin = src.extent.originY;
    extent.xmax = extent.xmin + src.extent.gridSize * 0x3FFFFFFF;
    extent.ymax = extent.ymin + src.extent.gridSize * 0x3FFFFFFF;
    return extent;
}

// The table of a shapefile in blocks of sourceRows, rewritten with its
// records reversed in blocks of outRows: every value reads back as the
// source's (doubles to the last bit).
void RegroupReversed(const std::string& shapefile, const fs::path& folder, int version, int sourceRows, int outRows,
                     bool manySourceBlocks) {
    SCOPED_TRACE(shapefile + " " + std::to_string(version));
    const std::string base = (folder / ("src" + std::to_string(version))).string();
    shptable::Write(shptable::Load(shapefile, version), base, version, sourceRows);
    const Table src = ReadTable(base + ".kvo", 0);
    const int n = src.info.rowCount;
    if (manySourceBlocks) {
        ASSERT_GT(n / sourceRows, static_cast<int>(Kvo2KvoWriter::kCacheSize));
    }
    const fs::path out = folder / ("out" + std::to_string(version) + ".kvo");
    {
        const CDoubleBox8 extent = ExtentOf(src);
        Kvo2KvoWriter writer(win32::FromHostPath(out.string()).c_str(), extent, outRows, (n + outRows - 1) / outRows);
        std::vector<std::uint32_t> records;
        for (int r = n - 1; r >= 0; --r) {
            records.push_back(static_cast<std::uint32_t>(r));
            if (static_cast<int>(records.size()) == outRows || r == 0) {
                writer.AppendBlock(decore::str_t(win32::FromHostPath(base + ".kvo").c_str()), records.data(),
                                   static_cast<int>(records.size()));
                records.clear();
            }
        }
    }
    const Table got = ReadTable(out, 0);
    EXPECT_EQ(got.info.version, src.info.version);
    ASSERT_EQ(got.info.rowCount, n);
    ASSERT_EQ(got.columns.size(), src.columns.size());
    std::vector<int> rows;
    for (int left = n; left > 0; left -= outRows) rows.push_back(std::min(left, outRows));
    EXPECT_EQ(got.blockRows, rows);
    EXPECT_EQ(got.extents.size(), rows.size());
    for (size_t c = 0; c < src.columns.size(); ++c) {
        const Column& a = src.columns[c];
        const Column& b = got.columns[c];
        EXPECT_EQ(a.name, b.name);
        int differ = 0;
        for (int r = 0; r < n; ++r) {
            const Cell& x = a.cells[static_cast<size_t>(n - 1 - r)];
            const Cell& y = b.cells[static_cast<size_t>(r)];
            ASSERT_EQ(x.null, y.null) << decore::str_t(a.name.c_str()).c_str() << " row " << r;
            EXPECT_EQ(x.i, y.i);
            if (x.d != y.d && differ++ < 3) {
                ADD_FAILURE() << decore::str_t(a.name.c_str()).c_str() << " row " << r << ": " << y.d << " for " << x.d;
            }
            EXPECT_EQ(x.text, y.text);
            EXPECT_EQ(x.shape, y.shape) << "row " << r;
        }
        EXPECT_EQ(differ, 0) << decore::str_t(a.name.c_str()).c_str();
    }
}

TEST(Kvo2KvoWriter, RegroupsRecordsInBothVersions) {
    const std::string roads = std::string(QUILLON_TEST_DATA_DIR) + "/ontario/roads";
    if (!fs::exists(roads + ".shp")) GTEST_SKIP() << "no Ontario data";
    const testsupport::TempDir scratch("kvo2kvo");
    const fs::path folder = scratch.Path();
    // Blocks of 16 rows: more source blocks than the writer caches.
    for (int version : {0x200, 0x900}) RegroupReversed(roads, folder, version, 16, 1000, true);
}

// Census layers whose dBASE fields are N(24,15) (proportions, coordinates,
// counts) code as fixed-point; regrouped, each block codes again in the
// mode that suits it, and every double still reads back as the source's.
TEST(Kvo2KvoWriter, WideDecimalFieldsKeepTheirDoubles) {
    const testsupport::TempDir scratch("kvo2kvo_dbf");
    const fs::path folder = scratch.Path();
    for (const char* layer : {"sids", "nc", "auckland", "eire", "wheat"}) {
        const std::string base = std::string(QUILLON_TEST_DATA_DIR) + "/shapefiles/" + layer;
        for (const auto& [sourceRows, outRows] : {std::pair{16, 7}, std::pair{50, 33}}) RegroupReversed(base, folder, 0x900, sourceRows, outRows, false);
    }
}

// The older table and index stay as they were when the writer is aborted or
// an exception leaves its scope after a block; Close puts the new ones in
// place. No temporary of the writer is left in either case.
TEST(Kvo2KvoWriter, AnAbortOrAnExceptionKeepsTheOlderTable) {
    const std::string roads = std::string(QUILLON_TEST_DATA_DIR) + "/ontario/roads";
    if (!fs::exists(roads + ".shp")) GTEST_SKIP() << "no Ontario data";
    const testsupport::TempDir scratch("kvo2kvo_end");
    const fs::path folder = scratch.Path();
    fs::create_directories(folder / "src");
    const std::string base = (folder / "src" / "roads").string();
    shptable::Write(shptable::Load(roads, 0x200), base, 0x200, 1000);
    const Table src = ReadTable(base + ".kvo", 0);
    const decore::str_t source(win32::FromHostPath(base + ".kvo").c_str());
    const fs::path out = folder / "out.kvo";
    const CDoubleBox8 extent = ExtentOf(src);
    const std::vector<std::uint32_t> records{0, 1, 2, 3};
    enum End { kAbort, kThrow, kClose, kLeaveScope };
    for (End end : {kAbort, kThrow, kClose, kLeaveScope}) {
        SCOPED_TRACE(end);
        std::ofstream(out) << "older table";
        std::ofstream(folder / "out.kvi") << "older index";
        try {
            Kvo2KvoWriter writer(win32::FromHostPath(out.string()).c_str(), extent, 1000, 1);
            writer.AppendBlock(source, records.data(), static_cast<int>(records.size()));
            if (end == kAbort) writer.Abort();
            if (end == kClose) writer.Close();
            if (end == kThrow) throw std::runtime_error("a failure after a block");
        } catch (const std::runtime_error&) {
        }
        std::set<std::string> names;
        for (const auto& e : fs::directory_iterator(folder)) names.insert(e.path().filename().string());
        EXPECT_EQ(names, (std::set<std::string>{"out.kvi", "out.kvo", "src"}));
        const bool replaced = end == kClose || end == kLeaveScope;
        if (replaced) {
            EXPECT_EQ(ReadTable(out, 0).info.rowCount, 4);
        } else {
            std::ifstream table(out), index(folder / "out.kvi");
            std::string a, b;
            std::getline(table, a);
            std::getline(index, b);
            EXPECT_EQ(a, "older table");
            EXPECT_EQ(b, "older index");
        }
    }
}

TEST(Kvo2KvoWriter, ABlockThatCannotBeCodedFailsTheTableAndKeepsTheOlderOne) {
    const std::string roads = std::string(QUILLON_TEST_DATA_DIR) + "/ontario/roads";
    if (!fs::exists(roads + ".shp")) GTEST_SKIP() << "no Ontario data";
    const testsupport::TempDir scratch("kvo2kvo_fail");
    const fs::path folder = scratch.Path();
    fs::create_directories(folder / "src");
    const std::string base = (folder / "src" / "roads").string();
    shptable::Write(shptable::Load(roads, 0x200), base, 0x200, 1000);
    const decore::str_t source(win32::FromHostPath(base + ".kvo").c_str());
    const fs::path out = folder / "out.kvo";
    // A unit square at the origin: the roads lie far outside its grid.
    CDoubleBox8 extent;
    extent.kind = CDoubleBox8::kBox;
    extent.xmin = extent.ymin = 0;
    extent.xmax = extent.ymax = 1;
    const std::vector<std::uint32_t> records{0, 1, 2, 3};
    // Two blocks are coded at once: the failure shows at a later block (the
    // one two on, or the next one's close) or at the close; leaving the
    // scope drops the table quietly, and so does a close after the failure
    // was caught.
    enum End { kLaterBlock, kClose, kLeaveScope, kCloseAfterCaught };
    for (End end : {kLaterBlock, kClose, kLeaveScope, kCloseAfterCaught}) {
        SCOPED_TRACE(end);
        std::ofstream(out) << "older table";
        bool raised = false, closeRaised = false;
        try {
            Kvo2KvoWriter writer(win32::FromHostPath(out.string()).c_str(), extent, 1000, 3);
            writer.AppendBlock(source, records.data(), static_cast<int>(records.size()));
            if (end == kLaterBlock || end == kCloseAfterCaught) {
                for (int k = 0; k < 2; ++k) {
                    try {
                        writer.AppendBlock(source, records.data(), static_cast<int>(records.size()));
                    } catch (const decore::Exception&) {
                        if (end == kLaterBlock) throw;
                        raised = true;
                    }
                }
            }
            if (end == kClose) writer.Close();
            if (end == kCloseAfterCaught) {
                try {
                    writer.Close();
                } catch (...) {
                    closeRaised = true;
                }
            }
        } catch (const decore::Exception&) {
            raised = true;
        }
        EXPECT_EQ(raised, end != kLeaveScope);
        EXPECT_EQ(closeRaised, end == kCloseAfterCaught);
        std::ifstream table(out);
        std::string a;
        std::getline(table, a);
        EXPECT_EQ(a, "older table");
    }
}

}  // namespace
}  // namespace dda
