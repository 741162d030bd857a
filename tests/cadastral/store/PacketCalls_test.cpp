/*
 * Checks the calls that carry progress, stop requests, parcel removal and the changed flag from
 * the engine to the current job's owner. The recording owner shows what arrived and supplies the
 * answers. The last reported percentage is shared state that outlives a job, so the progress test
 * resets it first.
 */
#include "cadastral/store/PacketCalls.h"

#include "tests/cadastral/store/JobFixture.h"

namespace cadastral::test {
namespace {

TEST_F(JobTest, ProgressIsPassedOnInStepsOfTwo) {
    LastReportedPercentage() = 0;
    EXPECT_EQ(ReportProgress(0, 1), 1);
    EXPECT_EQ(ReportProgress(-5, 1), 1);
    EXPECT_TRUE(owner.progress.empty());
    StartProgress(0, 100);
    EXPECT_EQ(owner.range, std::make_pair(0, 100));
    // Of 0 to 4 percent, only 2 and 4 are at least two above the last value passed on.
    for (int done = 0; done <= 4; ++done) EXPECT_EQ(ReportProgress(100, done), 0);
    EXPECT_EQ(owner.progress, (std::vector<int32_t>{2, 4}));
    LastReportedPercentage() = 0;
    owner.progress.clear();
    ReportProgress(3, 1);
    EXPECT_EQ(owner.progress, (std::vector<int32_t>{33}));
}

TEST_F(JobTest, StopQueryAndParcelRemoval) {
    EXPECT_EQ(ProgressStopRequested(), 0);  // no progress object attached
    owner.hasProgress = true;
    EXPECT_EQ(ProgressStopRequested(), 0);
    owner.answer = VARIANT_FALSE;
    EXPECT_EQ(ProgressStopRequested(), 1);
    ParcelRecord p;
    p.objectId = 77;
    EXPECT_EQ(RemoveParcelThroughPacket(&p), 1);
    owner.knownParcel = 77;
    EXPECT_EQ(RemoveParcelThroughPacket(&p), 0);
    NotifyJobChanged(5);
    EXPECT_EQ(owner.modified, VARIANT_TRUE);
    EXPECT_EQ(IsJobChanged(), 1);
    NotifyJobChanged(0);
    EXPECT_EQ(IsJobChanged(), 0);
}

TEST(PacketCallsWithoutJob, AnswerTheirDefaults) {
    // With no current job a stop counts as requested, so a long calculation would end.
    CadastralJob* previous = SetCurrentJob(nullptr);
    EXPECT_EQ(ProgressStopRequested(), 1);
    EXPECT_EQ(ReportProgress(10, 5), 1);
    EXPECT_EQ(IsJobChanged(), 0);
    EXPECT_EQ(RemoveParcelThroughPacket(nullptr), 1);
    NotifyJobChanged(1);
    SetCurrentJob(previous);
}

}  // namespace
}  // namespace cadastral::test
