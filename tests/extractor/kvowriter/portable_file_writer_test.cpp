/*
 * Checks two variable-length integer encoders byte by byte, then a buffered file writer that fills
 * a temporary file and puts it in the target's place on commit. The fixture gives each test its
 * own folder and the two paths. The writer tests go through open, write, flush, close, backup and
 * commit in that order, looking at the files on disk between steps.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "extractor/kvowriter/PortableFileWriter.h"
#include "tests/engine/table/TableTestUtil.h"

namespace {

using namespace kvodb_utils;
using namespace tabletest;
namespace fs = std::filesystem;

// The 7-bit form emits low bits first with 0x80 as the continue flag: 300 gives 0x2C|0x80, then 2.
// The 15-bit form does the same in little-endian 16-bit words: 0x12345 gives 0xA345, then 0x0002.
TEST(Vluint, Encodings) {
    struct Case {
        std::uint64_t v;
        bool is15;
        std::vector<std::uint8_t> bytes;
    };
    const Case cases[] = {
        {0, false, {0x00}},
        {127, false, {0x7F}},
        {128, false, {0x80, 0x01}},
        {300, false, {0xAC, 0x02}},
        {~0ull, false, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01}},
        {0x7FFF, true, {0xFF, 0x7F}},
        {0x8000, true, {0x00, 0x80, 0x01, 0x00}},
        {0x12345, true, {0x45, 0xA3, 0x02, 0x00}},
        {~0ull, true, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x0F, 0x00}},
    };
    for (const Case& c : cases) {
        // Ten bytes hold the longest result of both forms: ten 7-bit groups or five 16-bit words
        // for a 64-bit value.
        std::uint8_t out[10];
        const int n = c.is15 ? EncodeVluint15(c.v, out) : EncodeVluint7_64(c.v, out);
        EXPECT_EQ(std::vector<std::uint8_t>(out, out + n), c.bytes) << c.v;
        if (!c.is15) {
            EXPECT_EQ(Vluint7Size(c.v), n);
        }
    }
}

struct WriterFixture : ::testing::Test {
    testsupport::TempDir dir;
    std::string target = dir.File("roads.kvo");
    std::string temp = dir.File("roads.kvo_TMP.kvo");
    // A missing file counts as 0 bytes, so 0 does not tell it from an empty one.
    std::uintmax_t Size(const std::string& p) { return fs::exists(p) ? fs::file_size(p) : 0; }
};

TEST_F(WriterFixture, Buffering) {
    CPortableFileWriter w;
    ASSERT_TRUE(w.open(Wide(target).c_str(), Wide(temp).c_str()));
    std::vector<std::uint8_t> data(5000, 1);
    w.write(data.data(), 1024);
    EXPECT_EQ(Size(temp), 0u);
    // The first 1024 bytes stay in memory; this extra byte forces them out and waits in the buffer
    // itself.
    w.writeByte(2);
    EXPECT_EQ(Size(temp), 1024u);
    w.flush();
    EXPECT_EQ(Size(temp), 1025u);
    w.write(data.data(), 5000);
    EXPECT_EQ(Size(temp), 6025u);
    EXPECT_EQ(w.position(), 6025u);
    // A backward seek rewrites a header smaller than the buffer.
    w.seek(0);
    // Stored little-endian, so the bytes read "2OVK". They overwrite the start and the length
    // stays 6025.
    w.writeDword(0x4B564F32);
    w.flush();
    w.close();
    const auto bytes = ReadFile(temp);
    ASSERT_EQ(bytes.size(), 6025u);
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "2OVK");
    EXPECT_EQ(bytes[1024], 2);
}

TEST_F(WriterFixture, CommitSteps) {
    {
        CPortableFileWriter w;
        EXPECT_FALSE(w.commit());  // never closed with content
        ASSERT_TRUE(w.open(Wide(target).c_str(), Wide(temp).c_str()));
        // An open file cannot be committed either; close has to come first.
        EXPECT_FALSE(w.commit());
        EXPECT_FALSE(CPortableFileWriter().open(Wide(target).c_str(), Wide(temp).c_str()));  // exclusive
        w.writeByte(1);
        w.flush();
        w.close();
        // No target yet: no backup, nothing to restore.
        EXPECT_TRUE(w.checkTarget());
        EXPECT_TRUE(w.backupTarget());
        EXPECT_TRUE(w.restoreTarget());
        EXPECT_FALSE(fs::exists(target));
    }
    EXPECT_FALSE(fs::exists(temp));  // destroyed uncommitted: deleted

    WriteFile(target, {9, 9});
    CPortableFileWriter w;
    ASSERT_TRUE(w.open(Wide(target).c_str(), Wide(temp).c_str()));
    w.writeByte(1);
    w.flush();
    w.close();
    ASSERT_TRUE(w.checkTarget());
    // The old target moves to the temporary name plus ".old", which frees the target name for the
    // commit.
    ASSERT_TRUE(w.backupTarget());
    EXPECT_TRUE(fs::exists(temp + ".old"));
    EXPECT_FALSE(fs::exists(target));
    ASSERT_TRUE(w.commit());
    EXPECT_EQ(ReadFile(target), std::vector<std::uint8_t>{1});
    ASSERT_TRUE(w.removeBackup());
    EXPECT_FALSE(fs::exists(temp + ".old"));
    EXPECT_FALSE(fs::exists(temp));
}

TEST_F(WriterFixture, RestorePutsTheOldFileBack) {
    WriteFile(target, {9, 9});
    CPortableFileWriter w;
    ASSERT_TRUE(w.open(Wide(target).c_str(), Wide(temp).c_str()));
    w.writeByte(1);
    w.flush();
    w.close();
    ASSERT_TRUE(w.backupTarget());
    ASSERT_TRUE(w.commit());
    // Restoring works even after a commit: the backup replaces the new content.
    ASSERT_TRUE(w.restoreTarget());
    EXPECT_EQ(ReadFile(target), (std::vector<std::uint8_t>{9, 9}));
    w.discard();
    EXPECT_FALSE(fs::exists(temp));
    EXPECT_FALSE(fs::exists(temp + ".old"));
}

TEST_F(WriterFixture, MakesMissingFolders) {
    const std::string deep = dir.File("a/b/c/t.kvo");
    CPortableFileWriter w;
    ASSERT_TRUE(w.open(Wide(deep).c_str(), Wide(temp).c_str()));
    w.close();
    EXPECT_TRUE(w.checkTarget());
    EXPECT_TRUE(fs::is_directory(dir.File("a/b/c")));
    // A plain file stands where a folder is needed, so the path cannot be made.
    WriteFile(dir.File("file"), {1});
    EXPECT_FALSE(MakeFolderOf(Wide(dir.File("file/x/t.kvo")).c_str()));
}

}  // namespace
