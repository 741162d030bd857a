// A spill file of the key sort that cannot be written fails the build.
#include <gtest/gtest.h>

#include <random>

#include "engine/Bixx/build/KeySort.h"
#include "engine/Bixx/encoders/Encoders.h"
#include "platform/win32/files.h"
#include "tests/engine/Bixx/build/BuildFixture.h"

namespace build_test {
namespace {

using testsupport::TempDir;

struct FaultGuard {
    ~FaultGuard() { win32::testing::SetFileFault(nullptr); }
};

TEST(IxxBuildFaults, AKeyThatCannotBeStoredFailsTheBuild) {
    TempDir dir("btr_fault");
    shptable::Source s;
    s.name = "numbers";
    // More keys than one run of the sort holds: the first run is spilled.
    s.rows = static_cast<int>(kvo2x0ixx::KeyRecordSort::kRunRecords) + 60000;
    s.shapes.resize(static_cast<std::size_t>(s.rows));
    shptable::Column fid = shptable::MakeColumn("FID", "INT32", "OID", kvodb_utils::CdfKind::NL32, shptable::ValueForm::Integer);
    shptable::Column v = shptable::MakeColumn("N", "INT32", "INT32", kvodb_utils::CdfKind::NL32, shptable::ValueForm::Integer);
    std::mt19937 rng(3);
    for (int r = 0; r < s.rows; ++r) {
        fid.values.push_back(r);
        fid.nulls.push_back(0);
        v.values.push_back(static_cast<std::int64_t>(rng() % 1000000));
        v.nulls.push_back(0);
    }
    s.columns = {fid, v};
    WriteTable(s, dir.File("numbers"), 4096);

    FaultGuard guard;
    int writes = 0, failed = 0;
    win32::testing::SetFileFault([&](win32::FileOp op, const std::u16string& path) -> DWORD {
        const bool btr = path.size() > 4 && path.compare(path.size() - 4, 4, u".btr") == 0;
        // The first writes of the spill succeed, the later ones do not.
        if (btr && op == win32::FileOp::Write && ++writes > 4) return ++failed, ERROR_DISK_FULL;
        return 0;
    });
    Recorder status;
    BuildOne(dir.File("numbers.kvo"), dir.File("n.ixx"), kWidth32 | kIdTypeFlag, UintEncoder::kClassId, FieldsText("N"),
             &status);
    win32::testing::SetFileFault(nullptr);
    EXPECT_GT(failed, 0);
    EXPECT_TRUE(status.Has(kError, "Failed to insert a key into the temporary key index")) << status.Dump();
    EXPECT_FALSE(status.Has(kInfo, "Attribute index created"));
    EXPECT_FALSE(fs::exists(dir.File("n.ixx")));
    EXPECT_FALSE(fs::exists(dir.File("numbers.btr")));
}

}  // namespace
}  // namespace build_test
