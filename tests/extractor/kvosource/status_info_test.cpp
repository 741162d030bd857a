/*
 * Checks the status object that IStatusInfoImpl builds on a tracker: range and progress reach the
 * tracker's bar and dialog, a report of kind 4 becomes a posted message, and a tracker that won't
 * continue reads as cancelled. Bridge owns the status object for one scope, so references can be
 * counted before and after its release.
 */
#include "extractor/kvosource/StatusInfo.h"

#include <gtest/gtest.h>

#include "tests/extractor/tasks/FakeTracker.h"

namespace {

using dda::testing::FakeTracker;

// A tracker with cancel checks and nothing else.
class BareTracker : public dda::IDDATrackCancel {
public:
    bool Continue() override { return go; }
    void OnCancel() override {}
    bool go = true;
};

struct Bridge {
    explicit Bridge(dda::IDDATrackCancel* t) : status(QO::IStatusInfoImpl::Create(t)) {}
    ~Bridge() { dynamic_cast<dda::IDDAObject*>(status)->Release(); }
    kvo2x0ixx::IStatusInfo* status;
};

TEST(StatusInfo, PassesProgressAndErrorsToTheTracker) {
    auto tracker = dda::DDAPtr<FakeTracker>::Attach(dda::NewDDA<FakeTracker>());
    {
        Bridge b(tracker.get());
        // One reference is the test's own; the other three are held by the bridge for the parts it
        // uses.
        EXPECT_EQ(dda::DDARefCount(tracker.get()), 4);  // tracker, dialog, sink
        b.status->SetRange(0, 70);
        b.status->SetProgress(u"Pass 1", 12);
        // Only kind 4 gets through; the size of `posted` below shows that these four leave
        // nothing.
        for (int kind : {1, 2, 3, 5}) b.status->Report(kind, u"dropped");
        b.status->Report(4, u"bad key");
        EXPECT_EQ(tracker->bar->lo, 0);
        EXPECT_EQ(tracker->bar->hi, 70);
        EXPECT_EQ(tracker->bar->position, 12);
        EXPECT_EQ(tracker->dialogText, "Pass 1");
        ASSERT_EQ(tracker->posted.size(), 1u);
        EXPECT_EQ(tracker->posted[0].level, 2);
        EXPECT_EQ(tracker->posted[0].id, 12000);
        EXPECT_EQ(tracker->posted[0].text, "Internal error: bad key");
        EXPECT_FALSE(b.status->IsCancelled());
        tracker->continues = 0;
        EXPECT_TRUE(b.status->IsCancelled());
        EXPECT_TRUE(b.status->IsCancelled());
    }
    // The bridge is gone at the end of the scope, and must have given back every reference it
    // took.
    EXPECT_EQ(dda::DDARefCount(tracker.get()), 1);
    EXPECT_EQ(dda::DDARefCount(tracker->bar.get()), 1);
}

TEST(StatusInfo, MissingPartsOfTheTrackerAreNoOps) {
    Bridge none(nullptr);
    EXPECT_FALSE(none.status->IsCancelled());
    none.status->SetRange(1, 2);
    none.status->SetProgress(u"x", 1);
    none.status->Report(4, u"x");

    auto bare = dda::DDAPtr<BareTracker>::Attach(dda::NewDDA<BareTracker>());
    Bridge b(bare.get());
    b.status->SetRange(1, 2);
    b.status->SetProgress(u"x", 1);
    b.status->Report(4, u"x");
    // The cancel check still goes through, though range, progress and reports had nowhere to go.
    bare->go = false;
    EXPECT_TRUE(b.status->IsCancelled());
}

}  // namespace
