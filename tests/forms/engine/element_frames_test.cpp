// The frames around framed elements: found by id or made (frame_dbg0 for
// the first of a build, its entry id:20), fitted after each element (HEIGHT
// or the running top plus 10) with the running top below the frame; a
// WIDTH that is no number is reported. Checked against the window tree.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "forms/engine/ElementFrames.h"
#include "forms/modules/Common.h"
#include "forms/modules/Tags.h"
#include "forms/windows/ContentWindow.h"
#include "platform/ui/window.h"
#include "tests/forms/FormsSession.h"

namespace forms {
namespace {

struct Build {
    clssGlobals_ settings;
    xmlWin w;
    ElementFrames frames;
    std::vector<std::int16_t> tabTops;
    std::vector<std::u16string> notes;
    std::int16_t nTopPos = 10;
    Build() {
        w.setSettings(&settings);
        w.Window().Show();
    }
    // One framed element of `height` pixels at the running top; the frame
    // the element went into.
    Control* Element(NodeContext& ctx, std::int16_t height) {
        bool newFrame = false, inFrame = false;
        std::int16_t frameTop = 0;
        FindElementFrame(newFrame, inFrame, frameTop, frames, ctx, nTopPos);
        Control* frame = nullptr;
        if (newFrame) frame = &CreateElementFrame(frameTop, frames, w, settings, ctx, nTopPos, notes);
        nTopPos = static_cast<std::int16_t>(nTopPos + height);  // the element itself
        std::int16_t newTop = 0;
        if (inFrame) FitElementFrame(newFrame, frame, frames, ctx, w, tabTops, newTop, nTopPos);
        return frame;
    }
};

NodeContext Framed(std::int32_t id, const char16_t* height, const char16_t* width = u"0") {
    NodeContext ctx;
    ctx.bInFrame = true;
    ctx.nFrameId = id;
    ctx.szFrameHeading = u"Frame " + std::u16string(1, static_cast<char16_t>(u'0' + id));
    ctx.szFrameHeight = height;
    ctx.szFrameWidth = width;
    ctx.szFramePath = u"/#document/order/__FRAME__";
    return ctx;
}

std::int32_t Px(float twips, bool vertical) { return TwipsToPixels(static_cast<std::int32_t>(twips), vertical); }

TEST(FormsElementFrames, OutsideAFrameNothingChanges) {
    formstest::WindowScope scope;
    Build b;
    NodeContext ctx;
    bool newFrame = false, inFrame = false;
    std::int16_t frameTop = 7, top = 33;
    FindElementFrame(newFrame, inFrame, frameTop, b.frames, ctx, top);
    EXPECT_FALSE(newFrame);
    EXPECT_FALSE(inFrame);
    EXPECT_EQ(top, 33);
    EXPECT_EQ(frameTop, 7);
}

// The worked examples: the first frame of a build (id 2) is frame_dbg0
// with the entry 2:20 and its element 20 pixels below its top; HEIGHT 120
// at top 40 puts the running top at 165, on the page too; without HEIGHT a
// frame whose element ended at 65 is 75 high.
TEST(FormsElementFrames, TheWorkedExamples) {
    formstest::WindowScope scope;
    Build b;
    b.nTopPos = 40;
    NodeContext first = Framed(2, u"120");
    bool newFrame = false, inFrame = false;
    std::int16_t frameTop = 0;
    FindElementFrame(newFrame, inFrame, frameTop, b.frames, first, b.nTopPos);
    ASSERT_TRUE(newFrame && inFrame);
    Control& frame = CreateElementFrame(frameTop, b.frames, b.w, b.settings, first, b.nTopPos, b.notes);
    EXPECT_EQ(GetTagField(frame.Tag(), kTagName), u"frame_dbg0");
    ASSERT_EQ(b.frames.entries.size(), 1u);
    EXPECT_EQ(b.frames.entries[0].id, 2);
    EXPECT_EQ(b.frames.entries[0].top, 20);
    EXPECT_EQ(first.nFrameCtrl, 0);
    EXPECT_EQ(b.nTopPos, 20);
    EXPECT_EQ(Px(frame.Top(), true), 40);
    b.nTopPos = 45;  // the element inside
    Control* fitted = &frame;
    std::int16_t newTop = 0;
    FitElementFrame(true, fitted, b.frames, first, b.w, b.tabTops, newTop, b.nTopPos);
    EXPECT_EQ(Px(frame.Height(), true), 120);
    EXPECT_EQ(newTop, 165);
    EXPECT_EQ(b.nTopPos, 165);
    ASSERT_EQ(b.tabTops.size(), 1u);
    EXPECT_EQ(b.tabTops[0], 165);
    EXPECT_EQ(b.frames.entries[0].top, 45);
    EXPECT_EQ(first.szFrameHeight, u"");
    EXPECT_EQ(first.szFrameWidth, u"");

    // A second frame without HEIGHT whose element ends at 65.
    NodeContext second = Framed(3, u"");
    Control* other = b.Element(second, 45);
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(GetTagField(other->Tag(), kTagName), u"frame_dbg1");
    EXPECT_EQ(Px(other->Height(), true), 75);
    EXPECT_EQ(Px(other->Top(), true), 165);
    EXPECT_EQ(b.nTopPos, 165 + 75 + 5);
    EXPECT_TRUE(b.notes.empty());

    // Back in the first frame: found, its element below the first one, the
    // frame grows.
    NodeContext again = Framed(2, u"");
    again.nFrameCtrl = 5;
    EXPECT_EQ(b.Element(again, 30), &frame);
    EXPECT_EQ(again.nFrameCtrl, 0);
    EXPECT_EQ(b.frames.entries[0].top, 75);
    EXPECT_EQ(Px(frame.Height(), true), 85);
    EXPECT_EQ(b.frames.entries.size(), 2u);

    // The window tree's frames.
    std::string got;
    const std::string dump = scope.session().Dump();
    for (std::size_t from = 0, to; (to = dump.find('\n', from)) != std::string::npos; from = to + 1) {
        const std::string line = dump.substr(from, to - from);
        if (line.find("\"Frame ") != std::string::npos) got += line.substr(line.find(' ', line.find('#')) + 1) + "\n";
    }
    const std::string golden = std::string(QUILLON_TEST_DATA_DIR) + "/forms/dialog/element-frames.tree";
    if (std::getenv("UI_UPDATE_GOLDENS")) std::ofstream(golden, std::ios::binary) << got;
    std::ifstream in(golden, std::ios::binary);
    EXPECT_EQ(got, std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()));
}

// A WIDTH that is no whole number: 6000 twips wide, and the build says so.
TEST(FormsElementFrames, AWidthThatIsNoNumberIsReported) {
    formstest::WindowScope scope;
    struct Case {
        const char16_t* width;
        float twips;  // -1: the width's pixels
        bool noted;
    } cases[] = {{u"wide", 6000, true}, {u"12.5", 6000, true}, {u"", 6000, false},
                 {u" 200 ", -1, false}, {u"0", 0, false}};
    for (const Case& c : cases) {
        Build b;
        NodeContext ctx = Framed(1, u"50", c.width);
        Control* frame = b.Element(ctx, 20);
        ASSERT_NE(frame, nullptr);
        if (c.twips >= 0) {
            EXPECT_EQ(frame->Width(), c.twips);
        } else {
            EXPECT_EQ(Px(frame->Width(), false), 200);
        }
        ASSERT_EQ(b.notes.size(), c.noted ? 1u : 0u);
        if (c.noted) {
            EXPECT_EQ(b.notes[0], u"Element \"/#document/order/__FRAME__\": WIDTH \"" + std::u16string(c.width) +
                                      u"\" is no whole number of pixels; the frame is 6000 twips wide");
        }
    }
}

}  // namespace
}  // namespace forms
