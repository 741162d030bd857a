#include <gtest/gtest.h>

#include <string>

#include "engine/extensions/routing/ProgressObjects.h"

namespace {

struct Bar : dda::IDDAProgressBar {
    void AddRef() override { ++refs; }
    void Release() override { --refs; }
    void SetRange(int l, int h) override { lo = l, hi = h; }
    void GetRange(int* l, int* h) override { *l = lo, *h = hi; }
    void SetPosition(int p) override { position = p; }
    // Steps are counted but do not move the position, so a test sets the position by hand.
    void Step() override { ++steps; }
    int GetPosition() override { return position; }
    void Show(bool) override {}
    void Reset() override {}
    int refs = 0, lo = 0, hi = 0, position = 0, steps = 0;
};

struct Dialog : dda::IDDAProgressDialog {
    void AddRef() override { ++refs; }
    void Release() override { --refs; }
    void SetStyle(int) override {}
    void SetText(const WCHAR* t) override { text = t; }
    // No reference is added for the caller, so the bar's count shows just what the objects under
    // test take and release.
    dda::IDDAProgressBar* GetProgressBar() override { return &bar; }
    int refs = 0;
    std::u16string text;
    Bar bar;
};

struct Tracker : dda::IDDATrackCancel {
    void AddRef() override { ++refs; }
    void Release() override { --refs; }
    bool Continue() override { return go; }
    void OnCancel() override {}
    int refs = 0;
    bool go = true;
};

}  // namespace

TEST(ProgressObjects, StepsAreLimitedToTheRangeAndTheBarSteps) {
    // Both dialogs are declared outside the block so that their counts can still be read after the
    // progress object is destroyed.
    Dialog dialog, other;
    {
        routingext::CRTProgressSimpleImpl progress;
        progress.SetDialog(&dialog);
        IM::CProgressIndI* indicator = nullptr;
        ASSERT_TRUE(progress.CreateIndicator(u"Creating turns...", 0, 100, 10, &indicator));
        EXPECT_EQ(dialog.text, u"Creating turns...");
        indicator->SetPosition(95);
        indicator->Step(3);
        // One Step(3) on the indicator reaches the bar as three single steps.
        EXPECT_EQ(dialog.bar.steps, 3);
        // The bar's own position is what the indicator answers with a bar;
        // the stored one is limited to the range.
        dialog.bar.position = 100;
        EXPECT_EQ(indicator->GetPosition(), 100);
        int lo = -1, hi = -1;
        indicator->GetRange(&lo, &hi);
        EXPECT_EQ(hi, 100);
        EXPECT_EQ(indicator->GetStep(), 10);
        // A second dialog releases the first.
        progress.SetDialog(&other);
        EXPECT_EQ(other.refs, 1);
    }
    EXPECT_EQ(dialog.refs, 0);
    EXPECT_EQ(dialog.bar.refs, 0);

    routingext::CRTProgressIndSimpleImpl bare(nullptr);
    bare.SetRange(0, 100);
    bare.SetStep(10);
    bare.SetPosition(95);
    bare.Step(3);
    // Three steps of 10 from 95 would give 125, which is cut to the upper end of the range, 100.
    EXPECT_EQ(bare.GetPosition(), 100);
}

TEST(ProgressObjects, GetTextNeedsABufferLargerThanTheText) {
    routingext::CRTProgressIndSimpleImpl indicator(nullptr);
    indicator.SetText(u"abcd");
    WCHAR buffer[8] = u"xxxxxxx";
    int length = -1;
    // Four characters need room for five with the terminator. On refusal the length becomes 0 and
    // the buffer keeps its content.
    EXPECT_FALSE(indicator.GetText(buffer, 4, &length));  // exactly the text's size
    EXPECT_EQ(length, 0);
    EXPECT_EQ(buffer[0], u'x');
    ASSERT_TRUE(indicator.GetText(buffer, 5, &length));
    // The length given back counts the terminator.
    EXPECT_EQ(length, 5);
    EXPECT_EQ(std::u16string(buffer), u"abcd");
}

TEST(ProgressObjects, BreakAndPacket) {
    routingext::CRTBrkSimpleImpl brk;
    EXPECT_FALSE(brk.IsBreak());
    Tracker tracker;
    brk.SetTracker(&tracker);
    EXPECT_FALSE(brk.IsBreak());
    tracker.go = false;
    // The tracker is asked anew on each query, so a change of its answer shows at once.
    EXPECT_TRUE(brk.IsBreak());
    routingext::CRTProgressSimpleImpl progress;
    routingext::CRTUIPacketTypeImpl packet;
    packet.Set(&progress, &brk);
    EXPECT_EQ(packet.Progress(), &progress);
    EXPECT_EQ(packet.BreakQuery(), &brk);
    EXPECT_EQ(std::u16string(packet.TypeName()), u"CUIPacketTypeImpl");
    // The tracker is declared after brk and so is destroyed first. It has to be detached here, or
    // brk would still hold it.
    brk.SetTracker(nullptr);
    EXPECT_EQ(tracker.refs, 0);
}
