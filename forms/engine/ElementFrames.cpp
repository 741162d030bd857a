/*
 * Places the frames that group a form's controls and keeps the running vertical position across
 * them. While a frame is being filled, nTopPos counts pixels inside it; outside, it counts pixels
 * on the page. FindElementFrame resumes a known frame or reports a new one, CreateElementFrame
 * makes that one and starts its inner count, and FitElementFrame closes the frame around its
 * content and moves nTopPos below it. ctx.nFrameCtrl, an index into frames.entries, links the
 * three.
 */
#include "forms/engine/ElementFrames.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "forms/modules/Common.h"
#include "forms/modules/Tags.h"
#include "forms/modules/Text.h"
#include "forms/windows/ContentWindow.h"

namespace forms {
namespace {

constexpr std::int16_t kFirstTop = 20;  // pixels below the frame's top edge
constexpr float kDefaultWidth = 6000, kDefaultHeight = 1000;  // twips

std::u16string Decimal(std::int64_t n) {
    const std::string s = std::to_string(n);
    return {s.begin(), s.end()};
}

// A text that is a whole number of pixels, blanks around it allowed.
bool WholePixels(const std::u16string& text, std::int32_t& pixels) {
    const std::u16string_view t = TrimBlanks(text);
    // Nine characters at most, sign included, keep the number within 32 bits. "-12" gives -12,
    // while "12px", "+5" and a lone "-" are refused and leave `pixels` as it was.
    if (t.empty() || t.size() > 9) return false;
    std::int64_t n = 0;
    std::size_t i = t[0] == u'-' ? 1 : 0;
    if (i == t.size()) return false;
    for (; i < t.size(); ++i) {
        if (t[i] < u'0' || t[i] > u'9') return false;
        n = n * 10 + (t[i] - u'0');
    }
    pixels = static_cast<std::int32_t>(t[0] == u'-' ? -n : n);
    return true;
}

std::int16_t Clamped(std::int64_t n) {
    return static_cast<std::int16_t>(std::clamp<std::int64_t>(n, -32768, 32767));
}

}  // namespace

void FindElementFrame(bool& newFrame, bool& inFrame, std::int16_t& frameTop, const ElementFrames& frames,
                      NodeContext& ctx, std::int16_t& nTopPos) {
    if (!ctx.bInFrame) return;
    // Assumed new until an entry matches. With ids 4 and 7 stored and 7 wanted, nFrameCtrl becomes
    // 1 and nTopPos continues at that entry's top; without a match nTopPos keeps the page position
    // that CreateElementFrame needs.
    newFrame = true;
    inFrame = true;
    for (std::size_t i = 0; i < frames.entries.size(); ++i) {
        frameTop = frames.entries[i].top;
        if (frames.entries[i].id != ctx.nFrameId) continue;
        ctx.nFrameCtrl = static_cast<std::int16_t>(i);
        newFrame = false;
        nTopPos = frameTop;
        return;
    }
}

Control& CreateElementFrame(std::int16_t& frameTop, ElementFrames& frames, xmlWin& window, clssGlobals_& settings,
                            NodeContext& ctx, std::int16_t& nTopPos, std::vector<std::u16string>& notes) {
    frameTop = kFirstTop;
    // Kept for the frame's own place, because nTopPos is the inner position once this returns.
    const std::int16_t top = nTopPos;
    frames.entries.push_back({ctx.nFrameId, frameTop, {}});
    const auto last = static_cast<std::int16_t>(frames.entries.size() - 1);
    ctx.nFrameCtrl = last;
    // Frame and label carry the same tag, "frame_dbg0" for the first entry.
    const std::u16string name = u"frame_dbg" + Decimal(last);
    Control& frame = window.AddControl(u"ctrl_frm", ++settings.nCtrlFrm, WriteTag({name}));
    frames.entries.back().control = frame.weak_from_this();
    Control& label = window.AddControl(u"ctrl_lbl", ++settings.nCtrlLbl, WriteTag({name}));
    label.SetCaption(u"");
    frame.SetCaption(ctx.szFrameHeading);
    frame.SetTop(static_cast<float>(PixelsToTwips(top, true)));
    std::int32_t px = 0;
    if (WholePixels(ctx.szFrameWidth, px)) {
        // The sign of a width or height is dropped, so "-200" is as wide as "200"; left and top
        // below keep theirs.
        frame.SetWidth(static_cast<float>(PixelsToTwips(std::abs(px), false)));
    } else {
        frame.SetWidth(kDefaultWidth);
        // Said, not silent: the frame's element has a width that is none.
        if (!TrimBlanks(ctx.szFrameWidth).empty() && ctx.szFrameWidth != u"0")
            notes.push_back(u"Element \"" + ctx.szFramePath + u"\": WIDTH \"" + ctx.szFrameWidth +
                            u"\" is no whole number of pixels; the frame is 6000 twips wide");
    }
    frame.SetHeight(WholePixels(ctx.szFrameHeight, px) ? static_cast<float>(PixelsToTwips(std::abs(px), true))
                                                        : kDefaultHeight);
    if (!ctx.szFrameLeft.empty() && WholePixels(ctx.szFrameLeft, px))
        frame.SetLeft(static_cast<float>(PixelsToTwips(px, false)));
    // The label copies the frame's position only after a given left or top has been applied, so
    // the two stay together.
    label.SetLeft(frame.Left());
    if (!ctx.szFrameTop.empty() && WholePixels(ctx.szFrameTop, px))
        frame.SetTop(static_cast<float>(PixelsToTwips(px, true)));
    label.SetTop(frame.Top());
    nTopPos = frameTop;
    return frame;
}

void FitElementFrame(bool newFrame, Control*& frame, ElementFrames& frames, NodeContext& ctx, xmlWin&,
                     std::vector<std::int16_t>& tabTops, std::int16_t& newTop, std::int16_t& nTopPos) {
    // A negative index turns into a very large one here and fails the range test.
    const auto at = static_cast<std::size_t>(ctx.nFrameCtrl);
    if (at >= frames.entries.size()) return;
    if (!newFrame || !frame) frame = frames.entries[at].control.lock().get();
    if (!frame || !frame->Loaded()) return;
    // Remembered so that a later element of the same frame goes on below the present content.
    frames.entries[at].top = nTopPos;
    std::int32_t height = nTopPos + 10;
    double given = 0;
    // A given height other than "0" replaces the one fitted to the content. It is cut to the
    // 16-bit range before rounding, as lround has no defined result for a number too large.
    if (!ctx.szFrameHeight.empty() && ctx.szFrameHeight != u"0" && LeadingNumber(ctx.szFrameHeight, given))
        height = static_cast<std::int32_t>(std::lround(std::clamp(given, -32768.0, 32767.0)));
    frame->SetHeight(static_cast<float>(PixelsToTwips(height, true)));
    // With a frame top of 40 and content ending at 150, the height is 160 and the next free
    // position 205, when the twip conversion loses nothing.
    const std::int64_t bottom = std::int64_t{TwipsToPixels(static_cast<std::int32_t>(frame->Top()), true)} +
                                TwipsToPixels(static_cast<std::int32_t>(frame->Height()), true) + 5;
    newTop = Clamped(bottom);
    // Pages count from 1, and a page number below 1 is treated as the first. Page 3 with one entry
    // present grows the list to three, the new ones at 0.
    const auto page = static_cast<std::size_t>(std::max(ctx.nTabPage, 1) - 1);
    if (tabTops.size() <= page) tabTops.resize(page + 1, 0);
    tabTops[page] = newTop;
    // Emptied so that the next frame does not take over this one's size.
    ctx.szFrameWidth.clear();
    ctx.szFrameHeight.clear();
    nTopPos = newTop;
}

}  // namespace forms
