/*
 * Checks how a job gets its listing path and how a finished listing replaces the old one.
 * SetListingPaths stores the path together with a temporary name derived from it, and
 * AcceptListing later moves the temporary file over the listing. Both must leave the previous
 * state intact when they fail: a refused path keeps the stored one, and a failed move keeps both
 * files.
 */
#include "cadastral/adjust/ListingPaths.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/win32/files.h"
#include "tests/cadastral/adjust/SolverSupport.h"
#include "tests/cadastral/store/JobFixture.h"
#include "tests/support/TempDir.h"

namespace cadastral::adjust {
namespace {

class ListingPathsTest : public cadastral::test::JobTest {
protected:
    std::vector<std::u16string> Texts() const { return test::MessageTexts(job); }
};

TEST_F(ListingPathsTest, TemporaryListingBesideTheListing) {
    const std::pair<std::u16string, std::u16string> cases[] = {
        {u"C:\\jobs\\run.lst", u"C:\\jobs\\run.tmp"},
        {u"C:\\jobs\\run.list", u"C:\\jobs\\run.list.tmp"},  // five characters with the dot: kept
        {u"C:\\jobs\\run", u"C:\\jobs\\run.tmp"},
        {u"C:\\jobs.old\\run", u"C:\\jobs.old\\run.tmp"},
        {u"run.LST", u"run.tmp"},
    };
    for (const auto& [path, temp] : cases) {
        ASSERT_EQ(SetListingPaths(&job, path), S_OK) << std::string(path.begin(), path.end());
        EXPECT_EQ(std::u16string(job.adjustmentOptions()->ListingPath), path);
        EXPECT_EQ(std::u16string(job.adjustmentOptions()->ListingTempPath), temp);
    }
}

TEST_F(ListingPathsTest, PathsThatDoNotFitAreRefusedWhole) {
    ASSERT_EQ(SetListingPaths(&job, u"C:\\run.lst"), S_OK);
    // 3 + 504 + 4 = 511 characters, the longest path accepted. Its .lst is replaced by .tmp, so
    // the temporary name is no longer.
    const std::u16string fits = u"C:\\" + std::u16string(504, u'a') + u".lst";  // 511 with .tmp too
    EXPECT_EQ(SetListingPaths(&job, fits), S_OK);
    // The path itself would fit; it is refused because its temporary name would not.
    const std::u16string noExtension(510, u'a');  // 514 with ".tmp" appended
    EXPECT_EQ(SetListingPaths(&job, noExtension), E_INVALIDARG);
    EXPECT_EQ(SetListingPaths(&job, fits + u"x"), E_INVALIDARG);
    // The explicit length of 7 keeps the null inside the string; without it the string would end
    // after the a.
    EXPECT_EQ(SetListingPaths(&job, std::u16string(u"a\0b.lst", 7)), E_INVALIDARG);
    // None of the three refusals may touch the path accepted before them, and each adds one
    // message.
    EXPECT_EQ(std::u16string(job.adjustmentOptions()->ListingPath), fits);
    const std::vector<std::u16string> t = Texts();
    ASSERT_EQ(t.size(), 3u);
    EXPECT_EQ(t[0], u"The listing path is longer than 511 characters (514 with its temporary extension)");
    EXPECT_EQ(t[2], u"The listing path holds a null character");
}

TEST_F(ListingPathsTest, AcceptRenamesTheTemporaryListingOverTheListing) {
    testsupport::TempDir dir;
    ASSERT_EQ(SetListingPaths(&job, dir.Win("run.lst")), S_OK);
    dir.Write("run.lst", "old listing");
    dir.Write("run.tmp", "new listing");
    std::u16string error;
    EXPECT_EQ(AcceptListing(&job, error), 0);
    EXPECT_TRUE(error.empty());
    EXPECT_EQ(dir.Read("run.lst"), "new listing");
    EXPECT_FALSE(dir.Exists("run.tmp"));

    // No temporary listing: reported, the listing stays.
    EXPECT_EQ(AcceptListing(&job, error), 1);
    EXPECT_NE(error.find(u"run.tmp does not exist"), std::u16string::npos);
    EXPECT_EQ(dir.Read("run.lst"), "new listing");

    // Nothing was written at a listing level below 0: nothing to report.
    job.adjustmentOptions()->ListingLevel = -1;
    // run.tmp is still missing here, so only the listing level turns the result from 1 to 0.
    EXPECT_EQ(AcceptListing(&job, error), 0);
}

TEST_F(ListingPathsTest, FailedRenameLeavesTheOldListing) {
    testsupport::TempDir dir;
    ASSERT_EQ(SetListingPaths(&job, dir.Win("run.lst")), S_OK);
    dir.Write("run.lst", "old listing");
    dir.Write("run.tmp", "new listing");
    int deletes = 0;
    // The value returned is the error the operation fails with, and 0 lets it go ahead. Only the
    // move fails, with ERROR_DISK_FULL, which is the 112 expected in the text.
    win32::testing::SetFileFault([&](win32::FileOp op, const std::u16string&) -> DWORD {
        if (op == win32::FileOp::Delete) ++deletes;
        return op == win32::FileOp::Move ? ERROR_DISK_FULL : 0;
    });
    std::u16string error;
    const int result = AcceptListing(&job, error);
    // The hook refers to the local deletes and applies beyond this test, so it is removed before
    // anything can leave the function.
    win32::testing::SetFileFault(nullptr);
    EXPECT_EQ(result, 1);
    EXPECT_NE(error.find(u"Cannot replace the listing"), std::u16string::npos);
    EXPECT_NE(error.find(u"(error 112)"), std::u16string::npos);
    // Deleting the old listing before the move would lose it when the move fails, so no delete may
    // be tried at all.
    EXPECT_EQ(deletes, 0);
    EXPECT_EQ(dir.Read("run.lst"), "old listing");
    EXPECT_EQ(dir.Read("run.tmp"), "new listing");
}

}  // namespace
}  // namespace cadastral::adjust
