// The tracker the basemap tool hands the extraction application: message
// texts and levels, filling without printf, progress on the host's step
// progressor and the cancel answer.
#include "gptools/Basemap/GpCancelTracker.h"

#include <gtest/gtest.h>

#include <vector>

namespace vantorq {
namespace {

using dda::DDAPtr;

// A sink that records every call as "<call> <level/code> <text>".
class RecordingSink : public gputils::Messages {
public:
    void AddWarning(const str_t& t) override { calls.push_back("warning " + Utf8(t)); }
    void AddMessage(const str_t& t) override { calls.push_back("message " + Utf8(t)); }
    void AddError(int code, const str_t& t) override { calls.push_back("error " + std::to_string(code) + " " + Utf8(t)); }
    void Post(int level, const str_t& t, int code) override {
        calls.push_back("post " + std::to_string(level) + " " + std::to_string(code) + " " + Utf8(t));
    }
    str_t GetCodeText(int) override { return str_t(); }
    static std::string Utf8(const str_t& s) { return hostgp::ToUtf8(s.w_str()); }
    std::vector<std::string> calls;
};

class SwitchChecker : public gputils::CancelChecker {
public:
    bool IsCancelled() override { return cancelled; }
    bool cancelled = false;
};

struct TrackerTest : ::testing::Test {
    RecordingSink sink;
    DDAPtr<dda::IDDATrackCancel> tracker = DDAPtr<dda::IDDATrackCancel>::Attach(CreateGpCancelTracker(nullptr, &sink));
    dda::IDDAMessanger* messanger() { return dynamic_cast<dda::IDDAMessanger*>(tracker.get()); }
};

TEST(DDAMessageCodes, TableLookups) {
    const std::pair<int, int> cases[] = {{12000, 70008}, {233, 70001}, {12101, 70012}, {15028, 110},
                                         {15183, 229},   {254, 0},     {10001, 0}};
    for (auto [id, code] : cases) EXPECT_EQ(GetHostMessageCode(id), code) << id;
}

TEST_F(TrackerTest, TextsComeFromTheCatalogueOrTheStringTable) {
    EXPECT_EQ(std::u16string(messanger()->GetMessage(10001)), u"Task %s of %s");
    const WCHAR* first = messanger()->GetMessage(12000);
    EXPECT_EQ(std::u16string(first), u"Internal error: %s") << "the catalogue's text of 70008";
    messanger()->GetMessage(10000);
    EXPECT_EQ(std::u16string(first), u"Successful") << "the buffer holds the last text";
}

TEST_F(TrackerTest, LevelsAndCodesReachTheSink) {
    struct Case {
        int level, id;
        const char* expected;
    } cases[] = {
        {2, 12101, "post 1 70012 Spatial reference is not defined on data frame or on map layer."},
        {1, 12101, "post 2 70012 Spatial reference is not defined on data frame or on map layer."},
        {0, 12101, "message Spatial reference is not defined on data frame or on map layer."},
        {0, 10000, "message Successful"},
        {1, 10204, "warning Nothing to extract"},
        {2, 10204, "error 0 Nothing to extract"},
        // A message without a text is posted with its number, not dropped.
        {1, 4242, "warning Message 4242"},
    };
    for (const Case& c : cases) {
        sink.calls.clear();
        messanger()->Post(c.level, c.id);
        EXPECT_EQ(sink.calls, std::vector<std::string>{c.expected}) << c.level << " " << c.id;
    }
    sink.calls.clear();
    messanger()->Post(7, 10000);
    EXPECT_TRUE(sink.calls.empty()) << "an unknown level posts nothing";
}

TEST_F(TrackerTest, ArgumentsFillTheTextWithoutPrintf) {
    messanger()->Post1(0, 10201, u"%n%s%d roads");
    messanger()->Post2(0, 10001, u"2", u"3");
    messanger()->Post1(0, 10001, u"1");  // a missing argument fills nothing
    EXPECT_EQ(sink.calls, (std::vector<std::string>{"message Extracting to %n%s%d roads", "message Task 2 of 3",
                                                    "message Task 1 of "}));
}

TEST_F(TrackerTest, SimpleMessangerDropsOnlyEmptyNonErrors) {
    auto* simple = dynamic_cast<dda::IDDASimpleMessanger*>(tracker.get());
    simple->Warning(u"");
    simple->Message(nullptr);
    simple->Error(u"bad");
    simple->Error(u"");
    simple->Warning(u"careful");
    EXPECT_EQ(sink.calls,
              (std::vector<std::string>{"error 0 bad", "error 0 Unspecified error", "warning careful"}));
}

TEST(GpProgressBar, WithoutAHostTrackerNothingMovesAndContinueIsTrue) {
    RecordingSink sink;
    auto tracker = DDAPtr<dda::IDDATrackCancel>::Attach(CreateGpCancelTracker(nullptr, &sink));
    EXPECT_TRUE(tracker->Continue());
    auto bar = DDAPtr<dda::IDDAProgressBar>::Attach(dynamic_cast<dda::IDDAProgressDialog*>(tracker.get())->GetProgressBar());
    ASSERT_TRUE(bar);
    bar->SetRange(3, 9);
    bar->Step();
    int lo = -1, hi = -1;
    bar->GetRange(&lo, &hi);
    EXPECT_EQ(lo, 0);
    EXPECT_EQ(hi, 0);
    EXPECT_EQ(bar->GetPosition(), 0);
}

TEST(GpProgressBar, DrivesTheHostStepProgressor) {
    RecordingSink sink;
    auto host = hostgp::Make<hostgp::TrackCancel>();
    gputils::QoCancelChecker checker(host);
    auto tracker = DDAPtr<dda::IDDATrackCancel>::Attach(CreateGpCancelTracker(&checker, &sink));
    auto* dialog = dynamic_cast<dda::IDDAProgressDialog*>(tracker.get());
    auto bar = DDAPtr<dda::IDDAProgressBar>::Attach(dialog->GetProgressBar());
    const hostgp::StepProgressor& p = *host->Progressor();
    bar->SetRange(0, 10);
    EXPECT_EQ(p.minRange, 0);
    EXPECT_EQ(p.maxRange, 10);
    EXPECT_EQ(p.stepValue, 0);
    bar->SetPosition(3);
    bar->SetPosition(7);  // offsets by 4
    EXPECT_EQ(p.position, 7);
    bar->Step();
    EXPECT_EQ(bar->GetPosition(), 8);
    const int shows = p.shows;
    bar->Show(false);
    EXPECT_EQ(p.shows, shows);
    bar->Show(true);
    EXPECT_EQ(p.shows, shows + 1);
    bar->Reset();
    EXPECT_EQ(p.maxRange, 1);
    EXPECT_EQ(p.position, 0);
    dialog->SetText(u"Extracting roads");
    EXPECT_EQ(p.message, u"Extracting roads");
}

TEST(GpCancelTracker, ContinueFollowsTheCheckerAndTellsTheFrontEnd) {
    RecordingSink sink;
    SwitchChecker checker;
    auto tracker = DDAPtr<dda::IDDATrackCancel>::Attach(CreateGpCancelTracker(&checker, &sink));
    int activity = 0;
    SetHostActivityHook([&] { ++activity; });
    EXPECT_TRUE(tracker->Continue());
    checker.cancelled = true;
    EXPECT_FALSE(tracker->Continue());
    SetHostActivityHook(nullptr);
    EXPECT_EQ(activity, 2);
    EXPECT_FALSE(tracker->Continue());
    EXPECT_EQ(activity, 2);
}

}  // namespace
}  // namespace vantorq
