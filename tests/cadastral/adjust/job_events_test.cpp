/*
 * Checks the layer that carries solver messages, progress and cancellation into a cadastral job.
 * RunSolver calls back into a JobSolverEvents built on the job: texts land in the job's message
 * list, while progress and stop requests go to the job's owner, played here by the fixture. Other
 * tests cover how a workspace takes its sizes from the job and how the messages reach the listing
 * file below a two-line header.
 */
#include "cadastral/adjust/JobEvents.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/cadastral/adjust/SolverSupport.h"
#include "tests/cadastral/store/JobFixture.h"
#include "tests/support/TempDir.h"
#include "cadastral/adjust/ReportFile.h"

namespace cadastral::adjust {
namespace {

class JobEventsTest : public cadastral::test::JobTest {
protected:
    std::vector<std::u16string> Texts() const {
        // Comparing texts alone would miss a wrong kind, so each call also checks that every
        // message has kind 0.
        for (const cadastral::Message* m = job.messages(); m != nullptr; m = m->next) EXPECT_EQ(m->kind, 0);
        return test::MessageTexts(job);
    }
};

TEST_F(JobEventsTest, SolverMessagesReachTheJobWithTheirTexts) {
    // One free corner tied to control by one distance due east.
    std::unique_ptr<AdjustmentWorkspace> ws;
    ASSERT_EQ(CreateWorkspace(8, 0, 1, ws), 0);
    ws->AddAdjustmentPoint(3, 0);
    ws->AddAdjustmentPoint(8, 2);
    ObservationEquation eq;
    eq.fromPoint = 3;
    eq.toPoint = 8;
    // Only the east coefficient is set, so nothing observes the north of point 8. One of its
    // diagonal terms stays zero, and the solver has to stop and name that point.
    eq.coefficient[kToE] = 1;
    eq.w = 1;
    ws->AddObservation(eq);
    JobSolverEvents events(&job);
    EXPECT_EQ(RunSolver(*ws, events), 1);
    EXPECT_EQ(Texts(), (std::vector<std::u16string>{u"*** Zero on diagonal in column 1",
                                                    u"at point number 8. Check observations to it",
                                                    u"Aborting adjustment.", u"", u"Failure to form Normal Equations"}));
}

TEST_F(JobEventsTest, EveryTextOfTheSolver) {
    const std::pair<int32_t, std::u16string> cases[] = {
        {16, u"Failure to set column numbers"},
        {17, u"Failure to open RATA array"},
        {19, u"Failure to solve Normal Equations"},
        {21, u"*** Fatal Error, Bandwidth (9) > array size (4)"},
        {56, u"*** Fatal Error: No reference for point no: 9, line 3-9"},
        {82, u"*** There are no points in the job"},
        {89, u"*** Diagonal became zero in column 2"},
        {90, u"Cannot find the point number which caused the problem"},
        {91, u" Error at or near point number 2"},
        {92, u"This point may be poorly connected, or unconnected."},
        {93, u"check the geometry around this point, or add control"},
        {94, u"near this point."},
        {117, u"*** Adjustment terminated by User"},
        {124, u"*** Job is too large"},
        {125, u"*** Fatal Error Forming Equations at row 8"},
        {126, u"*** Fatal Error Solving Equations at row 8"},
    };
    for (const auto& [number, text] : cases) {
        const int32_t inserts[] = {number == 21 ? 9 : number == 56 ? 9 : number == 125 || number == 126 ? 8 : 2,
                                   number == 21 ? 4 : 3, 9};
        EXPECT_EQ(AdjustmentMessage(number, inserts), text) << number;
    }
}

TEST_F(JobEventsTest, ProgressAndCancelGoThroughTheOwningPacket) {
    test::FabricSpec spec;
    spec.lotsPerRow = 2;
    spec.height = 3;
    test::Fabric fabric = test::MakeFabric(spec);
    owner.hasProgress = true;
    // This value is held outside the job and outlives a run, so a percentage left by an earlier
    // solve would change which moves are reported here.
    LastReportedPercentage() = 0;
    JobSolverEvents events(&job);
    ASSERT_EQ(RunSolver(*fabric.ws, events), 0);
    EXPECT_EQ(owner.range, (std::pair<int32_t, int32_t>{0, 100}));
    // Every row reports; the packet hears only moves of 2 or more.
    ASSERT_GE(owner.progress.size(), 30u);
    // The difference is signed, so this also proves that the percentages never fall.
    for (size_t k = 1; k < owner.progress.size(); ++k) EXPECT_GE(owner.progress[k] - owner.progress[k - 1], 2);
    EXPECT_LE(owner.progress.back(), 99);
    EXPECT_TRUE(Texts().empty());

    owner.answer = VARIANT_FALSE;  // the user cancels
    // The first solve has already used up its workspace, so the cancelled run needs a newly built
    // one. The expected closing text is that of the solve step, so the cancel takes effect after
    // the equations were formed.
    test::Fabric again = test::MakeFabric(spec);
    EXPECT_EQ(RunSolver(*again.ws, events), 1);
    EXPECT_EQ(Texts(), (std::vector<std::u16string>{u"*** Adjustment terminated by User",
                                                    u"Failure to solve Normal Equations"}));
}

TEST_F(JobEventsTest, JobWithoutOwnerIsNeverCancelled) {
    CadastralJob lone;
    ASSERT_EQ(InitJob(&lone, 100, nullptr, nullptr), 0);
    JobSolverEvents events(&lone);
    EXPECT_FALSE(events.StopRequested());
    FreeJob(&lone);
}

TEST_F(JobEventsTest, WorkspaceIsSizedFromTheJob) {
    Put(7, 300000, 6250000);
    Put(12000, 300010, 6250000);
    ParcelRecord fresh;
    for (int k = 0; k < 3; ++k) {
        ParcelRecord* p = StoreParcelCopy(fresh);
        for (int l = 0; l <= k; ++l) AppendLineCopy(p, LineRecord{});
        AppendParcel(p);
    }
    std::unique_ptr<AdjustmentWorkspace> ws;
    ASSERT_EQ(CreateJobWorkspace(&job, ws), 0);
    // Only two points are stored, but the room follows the highest point number, 12000. The
    // right-hand side has two entries per point and three more: 2 * 12000 + 3 = 24003.
    EXPECT_EQ(ws->pointCount, 12000);
    EXPECT_EQ(ws->pointRoom(), 12000);
    EXPECT_EQ(ws->parcelRoom(), 3);
    EXPECT_EQ(ws->observationRoom(), 12);  // two per line, 1 + 2 + 3 lines
    EXPECT_EQ(ws->rhs.size(), 24003u);

    // ws still holds the workspace from the call above. A failed allocation must leave it null
    // rather than keep the old one, and must put a message in the job.
    testing::FailAllocation(2);
    EXPECT_EQ(CreateJobWorkspace(&job, ws), 1);
    testing::FailAllocation(0);
    EXPECT_EQ(ws, nullptr);
    EXPECT_EQ(Texts(), (std::vector<std::u16string>{u"Failure to open RATA array"}));
}

}  // namespace
}  // namespace cadastral::adjust

namespace cadastral::adjust {
namespace {

TEST_F(JobEventsTest, ListingFileOfAJobShowsItsMessagesUnderItsHeader) {
    testsupport::TempDir dir;
    AdjustmentOptions* options = job.adjustmentOptions();
    const std::u16string temp = dir.Win("run.tmp"), path = dir.Win("run.lst");
    // std::copy writes no terminator, so each path ends only where the array already holds zeros
    // after the copied text.
    std::copy(temp.begin(), temp.end(), options->ListingTempPath);
    std::copy(path.begin(), path.end(), options->ListingPath);
    options->LinesPerPage = 20;
    ASSERT_TRUE(SetCompanyName(u"Survey Co"));
    AddPlainMessage(&job, u"  ADJUSTMENT COMPLETED", 0);
    AddPlainMessage(&job, u"", 0);
    ASSERT_EQ(WriteListingFile(&job, u"\n     1  300000.000  6250000.000    Fixed Point  A\n"), 0);
    // The company name belongs to no job, so it is changed again once the file is written, to keep
    // later tests from seeing this one.
    ASSERT_TRUE(SetCompanyName(u"Company Name"));
    const std::string text = dir.Read("run.tmp");
    const std::string first = text.substr(0, text.find('\n'));
    EXPECT_EQ(first.substr(0, 9), "Survey Co");
    EXPECT_NE(first.find("Adjustment of Cadastral Parcels"), std::string::npos);
    EXPECT_EQ(first.substr(first.size() - 7), "Page: 1");
    const std::string second = text.substr(first.size() + 1, text.find('\n', first.size() + 1) - first.size() - 1);
    EXPECT_EQ(second.substr(0, 18), "Lotwright         ");
    EXPECT_EQ(second.substr(18, 8), std::string(path.begin(), path.begin() + 8));  // ListingPath at column 19
    // The text starts at the newline that ends the second header line. The last newline of the
    // text passed in does not appear in the file.
    EXPECT_EQ(text.substr(text.find('\n', first.size() + 1)),
              "\n  ADJUSTMENT COMPLETED\n\n\n\n     1  300000.000  6250000.000    Fixed Point  A");
    // Writing fills only the temporary file; the listing itself is not created by this call.
    EXPECT_FALSE(dir.Exists("run.lst"));

    options->ListingLevel = -1;
    EXPECT_EQ(WriteListingFile(&job, u"x\n"), 1);
}

}  // namespace
}  // namespace cadastral::adjust
