// The frames around elements of a form definition that lie inside a
// "__FRAME__": before an element the build finds its frame or makes it,
// after the element it fits the frame's height and moves the running top
// below the frame.
#pragma once

#include <cstdint>
#include <string>
#include <memory>
#include <vector>

#include "forms/engine/Context.h"
#include "forms/model/Settings.h"

namespace forms {

class xmlWin;

// The frames of one build in creation order: each frame's id, the running
// top (pixels, from the frame's top edge) of its next element and its
// control. An entry's position is the context's nFrameCtrl.
struct ElementFrame {
    std::int32_t id = 0;
    std::int16_t top = 0;
    std::weak_ptr<Control> control;
};
struct ElementFrames {
    std::vector<ElementFrame> entries;
};

// Whether the element of `ctx` goes into a frame (inFrame) that is still
// to be made (newFrame). A known frame becomes ctx.nFrameCtrl and its
// running top nTopPos. Outside a frame nothing changes.
void FindElementFrame(bool& newFrame, bool& inFrame, std::int16_t& frameTop, const ElementFrames& frames,
                      NodeContext& ctx, std::int16_t& nTopPos);

// Makes the frame of ctx (the next ctrl_frm member, named "frame_dbg" and
// its position in the tag, with its heading, at the running top; WIDTH,
// HEIGHT, LEFT and TOP of ctx in pixels) and its description label; the
// next element goes 20 pixels below the frame's top. A WIDTH or HEIGHT
// that is no whole number leaves 6000 or 1000 twips; a WIDTH given so
// (not empty, not "0") is noted, naming the frame's element.
Control& CreateElementFrame(std::int16_t& frameTop, ElementFrames& frames, xmlWin& window, clssGlobals_& settings,
                            NodeContext& ctx, std::int16_t& nTopPos, std::vector<std::u16string>& notes);

// After an element inside the frame: the frame's next element goes below
// it, the frame is HEIGHT high (else down to the running top plus 10), and
// the running top of the dialog and of the tab page becomes the frame's
// bottom plus 5 (newTop). The context's WIDTH and HEIGHT are cleared.
void FitElementFrame(bool newFrame, Control*& frame, ElementFrames& frames, NodeContext& ctx, xmlWin& window,
                     std::vector<std::int16_t>& tabTops, std::int16_t& newTop, std::int16_t& nTopPos);

}  // namespace forms
