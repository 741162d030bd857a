/*
 * Writes the roads test data as two tables, one of version 0x900 and one of 0x200, and holds the
 * block recoder to the bytes stored in them. The suite setup writes the tables and a damaged file
 * once into a shared temporary folder, and the tests read from there. One test runs each column of
 * each block through the recoder; the other opens sources that can't be read and checks the
 * exception raised.
 */
#include "extractor/kvosource/BlockRecoding.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <numeric>
#include <string>

#include "extractor/kvowriter/ShapefileLoader.h"
#include "platform/win32/paths.h"
#include "tests/support/TempDir.h"

namespace {

const std::string kRoads = std::string(QUILLON_TEST_DATA_DIR) + "/ontario/roads";

class BlockRecodingTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = std::make_unique<testsupport::TempDir>("recode");
        folder_ = dir_->Path();
        for (int version : {0x900, 0x200})
            shptable::Write(shptable::Load(kRoads, version), Base(version), version, 250);
        // 64 bytes of 0x7f take the place of a table. The file exists and can be read, so opening
        // it fails on its content, unlike missing.kvo, which is never written.
        std::ofstream(folder_ + "/damaged.kvo", std::ios::binary) << std::string(64, '\x7f');
    }
    static void TearDownTestSuite() { dir_.reset(); }
    static std::string Base(int version) { return folder_ + "/roads" + std::to_string(version); }

    static inline std::unique_ptr<testsupport::TempDir> dir_;
    static inline std::string folder_;
};

// Every field of every block of the roads, decoded and coded again with all
// its elements, gives the stored mini-block byte for byte.
TEST_F(BlockRecodingTest, RecodingEveryElementGivesTheStoredBlock) {
    for (int version : {0x900, 0x200}) {
        dda::KvoFieldMap map;
        const std::u16string path = win32::FromHostPath(Base(version) + ".kvo");
        dda::Ref<kvodb_utils::CTableDriver> table(QO::OpenSourceTable(path.c_str(), map));
        QO::BlockRecoder recoder(table.get(), map);
        kvodb_utils::CIndexParamSet info;
        table->GetTableInfo(&info);
        // More than three blocks, so the loop below covers several and can't pass on an empty
        // table.
        ASSERT_GT(info.blockCount, 3);
        for (int b = 0; b < info.blockCount; ++b) {
            kvodb_utils::CBlockDescriptor bd;
            table->GetBlock(b, &bd);
            std::vector<int> all(static_cast<std::size_t>(bd.rowCount));
            // Row numbers count from 0 within the block: with rowCount 3 the list is 0, 1, 2,
            // which selects the whole block.
            std::iota(all.begin(), all.end(), 0);
            for (int p = 0; p < info.physicalFieldCount; ++p)
                ASSERT_EQ(recoder.RecodeColumn(p, b, all), recoder.StoredBytes(p, b))
                    << "version " << std::hex << version << std::dec << " block " << b << " field " << p;
        }
    }
}

TEST_F(BlockRecodingTest, ADamagedOrMissingSourceIsAnInvalidSourceKvo) {
    for (const char* name : {"damaged.kvo", "missing.kvo"}) {
        dda::KvoFieldMap map;
        const std::u16string path = win32::FromHostPath(folder_ + "/" + name);
        try {
            dda::Ref<kvodb_utils::CTableDriver> table(QO::OpenSourceTable(path.c_str(), map));
            FAIL() << name << " opened";
        } catch (const QO::InvalidSourceKvo& e) {
            EXPECT_EQ(e.id, 12200);
            EXPECT_EQ(std::u16string(e.path.w_str()), path);
        }
    }
}

}  // namespace
