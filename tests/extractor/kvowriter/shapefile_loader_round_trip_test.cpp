// Every shapefile of the test data as a Kvo table in both versions, read
// back through the table driver, the decompressors and the formatters.
// KVO_TEST_OUTPUT names a folder that keeps the tables written.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>

#include "extractor/kvowriter/ShapefileLoader.h"
#include "tests/extractor/kvowriter/TableCheck.h"

namespace {

using namespace kvodb_utils;
using namespace tablecheck;
namespace fs = std::filesystem;

// The test data holds no dBASE dates: date columns of both versions from
// made-up values (V2: YYYYMMDD integers, V9: milliseconds of the time kind).
TEST(ShapefileRoundTrip, DateColumnsInBothVersions) {
    tabletest::ScratchDir dir;
    for (int version : {0x200, 0x900}) {
        SCOPED_TRACE(version);
        const bool v9 = version >= 0x900;
        shptable::Source s;
        s.name = "dates";
        s.rows = 300;
        s.shapes.resize(300);
        shptable::Column fid = shptable::MakeColumn("FID", "INT32", "OID", CdfKind::NL32, shptable::ValueForm::Integer);
        shptable::Column date = v9 ? shptable::MakeColumn("WHEN", "DATETIME", "DATETIME", CdfKind::Time, shptable::ValueForm::Time)
                                   : shptable::MakeColumn("WHEN", "INT32", "DATETIME", CdfKind::NL32, shptable::ValueForm::Integer);
        date.wide = v9;
        for (int r = 0; r < s.rows; ++r) {
            fid.values.push_back(r);
            fid.nulls.push_back(0);
            date.values.push_back(v9 ? 1262304000000ll + r * 86400123ll - (r % 7) * 31536000000ll : 19990101 + (r % 12) * 100 + r % 28);
            date.nulls.push_back(r % 17 == 3);
        }
        ASSERT_TRUE(shptable::KindAvailable(date.kind, v9));
        s.columns = {fid, date};
        const std::string out = dir.File(v9 ? "dates_v9" : "dates_v2");
        shptable::Written w;
        ASSERT_EQ(tabletest::ThrownText([&] { w = shptable::Write(s, out, version, 64); }), "");
        CheckTable(s, w, out + ".kvo", version);
    }
}

TEST(ShapefileRoundTrip, EveryShapefileInBothVersions) {
    const char* keep = std::getenv("KVO_TEST_OUTPUT");
    tabletest::ScratchDir scratch;
    const std::string folder = keep && *keep ? std::string(keep) : scratch.Path();
    fs::create_directories(folder);
    const auto files = Shapefiles();
    ASSERT_FALSE(files.empty());
    std::vector<std::string> missing;
    for (const std::string& base : files) {
        for (int version : {0x200, 0x900}) {
            const shptable::Source s = shptable::Load(base, version);
            SCOPED_TRACE(s.name + (version == 0x200 ? " V2" : " V9"));
            const std::string out = folder + "/" + s.name + (version == 0x200 ? "_v2" : "_v9");
            shptable::Written w;
            ASSERT_EQ(tabletest::ThrownText([&] { w = shptable::Write(s, out, version, std::max(1, (s.rows + 4) / 5)); }), "");
            ASSERT_GE(w.blocks, s.rows > 1 ? 2 : 1);
            CheckTable(s, w, out + ".kvo", version);
            for (const std::string& m : s.missing) missing.push_back(s.name + (version == 0x200 ? " V2 " : " V9 ") + m);
        }
    }
    // Columns that wait for compression kinds of later builds.
    std::string list;
    for (const std::string& m : missing) list += m + "\n";
    RecordProperty("pending_columns", static_cast<int>(missing.size()));
    if (!missing.empty()) std::cout << "columns left out (kind without compressor or decoder):\n" << list;
}

}  // namespace
